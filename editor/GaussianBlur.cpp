#include "GaussianBlur.h"

#include "CpuFeatures.h"
#include "TBitmap32.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include <immintrin.h>

namespace {

constexpr int MAX_SIZE = 100;

// Every sum below is taken in doubles in one fixed order (sample i - j for j = -Size..Size), as
// the definition does it, two channels to an SSE2 register: the pixels are the same bits as a
// channel-by-channel loop would give.

// A pixel's four channels as doubles: Lo (blue, green), Hi (red, alpha).
struct TPixelD {
    __m128d Lo, Hi;
};

inline TPixelD Expand(TColor32 c)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i v = _mm_cvtsi32_si128(int(c));
    v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero);
    return {_mm_cvtepi32_pd(v), _mm_cvtepi32_pd(_mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)))};
}

// RoundClamp(0, 255, v) of each channel of a weighted sum: the weights are positive, so v >= 0
// and only the top needs a limit (a hair above 255 can come from the weights' rounding). Adding
// and taking away 2^52 rounds halves to even.
inline TColor32 PackRounded(__m128d Lo, __m128d Hi)
{
    const __m128d top = _mm_set1_pd(255.0);
    const __m128d shift = _mm_set1_pd(4503599627370496.0);
    Lo = _mm_sub_pd(_mm_add_pd(_mm_min_pd(Lo, top), shift), shift);
    Hi = _mm_sub_pd(_mm_add_pd(_mm_min_pd(Hi, top), shift), shift);
    __m128i v = _mm_unpacklo_epi64(_mm_cvttpd_epi32(Lo), _mm_cvttpd_epi32(Hi));
    v = _mm_packs_epi32(v, v);
    v = _mm_packus_epi16(v, v);
    return TColor32(_mm_cvtsi128_si32(v));
}

// One weighted step of a sum: sum += w x p, channel by channel.
inline void Accumulate(__m128d& Lo, __m128d& Hi, __m128d W, __m128d PLo, __m128d PHi)
{
    Lo = _mm_add_pd(Lo, _mm_mul_pd(W, PLo));
    Hi = _mm_add_pd(Hi, _mm_mul_pd(W, PHi));
}

// The kernel's weights in tap order (t = j + Size), as doubles.
struct TTaps {
    int Size = 1;
    double W[2 * MAX_SIZE + 1];
    explicit TTaps(const TGaussianKernel& kernel) : Size(kernel.Size)
    {
        for (int j = -Size; j <= Size; ++j)
            W[j + Size] = kernel.Weight(j);
    }
};

// Blurs one line of n pixels from src into dst (which may not overlap src). pad receives the
// line as doubles with Size mirrored samples on each side, so the inner loop needs no index
// tests. Fixed is the kernel size when known at compile time (0: any).
template <int Fixed> void BlurLineT(const TColor32* src, TColor32* dst, int n, const TTaps& taps, std::vector<double>& pad)
{
    const int size = Fixed > 0 ? Fixed : taps.Size;
    const int padded = n + 2 * size;
    pad.resize(size_t(padded) * 4);
    for (int k = 0; k < padded; ++k) {
        const int index = k - size;
        const TPixelD p = Expand(src[index >= 0 && index < n ? index : MirrorIndex(0, n - 1, index)]);
        _mm_storeu_pd(pad.data() + 4 * size_t(k), p.Lo);
        _mm_storeu_pd(pad.data() + 4 * size_t(k) + 2, p.Hi);
    }
    for (int i = 0; i < n; ++i) {
        // Sample i - j for j = -Size..Size, in that order (pad holds sample k at k + Size).
        __m128d lo = _mm_setzero_pd(), hi = _mm_setzero_pd();
        const double* p = pad.data() + 4 * size_t(i + 2 * size);
        for (int t = 0; t <= 2 * size; ++t)
            Accumulate(lo, hi, _mm_set1_pd(taps.W[t]), _mm_loadu_pd(p - 4 * t), _mm_loadu_pd(p - 4 * t + 2));
        dst[i] = PackRounded(lo, hi);
    }
}

