/*
 * Applies linear auto contrast through one 256-entry table shared by red, green and blue.
 * LinearClipPoints supplies each channel's black and white points. Execute widens them to the
 * darkest black and the brightest white, so the channels keep their relation, then maps every
 * pixel in place.
 */
#include "AutoContrast.h"

#include "AutoLevels.h"
#include "TBitmap32.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

void TgmLinearAutoContrast::SetShadowsClip(float Value) { ShadowsClip_ = BoundClipPercentage(Value); }

void TgmLinearAutoContrast::SetHighlightsClip(float Value) { HighlightsClip_ = BoundClipPercentage(Value); }

void TgmLinearAutoContrast::Execute(TBitmap32* Bitmap) const
{
    if (!Bitmap || Bitmap->Empty())
        return;
    std::array<int, 3> low, high;
    LinearClipPoints(*Bitmap, ShadowsClip_, HighlightsClip_, low, high);
    if (low[0] == high[0] && low[1] == high[1] && low[2] == high[2])
        return;

    // lo <= every low <= every high <= hi, so lo = hi only when all points meet (handled above).
    const int lo = std::min({low[0], low[1], low[2]});
    const int hi = std::max({high[0], high[1], high[2]});
    std::array<uint8_t, 256> table;
    for (int v = 0; v < 256; ++v) {
        int out;
        if (v <= lo)
            out = 0;
        else if (v > hi)
            out = 255;
        else
            out = std::min(255, int(std::nearbyint(double(v - lo) / double(hi - lo) * 255)));
        table[size_t(v)] = uint8_t(out);
    }

    const size_t n = size_t(Bitmap->Width()) * size_t(Bitmap->Height());
    TColor32* p = Bitmap->Bits();
    for (size_t i = 0; i < n; ++i) {
        const TColor32 c = p[i];
        p[i] = Color32(table[RedComponent(c)], table[GreenComponent(c)], table[BlueComponent(c)], AlphaComponent(c));
    }
    Bitmap->Changed();
}
