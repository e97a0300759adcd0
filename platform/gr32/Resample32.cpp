#include "Resample32.h"
#include "CpuFeatures.h"
#include "StretchRows.h"
#include "Blend32.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#if defined(__SSE2__) && !defined(VIRELDO_GR32_SCALAR)
#include <immintrin.h>
#define VIRELDO_GR32_AVX2 1
#endif

std::unique_ptr<TCustomResampler> MakeResampler(TResamplerCode code)
{
    if (uint8_t(code) > uint8_t(TResamplerCode::Lanczos))
        return nullptr;
    return std::make_unique<TCustomResampler>(code);
}

namespace {

// Weights are 14-bit fixed point; each target pixel's weights sum to exactly 1 << 14, so a
// constant source gives that constant back exactly.
constexpr int kWeightBits = 14;
constexpr int32_t kWeightOne = 1 << kWeightBits;
// The row pass keeps 6 fractional bits (value * 64) for the column pass.
constexpr int kRowShift = kWeightBits - 6;
constexpr int kColShift = kWeightBits + 6;
constexpr int32_t kMidMin = -64 * 255;
constexpr int32_t kMidMax = 64 * 510;

// One target pixel's taps along one axis: source indices first .. first + count - 1 (relative to
// the source rectangle), their weights at weights[offset ...].
struct Contrib {
    int first = 0;
    int count = 0;
    int offset = 0;
};

struct AxisWeights {
    std::vector<Contrib> contribs;
    std::vector<int32_t> weights;
    int maxCount = 0;
};

double Sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    x *= std::numbers::pi;
    return std::sin(x) / x;
}

// The cosine kernel, tabulated over [0, 1] and read with linear interpolation.
class CosineTable {
public:
    CosineTable()
    {
        for (int i = 0; i <= kSize; ++i)
            table_[size_t(i)] = (1.0 + std::cos(std::numbers::pi * i / kSize)) / 2.0;
    }
    double operator()(double x) const
    {
        x = std::fabs(x);
        if (x >= 1.0)
            return 0.0;
        const double pos = x * kSize;
        const int i = int(pos);
        const double f = pos - i;
        return table_[size_t(i)] * (1.0 - f) + table_[size_t(i) + 1] * f;
    }

private:
    static constexpr int kSize = 512;
    std::array<double, kSize + 1> table_{};
};

double Kernel(TResamplerCode code, double x)
{
    static const CosineTable cosine;
    const double ax = std::fabs(x);
    switch (code) {
    case TResamplerCode::Lanczos:
        return ax < 3.0 ? Sinc(x) * Sinc(x / 3.0) : 0.0;
    case TResamplerCode::Cosine:
        return cosine(x);
    default: // tent: linear, and draft when enlarging
        return ax < 1.0 ? 1.0 - ax : 0.0;
    }
}

double Radius(TResamplerCode code) { return code == TResamplerCode::Lanczos ? 3.0 : 1.0; }

// Turns the real weights of one target pixel into fixed point that sums to exactly kWeightOne,
// trimming zero taps at the end. Leading taps stay, so `first` never goes backwards from one
// target pixel to the next (the row ring of StretchTransfer relies on it).
void AddContrib(AxisWeights& axis, int first, std::vector<double>& w)
{
    double sum = 0;
    for (double v : w)
        sum += v;
    std::vector<int32_t> fixed(w.size());
    if (!(std::fabs(sum) > 1e-12)) {
        // Cannot happen for these kernels (the nearest tap always weighs); fall back to that tap.
        std::fill(fixed.begin(), fixed.end(), 0);
        fixed[w.size() / 2] = kWeightOne;
    } else {
        int32_t total = 0;
        size_t largest = 0;
        for (size_t i = 0; i < w.size(); ++i) {
            fixed[i] = int32_t(std::lround(w[i] / sum * kWeightOne));
            total += fixed[i];
            if (fixed[i] > fixed[largest])
                largest = i;
        }
        fixed[largest] += kWeightOne - total;
        // The passes multiply in 16 bits; a window so lopsided that a weight leaves that range
        // falls back to its nearest tap.
        if (std::any_of(fixed.begin(), fixed.end(), [](int32_t v) { return v > 32767 || v < -32768; })) {
            std::fill(fixed.begin(), fixed.end(), 0);
            fixed[largest] = kWeightOne;
        }
    }
    const size_t lo = 0;
    size_t hi = fixed.size();
    while (hi > lo + 1 && fixed[hi - 1] == 0)
        --hi;
    Contrib c;
    c.first = first + int(lo);
    c.count = int(hi - lo);
    c.offset = int(axis.weights.size());
    axis.weights.insert(axis.weights.end(), fixed.begin() + std::ptrdiff_t(lo), fixed.begin() + std::ptrdiff_t(hi));
    axis.contribs.push_back(c);
    axis.maxCount = std::max(axis.maxCount, c.count);
}