void BlurLineSse2(const TColor32* src, TColor32* dst, int n, const TTaps& taps, std::vector<double>& pad)
{
    switch (taps.Size) {
    case 1:
        BlurLineT<1>(src, dst, n, taps, pad);
        break;
    case 2:
        BlurLineT<2>(src, dst, n, taps, pad);
        break;
    default:
        BlurLineT<0>(src, dst, n, taps, pad);
        break;
    }
}

// One output row of the column pass: rows[t] holds the row-blurred line y - (t - Size).
template <int Fixed> void BlurColumnsT(const TColor32* const* rows, TColor32* out, int width, const TTaps& taps)
{
    const int size = Fixed > 0 ? Fixed : taps.Size;
    for (int x = 0; x < width; ++x) {
        __m128d lo = _mm_setzero_pd(), hi = _mm_setzero_pd();
        for (int t = 0; t <= 2 * size; ++t) {
            const TPixelD p = Expand(rows[t][x]);
            Accumulate(lo, hi, _mm_set1_pd(taps.W[t]), p.Lo, p.Hi);
        }
        out[x] = PackRounded(lo, hi);
    }
}

void BlurColumnsSse2(const TColor32* const* rows, TColor32* out, int width, const TTaps& taps)
{
    switch (taps.Size) {
    case 1:
        BlurColumnsT<1>(rows, out, width, taps);
        break;
    case 2:
        BlurColumnsT<2>(rows, out, width, taps);
        break;
    default:
        BlurColumnsT<0>(rows, out, width, taps);
        break;
    }
}


// The same sums four channels to an AVX2 register, where the processor has it: the same double
// operations in the same order, so the same bits.
VIRELDO_AVX2_BEGIN
namespace avx2 {

inline __m256d Expand(TColor32 c) { return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(int(c)))); }

inline TColor32 PackRounded(__m256d v)
{
    const __m256d shift = _mm256_set1_pd(4503599627370496.0);
    v = _mm256_sub_pd(_mm256_add_pd(_mm256_min_pd(v, _mm256_set1_pd(255.0)), shift), shift);
    __m128i i = _mm256_cvttpd_epi32(v);
    i = _mm_packus_epi32(i, i);
    i = _mm_packus_epi16(i, i);
    return TColor32(_mm_cvtsi128_si32(i));
}

template <int Fixed> void BlurLineAvx2T(const TColor32* src, TColor32* dst, int n, const TTaps& taps, std::vector<double>& pad)
{
    const int size = Fixed > 0 ? Fixed : taps.Size;
    const int padded = n + 2 * size;
    pad.resize(size_t(padded) * 4);
    double* pd = pad.data();
    for (int k = 0; k < padded; ++k) {
        const int index = k - size;
        _mm256_storeu_pd(pd + 4 * size_t(k),
                         Expand(src[index >= 0 && index < n ? index : MirrorIndex(0, n - 1, index)]));
    }
    for (int i = 0; i < n; ++i) {
        __m256d sum = _mm256_setzero_pd();
        const double* p = pd + 4 * size_t(i + 2 * size);
        for (int t = 0; t <= 2 * size; ++t)
            sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_set1_pd(taps.W[t]), _mm256_loadu_pd(p - 4 * t)));
        dst[i] = PackRounded(sum);
    }
}

template <int Fixed> void BlurColumnsAvx2T(const TColor32* const* rows, TColor32* out, int width, const TTaps& taps)
{
    const int size = Fixed > 0 ? Fixed : taps.Size;
    for (int x = 0; x < width; ++x) {
        __m256d sum = _mm256_setzero_pd();
        for (int t = 0; t <= 2 * size; ++t)
            sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_set1_pd(taps.W[t]), Expand(rows[t][x])));
        out[x] = PackRounded(sum);
    }
}

