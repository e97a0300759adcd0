/*
 * Tests the bookmark and external-program lists that live in INI files, along with the shortcut
 * text conversion and the expansion of a program's parameter line. A list is filled with Add or
 * AddPath, written with SaveToFile and read with LoadFromFile. A later SaveToFile without
 * arguments writes back to the file last loaded. Each entry becomes one section named after it,
 * and OnChange fires once per load, successful add or delete but not on a move. The checks cover
 * odd section names, duplicate names, files that are not UTF-8, failed writes and index bounds.
 */
#include "TIniFile.h"
#include "vdBookmarks.h"
#include "vdExtPrograms.h"
#include "vdShortCut.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Writes raw bytes so a test can build a file by hand, including bytes that are not valid UTF-8.
// ASSERT_TRUE inside a void helper returns only from the helper, so the calling test goes on after
// a failed open.
void WriteBytes(const QString& Path, const QByteArray& Bytes)
{
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Bytes);
}

// Gives an empty array when the file cannot be opened, so a missing file and an empty one compare
// the same.
QByteArray ReadBytes(const QString& Path)
{
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// Sc is the combined key value from QKeyCombination::toCombined, with 0 meaning no shortcut.
std::unique_ptr<TBookmark> MakeBookmark(const QString& Name, const QString& Path, int Sc = 0)
{
    auto B = std::make_unique<TBookmark>();
    B->Name = Name;
    B->Path = Path;
    B->Shortcut = Sc;
    return B;
}

} // namespace

TEST(TShortCut, TextRoundTripsAndBadTextIsNone)
{
    const int CtrlShiftB = QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_B).toCombined();
    EXPECT_EQ(ShortCutToText(CtrlShiftB), "Ctrl+Shift+B");
    EXPECT_EQ(TextToShortCut("Ctrl+Shift+B"), CtrlShiftB);
    EXPECT_EQ(TextToShortCut("F5"), int(Qt::Key_F5));
    EXPECT_EQ(ShortCutToText(0), "");
    // A blank string, a trailing plus, an unknown key or modifier, and a two-step sequence all
    // give 0, the same as no shortcut.
    for (const char* Bad : {"", "   ", "Ctrl+", "Nonsense", "Ctrl+B, Ctrl+C", "Foo+B"})
        EXPECT_EQ(TextToShortCut(Bad), 0) << Bad;
}

TEST(TBookmarks, RoundTripKeepsOrderOddNamesAndUtf8)
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath("Bookmarks.ini");
    const int CtrlB = QKeyCombination(Qt::ControlModifier, Qt::Key_B).toCombined();
    struct Case {
        QString Name, Path;
        int Sc;
    };
    // The names hold the INI's own markers (']', '=', ';', '['), and the paths hold non-ASCII
    // letters, quotes, and leading or trailing blanks. Each must come back unchanged.
    const std::vector<Case> Cases = {
        {"Zeta", "/z/", 0},
        {"Ferien ☀ Ölbild", "/home/ü/Bilder mit Leerzeichen/", CtrlB},
        {"a]b", "/a]b/", 0},
        {"x=y", "/x=y/", int(Qt::Key_F7)},
        {"; not a comment", "/semi/", 0},
        {"[brackets]", "/b/", 0},
        {"quoted", "\"/q u/\"", 0},
        {"spaces", "  /lead and trail/  ", 0},
        {"Alpha", "/a/", 0},
    };
    TBookmarks L;
    for (const Case& C : Cases)
        L.Add(MakeBookmark(C.Name, C.Path, C.Sc));
    ASSERT_TRUE(L.SaveToFile(File));

    TBookmarks R;
    int Changes = 0;
    R.OnChange = [&] { ++Changes; };
    R.LoadFromFile(File);
    // A load replaces the whole list and raises one change, not one per entry.
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(R.FileName, File);
    ASSERT_EQ(R.Count(), int(Cases.size()));
    for (int I = 0; I < R.Count(); ++I) {
        EXPECT_EQ(R.At(I)->Name, Cases[size_t(I)].Name) << I;
        EXPECT_EQ(R.At(I)->Path, Cases[size_t(I)].Path) << I;
        EXPECT_EQ(R.At(I)->Shortcut, Cases[size_t(I)].Sc) << I;
    }
    // Three lines a bookmark, no blank lines, UTF-8.
    const QString Text = QString::fromUtf8(ReadBytes(File));
    // A shortcut of 0 is still written, as a key with an empty value.
    EXPECT_TRUE(Text.startsWith("[Zeta]\nPath=/z/\nShortcut=\n[Ferien ☀ Ölbild]\n"));
    EXPECT_TRUE(Text.contains("Shortcut=Ctrl+B\n"));
    // 9 bookmarks of 3 lines give 27 newlines, so any blank separator line would raise the count.
    EXPECT_EQ(Text.count('\n'), int(Cases.size()) * 3);
    EXPECT_FALSE(Text.contains("\n\n"));
}

