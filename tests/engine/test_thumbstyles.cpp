// The thumbnail styles file: colours, bevels, inheritance and the default file.
#include "vdThumbStyles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

namespace {

using K = TThumbBevelKind;

// Each row feeds one text through ParseStyleColor in one read mode. A "$" or "0x" prefix means
// hex, blanks around the text and letter case do not matter, plain digits are decimal and "-1"
// wraps to 0xFFFFFFFF. Text that is not a number, hex longer than eight digits, clNone and unknown
// cl names all give 0. A named colour comes out as ARGB in Argb mode (clRed is 0xFFFF0000) and as
// BGR in Windows mode (clRed is 0x0000FF). Numbers stay as written in every mode.
TEST(ThumbStyles, ParseStyleColorTable)
{
    struct Case {
        const char* text;
        TStyleColorRead read;
        uint32_t expected;
    };
    const Case cases[] = {
        {"$FF5577AA", TStyleColorRead::Argb, 0xFF5577AA},
        {" $ff5577aa ", TStyleColorRead::Argb, 0xFF5577AA},
        {"0x33FFFFFF", TStyleColorRead::Argb, 0x33FFFFFF},
        {"255", TStyleColorRead::Argb, 255},
        {"-1", TStyleColorRead::Argb, 0xFFFFFFFF},
        {"no number", TStyleColorRead::Argb, 0},
        {"$12345678FF", TStyleColorRead::Argb, 0},
        {"clWhite", TStyleColorRead::Argb, 0xFFFFFFFF},
        {"CLRED", TStyleColorRead::Argb, 0xFFFF0000},
        {"clNavy", TStyleColorRead::Windows, 0x800000},
        {"clRed", TStyleColorRead::Windows, 0x0000FF},
        {"$002AD4FF", TStyleColorRead::Windows, 0x002AD4FF},
        {"clBlack", TStyleColorRead::Raw, 0},
        {"clNone", TStyleColorRead::Raw, 0},
        {"clNone", TStyleColorRead::Argb, 0},
        {"clNoSuchColour", TStyleColorRead::Argb, 0},
        {"$FFFF6644", TStyleColorRead::Raw, 0xFFFF6644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseStyleColor(QString::fromLatin1(c.text), c.read), c.expected);
    }
    // System colours take their current value: opaque in ARGB, plain BGR as a Windows colour.
    const uint32_t face = SystemColorToWindows(15);
    EXPECT_EQ(ParseStyleColor("clBtnFace", TStyleColorRead::Windows), face);
    EXPECT_EQ(ParseStyleColor("clBtnFace", TStyleColorRead::Argb), WindowsColorToArgb(face));
    // In Raw mode a system colour is not looked up: clBtnFace keeps its index 15 in the low bits
    // with the top bit set.
    EXPECT_EQ(ParseStyleColor("clBtnFace", TStyleColorRead::Raw), 0x8000000Fu);
    // The conversion swaps the red and blue bytes and adds full alpha, so 00 2A D4 FF becomes FF
    // FF D4 2A.
    EXPECT_EQ(WindowsColorToArgb(0x002AD4FF), 0xFFFFD42Au);
    // ParseStyleColor gives 0 for unreadable text, but ReadStyleColor returns the given fallback
    // for blank text.
    EXPECT_EQ(ReadStyleColor("  ", 0x12345678, TStyleColorRead::Argb), 0x12345678u);
}

// A bevel is read as a kind, a width and a third number. The parts are separated by blanks or
// commas, and the kind may be in any case.
TEST(ThumbStyles, ParseBevelTable)
{
    // Every row starts from this bevel, so any part the text leaves out shows up as 3D, 2, -30.
    const TThumbBevel inherited{K::Raised3D, 2, -30};
    struct Case {
        const char* text;
        TThumbBevel expected;
    };
    // A solid bevel's colour keeps a hex number as written and gives 0 for clBlack and clNone.
    // "none" keeps the inherited numbers and ignores any given. An unknown kind keeps the
    // inherited kind but takes the numbers. Numbers that do not parse become 0, while numbers left
    // out are inherited. An empty text is the inherited bevel, and a width of 99999 is cut to
    // 1000.
    const Case cases[] = {
        {"solid -2 clBlack", {K::Solid, -2, 0}},
        {"SOLID,1,$FFFF6644", {K::Solid, 1, int(0xFFFF6644u)}},
        {"solid -3 clNone", {K::Solid, -3, 0}},
        {"3D 1 +30", {K::Raised3D, 1, 30}},
        {"3d, -1, -24", {K::Raised3D, -1, -24}},
        {"none", {K::None, 2, -30}},
        {"None 5 5", {K::None, 2, -30}},
        {"bogus 4 10", {K::Raised3D, 4, 10}},
        {"3D x y", {K::Raised3D, 0, 0}},
        {"solid", {K::Solid, 2, -30}},
        {"", {K::Raised3D, 2, -30}},
        {"3D 99999 1", {K::Raised3D, 1000, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseBevel(QString::fromLatin1(c.text), inherited), c.expected);
    }
}

// An INI reader over a small table.
TStyleIniReader Reader(const QHash<QString, QString>& values)
{
    // The lambda holds its own copy of the table and lower-cases section and key, so lookups
    // ignore case. A missing key gives an empty string, which the tests below show is read as an
    // unset value.
    return [values](const QString& section, const QString& key) {
        return values.value(section.toLower() + "/" + key.toLower());
    };
}

// Selected is read before Tagged, and each section starts as a copy of the style it inherits as
// that style stands at that moment. Inherit names match regardless of case, and an unknown name
// falls back to Default. A style with no section at all is Default.
TEST(ThumbStyles, InheritancePrecedence)
{
    TThumbStyles styles;
    const QHash<QString, QString> v = {
        {"default/colorbackground", "$FF010203"},
        {"default/colortext", "$00030201"},
        {"default/bevelouter", "3D 1 30"},
        {"selected/inherit", "tagged"}, // a later section: last load's values
        {"selected/colortextbackground", "$FF0000FF"},
        {"tagged/inherit", "selected"}, // lower case works
        {"tagged/colorbackground", "$FF00FF00"},
        {"extico/inherit", "nonsense"}, // unknown: from Default
        {"extico/bevelouter", "solid -2 clBlack"},
    };
    ReadThumbStyles(Reader(v), styles);
    const auto& s = styles.Styles;
    EXPECT_EQ(s[tsDefault].ColorBackground, 0xFF010203u);
    // Selected took Tagged's slot before Tagged was read (zero on the first load).
    EXPECT_EQ(s[tsSelected].ColorBackground, 0u);
    EXPECT_EQ(s[tsSelected].ColorTextBackground, 0xFF0000FFu);
    // Tagged starts from the Selected just read.
    EXPECT_EQ(s[tsTagged].ColorTextBackground, 0xFF0000FFu);
    EXPECT_EQ(s[tsTagged].ColorBackground, 0xFF00FF00u);
    EXPECT_EQ(s[tsExtICO].ColorBackground, 0xFF010203u);
    EXPECT_EQ(s[tsExtICO].ColorText, 0x00030201u);
    EXPECT_EQ(s[tsExtICO].BevelOuter, (TThumbBevel{K::Solid, -2, 0}));
    // ExtJPG has no section, so it carries Default's outer bevel "3D 1 30".
    EXPECT_EQ(s[tsExtJPG].BevelOuter, (TThumbBevel{K::Raised3D, 1, 30}));

    // A second load: Selected now inherits Tagged's values of the first load.
    ReadThumbStyles(Reader(v), styles);
    EXPECT_EQ(styles.Styles[tsSelected].ColorBackground, 0xFF00FF00u);
    // Missing [Main] and [Font] take their defaults.
    EXPECT_EQ(styles.HoveredBackground, 0x33FFFFFFu);
    EXPECT_EQ(styles.NewBackground, 0xFFFFEEDDu);
    EXPECT_EQ(styles.ThumbsBackground, WindowsColorToArgb(SystemColorToWindows(12)));
    EXPECT_EQ(styles.FontName, "Tahoma");
    EXPECT_EQ(styles.FontSize, 8);
}

// QTemporaryDir deletes its folder with the fixture, so each test gets an empty folder of its own.
class StylesFile : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QTemporaryDir dir;
};

TEST_F(StylesFile, MissingFileIsWrittenWithTheDefaultTextAndGivesTheDefaultLook)
{
    // The subfolders do not exist yet, so LoadThumbStyles must create them before it writes the
    // file.
    const QString path = dir.filePath("data/sub/thumbstyles.ini");
    TThumbStyles styles;
    QString error;
    ASSERT_TRUE(LoadThumbStyles(path, styles, &error)) << error.toStdString();
    ASSERT_TRUE(QFile::exists(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The written file must hold DefaultThumbStylesText exactly, read back as UTF-8.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), DefaultThumbStylesText());

    const auto& s = styles.Styles;
    // Default's background is the button-face system colour read as ARGB, while its text colour
    // stays in Windows BGR form.
    const uint32_t face = WindowsColorToArgb(SystemColorToWindows(15));
    EXPECT_EQ(s[tsDefault].ColorBackground, face);
    EXPECT_EQ(s[tsDefault].ColorText, SystemColorToWindows(18));
    EXPECT_EQ(s[tsDefault].BevelImage, (TThumbBevel{K::Raised3D, 2, -30}));
    EXPECT_EQ(s[tsDefault].BevelInner.Kind, K::None);
    EXPECT_EQ(s[tsSelected].ColorBackground, 0xFF5577AAu);
    EXPECT_EQ(s[tsSelected].ColorText, 0xFFFFFFu);
    EXPECT_EQ(s[tsActive].BevelOuter, (TThumbBevel{K::Solid, -2, 0}));
    EXPECT_EQ(s[tsActive].BevelTextBox, (TThumbBevel{K::Solid, 1, 0}));
    // Active's text colour is kept as the number written, as in the Windows-mode row of the colour
    // table.
    EXPECT_EQ(s[tsActive].ColorText, 0x002AD4FFu);
    EXPECT_EQ(s[tsActive].ColorTextBackground, 0xFF363636u);
    EXPECT_EQ(s[tsActive].BevelImage, (TThumbBevel{K::Raised3D, 1, 24}));
    // Hovered has no section: it is the Default look.
    EXPECT_EQ(s[tsHovered], s[tsDefault]);
    EXPECT_EQ(s[tsExtGIF].ColorTextBackground, 0xFFE0CCDDu);
    // GIF sets its own text background, while TIF ends up with Default's face colour.
    EXPECT_EQ(s[tsExtTIF].ColorTextBackground, face);
    EXPECT_EQ(styles.HoveredBackground, 0x44FFFFFFu);
    EXPECT_EQ(styles.NewBackground, 0xFFFFEEDDu);
}

TEST_F(StylesFile, UserFileOverridesAndMainBackgroundAppliesAtEveryLoad)
{
    const QString path = dir.filePath("thumbstyles.ini");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file starts with a UTF-8 byte order mark and uses CRLF line ends. It also puts
        // blanks around one "=" and holds a line without "=", and none of these may stop the read.
        f.write("\xEF\xBB\xBF[Main]\r\nColorBackground=$FF102030\r\nNewBackground = clRed\r\n"
                "garbage line\r\n[Font]\r\nName=DejaVu Sans\r\nSize=11\r\n[Default]\r\nColorBackground=$80FFFFFF\r\n");
    }
    TThumbStyles styles;
    // Set beforehand so the test can see [Main] ColorBackground overwrite it.
    styles.ThumbsBackground = 0xFF000000;
    ASSERT_TRUE(LoadThumbStyles(path, styles));
    EXPECT_EQ(styles.ThumbsBackground, 0xFF102030u);
    EXPECT_EQ(styles.NewBackground, 0xFFFF0000u);
    EXPECT_EQ(styles.FontName, "DejaVu Sans");
    EXPECT_EQ(styles.FontSize, 11);
    EXPECT_EQ(styles.Styles[tsDefault].ColorBackground, 0x80FFFFFFu);
    // PNG has no section, so it takes Default's half-transparent background.
    EXPECT_EQ(styles.Styles[tsExtPNG].ColorBackground, 0x80FFFFFFu);
}

TEST_F(StylesFile, UnwritableOrUnreadablePathFallsBackToTheDefaultText)
{
    // A folder where the file should be: it can be neither written nor read.
    const QString path = dir.filePath("thumbstyles.ini");
    // mkpath puts a folder at the file's path.
    ASSERT_TRUE(QDir().mkpath(path));
    TThumbStyles styles;
    QString error;
    EXPECT_FALSE(LoadThumbStyles(path, styles, &error));
    EXPECT_FALSE(error.isEmpty());
    // Even on failure the styles hold the default text's values (hovered 0x44FFFFFF), not the
    // built-in 0x33FFFFFF.
    EXPECT_EQ(styles.Styles[tsSelected].ColorBackground, 0xFF5577AAu);
    EXPECT_EQ(styles.HoveredBackground, 0x44FFFFFFu);
}

} // namespace
