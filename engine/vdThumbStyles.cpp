/*
 * Reads the thumbnail styles from INI text: each section named in ThumbStyleNames gives a style
 * that starts from an inherited one and overrides its colours and bevels, and the Font and Main
 * sections give the caption font and pane colours. A colour is a number or a name from ColorTable;
 * system colours resolve against the application palette through SystemRoles, or against
 * ClassicSystemColors when there is no application. LoadThumbStyles writes a missing file from
 * DefaultThumbStylesText and falls back to that text when the file cannot be used, so the styles
 * are filled in either case.
 */
#include "vdThumbStyles.h"
#include "FileOperations.h"

#include "TIniFile.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QRegularExpression>

#include <algorithm>
#include <limits>

// These are both the section names and, by position, the style indices: ReadThumbStyles reads
// section i into Styles[i], and Inherit values are matched against these names.
const std::array<const char*, ThumbStyleCount> ThumbStyleNames = {
    "Default", "Selected", "Active", "Hovered", "Tagged", "ExtInvalid", "ExtJPG",
    "ExtPNG",  "ExtGIF",   "ExtBMP", "ExtTIF",  "ExtIFF", "ExtICO"};

namespace {

// The high bit marks a system colour; its low byte is then the index into SystemRoles and
// ClassicSystemColors.
constexpr uint32_t SysFlag = 0x80000000u;
// clNone and clDefault are markers above the 24-bit colour range, recognised by exact value.
constexpr uint32_t clNoneValue = 0x1FFFFFFFu;
constexpr uint32_t clDefaultValue = 0x20000000u;

struct TColorName {
    const char* Name;
    uint32_t Value;
};

// The colour names of the platform's table: plain colours as 0x00BBGGRR, system colours as
// 0x80000000 + the system colour index.
constexpr TColorName ColorTable[] = {
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clLtGray", 0xC0C0C0},
    {"clDkGray", 0x808080},
    {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clNone", clNoneValue},
    {"clDefault", clDefaultValue},
    {"clScrollBar", SysFlag | 0},
    {"clBackground", SysFlag | 1},
    {"clActiveCaption", SysFlag | 2},
    {"clInactiveCaption", SysFlag | 3},
    {"clMenu", SysFlag | 4},
    {"clWindow", SysFlag | 5},
    {"clWindowFrame", SysFlag | 6},
    {"clMenuText", SysFlag | 7},
    {"clWindowText", SysFlag | 8},
    {"clCaptionText", SysFlag | 9},
    {"clActiveBorder", SysFlag | 10},
    {"clInactiveBorder", SysFlag | 11},
    {"clAppWorkSpace", SysFlag | 12},
    {"clHighlight", SysFlag | 13},
    {"clHighlightText", SysFlag | 14},
    {"clBtnFace", SysFlag | 15},
    {"clBtnShadow", SysFlag | 16},
    {"clGrayText", SysFlag | 17},
    {"clBtnText", SysFlag | 18},
    {"clInactiveCaptionText", SysFlag | 19},
    {"clBtnHighlight", SysFlag | 20},
    {"cl3DDkShadow", SysFlag | 21},
    {"cl3DLight", SysFlag | 22},
    {"clInfoText", SysFlag | 23},
    {"clInfoBk", SysFlag | 24},
    {"clHotLight", SysFlag | 26},
    {"clGradientActiveCaption", SysFlag | 27},
    {"clGradientInactiveCaption", SysFlag | 28},
    {"clMenuHighlight", SysFlag | 29},
    {"clMenuBar", SysFlag | 30},
};

// The classic system colours (0x00BBGGRR), used when there is no application palette.
constexpr uint32_t ClassicSystemColors[31] = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000, 0xB4B4B4,
    0xFCF7F4, 0xABABAB, 0xD77800, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969,
    0xE3E3E3, 0x000000, 0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0};

// The palette role that plays each system colour here (-1: none, use the classic value).
struct TSysRole {
    QPalette::ColorGroup Group;
    // An int rather than QPalette::ColorRole, so that -1 can mark a missing role.
    int Role;
};
// Indexed by system colour index 0 to 30, like ClassicSystemColors; index 25 has no role and
// always uses the classic value.
constexpr TSysRole SystemRoles[31] = {
    {QPalette::Active, QPalette::Button},
    {QPalette::Active, QPalette::Dark},
    {QPalette::Active, QPalette::Highlight},
    {QPalette::Inactive, QPalette::Window},
    {QPalette::Active, QPalette::Window},
    {QPalette::Active, QPalette::Base},
    {QPalette::Active, QPalette::Shadow},
    {QPalette::Active, QPalette::WindowText},
    {QPalette::Active, QPalette::Text},
    {QPalette::Active, QPalette::HighlightedText},
    {QPalette::Active, QPalette::Window},
    {QPalette::Inactive, QPalette::Window},
    {QPalette::Active, QPalette::Dark},
    {QPalette::Active, QPalette::Highlight},
    {QPalette::Active, QPalette::HighlightedText},
    {QPalette::Active, QPalette::Button},
    {QPalette::Active, QPalette::Dark},
    {QPalette::Disabled, QPalette::Text},
    {QPalette::Active, QPalette::ButtonText},
    {QPalette::Inactive, QPalette::WindowText},
    {QPalette::Active, QPalette::Light},
    {QPalette::Active, QPalette::Shadow},
    {QPalette::Active, QPalette::Midlight},
    {QPalette::Active, QPalette::ToolTipText},
    {QPalette::Active, QPalette::ToolTipBase},
    {QPalette::Active, -1},
    {QPalette::Active, QPalette::Link},
    {QPalette::Active, QPalette::Highlight},
    {QPalette::Inactive, QPalette::Highlight},
    {QPalette::Active, QPalette::Highlight},
    {QPalette::Active, QPalette::Window},
};

bool LookUpColorName(const QString& name, uint32_t& value)
{
    // Linear, case-insensitive scan where the first matching name wins, so "CLWHITE" finds
    // clWhite.
    for (const TColorName& c : ColorTable)
        if (name.compare(QLatin1String(c.Name), Qt::CaseInsensitive) == 0) {
            value = c.Value;
            return true;
        }
    return false;
}

// A table value as a Windows colour with system colours at their current value.
uint32_t ResolveToWindows(uint32_t v)
{
    // The low byte selects the system colour, resolved at call time, so it follows the current
    // palette.
    if (v & SysFlag)
        return SystemColorToWindows(int(v & 0xFF));
    // clDefault resolves as system colour 5, the one ColorTable names clWindow.
    if (v == clDefaultValue)
        return SystemColorToWindows(5);
    // A plain colour loses any bits above 24.
    return v & 0x00FFFFFFu;
}

// Delphi's StrToIntDef(text, 0) over 32 bits: decimal with a sign, or "$"/"0x" hexadecimal.
uint32_t ParseInt32(const QString& text, bool* ok = nullptr)
{
    // Surrounding spaces are ignored, and one leading sign is taken off before the number is read.
    QString t = text.trimmed();
    bool good = false;
    uint32_t result = 0;
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.startsWith(QLatin1Char('-'));
        t.remove(0, 1);
    }
    if (t.startsWith(QLatin1Char('$')) || t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QString digits = t.mid(t.startsWith(QLatin1Char('$')) ? 1 : 2);
        // More than eight hex digits cannot fit 32 bits and fail; "$FF5577AA" gives 0xFF5577AA.
        const qulonglong v = digits.size() <= 8 ? digits.toULongLong(&good, 16) : 0;
        // A second sign after the prefix, as in "$-1", fails.
        good = good && !digits.startsWith(QLatin1Char('+')) && !digits.startsWith(QLatin1Char('-'));
        result = uint32_t(v);
    } else {
        const qlonglong v = t.toLongLong(&good, 10);
        // Decimal values must fit unsigned 32 bits: "4294967295" is read, "4294967296" fails.
        good = good && !t.startsWith(QLatin1Char('+')) && !t.startsWith(QLatin1Char('-')) &&
               v <= qlonglong(std::numeric_limits<uint32_t>::max());
        result = uint32_t(v);
    }
    // Any failure gives 0, and ok reports it.
    if (!good)
        result = 0;
    // Negation wraps: "-1" gives 0xFFFFFFFF and "-30" gives 0xFFFFFFE2, which callers cast to
    // int32_t to get -1 and -30 back.
    if (negative)
        result = uint32_t(0u - result);
    if (ok)
        *ok = good;
    return result;
}