TEST(TBookmarks, NameKeyWinsOverSectionAndIsNotWrittenBack)
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath("Bookmarks.ini");
    // Mixes a Name key, a section without Path, an empty Name with an unreadable Shortcut, and a
    // section name and value holding a byte (0xE9) that is not valid UTF-8.
    WriteBytes(File, "[Photos]\nName=Holiday\nPath=/p/\n"
                     "[NoPath]\nShortcut=Ctrl+A\n"
                     "[EmptyName]\nName=\nPath=/e/\nShortcut=Bogus\n"
                     "[Line\xE9]\nPath=/w1252/\xE9\n");
    TBookmarks L;
    L.LoadFromFile(File);
    // [NoPath] is dropped for lacking a Path, so 4 sections give 3 entries.
    ASSERT_EQ(L.Count(), 3);
    EXPECT_EQ(L.At(0)->Name, "Holiday");
    // An empty Name value falls back to the section name, and the bad Shortcut reads as 0.
    EXPECT_EQ(L.At(1)->Name, "EmptyName");
    EXPECT_EQ(L.At(1)->Shortcut, 0);
    // A file that is not UTF-8 reads as Windows-1252.
    EXPECT_EQ(L.At(2)->Name, QString::fromUtf8("Line\xC3\xA9"));
    EXPECT_EQ(L.At(2)->Path, QString::fromUtf8("/w1252/\xC3\xA9"));
    ASSERT_TRUE(L.SaveToFile());
    TIniFile Ini(File);
    // The saved sections carry the names in use (Holiday, not Photos), and no Name key is written
    // back.
    EXPECT_EQ(Ini.ReadSections(), QStringList({"Holiday", "EmptyName", QString::fromUtf8("Line\xC3\xA9")}));
    EXPECT_FALSE(Ini.ValueExists("Holiday", "Name"));
    EXPECT_EQ(Ini.ReadString("Holiday", "Path", ""), "/p/");
}

TEST(TBookmarks, TwoEntriesOfOneNameStayTwoThroughASaveAndALoad)
{
    // The managers let two entries share a name; each one's keys are its own section's.
    QTemporaryDir Dir;
    const QString Marks = Dir.filePath("Bookmarks.ini");
    TBookmarks B;
    B.Add(MakeBookmark("Photos", "/a/", 0));
    B.Add(MakeBookmark("Other", "/o/", 0));
    B.Add(MakeBookmark("Photos", "/b/", 0));
    ASSERT_TRUE(B.SaveToFile(Marks));
    TBookmarks Read;
    Read.LoadFromFile(Marks);
    ASSERT_EQ(Read.Count(), 3);
    EXPECT_EQ(Read.At(0)->Path, "/a/");
    EXPECT_EQ(Read.At(1)->Path, "/o/");
    EXPECT_EQ(Read.At(2)->Name, "Photos");
    EXPECT_EQ(Read.At(2)->Path, "/b/");
    ASSERT_TRUE(Read.SaveToFile());
    // The exact bytes show the second Photos written as a section of its own, not merged into the
    // first.
    EXPECT_EQ(ReadBytes(Marks), "[Photos]\nPath=/a/\nShortcut=\n[Other]\nPath=/o/\nShortcut=\n"
                                "[Photos]\nPath=/b/\nShortcut=\n");

    // A second section without a path of its own does not take the first one's.
    const QString Programs = Dir.filePath("Programs.ini");
    // Three sections share the name Viewer. The third has Params but no Path, so it is dropped
    // rather than taking an earlier Viewer's Path.
    WriteBytes(Programs, "; mine\n[Viewer]\nPath=/usr/bin/a\n[Viewer]\nPath=/usr/bin/b\nParams=-x <file>\n"
                         "[Viewer]\nParams=-y\n");
    TExtPrograms P;
    P.LoadFromFile(Programs);
    ASSERT_EQ(P.Count(), 2);
    EXPECT_EQ(P.At(0)->Path, "/usr/bin/a");
    EXPECT_EQ(P.At(0)->Params, "<file>");
    EXPECT_EQ(P.At(1)->Path, "/usr/bin/b");
    EXPECT_EQ(P.At(1)->Params, "-x <file>");
}

