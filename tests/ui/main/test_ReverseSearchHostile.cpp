// The reverse image search against hostile servers on 127.0.0.1: an endless answer is cut at the
// cap, a server that says nothing times out, Cancel and closing the window end a search at once,
// and a link that is not a web address never reaches the desktop's opener.
#include "Form.HTTP.h"
#include "Seams.h"
#include "TFakeDesktop.h"
#include "TFakePrompter.h"
#include "TestApp.h"

#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

enum class TBehaviour {
    Endless,     // headers, then body bytes for ever
    HugeDeclared, // a Content-Length far above the cap
    Silent,      // accepts the connection and never answers
    Answer,      // a 302 whose body is Body
};

// A server that reads the request and then behaves as told.
class THostileServer {
public:
    TBehaviour Behaviour = TBehaviour::Answer;
    QByteArray Body;
    qint64 Sent = 0;

    // Listens on port 0, so the system picks a free port on the loopback address and Host()
    // reports it.
    THostileServer()
    {
        EXPECT_TRUE(Server.listen(QHostAddress::LocalHost, 0));
        // Keeps each accepted socket as a QPointer, so a socket Qt has deleted reads as null in
        // the Feed loop instead of dangling.
        QObject::connect(&Server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* S = Server.nextPendingConnection()) {
                Sockets.emplace_back(S);
                // The socket is the context object, so this handler goes away with the socket.
                QObject::connect(S, &QTcpSocket::readyRead, S, [this, S] {
                    // Request and Answered are shared by every connection: only the first complete
                    // header block, ended by a blank line, gets a reply, and later bytes are read
                    // and dropped. A request that arrives as "GET / HTTP/1.1\r\nHost" then ":
                    // x\r\n\r\n" is answered on the second read.
                    Request += S->readAll();
                    if (Answered || Request.indexOf("\r\n\r\n") < 0)
                        return;
                    Answered = true;
                    Reply(S);
                });
            }
        });
        // Every millisecond, each connected socket gets 64 KiB more only while under 1 MiB (1 <<
        // 20) is queued, so the endless body is paced by the client's reading. Once the client
        // stops reading, Sent stops growing.
        Feed.setInterval(1);
        QObject::connect(&Feed, &QTimer::timeout, [this] {
            for (const QPointer<QTcpSocket>& S : Sockets)
                if (S && S->state() == QAbstractSocket::ConnectedState && S->bytesToWrite() < (1 << 20)) {
                    S->write(QByteArray(64 * 1024, 'x'));
                    Sent += 64 * 1024;
                }
        });
    }
    QString Host() const { return QStringLiteral("http://127.0.0.1:%1").arg(Server.serverPort()); }
    // Turns true on the first accepted connection and stays true, since Sockets is never pruned.
    bool Connected() const { return !Sockets.empty(); }

private:
    // Runs once, from the readyRead handler; Behaviour and Body must be set before the form
    // connects.
    void Reply(QTcpSocket* S)
    {
        switch (Behaviour) {
        case TBehaviour::Silent:
            return;
        case TBehaviour::Endless:
            S->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n");
            Feed.start();
            return;
        case TBehaviour::HugeDeclared:
            // Declares 5000000000 bytes, more than an unsigned 32-bit value holds, sends two and
            // keeps the connection open. The test passes only if the client rejects the answer
            // from the header alone.
            S->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5000000000\r\n\r\nxx");
            return;
        case TBehaviour::Answer:
            // Content-Length matches Body exactly and the connection closes afterwards, so the
            // client gets a complete 302 carrying the link under test.
            S->write("HTTP/1.1 302 Found\r\nContent-Length: " + QByteArray::number(Body.size()) +
                     "\r\nConnection: close\r\n\r\n" + Body);
            S->disconnectFromHost();
            return;
        }
    }

    QTcpServer Server;
    std::vector<QPointer<QTcpSocket>> Sockets;
    QByteArray Request;
    bool Answered = false;
    QTimer Feed;
};

// Each test installs the fake prompter and desktop through TScopedSeams, so messages and opened
// addresses are recorded rather than shown. Url starts as "(not reported)", so a search that never
// calls OnFinished cannot pass as the empty failure result.
class ReverseSearchHostile : public ::testing::Test {
protected:
    TFakePrompter Prompter;
    TFakeDesktop Desktop;
    std::unique_ptr<TScopedSeams> Seams;
    QTemporaryDir Dir;
    QString Image;
    bool Done = false;
    QString Url = "(not reported)";

    void SetUp() override
    {
        TestApp();
        Seams = std::make_unique<TScopedSeams>(&Prompter, &Desktop);
        Image = Dir.filePath("photo.png");
        QFile F(Image);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(3000, 'p'));
    }

    // Points the form at the server, records the finish in Done and Url, and requires the search
    // to start.
    void Begin(TFHTTP& Form, const THostileServer& Server)
    {
        Form.ServiceHost = Server.Host();
        Form.OnFinished = [this](const QString& U) {
            Done = true;
            Url = U;
        };
        ASSERT_TRUE(Form.SearchImageOnline(Image));
    }
    // A failed search must report an empty URL, leave the window hidden and idle, open nothing,
    // and show exactly one message containing Part.
    void ExpectFailedWith(const TFHTTP& Form, const QString& Part)
    {
        EXPECT_EQ(Url, "");
        EXPECT_FALSE(Form.isVisible());
        EXPECT_FALSE(Form.Busy());
        EXPECT_TRUE(Desktop.Calls.isEmpty());
        ASSERT_EQ(Prompter.Count("message"), 1);
        EXPECT_TRUE(Prompter.Prompts[0].Text.contains(Part)) << Prompter.Prompts[0].Text.toStdString();
    }
};

} // namespace

