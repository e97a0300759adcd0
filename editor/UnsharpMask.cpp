#include "UnsharpMask.h"

#include "CpuFeatures.h"
#include "GaussianBlur.h"
#include "TBitmap32.h"
#include "Clamping.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include <immintrin.h>

namespace {

// Round(Amount x difference) for every difference -255..255 (at difference + 255).
using TChangeTable = std::array<int, 511>;

// Row p sharpened against its blur b: each channel moved by its change, none where the mean
// absolute change is below the threshold t, each change shrunk toward 0 by t otherwise.
void SharpenRowBase(TColor32* p, const TColor32* b, int w, const TChangeTable& change, int t)
{
    for (int i = 0; i < w; ++i) {
        const TColor32 c = p[i];
        const int r = RedComponent(c), g = GreenComponent(c), bl = BlueComponent(c);
        int dr = change[size_t(r - RedComponent(b[i]) + 255)];
        int dg = change[size_t(g - GreenComponent(b[i]) + 255)];
        int db = change[size_t(bl - BlueComponent(b[i]) + 255)];
        if ((std::abs(dr) + std::abs(dg) + std::abs(db)) / 3 < t)
            continue;
        if (t > 0) {
            auto shrink = [t](int d) { return d > 0 ? std::max(d - t, 0) : std::min(d + t, 0); };
            dr = shrink(dr);
            dg = shrink(dg);
            db = shrink(db);
        }
        p[i] = Color32(uint8_t(ClampInt(r + dr, 0, 255)), uint8_t(ClampInt(g + dg, 0, 255)),
                       uint8_t(ClampInt(bl + db, 0, 255)), AlphaComponent(c));
    }
}

// The same, eight pixels at a time in AVX2 registers where the processor has it.
VIRELDO_AVX2_BEGIN
namespace avx2 {

void SharpenRow(TColor32* p, const TColor32* b, int w, const TChangeTable& change, int t)
{
    const __m256i ff = _mm256_set1_epi32(0xFF);
    const __m256i middle = _mm256_set1_epi32(255);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i tv = _mm256_set1_epi32(t);
    const __m256i below = _mm256_set1_epi32(3 * t); // mean of |changes| < t <=> their sum < 3 t
    int x = 0;
    for (; x + 8 <= w; x += 8) {
        const __m256i P = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x));
        const __m256i B = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x));
        __m256i out = _mm256_and_si256(P, _mm256_set1_epi32(int(0xFF000000u)));
        __m256i d[3], v[3];
        __m256i sum = zero;
        for (int k = 0; k < 3; ++k) {
            const int shift = 16 - 8 * k;
            v[k] = _mm256_and_si256(_mm256_srli_epi32(P, shift), ff);
            const __m256i bv = _mm256_and_si256(_mm256_srli_epi32(B, shift), ff);
            d[k] = _mm256_i32gather_epi32(change.data(), _mm256_add_epi32(_mm256_sub_epi32(v[k], bv), middle), 4);
            sum = _mm256_add_epi32(sum, _mm256_abs_epi32(d[k]));
        }
        const __m256i keep = _mm256_cmpgt_epi32(below, sum);
        for (int k = 0; k < 3; ++k) {
            __m256i e = d[k];
            if (t > 0)
                e = _mm256_blendv_epi8(_mm256_min_epi32(_mm256_add_epi32(e, tv), zero),
                                       _mm256_max_epi32(_mm256_sub_epi32(e, tv), zero), _mm256_cmpgt_epi32(e, zero));
            const __m256i n = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(v[k], e), zero), ff);
            out = _mm256_or_si256(out, _mm256_slli_epi32(n, 16 - 8 * k));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + x), _mm256_blendv_epi8(out, P, keep));
    }
    SharpenRowBase(p + x, b + x, w - x, change, t);
}

} // namespace avx2
VIRELDO_AVX2_END

} // namespace

void UnsharpMask(TBitmap32* Bitmap, double Amount, double Radius, uint8_t Threshold)
{
    if (!Bitmap || Bitmap->Empty())
        return;
    // NaN reads as the low limit.
    Amount = !(Amount >= 0.01) ? 0.01 : (Amount > 5 ? 5 : Amount);
    Radius = !(Radius >= 0.1) ? 0.1 : (Radius > 250 ? 250 : Radius);

    TChangeTable change;
    for (int diff = -255; diff <= 255; ++diff)
        change[size_t(diff + 255)] = RoundHalfEven(Amount * diff);

    // Each row is sharpened as soon as its blur is finished: no blurred copy of the picture.
    const int w = Bitmap->Width();
    const int t = Threshold;
    const bool vector = HasAvx2();
    GaussianBlurRows(*Bitmap, Radius, [&](int y, const TColor32* b) {
        if (vector)
            avx2::SharpenRow(Bitmap->ScanLine(y), b, w, change, t);
        else
            SharpenRowBase(Bitmap->ScanLine(y), b, w, change, t);
    });
    Bitmap->Changed();
}
