// "Window.ini": the storage's reading rules, the "[Items]" layout tail, the 1024-byte rule and
// the window's stored options.
#include "Form.Main.h"
#include "TFakePrompter.h"
#include "Seams.h"
#include "TestApp.h"
#include "WindowIni.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Returns true only when the file opens and every byte is written, so a short write fails the
// caller's ASSERT instead of leaving a truncated file.
bool WriteFile(const QString& Path, const QByteArray& Bytes)
{
    QFile F(Path);
    return F.open(QIODevice::WriteOnly) && F.write(Bytes) == Bytes.size();
}

// An unreadable file gives an empty array, so a size comparison against it sees 0.
QByteArray ReadFile(const QString& Path)
{
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// Each test gets its own temporary folder as the program folder, so every window made here reads
// and writes the same Window.ini and no test sees another's file.
class WindowIni : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application object must exist before any widget is built, and the ASSERT stops the
        // test at once if the temporary folder could not be created.
        TestApp();
        ASSERT_TRUE(Tmp.isValid());
    }
    // Built fresh each call, so each window reads Window.ini as it stands on disk at that moment.
    std::unique_ptr<TFMain> Make()
    {
        TFMainStart Start;
        Start.ProgramDir = Tmp.path();
        return std::make_unique<TFMain>(Start);
    }
    QString IniPath() const { return Tmp.path() + "/Window.ini"; }

    QTemporaryDir Tmp;
    TFakePrompter Prompter;
    // Declared after Prompter, so the seams are set up after the prompter they point to and torn
    // down before it.
    TScopedSeams Seams{&Prompter, nullptr};
};

} // namespace

TEST_F(WindowIni, ReadingRules)
{
    // The text starts with a UTF-8 byte order mark, mixes CRLF and LF endings, repeats Width with
    // other case, quotes a padded value, uses a backslash in a section name and ends in an [Items]
    // block.
    ASSERT_TRUE(WriteFile(IniPath(), "\xEF\xBB\xBF; comment\r\n"
                                     "[window]\r\n"
                                     "  Width = 800 \r\n"
                                     "width=1\r\n"
                                     "Name=\"  quoted  \"\r\n"
                                     "B1=yes\nB2=N\nB3=true\nB4=0\nB5=7\nB6=maybe\n"
                                     "F=45000.25\n"
                                     "[Window\\Editor]\r\n"
                                     "Left=5\r\n"
                                     "[Items]\r\n"
                                     "Width=999\r\n"
                                     "junk that is layout\r\n"));
    TWindowIni Ini;
    ASSERT_TRUE(Ini.Load(IniPath()));
    // "  Width = 800 " is trimmed to 800, and the later "width=1" is ignored.
    EXPECT_EQ(Ini.ReadInteger("Window", "WIDTH", 0), 800); // names ignore case; first duplicate wins
    EXPECT_EQ(Ini.ReadString("Window", "Name"), "  quoted  ");
    struct TBool {
        const char* Key;
        bool Default, Want;
    };
    // yes, true and 7 read as true and N and 0 as false; "maybe" and a missing key both give back
    // the default, shown by B6 with each default.
    for (const TBool& B :
         {TBool{"B1", false, true}, TBool{"B2", true, false}, TBool{"B3", false, true}, TBool{"B4", true, false},
          TBool{"B5", false, true}, TBool{"B6", true, true}, TBool{"B6", false, false}, TBool{"Missing", true, true}})
        EXPECT_EQ(Ini.ReadBool("Window", B.Key, B.Default), B.Want) << B.Key;
    EXPECT_EQ(Ini.ReadFloat("Window", "F", 0), 45000.25);
    EXPECT_EQ(Ini.ReadInteger("Window\\Editor", "Left", 0), 5);
    // The layout is not part of the INI sections.
    EXPECT_FALSE(Ini.HasKey("Items", "Width"));
    // From the first [Items] on, lines are kept verbatim, even a line with no "=".
    EXPECT_EQ(Ini.Layout(), (QStringList{"[Items]", "Width=999", "junk that is layout"}));
    // The size counts every byte on disk, the byte order mark and line endings included.
    EXPECT_EQ(Ini.LoadedSize(), ReadFile(IniPath()).size());
}

