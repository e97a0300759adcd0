// The assembled program's files written at the close: when one cannot be written, the window says
// which and why, the others are still written, and nothing of the old content is lost.
#include "AssembledProgram.h"
#include "vdVireldo.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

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
        {"Vireldo.ini", [this] { return Core().SettingsFile; }, "Settings"},
        {"Window.ini", [this] { return Main().WindowIniPath(); }, "Window State"},
        {"Bookmarks.ini", [this] { return Main().DataDir() + "Bookmarks.ini"; }, "Bookmarks"},
        {"Programs.ini", [this] { return Main().DataDir() + "Programs.ini"; },
         "External Programs"},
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
