/*
 * Loads the category tree's click table, colours, font and line options from an INI file, and
 * keeps the registry of node actions that the table points into. RegisterNodeActions must run
 * before LoadTreeConfiguration, because each table cell is a pointer found by name among the
 * registered actions; anything not registered reads as null. Each action sits in its own heap
 * object, so table pointers stay valid when the registry vector grows. Colour text goes through
 * ParseColorValue, which accepts the platform's cl names, a few system colours taken from the
 * application palette, and plain numbers in BGR order.
 */
#include "TreeConfiguration.h"

#include "TIniFile.h"
#include "FileOperations.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>

#include <exception>

const std::array<const char*, HitPositionCount> HitPositionNames = {
    "hiAbove",          "hiBelow",        "hiNowhere",     "hiOnItem",        "hiOnItemButton", "hiOnItemButtonExact",
    "hiOnItemCheckbox", "hiOnItemIndent", "hiOnItemLabel", "hiOnItemLeft",    "hiOnItemRight",  "hiOnNormalIcon",
    "hiOnStateIcon",    "hiToLeft",       "hiToRight",     "hiUpperSplitter", "hiLowerSplitter"};

namespace {

// The low byte is red, the next byte green and the third blue. For instance 0x123456 gives red
// 0x56, green 0x34 and blue 0x12. The top byte is ignored.
QColor Bgr(uint32_t V) { return QColor(int(V & 0xFF), int((V >> 8) & 0xFF), int((V >> 16) & 0xFF)); }

QColor SystemColor(QPalette::ColorRole Role, QColor Fallback)
{
    // Without a GUI application there is no palette to ask, so the fixed fallback is used.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QGuiApplication::palette().color(Role);
    return Fallback;
}

// The built-in defaults of the five pairs (Text, Back).
std::array<TTreeColors, 5> DefaultColors()
{
    const QColor window = SystemColor(QPalette::Base, Qt::white);
    // The window colour is read from the palette on each call, so the defaults follow the palette
    // at load time.
    return {{
        {window, Bgr(0x000000)},
        {Bgr(0xFFF9F3), QColor()},
        {Bgr(0xD9F6FF), Bgr(0x000080)},
        {Bgr(0xE0FCFF), Bgr(0x000000)},
        {QColor(), Bgr(0xA28E68)},
    }};
}

struct TNamedColor {
    const char* Name;
    uint32_t Bgr;
};
// The platform's colour names (values in BGR order).
constexpr TNamedColor NamedColors[] = {
    {"clblack", 0x000000},   {"clmaroon", 0x000080}, {"clgreen", 0x008000},   {"clolive", 0x008080},
    {"clnavy", 0x800000},    {"clpurple", 0x800080}, {"clteal", 0x808000},    {"clgray", 0x808080},
    {"clgrey", 0x808080},    {"clsilver", 0xC0C0C0}, {"clred", 0x0000FF},     {"cllime", 0x00FF00},
    {"clyellow", 0x00FFFF},  {"clblue", 0xFF0000},   {"clfuchsia", 0xFF00FF}, {"claqua", 0xFFFF00},
    {"clltgray", 0xC0C0C0},  {"cldkgray", 0x808080}, {"clwhite", 0xFFFFFF},   {"clmoneygreen", 0xC0DCC0},
    {"clskyblue", 0xF0CAA6}, {"clcream", 0xF0FBFF},  {"clmedgray", 0xA4A0A0},
};

void ReadAction(TTreeConfiguration& Config, const TIniFile& Ini, int Position)
{
    // Each hit position is its own section, named from HitPositionNames, with one key per button.
    // A missing key reads as empty and so stores null for that button.
    const QString section = QString::fromLatin1(HitPositionNames[size_t(Position)]);
    static const char* const keys[3] = {"Left", "Right", "Middle"};
    for (int b = 0; b < 3; ++b)
        Config.NodeActionTable[size_t(Position)][size_t(b)] =
            FindNodeAction(Config, Ini.ReadString(section, QString::fromLatin1(keys[b]), QString()));
}

void ReadColors(TTreeConfiguration& Config, const TIniFile& Ini)
{
    const std::array<TTreeColors, 5> defaults = DefaultColors();
    for (int i = 0; i < 5; ++i) {
        const QString section = QStringLiteral("TreeColors.%1").arg(i);
        // Each entry starts from its default, so a key that is missing or does not parse keeps
        // that half of the pair.
        TTreeColors colors = defaults[size_t(i)];
        QColor c;
        const QString text = Ini.ReadString(section, QStringLiteral("Text"), QString());
        if (!text.isEmpty() && ParseColorValue(text, c))
            colors.Text = c;
        const QString back = Ini.ReadString(section, QStringLiteral("Back"), QString());
        if (!back.isEmpty() && ParseColorValue(back, c))
            colors.Back = c;
        Config.TreeColorTable[size_t(i)] = colors;
    }
    // The background is copied from entry 0 after reading, so it follows a Back value taken from
    // the file.
    Config.TreeColor = Config.TreeColorTable[0].Back;
}

void ReadOptions(TTreeConfiguration& Config, const TIniFile& Ini)
{
    const QString s = QStringLiteral("TreeOptions");
    // These defaults match the struct's initial values, so a missing section leaves the options as
    // built.
    Config.FontName = Ini.ReadString(s, QStringLiteral("Font.Name"), QStringLiteral("Tahoma"));
    Config.FontSize = Ini.ReadInteger(s, QStringLiteral("Font.Size"), 8);
    Config.ShowTreeLines = Ini.ReadBool(s, QStringLiteral("ShowTreeLines"), true);
    Config.ShowGridLines = Ini.ReadBool(s, QStringLiteral("ShowGridLines"), true);
}

} // namespace

