// The folder watch against real files in a temp folder: what each change reports, rename
// pairing, moves across the folder's edge, stopping, odd names, and the wait for a writer.
#include "FileNameCodec.h"
#include "TDirectoryWatch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <cstdio>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "dirwatch_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

struct TSeen {
    TDirChangeAction Action;
    QString Name;
    friend bool operator==(const TSeen&, const TSeen&) = default;
};

void PrintTo(const TSeen& S, std::ostream* Os) { *Os << int(S.Action) << ":" << S.Name.toStdString(); }

// Runs the event loop until Done() holds or the time is up.
template <class Pred> bool PumpUntil(Pred Done, int Ms = 3000)
{
    QElapsedTimer T;
    T.start();
    while (!Done()) {
        if (T.elapsed() > Ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void Pump(int Ms)
{
    PumpUntil([] { return false; }, Ms);
}

bool WriteFile(const QString& Path, const QByteArray& Data)
{
    QFile F(Path);
    return F.open(QIODevice::WriteOnly) && F.write(Data) == Data.size();
}

class DirWatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        ASSERT_TRUE(Dir.isValid());
        ASSERT_TRUE(Outside.isValid());
        Watch.OnNotify = [this](TDirChangeAction A, const QString& N) { Seen.push_back({A, N}); };
        ASSERT_TRUE(Watch.Start(Dir.path())) << Watch.LastError().toStdString();
        ASSERT_TRUE(Watch.Active());
    }
    QString In(const QString& Name) const { return Dir.filePath(Name); }
    bool SeenNotice(TDirChangeAction A, const QString& N) const
    {
        return std::find(Seen.begin(), Seen.end(), TSeen{A, N}) != Seen.end();
    }
    // The notices without the "modified" ones, which depend on how a program writes.
    std::vector<TSeen> NameChanges() const
    {
        std::vector<TSeen> R;
        for (const auto& S : Seen)
            if (S.Action != caModified)
                R.push_back(S);
        return R;
    }

    QTemporaryDir Dir;
    QTemporaryDir Outside;
    TDirectoryWatch Watch;
    std::vector<TSeen> Seen;
};

TEST_F(DirWatch, CreateWriteAndDeleteAreReportedInOrder)
{
    ASSERT_TRUE(WriteFile(In("photo.JPG"), QByteArray(300, 'x')));
    ASSERT_TRUE(PumpUntil([&] { return SeenNotice(caModified, "photo.JPG"); }));
    ASSERT_FALSE(Seen.empty());
    EXPECT_EQ(Seen.front(), (TSeen{caAdded, "photo.JPG"}));

    Seen.clear();
    ASSERT_TRUE(WriteFile(In("photo.JPG"), QByteArray(500, 'y')));
    ASSERT_TRUE(PumpUntil([&] { return SeenNotice(caModified, "photo.JPG"); }));
    EXPECT_EQ(NameChanges(), std::vector<TSeen>{}) << "rewriting a file is no addition";

    Seen.clear();
    ASSERT_TRUE(QFile::remove(In("photo.JPG")));
    ASSERT_TRUE(PumpUntil([&] { return !Seen.empty(); }));
    Pump(100);
    EXPECT_EQ(Seen, (std::vector<TSeen>{{caRemoved, "photo.JPG"}}));
}

TEST_F(DirWatch, RenamesInsideArePairedAndMovesAcrossTheEdgeAreAddsAndRemoves)
{
    ASSERT_TRUE(WriteFile(In("a.jpg"), "1"));
    ASSERT_TRUE(WriteFile(Outside.filePath("c.png"), "2"));
    ASSERT_TRUE(PumpUntil([&] { return SeenNotice(caModified, "a.jpg"); }));

    struct TCase {
        const char* What;
        QString From, To;
        std::vector<TSeen> Expected;
    };
    const std::vector<TCase> Cases = {
        {"rename inside", In("a.jpg"), In("b.jpg"), {{caRenamedOld, "a.jpg"}, {caRenamedNew, "b.jpg"}}},
        {"move out", In("b.jpg"), Outside.filePath("b.jpg"), {{caRemoved, "b.jpg"}}},
        {"move in", Outside.filePath("c.png"), In("c.png"), {{caAdded, "c.png"}}},
        {"rename back and forth", In("c.png"), In("d.png"), {{caRenamedOld, "c.png"}, {caRenamedNew, "d.png"}}},
    };
    for (const auto& C : Cases) {
        Seen.clear();
        ASSERT_EQ(std::rename(QFile::encodeName(C.From).constData(), QFile::encodeName(C.To).constData()), 0) << C.What;
        ASSERT_TRUE(PumpUntil([&] { return Seen.size() >= C.Expected.size(); })) << C.What;
        Pump(120); // longer than the pairing wait: nothing more may follow
        EXPECT_EQ(NameChanges(), C.Expected) << C.What;
    }
}

TEST_F(DirWatch, OddNamesAndSubfoldersKeepTheirNames)
{
    const QStringList Names = {QStringLiteral("space and, comma.png"), QStringLiteral("Ünïcødé ✓.gif"),
                               QStringLiteral("line\nbreak.bmp"), QStringLiteral("-dash.jpeg")};
    for (const auto& N : Names)
        ASSERT_TRUE(WriteFile(In(N), "z")) << N.toStdString();
    ASSERT_TRUE(QDir(Dir.path()).mkdir("sub.jpg"));
    ASSERT_TRUE(PumpUntil([&] { return NameChanges().size() >= size_t(Names.size()) + 1; }));
    for (const auto& N : Names)
        EXPECT_TRUE(SeenNotice(caAdded, N)) << N.toStdString();
    EXPECT_TRUE(SeenNotice(caAdded, "sub.jpg"));

    // Only the folder itself is watched, not what lies below it.
    Seen.clear();
    ASSERT_TRUE(WriteFile(In("sub.jpg/inner.jpg"), "q"));
    Pump(200);
    for (const auto& S : Seen)
        EXPECT_NE(S.Name, "inner.jpg");
}

// Names that are not UTF-8, in a folder whose own name is not UTF-8, are reported so that they
// encode back to their bytes.
TEST(DirWatchBytes, NamesThatAreNotUtf8KeepTheirBytes)
{
    App();
    QTemporaryDir Tmp;
    ASSERT_TRUE(Tmp.isValid());
    const QByteArray Folder = QFile::encodeName(Tmp.path()) + "/d\xfcr\xff";
    ASSERT_EQ(::mkdir(Folder.constData(), 0755), 0);
    std::vector<TSeen> Seen;
    TDirectoryWatch Watch;
    Watch.OnNotify = [&](TDirChangeAction A, const QString& N) { Seen.push_back({A, N}); };
    ASSERT_TRUE(Watch.Start(DecodeFileName(Folder))) << Watch.LastError().toStdString();
    auto Has = [&](TDirChangeAction A, const QByteArray& Name) {
        return std::find(Seen.begin(), Seen.end(), TSeen{A, DecodeFileName(Name)}) != Seen.end();
    };

    const QByteArray A = "\xff.jpg", B = "caf\xe9.jpg";
    const int Fd = ::open((Folder + "/" + A).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(Fd, 0);
    ASSERT_EQ(::write(Fd, "data", 4), 4);
    ::close(Fd);
    ASSERT_TRUE(PumpUntil([&] { return Has(caModified, A); }, 20000));
    EXPECT_TRUE(Has(caAdded, A));
    EXPECT_TRUE(Watch.WaitForFileReady(DecodeFileName(A), std::chrono::milliseconds(5000)));

    ASSERT_EQ(::rename((Folder + "/" + A).constData(), (Folder + "/" + B).constData()), 0);
    ASSERT_TRUE(PumpUntil([&] { return Has(caRenamedNew, B); }, 20000));
    EXPECT_TRUE(Has(caRenamedOld, A));

    ASSERT_EQ(::unlink((Folder + "/" + B).constData()), 0);
    ASSERT_TRUE(PumpUntil([&] { return Has(caRemoved, B); }, 20000));
    for (const TSeen& S : Seen)
        EXPECT_FALSE(S.Name.contains(QChar(0xFFFD))) << S.Name.toStdString();
    Watch.Stop();
    ::rmdir(Folder.constData());
}

TEST_F(DirWatch, NothingArrivesAfterStop)
{
    Watch.Stop();
    EXPECT_FALSE(Watch.Active());
    ASSERT_TRUE(WriteFile(In("late.jpg"), "1"));
    ASSERT_TRUE(QFile::remove(In("late.jpg")));
    Pump(200);
    EXPECT_TRUE(Seen.empty());

    // A restart watches again, without the old changes.
    ASSERT_TRUE(Watch.Start());
    ASSERT_TRUE(WriteFile(In("again.jpg"), "1"));
    ASSERT_TRUE(PumpUntil([&] { return SeenNotice(caAdded, "again.jpg"); }));
    EXPECT_FALSE(SeenNotice(caAdded, "late.jpg"));
}

TEST_F(DirWatch, NoticesAlreadyReadAreDroppedByAStopInTheHandler)
{
    // Several changes reach the kernel queue before the first is delivered; the handler stops
    // the watch at the first, and none of the rest may follow.
    Watch.OnNotify = [this](TDirChangeAction A, const QString& N) {
        Seen.push_back({A, N});
        Watch.Stop();
    };
    for (int I = 0; I < 5; ++I)
        ASSERT_TRUE(WriteFile(In(QStringLiteral("f%1.jpg").arg(I)), "data"));
    ASSERT_TRUE(PumpUntil([&] { return !Seen.empty(); }));
    Pump(200);
    EXPECT_EQ(Seen.size(), 1u);
    EXPECT_FALSE(Watch.Active());
}

TEST_F(DirWatch, ARestartInTheHandlerDropsTheOldNoticesAndDeliversTheNewOnes)
{
    // As a file operation batch does: stop, change the folder, start again, all inside a
    // notice, with the event loop turning in between.
    bool Restarted = false;
    Watch.OnNotify = [&](TDirChangeAction A, const QString& N) {
        Seen.push_back({A, N});
        if (Restarted)
            return;
        Restarted = true;
        Watch.Stop();
        ASSERT_TRUE(Watch.Start());
        ASSERT_TRUE(WriteFile(In("after.jpg"), "new"));
        Pump(50);
    };
    for (int I = 0; I < 4; ++I)
        ASSERT_TRUE(WriteFile(In(QStringLiteral("old%1.jpg").arg(I)), "data"));
    ASSERT_TRUE(PumpUntil([&] { return SeenNotice(caAdded, "after.jpg"); }));
    Pump(100);
    ASSERT_FALSE(Seen.empty());
    EXPECT_EQ(Seen.front(), (TSeen{caAdded, "old0.jpg"}));
    for (size_t I = 1; I < Seen.size(); ++I)
        EXPECT_EQ(Seen[I].Name, "after.jpg") << "a notice read before the stop came through";
}

TEST_F(DirWatch, AHandlerThatSpinsTheEventLoopKeepsTheOrder)
{
    std::vector<TSeen> Order;
    Watch.OnNotify = [&](TDirChangeAction A, const QString& N) {
        Order.push_back({A, N});
        QCoreApplication::processEvents();
    };
    for (int I = 0; I < 4; ++I)
        ASSERT_TRUE(WriteFile(In(QStringLiteral("n%1.png").arg(I)), "data"));
    ASSERT_TRUE(PumpUntil([&] { return Order.size() >= 8; }));
    Pump(100);
    // Each file: added, then modified when its writer closed it; each notice once.
    ASSERT_EQ(Order.size(), 8u);
    for (int I = 0; I < 4; ++I) {
        EXPECT_EQ(Order[size_t(2 * I)], (TSeen{caAdded, QStringLiteral("n%1.png").arg(I)}));
        EXPECT_EQ(Order[size_t(2 * I + 1)], (TSeen{caModified, QStringLiteral("n%1.png").arg(I)}));
    }
}

TEST_F(DirWatch, StartFailsClearlyAndLosingTheFolderStopsTheWatch)
{
    TDirectoryWatch Other;
    const TStatus Missing = Other.Start(Dir.filePath("missing"));
    ASSERT_FALSE(Missing.Ok());
    // The system's reason is the cause beneath the message.
    EXPECT_EQ(Missing.Error().Cause, QString::fromLocal8Bit(std::strerror(ENOENT)));
    EXPECT_EQ(Missing.Error().Message, Other.LastError());
    EXPECT_FALSE(Other.Active());
    EXPECT_FALSE(Other.LastError().isEmpty());
    ASSERT_TRUE(WriteFile(In("plain.txt"), "x"));
    EXPECT_FALSE(Other.Start(In("plain.txt"))) << "a file is no folder";
    EXPECT_FALSE(Other.Start(QString())) << "no folder given";

    // The watched folder itself goes away: the watch ends and says why.
    QTemporaryDir Doomed;
    TDirectoryWatch W;
    ASSERT_TRUE(W.Start(Doomed.path()));
    ASSERT_TRUE(QDir(Doomed.path()).removeRecursively());
    ASSERT_TRUE(PumpUntil([&] { return !W.Active(); }));
    EXPECT_FALSE(W.LastError().isEmpty());
}

TEST_F(DirWatch, WaitForFileReadyFollowsTheWriter)
{
    // Already written and closed: ready at once.
    ASSERT_TRUE(WriteFile(In("done.jpg"), QByteArray(1000, 'd')));
    EXPECT_TRUE(Watch.WaitForFileReady("done.jpg"));

    // A writer still busy for a while: the wait ends only after it closed the file, so the
    // reader then sees the whole content. The writer writes every 5 ms, far quicker than two
    // polls, so only a stall of the whole machine could make the file look finished early.
    constexpr int kChunks = 60;
    const QByteArray Path = QFile::encodeName(In("busy.jpg"));
    FILE* F = std::fopen(Path.constData(), "wb");
    ASSERT_NE(F, nullptr);
    std::atomic<bool> Closed{false};
    std::thread Writer([&] {
        for (int I = 0; I < kChunks; ++I) {
            std::fwrite("0123456789", 1, 10, F);
            std::fflush(F);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::fclose(F);
        Closed = true;
    });
    // Let the file appear before waiting on it.
    ASSERT_TRUE(PumpUntil([&] { return SeenNotice(caAdded, "busy.jpg"); }));
    const bool Ready = Watch.WaitForFileReady(In("busy.jpg"));
    const bool WriterDone = Closed.load();
    Writer.join();
    EXPECT_TRUE(Ready);
    EXPECT_TRUE(WriterDone) << "ready was reported while the writer still wrote";
    EXPECT_EQ(QFileInfo(In("busy.jpg")).size(), 10 * kChunks);

    // Notices read during the wait are still delivered, in order, once the loop turns.
    ASSERT_TRUE(PumpUntil([&] { return SeenNotice(caModified, "busy.jpg"); }));
}

TEST_F(DirWatch, APausedWriterIsNotTakenForAFinishedOne)
{
    // The writer wrote once and keeps the file open without writing: the stamps stay still,
    // but the watch saw it open, so only its close makes the file ready.
    const QByteArray Path = QFile::encodeName(In("paused.jpg"));
    FILE* F = std::fopen(Path.constData(), "wb");
    ASSERT_NE(F, nullptr);
    std::fwrite("half", 1, 4, F);
    std::fflush(F);
    ASSERT_TRUE(PumpUntil([&] { return SeenNotice(caAdded, "paused.jpg"); }));
    EXPECT_FALSE(Watch.WaitForFileReady("paused.jpg", std::chrono::milliseconds(300)));
    std::fclose(F);
    EXPECT_TRUE(Watch.WaitForFileReady("paused.jpg", std::chrono::milliseconds(2000)));
}

TEST_F(DirWatch, WaitForFileReadyGivesUpAfterTheTimeOut)
{
    const QByteArray Path = QFile::encodeName(In("endless.jpg"));
    FILE* F = std::fopen(Path.constData(), "wb");
    ASSERT_NE(F, nullptr);
    std::atomic<bool> Stop{false};
    std::thread Writer([&] {
        // Writes without pause, so the file never looks finished: only a stall of this thread
        // for two whole polls could make it seem so.
        while (!Stop) {
            std::fwrite("x", 1, 1, F);
            std::fflush(F);
            std::this_thread::yield();
        }
        std::fclose(F);
    });
    QElapsedTimer T;
    T.start();
    const bool Ready = Watch.WaitForFileReady("endless.jpg", std::chrono::milliseconds(300));
    const qint64 Elapsed = T.elapsed();
    Stop = true;
    Writer.join();
    EXPECT_FALSE(Ready);
    EXPECT_GE(Elapsed, 300);

    // A file that does not exist is never ready; one outside the folder is judged by polls alone.
    EXPECT_FALSE(Watch.WaitForFileReady("nothing.jpg", std::chrono::milliseconds(120)));
    ASSERT_TRUE(WriteFile(Outside.filePath("elsewhere.png"), "e"));
    EXPECT_TRUE(Watch.WaitForFileReady(Outside.filePath("elsewhere.png")));
}

} // namespace

// Started off the GUI thread: the watch is not on when the call returns, Started runs from the
// event loop with the watch on, and a change made after that is reported; a missing folder is told
// with the system's reason; a start given up (Stop, a new start, the watch gone) never reports.
TEST_F(DirWatch, AStartInTheBackgroundReportsOnceTheWatchRuns)
{
    TDirectoryWatch W;
    std::vector<TSeen> Got;
    W.OnNotify = [&](TDirChangeAction A, const QString& N) { Got.push_back({A, N}); };
    W.SetDirectory(Dir.path());
    int Started = 0;
    bool ActiveWhenStarted = false;
    ASSERT_TRUE(W.StartInBackground([&](const TStatus& Result) {
        ++Started;
        EXPECT_TRUE(Result.Ok());
        ActiveWhenStarted = W.Active();
    }));
    EXPECT_TRUE(W.Starting());
    EXPECT_FALSE(W.Active()) << "the watch was added on the calling thread";
    ASSERT_TRUE(PumpUntil([&] { return Started > 0; }));
    EXPECT_TRUE(ActiveWhenStarted);
    EXPECT_FALSE(W.Starting());
    ASSERT_TRUE(WriteFile(In("after.jpg"), "x"));
    ASSERT_TRUE(PumpUntil([&] { return !Got.empty(); }));
    EXPECT_EQ(Got.front(), (TSeen{caAdded, "after.jpg"}));
    Pump(50);
    EXPECT_EQ(Started, 1);

    struct TCase {
        const char* Name;
        std::function<void(TDirectoryWatch&)> GiveUp; // null: the start runs its course
    };
    const TCase Cases[] = {
        {"stopped", [](TDirectoryWatch& X) { X.Stop(); }},
        {"started again", [this](TDirectoryWatch& X) { ASSERT_TRUE(X.Start(Dir.path())); }},
        {"another folder", [this](TDirectoryWatch& X) { X.SetDirectory(Outside.path()); }},
    };
    for (const TCase& Case : Cases) {
        TDirectoryWatch X;
        X.SetDirectory(Dir.path());
        int Reports = 0;
        ASSERT_TRUE(X.StartInBackground([&](const TStatus&) { ++Reports; })) << Case.Name;
        Case.GiveUp(X);
        EXPECT_FALSE(X.Starting()) << Case.Name;
        Pump(150);
        EXPECT_EQ(Reports, 0) << Case.Name;
    }

    // The watch goes while its start is under way: nothing reports, nothing is left behind.
    int Reports = 0;
    {
        TDirectoryWatch Gone;
        Gone.SetDirectory(Dir.path());
        ASSERT_TRUE(Gone.StartInBackground([&](const TStatus&) { ++Reports; }));
    }
    Pump(100);
    EXPECT_EQ(Reports, 0);

    // A folder that is not there: Started tells the system's reason and the watch stays off.
    TDirectoryWatch Missing;
    Missing.SetDirectory(Dir.filePath("missing"));
    std::optional<TStatus> Result;
    ASSERT_TRUE(Missing.StartInBackground([&](const TStatus& R) { Result = R; }));
    ASSERT_TRUE(PumpUntil([&] { return Result.has_value(); }));
    ASSERT_FALSE(Result->Ok());
    EXPECT_EQ(Result->Error().Cause, QString::fromLocal8Bit(std::strerror(ENOENT)));
    EXPECT_EQ(Result->Error().Message, Missing.LastError());
    EXPECT_FALSE(Missing.Active());
    EXPECT_FALSE(Missing.Starting());
    // No folder at all is told at once.
    TDirectoryWatch None;
    EXPECT_FALSE(None.StartInBackground([](const TStatus&) {}));
    EXPECT_FALSE(None.Starting());
}

// The watched folder goes, however it goes: deleted, renamed, or moved with a folder above it
// (which the system does not report; the path is looked at instead). OnGone runs once, after
// the watch stopped; a stop before it is delivered, or a new start, drops it.
TEST(DirWatchGone, TheFolderGoingIsToldOnceHoweverItGoes)
{
    App();
    const struct {
        const char* What;
        std::function<bool(const QString& Top)> Remove;
    } Cases[] = {
        {"deleted", [](const QString& Top) { return QDir(Top + "/up/watched").removeRecursively(); }},
        {"renamed", [](const QString& Top) { return QDir().rename(Top + "/up/watched", Top + "/up/other"); }},
        {"a folder above it moved", [](const QString& Top) { return QDir().rename(Top + "/up", Top + "/up2"); }},
        {"replaced by another folder",
         [](const QString& Top) {
             return QDir().rename(Top + "/up/watched", Top + "/up/old") && QDir().mkdir(Top + "/up/watched");
         }},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        QTemporaryDir Top;
        ASSERT_TRUE(QDir().mkpath(Top.path() + "/up/watched"));
        TDirectoryWatch W;
        int Gone = 0;
        bool ActiveWhenTold = true;
        W.OnGone = [&] {
            ++Gone;
            ActiveWhenTold = W.Active();
        };
        ASSERT_TRUE(W.Start(Top.path() + "/up/watched"));
        ASSERT_TRUE(C.Remove(Top.path()));
        ASSERT_TRUE(PumpUntil([&] { return Gone > 0; }, 10000));
        Pump(2 * TDirectoryWatch::PathCheckMs + 100);
        EXPECT_EQ(Gone, 1);
        EXPECT_FALSE(ActiveWhenTold);
        EXPECT_FALSE(W.Active());
        EXPECT_FALSE(W.LastError().isEmpty());
    }

    // A folder that stays is never taken for gone; one that goes after a Stop is not told.
    QTemporaryDir Top;
    TDirectoryWatch W;
    int Gone = 0;
    W.OnGone = [&] { ++Gone; };
    ASSERT_TRUE(W.Start(Top.path()));
    ASSERT_TRUE(WriteFile(Top.filePath("a.txt"), "x"));
    Pump(2 * TDirectoryWatch::PathCheckMs + 100);
    EXPECT_EQ(Gone, 0);
    EXPECT_TRUE(W.Active());
    W.Stop();
    ASSERT_TRUE(QDir(Top.path()).removeRecursively());
    Pump(2 * TDirectoryWatch::PathCheckMs + 100);
    EXPECT_EQ(Gone, 0);
}