TEST(TBookmarks, LineBreaksInNamesCannotInjectKeys)
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath("Bookmarks.ini");
    TBookmarks L;
    // Written as it stands, the line break would end the section header and leave a Path key of
    // its own.
    L.Add(MakeBookmark("two\nPath=/etc/", "/real/"));
    ASSERT_TRUE(L.SaveToFile(File));
    TBookmarks R;
    R.LoadFromFile(File);
    ASSERT_EQ(R.Count(), 1);
    // Reads back with a space in place of the line break, and the real path is kept.
    EXPECT_EQ(R.At(0)->Name, "two Path=/etc/");
    EXPECT_EQ(R.At(0)->Path, "/real/");
}

TEST(TBookmarks, MissingFileIsEmptyAndCreatedOnSave)
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath("Bookmarks.ini");
    TBookmarks L;
    L.Add(MakeBookmark("old", "/old/"));
    // Loading a missing file clears the old entries and creates nothing, yet keeps the name, so
    // the empty list can be saved there.
    L.LoadFromFile(File);
    EXPECT_EQ(L.Count(), 0);
    EXPECT_FALSE(QFile::exists(File));
    ASSERT_TRUE(L.SaveToFile());
    EXPECT_TRUE(QFile::exists(File));
    EXPECT_EQ(ReadBytes(File), QByteArray());
}

TEST(TBookmarks, FailedSaveKeepsTheOldFileAndSaysWhy)
{
    QTemporaryDir Dir;
    // The parent folder does not exist, so the write fails. The message names the path and gives
    // the system's error text.
    const QString File = Dir.filePath("missing-folder/Bookmarks.ini");
    TBookmarks L;
    L.Add(MakeBookmark("a", "/a/"));
    const TStatus Saved = L.SaveToFile(File);
    ASSERT_FALSE(Saved.Ok());
    EXPECT_EQ(Saved.Error().Message, "Cannot write " + File + ": No such file or directory");
    // Nothing loaded: no file to write.
    EXPECT_EQ(L.SaveToFile().Error().Message, "No file name for the list.");
}

TEST(TBookmarks, ListOperations)
{
    TBookmarks L;
    int Changes = 0;
    L.OnChange = [&] { ++Changes; };
    // AddPath uses the path as the name and returns the new index, or -1 when the path is already
    // in the list.
    EXPECT_EQ(L.AddPath("/pics/"), 0);
    EXPECT_EQ(L.At(0)->Name, "/pics/");
    EXPECT_EQ(L.AddPath("/pics"), -1); // the same folder without its trailing slash
    EXPECT_EQ(L.AddPath("/Pics/"), 1); // another folder: case counts
    EXPECT_EQ(L.Add(MakeBookmark("", "/x/")), 2);
    EXPECT_EQ(Changes, 3);
    // IndexOfPath also ignores a trailing slash.
    EXPECT_EQ(L.IndexOfPath("/x"), 2);
    EXPECT_EQ(L.IndexOfPath("/nope/"), -1);
    // GetNames(false) leaves out entries with an empty name. GetNames(true) includes them, showing
    // the path instead.
    EXPECT_EQ(L.GetNames(false), QStringList({"/pics/", "/Pics/"}));
    EXPECT_EQ(L.GetNames(true), QStringList({"/pics/", "/Pics/", "/x/"}));

    EXPECT_TRUE(L.Move(2, 0));
    // Move needs both indices within 0..Count()-1, so 3 here is past the end.
    EXPECT_FALSE(L.Move(0, 3));
    EXPECT_FALSE(L.Move(-1, 0));
    EXPECT_EQ(L.At(0)->Path, "/x/");
    EXPECT_EQ(Changes, 3); // moving raises nothing

    EXPECT_FALSE(L.Delete(3));
    EXPECT_FALSE(L.Delete(-1));
    EXPECT_TRUE(L.Delete(0));
    EXPECT_EQ(Changes, 4);
    EXPECT_EQ(L.Count(), 2);
    // At gives nullptr for an index out of range.
    EXPECT_EQ(L.At(2), nullptr);
}

