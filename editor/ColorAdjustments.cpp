#include "ColorAdjustments.h"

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
void MapRGB(TBitmap32& bitmap, const TChannelTable& tr, const TChannelTable& tg, const TChannelTable& tb)
{
    const int w = bitmap.Width();
    ParallelRows(
        bitmap.Height(), w,
        [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                TColor32* p = bitmap.ScanLine(y);
                for (int x = 0; x < w; ++x) {
                    const TColor32 c = p[x];
                    p[x] = (c & 0xFF000000u) | (TColor32(tr[(c >> 16) & 0xFF]) << 16) |
                           (TColor32(tg[(c >> 8) & 0xFF]) << 8) | TColor32(tb[c & 0xFF]);
                }
            }
        },
        int64_t(1) << 22);
    bitmap.Changed();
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

// Saturation after a shift: above 255 gives 255, 0 or below gives 1 (never a hueless 0).
int ShiftSaturation(int s, int amount)
{
    s += amount;
    if (s > 255)
        return 255;
    if (s <= 0)
        return 1;
    return s;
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
    // C++ division truncates toward zero, as the rule asks; 64 bits keep any amount exact.
    auto one = [Amount](int& c) { c = Clamp255(int64_t(c) + int64_t(255 - c) * Amount / 255); };
    const TChannelTable t = TableOf(one);
    MapRGB(Bitmap, t, t, t);
}

void AdjustContrast(TBitmap32& Bitmap, int Amount)
{
    if (Amount == 0 || Bitmap.Empty())
        return;
    auto one = [Amount](int& c) {
        const int64_t d = int64_t(std::abs(127 - c)) * Amount / 255;
        c = Clamp255(c >= 128 ? c + d : c - d);
    };
    const TChannelTable t = TableOf(one);
    MapRGB(Bitmap, t, t, t);
}

void AdjustHLS(const TBitmap32& Src, TBitmap32& Dst, int Hue, int Lightness, int Saturation)
{
    if (Src.Width() != Dst.Width() || Src.Height() != Dst.Height())
        return;
    // Shifts beyond the ranges act like the range limits (and cannot overflow).
    Hue = ClampInt(Hue, -360, 360);
    Lightness = ClampInt(Lightness, -255, 255);
    Saturation = ClampInt(Saturation, -255, 255);
    // Rows are independent (Src may be Dst): bands run at once on large pictures. Saturation
    // never reaches 0 here, so the conversion cannot throw.
    const int w = Src.Width();
    ParallelRows(
        Src.Height(), w,
        [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const TColor32* s = Src.ScanLine(y);
                TColor32* d = Dst.ScanLine(y);
                for (int x = 0; x < w; ++x) {
                    int h, l, sat;
                    Color32ToHLS(s[x], h, l, sat);
                    h = ClampInt(h + Hue, 0, 360);
                    l = ClampInt(l + Lightness, 0, 255);
                    sat = ShiftSaturation(sat, Saturation);
                    d[x] = HLSToColor32(AlphaComponent(s[x]), h, l, sat);
                }
            }
        },
        int64_t(1) << 16);
    Dst.Changed();
}

void AdjustSaturation(TBitmap32& Bitmap, int Amount)
{
    if (Amount == 0 || Bitmap.Empty())
        return;
    Amount = ClampInt(Amount, -255, 255);
    const int w = Bitmap.Width();
    ParallelRows(
        Bitmap.Height(), w,
        [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                TColor32* p = Bitmap.ScanLine(y);
                for (int x = 0; x < w; ++x) {
                    int h, l, s;
                    Color32ToHLS(p[x], h, l, s);
                    p[x] = HLSToColor32(AlphaComponent(p[x]), h, l, ShiftSaturation(s, Amount));
                }
            }
        },
        int64_t(1) << 16);
    Bitmap.Changed();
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

void MirrorBitmap(TBitmap32& Bitmap, int Kind)
{
    if (Bitmap.Empty() || (Kind != 1 && Kind != 2))
        return;
    const TBitmap32 copy(Bitmap);
    const int w = Bitmap.Width(), h = Bitmap.Height();
    for (int y = 0; y < h; ++y) {
        TColor32* dst = Bitmap.ScanLine(y);
        if (Kind == 1) {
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
    // A table of our own; a negative exponent sends 0 to infinity, which clamps to 255.
    std::array<uint8_t, 256> table;
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = uint8_t(RoundClamp(0, 255, 255.0 * std::pow(i / 255.0, double(Gamma))));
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
