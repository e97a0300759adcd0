#include "ColorAdjustments.h"

#include "HlsShiftPass.h"
#include "ParallelRows.h"

#include "HuelessNaN.h"
#include "HlsConversion.h"
#include "TBitmap32.h"
#include "Clamping.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

uint8_t Clamp255(int64_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

size_t PixelCount(const TBitmap32& b) { return b.Empty() ? 0 : size_t(b.Width()) * size_t(b.Height()); }

// Maps R, G and B of every pixel through one function of (r, g, b), alpha kept.
template <class F> void ForEachRGB(TBitmap32& bitmap, F&& f)
{
    const size_t n = PixelCount(bitmap);
    TColor32* p = bitmap.Bits();
    for (size_t i = 0; i < n; ++i) {
        int r = RedComponent(p[i]), g = GreenComponent(p[i]), b = BlueComponent(p[i]);
        f(r, g, b);
        p[i] = Color32(Clamp255(r), Clamp255(g), Clamp255(b), AlphaComponent(p[i]));
    }
    bitmap.Changed();
}

// Maps R, G and B of every pixel through a table each, alpha kept: the per-channel rules below
// are worked out once per value, not once per pixel.
using TChannelTable = std::array<uint8_t, 256>;
void MapRGB(const TBitmap32& src, TBitmap32& bitmap, const TChannelTable& tr, const TChannelTable& tg,
            const TChannelTable& tb)
{
    const int w = bitmap.Width();
    ParallelRows(
        bitmap.Height(), w,
        [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const TColor32* s = src.ScanLine(y);
                TColor32* p = bitmap.ScanLine(y);
                for (int x = 0; x < w; ++x) {
                    const TColor32 c = s[x];
                    p[x] = (c & 0xFF000000u) | (TColor32(tr[(c >> 16) & 0xFF]) << 16) |
                           (TColor32(tg[(c >> 8) & 0xFF]) << 8) | TColor32(tb[c & 0xFF]);
                }
            }
        },
        int64_t(1) << 22);
    bitmap.Changed();
}
void MapRGB(TBitmap32& bitmap, const TChannelTable& tr, const TChannelTable& tg, const TChannelTable& tb)
{
    MapRGB(bitmap, bitmap, tr, tg, tb);
}

// The table of a rule on one channel value (the rule's result is clamped to 0..255).
template <class F> TChannelTable TableOf(F&& one)
{
    TChannelTable t;
    for (int c = 0; c < 256; ++c) {
        int v = c;
        one(v);
        t[size_t(c)] = Clamp255(v);
    }
    return t;
}

TChannelTable BrightnessTable(int Amount)
{
    // C++ division truncates toward zero, as the rule asks; 64 bits keep any amount exact.
    return TableOf([Amount](int& c) { c = Clamp255(int64_t(c) + int64_t(255 - c) * Amount / 255); });
}

TChannelTable ContrastTable(int Amount)
{
    return TableOf([Amount](int& c) {
        const int64_t d = int64_t(std::abs(127 - c)) * Amount / 255;
        c = Clamp255(c >= 128 ? c + d : c - d);
    });
}

// Round(255 x (c / 255) ^ Gamma); a negative exponent sends 0 to infinity, which clamps to 255.
TChannelTable GammaTable(float Gamma)
{
    TChannelTable table;
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = uint8_t(RoundClamp(0, 255, 255.0 * std::pow(i / 255.0, double(Gamma))));
    return table;
}

} // namespace

TColor32 HLSToColor32(uint8_t Alpha, int H, int L, int S)
{
    float r, g, b;
    HLStoRGB(float(H), float(L / 255.0), float(S / 255.0), r, g, b);
    return Color32(uint8_t(RoundClamp(0, 255, 255.0 * r)), uint8_t(RoundClamp(0, 255, 255.0 * g)),
                   uint8_t(RoundClamp(0, 255, 255.0 * b)), Alpha);
}