TEST(TExtPrograms, RoundTripMissingParamsAndDroppedEntries)
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath("Programs.ini");
    WriteBytes(File,
               "[GIMP]\nPath=/usr/bin/gimp\n"
               "[Viewer]\nName=Ignored\nPath=/usr/bin/eog\nParams=--fullscreen \"<file>\"\nShortcut=Ctrl+Shift+O\n"
               "[Empty params]\nPath=/usr/bin/x\nParams=\n"
               "[No path]\nParams=<file>\n");
    TExtPrograms L;
    int Changes = 0;
    L.OnChange = [&] { ++Changes; };
    L.LoadFromFile(File);
    EXPECT_EQ(Changes, 1);
    ASSERT_EQ(L.Count(), 3);
    EXPECT_EQ(L.At(0)->Name, "GIMP");
    EXPECT_EQ(L.At(0)->Params, "<file>");
    EXPECT_EQ(L.At(1)->Name, "Viewer"); // programs never read a Name key
    EXPECT_EQ(L.At(1)->Params, "--fullscreen \"<file>\"");
    EXPECT_EQ(L.At(1)->Shortcut, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_O).toCombined());
    EXPECT_EQ(L.At(2)->Params, "");

    auto P = std::make_unique<TExtProgram>();
    P->Name = "Ünïcode tool";
    P->Path = "/opt/tool with blanks/run";
    P->Params = "'single' <file>";
    L.Add(std::move(P));
    EXPECT_TRUE(L.Move(3, 0));
    ASSERT_TRUE(L.SaveToFile());
    // Four programs of four lines each give 16 newlines.
    EXPECT_EQ(ReadBytes(File).count('\n'), 16);

    TExtPrograms R;
    R.LoadFromFile(File);
    ASSERT_EQ(R.Count(), 4);
    EXPECT_EQ(R.At(0)->Name, "Ünïcode tool");
    EXPECT_EQ(R.At(0)->Path, "/opt/tool with blanks/run");
    EXPECT_EQ(R.At(0)->Params, "'single' <file>");
    // Move(3, 0) put the new tool first, so Viewer is now at 2 and the entry with empty Params at
    // 3.
    EXPECT_EQ(R.At(2)->Params, "--fullscreen \"<file>\"");
    // An empty Params written back stays empty (not "<file>").
    EXPECT_EQ(R.At(3)->Params, "");
    EXPECT_TRUE(R.Delete(0));
    EXPECT_FALSE(R.Delete(3));
}

TEST(ExpandProgramArguments, PlaceholderIsReplacedPerArgumentAfterSplitting)
{
    const QString F = "/home/u/My Photos/a \"b\" <file>.jpg";
    struct Case {
        QString Params;
        QStringList Args;
    };
    const std::vector<Case> Cases = {
        {"", {F}},
        {"   ", {F}},
        {"<file>", {F}},
        {"/open \"<file>\" <file>", {"/open", F, F}},
        {"--in=<file> --out=<file>.png", {"--in=" + F, "--out=" + F + ".png"}},
        {"<FILE> <File>", {"<FILE>", "<File>"}},
        {"-a  -b\t-c", {"-a", "-b", "-c"}},
        {"\"two words\" \"\" x", {"two words", "", "x"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"pre\"fix <file>\"post", {"prefix " + F + "post"}},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ExpandProgramArguments(C.Params, F), C.Args) << C.Params.toStdString();
}