// TreeColor can read TreeColorTable here because the table is declared before it and so is
// initialised first.
TTreeConfiguration::TTreeConfiguration() : TreeColorTable(DefaultColors()), TreeColor(TreeColorTable[0].Back) {}

const TNodeActionInfo* TTreeConfiguration::ActionFor(THitPosition Position, TMouseButton Button) const
{
    // Only the position is range-checked; an out-of-range position gives null instead of reading
    // past the table.
    if (Position < 0 || Position >= HitPositionCount)
        return nullptr;
    return NodeActionTable[size_t(Position)][size_t(Button)];
}

void RegisterNodeAction(TTreeConfiguration& Config, const QString& Name, const QString& Caption,
                        TNodeActionProc Handler)
{
    // Names are not checked for duplicates. FindNodeAction returns the first match, so a later
    // action with the same name is never picked.
    Config.NodeActions.push_back(std::make_unique<TNodeActionInfo>(TNodeActionInfo{Name, Caption, std::move(Handler)}));
}

void RegisterNodeActions(TTreeConfiguration& Config, ITreeNodeActions& Actions)
{
    // The handlers capture a raw pointer to Actions, so Actions must outlive every call to them.
    ITreeNodeActions* a = &Actions;
    RegisterNodeAction(
        Config, QStringLiteral("SelectNode"), QStringLiteral("Select node"),
        [a](TCategoryTreeView* T, const QModelIndex& N, THitPosition, TMouseButton) { a->SelectNode(T, N); });
    RegisterNodeAction(Config, QStringLiteral("CheckNode"), QStringLiteral("Check/uncheck current node only"),
                       [a](TCategoryTreeView* T, const QModelIndex& N, THitPosition P, TMouseButton B) {
                           a->CheckNode(T, N, P, B, true);
                       });
    RegisterNodeAction(Config, QStringLiteral("CheckNodeAndParents"),
                       QStringLiteral("Check/uncheck current node and parent(s)"),
                       [a](TCategoryTreeView* T, const QModelIndex& N, THitPosition P, TMouseButton B) {
                           a->CheckNode(T, N, P, B, false);
                       });
    RegisterNodeAction(Config, QStringLiteral("ToggleNode"), QStringLiteral("Expand/collapse node"),
                       [a](TCategoryTreeView* T, const QModelIndex& N, THitPosition P, TMouseButton B) {
                           a->ToggleNode(T, N, P, B, false);
                       });
    RegisterNodeAction(Config, QStringLiteral("ToggleNodeAndChildren"),
                       QStringLiteral("Expand/collapse node and all subchildren"),
                       [a](TCategoryTreeView* T, const QModelIndex& N, THitPosition P, TMouseButton B) {
                           a->ToggleNode(T, N, P, B, true);
                       });
    RegisterNodeAction(
        Config, QStringLiteral("NodeProperties"), QStringLiteral("Edit node properties"),
        [a](TCategoryTreeView*, const QModelIndex&, THitPosition, TMouseButton) { a->NodeProperties(); });
    RegisterNodeAction(Config, QStringLiteral("SearchByCategory"), QStringLiteral("Search for images in this category"),
                       [](TCategoryTreeView*, const QModelIndex&, THitPosition, TMouseButton) {});
}