TEST_F(WindowIni, WritingKeepsOtherLinesAndQuotesBlanks)
{
    ASSERT_TRUE(WriteFile(IniPath(), "; keep me\n[Window\\Editor]\nLeft=5\n\n[Window]\nWidth=1\n"));
    TWindowIni Ini;
    ASSERT_TRUE(Ini.Load(IniPath()));
    Ini.WriteInteger("Window", "Width", 2);
    Ini.WriteString("Window\\Editor", "Top", "7");
    Ini.WriteString("Settings", "PreviousDirectory", " /pics with blanks/ ");
    // The value holds a line break and an [Items] header; the read-back layout below shows it did
    // not open a tail.
    Ini.WriteString("Settings", "Evil", "a\r\n[Items]\r\nb");
    ASSERT_TRUE(Ini.Save(IniPath(), {"[Items]", "State=x"}));

    TWindowIni Back;
    ASSERT_TRUE(Back.Load(IniPath()));
    EXPECT_EQ(Back.Lines().first(), "; keep me");
    EXPECT_EQ(Back.ReadInteger("Window", "Width", 0), 2);
    EXPECT_EQ(Back.ReadInteger("Window\\Editor", "Left", 0), 5);
    EXPECT_EQ(Back.ReadInteger("Window\\Editor", "Top", 0), 7);
    EXPECT_EQ(Back.ReadString("Settings", "PreviousDirectory"), " /pics with blanks/ ");
    // A value cannot start the layout early.
    EXPECT_EQ(Back.Layout(), (QStringList{"[Items]", "State=x"}));
    // No temporary file is left beside the saved one.
    EXPECT_FALSE(QFile::exists(IniPath() + ".tmp"));
}

TEST_F(WindowIni, LayoutIsUsedWhateverTheFileSize)
{
    // A layout with the main toolbar hidden.
    QByteArray StateLine;
    {
        auto W = Make();
        W->MainToolbar()->hide();
        ASSERT_TRUE(W->SaveLayout());
        TWindowIni Saved;
        ASSERT_TRUE(Saved.Load(IniPath()));
        // One header line plus a single state line.
        ASSERT_EQ(Saved.Layout().size(), 2);
        StateLine = Saved.Layout()[1].toLatin1();
    }
    const QByteArray Tail = "[Items]\r\n" + StateLine + "\r\n";
    const QByteArray Head = "[Window]\r\n;";
    // Head ends in ";" so the padding becomes a comment line; the 2 is the CRLF after it, and with
    // zero padding the file has its smallest size.
    ASSERT_LT(Head.size() + Tail.size() + 2, 1024) << "layout too large for the test";

    // The usual file is well below 1 KiB; a closed toolbar must come back from it too.
    for (int Size : {int(Head.size() + Tail.size() + 2), 1024, 1025}) {
        SCOPED_TRACE(Size);
        // For Size 1024 the padding fills exactly the bytes left over, so the file is 1024 bytes
        // with the layout at its end.
        const QByteArray Pad(Size - Head.size() - Tail.size() - 2, 'x');
        const QByteArray File = Head + Pad + "\r\n" + Tail;
        ASSERT_EQ(File.size(), Size);
        ASSERT_TRUE(WriteFile(IniPath(), File));
        auto W = Make();
        EXPECT_TRUE(W->MainToolbar()->isHidden());
    }
    // No size, not even 1025, may raise a prompt.
    EXPECT_TRUE(Prompter.Prompts.empty());
}

