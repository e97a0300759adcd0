// The real program with and without VIRELDO_STALL_MS: with it, steps of the window's thread over
// the threshold are written to standard error with what ran; without it, none.
#include "ImageFiles.h"
#include "ProgramCopy.h"
#include "TBitmap32.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The program's standard error over a start on a few pictures, ended by SIGTERM once it has
// run a while.
QString RunProgram(const QString& Stall)
{
    QTemporaryDir Tmp;
    EXPECT_TRUE(Tmp.isValid());
    const QString Dir = Tmp.path() + QStringLiteral("/");
    EXPECT_TRUE(PlaceProgramWithPictureFolder(Dir));
    const QString Exe = Dir + "prog/vireldo";
    InitJpegSupport();
    TBitmap32 Bitmap;
    Bitmap.SetSize(800, 600);
    Bitmap.Clear(0xFF336699);
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(SaveJpegFile(Bitmap, Dir + QStringLiteral("pics/p%1.jpg").arg(i), 90));

    QProcess Program;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    Env.insert(QStringLiteral("HOME"), Dir + "home");
    Env.insert(QStringLiteral("XDG_CONFIG_HOME"), Dir + "cfg");
    Env.insert(QStringLiteral("XDG_DATA_HOME"), Dir + "share");
    Env.remove(QStringLiteral("VIRELDO_STALL_MS"));
    if (!Stall.isNull())
        Env.insert(QStringLiteral("VIRELDO_STALL_MS"), Stall);
    Program.setProcessEnvironment(Env);
    Program.start(Exe, {"-c", Dir + "data", "-d", Dir + "db", Dir + "pics"});
    EXPECT_TRUE(Program.waitForStarted(10000));
    // Running until the thumbnails are stored (the start and the scan are behind it).
    QElapsedTimer Wait;
    Wait.start();
    while (!QFile::exists(Dir + "db/Thumbs.db") && Wait.elapsed() < 30000 && Program.state() == QProcess::Running)
        QThread::msleep(20);
    QThread::msleep(500);
    EXPECT_EQ(Program.state(), QProcess::Running);
    ::kill(pid_t(Program.processId()), SIGTERM);
    EXPECT_TRUE(Program.waitForFinished(60000));
    EXPECT_EQ(Program.exitCode(), 0);
    return QString::fromLocal8Bit(Program.readAllStandardError());
}

} // namespace

TEST(StallMonitorWiring, TheVariableSwitchesTheLogOn)
{
    // One millisecond: the start-up alone has steps that long (the window's first paint).
    const QString On = RunProgram(QStringLiteral("1"));
    EXPECT_TRUE(On.contains(QRegularExpression("the window's thread was held \\d+ ms by \\w+ to \\w+")))
        << On.toStdString();
    const QString Off = RunProgram(QString());
    EXPECT_FALSE(Off.contains("the window's thread was held")) << Off.toStdString();
}
