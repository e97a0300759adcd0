#include "HlsShiftPass.h"

#include "Clamping.h"
#include "ColorAdjustments.h"
#include "CpuFeatures.h"
#include "ParallelRows.h"
#include "TBitmap32.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <immintrin.h>

// Every pixel goes the way of Color32ToHLS, the integer shifts and HLSToColor32, with the same
// float and double steps, split by what each step depends on:
// - the hue is Round(60 x n / d) plus a sector offset, where d is max - min and n the difference
//   of the other two channels; a table of (d, n) gives it, except where 60 n / d lies exactly
//   halfway between two integers: there the float steps decide, and the pixel takes the long way;
// - lightness and saturation depend on (max, min) only, so M1, M2 and their rounded channels
//   come from a table made once per call;
// - which channel sits at M1, at M2 or on the slope of the hue curve depends on the hue only (at
//   most one is on a slope), a table of 361 made once per call; the slope's value is the one
//   per-pixel sum, in doubles as HLSToColor32 takes it.
namespace {

using TChannelTable = std::array<uint8_t, 256>;

// float(c / 255.0) for every channel value.
const std::array<float, 256>& UnitTable()
{
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int c = 0; c < 256; ++c)
            t[size_t(c)] = float(c / 255.0);
        return t;
    }();
    return table;
}

// The rounded lightness and saturation of a colour depend only on its largest and smallest
// channel: index max x 256 + min (max >= min).
struct TLightSat {
    uint8_t L, S;
};
const std::array<TLightSat, 65536>& LightSatTable()
{
    static const std::array<TLightSat, 65536> table = [] {
        std::array<TLightSat, 65536> t{};
        for (int mx = 0; mx < 256; ++mx)
            for (int mn = 0; mn <= mx; ++mn) {
                int h, l, s;
                Color32ToHLS(Color32(uint8_t(mx), uint8_t(mn), uint8_t(mn)), h, l, s);
                t[size_t(mx * 256 + mn)] = TLightSat{uint8_t(l), uint8_t(s)};
            }
        return t;
    }();
    return table;
}

// Where a hue 0..360 falls on the channel curve, as a fraction of 60: rising over 0..60, flat at
// M2 to 180, falling to 240, flat at M1 after.
int HueRamp(int h) { return h < 60 ? h : (h < 180 ? 60 : (h < 240 ? 240 - h : 0)); }

// Round(60 n / d) at index d x 256 + n (0 <= n <= d), kTie where 60 n / d is an integer and a
// half. Entry 0 (a grey) is 0. Three spare bytes at the end: the vector path reads four bytes
// at any index.
constexpr uint8_t kTie = 255;
const std::array<uint8_t, 65536 + 3>& HueStepTable()
{
    static const std::array<uint8_t, 65536 + 3> table = [] {
        std::array<uint8_t, 65536 + 3> t{};
        for (int d = 1; d < 256; ++d)
            for (int n = 0; n <= d; ++n) {
                const int twice = 120 * n; // 2 x 60 n, over d
                t[size_t(d * 256 + n)] =
                    twice % d == 0 && (twice / d) % 2 == 1 ? kTie : uint8_t((twice + d) / (2 * d));
            }
        return t;
    }();
    return table;
}

