/*
 * Fills the 256-entry ramp from a channel, a colour or three per-channel tables, and paints it
 * into a bitmap's colour bytes. Each painted pixel keeps its own alpha. SetChannel picks a colour
 * and hands it to SetColor. Draw reads whatever the last setter left in BarColors.
 */
#include "LevelsColorBar.h"

#include "TBitmap32.h"
#include "Clamping.h"

namespace {

TColor32 WithEntry(TColor32 pixel, const TgmBarColor& c) { return Color32(c.R, c.G, c.B, AlphaComponent(pixel)); }

} // namespace

void TgmGimpColorBar::SetChannel(int Channel)
{
    TGimpRGB color;
    switch (Channel) {
    case 1:
        GimpRGBSet(color, 1, 0, 0);
        break;
    case 2:
        GimpRGBSet(color, 0, 1, 0);
        break;
    case 3:
        GimpRGBSet(color, 0, 0, 1);
        break;
    default:
        GimpRGBSet(color, 1, 1, 1);
        break;
    }
    SetColor(color);
}

void TgmGimpColorBar::SetColor(const TGimpRGB& Color)
{
    for (int i = 0; i < 256; ++i) {
        BarColors[i].B = uint8_t(RoundClamp(0, 255, i * Color.B));
        BarColors[i].G = uint8_t(RoundClamp(0, 255, i * Color.G));
        BarColors[i].R = uint8_t(RoundClamp(0, 255, i * Color.R));
    }
}

void TgmGimpColorBar::SetBuffers(const std::array<uint8_t, 256>& Red, const std::array<uint8_t, 256>& Green,
                                 const std::array<uint8_t, 256>& Blue)
{
    for (int i = 0; i < 256; ++i)
        BarColors[i] = TgmBarColor{Blue[i], Green[i], Red[i]};
}

void TgmGimpColorBar::Draw(TBitmap32& Bitmap)
{
    const int width = Bitmap.Width();
    const int height = Bitmap.Height();
    if (width < 1 || height < 1)
        return;
    if (Orientation == 0) {
        const int rows = DrawHalf ? height / 2 : height;
        for (int y = 0; y < rows; ++y) {
            TColor32* line = Bitmap.ScanLine(y);
            for (int x = 0; x < width; ++x)
                line[x] = WithEntry(line[x], BarColors[size_t(int64_t(x) * 256 / width)]);
        }
        DrawHalf = true;
    } else {
        for (int y = 0; y < height; ++y) {
            // The top row takes entry 255 and the bottom row entry 0. For height 256, row 255
            // gives 255 - 255 = 0.
            const TgmBarColor& entry = BarColors[size_t(255 - int64_t(y) * 256 / height)];
            TColor32* line = Bitmap.ScanLine(y);
            for (int x = 0; x < width; ++x)
                line[x] = WithEntry(line[x], entry);
        }
    }
    Bitmap.Changed();
}