void Color32ToHLS(TColor32 Color, int& H, int& L, int& S)
{
    float h, l, s;
    RGBtoHLS(float(RedComponent(Color) / 255.0), float(GreenComponent(Color) / 255.0),
             float(BlueComponent(Color) / 255.0), h, l, s);
    H = IsNaN(h) ? 0 : RoundHalfEven(h);
    L = RoundHalfEven(255.0 * l);
    S = RoundHalfEven(255.0 * s);
}

void AdjustBrightness(TBitmap32& Bitmap, int Amount)
{
    if (Amount == 0 || Bitmap.Empty())
        return;
    const TChannelTable t = BrightnessTable(Amount);
    MapRGB(Bitmap, t, t, t);
}

void AdjustContrast(TBitmap32& Bitmap, int Amount)
{
    if (Amount == 0 || Bitmap.Empty())
        return;
    const TChannelTable t = ContrastTable(Amount);
    MapRGB(Bitmap, t, t, t);
}

void AdjustHLS(const TBitmap32& Src, TBitmap32& Dst, int Hue, int Lightness, int Saturation)
{
    if (Src.Width() != Dst.Width() || Src.Height() != Dst.Height())
        return;
    // Shifts beyond the ranges act like the range limits (and cannot overflow). Saturation
    // never reaches 0 here, so the conversion back is always defined.
    HlsShiftPass(Src, Dst, nullptr, ClampInt(Hue, -360, 360), ClampInt(Lightness, -255, 255),
                 ClampInt(Saturation, -255, 255));
}

void AdjustSaturation(TBitmap32& Bitmap, int Amount)
{
    if (Amount == 0 || Bitmap.Empty())
        return;
    // The hue shift of 0 leaves every hue as it is (they are 0..360 already), so this is the
    // HLS pass with saturation alone.
    HlsShiftPass(Bitmap, Bitmap, nullptr, 0, 0, ClampInt(Amount, -255, 255));
}

void ApplyColorSettings(const TBitmap32& Src, TBitmap32& Dst, const TColorSettings& S)
{
    if (Src.Width() != Dst.Width() || Src.Height() != Dst.Height() || Src.Empty())
        return;
    // The per-channel steps composed into one table per channel: each is a function of the
    // channel's value alone, so the composition gives the same values as the steps in turn.
    TChannelTable maps[3];
    for (int c = 0; c < 256; ++c)
        maps[0][size_t(c)] = uint8_t(c);
    maps[1] = maps[2] = maps[0];
    auto then = [&](int channel, const TChannelTable& t) {
        for (uint8_t& v : maps[channel])
            v = t[v];
    };
    auto thenAll = [&](const TChannelTable& t) {
        for (int channel = 0; channel < 3; ++channel)
            then(channel, t);
    };
    if (S.Brightness != 0)
        thenAll(BrightnessTable(S.Brightness));
    if (S.Contrast != 0)
        thenAll(ContrastTable(S.Contrast));
    if (S.Gamma != 1.0f && !std::isnan(S.Gamma))
        thenAll(GammaTable(S.Gamma));
    if (S.Red != 0 || S.Green != 0 || S.Blue != 0) {
        const int offsets[3] = {ClampInt(S.Red, -255, 255), ClampInt(S.Green, -255, 255), ClampInt(S.Blue, -255, 255)};
        for (int channel = 0; channel < 3; ++channel)
            then(channel, TableOf([o = offsets[channel]](int& c) { c += o; }));
    }
    if (S.Hue != 0 || S.Lightness != 0 || S.Saturation != 0) {
        HlsShiftPass(Src, Dst, maps, ClampInt(S.Hue, -360, 360), ClampInt(S.Lightness, -255, 255),
                     ClampInt(S.Saturation, -255, 255));
        return;
    }
    if (&Src != &Dst || maps[0] != maps[1] || maps[1] != maps[2] || maps[0] != BrightnessTable(0))
        MapRGB(Src, Dst, maps[0], maps[1], maps[2]);
}

