// 3x3 convolution and the kernel table.
#include "TBitmap32.h"
#include "ConvolutionKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// Weight sums as the kernels are defined; a uniform picture comes out as c * sum / divisor.
constexpr int WeightSums[CONVOLUTION_KERNEL_COUNT] = {
    1, 9,  10, 12, 20, 16, 1, 1, 1, 16, // 0-9
    0, 0,  0,  0,  0,  0,  0, 0, 0,     // 10-18 edge enhance
    0, 0,  0,  0,  0,  2,  0, 0,        // 19-26 gradients (north-west is not balanced)
    1, 1,  1,  1,  1,  1,  1, 1,        // 27-34 emboss
    0, 0,  0,  0,                       // 35-38 Sobel, Prewitt
    8, 16, 6,  1,                       // 39-42
};

// Channels are products of x and y cut to 8 bits, and alpha is 0x40 + x. Alpha below 255 shows
// which pixels the filter rewrote, because filtered pixels come out with alpha 255.
TBitmap32 Pattern(int w, int h)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y,
                       Color32(uint8_t(x * 53 + y * 17), uint8_t(x * 11 + y * 71), uint8_t(x * y * 29 + 7),
                               uint8_t(0x40 + x)));
    return b;
}

// Equal only when sizes match and all Width x Height x 4 bytes from Bits() agree, so alpha is
// compared too.
bool SamePixels(const TBitmap32& a, const TBitmap32& b)
{
    return a.Width() == b.Width() && a.Height() == b.Height() &&
           std::memcmp(a.Bits(), b.Bits(), size_t(a.Width()) * size_t(a.Height()) * 4) == 0;
}

} // namespace

// The uniform and impulse tests build their expected values from WeightSums and Divisor. Checking
// each kernel's sum and divisor here keeps those tests meaningful.
TEST(ConvolutionKernels, TableAsDefined)
{
    ASSERT_EQ(ConvolutionKernels.size(), 43u);
    EXPECT_STREQ(ConvolutionKernelNames[0], "No filtering");
    EXPECT_STREQ(ConvolutionKernelNames[KERNEL_SHARPEN], "Sharpen");
    EXPECT_STREQ(ConvolutionKernelNames[11], "Vert shif/difference edge enhance");
    EXPECT_STREQ(ConvolutionKernelNames[42], "Color emboss");
    const TConvolutionKernel& sharpen = ConvolutionKernels[KERNEL_SHARPEN];
    EXPECT_EQ(sharpen.Weights[4], 16);
    EXPECT_EQ(sharpen.Divisor, 8);
    for (int k = 0; k < CONVOLUTION_KERNEL_COUNT; ++k) {
        EXPECT_NE(ConvolutionKernels[k].Divisor, 0) << k;
        int sum = 0;
        for (int w : ConvolutionKernels[k].Weights)
            sum += w;
        EXPECT_EQ(sum, WeightSums[k]) << ConvolutionKernelNames[k];
    }
}

TEST(Convolve3x3, EveryKernelOnAUniformPicture)
{
    for (int k = 0; k < CONVOLUTION_KERNEL_COUNT; ++k) {
        // 0 and 255 push results past both ends of the clamp. With a zero-sum edge kernel, every
        // inner channel becomes 0 at any c.
        for (int c : {0, 100, 255}) {
            TBitmap32 src(5, 4);
            src.Clear(Color32(uint8_t(c), uint8_t(c / 2), uint8_t(255 - c), 0x80));
            TBitmap32 dst;
            Convolve3x3(dst, src, ConvolutionKernels[k]);
            ASSERT_EQ(dst.Width(), 5);
            ASSERT_EQ(dst.Height(), 4);
            const auto expect = [&](int v) {
                return uint8_t(std::clamp(v * WeightSums[k] / ConvolutionKernels[k].Divisor, 0, 255));
            };
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 5; ++x) {
                    // Only pixels with all eight neighbours (x 1..3, y 1..2 in 5 x 4) are
                    // filtered. The one-pixel border is copied unchanged, alpha included, while
                    // filtered pixels get alpha 255.
                    const bool inner = x >= 1 && x <= 3 && y >= 1 && y <= 2;
                    const TColor32 want =
                        inner ? Color32(expect(c), expect(c / 2), expect(255 - c), 255) : src.Pixel(x, y);
                    EXPECT_EQ(dst.Pixel(x, y), want)
                        << ConvolutionKernelNames[k] << " c=" << c << " at " << x << "," << y;
                }
        }
    }
}

