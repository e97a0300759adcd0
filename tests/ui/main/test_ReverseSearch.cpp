// The reverse image search against a loopback HTTP server that the test starts; no outside address.
#include "Form.HTTP.h"
#include "Seams.h"
#include "TFakeDesktop.h"
#include "TFakePrompter.h"
#include "TestApp.h"

#include <QFile>
#include <QProgressBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A one-request-at-a-time HTTP server on 127.0.0.1 that records each request and answers with
// the status and body it is given.
class TLoopbackServer {
public:
    int Status = 302;
    QByteArray Body;
    QList<QByteArray> Requests;

    // Port 0 lets the system pick a free port; Host() reads the chosen one back.
    TLoopbackServer()
    {
        EXPECT_TRUE(Server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&Server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* S = Server.nextPendingConnection()) {
                // Each connection gets its own heap buffer, freed when the socket is destroyed;
                // the socket deletes itself on disconnect.
                auto* Buffer = new QByteArray;
                QObject::connect(S, &QTcpSocket::disconnected, S, &QObject::deleteLater);
                QObject::connect(S, &QObject::destroyed, [Buffer] { delete Buffer; });
                // Data is gathered until the blank line ending the headers, then until the
                // Content-Length body has arrived. The headers are lowercased so the match ignores
                // case, and 15 is the length of "content-length:".
                QObject::connect(S, &QTcpSocket::readyRead, S, [this, S, Buffer] {
                    *Buffer += S->readAll();
                    const qsizetype HeaderEnd = Buffer->indexOf("\r\n\r\n");
                    if (HeaderEnd < 0)
                        return;
                    const QByteArray Head = Buffer->left(HeaderEnd).toLower();
                    const qsizetype At = Head.indexOf("content-length:");
                    const qsizetype Length =
                        At < 0 ? 0 : Head.mid(At + 15, Head.indexOf("\r\n", At) - At - 15).trimmed().toLongLong();
                    // For example, headers ending at offset 100 with Content-Length 50 need 100 +
                    // 4 + 50 = 154 bytes before an answer is sent.
                    if (Buffer->size() < HeaderEnd + 4 + Length)
                        return;
                    // The whole request is recorded, then the buffer is cleared so nothing carries
                    // over.
                    Requests << *Buffer;
                    Buffer->clear();
                    QByteArray Answer = "HTTP/1.1 " + QByteArray::number(Status) + " Something\r\n";
                    // Redirects point at port 1, where nothing is expected to answer. Only one
                    // recorded request shows the client did not follow it and took the link from
                    // the body instead.
                    if (Status == 301 || Status == 302)
                        Answer += "Location: http://127.0.0.1:1/elsewhere\r\n";
                    Answer += "Content-Type: text/html\r\nContent-Length: " + QByteArray::number(Body.size()) +
                              "\r\nConnection: close\r\n\r\n" + Body;
                    S->write(Answer);
                    // Each connection gets one answer and is closed, matching the Connection:
                    // close header.
                    S->disconnectFromHost();
                });
            }
        });
    }
    QString Host() const { return QStringLiteral("http://127.0.0.1:%1").arg(Server.serverPort()); }
    // Stops listening; used to obtain a port that then refuses connections.
    void Close() { Server.close(); }

private:
    QTcpServer Server;
};

class ReverseSearch : public ::testing::Test {
protected:
    TFakePrompter Prompter;
    TFakeDesktop Desktop;
    std::unique_ptr<TScopedSeams> Seams;
    QTemporaryDir Dir;
    QString Image;

    void SetUp() override
    {
        TestApp();
        Seams = std::make_unique<TScopedSeams>(&Prompter, &Desktop);
        // The quotes in the name exercise the filename escaping in the multipart header.
        Image = Dir.filePath("holiday \"best\".png");
        QFile F(Image);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        // A PNG signature followed by 3000 'p' bytes, which the request body check looks for.
        F.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(3000, 'p'));
    }

    // Runs one search to its end; the URL it reports.
    QString Run(TFHTTP& Form, bool* Finished = nullptr)
    {
        bool Done = false;
        QString Url = "(not reported)";
        // Records the reported URL and checks that the window is already hidden when it arrives.
        Form.OnFinished = [&](const QString& U) {
            Done = true;
            Url = U;
            // The progress window is closed before the outcome is reported.
            EXPECT_FALSE(Form.isVisible());
        };
        EXPECT_TRUE(Form.SearchImageOnline(Image));
        EXPECT_TRUE(Form.isVisible());
        // The search is asynchronous; this waits up to 10 seconds for OnFinished.
        EXPECT_TRUE(QTest::qWaitFor([&] { return Done; }, 10000));
        if (Finished)
            *Finished = Done;
        EXPECT_FALSE(Form.isVisible());
        EXPECT_FALSE(Form.Busy());
        return Url;
    }
};