void BlurLine(const TColor32* src, TColor32* dst, int n, const TTaps& taps, std::vector<double>& pad)
{
    switch (taps.Size) {
    case 1:
        BlurLineAvx2T<1>(src, dst, n, taps, pad);
        break;
    case 2:
        BlurLineAvx2T<2>(src, dst, n, taps, pad);
        break;
    default:
        BlurLineAvx2T<0>(src, dst, n, taps, pad);
        break;
    }
}

void BlurColumns(const TColor32* const* rows, TColor32* out, int width, const TTaps& taps)
{
    switch (taps.Size) {
    case 1:
        BlurColumnsAvx2T<1>(rows, out, width, taps);
        break;
    case 2:
        BlurColumnsAvx2T<2>(rows, out, width, taps);
        break;
    default:
        BlurColumnsAvx2T<0>(rows, out, width, taps);
        break;
    }
}

} // namespace avx2
VIRELDO_AVX2_END

void BlurLine(const TColor32* src, TColor32* dst, int n, const TTaps& taps, std::vector<double>& pad)
{
    if (HasAvx2())
        avx2::BlurLine(src, dst, n, taps, pad);
    else
        BlurLineSse2(src, dst, n, taps, pad);
}

void BlurColumns(const TColor32* const* rows, TColor32* out, int width, const TTaps& taps)
{
    if (HasAvx2())
        avx2::BlurColumns(rows, out, width, taps);
    else
        BlurColumnsSse2(rows, out, width, taps);
}
} // namespace

void MakeGaussianKernel(TGaussianKernel& Kernel, double Radius, double MaxData, double DataGranularity)
{
    Kernel.Weights.fill(0.0f);
    // No spread: the identity (every weight would otherwise be 0 / 0).
    if (!(Radius > 0)) {
        Kernel.Size = 1;
        Kernel.Weights[MAX_SIZE] = 1.0f;
        return;
    }
    double sum = 0;
    for (int j = -MAX_SIZE; j <= MAX_SIZE; ++j) {
        const double t = j / Radius;
        Kernel.Weights[size_t(j + MAX_SIZE)] = float(std::exp(-t * t / 2));
        sum += Kernel.Weights[size_t(j + MAX_SIZE)];
    }
    for (float& w : Kernel.Weights)
        w = float(w / sum);

    // Cut the tail that the data cannot show.
    const double delta = DataGranularity / (2 * MaxData);
    int size = MAX_SIZE;
    double total = 0;
    while (total < delta && size > 1) {
        total += 2.0 * Kernel.Weight(size);
        --size;
    }
    Kernel.Size = uint8_t(size);

    sum = 0;
    for (int j = -size; j <= size; ++j)
        sum += Kernel.Weight(j);
    for (int j = -size; j <= size; ++j)
        Kernel.Weights[size_t(j + MAX_SIZE)] = float(Kernel.Weight(j) / sum);
}

int MirrorIndex(int Low, int High, int Index)
{
    if (High <= Low)
        return Low;
    while (Index < Low || Index > High) {
        if (Index > High)
            Index = 2 * High - Index;
        else
            Index = 2 * Low - Index;
    }
    return Index;
}

void BlurRow(std::vector<TColor32>& Row, const TGaussianKernel& Kernel)
{
    if (Row.empty())
        return;
    std::vector<TColor32> result(Row.size());
    std::vector<double> pad;
    BlurLine(Row.data(), result.data(), int(Row.size()), TTaps(Kernel), pad);
    Row.swap(result);
}