QString ReadKey(const TStyleIniReader& ini, const QString& section, const char* key)
{
    // Values are trimmed, so a key holding only spaces reads as empty.
    return ini(section, QLatin1String(key)).trimmed();
}

} // namespace

uint32_t SystemColorToWindows(int index)
{
    // Indices outside 0 to 30 give 0.
    if (index < 0 || index > 30)
        return 0;
    const TSysRole role = SystemRoles[index];
    // Without a QGuiApplication, or for an index without role, the classic table value is used.
    if (role.Role < 0 || QGuiApplication::instance() == nullptr)
        return ClassicSystemColors[index];
    const QColor c = QGuiApplication::palette().color(role.Group, QPalette::ColorRole(role.Role));
    // Packed as 0x00BBGGRR: a palette colour of red 255, green 0, blue 0 gives 0x0000FF.
    return uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16);
}

uint32_t ParseStyleColor(const QString& text, TStyleColorRead read)
{
    const QString t = text.trimmed();
    // Text not starting with "cl" is a number, returned as written whatever the read mode, so
    // "$FF5577AA" already stands as ARGB.
    if (!t.startsWith(QLatin1String("cl"), Qt::CaseInsensitive))
        return ParseInt32(t);
    uint32_t v = 0;
    // An unknown name and clNone both give 0.
    if (!LookUpColorName(t, v) || v == clNoneValue)
        return 0;
    // Argb and Windows resolve system colours and clDefault to their current value; Raw returns
    // the table value with the system flag kept, so it can be resolved later.
    switch (read) {
    case TStyleColorRead::Argb:
        return WindowsColorToArgb(ResolveToWindows(v));
    case TStyleColorRead::Windows:
        return ResolveToWindows(v);
    case TStyleColorRead::Raw:
        break;
    }
    return v;
}

