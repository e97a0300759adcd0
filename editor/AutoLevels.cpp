/*
 * Holds the clip-point search shared by both auto adjusters, and auto levels itself.
 * LinearClipPoints counts a red, green and blue histogram and walks it from both ends.
 * BoundClipPercentage keeps the clip settings in range, and TgmLinearAutoLevel::Execute turns each
 * channel's points into a table of its own.
 */
#include "AutoLevels.h"

#include "TBitmap32.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Round(N x Clip x 0.01), halves to even, in extended precision.
int64_t ClipCount(int64_t n, float clip) { return int64_t(std::nearbyint((long double)n * (long double)clip * 0.01L)); }

} // namespace

float BoundClipPercentage(float Value)
{
    if (std::isnan(Value) || Value < 0)
        return 0.0f;
    if (Value > 9.99f)
        return 9.99f;
    return Value;
}

void LinearClipPoints(const TBitmap32& Bitmap, float ShadowsClip, float HighlightsClip, std::array<int, 3>& Low,
                      std::array<int, 3>& High)
{
    Low = {0, 0, 0};
    High = {255, 255, 255};
    if (Bitmap.Empty())
        return;
    std::array<std::array<int64_t, 256>, 3> counts{};
    const int64_t n = int64_t(Bitmap.Width()) * Bitmap.Height();
    const TColor32* p = Bitmap.Bits();
    for (int64_t i = 0; i < n; ++i) {
        ++counts[0][RedComponent(p[i])];
        ++counts[1][GreenComponent(p[i])];
        ++counts[2][BlueComponent(p[i])];
    }
    // Example: 1,000,000 pixels at a clip of 0.1 give 1000 pixels per side; a clip of 0 gives 0,
    // which the first bin visited already meets.
    const int64_t lowCount = ClipCount(n, BoundClipPercentage(ShadowsClip));
    const int64_t highCount = ClipCount(n, BoundClipPercentage(HighlightsClip));
    for (size_t c = 0; c < 3; ++c) {
        int64_t sum = 0;
        for (int i = 0; i < 256; ++i) {
            sum += counts[c][size_t(i)];
            // The loop always breaks here: a clip of at most 9.99 % keeps lowCount at or below n,
            // the total of all bins, and the same holds for highCount below.
            if (sum >= lowCount) {
                Low[c] = i;
                break;
            }
        }
        sum = 0;
        for (int i = 255; i >= 0; --i) {
            sum += counts[c][size_t(i)];
            if (sum >= highCount) {
                High[c] = i;
                break;
            }
        }
    }
}

void TgmLinearAutoLevel::SetShadowsClip(float Value) { ShadowsClip_ = BoundClipPercentage(Value); }

void TgmLinearAutoLevel::SetHighlightsClip(float Value) { HighlightsClip_ = BoundClipPercentage(Value); }

void TgmLinearAutoLevel::Execute(TBitmap32* Bitmap) const
{
    if (!Bitmap || Bitmap->Empty())
        return;
    std::array<int, 3> low, high;
    LinearClipPoints(*Bitmap, ShadowsClip_, HighlightsClip_, low, high);
    if (low[0] == high[0] && low[1] == high[1] && low[2] == high[2])
        return;

    // A channel whose points meet never reaches the division: every value is <= low or >= high.
    std::array<std::array<uint8_t, 256>, 3> table;
    for (size_t c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v) {
            int out;
            if (v <= low[c])
                out = 0;
            else if (v >= high[c])
                out = 255;
            else
                out = std::min(255, int(std::nearbyint(double(v - low[c]) / double(high[c] - low[c]) * 255)));
            table[c][size_t(v)] = uint8_t(out);
        }

    const size_t n = size_t(Bitmap->Width()) * size_t(Bitmap->Height());
    TColor32* p = Bitmap->Bits();
    for (size_t i = 0; i < n; ++i) {
        const TColor32 c = p[i];
        // Each channel is looked up in its own table, unlike auto contrast's shared one, and the
        // alpha byte passes through.
        p[i] = Color32(table[0][RedComponent(c)], table[1][GreenComponent(c)], table[2][BlueComponent(c)],
                       AlphaComponent(c));
    }
    Bitmap->Changed();
}
