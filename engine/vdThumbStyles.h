// TThumbStyles: the look of the grid's cells (backgrounds, caption colours, four bevels per
// style), read from the user-editable "thumbstyles.ini", which is written with the built-in
// default text when it is missing. GUI thread only.
#pragma once

#include "TColor32.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

enum class TThumbBevelKind : uint8_t { None = 0, Raised3D = 1, Solid = 2 };

// One bevel: Width 1 or -1 draws one ring, n > 1 n rings outward, n < -1 -n rings inward.
// Color is a TColor32 for a solid bevel, a contrast in percent for a 3D one.
struct TThumbBevel {
    TThumbBevelKind Kind = TThumbBevelKind::None;
    int Width = 0;
    int Color = 0;
    friend bool operator==(const TThumbBevel&, const TThumbBevel&) = default;
};

// One cell style. ColorText is a Windows colour value 0x00BBGGRR; ColorTextBackground 0 = none.
struct TThumbStyle {
    TColor32 ColorBackground = 0;
    uint32_t ColorText = 0;
    TColor32 ColorTextBackground = 0;
    TThumbBevel BevelOuter;
    TThumbBevel BevelInner;
    TThumbBevel BevelImage;
    TThumbBevel BevelTextBox;
    friend bool operator==(const TThumbStyle&, const TThumbStyle&) = default;
};

// Indexes of TThumbStyles::Styles, in file order.
enum TThumbStyleIndex : int {
    tsDefault,
    tsSelected,
    tsActive,
    tsHovered,
    tsTagged,
    tsExtInvalid,
    tsExtJPG,
    tsExtPNG,
    tsExtGIF,
    tsExtBMP,
    tsExtTIF,
    tsExtIFF,
    tsExtICO,
    ThumbStyleCount
};

struct TThumbStyles {
    std::array<TThumbStyle, ThumbStyleCount> Styles{};
    TColor32 HoveredBackground = 0x33FFFFFF;
    TColor32 NewBackground = 0xFFFFEEDD;
    // [Main] ColorBackground: the grid background the core takes as Viewer.ThumbsBackground.
    TColor32 ThumbsBackground = 0;
    // The caption font.
    QString FontName = QStringLiteral("Tahoma");
    int FontSize = 8;
};

// The section names of the 13 styles, in the order of TThumbStyles::Styles.
extern const std::array<const char*, ThumbStyleCount> ThumbStyleNames;

// The built-in default text of "thumbstyles.ini".
QString DefaultThumbStylesText();

// How a colour text is turned into a number.
enum class TStyleColorRead {
    Argb,    // an opaque ARGB value for a colour name, system colours at their current value
    Windows, // a Windows colour value 0x00BBGGRR for a colour name, system colours resolved
    Raw,     // the name's table value unchanged ("clNone" gives 0)
};

// A colour text: "cl..." (any case) names a colour of the table; else a decimal or "$"/"0x"
// hexadecimal integer read as ARGB; anything else gives 0.
uint32_t ParseStyleColor(const QString& text, TStyleColorRead read);
// The value of text, or inherited when text is empty.
uint32_t ReadStyleColor(const QString& text, uint32_t inherited, TStyleColorRead read);

// Bevel text "KIND, WIDTH, COLOUR" read over the inherited bevel.
TThumbBevel ParseBevel(const QString& text, const TThumbBevel& inherited);

// The current value of a Windows system colour (0 to 30) as 0x00BBGGRR, from the application's
// palette (fixed classic values when no GUI application exists).
uint32_t SystemColorToWindows(int index);
// A Windows colour value as an opaque ARGB colour.
constexpr TColor32 WindowsColorToArgb(uint32_t c)
{
    return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// Value of a key of the INI file; an empty text when missing.
using TStyleIniReader = std::function<QString(const QString& section, const QString& key)>;

// One style section read over the slot its Inherit key names.
void ReadThumbStyle(const TStyleIniReader& ini, const QString& section, const TThumbStyles& styles, TThumbStyle& style);
// Reads the 13 styles, [Font] and [Main] into styles.
void ReadThumbStyles(const TStyleIniReader& ini, TThumbStyles& styles);

// Reads the file into styles, first writing the default text (and its folder) when the file is
// missing. When the file cannot be written or read the default text is used and False is
// returned with error set; styles are always complete afterwards.
bool LoadThumbStyles(const QString& fileName, TThumbStyles& styles, QString* error = nullptr);