uint32_t ReadStyleColor(const QString& text, uint32_t inherited, TStyleColorRead read)
{
    // Empty or blank text keeps the inherited value; other text is parsed, and a bad number gives
    // 0, not the inherited value.
    return text.trimmed().isEmpty() ? inherited : ParseStyleColor(text, read);
}

TThumbBevel ParseBevel(const QString& text, const TThumbBevel& inherited)
{
    TThumbBevel bevel = inherited;
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    // Words split on spaces and commas, so "3D 2 -30" and "3D,2,-30" read alike.
    const QStringList words = text.trimmed().split(separators, Qt::SkipEmptyParts);
    // An empty value keeps the inherited bevel whole.
    if (words.isEmpty())
        return bevel;
    // Kind words are case-insensitive: "solid", "Solid" and "SOLID" match alike.
    const QString kind = words.at(0).trimmed().toUpper();
    // NONE changes only the kind and ignores the other words; width and colour stay inherited.
    if (kind == QLatin1String("NONE")) {
        bevel.Kind = TThumbBevelKind::None;
        return bevel;
    }
    // An unknown first word keeps the inherited kind, but its width and colour are still read.
    if (kind == QLatin1String("SOLID"))
        bevel.Kind = TThumbBevelKind::Solid;
    else if (kind == QLatin1String("3D"))
        bevel.Kind = TThumbBevelKind::Raised3D;
    // The int32_t cast turns ParseInt32's wrapped negatives back, so "-2" gives -2 before the
    // clamp.
    if (words.size() > 1) {
        // A ring per step; no cell is a thousand pixels deep in bevels.
        bevel.Width = std::clamp(int(int32_t(ParseInt32(words.at(1)))), -1000, 1000);
    }
    if (words.size() > 2) {
        // The kind tested is the one after this value, possibly inherited: a solid bevel's colour
        // is read as a raw colour name or number, other kinds take a signed number such as +30 or
        // -30.
        if (bevel.Kind == TThumbBevelKind::Solid)
            bevel.Color = int(ParseStyleColor(words.at(2), TStyleColorRead::Raw));
        else
            bevel.Color = int(int32_t(ParseInt32(words.at(2))));
    }
    return bevel;
}