namespace {

// The blur of rows [Y0, Y1), each finished row handed to Sink(y, blurred row). Output row y needs
// the row-blurred rows y - Size .. y + Size (mirrored), kept in a ring of 2 Size + 1 rows; a row
// of the band enters the ring (blurred along itself) before the sink may overwrite it. Rows
// outside the band come from Halo (copies taken before any band started writing), so bands may
// run at the same time and each sink may write its own rows of Bitmap.
template <class Sink>
void BlurBand(const TBitmap32& Bitmap, const TTaps& taps, int Y0, int Y1, const std::vector<TColor32>& Halo,
              int HaloFirst, Sink&& sink)
{
    const int width = Bitmap.Width();
    const int height = Bitmap.Height();
    const int size = taps.Size;
    const int ringRows = 2 * size + 1;
    std::vector<TColor32> ring(size_t(ringRows) * size_t(width));
    std::vector<TColor32> blurred(static_cast<size_t>(width));
    std::vector<double> pad;
    auto ringRow = [&](int y) { return ring.data() + size_t(y % ringRows) * size_t(width); };
    auto source = [&](int y) -> const TColor32* {
        if (y >= Y0 && y < Y1)
            return Bitmap.ScanLine(y);
        return Halo.data() + size_t(y - HaloFirst) * size_t(width);
    };
    int loaded = std::max(Y0 - size, 0);
    auto loadUpTo = [&](int last) {
        for (; loaded <= last && loaded < height; ++loaded)
            BlurLine(source(loaded), ringRow(loaded), width, taps, pad);
    };
    const TColor32* rows[2 * MAX_SIZE + 1];
    for (int y = Y0; y < Y1; ++y) {
        loadUpTo(y + size);
        for (int t = 0; t < ringRows; ++t)
            rows[t] = ringRow(MirrorIndex(0, height - 1, y - (t - size)));
        BlurColumns(rows, blurred.data(), width, taps);
        sink(y, blurred.data());
    }
}

} // namespace

void GaussianBlurRows(TBitmap32& Bitmap, double Radius, const std::function<void(int, const TColor32*)>& sink)
{
    if (Bitmap.Empty())
        return;
    TGaussianKernel kernel;
    MakeGaussianKernel(kernel, Radius, 255, 1);
    const TTaps taps(kernel);
    const int width = Bitmap.Width();
    const int height = Bitmap.Height();
    const int size = kernel.Size;
    // Large pictures are blurred in bands on several threads; each band gives the same pixels
    // as one pass over the whole picture would.
    const int64_t pixels = int64_t(width) * height;
    int bands = pixels < (int64_t(1) << 20) ? 1 : int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    bands = std::max(1, std::min(bands, height / std::max(4 * size, 16)));
    struct TBand {
        int Y0, Y1, HaloFirst;
        std::vector<TColor32> Halo;
    };
    std::vector<TBand> list;
    list.resize(size_t(bands));
    for (int b = 0; b < bands; ++b) {
        TBand& band = list[size_t(b)];
        band.Y0 = int(int64_t(height) * b / bands);
        band.Y1 = int(int64_t(height) * (b + 1) / bands);
        // The rows around the band that its neighbours will overwrite, copied now.
        band.HaloFirst = std::max(band.Y0 - size, 0);
        const int last = std::min(band.Y1 + size, height);
        band.Halo.resize(size_t(last - band.HaloFirst) * size_t(width));
        for (int y = band.HaloFirst; y < last; ++y)
            if (y < band.Y0 || y >= band.Y1)
                std::copy_n(Bitmap.ScanLine(y), width, band.Halo.data() + size_t(y - band.HaloFirst) * size_t(width));
    }
    auto run = [&](const TBand& band) { BlurBand(Bitmap, taps, band.Y0, band.Y1, band.Halo, band.HaloFirst, sink); };
    std::vector<std::thread> threads;
    for (int b = 1; b < bands; ++b)
        threads.emplace_back([&, b] { run(list[size_t(b)]); });
    run(list[0]);
    for (std::thread& t : threads)
        t.join();
}

void GaussianBlur(TBitmap32& Bitmap, double Radius)
{
    if (Bitmap.Empty())
        return;
    const int width = Bitmap.Width();
    GaussianBlurRows(Bitmap, Radius,
                [&](int y, const TColor32* blurred) { std::copy_n(blurred, width, Bitmap.ScanLine(y)); });
    Bitmap.Changed();
}