// Per these cases, the link is the text between the first =" and the following ">, so an inner
// quote stays in the result. An =" at the very start, a missing closing ">, no link or empty input
// all give an empty string.
TEST(ExtractResultURL, FirstQuotedLinkOfTheAnswer)
{
    struct Case {
        const char* Answer;
        const char* Url;
    };
    const Case Cases[] = {
        {"<HTML><A HREF=\"http://r.example/search?x=1&amp;y\">here</A>", "http://r.example/search?x=1&amp;y"},
        {"a=\"https://one\">b=\"http://two\">", "https://one"},
        {"=\"http://at-start\">", ""},
        {"x=\"http://never-closed\"", ""},
        {"x=\"http://closed-later\" y\">", "http://closed-later\" y"},
        {"no link at all", ""},
        {"", ""},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ExtractResultURL(QString::fromUtf8(C.Answer)), QString::fromUtf8(C.Url)) << C.Answer;
}

// A quote becomes %22 and CR LF becomes %0D%0A, so the name cannot end the header or add one;
// other characters are passed on as UTF-8.
TEST(EscapeMultipartFileName, QuotesAndLineBreaksCannotLeaveTheHeader)
{
    EXPECT_EQ(EscapeMultipartFileName("a \"b\".png"), QByteArray("a %22b%22.png"));
    EXPECT_EQ(EscapeMultipartFileName("x\r\nContent-Type: evil.png"), QByteArray("x%0D%0AContent-Type: evil.png"));
    EXPECT_EQ(EscapeMultipartFileName("Ünï.jpg"), QString("Ünï.jpg").toUtf8());
}

TEST_F(ReverseSearch, RedirectAnswerOpensItsLinkAndTheRequestIsTheMultipartForm)
{
    TLoopbackServer Server;
    Server.Status = 302;
    Server.Body = "<HTML><HEAD><TITLE>302 Moved</TITLE></HEAD><BODY>The document has moved "
                  "<A HREF=\"http://results.example/search?tbs=sbi:AMhZ\">here</A>.</BODY></HTML>";
    TFHTTP Form;
    Form.ServiceHost = Server.Host();
    EXPECT_EQ(Run(Form), "http://results.example/search?tbs=sbi:AMhZ");
    EXPECT_EQ(Form.ResultURL(), "http://results.example/search?tbs=sbi:AMhZ");
    EXPECT_EQ(Desktop.Calls, QStringList{"url http://results.example/search?tbs=sbi:AMhZ"});
    EXPECT_EQ(Prompter.Count("message"), 0);

    ASSERT_EQ(Server.Requests.size(), 1); // the redirect is not followed
    const QByteArray R = Server.Requests[0];
    EXPECT_TRUE(R.startsWith("POST /searchbyimage/upload HTTP/1.1\r\n")) << R.left(60).toStdString();
    EXPECT_TRUE(R.contains("User-Agent: Mozilla/5.0 (Windows NT 6.3; rv:36.0) Gecko/20100101 Firefox/36.0\r\n"));
    EXPECT_TRUE(R.contains(("Referer: " + Server.Host() + "/\r\n").toUtf8()));
    // 30 is the length of "multipart/form-data; boundary="; a quoted boundary is unwrapped before
    // use.
    const qsizetype Ct = R.indexOf("multipart/form-data; boundary=");
    ASSERT_GE(Ct, 0);
    QByteArray Boundary = R.mid(Ct + 30, R.indexOf("\r\n", Ct) - Ct - 30);
    if (Boundary.startsWith('"'))
        Boundary = Boundary.mid(1, Boundary.size() - 2);
    const QByteArray Body = R.mid(R.indexOf("\r\n\r\n") + 4);
    // The parts in order, each with its name; the empty ones are empty.
    QList<QByteArray> Names;
    qsizetype From = 0;
    // 38 is the length of the Content-Disposition prefix up to the opening quote of the part's
    // name.
    while ((From = Body.indexOf("Content-Disposition: form-data; name=\"", From)) >= 0) {
        From += 38;
        Names << Body.mid(From, Body.indexOf('"', From) - From);
    }
    EXPECT_EQ(Names, (QList<QByteArray>{"image_url", "image_content", "filename", "h1", "encoded_image"}));
    // The h1 part holds "en" and image_url is empty; each part is checked up to the boundary after
    // it.
    EXPECT_TRUE(Body.contains("name=\"h1\"\r\n\r\nen\r\n--" + Boundary));
    EXPECT_TRUE(Body.contains("name=\"image_url\"\r\n\r\n\r\n--" + Boundary));
    EXPECT_TRUE(Body.contains("name=\"encoded_image\"; filename=\"holiday %22best%22.png\""));
    EXPECT_TRUE(Body.contains("Content-Type: image/png"));
    // The file's bytes end the last part, right before the closing boundary.
    EXPECT_TRUE(Body.contains(QByteArray(3000, 'p') + "\r\n--" + Boundary + "--"));
}