TEST_F(ReverseSearchHostile, AnEndlessAnswerIsCutAtTheCap)
{
    THostileServer Server;
    Server.Behaviour = TBehaviour::Endless;
    TFHTTP Form;
    Begin(Form, Server);
    // On timeout the message reports how many body bytes the server managed to queue.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Done; }, 60000)) << Server.Sent << " bytes sent and still reading";
    ExpectFailedWith(Form, "larger than");
    // Read no further than the cap and what was in flight.
    EXPECT_LT(Server.Sent, 64 * TFHTTP::MaxAnswerBytes);
}

TEST_F(ReverseSearchHostile, AHugeDeclaredLengthIsRefusedAtOnce)
{
    THostileServer Server;
    Server.Behaviour = TBehaviour::HugeDeclared;
    TFHTTP Form;
    Begin(Form, Server);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Done; }, 20000));
    ExpectFailedWith(Form, "larger than");
}

TEST_F(ReverseSearchHostile, ASilentServerTimesOut)
{
    THostileServer Server;
    Server.Behaviour = TBehaviour::Silent;
    TFHTTP Form;
    // A 300 ms timeout keeps the silent-server case short against the 30 s wait.
    Form.TimeoutMs = 300;
    Begin(Form, Server);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Done; }, 30000)) << "still waiting on a silent server";
    ExpectFailedWith(Form, "did not answer");
}

TEST_F(ReverseSearchHostile, CancelAndClosingTheWindowEndTheSearchWithoutAMessage)
{
    // Runs twice on the same fixture, first Cancel and then close. Done and the prompts are reset
    // because they persist between iterations.
    for (const bool ByClose : {false, true}) {
        SCOPED_TRACE(ByClose ? "closed" : "cancelled");
        Done = false;
        Prompter.Prompts.clear();
        THostileServer Server;
        Server.Behaviour = TBehaviour::Silent;
        TFHTTP Form;
        Begin(Form, Server);
        // Waits for the connection, so the cancel hits a request that is in flight; Busy confirms
        // it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Server.Connected(); }, 10000));
        ASSERT_TRUE(Form.Busy());
        if (ByClose)
            EXPECT_TRUE(Form.close());
        else
            Form.Cancel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Done; }, 5000));
        EXPECT_EQ(Url, "");
        EXPECT_FALSE(Form.Busy());
        EXPECT_FALSE(Form.isVisible());
        EXPECT_EQ(Prompter.Count("message"), 0);
        EXPECT_TRUE(Desktop.Calls.isEmpty());
        // A new search can start.
        Done = false;
        // Reuses the same form with a fresh server using the default Answer behaviour, to show the
        // cancel left the form able to search again.
        THostileServer Next;
        Next.Body = "<a href=\"https://results.example/a\">x</a>";
        Begin(Form, Next);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Done; }, 10000));
        EXPECT_EQ(Url, "https://results.example/a");
        // Cleared because the next iteration expects no desktop calls after its cancel.
        Desktop.Calls.clear();
    }
}

TEST_F(ReverseSearchHostile, OnlyWebAddressesReachTheOpener)
{
    struct Case {
        QByteArray Body;
        const char* Opened; // nullptr: refused
    };
    // Refused: a scheme that only begins with "http", "http:" without a host, and https with an
    // empty host. Opened unchanged: https with a query and http with a port.
    const Case Cases[] = {
        {"<a href=\"httpevil:/../../etc/passwd\">x</a>", nullptr},
        {"<a href=\"http:/no-host\">x</a>", nullptr},
        {"<a href=\"https://ok.example/r?q=1\">x</a>", "https://ok.example/r?q=1"},
        {"<a href=\"http://ok.example:8080/\">x</a>", "http://ok.example:8080/"},
        {"<a href=\"https:///etc/passwd\">x</a>", nullptr},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Body.toStdString());
        Done = false;
        Prompter.Prompts.clear();
        Desktop.Calls.clear();
        THostileServer Server;
        Server.Body = C.Body;
        TFHTTP Form;
        Begin(Form, Server);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Done; }, 10000));
        if (!C.Opened) {
            ExpectFailedWith(Form, "There was an error getting the search results.");
            continue;
        }
        EXPECT_EQ(Url, C.Opened);
        // The fake desktop records each open as "url " followed by the address.
        EXPECT_EQ(Desktop.Calls, QStringList{QStringLiteral("url ") + C.Opened});
    }
}

TEST(IsWebAddress, HttpAndHttpsWithAHostOnly)
{
    EXPECT_TRUE(IsWebAddress("http://a.example/x"));
    EXPECT_TRUE(IsWebAddress("https://a.example"));
    EXPECT_FALSE(IsWebAddress("httpevil:/../../etc/passwd"));
    EXPECT_FALSE(IsWebAddress("file:///etc/passwd"));
    EXPECT_FALSE(IsWebAddress("javascript:alert(1)"));
    EXPECT_FALSE(IsWebAddress("http:relative"));
    EXPECT_FALSE(IsWebAddress(""));
}

// Only the close button may appear, and the form must report a fixed size.
TEST(ReverseSearchWindow, OffersOnlyClosingWhichCancels)
{
    TestApp();
    TFHTTP Form;
    const Qt::WindowFlags F = Form.windowFlags();
    EXPECT_FALSE(F & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(F & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(F & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(F & Qt::CustomizeWindowHint);
    // Equal minimum and maximum sizes make the window non-resizable.
    EXPECT_EQ(Form.minimumSize(), Form.maximumSize()) << "a window that can be resized can be maximised";
}
