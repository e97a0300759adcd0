// Where the program keeps its files: per user under the XDG folders, or beside the executable when
// a "data" folder sits there; relative command-line folders are taken from the current folder. The
// last cases start the real program with a temporary home and look where every file landed.
#include "DataLocations.h"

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

#include <gtest/gtest.h>

#include <csignal>
#include <map>

namespace {

struct TLocationCase {
    const char* Name;
    std::map<std::string, QString> Env;
    bool DataBesideProgram;
    QString Config; // expected, relative to the temp folder when not absolute
    QString Data;
};

TEST(DataLocations, FollowTheXdgFoldersUnlessADataFolderSitsBesideTheProgram)
{
    QTemporaryDir Tmp;
    ASSERT_TRUE(Tmp.isValid());
    const QString T = Tmp.path() + QStringLiteral("/");
    const std::vector<TLocationCase> Cases = {
        {"both variables", {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/share/"}},
         false, "/cfg/vireldo/", "/share/vireldo/"},
        {"defaults below home", {{"HOME", "/home/u"}}, false, "/home/u/.config/vireldo/",
         "/home/u/.local/share/vireldo/"},
        // The base-directory standard has relative values ignored.
        {"relative variables ignored", {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "cfg"}, {"XDG_DATA_HOME", "./s"}},
         false, "/home/u/.config/vireldo/", "/home/u/.local/share/vireldo/"},
        {"portable", {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}}, true, "prog/data/", "prog/"},
    };
    for (const TLocationCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const QString Prog = T + QStringLiteral("prog");
        QDir(Prog).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(Prog));
        if (C.DataBesideProgram) {
            ASSERT_TRUE(QDir().mkpath(Prog + QStringLiteral("/data")));
        }
        const TDataLocations L = ResolveDataLocations(Prog, [&C](const char* Name) {
            auto It = C.Env.find(Name);
            return It == C.Env.end() ? QString() : It->second;
        });
        auto Expect = [&T](const QString& P) { return P.startsWith('/') ? P : T + P; };
        EXPECT_EQ(L.ProgramDir, Prog + "/");
        EXPECT_EQ(L.ConfigDir, Expect(C.Config));
        EXPECT_EQ(L.UserDataDir, Expect(C.Data));
        EXPECT_EQ(L.Portable, C.DataBesideProgram);
    }
}