// Weights for target pixels from .. to - 1 of a target run of dstLen pixels that shows srcLen
// source pixels.
AxisWeights BuildAxis(TResamplerCode code, int srcLen, int dstLen, int from, int to)
{
    AxisWeights axis;
    axis.contribs.reserve(size_t(to - from));
    const double scale = double(srcLen) / double(dstLen);
    std::vector<double> w;
    for (int i = from; i < to; ++i) {
        const double center = (i + 0.5) * scale;
        w.clear();
        int first;
        if (code == TResamplerCode::Draft && scale > 1.0) {
            // Box: each source pixel weighs by how much of it the target footprint covers.
            const double lo = std::max(0.0, center - scale / 2);
            const double hi = std::min(double(srcLen), center + scale / 2);
            first = std::clamp(int(std::floor(lo)), 0, srcLen - 1);
            const int last = std::clamp(int(std::ceil(hi)) - 1, first, srcLen - 1);
            for (int j = first; j <= last; ++j)
                w.push_back(std::max(0.0, std::min(hi, j + 1.0) - std::max(lo, double(j))));
        } else {
            const double fs = std::max(scale, 1.0);
            const double support = Radius(code) * fs;
            first = std::max(0, int(std::floor(center - support)));
            const int last = std::min(srcLen - 1, int(std::ceil(center + support)));
            for (int j = first; j <= last; ++j)
                w.push_back(Kernel(code, (j + 0.5 - center) / fs));
        }
        AddContrib(axis, first, w);
    }
    return axis;
}

// BuildAxis through a small cache of each thread's last results: building weights costs a kernel
// value and a rounding a tap, more than a small stretch itself, and a folder's thumbnails ask for
// the same few axes again and again (every dHash reduces the thumbnail size to 9 x 8). The
// weights depend on nothing but the arguments, so a cached axis is the one BuildAxis would build.
const AxisWeights& CachedAxis(TResamplerCode code, int srcLen, int dstLen, int from, int to)
{
    struct TEntry {
        TResamplerCode code;
        int srcLen, dstLen, from, to;
        AxisWeights axis;
    };
    constexpr size_t kEntries = 4;
    thread_local std::array<TEntry, kEntries> cache{};
    thread_local size_t used = 0, next = 0;
    for (size_t i = 0; i < used; ++i) {
        const TEntry& e = cache[i];
        if (e.code == code && e.srcLen == srcLen && e.dstLen == dstLen && e.from == from && e.to == to)
            return e.axis;
    }
    const size_t slot = next;
    cache[slot] = TEntry{code, srcLen, dstLen, from, to, BuildAxis(code, srcLen, dstLen, from, to)};
    next = (slot + 1) % kEntries;
    used = std::max(used, slot + 1);
    return cache[slot].axis;
}

inline int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Colours weighted by alpha while filtering; an opaque pixel is its own premultiplied form.
inline TColor32 Premultiply(TColor32 c)
{
    const uint32_t a = c >> 24;
    if (a == 255)
        return c;
    if (a == 0)
        return 0;
    return (a << 24) | (Div255(((c >> 16) & 0xFF) * a) << 16) | (Div255(((c >> 8) & 0xFF) * a) << 8) |
           Div255((c & 0xFF) * a);
}

// Back from premultiplied: colours cannot exceed alpha; alpha 0 is transparent black.
inline TColor32 Unpremultiply(uint32_t b, uint32_t g, uint32_t r, uint32_t a)
{
    if (a == 255)
        return 0xFF000000u | (r << 16) | (g << 8) | b;
    if (a == 0)
        return 0;
    b = (std::min(b, a) * 255 + a / 2) / a;
    g = (std::min(g, a) * 255 + a / 2) / a;
    r = (std::min(r, a) * 255 + a / 2) / a;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

inline void Put(TColor32* d, TColor32 c, TDrawMode mode, uint8_t master)
{
    *d = mode == TDrawMode::dmOpaque ? c : BlendRegEx(c, *d, master);
}

void StretchNearest(TBitmap32& dst, const TRect& dstRect, const TRect& clip, const TBitmap32& src, const TRect& srcRect,
                    TDrawMode mode, uint8_t master)
{
    const int64_t sw = srcRect.Width(), sh = srcRect.Height();
    const int64_t dw = dstRect.Width(), dh = dstRect.Height();
    std::vector<int> xs(size_t(clip.Width()));
    for (int x = clip.Left; x < clip.Right; ++x) {
        const int64_t i = x - dstRect.Left;
        xs[size_t(x - clip.Left)] = srcRect.Left + int(std::min(sw - 1, ((2 * i + 1) * sw) / (2 * dw)));
    }
    for (int y = clip.Top; y < clip.Bottom; ++y) {
        const int64_t i = y - dstRect.Top;
        const int sy = srcRect.Top + int(std::min(sh - 1, ((2 * i + 1) * sh) / (2 * dh)));
        const TColor32* s = src.ScanLine(sy);
        TColor32* d = dst.ScanLine(y) + clip.Left;
        for (size_t k = 0; k < xs.size(); ++k)
            Put(d + k, s[xs[k]], mode, master);
    }
}

// True when none of the n pixels has alpha below 255.
bool Opaque(const TColor32* p, int n)
{
    TColor32 all = 0xFFFFFFFFu;
    for (int i = 0; i < n; ++i)
        all &= p[i];
    return (all >> 24) == 0xFF;
}

// Adds n pixels of one source row to the channel sums of their columns (B, G, R, A per column).
void AddOpaqueRow(const TColor32* s, int n, uint32_t* sums)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(s);
    for (size_t i = 0; i < size_t(n) * 4; ++i)
        sums[i] += bytes[i];
}

void AddPremultipliedRow(const TColor32* s, int n, uint32_t* sums)
{
    for (int x = 0; x < n; ++x, sums += 4) {
        const TColor32 p = Premultiply(s[x]);
        sums[0] += p & 0xFFu;
        sums[1] += (p >> 8) & 0xFFu;
        sums[2] += (p >> 16) & 0xFFu;
        sums[3] += p >> 24;
    }
}