void ReadThumbStyle(const TStyleIniReader& ini, const QString& section, const TThumbStyles& styles, TThumbStyle& style)
{
    // Inherit is matched case-insensitively; an empty or unknown name inherits Default.
    const QString inherit = ReadKey(ini, section, "Inherit").toLower();
    int base = tsDefault;
    for (int i = 0; i < ThumbStyleCount; ++i)
        if (inherit == QString::fromLatin1(ThumbStyleNames[size_t(i)]).toLower())
            base = i;
    // The base is copied from styles as it stands: a style inheriting one earlier in
    // ThumbStyleNames gets its freshly read values, one inheriting a later style gets that style's
    // values from before this read.
    TThumbStyle s = styles.Styles[size_t(base)];
    s.ColorBackground =
        ReadStyleColor(ReadKey(ini, section, "ColorBackground"), s.ColorBackground, TStyleColorRead::Argb);
    // The text colour is kept in Windows form, while both background colours are ARGB.
    s.ColorText = ReadStyleColor(ReadKey(ini, section, "ColorText"), s.ColorText, TStyleColorRead::Windows);
    s.ColorTextBackground =
        ReadStyleColor(ReadKey(ini, section, "ColorTextBackground"), s.ColorTextBackground, TStyleColorRead::Argb);
    s.BevelOuter = ParseBevel(ReadKey(ini, section, "BevelOuter"), s.BevelOuter);
    s.BevelInner = ParseBevel(ReadKey(ini, section, "BevelInner"), s.BevelInner);
    s.BevelImage = ParseBevel(ReadKey(ini, section, "BevelImage"), s.BevelImage);
    s.BevelTextBox = ParseBevel(ReadKey(ini, section, "BevelTextBox"), s.BevelTextBox);
    // Built in a copy, so a style inheriting itself starts from its own values before this
    // section.
    style = s;
}

void ReadThumbStyles(const TStyleIniReader& ini, TThumbStyles& styles)
{
    // Sections are read in ThumbStyleNames order, which decides what Inherit sees.
    for (int i = 0; i < ThumbStyleCount; ++i)
        ReadThumbStyle(ini, QString::fromLatin1(ThumbStyleNames[size_t(i)]), styles, styles.Styles[size_t(i)]);

    const QString font = QStringLiteral("Font");
    const QString name = ReadKey(ini, font, "Name");
    // An empty Name gives Tahoma.
    styles.FontName = name.isEmpty() ? QStringLiteral("Tahoma") : name;
    bool ok = false;
    const int size = int(int32_t(ParseInt32(ReadKey(ini, font, "Size"), &ok)));
    // The size must parse and lie in 1 to 200; anything else gives 8.
    styles.FontSize = ok && size > 0 && size <= 200 ? size : 8;

    const QString main = QStringLiteral("Main");
    auto mainColor = [&](const char* key, const char* fallback) {
        const QString text = ReadKey(ini, main, key);
        // A missing key uses the fallback text, parsed as if it stood in the file.
        return ParseStyleColor(text.isEmpty() ? QLatin1String(fallback) : text, TStyleColorRead::Argb);
    };
    styles.ThumbsBackground = mainColor("ColorBackground", "clAppWorkSpace");
    styles.HoveredBackground = mainColor("HoveredBackground", "$33FFFFFF");
    styles.NewBackground = mainColor("NewBackground", "$FFFFEEDD");
}