TEST(Convolve3x3, EveryKernelOnAnImpulse)
{
    // One brighter pixel on grey: the output around it shows each weight in its place
    // (weight i reads the source pixel at (x - 1 + i mod 3, y - 1 + i div 3)).
    const int base = 120, delta = 30;
    for (int k = 0; k < CONVOLUTION_KERNEL_COUNT; ++k) {
        const TConvolutionKernel& kern = ConvolutionKernels[k];
        TBitmap32 src(5, 5);
        src.Clear(Color32(base, base, base));
        src.SetPixel(2, 2, Color32(base + delta, base, base - delta));
        TBitmap32 dst;
        Convolve3x3(dst, src, kern);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                // The output at (2+dx, 2+dy) sees the impulse at (2,2) through weight (1-dy)*3 +
                // (1-dx). For example, (3,2) uses Weights[3], which reads its left-hand neighbour
                // (x-1, y).
                const int w = kern.Weights[(1 - dy) * 3 + (1 - dx)];
                // Worked case: with a weight sum of 0, weight -1 and divisor 1, the red channel is
                // (0 + 30 * -1) / 1 = -30, clamped to 0.
                const auto chan = [&](int d) {
                    // Integer division truncates toward zero, then the clamp.
                    return uint8_t(std::clamp((base * WeightSums[k] + d * w) / kern.Divisor, 0, 255));
                };
                EXPECT_EQ(dst.Pixel(2 + dx, 2 + dy), Color32(chan(delta), chan(0), chan(-delta)))
                    << ConvolutionKernelNames[k] << " at " << dx << "," << dy;
            }
    }
}

// Kernel 0 reproduces each inner pixel with only alpha forced to 0xFF. Border pixels keep
// Pattern's alpha 0x40 + x.
TEST(Convolve3x3, IdentityKernelAndBorders)
{
    const TBitmap32 src = Pattern(7, 6);
    TBitmap32 dst;
    Convolve3x3(dst, src, ConvolutionKernels[0]);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 7; ++x) {
            const bool inner = x >= 1 && x <= 5 && y >= 1 && y <= 4;
            EXPECT_EQ(dst.Pixel(x, y), inner ? (src.Pixel(x, y) | 0xFF000000u) : src.Pixel(x, y)) << x << "," << y;
        }
}

TEST(Convolve3x3, SmallPicturesComeBackUnchanged)
{
    // Pictures under 3 pixels in either direction have no inner pixel, so every kernel returns an
    // exact copy. The 9 x 9 destination must also be resized to the source's size.
    for (auto [w, h] : {std::pair{1, 1}, {2, 2}, {2, 5}, {5, 2}}) {
        const TBitmap32 src = Pattern(w, h);
        for (int k = 0; k < CONVOLUTION_KERNEL_COUNT; ++k) {
            TBitmap32 dst(9, 9);
            Convolve3x3(dst, src, ConvolutionKernels[k]);
            EXPECT_TRUE(SamePixels(dst, src)) << w << "x" << h << " " << ConvolutionKernelNames[k];
        }
    }
    // 3x3: only the centre changes.
    const TBitmap32 src = Pattern(3, 3);
    TBitmap32 dst;
    Convolve3x3(dst, src, ConvolutionKernels[1]);
    int changed = 0;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            changed += dst.Pixel(x, y) != src.Pixel(x, y);
    EXPECT_EQ(changed, 1);
}

// Both in-place forms must match a separate destination. The filter therefore has to read the
// original neighbours, not rows it has already written.
TEST(Convolve3x3, InPlaceReadsTheOriginalPixels)
{
    for (int k : {1, 5, 14, KERNEL_SHARPEN, 42}) {
        const TBitmap32 src = Pattern(9, 7);
        TBitmap32 expected;
        Convolve3x3(expected, src, ConvolutionKernels[k]);
        TBitmap32 inPlace(src);
        ConvolveBitmap(inPlace, ConvolutionKernels[k]);
        EXPECT_TRUE(SamePixels(inPlace, expected)) << ConvolutionKernelNames[k];
        TBitmap32 self(src);
        Convolve3x3(self, self, ConvolutionKernels[k]);
        EXPECT_TRUE(SamePixels(self, expected)) << ConvolutionKernelNames[k];
    }
}

TEST(Convolve3x3, ZeroDivisorIsACopy)
{
    const TBitmap32 src = Pattern(5, 5);
    // A copy of kernel 1 with divisor 0: the output must equal the source, alpha included, with no
    // division performed.
    TConvolutionKernel broken = ConvolutionKernels[1];
    broken.Divisor = 0;
    TBitmap32 dst;
    Convolve3x3(dst, src, broken);
    EXPECT_TRUE(SamePixels(dst, src));
}