// Where span i of n spans over len source pixels starts (n <= len): i * len / n rounded, mirrored
// for the right half so that a mirrored source gives mirrored spans. Every span is >= 1 pixel.
int64_t SpanStart(int64_t i, int64_t len, int64_t n)
{
    if (2 * i <= n)
        return (2 * i * len + n) / (2 * n);
    return len - (2 * (n - i) * len + n) / (2 * n);
}

// Exact division of the channel sums by a span's pixel count without a division per pixel:
// q = (x * Mul) >> Shift equals x / n for every x below 256 n (Mul = ceil(2^Shift / n) with
// 2^Shift >= 256 n^2 leaves an error below 1 / n). Counts too large for a 64-bit product divide.
struct TReciprocal {
    uint64_t Mul = 0;
    uint64_t Half = 0;
    uint64_t Count = 1;
    int Shift = 0;
    bool Divide = false;

    explicit TReciprocal(uint64_t n) : Half(n / 2), Count(n)
    {
        const int bits = std::bit_width(n);
        Shift = 8 + 2 * bits;
        Divide = Shift > 54;
        if (!Divide)
            Mul = ((uint64_t(1) << Shift) + n - 1) / n;
    }
    // The rounded average of Sum, a sum of Count values of 0 .. 255.
    uint32_t Average(uint64_t Sum) const
    {
        return Divide ? uint32_t((Sum + Half) / Count) : uint32_t(((Sum + Half) * Mul) >> Shift);
    }
};

#ifdef VIRELDO_GR32_AVX2
// Spans of fewer pixels than this are averaged in single floats: the sum and half the count are
// exact, the product with 1 / n is within 2^-15 of the quotient, and a bias of 2^-14 before
// truncating gives the rounded average exactly as the integer division does as long as no
// quotient's fraction comes within 2^-12 of the next whole number, which n < 4096 guarantees.
constexpr int64_t kFloatAverageLimit = 4096;

// One target row of the box filter from the column sums (B, G, R, A per source column): each
// target pixel adds the columns of its span and divides by the span's pixel count, four channels
// at once.
void AverageSpans(const uint32_t* sums, const int* spanAt, const uint32_t* widthClass, int minWidth, int maxWidth,
                  int rows, int outW, TColor32* d, TDrawMode mode, uint8_t master)
{
    std::array<float, 64> inverse, half;
    std::vector<float> inverseMore, halfMore;
    const int classes = maxWidth - minWidth + 1;
    float* inv = inverse.data();
    float* hal = half.data();
    if (classes > int(inverse.size())) {
        inverseMore.resize(size_t(classes));
        halfMore.resize(size_t(classes));
        inv = inverseMore.data();
        hal = halfMore.data();
    }
    for (int k = 0; k < classes; ++k) {
        const int n = (minWidth + k) * rows;
        inv[k] = 1.0f / float(n);
        hal[k] = float(n / 2);
    }
    const __m128 bias = _mm_set1_ps(1.0f / 16384.0f);
    for (int x = 0; x < outW; ++x) {
        const uint32_t k = widthClass[x];
        const uint32_t* c = sums + spanAt[x];
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
        for (uint32_t j = 1; j < k + uint32_t(minWidth); ++j)
            v = _mm_add_epi32(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 4 * j)));
        const __m128 q = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(v), _mm_set1_ps(hal[k])), _mm_set1_ps(inv[k])), bias);
        __m128i b = _mm_cvttps_epi32(q);
        b = _mm_packs_epi32(b, b);
        b = _mm_packus_epi16(b, b);
        TColor32 out = TColor32(_mm_cvtsi128_si32(b));
        if ((out >> 24) != 0xFF)
            out = Unpremultiply(out & 0xFF, (out >> 8) & 0xFF, (out >> 16) & 0xFF, out >> 24);
        if (mode == TDrawMode::dmOpaque)
            d[x] = out;
        else
            Put(d + x, out, mode, master);
    }
}

// One target row of the box filter from a single opaque source row: a span of one pixel is that
// pixel, one of two their rounded average (what the division gives), longer ones are summed.
void AverageSpansOfRow(const TColor32* s, const int* x0, int outW, TColor32* d, TDrawMode mode, uint8_t master)
{
    const __m128 bias = _mm_set1_ps(1.0f / 16384.0f);
    const __m128i zero = _mm_setzero_si128();
    for (int x = 0; x < outW; ++x) {
        const int first = x0[x], width = x0[x + 1] - first;
        TColor32 out;
        if (width == 1) {
            out = s[first];
        } else if (width == 2) {
            out = TColor32(_mm_cvtsi128_si32(
                _mm_avg_epu8(_mm_cvtsi32_si128(int(s[first])), _mm_cvtsi32_si128(int(s[first + 1])))));
        } else {
            __m128i v = zero;
            for (int j = 0; j < width; ++j)
                v = _mm_add_epi32(v, _mm_unpacklo_epi16(
                                         _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(s[first + j])), zero), zero));
            const __m128 q = _mm_add_ps(
                _mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(v), _mm_set1_ps(float(width / 2))), _mm_set1_ps(1.0f / float(width))),
                bias);
            __m128i b = _mm_cvttps_epi32(q);
            b = _mm_packs_epi32(b, b);
            out = TColor32(_mm_cvtsi128_si32(_mm_packus_epi16(b, b)));
        }
        if (mode == TDrawMode::dmOpaque)
            d[x] = out;
        else
            Put(d + x, out, mode, master);
    }
}
#endif