const TNodeActionInfo* FindNodeAction(const TTreeConfiguration& Config, const QString& Name)
{
    const QString name = Name.trimmed();
    // Matching ignores case, so "selectnode" finds SelectNode; a blank or unregistered name gives
    // null.
    if (name.isEmpty())
        return nullptr;
    for (const auto& a : Config.NodeActions)
        if (a->Name.compare(name, Qt::CaseInsensitive) == 0)
            return a.get();
    return nullptr;
}

bool ParseColorValue(const QString& Text, QColor& Color)
{
    const QString t = Text.trimmed();
    const QString lower = t.toLower();
    // Any text starting with "cl" is treated only as a name: an unknown name fails instead of
    // being tried as a number.
    if (lower.startsWith(QLatin1String("cl"))) {
        if (lower == QLatin1String("clnone") || lower == QLatin1String("cldefault")) {
            // Both clNone and clDefault give an invalid QColor.
            Color = QColor();
            return true;
        }
        if (lower == QLatin1String("clwindow")) {
            Color = SystemColor(QPalette::Base, Qt::white);
            return true;
        }
        if (lower == QLatin1String("clwindowtext") || lower == QLatin1String("clbtntext")) {
            Color = SystemColor(QPalette::Text, Qt::black);
            return true;
        }
        if (lower == QLatin1String("clbtnface")) {
            Color = SystemColor(QPalette::Button, QColor(0xF0, 0xF0, 0xF0));
            return true;
        }
        if (lower == QLatin1String("clhighlight")) {
            Color = SystemColor(QPalette::Highlight, QColor(0x33, 0x99, 0xFF));
            return true;
        }
        if (lower == QLatin1String("clhighlighttext")) {
            Color = SystemColor(QPalette::HighlightedText, Qt::white);
            return true;
        }
        for (const TNamedColor& c : NamedColors)
            if (lower == QLatin1String(c.Name)) {
                Color = Bgr(c.Bgr);
                return true;
            }
        return false;
    }
    int64_t v = 0;
    if (!TIniFile::ParseInteger(t, v))
        return false;
    // Only the low three bytes of the number reach the colour, through Bgr.
    Color = Bgr(uint32_t(v));
    return true;
}

bool LoadTreeConfiguration(TTreeConfiguration& Config, const QString& FileName, QString* Error)
{
    bool ok = true;
    TIniFile ini;
    if (const TResult<bool> Extracted = ExtractResourceToFile(FileName, QStringLiteral("CATACTS")); Extracted) {
        ini = TIniFile(FileName);
    } else {
        // The file could not be written: the built-in text still serves this session.
        ok = false;
        if (Error)
            *Error = Extracted.Error().FullText();
        // Falls back to the same text in the application's resources, read straight into memory.
        // If that also fails, ini stays empty and every read below returns its default.
        QFile builtIn(QStringLiteral(":/CATACTS"));
        if (builtIn.open(QIODevice::ReadOnly))
            ini.SetText(QString::fromUtf8(builtIn.readAll()));
    }
    // Every hit-position section is read in order. Names resolve only against actions already
    // registered at this point.
    for (int p = 0; p < HitPositionCount; ++p)
        ReadAction(Config, ini, p);
    ReadColors(Config, ini);
    ReadOptions(Config, ini);
    return ok;
}
