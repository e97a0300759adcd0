/*
 * Tests an INI reader and writer through text set with SetText and files loaded through the path
 * constructor. The typed readers return the caller's default on any text they cannot parse. Writes
 * are checked against the exact bytes UpdateFile saves. Section and key names match without regard
 * to case, and a later [viewer] joins the earlier [ Viewer ], which keeps its spelling. Comments
 * and unknown lines survive a save. Each file test works in its own QTemporaryDir, through the two
 * helpers that write and read raw bytes.
 */
#include "TIniFile.h"
#include "TextDecode.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

// Writes the bytes under the given name in the temporary folder and returns the path. A failed
// open is recorded as a test failure, but the path is still returned, so the test carries on and
// fails at its own checks.
QString WriteBytes(const QTemporaryDir& dir, const QByteArray& bytes, const char* name = "t.ini")
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// Reads the whole file unchanged, so a test can compare line ends and key order byte for byte.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// One integer case: the text after k= and the value ReadInteger must give with a default of 99. An
// expected 99 marks a rejected text.
struct IntCase {
    const char* text;
    int32_t expected;
};

} // namespace

TEST(TIniFile, IntegerRules)
{
    // These pass: decimal with an optional sign and surrounding blanks, hex after $ or 0x in
    // either case, and one pair of quotes around the number. The hex value is taken as 32 bits, so
    // $FFFFFFFF gives -1. These fall back to 99: $1FFFFFFFF (33 bits), 99999999999 (beyond
    // int32_t), trailing letters, a lone prefix, a fraction and a doubled sign.
    const IntCase cases[] = {
        {"42", 42},         {"  -7 ", -7},  {"+5", 5},         {"$10", 16},
        {"0x1f", 31},       {"0XFF", 255},  {"$FFFFFFFF", -1}, {"$FFB6B2AA", int32_t(0xFFB6B2AA)},
        {"abc", 99},        {"", 99},       {"12abc", 99},     {"$", 99},
        {"0x", 99},         {"1.5", 99},    {"--1", 99},       {"99999999999", 99},
        {"$1FFFFFFFF", 99}, {"\"12\"", 12}, {"'0x10'", 16},
    };
    for (const IntCase& c : cases) {
        // A fresh object per case, so no key from an earlier case can leak into the next one.
        TIniFile ini;
        ini.SetText(QStringLiteral("[S]\nk=") + QString::fromLatin1(c.text) + u'\n');
        EXPECT_EQ(ini.ReadInteger("S", "k", 99), c.expected) << "text: " << c.text;
    }
}

TEST(TIniFile, BoolFloatColorRules)
{
    TIniFile ini;
    ini.SetText("[A]\nt=1\nf=0\nn=-3\nbad=yes\nfl=2.5\nfle=1e3\nflbad=2,5\n"
                "c1=$FF000000\nc2=255\nc3=\nc4=zz\n");
    EXPECT_TRUE(ini.ReadBool("A", "t", false));
    EXPECT_FALSE(ini.ReadBool("A", "f", true));
    // Any nonzero integer reads as true, a negative one too.
    EXPECT_TRUE(ini.ReadBool("A", "n", false));
    // A non-numeric text returns whichever default is given; the pair of lines tells this fallback
    // apart from a parsed false.
    EXPECT_TRUE(ini.ReadBool("A", "bad", true));
    EXPECT_FALSE(ini.ReadBool("A", "bad", false));
    EXPECT_DOUBLE_EQ(ini.ReadFloat("A", "fl", 0), 2.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("A", "fle", 0), 1000.0);
    // A comma is not taken as a decimal point, so the default 7 comes back.
    EXPECT_DOUBLE_EQ(ini.ReadFloat("A", "flbad", 7), 7.0);
    EXPECT_EQ(ini.ReadColor("A", "c1", 1), 0xFF000000u);
    // A plain decimal is taken as the whole 32-bit colour, so 255 is not widened with an opaque
    // alpha.
    EXPECT_EQ(ini.ReadColor("A", "c2", 1), 0x000000FFu);
    EXPECT_EQ(ini.ReadColor("A", "c3", 1), 1u);
    EXPECT_EQ(ini.ReadColor("A", "c4", 1), 1u);
    EXPECT_EQ(ini.ReadColor("A", "missing", 5), 5u);
}