#ifdef VIRELDO_GR32_AVX2
VIRELDO_AVX2_BEGIN
namespace avx2 {

// AverageSmallSpans below, written straight into d eight target pixels at a time (the spans'
// first and last columns of both rows gathered): the same sums and rounding. Gives how many
// target pixels it wrote (a multiple of eight); the rest is the caller's.
int AverageSmallSpans(const TColor32* r0, const TColor32* r1, const int* x0, int outW, TColor32* d)
{
    const int* row0 = reinterpret_cast<const int*>(r0);
    const int* row1 = reinterpret_cast<const int*>(r1);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i two = _mm256_set1_epi16(2);
    const __m256i zero = _mm256_setzero_si256();
    int x = 0;
    for (; x + 8 <= outW; x += 8) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x0 + x));
        const __m256i last = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x0 + x + 1)), one);
        const __m256i a = _mm256_i32gather_epi32(row0, first, 4);
        const __m256i b = _mm256_i32gather_epi32(row0, last, 4);
        const __m256i c = _mm256_i32gather_epi32(row1, first, 4);
        const __m256i e = _mm256_i32gather_epi32(row1, last, 4);
        // Per 128-bit half: lo holds its first two pixels' channels in 16 bits, hi the other two.
        __m256i lo = _mm256_add_epi16(_mm256_add_epi16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero)),
                                      _mm256_add_epi16(_mm256_unpacklo_epi8(c, zero), _mm256_unpacklo_epi8(e, zero)));
        __m256i hi = _mm256_add_epi16(_mm256_add_epi16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero)),
                                      _mm256_add_epi16(_mm256_unpackhi_epi8(c, zero), _mm256_unpackhi_epi8(e, zero)));
        lo = _mm256_srli_epi16(_mm256_add_epi16(lo, two), 2);
        hi = _mm256_srli_epi16(_mm256_add_epi16(hi, two), 2);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), _mm256_packus_epi16(lo, hi));
    }
    return x;
}

} // namespace avx2
VIRELDO_AVX2_END
#endif

// One target row of the box filter where every span is at most 2 x 2 pixels (a source less than
// twice the target), from opaque source rows r0 and r1 (the same row for a span one pixel high).
// A span one pixel wide or high counts its pixels twice, so every span sums four pixels:
// (sum + 2) >> 2 is then exactly the rounded average of the span's own one, two or four pixels.
void AverageSmallSpans(const TColor32* r0, const TColor32* r1, const int* x0, int outW, TColor32* d, TDrawMode mode,
                       uint8_t master)
{
    int from = 0;
#ifdef VIRELDO_GR32_AVX2
    if (mode == TDrawMode::dmOpaque && HasAvx2())
        from = avx2::AverageSmallSpans(r0, r1, x0, outW, d);
#endif
    for (int x = from; x < outW; ++x) {
        const int first = x0[x], last = x0[x + 1] - 1;
        TColor32 out;
#if defined(__SSE2__) && !defined(VIRELDO_GR32_SCALAR)
        const __m128i zero = _mm_setzero_si128();
        const __m128i top = _mm_unpacklo_epi8(
            _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(r0[first])), _mm_cvtsi32_si128(int(r0[last]))), zero);
        const __m128i bottom = _mm_unpacklo_epi8(
            _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(r1[first])), _mm_cvtsi32_si128(int(r1[last]))), zero);
        __m128i sum = _mm_add_epi16(top, bottom);
        sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
        sum = _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(2)), 2);
        out = TColor32(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
#else
        out = 0;
        for (int ch = 0; ch < 32; ch += 8) {
            const uint32_t sum = ((r0[first] >> ch) & 0xFF) + ((r0[last] >> ch) & 0xFF) + ((r1[first] >> ch) & 0xFF) +
                                 ((r1[last] >> ch) & 0xFF);
            out |= ((sum + 2) >> 2) << ch;
        }
#endif
        if (mode == TDrawMode::dmOpaque)
            d[x] = out;
        else
            Put(d + x, out, mode, master);
    }
}

