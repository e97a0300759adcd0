// The assembled program's files written at the close: when one cannot be written, the window says
// which and why, the others are still written, and nothing of the old content is lost.
#include "AssembledProgram.h"
#include "vdVireldo.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

#include <QtGlobal>

namespace {

class FileWritesWiring : public AssembledProgram {
protected:
    void SetUp() override
    {
        AssembledProgram::SetUp();
        WritePictures("pics", 2, "png", {64, 48});
        WriteFile("data/Bookmarks.ini", "[Pictures]\nPath=/pictures/\n");
        WriteFile("data/Programs.ini", "[Viewer]\nPath=/usr/bin/viewer\n");
    }
};

// The messages Qt logs while it lives, for the closes that can show no box.
class LoggedWarnings {
public:
    LoggedWarnings()
    {
        Current() = this;
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& Text) {
            Current()->Lines << Text;
        });
    }
    ~LoggedWarnings()
    {
        qInstallMessageHandler(previous_);
        Current() = nullptr;
    }
    QStringList Lines;

private:
    static LoggedWarnings*& Current()
    {
        static LoggedWarnings* Instance = nullptr;
        return Instance;
    }
    QtMessageHandler previous_ = nullptr;
};

} // namespace

TEST_F(FileWritesWiring, AFileThatCannotBeWrittenAtTheCloseIsShownWithItsCause)
{
    // A folder in the file's place refuses the write as a full disk would: the close goes on, the
    // user reads which file and why, and the folder (the "old content") is left alone.
    const struct Case {
        const char* file;
        std::function<QString()> path;
        const char* caption;
    } cases[] = {
        {"Vireldo.ini", [this] { return Core().Files().SettingsFile(); }, "Settings"},
        {"Window.ini", [this] { return Main().WindowIniPath(); }, "Window State"},
        {"Bookmarks.ini", [this] { return Main().DataDir() + "Bookmarks.ini"; }, "Bookmarks"},
        {"Programs.ini", [this] { return Main().DataDir() + "Programs.ini"; }, "External Programs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Prompter.Prompts.clear();
        ASSERT_TRUE(Start(Folder("pics"), 2));
        const QString path = c.path();
        ASSERT_TRUE(path.endsWith(c.file)) << path.toStdString();
        QFile::remove(path);
        ASSERT_TRUE(QDir().mkpath(path + "/kept"));
        Stop();
        int shown = 0;
        for (const auto& p : Prompter.Prompts) {
            if (p.Caption != c.caption)
                continue;
            ++shown;
            EXPECT_TRUE(p.Text.contains(c.file)) << p.Text.toStdString();
            EXPECT_TRUE(p.Text.contains("Not a regular file")) << p.Text.toStdString();
        }
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(Prompter.Prompts.size(), 1) << "only the file that failed is reported";
        EXPECT_TRUE(QFileInfo::exists(path + "/kept"));
        ASSERT_TRUE(QDir(path).removeRecursively());
    }
}

// Closing on a quit signal (a logout) shows no box: the file that could not be written is still
// named with its cause, on standard error, and its old content is left alone.
TEST_F(FileWritesWiring, AFileThatCannotBeWrittenWhileClosingOnASignalIsLogged)
{
    ASSERT_TRUE(Start(Folder("pics"), 2));
    const QString Settings = Core().Files().SettingsFile();
    QFile::remove(Settings);
    ASSERT_TRUE(QDir().mkpath(Settings + "/kept"));
    Prompter.Abandon();
    LoggedWarnings Log;
    Stop();
    const QStringList Told = Log.Lines.filter(QStringLiteral("Vireldo.ini"));
    ASSERT_EQ(Told.size(), 1) << Log.Lines.join('\n').toStdString();
    EXPECT_TRUE(Told[0].startsWith(QStringLiteral("Settings: The settings could not be saved."))) << Told[0].toStdString();
    EXPECT_TRUE(Told[0].contains(QStringLiteral("Not a regular file"))) << Told[0].toStdString();
    for (const auto& P : Prompter.Prompts)
        EXPECT_FALSE(P.Shown) << P.Caption.toStdString();
    EXPECT_TRUE(QFileInfo::exists(Settings + "/kept"));
}
