#include "LevelsTool.h"

#include "Clamping.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr TColor32 HANDLE_BLACK = 0xFF000000u;
constexpr TColor32 HANDLE_GREY = 0xFF808080u;
constexpr TColor32 HANDLE_WHITE = 0xFFFFFFFFu;

// Round (halves to even) kept inside a range far wider than any canvas, so extreme settings
// (an enormous input value, a gamma near 0) give a position off the canvas, not an overflow.
int RoundPos(double v)
{
    constexpr double limit = 1e9;
    if (std::isnan(v))
        return 0;
    return int(std::nearbyint(ClampFloat(v, -limit, limit)));
}

// A line from (x1, y1) towards (x2, y2), the end point left out, clipped to the canvas.
void LineToExcl(TBitmap32& canvas, int x1, int y1, int x2, int y2, TColor32 c)
{
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    int x = x1, y = y1;
    while (x != x2 || y != y2) {
        canvas.SetPixelS(x, y, c);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

} // namespace

TgmLevelsTool::TgmLevelsTool(const TBitmap32& Bitmap) : SourceBitmap(Bitmap) { GimpLutInit(Lut); }

void TgmLevelsTool::BuildLut(int ChannelCount)
{
    GimpLutInit(Lut);
    if (ChannelCount <= 0)
        return;
    Lut.ChannelCount = ChannelCount;
    Lut.Luts.resize(size_t(ChannelCount));
    for (int i = 0; i < ChannelCount; ++i) {
        for (int j = 0; j < 256; ++j) {
            const long double v = Levels.LutFunc(ChannelCount, i, (long double)j / 255.0L) * 255.0L + 0.5L;
            // Clamped, then the integer part; a NaN from a nonsensical gamma reads as 0.
            const long double c = std::isnan(v) ? 0.0L : (v < 0 ? 0.0L : (v > 255 ? 255.0L : v));
            Lut.Luts[size_t(i)][size_t(j)] = uint8_t(c);
        }
    }
}

void TgmLevelsTool::Execute(TBitmap32& Dest, unsigned Channels)
{
    BuildLut(3);
    GimpLutProcess(Lut, SourceBitmap, Dest, Channels);
}

void TgmLevelsTool::ResetAll() { Levels.Init(); }

void TgmLevelsTool::Auto(const TgmGimpHistogram& Histogram) { Levels.Auto(Histogram, IsColor); }

void TgmLevelsTool::PickColor(TColor32 Color)
{
    switch (ActivePicker) {
    case 1:
        Levels.SetLowInput(0, 0);
        break;
    case 2:
        Levels.SetGamma(0, 1.0);
        break;
    case 3:
        Levels.SetHighInput(0, 255);
        break;
    default:
        return;
    }
    for (int c = 1; c <= 3; ++c)
        Levels.AdjustByColors(c, ActivePicker, Color);
}

void TgmLevelsTool::DrawInputSliders(TBitmap32& Canvas, int Border)
{
    const double width = double(Canvas.Width()) - 2.0 * Border;
    SliderPos[0] = RoundPos(width * GetLowInput() / 256) + Border;
    SliderPos[2] = RoundPos(width * GetHighInput() / 256) + Border;
    const double delta = double(SliderPos[2] - SliderPos[0]) / 2;
    const double mid = SliderPos[0] + delta;
    const double gamma = GetGamma();
    const double t = gamma > 0 ? std::log10(1.0 / gamma) : 1.0;
    SliderPos[1] = RoundPos(mid + delta * t);

    Canvas.BeginUpdate();
    DrawSlider(Canvas, SliderPos[0], HANDLE_BLACK);
    DrawSlider(Canvas, SliderPos[1], HANDLE_GREY);
    DrawSlider(Canvas, SliderPos[2], HANDLE_WHITE);
    Canvas.EndUpdate();
}

void TgmLevelsTool::DrawOutputSliders(TBitmap32& Canvas, int Border)
{
    const double width = double(Canvas.Width()) - 2.0 * Border;
    SliderPos[3] = RoundPos(width * GetLowOutput() / 256) + Border;
    SliderPos[4] = RoundPos(width * GetHighOutput() / 256) + Border;

    Canvas.BeginUpdate();
    DrawSlider(Canvas, SliderPos[3], HANDLE_BLACK);
    DrawSlider(Canvas, SliderPos[4], HANDLE_WHITE);
    Canvas.EndUpdate();
}

int TgmLevelsTool::GetSliderPos(int Index) const { return Index >= 0 && Index < 5 ? SliderPos[size_t(Index)] : 0; }

void TgmLevelsTool::DrawSlider(TBitmap32& Canvas, int x, TColor32 Color)
{
    // Rows 12..19 widen by one pixel on each side every second row; the end points are left
    // out, so the first two rows stay empty and the fill is one pixel short on the right.
    for (int i = 0; i < 8; ++i)
        if (i / 2 > 0)
            Canvas.HorzLineS(x - i / 2, 12 + i, x + i / 2 - 1, Color);
    LineToExcl(Canvas, x, 12, x - 3, 19, HANDLE_BLACK);
    LineToExcl(Canvas, x, 12, x + 3, 19, HANDLE_BLACK);
    LineToExcl(Canvas, x - 3, 19, x + 4, 19, HANDLE_BLACK);
    Canvas.Changed();
}