// Draft reduction in both directions: each target pixel is the plain average of the whole source
// pixels in its span (about i * sw / dw to (i + 1) * sw / dw) along each axis. Every source pixel is read
// once and only added, so this is the cheapest filter that still sees every pixel.
void StretchBox(TBitmap32& dst, const TRect& dstRect, const TRect& clip, const TBitmap32& src, const TRect& srcRect,
                TDrawMode mode, uint8_t master)
{
    const int64_t sw = srcRect.Width(), sh = srcRect.Height();
    const int64_t dw = dstRect.Width(), dh = dstRect.Height();
    const int outW = clip.Width();
    std::vector<int> x0(size_t(outW) + 1);
    for (int x = 0; x <= outW; ++x)
        x0[size_t(x)] = srcRect.Left + int(SpanStart(x + clip.Left - dstRect.Left, sw, dw));
    // The spans' widths take a few values only: each column keeps which, and every target row
    // works out the reciprocals of those widths times its own height.
    int minWidth = x0[1] - x0[0], maxWidth = minWidth;
    for (int x = 1; x < outW; ++x) {
        minWidth = std::min(minWidth, x0[size_t(x) + 1] - x0[size_t(x)]);
        maxWidth = std::max(maxWidth, x0[size_t(x) + 1] - x0[size_t(x)]);
    }
    std::vector<uint32_t> widthClass(static_cast<size_t>(outW));
    for (int x = 0; x < outW; ++x)
        widthClass[size_t(x)] = uint32_t(x0[size_t(x) + 1] - x0[size_t(x)] - minWidth);
    std::vector<TReciprocal> reciprocals;
    reciprocals.reserve(size_t(maxWidth - minWidth) + 1);
    // Each target row first sums its source rows per column (a loop the compiler vectorises),
    // then each target pixel adds its span's columns.
    const int colFirst = x0.front(), cols = x0.back() - x0.front();
    std::vector<uint32_t> sums(size_t(cols) * 4);
    std::vector<int> spanAt(static_cast<size_t>(outW));
    for (int x = 0; x < outW; ++x)
        spanAt[size_t(x)] = 4 * (x0[size_t(x)] - colFirst);
    const bool opaqueMode = mode == TDrawMode::dmOpaque;
    // Whether each source row's columns are opaque, looked at once (neighbouring target rows of
    // small spans share their source rows): -1 not yet known.
    std::vector<int8_t> rowOpaque(size_t(sh), -1);
    auto opaqueRow = [&](int sy) {
        int8_t& known = rowOpaque[size_t(sy - srcRect.Top)];
        if (known < 0)
            known = Opaque(src.ScanLine(sy) + colFirst, cols) ? 1 : 0;
        return known == 1;
    };
    for (int y = clip.Top; y < clip.Bottom; ++y) {
        const int64_t i = y - dstRect.Top;
        const int y0 = srcRect.Top + int(SpanStart(i, sh, dh));
        const int y1 = srcRect.Top + int(SpanStart(i + 1, sh, dh));
        TColor32* d = dst.ScanLine(y) + clip.Left;
        // Spans of at most 2 x 2 pixels over opaque rows (most pictures too small to decode at a
        // reduced scale) need no sums.
        if (maxWidth <= 2 && y1 - y0 <= 2 && opaqueRow(y0) && (y1 - y0 == 1 || opaqueRow(y1 - 1))) {
            AverageSmallSpans(src.ScanLine(y0), src.ScanLine(y1 - 1), x0.data(), outW, d, mode, master);
            continue;
        }
#ifdef VIRELDO_GR32_AVX2
        // A target row from a single opaque source row (most rows when the source is less than
        // twice the target's size) averages its spans straight from that row.
        if (y1 - y0 == 1 && maxWidth < kFloatAverageLimit && opaqueRow(y0)) {
            AverageSpansOfRow(src.ScanLine(y0), x0.data(), outW, d, mode, master);
            continue;
        }
#endif
        std::fill(sums.begin(), sums.end(), 0u);
        for (int sy = y0; sy < y1; ++sy) {
            const TColor32* s = src.ScanLine(sy) + colFirst;
            if (opaqueRow(sy))
                AddOpaqueRow(s, cols, sums.data());
            else
                AddPremultipliedRow(s, cols, sums.data());
        }
#ifdef VIRELDO_GR32_AVX2
        if (int64_t(maxWidth) * (y1 - y0) < kFloatAverageLimit) {
            AverageSpans(sums.data(), spanAt.data(), widthClass.data(), minWidth, maxWidth, y1 - y0, outW, d, mode,
                         master);
            continue;
        }
#endif
        reciprocals.clear();
        for (int w = minWidth; w <= maxWidth; ++w)
            reciprocals.emplace_back(uint64_t(w) * uint64_t(y1 - y0));
        for (int x = 0; x < outW; ++x) {
            const uint32_t widthIndex = widthClass[size_t(x)];
            const TReciprocal& n = reciprocals[widthIndex];
            const uint32_t* c = sums.data() + spanAt[size_t(x)];
            uint64_t sb = c[0], sg = c[1], sr = c[2], sa = c[3];
            for (uint32_t k = 1; k < widthIndex + uint32_t(minWidth); ++k) {
                c += 4;
                sb += c[0];
                sg += c[1];
                sr += c[2];
                sa += c[3];
            }
            const TColor32 out = Unpremultiply(n.Average(sb), n.Average(sg), n.Average(sr), n.Average(sa));
            if (opaqueMode)
                d[x] = out;
            else
                Put(d + x, out, mode, master);
        }
    }
}

// The row pass result: 4 channels (B, G, R, A) of int16, value * 64, per target column.
struct Mid {
    int16_t c[4];
};

// Weights of one target pixel as pairs packed for a 16-bit multiply-add: low half the even tap,
// high half the odd one (0 when the count is odd). With Uniform, every target pixel gets that many
// pairs, the missing ones 0.
std::vector<int32_t> PairWeights(const AxisWeights& axis, std::vector<int>& offsets, int Uniform = 0)
{
    std::vector<int32_t> pairs;
    offsets.clear();
    for (const Contrib& c : axis.contribs) {
        offsets.push_back(int(pairs.size()));
        const int32_t* w = axis.weights.data() + c.offset;
        for (int k = 0; k < c.count; k += 2) {
            const int32_t lo = w[k], hi = k + 1 < c.count ? w[k + 1] : 0;
            pairs.push_back(int32_t((uint32_t(uint16_t(int16_t(hi))) << 16) | uint16_t(int16_t(lo))));
        }
        for (int k = (c.count + 1) / 2; k < Uniform; ++k)
            pairs.push_back(0);
    }
    return pairs;
}

