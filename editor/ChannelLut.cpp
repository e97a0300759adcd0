/*
 * Maps a bitmap's colour channels through byte lookup tables held in TgmGimpLut. GimpLutInit
 * empties the tables. GimpLutProcess uses only the first ChannelCount of them and falls back to an
 * identity table for any channel that has no table or is not flagged.
 */
#include "ChannelLut.h"

#include "TBitmap32.h"

#include <algorithm>
#include <numeric>

void GimpLutInit(TgmGimpLut& Lut)
{
    Lut.Luts.clear();
    Lut.ChannelCount = 0;
}

void GimpLutProcess(const TgmGimpLut& Lut, const TBitmap32& Src, TBitmap32& Dst, unsigned Channels)
{
    if (&Dst != &Src)
        Dst.SetSize(Src.Width(), Src.Height());
    if (Src.Empty())
        return;

    // A channel that is not flagged, or has no table, passes through the identity.
    std::array<uint8_t, 256> identity;
    std::iota(identity.begin(), identity.end(), 0);
    // Taking the smaller count keeps a ChannelCount larger than Luts from reading past the vector.
    const int tables = std::min<int>(Lut.ChannelCount, int(Lut.Luts.size()));
    auto table = [&](int index, bool use) -> const std::array<uint8_t, 256>& {
        return use && index < tables ? Lut.Luts[size_t(index)] : identity;
    };

    const size_t n = size_t(Src.Width()) * size_t(Src.Height());
    const TColor32* s = Src.Bits();
    TColor32* d = Dst.Bits();
    // Grayscale takes precedence over the colour flags: red and green inputs are ignored, and the
    // mapped blue fills all three channels.
    if (Channels & cfGrayscale) {
        const auto& tb = table(2, true);
        for (size_t i = 0; i < n; ++i) {
            const TColor32 grey = tb[BlueComponent(s[i])];
            d[i] = (s[i] & 0xFF000000u) | (grey << 16) | (grey << 8) | grey;
        }
    } else {
        const auto& tr = table(0, Channels & cfRed);
        const auto& tg = table(1, Channels & cfGreen);
        const auto& tb = table(2, Channels & cfBlue);
        // Each pixel is read before its own slot is written, so Dst may be Src.
        for (size_t i = 0; i < n; ++i) {
            const TColor32 c = s[i];
            d[i] = (c & 0xFF000000u) | (TColor32(tr[RedComponent(c)]) << 16) | (TColor32(tg[GreenComponent(c)]) << 8) |
                   TColor32(tb[BlueComponent(c)]);
        }
    }
    Dst.Changed();
}