void InvertChannels(TBitmap32& Bitmap, unsigned Mask)
{
    if (Bitmap.Empty())
        return;
    if (Mask & 8) {
        ForEachRGB(Bitmap, [](int& r, int& g, int& b) { r = g = b = 255 - b; });
        return;
    }
    ForEachRGB(Bitmap, [Mask](int& r, int& g, int& b) {
        if (Mask & 1)
            r = 255 - r;
        if (Mask & 2)
            g = 255 - g;
        if (Mask & 4)
            b = 255 - b;
    });
}

void ConvertToGrayscale(TBitmap32& Bitmap)
{
    const size_t n = PixelCount(Bitmap);
    TColor32* p = Bitmap.Bits();
    for (size_t i = 0; i < n; ++i) {
        const TColor32 c = p[i];
        const int r = RedComponent(c), g = GreenComponent(c), b = BlueComponent(c);
        if (AlphaComponent(c) == 0 || (r == g && g == b))
            continue;
        const int grey = std::min(255, RoundHalfEven(0.299 * r + 0.587 * g + 0.114 * b));
        p[i] = Color32(uint8_t(grey), uint8_t(grey), uint8_t(grey), AlphaComponent(c));
    }
    Bitmap.Changed();
}

void MirrorBitmap(TBitmap32& Bitmap, TMirrorKind Kind)
{
    if (Bitmap.Empty() || (Kind != TMirrorKind::Horizontal && Kind != TMirrorKind::Vertical))
        return;
    const TBitmap32 copy(Bitmap);
    const int w = Bitmap.Width(), h = Bitmap.Height();
    for (int y = 0; y < h; ++y) {
        TColor32* dst = Bitmap.ScanLine(y);
        if (Kind == TMirrorKind::Horizontal) {
            const TColor32* src = copy.ScanLine(y);
            for (int x = 0; x < w; ++x)
                dst[x] = src[w - 1 - x];
        } else {
            const TColor32* src = copy.ScanLine(h - 1 - y);
            std::copy(src, src + w, dst);
        }
    }
    Bitmap.Changed();
}

void ApplyGamma(TBitmap32& Bitmap, float Gamma)
{
    if (Gamma == 1.0f || std::isnan(Gamma) || Bitmap.Empty())
        return;
    const TChannelTable table = GammaTable(Gamma);
    MapRGB(Bitmap, table, table, table);
}

void OffsetRGB(TBitmap32& Bitmap, int Red, int Green, int Blue)
{
    if ((Red == 0 && Green == 0 && Blue == 0) || Bitmap.Empty())
        return;
    // Offsets far outside -255..255 act like the limits, without overflowing the sums.
    Red = ClampInt(Red, -255, 255);
    Green = ClampInt(Green, -255, 255);
    Blue = ClampInt(Blue, -255, 255);
    MapRGB(Bitmap, TableOf([Red](int& c) { c += Red; }), TableOf([Green](int& c) { c += Green; }),
           TableOf([Blue](int& c) { c += Blue; }));
}

void EqualizeHistogram(TBitmap32* Bitmap)
{
    if (!Bitmap || Bitmap->Empty())
        return;
    const size_t n = PixelCount(*Bitmap);
    std::array<uint64_t, 256> counts{};
    const TColor32* p = Bitmap->Bits();
    for (size_t i = 0; i < n; ++i) {
        ++counts[RedComponent(p[i])];
        ++counts[GreenComponent(p[i])];
        ++counts[BlueComponent(p[i])];
    }
    const double samples = 3.0 * double(n);
    std::array<uint8_t, 256> lut;
    uint64_t cumulative = 0;
    for (size_t i = 0; i < 256; ++i) {
        cumulative += counts[i];
        lut[i] = uint8_t(RoundClamp(0, 255, double(cumulative) / samples * 255.0));
    }
    ForEachRGB(*Bitmap, [&lut](int& r, int& g, int& b) {
        r = lut[size_t(r)];
        g = lut[size_t(g)];
        b = lut[size_t(b)];
    });
}
