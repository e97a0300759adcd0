/*
 * Applies a 3x3 integer kernel to the red, green and blue channels of a bitmap, reading every
 * neighbour from an unchanged source and writing into a separate destination. Convolve3x3 copies
 * the source first, so the one-pixel border keeps its original colours, then bounds the reachable
 * channel sums to choose between a 32-bit pass with a lookup table of clamped quotients and a
 * 64-bit pass with direct division. ConvolveBitmap makes the copy needed for in-place use. The
 * kernel table and its names are parallel arrays indexed alike.
 */
#include "ConvolutionKernels.h"

#include "TBitmap32.h"

#include <algorithm>
#include <vector>

const std::array<TConvolutionKernel, CONVOLUTION_KERNEL_COUNT> ConvolutionKernels = {{
    {{0, 0, 0, 0, 1, 0, 0, 0, 0}, 1},         {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 9},
    {{1, 1, 1, 1, 2, 1, 1, 1, 1}, 10},        {{1, 1, 1, 1, 4, 1, 1, 1, 1}, 12},
    {{1, 1, 1, 1, 12, 1, 1, 1, 1}, 20},       {{1, 2, 1, 2, 4, 2, 1, 2, 1}, 16},
    {{-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1}, {{0, -1, 0, -1, 5, -1, 0, -1, 0}, 1},
    {{1, -2, 1, -2, 5, -2, 1, -2, 1}, 1},     {{0, -1, 0, -1, 20, -1, 0, -1, 0}, 16},
    {{0, -1, 0, 0, 1, 0, 0, 0, 0}, 1},        {{0, 0, 0, -1, 1, 0, 0, 0, 0}, 1},
    {{-1, 0, 0, 0, 1, 0, 0, 0, 0}, 1},        {{0, -1, 0, -1, 4, -1, 0, -1, 0}, 1},
    {{-1, -1, -1, -1, 8, -1, -1, -1, -1}, 1}, {{1, -2, 1, -2, 4, -2, 1, -2, 1}, 1},
    {{-1, 0, -1, 0, 4, 0, -1, 0, -1}, 1},     {{0, -1, 0, 0, 2, 0, 0, -1, 0}, 1},
    {{0, 0, 0, -1, 2, -1, 0, 0, 0}, 1},       {{-1, 1, 1, -1, -2, 1, -1, 1, 1}, 1},
    {{-1, -1, 1, -1, -2, 1, 1, 1, 1}, 1},     {{-1, -1, -1, 1, -2, 1, 1, 1, 1}, 1},
    {{1, -1, -1, 1, -2, -1, 1, 1, 1}, 1},     {{1, 1, -1, 1, -2, -1, 1, 1, -1}, 1},
    {{1, 1, 1, 1, -2, 1, 1, -1, -1}, 1},      {{1, 1, 1, 1, -2, 1, -1, -1, -1}, 1},
    {{1, 1, 1, -1, -2, 1, -1, -1, 1}, 1},     {{-1, 0, 1, -1, 1, 1, -1, 0, 1}, 1},
    {{-1, -1, 0, -1, 1, 1, 0, 1, 1}, 1},      {{-1, -1, -1, 0, 1, 0, 1, 1, 1}, 1},
    {{0, -1, -1, 1, 1, -1, 1, 1, 0}, 1},      {{1, 0, -1, 1, 1, -1, 1, 0, -1}, 1},
    {{1, 1, 0, 1, 1, -1, 0, -1, -1}, 1},      {{1, 1, 1, 0, 1, 0, -1, -1, -1}, 1},
    {{0, 1, 1, -1, 1, 1, -1, -1, 0}, 1},      {{1, 2, 1, 0, 0, 0, -1, -2, -1}, 1},
    {{1, 0, -1, 2, 0, -2, 1, 0, -1}, 1},      {{-1, -1, -1, 0, 0, 0, 1, 1, 1}, 1},
    {{1, 0, -1, 1, 0, -1, 1, 0, -1}, 1},      {{-1, -1, -1, -1, 16, -1, -1, -1, -1}, 8},
    {{2, 2, 2, 2, 0, 2, 2, 2, 2}, 16},        {{0, 1, 0, 1, 2, 1, 0, 1, 0}, 6},
    {{1, 0, 1, 0, 0, 0, 1, 0, -2}, 1},
}};

// Names pair with ConvolutionKernels by index, so an entry added to one array must be added to the
// other at the same place.
const std::array<const char*, CONVOLUTION_KERNEL_COUNT> ConvolutionKernelNames = {
    "No filtering",
    "Average Low pass",
    "LP1 low pass",
    "LP2 low pass",
    "LP3 low pass",
    "Gaussian low pass",
    "Mean removal high pass",
    "HP1 high pass",
    "HP2 high pass",
    "HP3 high pass",
    "Horiz shift/difference edge enhance",
    "Vert shif/difference edge enhance",
    "Horiz/Vert shif/difference edge enhance",
    "Laplacian 1 edge enhance",
    "Laplacian 2 edge enhance",
    "Laplacian 3 edge enhance",
    "Diagonal Laplacian edge enhance",
    "Horiz Laplace edge enhance",
    "Vert Laplace edge enhance",
    "East gradient directional",
    "South-east gradient directional",
    "South gradient directional",
    "South-west gradient directional",
    "West gradient directional",
    "North-west gradient directional",
    "North gradient directional",
    "North-east gradient directional",
    "East emboss",
    "South-east emboss",
    "South emboss",
    "South-west emboss",
    "West emboss",
    "North-west emboss",
    "North emboss",
    "North-east emboss",
    "Horiz Sobel contour",
    "Vert Sobel contour",
    "Horiz Prewitt",
    "Vert Prewitt",
    "Sharpen",
    "Soften",
    "Soften less",
    "Color emboss",
};

namespace {

// One pass over the inner pixels; Acc is wide enough for every sum the kernel can reach, and
// Quotient maps such a sum to the clamped channel value.
template <typename Acc, typename Quotient>
void ConvolveInner(TBitmap32& Dest, const TBitmap32& Source, const int32_t* k, Quotient quotient)
{
    const int w = Source.Width();
    const int h = Source.Height();
    Acc wk[9];
    for (int i = 0; i < 9; ++i)
        wk[i] = Acc(k[i]);
    // Rows and columns run from 1 to size - 2, so every neighbour exists; the border pixels are
    // left as Dest already holds them.
    for (int y = 1; y < h - 1; ++y) {
        const TColor32* r0 = Source.ScanLine(y - 1);
        const TColor32* r1 = Source.ScanLine(y);
        const TColor32* r2 = Source.ScanLine(y + 1);
        TColor32* out = Dest.ScanLine(y);
        for (int x = 1; x < w - 1; ++x) {
            // Gathered in the same row order as the weights, so wk[i] multiplies the matching
            // neighbour.
            const TColor32 px[9] = {r0[x - 1], r0[x],     r0[x + 1], r1[x - 1], r1[x],
                                    r1[x + 1], r2[x - 1], r2[x],     r2[x + 1]};
            Acc r = 0, g = 0, b = 0;
            for (int i = 0; i < 9; ++i) {
                r += wk[i] * Acc((px[i] >> 16) & 0xFF);
                g += wk[i] * Acc((px[i] >> 8) & 0xFF);
                b += wk[i] * Acc(px[i] & 0xFF);
            }
            // Alpha is forced to 255 whatever the source held.
            out[x] = 0xFF000000u | quotient(r) << 16 | quotient(g) << 8 | quotient(b);
        }
    }
}

} // namespace

void Convolve3x3(TBitmap32& Dest, const TBitmap32& Source, const TConvolutionKernel& Kernel)
{
    // Reading and writing the same bitmap would feed already filtered pixels into later sums, so
    // that case is sent through a copy.
    if (&Dest == &Source) {
        ConvolveBitmap(Dest, Kernel);
        return;
    }
    Dest.Assign(Source);
    // Checked before any division; the plain copy made above is then the result.
    if (Source.Width() < 3 || Source.Height() < 3 || Kernel.Divisor == 0)
        return;
    const int64_t div = Kernel.Divisor;
    // Every sum a channel can reach lies in [low, high]. When that range is small, 32-bit sums
    // and a table of clamped quotients replace 64-bit sums and three divisions per pixel.
    int64_t low = 0, high = 0;
    for (int32_t w : Kernel.Weights)
        (w < 0 ? low : high) += int64_t(w) * 255;
    // E.g. a kernel of eight -1 weights and a 16 gives low -2040 and high 4080: 6121 table
    // entries, offset 2040, and with divisor 8 the top sum 4080 maps to 510, clamped to 255.
    if (high - low < (int64_t(1) << 16)) {
        std::vector<uint8_t> table(size_t(high - low + 1));
        for (int64_t v = low; v <= high; ++v)
            table[size_t(v - low)] = uint8_t(std::clamp<int64_t>(v / div, 0, 255));
        const uint8_t* t = table.data();
        // Adding -low turns the smallest reachable sum into index 0.
        const int32_t offset = int32_t(-low);
        ConvolveInner<int32_t>(Dest, Source, Kernel.Weights,
                               [t, offset](int32_t v) { return uint32_t(t[v + offset]); });
        return;
    }
    // Integer division truncates toward zero, as the kernel's quotient wants.
    ConvolveInner<int64_t>(Dest, Source, Kernel.Weights,
                           [div](int64_t v) { return uint32_t(std::clamp<int64_t>(v / div, 0, 255)); });
}

void ConvolveBitmap(TBitmap32& Bitmap, const TConvolutionKernel& Kernel)
{
    // The copy is a distinct object, so Convolve3x3 takes its normal path instead of coming back
    // here.
    const TBitmap32 source(Bitmap);
    Convolve3x3(Bitmap, source, Kernel);
}