QString DefaultThumbStylesText()
{
    QString icons = QStringLiteral("[Icons]\n"
                                   "File=data/icons.png\n"
                                   "Margins=10,2\n"
                                   "Spacing=3\n"
                                   "Untagged=13,1,1,thumb\n"
                                   "Tagged=14,1,1,thumb\n"
                                   "Categories=12,-1,1,thumb\n"
                                   "Animated=11,-1,-1,image\n");
    // The two loops add Color1 to Color5 and Rating1 to Rating5; for i = 1 they give
    // "Color1=6,1,-1,thumb" and "Rating1=1,1,-1,thumb".
    for (int i = 1; i <= 5; ++i)
        icons += QStringLiteral("Color%1=%2,1,-1,thumb\n").arg(i).arg(i + 5);
    for (int i = 1; i <= 5; ++i)
        icons += QStringLiteral("Rating%1=%1,1,-1,thumb\n").arg(i);
    // Written to disk for a missing file and parsed directly when the file cannot be read, so it
    // must stay readable by TIniFile and ReadThumbStyles.
    return QStringLiteral("[Default]\n"
                          "ColorBackground=clBtnFace\n"
                          "ColorText=clBtnText\n"
                          "ColorTextBackground=clBtnFace\n"
                          "BevelOuter=3D 1 +30\n"
                          "BevelInner=none\n"
                          "BevelImage=3D 2 -30\n"
                          "BevelTextBox=3D 1 +30\n"
                          "\n"
                          "[Selected]\n"
                          "Inherit=Default\n"
                          "ColorBackground=$FF5577AA\n"
                          "ColorText=clWhite\n"
                          "ColorTextBackground=$FF5577AA\n"
                          "BevelOuter=3D -1 -30\n"
                          "BevelImage=3D 1 +30\n"
                          "BevelTextBox=3D 1 -30\n"
                          "\n"
                          "[Active]\n"
                          "Inherit=Selected\n"
                          "ColorBackground=$FF444444\n"
                          "BevelOuter=solid -2 clBlack\n"
                          "BevelInner=none\n"
                          "BevelImage=3D 1 +24\n"
                          "BevelTextBox=solid 1 clBlack\n"
                          "ColorText=$002AD4FF\n"
                          "ColorTextBackground=$FF363636\n"
                          "\n"
                          "[Tagged]\n"
                          "Inherit=Default\n"
                          "ColorBackground=clInfoBk\n"
                          "ColorText=clInfoText\n"
                          "ColorTextBackground=clInfoBk\n"
                          "\n"
                          "[Uncategorized]\n"
                          "Inherit=Default\n"
                          "BevelInner=solid -3 $FFFF6644\n"
                          "\n"
                          "[ExtInvalid]\n"
                          "Inherit=Default\n"
                          "ColorTextBackground=$FFFF9999\n"
                          "\n"
                          "[ExtJPG]\n"
                          "Inherit=Default\n"
                          "ColorTextBackground=$FFEEFFEE\n"
                          "\n"
                          "[ExtPNG]\n"
                          "Inherit=Default\n"
                          "ColorTextBackground=$FFEEEEFF\n"
                          "\n"
                          "[ExtGIF]\n"
                          "Inherit=Default\n"
                          "ColorTextBackground=$FFE0CCDD\n"
                          "\n"
                          "[ExtBMP]\n"
                          "Inherit=Default\n"
                          "ColorTextBackground=$FFEEDDEE\n"
                          "\n"
                          "[ExtTIF]\n"
                          "Inherit=Default\n"
                          "\n"
                          "[ExtIFF]\n"
                          "Inherit=Default\n"
                          "ColorTextBackground=$FFFFEEDD\n"
                          "\n"
                          "[ExtICO]\n"
                          "Inherit=Default\n"
                          "\n"
                          "[Main]\n"
                          "ColorBackground=clAppWorkSpace\n"
                          "HoveredBackground=$44FFFFFF\n"
                          "\n"
                          "[Font]\n"
                          "Name=Tahoma\n"
                          "Size=8\n"
                          "\n") +
           icons;
}

bool LoadThumbStyles(const QString& fileName, TThumbStyles& styles, QString* error)
{
    QString message;
    const QFileInfo info(fileName);
    // A path that exists but is not a regular file is an error, and the defaults are used.
    if (info.exists() && !info.isFile()) {
        message = QStringLiteral("\"%1\" is not a file").arg(fileName);
    } else if (!info.exists()) {
        // The user always finds a complete file to edit.
        const QByteArray text = DefaultThumbStylesText().toUtf8();
        // The folder is made first; a failure to make it or to write the file is reported and
        // leaves the defaults in use.
        if (!QDir().mkpath(info.absolutePath()))
            message = QStringLiteral("Cannot create the folder of \"%1\"").arg(fileName);
        else if (const TStatus saved = SaveFileBytes(fileName, text.constData(), size_t(text.size())); !saved)
            message = QStringLiteral("Cannot write \"%1\": %2").arg(fileName, saved.Error().FullText());
    }
    // After an error the reader gets no file name, so nothing is read from disk; its text is set
    // to the defaults below.
    TIniFile ini(message.isEmpty() ? fileName : QString());
    // A default file written just now is read back from disk here like any other.
    if (message.isEmpty() && !ini.Reload())
        message = QStringLiteral("Cannot read \"%1\"").arg(fileName);
    // Any earlier error means the styles come from the default text instead.
    if (!message.isEmpty())
        ini.SetText(DefaultThumbStylesText());
    ReadThumbStyles(
        [&ini](const QString& section, const QString& key) { return ini.ReadString(section, key, QString()); }, styles);
    if (error)
        *error = message;
    // True only when the file itself was read; the styles are filled either way.
    return message.isEmpty();
}
