// The real program under SIGTERM, SIGINT and SIGHUP: it closes as closing its window does (exit
// status 0, settings and "Window.ini" written, both databases intact), also in the middle of a scan.
#include "ImageFiles.h"
#include "ProgramCopy.h"
#include "TBitmap32.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// PRAGMA integrity_check of a database file, "ok" when it is sound.
std::string IntegrityCheck(const QString& Path)
{
    sqlite3* Db = nullptr;
    std::string Result = "cannot open";
    if (sqlite3_open_v2(QFile::encodeName(Path).constData(), &Db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* St = nullptr;
        if (sqlite3_prepare_v2(Db, "PRAGMA integrity_check", -1, &St, nullptr) == SQLITE_OK &&
            sqlite3_step(St) == SQLITE_ROW)
            Result = reinterpret_cast<const char*>(sqlite3_column_text(St, 0));
        sqlite3_finalize(St);
    }
    sqlite3_close(Db);
    return Result;
}

struct TQuitCase {
    int Signal;
    const char* Name;
    int Pictures; // enough that the scan is still running when the signal comes
};

class QuitSignals : public ::testing::TestWithParam<TQuitCase> {};

} // namespace

TEST_P(QuitSignals, CloseTheProgramAsItsWindowDoes)
{
    const TQuitCase Case = GetParam();
    QTemporaryDir Tmp;
    ASSERT_TRUE(Tmp.isValid());
    const QString Dir = Tmp.path() + QStringLiteral("/");
    // A copy of the program with its own home: "Window.ini" lands in the temp folder's XDG data folder.
    ASSERT_TRUE(PlaceProgramWithPictureFolder(Dir));
    const QString Exe = Dir + "prog/vireldo";

    InitJpegSupport();
    TBitmap32 Bitmap;
    Bitmap.SetSize(1600, 1200);
    Bitmap.Clear(0xFF336699);
    Bitmap.FillRect(100, 100, 900, 700, 0xFFCC8844);
    ASSERT_TRUE(SaveJpegFile(Bitmap, Dir + "pics/p0000.jpg", 90));
    for (int i = 1; i < Case.Pictures; ++i)
        ASSERT_TRUE(
            QFile::copy(Dir + "pics/p0000.jpg", Dir + QStringLiteral("pics/p%1.jpg").arg(i, 4, 10, QChar('0'))));

    QProcess Program;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    Env.insert(QStringLiteral("HOME"), Dir + "home");
    Env.insert(QStringLiteral("XDG_CONFIG_HOME"), Dir + "cfg");
    Env.insert(QStringLiteral("XDG_DATA_HOME"), Dir + "share");
    Program.setProcessEnvironment(Env);
    Program.setProcessChannelMode(QProcess::ForwardedChannels);
    Program.start(Exe, {"-c", Dir + "data", "-d", Dir + "db", Dir + "pics"});
    ASSERT_TRUE(Program.waitForStarted(10000));

    // The scan has begun once the first thumbnails reach the thumbnail database.
    QElapsedTimer Wait;
    Wait.start();
    while (QFileInfo(Dir + "db/Thumbs.db").size() < 64 * 1024 && Wait.elapsed() < 30000 &&
           Program.state() == QProcess::Running)
        QThread::msleep(20);
    ASSERT_EQ(Program.state(), QProcess::Running) << "the program ended before the signal";
    ASSERT_EQ(::kill(pid_t(Program.processId()), Case.Signal), 0);
    ASSERT_TRUE(Program.waitForFinished(60000)) << "no exit after " << Case.Name;

    EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit) << Case.Name << " killed the program";
    EXPECT_EQ(Program.exitCode(), 0);
    EXPECT_TRUE(QFileInfo(Dir + "data/Vireldo.ini").isFile()) << "settings not written";
    // With -c and -d both given the window's state goes with the settings.
    EXPECT_TRUE(QFileInfo(Dir + "data/Window.ini").isFile()) << "window state not written";
    EXPECT_EQ(IntegrityCheck(Dir + "db/Vireldo.db"), "ok");
    EXPECT_EQ(IntegrityCheck(Dir + "db/Thumbs.db"), "ok");
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignals,
                         ::testing::Values(TQuitCase{SIGTERM, "SIGTERM", 600}, TQuitCase{SIGINT, "SIGINT", 600},
                                           TQuitCase{SIGHUP, "SIGHUP", 600}),
                         [](const auto& Info) { return std::string(Info.param.Name); });