// The integer hue of Color32ToHLS for a colour that is not grey, the float steps taken as they are.
int ExactHue(int r, int g, int b)
{
    const std::array<float, 256>& U = UnitTable();
    const float R = U[size_t(r)], G = U[size_t(g)], B = U[size_t(b)];
    const double Max = U[size_t(std::max({r, g, b}))], Min = U[size_t(std::min({r, g, b}))];
    const double delta = Max - Min;
    double h;
    if (R == Max)
        h = (double(G) - B) * 60 / delta;
    else if (G == Max)
        h = (double(B) - R) * 60 / delta + 120;
    else
        h = (double(R) - G) * 60 / delta + 240;
    if (h < 0)
        h += 360;
    return RoundHalfEven(double(float(h)));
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

// Index of (max, min), max >= min, in the per-call tone tables.
inline int ToneIndex(int mx, int mn) { return ((mx * (mx + 1)) >> 1) + mn; }
constexpr int kTones = 256 * 257 / 2;

// What one call's shifts make of the tables above.
struct THlsPlan {
    // Per tone: M1 and M2 of the shifted lightness and saturation, and Flat = Round(255 M1) |
    // Round(255 M2) << 8.
    std::vector<float> M1, M2;
    std::vector<uint32_t> Flat;
    // Per hue before the shift: byte masks of the channels at M2 and of the one on the slope;
    // Slope's top byte holds the slope position 0..60.
    std::array<uint32_t, 361> AtM2{}, Slope{};
    const uint8_t* Step = HueStepTable().data();

    THlsPlan(int Hue, int Lightness, int Saturation) : M1(kTones), M2(kTones), Flat(kTones)
    {
        const std::array<float, 256>& U = UnitTable();
        const std::array<TLightSat, 65536>& LS = LightSatTable();
        for (int mx = 0; mx < 256; ++mx)
            for (int mn = 0; mn <= mx; ++mn) {
                const TLightSat ls = LS[size_t(mx * 256 + mn)];
                const float L = U[size_t(ClampInt(ls.L + Lightness, 0, 255))];
                const float S = U[size_t(ShiftSaturation(ls.S, Saturation))];
                const float m2 = L <= 0.5f ? float(double(L) * (1.0 + S)) : float(double(L) + S - double(L) * S);
                const float m1 = float(2.0 * L - m2);
                const size_t t = size_t(ToneIndex(mx, mn));
                M1[t] = m1;
                M2[t] = m2;
                Flat[t] = uint32_t(RoundClamp(0, 255, 255.0 * m1)) | uint32_t(RoundClamp(0, 255, 255.0 * m2)) << 8;
            }
        for (int h0 = 0; h0 <= 360; ++h0) {
            const int h = ClampInt(h0 + Hue, 0, 360);
            // The hues h + 120, h, h - 120 taken once round the circle into 0..360.
            const int f[3] = {HueRamp(h + 120 > 360 ? h - 240 : h + 120), HueRamp(h), HueRamp(h - 120 < 0 ? h + 240 : h - 120)};
            auto flat = [](int v) { return v == 0 || v == 60; };
            const int slope = !flat(f[0]) ? f[0] : (!flat(f[1]) ? f[1] : f[2]);
            uint32_t atM2 = 0, onSlope = 0;
            for (int c = 0; c < 3; ++c) {
                const uint32_t mask = 0xFFu << (16 - 8 * c);
                if (f[c] == 60)
                    atM2 |= mask;
                else if (f[c] != 0)
                    onSlope |= mask;
            }
            AtM2[size_t(h0)] = atM2;
            Slope[size_t(h0)] = onSlope | uint32_t(flat(slope) ? 0 : slope) << 24;
        }
    }

    // The hue of (r, g, b) before the shift.
    int Hue(int r, int g, int b, int mx, int mn) const
    {
        const int d = mx - mn;
        if (d == 0)
            return 0;
        int n, offset;
        if (r == mx) {
            n = g - b;
            offset = 0;
        } else if (g == mx) {
            n = b - r;
            offset = 120;
        } else {
            n = r - g;
            offset = 240;
        }
        const int q = Step[d * 256 + std::abs(n)];
        if (q == kTie)
            return ExactHue(r, g, b);
        // A negative hue in the red sector is taken round the circle, even when it rounds to 0.
        return n >= 0 ? offset + q : (offset == 0 ? 360 - q : offset - q);
    }

    TColor32 Pixel(TColor32 c) const
    {
        const int r = RedComponent(c), g = GreenComponent(c), b = BlueComponent(c);
        const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
        const size_t h = size_t(Hue(r, g, b, mx, mn));
        const size_t t = size_t(ToneIndex(mx, mn));
        const uint32_t c1 = (Flat[t] & 0xFF) * 0x010101u, c2 = (Flat[t] >> 8) * 0x010101u;
        const uint32_t atM2 = AtM2[h], slope = Slope[h] & 0xFFFFFFu;
        uint32_t out = (c & 0xFF000000u) | (c1 & ~(atM2 | slope)) | (c2 & atM2);
        if (slope) {
            const float v = float(M1[t] + (double(M2[t]) - M1[t]) * int(Slope[h] >> 24) / 60);
            out |= uint32_t(RoundClamp(0, 255, 255.0 * v)) * 0x010101u & slope;
        }
        return out;
    }

    void Row(const TColor32* s, TColor32* d, int n) const
    {
        for (int x = 0; x < n; ++x)
            d[x] = Pixel(s[x]);
    }
};

// The same, eight pixels at a time in AVX2 registers where the processor has it: the same
// integer steps, and the slope's sum in the same double operations, so the same pixels.
VIRELDO_AVX2_BEGIN
namespace avx2 {

// Round(255 x float(M1 + (M2 - M1) x F / 60)) for four lanes.
inline __m128i SlopeChannel(__m128 m1, __m128 m2, __m128i f)
{
    const __m256d M1 = _mm256_cvtps_pd(m1);
    const __m256d D = _mm256_sub_pd(_mm256_cvtps_pd(m2), M1);
    const __m256d v = _mm256_add_pd(M1, _mm256_div_pd(_mm256_mul_pd(D, _mm256_cvtepi32_pd(f)), _mm256_set1_pd(60.0)));
    __m256d w = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_cvtpd_ps(v)), _mm256_set1_pd(255.0));
    w = _mm256_min_pd(_mm256_max_pd(w, _mm256_setzero_pd()), _mm256_set1_pd(255.0));
    return _mm256_cvttpd_epi32(_mm256_round_pd(w, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
}

void Row(const THlsPlan& P, const TColor32* s, TColor32* d, int n)
{
    const __m256i ff = _mm256_set1_epi32(0xFF);
    const __m256i spread = _mm256_set1_epi32(0x010101);
    const __m256i zero = _mm256_setzero_si256();
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x));
        const __m256i r = _mm256_and_si256(_mm256_srli_epi32(p, 16), ff);
        const __m256i g = _mm256_and_si256(_mm256_srli_epi32(p, 8), ff);
        const __m256i b = _mm256_and_si256(p, ff);
        const __m256i mx = _mm256_max_epi32(r, _mm256_max_epi32(g, b));
        const __m256i mn = _mm256_min_epi32(r, _mm256_min_epi32(g, b));
        // The hue: sector, difference and the step table; a grey reads entry 0.
        const __m256i isR = _mm256_cmpeq_epi32(r, mx);
        const __m256i isG = _mm256_andnot_si256(isR, _mm256_cmpeq_epi32(g, mx));
        __m256i diff = _mm256_blendv_epi8(_mm256_sub_epi32(r, g), _mm256_sub_epi32(b, r), isG);
        diff = _mm256_blendv_epi8(diff, _mm256_sub_epi32(g, b), isR);
        __m256i offset = _mm256_blendv_epi8(_mm256_set1_epi32(240), _mm256_set1_epi32(120), isG);
        offset = _mm256_andnot_si256(isR, offset);
        const __m256i stepAt = _mm256_add_epi32(_mm256_slli_epi32(_mm256_sub_epi32(mx, mn), 8), _mm256_abs_epi32(diff));
        const __m256i q =
            _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(P.Step), stepAt, 1), ff);
        const __m256i tie = _mm256_cmpeq_epi32(q, ff);
        const __m256i down = _mm256_blendv_epi8(_mm256_sub_epi32(offset, q),
                                                _mm256_sub_epi32(_mm256_set1_epi32(360), q),
                                                _mm256_cmpeq_epi32(offset, zero));
        __m256i h = _mm256_blendv_epi8(_mm256_add_epi32(offset, q), down, _mm256_cmpgt_epi32(zero, diff));
        h = _mm256_andnot_si256(tie, h); // taken the long way below
        const __m256i atM2 = _mm256_i32gather_epi32(reinterpret_cast<const int*>(P.AtM2.data()), h, 4);
        const __m256i slopeInfo = _mm256_i32gather_epi32(reinterpret_cast<const int*>(P.Slope.data()), h, 4);
        const __m256i slope = _mm256_and_si256(slopeInfo, _mm256_set1_epi32(0xFFFFFF));
        // The tone: M1, M2 and their rounded channels.
        const __m256i t = _mm256_add_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(mx, _mm256_add_epi32(mx, _mm256_set1_epi32(1))), 1), mn);
        const __m256i flat = _mm256_i32gather_epi32(reinterpret_cast<const int*>(P.Flat.data()), t, 4);
        const __m256i c1 = _mm256_mullo_epi32(_mm256_and_si256(flat, ff), spread);
        const __m256i c2 = _mm256_mullo_epi32(_mm256_srli_epi32(flat, 8), spread);
        __m256i out = _mm256_or_si256(_mm256_and_si256(p, _mm256_set1_epi32(int(0xFF000000u))),
                                      _mm256_andnot_si256(_mm256_or_si256(atM2, slope), c1));
        out = _mm256_or_si256(out, _mm256_and_si256(c2, atM2));
        if (!_mm256_testz_si256(slope, slope)) {
            const __m256 m1 = _mm256_i32gather_ps(P.M1.data(), t, 4);
            const __m256 m2 = _mm256_i32gather_ps(P.M2.data(), t, 4);
            const __m256i f = _mm256_srli_epi32(slopeInfo, 24);
            const __m128i lo = SlopeChannel(_mm256_castps256_ps128(m1), _mm256_castps256_ps128(m2), _mm256_castsi256_si128(f));
            const __m128i hi = SlopeChannel(_mm256_extractf128_ps(m1, 1), _mm256_extractf128_ps(m2, 1), _mm256_extracti128_si256(f, 1));
            const __m256i cs = _mm256_mullo_epi32(_mm256_set_m128i(hi, lo), spread);
            out = _mm256_or_si256(out, _mm256_and_si256(cs, slope));
        }
        const int ties = _mm256_movemask_ps(_mm256_castsi256_ps(tie));
        if (ties == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), out);
            continue;
        }
        // s may be d: keep the pixels before writing over them.
        alignas(32) TColor32 in[8], res[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(in), p);
        _mm256_store_si256(reinterpret_cast<__m256i*>(res), out);
        for (int i = 0; i < 8; ++i)
            d[x + i] = ties & (1 << i) ? P.Pixel(in[i]) : res[i];
    }
    P.Row(s + x, d + x, n - x);
}

} // namespace avx2
VIRELDO_AVX2_END

} // namespace

void HlsShiftPass(const TBitmap32& Src, TBitmap32& Dst, const TChannelTable* Map, int Hue, int Lightness,
                  int Saturation)
{
    if (Src.Empty())
        return;
    const THlsPlan plan(Hue, Lightness, Saturation);
    const bool vector = HasAvx2();
    const int w = Src.Width();
    ParallelRows(
        Src.Height(), w,
        [&](int y0, int y1) {
            std::vector<TColor32> mapped(Map ? size_t(w) : 0);
            for (int y = y0; y < y1; ++y) {
                const TColor32* sp = Src.ScanLine(y);
                if (Map) {
                    for (int x = 0; x < w; ++x) {
                        const TColor32 c = sp[x];
                        mapped[size_t(x)] = (c & 0xFF000000u) | TColor32(Map[0][(c >> 16) & 0xFF]) << 16 |
                                            TColor32(Map[1][(c >> 8) & 0xFF]) << 8 | Map[2][c & 0xFF];
                    }
                    sp = mapped.data();
                }
                if (vector)
                    avx2::Row(plan, sp, Dst.ScanLine(y), w);
                else
                    plan.Row(sp, Dst.ScanLine(y), w);
            }
        },
        int64_t(1) << 16);
    Dst.Changed();
}