TEST_F(WindowIni, SaveLayoutReplacesTheOldTailAndRestoresOptions)
{
    // Two [Items] blocks stand in the file; saving must leave a single tail.
    ASSERT_TRUE(WriteFile(IniPath(), "[Window\\Editor]\r\nLeft=5\r\n[Settings]\r\nFileCopyDirectory=/copies\r\n"
                                     "[Items]\r\nOld=1\r\n[Items]\r\nOlder=2\r\n"));
    {
        auto W = Make();
        EXPECT_EQ(W->WindowStorage().ReadString("Settings", "FileCopyDirectory"), "/copies");
        W->actHLAnimated->setChecked(true);
        W->actTagsShowBox->setChecked(true);
        W->tbScriptsFlatView->setChecked(false);
        W->RightTabs()->setCurrentIndex(1);
        W->WindowStorage().WriteFloat("Settings", "DBBackupDate", 45000.75);
        W->resize(900, 650);
        ASSERT_TRUE(W->SaveLayout());
    }
    const QString Text = QString::fromUtf8(ReadFile(IniPath()));
    EXPECT_EQ(Text.count("[Items]"), 1);
    // "Old" also matches "Older", so this covers both old tails.
    EXPECT_FALSE(Text.contains("Old"));
    EXPECT_TRUE(Text.contains("[Window\\Editor]\r\nLeft=5\r\n"));
    EXPECT_TRUE(Text.contains("actHLAnimated.Checked=TRUE\r\n"));
    EXPECT_TRUE(Text.contains("actHLUnrated.Checked=FALSE\r\n"));
    EXPECT_TRUE(Text.contains("DBBackupDate=45000.75\r\n"));
    // The directory keys are written even when they are empty; the loaded copy directory survives.
    for (const char* Key :
         {"PreviousDirectory=", "DBBackupDirectory=", "FileMoveDirectory=", "FileCopyDirectory=/copies"})
        EXPECT_TRUE(Text.contains(Key)) << Key;
    // The layout tail must come after every INI section.
    EXPECT_GT(Text.indexOf("[Items]"), Text.indexOf("[Settings]"));

    // A new window reads the saved file back.
    auto W = Make();
    EXPECT_TRUE(W->actHLAnimated->isChecked());
    EXPECT_TRUE(W->actTagsShowBox->isChecked());
    EXPECT_FALSE(W->actHLUnrated->isChecked());
    EXPECT_FALSE(W->tbScriptsFlatView->isChecked());
    EXPECT_EQ(W->RightTabs()->currentIndex(), 1);
    EXPECT_EQ(W->width(), 900);
    EXPECT_EQ(W->height(), 650);
}

TEST_F(WindowIni, PreviousDirectoryIsStoredWhileStartupViewTypeIsOne)
{
    ASSERT_TRUE(QDir(Tmp.path()).mkpath("last"));
    {
        auto W = Make();
        W->StartupViewType = 1;
        W->BrowseTo(Tmp.path() + "/last", false);
        ASSERT_TRUE(W->SaveLayout());
    }
    auto W = Make();
    W->StartupViewType = 1;
    QStringList Loaded;
    // The hook records the folders that showing the window asks to load, instead of loading them.
    W->Hooks.LoadFolder = [&Loaded](const QString& F) { Loaded << F; };
    W->show();
    EXPECT_EQ(Loaded, QStringList{Tmp.path() + "/last"});
}

TEST_F(WindowIni, DamagedOrUnreadableFiles)
{
    // Binary rubbish: read as far as it goes, the built-in state stays.
    QByteArray Junk(3000, '\0');
    // Fills the buffer with a varying byte pattern that is neither text nor INI.
    for (int I = 0; I < Junk.size(); ++I)
        Junk[I] = static_cast<char>((I * 7919) & 0xFF);
    ASSERT_TRUE(WriteFile(IniPath(), Junk));
    {
        auto W = Make();
        EXPECT_FALSE(W->MainToolbar()->isHidden());
        EXPECT_TRUE(W->tbScriptsFlatView->isChecked());
    }
    EXPECT_TRUE(Prompter.Prompts.empty());

    // A folder in its place: an error box at start, a failed save, nothing replaced.
    ASSERT_TRUE(QFile::remove(IniPath()));
    // A folder at the file's path makes both reading and saving fail.
    ASSERT_TRUE(QDir(Tmp.path()).mkpath("Window.ini/inside"));
    auto W = Make();
    // Exactly one message at construction, no matter how many read attempts fail.
    EXPECT_EQ(Prompter.Count("message"), 1);
    QString Error;
    EXPECT_FALSE(W->SaveLayout(&Error));
    EXPECT_FALSE(Error.isEmpty());
    // The failed save left the folder and its contents in place.
    EXPECT_TRUE(QFileInfo(Tmp.path() + "/Window.ini/inside").isDir());
}