// A 200 answer with a link still succeeds. A 200 without a link, a 302 whose link starts the body,
// and any other status each give one "Search error" message and open nothing.
TEST_F(ReverseSearch, EveryOtherOutcomeClosesTheWindowAndShowsAnError)
{
    struct Case {
        int Status;
        QByteArray Body;
        QString Expected; // part of the error text
    };
    const std::vector<Case> Cases = {
        {200, "<a href=\"http://plain.example/ok\">results</a>", QString()},
        {200, "nothing to follow", "There was an error getting the search results."},
        {302, "=\"http://at-the-start\">", "There was an error getting the search results."},
        {404, "<a href=\"http://not-here\">x</a>", "status 404"},
        {500, "", "status 500"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Status);
        // The fakes are shared across cases, so they are emptied before each case counts its
        // prompts and calls.
        Prompter.Prompts.clear();
        Desktop.Calls.clear();
        TLoopbackServer Server;
        Server.Status = C.Status;
        Server.Body = C.Body;
        TFHTTP Form;
        Form.ServiceHost = Server.Host();
        const QString Url = Run(Form);
        if (C.Expected.isEmpty()) {
            EXPECT_EQ(Url, "http://plain.example/ok");
            EXPECT_EQ(Prompter.Count("message"), 0);
            continue;
        }
        EXPECT_EQ(Url, "");
        EXPECT_TRUE(Desktop.Calls.isEmpty());
        ASSERT_EQ(Prompter.Count("message"), 1);
        EXPECT_EQ(Prompter.Prompts[0].Caption, "Search error");
        EXPECT_TRUE(Prompter.Prompts[0].Text.contains(C.Expected)) << Prompter.Prompts[0].Text.toStdString();
    }
}

TEST_F(ReverseSearch, RefusedConnectionIsShownAndASecondSearchWaits)
{
    // The server is opened only to take a port and then closed, so a connection to that port is
    // refused.
    int Port = 0;
    {
        TLoopbackServer Gone;
        Port = QUrl(Gone.Host()).port();
        Gone.Close();
    }
    TFHTTP Form;
    Form.ServiceHost = QStringLiteral("http://127.0.0.1:%1").arg(Port);
    bool Done = false;
    Form.OnFinished = [&](const QString&) { Done = true; };
    ASSERT_TRUE(Form.SearchImageOnline(Image));
    // While a search runs, a second call returns false and starts nothing.
    EXPECT_FALSE(Form.SearchImageOnline(Image)) << "a second search while one runs does nothing";
    ASSERT_TRUE(QTest::qWaitFor([&] { return Done; }, 10000));
    EXPECT_FALSE(Form.isVisible());
    ASSERT_EQ(Prompter.Count("message"), 1);
    EXPECT_TRUE(Prompter.Prompts[0].Text.contains("could not be reached")) << Prompter.Prompts[0].Text.toStdString();
    EXPECT_TRUE(Desktop.Calls.isEmpty());
}

TEST_F(ReverseSearch, AnUnreadableFileIsReportedWithoutARequest)
{
    TLoopbackServer Server;
    TFHTTP Form;
    Form.ServiceHost = Server.Host();
    // An unreadable file fails at once: no window, and one message.
    EXPECT_FALSE(Form.SearchImageOnline(Dir.filePath("missing.jpg")));
    EXPECT_FALSE(Form.isVisible());
    ASSERT_EQ(Prompter.Count("message"), 1);
    // Gives any stray request time to arrive before checking that none did.
    QTest::qWait(50);
    EXPECT_TRUE(Server.Requests.isEmpty());
}

} // namespace