// Row pass over one premultiplied source row (px[0] = source column colLo, one spare 0 pixel at
// the end for odd tap counts).
void RowPassBase(const AxisWeights& hx, const std::vector<int32_t>& pairs, const std::vector<int>& pairOffsets,
                 const TColor32* px, int colLo, Mid* out, int from, int outW)
{
    for (int x = from; x < outW; ++x) {
        const Contrib& c = hx.contribs[size_t(x)];
        const TColor32* p = px + (c.first - colLo);
        const int npairs = (c.count + 1) / 2;
        const int32_t* pw = pairs.data() + pairOffsets[size_t(x)];
#if defined(__SSE2__) && !defined(VIRELDO_GR32_SCALAR)
        const __m128i zero = _mm_setzero_si128();
        __m128i acc = _mm_set1_epi32(1 << (kRowShift - 1));
        for (int k = 0; k < npairs; ++k) {
            __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 2 * k));
            v = _mm_unpacklo_epi8(v, zero);                  // b0 g0 r0 a0 b1 g1 r1 a1
            v = _mm_unpacklo_epi16(v, _mm_srli_si128(v, 8)); // b0 b1 g0 g1 r0 r1 a0 a1
            acc = _mm_add_epi32(acc, _mm_madd_epi16(v, _mm_set1_epi32(pw[k])));
        }
        acc = _mm_srai_epi32(acc, kRowShift);
        __m128i v16 = _mm_packs_epi32(acc, acc);
        v16 = _mm_max_epi16(_mm_min_epi16(v16, _mm_set1_epi16(int16_t(kMidMax))), _mm_set1_epi16(int16_t(kMidMin)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), v16);
#else
        int32_t acc[4] = {1 << (kRowShift - 1), 1 << (kRowShift - 1), 1 << (kRowShift - 1), 1 << (kRowShift - 1)};
        for (int k = 0; k < npairs; ++k) {
            const int32_t w0 = int16_t(pw[k] & 0xFFFF), w1 = int16_t(uint32_t(pw[k]) >> 16);
            const TColor32 p0 = p[2 * k], p1 = p[2 * k + 1];
            for (int ch = 0; ch < 4; ++ch)
                acc[ch] += int32_t((p0 >> (8 * ch)) & 0xFF) * w0 + int32_t((p1 >> (8 * ch)) & 0xFF) * w1;
        }
        for (int ch = 0; ch < 4; ++ch)
            out[x].c[ch] = int16_t(Clamp(acc[ch] >> kRowShift, kMidMin, kMidMax));
#endif
    }
}

// Column pass: acc += rowA * wA + rowB * wB for every target column (outW rounded up to even).
void ColumnPairBase(const Mid* a, const Mid* b, int32_t packed, int32_t* acc, int outWEven)
{
#if defined(__SSE2__) && !defined(VIRELDO_GR32_SCALAR)
    const __m128i w = _mm_set1_epi32(packed);
    for (int x = 0; x < outWEven; x += 2) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        __m128i* out = reinterpret_cast<__m128i*>(acc + 4 * x);
        _mm_storeu_si128(out, _mm_add_epi32(_mm_loadu_si128(out), _mm_madd_epi16(_mm_unpacklo_epi16(va, vb), w)));
        _mm_storeu_si128(out + 1,
                         _mm_add_epi32(_mm_loadu_si128(out + 1), _mm_madd_epi16(_mm_unpackhi_epi16(va, vb), w)));
    }
#else
    const int32_t wa = int16_t(packed & 0xFFFF), wb = int16_t(uint32_t(packed) >> 16);
    for (int x = 0; x < outWEven; ++x)
        for (int ch = 0; ch < 4; ++ch)
            acc[4 * x + ch] += a[x].c[ch] * wa + b[x].c[ch] * wb;
#endif
}

#ifdef VIRELDO_GR32_AVX2
// The same two passes with twice the taps (rows) or pixels (columns) to an AVX2 register, where
// the processor has it. Integer sums in another order: the same values.
VIRELDO_AVX2_BEGIN
namespace avx2 {

// Every target pixel takes Quads groups of four taps (its pairs padded with 0 to that many).
template <int Fixed>
void RowPassQuads(const AxisWeights& hx, const std::vector<int32_t>& pairs, const std::vector<int>& pairOffsets,
                  const TColor32* px, int colLo, Mid* out, int from, int outW, int Quads)
{
    const int quads = Fixed > 0 ? Fixed : Quads;
    const Contrib* contribs = hx.contribs.data();
    const int32_t* pairData = pairs.data();
    const int* offsets = pairOffsets.data();
    // b0 g0 r0 a0 b1 g1 r1 a1 (16-bit, per 128-bit half) -> b0 b1 g0 g1 r0 r1 a0 a1.
    const __m256i order = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3,
                                           10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    const __m256i spreadPair = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    for (int x = from; x < outW; ++x) {
        const TColor32* p = px + (contribs[x].first - colLo);
        const int32_t* pw = pairData + offsets[x];
        __m256i acc2 = _mm256_setzero_si256();
        for (int q = 0; q < quads; ++q) {
            // Four taps: pixels 4q, 4q + 1 in the low half, 4q + 2, 4q + 3 in the high half.
            __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * q)));
            v = _mm256_shuffle_epi8(v, order);
            const __m256i w = _mm256_permutevar8x32_epi32(
                _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pw + 2 * q))), spreadPair);
            acc2 = _mm256_add_epi32(acc2, _mm256_madd_epi16(v, w));
        }
        __m128i acc = _mm_add_epi32(_mm256_castsi256_si128(acc2), _mm256_extracti128_si256(acc2, 1));
        acc = _mm_srai_epi32(_mm_add_epi32(acc, _mm_set1_epi32(1 << (kRowShift - 1))), kRowShift);
        __m128i v16 = _mm_packs_epi32(acc, acc);
        v16 = _mm_max_epi16(_mm_min_epi16(v16, _mm_set1_epi16(int16_t(kMidMax))), _mm_set1_epi16(int16_t(kMidMin)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), v16);
    }
}