// The real program in a temporary world: its own HOME and XDG folders, a copy of the executable,
// and a folder of pictures to open.
class ProgramFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.isValid());
        Dir = Tmp.path() + QStringLiteral("/");
        for (const char* Sub : {"prog", "home", "cfg", "share", "cwd", "pics"})
            ASSERT_TRUE(QDir().mkpath(Dir + Sub));
        ASSERT_TRUE(PlaceProgramCopy(Dir + "prog/vireldo"));
        InitJpegSupport();
        TBitmap32 Bitmap;
        Bitmap.SetSize(64, 48);
        Bitmap.Clear(0xFF336699);
        ASSERT_TRUE(SaveJpegFile(Bitmap, Dir + "pics/a.jpg", 90));
        ASSERT_TRUE(QFile::copy(Dir + "pics/a.jpg", Dir + "pics/b.jpg"));
    }

    // Starts the program with Args from the folder "cwd", waits until ReadyFile holds the first
    // thumbnails, then ends it as a logout does; the exit must be clean.
    void RunProgram(const QStringList& Args, const QString& ReadyFile)
    {
        QProcess Program;
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        Env.insert(QStringLiteral("HOME"), Dir + "home");
        Env.insert(QStringLiteral("XDG_CONFIG_HOME"), Dir + "cfg");
        Env.insert(QStringLiteral("XDG_DATA_HOME"), Dir + "share");
        Program.setProcessEnvironment(Env);
        Program.setWorkingDirectory(Dir + "cwd");
        Program.setProcessChannelMode(QProcess::ForwardedChannels);
        Program.start(Dir + "prog/vireldo", Args);
        ASSERT_TRUE(Program.waitForStarted(10000));
        QElapsedTimer Wait;
        Wait.start();
        while (QFileInfo(ReadyFile).size() == 0 && Wait.elapsed() < 30000 && Program.state() == QProcess::Running)
            QThread::msleep(20);
        // Two thumbnails are made in a moment; the close writes the rest.
        QThread::msleep(300);
        ASSERT_EQ(Program.state(), QProcess::Running) << "the program ended on its own";
        ASSERT_EQ(::kill(pid_t(Program.processId()), SIGTERM), 0);
        ASSERT_TRUE(Program.waitForFinished(60000));
        EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(Program.exitCode(), 0);
    }

    // Every file below Folder, relative to it, sorted.
    QStringList FilesBelow(const QString& Folder) const
    {
        QStringList Found;
        const QDir Base(Folder);
        std::function<void(const QString&)> Walk = [&](const QString& Path) {
            for (const QFileInfo& I : QDir(Path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
                if (I.isDir())
                    Walk(I.filePath());
                else
                    Found << Base.relativeFilePath(I.filePath());
        };
        Walk(Folder);
        Found.sort();
        return Found;
    }

    QTemporaryDir Tmp;
    QString Dir;
};

TEST_F(ProgramFiles, LandInTheXdgFoldersAndNothingBesideTheProgram)
{
    RunProgram({Dir + "pics"}, Dir + "share/vireldo/Thumbs.db");
    EXPECT_EQ(FilesBelow(Dir + "prog"), QStringList{"vireldo"}) << "the program's folder stays as installed";
    const QStringList Config = FilesBelow(Dir + "cfg/vireldo");
    EXPECT_TRUE(Config.contains("Vireldo.ini")) << Config.join(' ').toStdString();
    for (const QString& F : Config)
        EXPECT_TRUE(F.endsWith(".ini")) << "not a settings file in the config folder: " << F.toStdString();
    const QStringList Data = FilesBelow(Dir + "share/vireldo");
    for (const char* F : {"Vireldo.db", "Thumbs.db", "Window.ini"})
        EXPECT_TRUE(Data.contains(F)) << F << " missing from " << Data.join(' ').toStdString();
    // Closing folds the write-ahead logs back in.
    for (const QString& F : Data)
        EXPECT_FALSE(F.endsWith("-wal") || F.endsWith("-shm")) << F.toStdString();
    EXPECT_TRUE(FilesBelow(Dir + "home").isEmpty()) << FilesBelow(Dir + "home").join(' ').toStdString();
    EXPECT_TRUE(FilesBelow(Dir + "cwd").isEmpty());
}

TEST_F(ProgramFiles, StayBesideTheProgramWhenADataFolderIsThere)
{
    ASSERT_TRUE(QDir().mkpath(Dir + "prog/data"));
    RunProgram({Dir + "pics"}, Dir + "prog/Thumbs.db");
    const QStringList Prog = FilesBelow(Dir + "prog");
    for (const char* F : {"vireldo", "Vireldo.db", "Thumbs.db", "Window.ini", "data/Vireldo.ini"})
        EXPECT_TRUE(Prog.contains(F)) << F << " missing from " << Prog.join(' ').toStdString();
    EXPECT_TRUE(FilesBelow(Dir + "cfg").isEmpty());
    EXPECT_TRUE(FilesBelow(Dir + "share").isEmpty());
    EXPECT_TRUE(FilesBelow(Dir + "home").isEmpty());
}

TEST_F(ProgramFiles, RelativeCommandLineFoldersAreTakenFromTheCurrentFolder)
{
    RunProgram({"-c", "conf", "-d", "dbs", "../pics"}, Dir + "cwd/dbs/Thumbs.db");
    const QStringList Cwd = FilesBelow(Dir + "cwd");
    for (const char* F : {"conf/Vireldo.ini", "dbs/Vireldo.db", "dbs/Thumbs.db"})
        EXPECT_TRUE(Cwd.contains(F)) << F << " missing from " << Cwd.join(' ').toStdString();
    EXPECT_EQ(FilesBelow(Dir + "prog"), QStringList{"vireldo"});
    // Both places given: the window's state goes with the settings, and the default folders are
    // not even made.
    EXPECT_TRUE(Cwd.contains("conf/Window.ini")) << Cwd.join(' ').toStdString();
    for (const char* Xdg : {"share", "cfg", "home"})
        EXPECT_TRUE(QDir(Dir + Xdg).isEmpty()) << Xdg << ": " << FilesBelow(Dir + Xdg).join(' ').toStdString();
}

TEST_F(ProgramFiles, OnlyTheDatabaseFolderGivenKeepsTheWindowStateInTheDataFolder)
{
    RunProgram({"-d", "dbs", "../pics"}, Dir + "cwd/dbs/Thumbs.db");
    // The window's state is the user's, wherever the catalogue is.
    EXPECT_TRUE(FilesBelow(Dir + "share/vireldo").contains("Window.ini"));
    EXPECT_FALSE(QFileInfo::exists(Dir + "share/vireldo/Vireldo.db"));
}

TEST_F(ProgramFiles, ASettingsFileAndADatabaseFolderKeepEverythingBesideThem)
{
    ASSERT_TRUE(QDir().mkpath(Dir + "cwd/mine"));
    {
        QFile Ini(Dir + "cwd/mine/my.ini");
        ASSERT_TRUE(Ini.open(QIODevice::WriteOnly));
    }
    RunProgram({"-c", "mine/my.ini", "-d", "dbs", "../pics"}, Dir + "cwd/dbs/Thumbs.db");
    const QStringList Cwd = FilesBelow(Dir + "cwd");
    EXPECT_TRUE(Cwd.contains("mine/Window.ini")) << Cwd.join(' ').toStdString();
    for (const char* Xdg : {"share", "cfg", "home"})
        EXPECT_TRUE(QDir(Dir + Xdg).isEmpty()) << Xdg << ": " << FilesBelow(Dir + Xdg).join(' ').toStdString();
}

} // namespace