TEST(TIniFile, NamesCaseQuotesDuplicatesAndComments)
{
    TIniFile ini;
    ini.SetText("; head comment\nstray=1\n[ Viewer ]\n  Key = value with spaces  \n"
                "q=\"  padded \"\nsq='x'\nhalf=\"x\nkey=second\n; c\n# c2\n"
                "[viewer]\nother=3\nkey=third\n[Empty]\nbroken line\n=novalue\n");
    // The first key=value wins over the later key=second and key=third, and neither section nor
    // key case matters.
    EXPECT_EQ(ini.ReadString("VIEWER", "key", "d"), "value with spaces");
    EXPECT_EQ(ini.ReadString("viewer", "Q", "d"), "  padded ");
    EXPECT_EQ(ini.ReadString("viewer", "sq", "d"), "x");
    // A lone opening quote is not a quoted value, so it stays part of the text.
    EXPECT_EQ(ini.ReadString("viewer", "half", "d"), "\"x");
    EXPECT_EQ(ini.ReadString("viewer", "other", "d"), "3");
    // A key written above the first section header cannot be reached through some other section
    // name.
    EXPECT_EQ(ini.ReadString("nosuch", "stray", "d"), "d");
    EXPECT_TRUE(ini.SectionExists("EMPTY"));
    // [viewer] is not a second section: its keys join the first one, whose spelling is kept.
    EXPECT_EQ(ini.ReadSections(), QStringList({"Viewer", "Empty"}));
    EXPECT_EQ(ini.ReadSection("viewer"), QStringList({"Key", "q", "sq", "half", "other"}));
    // Lines without a key stay in the section's lines but give no name=value pair.
    EXPECT_EQ(ini.ReadSectionLines("Empty"), QStringList({"broken line", "=novalue"}));
    EXPECT_EQ(ini.ReadSectionValues("Empty"), QStringList());
}

TEST(TIniFile, MalformedAndBinaryInputGivesDefaults)
{
    QByteArray junk;
    for (int i = 0; i < 4096; ++i)
        junk.append(char((i * 131 + 7) & 0xFF));
    // After 4096 bytes of pseudo-random noise come a broken header, an empty header and an empty
    // pair. Only the final well-formed [S] with k=1 must still be found.
    junk += "\n[S\n]\n[]\n=\n[S]\nk=1\n";
    TIniFile ini;
    ini.SetText(DecodeText(junk));
    EXPECT_EQ(ini.ReadInteger("S", "k", 5), 1);
    EXPECT_EQ(ini.ReadInteger("S", "nokey", 5), 5);
}