void RowPass(const AxisWeights& hx, const std::vector<int32_t>& pairs, const std::vector<int>& pairOffsets,
             const TColor32* px, int colLo, Mid* out, int from, int outW, int Quads)
{
    switch (Quads) {
    case 1:
        return RowPassQuads<1>(hx, pairs, pairOffsets, px, colLo, out, from, outW, Quads);
    case 2:
        return RowPassQuads<2>(hx, pairs, pairOffsets, px, colLo, out, from, outW, Quads);
    case 3:
        return RowPassQuads<3>(hx, pairs, pairOffsets, px, colLo, out, from, outW, Quads);
    default:
        return RowPassQuads<0>(hx, pairs, pairOffsets, px, colLo, out, from, outW, Quads);
    }
}

void ColumnPair(const Mid* a, const Mid* b, int32_t packed, int32_t* acc, int outWEven)
{
    const __m256i w = _mm256_set1_epi32(packed);
    int x = 0;
    for (; x + 4 <= outWEven; x += 4) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x));
        // Per half: lo holds pixels x, x + 2 and hi pixels x + 1, x + 3.
        const __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(va, vb), w);
        const __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(va, vb), w);
        __m256i* out = reinterpret_cast<__m256i*>(acc + 4 * x);
        _mm256_storeu_si256(out, _mm256_add_epi32(_mm256_loadu_si256(out), _mm256_permute2x128_si256(lo, hi, 0x20)));
        _mm256_storeu_si256(out + 1,
                            _mm256_add_epi32(_mm256_loadu_si256(out + 1), _mm256_permute2x128_si256(lo, hi, 0x31)));
    }
    if (x < outWEven)
        ColumnPairBase(a + x, b + x, packed, acc + 4 * x, outWEven - x);
}

} // namespace avx2
VIRELDO_AVX2_END

#endif

// Row pass for target columns from .. outW - 1 (pairs padded to 2 Quads per target column).
void RowPass(const AxisWeights& hx, const std::vector<int32_t>& pairs, const std::vector<int>& pairOffsets,
             const TColor32* px, int colLo, Mid* out, int from, int outW, [[maybe_unused]] int Quads)
{
#ifdef VIRELDO_GR32_AVX2
    if (HasAvx2())
        return avx2::RowPass(hx, pairs, pairOffsets, px, colLo, out, from, outW, Quads);
#endif
    RowPassBase(hx, pairs, pairOffsets, px, colLo, out, from, outW);
}

void ColumnPair(const Mid* a, const Mid* b, int32_t packed, int32_t* acc, int outWEven)
{
#ifdef VIRELDO_GR32_AVX2
    if (HasAvx2())
        return avx2::ColumnPair(a, b, packed, acc, outWEven);
#endif
    ColumnPairBase(a, b, packed, acc, outWEven);
}

} // namespace

// The separable filter's state between calls: the weights, the ring of row-pass results and the
// next target row.
struct TStretchRows::TFilter {
    TBitmap32& dst;
    const TBitmap32& src;
    TRect srcRect, clip;
    TDrawMode mode;
    uint8_t master;
    int outW, outWEven;
    AxisWeights hx, hy;
    // Every target column's taps in groups of four (the vector row pass reads whole groups).
    int quads;
    std::vector<int> pairOffsets;
    std::vector<int32_t> pairs;
    int colLo, colHi;
    // Row-pass results for the source rows the current target row needs, in a ring: row r sits
    // in slot r % ringRows. Tap windows only move forward, so a row is overwritten only once no
    // later target row needs it.
    int ringRows;
    std::vector<Mid> ring;
    std::vector<int> slotRow;
    // The premultiplied source columns the taps reach, then 0s for the taps' last group.
    std::vector<TColor32> px;
    std::vector<int32_t> acc;
    int y;
    // Target columns below directW read an opaque source row where it lies (their taps' groups
    // stay inside the columns the taps reach); the rest read px from column tailFrom.
    int directW = 0, tailFrom = 0;

    TFilter(TBitmap32& d, const TRect& dstRect, const TBitmap32& s, const TRect& sRect, const TRect& c,
            TResamplerCode code, TDrawMode m, uint8_t ma)
        : dst(d), src(s), srcRect(sRect), clip(c), mode(m), master(ma), outW(c.Width()), outWEven(outW + (outW & 1)),
          hx(CachedAxis(code, sRect.Width(), dstRect.Width(), c.Left - dstRect.Left, c.Right - dstRect.Left)),
          hy(CachedAxis(code, sRect.Height(), dstRect.Height(), c.Top - dstRect.Top, c.Bottom - dstRect.Top)),
          quads((hx.maxCount + 3) / 4), pairs(PairWeights(hx, pairOffsets, 2 * quads)), colLo(hx.contribs.front().first),
          colHi(hx.contribs.back().first + hx.contribs.back().count), ringRows(hy.maxCount),
          ring(size_t(ringRows) * size_t(outWEven), Mid{{0, 0, 0, 0}}), slotRow(size_t(ringRows), -1),
          px(size_t(colHi - colLo) + 4 * size_t(quads), 0), acc(size_t(outWEven) * 4), y(c.Top)
    {
        while (directW < outW) {
            const Contrib& k = hx.contribs[size_t(directW)];
            if (k.first - colLo + 4 * quads > colHi - colLo)
                break;
            ++directW;
        }
        tailFrom = directW < outW ? hx.contribs[size_t(directW)].first - colLo : colHi - colLo;
    }