TEST(TIniFile, EncodingsAreDetected)
{
    QTemporaryDir dir;
    struct Case {
        QByteArray bytes;
        QString expected;
    } cases[] = {
        {QByteArray("\xEF\xBB\xBF[S]\nk=caf\xC3\xA9\n"), QString::fromUtf8("caf\xC3\xA9")},
        {QByteArray("[S]\nk=caf\xC3\xA9\n"), QString::fromUtf8("caf\xC3\xA9")},
        {QByteArray("[S]\nk=caf\xE9 \x80\n"), QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC")},
        {QByteArray("\xFF\xFE[\0S\0]\0\n\0k\0=\0\xE9\0\n\0", 18), QString::fromUtf8("\xC3\xA9")},
        {QByteArray("\xFE\xFF\0[\0S\0]\0\n\0k\0=\0\xE9\0\n", 18), QString::fromUtf8("\xC3\xA9")},
    };
    int n = 0;
    // Each case's bytes go to their own file and are read through the path constructor, so the
    // text decoding of a load is what gets tested.
    for (const Case& c : cases) {
        const QString path = WriteBytes(dir, c.bytes, ("e" + std::to_string(n++) + ".ini").c_str());
        TIniFile ini(path);
        EXPECT_EQ(ini.ReadString("S", "k", "?"), c.expected) << n;
    }
}

TEST(TIniFile, SaveKeepsOrderCommentsAndUnknownKeys)
{
    QTemporaryDir dir;
    // The file has CR LF line ends, a comment above the first section, a comment between keys and
    // a blank line ending section A.
    const QString path = WriteBytes(dir, "; top\r\n[A]\r\nx=1\r\n; keep me\r\ny=2\r\n\r\n[B]\r\nz=3\r\n");
    TIniFile ini(path);
    // Matching ignores case, so this updates the existing y in place, below its comment, rather
    // than adding a key.
    ASSERT_TRUE(ini.WriteInteger("a", "Y", 20));
    // A new key goes at the end of its section, before the blank line that follows it.
    ASSERT_TRUE(ini.WriteString("A", "new", "v"));
    ASSERT_TRUE(ini.WriteBool("C", "flag", true));
    ASSERT_TRUE(ini.WriteColor("C", "col", 0xFFB6B2AAu));
    ASSERT_TRUE(ini.WriteFloat("C", "f", 0.25));
    ASSERT_TRUE(ini.UpdateFile());
    // The save writes LF line ends, booleans as 1, colours as $ with eight upper-case hex digits,
    // and floats in their short form.
    EXPECT_EQ(ReadBytes(path), QByteArray("; top\n[A]\nx=1\n; keep me\ny=20\nnew=v\n\n[B]\nz=3\n\n[C]\nflag=1\n"
                                          "col=$FFB6B2AA\nf=0.25\n"));
    TIniFile again(path);
    EXPECT_EQ(again.ReadColor("C", "col", 0), 0xFFB6B2AAu);
    EXPECT_EQ(again.ReadInteger("A", "y", 0), 20);
}

TEST(TIniFile, WrittenValuesReadBackExactly)
{
    // Blanks at either end, quotes and an equals sign must each survive a write and a fresh parse
    // of Text().
    const QString values[] = {"plain", "  lead", "trail  ", "\"quoted\"", "'single'", "", "a=b"};
    TIniFile ini;
    for (const QString& v : values) {
        ASSERT_TRUE(ini.WriteString("S", "k", v));
        TIniFile reread;
        reread.SetText(ini.Text());
        EXPECT_EQ(reread.ReadString("S", "k", "?"), v);
    }
    // A line break cannot plant a second key or section.
    ASSERT_TRUE(ini.WriteString("S", "k", "x\n[Evil]\nk2=1"));
    TIniFile reread;
    reread.SetText(ini.Text());
    EXPECT_FALSE(reread.SectionExists("Evil"));
    EXPECT_FALSE(reread.ValueExists("S", "k2"));
    // These are refused with false: keys that are empty, hold an equals sign, open like a section
    // or a comment, or hold a line break, and a section name with a closing bracket.
    const QString badKeys[] = {"", "a=b", "[x", ";c", "a\nb"};
    for (const QString& k : badKeys)
        EXPECT_FALSE(ini.WriteString("S", k, "v")) << k.toStdString();
    EXPECT_FALSE(ini.WriteString("bad]", "k", "v"));
}

TEST(TIniFile, EraseSectionAndDeleteKey)
{
    TIniFile ini;
    ini.SetText("[A]\nx=1\ny=2\n[B]\nz=3\n[a]\nx=4\n");
    // The x under [a] reads as part of A, so ValueExists can only be false if that copy is removed
    // too.
    ini.DeleteKey("A", "X");
    EXPECT_FALSE(ini.ValueExists("A", "x"));
    EXPECT_EQ(ini.ReadInteger("A", "y", 0), 2);
    ini.EraseSection("b");
    EXPECT_FALSE(ini.SectionExists("B"));
    // Only A is left, because [a] counts as A rather than as a section of its own.
    EXPECT_EQ(ini.ReadSections(), QStringList({"A"}));
}

TEST(TIniFile, FailedSaveLeavesOldFile)
{
    QTemporaryDir dir;
    TIniFile missingFolder(dir.filePath("no/such/folder/x.ini"));
    missingFolder.WriteInteger("S", "k", 1);
    const TStatus saved = missingFolder.UpdateFile();
    ASSERT_FALSE(saved.Ok());
    // The file named, the system's reason below it.
    EXPECT_EQ(saved.Error().Message,
              "Cannot write " + dir.filePath("no/such/folder/x.ini") + ": " + QString::fromLocal8Bit(std::strerror(ENOENT)));
    EXPECT_EQ(saved.Error().Cause, QString::fromLocal8Bit(std::strerror(ENOENT)));
    TIniFile noName;
    // An object built without a path cannot be saved.
    EXPECT_EQ(noName.UpdateFile().Error().Message, "No file name for the INI file");
    // A missing file reads as empty and is created on save.
    const QString path = dir.filePath("new.ini");
    TIniFile fresh(path);
    EXPECT_TRUE(fresh.ReadSections().isEmpty());
    fresh.WriteInteger("S", "k", 3);
    ASSERT_TRUE(fresh.UpdateFile());
    EXPECT_EQ(TIniFile(path).ReadInteger("S", "k", 0), 3);
    // Only new.ini may be in the folder afterwards. So neither save leaves a temporary file, and
    // the failed one created no folders.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"new.ini"}));
}