    const Mid* RowAt(int r)
    {
        const size_t slot = size_t(r % ringRows);
        Mid* row = ring.data() + slot * size_t(outWEven);
        if (slotRow[slot] != r) {
            const TColor32* s = src.ScanLine(srcRect.Top + r) + srcRect.Left + colLo;
            const int n = colHi - colLo;
            if (Opaque(s, n)) {
                RowPass(hx, pairs, pairOffsets, s, colLo, row, 0, directW, quads);
                std::memcpy(px.data() + tailFrom, s + tailFrom, size_t(n - tailFrom) * sizeof(TColor32));
                RowPass(hx, pairs, pairOffsets, px.data(), colLo, row, directW, outW, quads);
            } else {
                for (int x = 0; x < n; ++x)
                    px[size_t(x)] = Premultiply(s[x]);
                RowPass(hx, pairs, pairOffsets, px.data(), colLo, row, 0, outW, quads);
            }
            slotRow[slot] = r;
        }
        return row;
    }

    // Source rows (from the top of the source) that target row y needs.
    int RowsNeeded(int ty) const
    {
        const Contrib& cy = hy.contribs[size_t(ty - clip.Top)];
        return srcRect.Top + cy.first + cy.count;
    }

    void Row()
    {
        const Contrib& cy = hy.contribs[size_t(y - clip.Top)];
        const int32_t* wy = hy.weights.data() + cy.offset;
        std::fill(acc.begin(), acc.end(), 1 << (kColShift - 1));
        for (int k = 0; k < cy.count; k += 2) {
            const Mid* a = RowAt(cy.first + k);
            const bool pair = k + 1 < cy.count;
            const Mid* b = pair ? RowAt(cy.first + k + 1) : a;
            const int32_t wb = pair ? wy[k + 1] : 0;
            const int32_t packed = int32_t((uint32_t(uint16_t(int16_t(wb))) << 16) | uint16_t(int16_t(wy[k])));
            ColumnPair(a, b, packed, acc.data(), outWEven);
        }
        TColor32* d = dst.ScanLine(y) + clip.Left;
        for (int x = 0; x < outW; ++x) {
            const int32_t* v = acc.data() + 4 * x;
            const uint32_t b = uint32_t(Clamp(v[0] >> kColShift, 0, 255));
            const uint32_t g = uint32_t(Clamp(v[1] >> kColShift, 0, 255));
            const uint32_t r = uint32_t(Clamp(v[2] >> kColShift, 0, 255));
            const uint32_t a = uint32_t(Clamp(v[3] >> kColShift, 0, 255));
            Put(d + x, Unpremultiply(b, g, r, a), mode, master);
        }
        ++y;
    }
};

TStretchRows::TStretchRows(TBitmap32& dst, const TRect& dstRect, const TBitmap32& src, const TRect& srcRect,
                           TResamplerCode code, TDrawMode mode, uint8_t masterAlpha)
    : dst_(dst), dstRect_(dstRect), src_(src), srcRect_(srcRect), code_(code), mode_(mode), master_(masterAlpha)
{
    const TRect clip{std::max(dstRect.Left, 0), std::max(dstRect.Top, 0), std::min(dstRect.Right, dst.Width()),
                     std::min(dstRect.Bottom, dst.Height())};
    if (clip.IsEmpty() || srcRect.IsEmpty() || dstRect.IsEmpty()) {
        done_ = true;
        return;
    }
    const bool box =
        code == TResamplerCode::Draft && dstRect.Width() <= srcRect.Width() && dstRect.Height() <= srcRect.Height();
    if (code != TResamplerCode::Nearest && uint8_t(code) <= uint8_t(TResamplerCode::Lanczos) && !box)
        filter_ = std::make_unique<TFilter>(dst, dstRect, src, srcRect, clip, code, mode, masterAlpha);
}

TStretchRows::~TStretchRows() = default;

void TStretchRows::Advance(int SourceRowsReady)
{
    if (done_)
        return;
    if (!filter_) {
        // Nearest and the box reduction are drawn in one go, once the whole source is there.
        if (SourceRowsReady >= srcRect_.Bottom) {
            StretchTransfer(dst_, dstRect_, src_, srcRect_, code_, mode_, master_);
            done_ = true;
        }
        return;
    }
    TFilter& f = *filter_;
    while (f.y < f.clip.Bottom && f.RowsNeeded(f.y) <= SourceRowsReady)
        f.Row();
    done_ = f.y >= f.clip.Bottom;
}

void StretchTransfer(TBitmap32& dst, const TRect& dstRect, const TBitmap32& src, const TRect& srcRect,
                     TResamplerCode code, TDrawMode mode, uint8_t masterAlpha)
{
    TRect clip{std::max(dstRect.Left, 0), std::max(dstRect.Top, 0), std::min(dstRect.Right, dst.Width()),
               std::min(dstRect.Bottom, dst.Height())};
    if (clip.IsEmpty() || srcRect.IsEmpty() || dstRect.IsEmpty())
        return;
    if (code == TResamplerCode::Nearest || uint8_t(code) > uint8_t(TResamplerCode::Lanczos)) {
        StretchNearest(dst, dstRect, clip, src, srcRect, mode, masterAlpha);
        return;
    }
    if (code == TResamplerCode::Draft && dstRect.Width() <= srcRect.Width() && dstRect.Height() <= srcRect.Height()) {
        StretchBox(dst, dstRect, clip, src, srcRect, mode, masterAlpha);
        return;
    }

    TStretchRows rows(dst, dstRect, src, srcRect, code, mode, masterAlpha);
    rows.Advance(srcRect.Bottom);
}
