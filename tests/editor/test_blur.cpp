// Gaussian kernel, mirrored edges, separable blur and unsharp mask.
#include "GaussianBlur.h"
#include "UnsharpMask.h"
#include "editor_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <limits>

using namespace edtest;

namespace {

double KernelSum(const TGaussianKernel& k)
{
    double s = 0;
    for (int j = -k.Size; j <= k.Size; ++j)
        s += k.Weight(j);
    return s;
}

// The blur as the routine describes it: BlurRow over every row, then over every column.
TBitmap32 ReferenceBlur(const TBitmap32& src, double radius)
{
    TBitmap32 b = src;
    TGaussianKernel k;
    MakeGaussianKernel(k, radius, 255, 1);
    for (int y = 0; y < b.Height(); ++y) {
        std::vector<TColor32> row(b.ScanLine(y), b.ScanLine(y) + b.Width());
        BlurRow(row, k);
        std::copy(row.begin(), row.end(), b.ScanLine(y));
    }
    for (int x = 0; x < b.Width(); ++x) {
        std::vector<TColor32> col(size_t(b.Height()));
        for (int y = 0; y < b.Height(); ++y)
            col[size_t(y)] = b.Pixel(x, y);
        BlurRow(col, k);
        for (int y = 0; y < b.Height(); ++y)
            b.SetPixel(x, y, col[size_t(y)]);
    }
    return b;
}

// An 8 x 3 picture: columns 0..3 `left`, columns 4..7 `right`.
TBitmap32 Edge(TColor32 left, TColor32 right)
{
    return Make(8, 3, [=](int x, int) { return x < 4 ? left : right; });
}

} // namespace

TEST(EditorGaussianKernel, SizeAndNormalisation)
{
    struct Case {
        double radius;
        int size;
    } cases[] = {
        {0.2, 1}, {0.4, 1}, {1.0, 2}, {0.0, 1}, {-3.0, 1},
    };
    for (auto c : cases) {
        TGaussianKernel k;
        MakeGaussianKernel(k, c.radius, 255, 1);
        EXPECT_EQ(k.Size, c.size) << c.radius;
        EXPECT_NEAR(KernelSum(k), 1.0, 1e-6) << c.radius;
    }
    // The panel's radii use one or two samples a side.
    for (double r = 0.2; r <= 1.0; r += 0.02) {
        TGaussianKernel k;
        MakeGaussianKernel(k, r, 255, 1);
        EXPECT_GE(k.Size, 1) << r;
        EXPECT_LE(k.Size, 2) << r;
    }
    // Radius 0 (and NaN) is the identity kernel, not 0 / 0.
    for (double r : {0.0, std::nan("")}) {
        TGaussianKernel k;
        MakeGaussianKernel(k, r, 255, 1);
        EXPECT_EQ(k.Weight(0), 1.0f);
        EXPECT_EQ(k.Weight(1), 0.0f);
    }
    // Wide kernels stay within 100 samples, symmetric and falling.
    TGaussianKernel wide;
    MakeGaussianKernel(wide, 80, 255, 1);
    EXPECT_EQ(wide.Size, 99);
    MakeGaussianKernel(wide, 20, 255, 1);
    EXPECT_GT(wide.Size, 50);
    EXPECT_LT(wide.Size, 100);
    EXPECT_NEAR(KernelSum(wide), 1.0, 1e-5);
    for (int j = 1; j <= wide.Size; ++j) {
        EXPECT_EQ(wide.Weight(j), wide.Weight(-j));
        EXPECT_LT(wide.Weight(j), wide.Weight(j - 1));
    }
}

TEST(EditorGaussianBlur, MirrorIndex)
{
    struct Case {
        int high, index, out;
    } cases[] = {
        {9, 5, 5}, {9, -1, 1}, {9, 10, 8}, {9, -3, 3}, {9, 12, 6}, {1, -3, 1}, {1, 2, 0},
        {2, 7, 1}, {2, -6, 2}, {0, 5, 0},  {0, -7, 0}, {0, 0, 0}, // a single sample has nothing to reflect to
    };
    for (auto c : cases)
        EXPECT_EQ(MirrorIndex(0, c.high, c.index), c.out) << c.high << " " << c.index;
}

TEST(EditorGaussianBlur, BlurRowKnownValues)
{
    TGaussianKernel k;
    MakeGaussianKernel(k, 1.0, 255, 1);
    ASSERT_EQ(k.Size, 2);
    // A spike in the middle of five: weights 0.4026, 0.2442, 0.0545 of 255; the ends see the
    // spike twice, at distance 2 and through the mirror.
    std::vector<TColor32> row(5, Color32(0, 0, 0, 255));
    row[2] = Color32(255, 0, 0, 255);
    BlurRow(row, k);
    const int expected[] = {28, 62, 103, 62, 28};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(RedComponent(row[size_t(i)]), expected[i]) << i;
        EXPECT_EQ(GreenComponent(row[size_t(i)]), 0) << i;
        EXPECT_EQ(AlphaComponent(row[size_t(i)]), 255) << i;
    }
    // Alpha is blurred like the colours.
    std::vector<TColor32> alpha(5, 0u);
    alpha[2] = 0xFF000000u;
    BlurRow(alpha, k);
    EXPECT_EQ(AlphaComponent(alpha[1]), 62);
    // One sample: left as it is.
    std::vector<TColor32> one{Color32(1, 2, 3, 4)};
    BlurRow(one, k);
    EXPECT_EQ(one[0], Color32(1, 2, 3, 4));
}

TEST(EditorGaussianBlur, MatchesRowsThenColumns)
{
    struct Case {
        int w, h;
        double radius;
    } cases[] = {
        {7, 5, 1.5}, {23, 17, 0.7}, {1, 9, 2.0}, {9, 1, 2.0}, {1, 1, 3.0}, {3, 2, 5.0}, {4, 40, 6.0}, {2, 2, 30.0},
    };
    for (auto c : cases) {
        const TBitmap32 src = Pattern(c.w, c.h);
        TBitmap32 b = src;
        GaussianBlur(b, c.radius);
        EXPECT_TRUE(SamePixels(b, ReferenceBlur(src, c.radius))) << c.w << "x" << c.h << " r" << c.radius;
    }
}

TEST(EditorGaussianBlur, IdentitiesAndFlatPictures)
{
    const TBitmap32 src = Pattern(13, 8);
    TBitmap32 b = src;
    GaussianBlur(b, 0);
    EXPECT_TRUE(SamePixels(b, src));
    for (double r : {0.3, 2.0, 40.0}) {
        TBitmap32 flat(11, 6);
        flat.Clear(Color32(200, 17, 255, 0x80));
        const TBitmap32 before = flat;
        GaussianBlur(flat, r);
        EXPECT_TRUE(SamePixels(flat, before)) << r;
    }
    TBitmap32 empty;
    GaussianBlur(empty, 2);
    EXPECT_TRUE(empty.Empty());
}

TEST(EditorUnsharpMask, EdgeOvershootAndThreshold)
{
    // Radius 0.4: a 100 | 200 edge blurs to 104 | 196, times 3 pushes 12 each way.
    struct Case {
        const char* what;
        TColor32 left, right;
        uint8_t threshold;
        TColor32 at3, at4;
    } cases[] = {
        {"overshoot on both sides", Color32(100, 100, 100), Color32(200, 200, 200), 0, Color32(88, 88, 88),
         Color32(212, 212, 212)},
        {"threshold below the change shrinks it", Color32(100, 100, 100), Color32(200, 200, 200), 5,
         Color32(93, 93, 93), Color32(207, 207, 207)},
        {"threshold equal to the change leaves 0", Color32(100, 100, 100), Color32(200, 200, 200), 12,
         Color32(100, 100, 100), Color32(200, 200, 200)},
        {"threshold above the average change", Color32(100, 100, 100), Color32(200, 200, 200), 13,
         Color32(100, 100, 100), Color32(200, 200, 200)},
        // Changes -12, -6, 0 average 6: threshold 5 shrinks each toward 0 without crossing it.
        {"per-channel shrink", Color32(100, 100, 100), Color32(200, 150, 100), 5, Color32(93, 99, 100),
         Color32(207, 151, 100)},
        {"per-channel, below the threshold", Color32(100, 100, 100), Color32(200, 150, 100), 7, Color32(100, 100, 100),
         Color32(200, 150, 100)},
        {"clamped at the ends", Color32(0, 0, 0), Color32(255, 255, 255), 0, Color32(0, 0, 0), Color32(255, 255, 255)},
        {"alpha kept, transparent too", Color32(100, 100, 100, 0), Color32(200, 200, 200, 0x7F), 0,
         Color32(88, 88, 88, 0), Color32(212, 212, 212, 0x7F)},
    };
    for (const Case& c : cases) {
        TBitmap32 b = Edge(c.left, c.right);
        UnsharpMask(&b, 3.0, 0.4, c.threshold);
        for (int y = 0; y < 3; ++y) {
            EXPECT_EQ(b.Pixel(2, y), c.left) << c.what;
            EXPECT_EQ(b.Pixel(3, y), c.at3) << c.what;
            EXPECT_EQ(b.Pixel(4, y), c.at4) << c.what;
            EXPECT_EQ(b.Pixel(5, y), c.right) << c.what;
        }
    }
}

TEST(EditorUnsharpMask, LimitsAndDegenerateInput)
{
    // Out-of-range amounts and radii act like the limits.
    struct Case {
        double amount, radius, limitAmount, limitRadius;
    } cases[] = {
        {0.0, 1.0, 0.01, 1.0}, {-4.0, 1.0, 0.01, 1.0},    {100.0, 1.0, 5.0, 1.0},         {2.0, 0.0, 2.0, 0.1},
        {2.0, -1.0, 2.0, 0.1}, {1.0, 1000.0, 1.0, 250.0}, {std::nan(""), 1.0, 0.01, 1.0},
    };
    const TBitmap32 src = Pattern(12, 9);
    for (auto c : cases) {
        TBitmap32 a = src, b = src;
        UnsharpMask(&a, c.amount, c.radius, 0);
        UnsharpMask(&b, c.limitAmount, c.limitRadius, 0);
        EXPECT_TRUE(SamePixels(a, b)) << c.amount << " " << c.radius;
    }
    // Amount 0 means 0.01: a 0 | 255 edge moves by nothing (0.01 x 10 rounds to 0).
    TBitmap32 edge = Edge(Color32(0, 0, 0), Color32(255, 255, 255));
    const TBitmap32 before = edge;
    UnsharpMask(&edge, 0, 0.4, 0);
    EXPECT_TRUE(SamePixels(edge, before));
    // The strongest setting does change the pattern (the limits are not a no-op).
    TBitmap32 strong = src;
    UnsharpMask(&strong, 5, 2, 0);
    EXPECT_FALSE(SamePixels(strong, src));

    TBitmap32 flat(9, 9);
    flat.Clear(Color32(37, 140, 220, 0x99));
    const TBitmap32 flatBefore = flat;
    UnsharpMask(&flat, 3, 0.4, 0);
    EXPECT_TRUE(SamePixels(flat, flatBefore));

    UnsharpMask(nullptr, 3, 0.4, 0);
    TBitmap32 empty;
    UnsharpMask(&empty, 3, 0.4, 0);
    EXPECT_TRUE(empty.Empty());
    TBitmap32 one = One(Color32(9, 8, 7, 6));
    UnsharpMask(&one, 5, 250, 0);
    EXPECT_EQ(one.Pixel(0, 0), Color32(9, 8, 7, 6));
}

// A picture big enough to be blurred in bands on several threads gives exactly the pixels of the
// definition: every row through BlurRow, then every column.
TEST(GaussianBlurBands, LargePictureMatchesRowsThenColumns)
{
    const int W = 1100, H = 1000;
    TBitmap32 Picture = edtest::Pattern(W, H);
    TBitmap32 Expected = Picture;
    TGaussianKernel Kernel;
    MakeGaussianKernel(Kernel, 1.7, 255, 1);
    std::vector<TColor32> Line;
    for (int y = 0; y < H; ++y) {
        Line.assign(Expected.ScanLine(y), Expected.ScanLine(y) + W);
        BlurRow(Line, Kernel);
        std::copy(Line.begin(), Line.end(), Expected.ScanLine(y));
    }
    Line.resize(size_t(H));
    for (int x = 0; x < W; ++x) {
        for (int y = 0; y < H; ++y)
            Line[size_t(y)] = Expected.Pixel(x, y);
        BlurRow(Line, Kernel);
        for (int y = 0; y < H; ++y)
            Expected.SetPixel(x, y, Line[size_t(y)]);
    }
    GaussianBlur(Picture, 1.7);
    int Differences = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            Differences += Picture.Pixel(x, y) != Expected.Pixel(x, y);
    EXPECT_EQ(Differences, 0);
}

namespace {

// The blur of one line written out channel by channel in plain doubles: sample i - j for
// j = -Size..Size, the sum limited to 255 and rounded halves to even.
std::vector<TColor32> ScalarBlurLine(const std::vector<TColor32>& In, const TGaussianKernel& K)
{
    const int n = int(In.size());
    std::vector<TColor32> Out(In.size());
    for (int i = 0; i < n; ++i) {
        TColor32 Pixel = 0;
        for (int Shift = 0; Shift < 32; Shift += 8) {
            double Sum = 0;
            for (int j = -K.Size; j <= K.Size; ++j)
                Sum += double(K.Weight(j)) * double((In[size_t(MirrorIndex(0, n - 1, i - j))] >> Shift) & 0xFF);
            Pixel |= TColor32(std::nearbyint(std::min(Sum, 255.0))) << Shift;
        }
        Out[size_t(i)] = Pixel;
    }
    return Out;
}

} // namespace

// The vectorised blur (whichever instruction set the processor offers) gives the pixels of the
// plain channel-by-channel sums, for the panel's radii, a wide one, and sizes that split into
// bands unevenly.
TEST(GaussianBlurBands, MatchesPlainChannelByChannelSums)
{
    for (auto [W, H, Radius] : {std::tuple{1031, 1033, 0.4}, std::tuple{1030, 1029, 1.0}, std::tuple{67, 45, 7.5},
                                std::tuple{5, 300, 0.1}}) {
        const TBitmap32 Source = edtest::Pattern(W, H);
        TGaussianKernel K;
        MakeGaussianKernel(K, Radius, 255, 1);
        TBitmap32 Expected = Source;
        std::vector<TColor32> Line;
        for (int y = 0; y < H; ++y) {
            Line.assign(Expected.ScanLine(y), Expected.ScanLine(y) + W);
            Line = ScalarBlurLine(Line, K);
            std::copy(Line.begin(), Line.end(), Expected.ScanLine(y));
        }
        Line.resize(size_t(H));
        for (int x = 0; x < W; ++x) {
            for (int y = 0; y < H; ++y)
                Line[size_t(y)] = Expected.Pixel(x, y);
            Line = ScalarBlurLine(Line, K);
            for (int y = 0; y < H; ++y)
                Expected.SetPixel(x, y, Line[size_t(y)]);
        }
        TBitmap32 Picture = Source;
        GaussianBlur(Picture, Radius);
        int Differences = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                Differences += Picture.Pixel(x, y) != Expected.Pixel(x, y);
        EXPECT_EQ(Differences, 0) << W << " x " << H << " radius " << Radius;
    }
}

// One-pixel rows and columns have no partner to mirror to: every filter still ends, and a flat
// line stays flat.
TEST(GaussianBlurBands, OnePixelRowsAndColumnsEnd)
{
    for (auto [W, H] : {std::pair{1, 1}, {1, 300}, {300, 1}, {2, 2}}) {
        TBitmap32 B(W, H);
        B.Clear(Color32(40, 80, 120));
        GaussianBlur(B, 30.0);
        UnsharpMask(&B, 5.0, 250.0, 0);
        EXPECT_EQ(B.Pixel(W - 1, H - 1), Color32(40, 80, 120)) << W << " x " << H;
    }
}

// The sharpening of every pixel against the reference blur, as the routine defines it: the change
// Round(Amount x (c - blurred)) per channel, none where the channels' mean absolute change is below
// the threshold, each change shrunk toward 0 by it otherwise, clamped; alpha kept. Pictures wide
// and narrow (rows worked through in several ways), small and large enough for bands.
TEST(EditorUnsharpMask, EveryPixelFollowsTheRule)
{
    auto Reference = [](const TBitmap32& src, double amount, double radius, int t) {
        const TBitmap32 blurred = ReferenceBlur(src, radius);
        TBitmap32 out = src;
        for (int y = 0; y < src.Height(); ++y)
            for (int x = 0; x < src.Width(); ++x) {
                const TColor32 c = src.Pixel(x, y), b = blurred.Pixel(x, y);
                int d[3];
                for (int k = 0; k < 3; ++k) {
                    const int v = int((c >> (16 - 8 * k)) & 0xFF), bv = int((b >> (16 - 8 * k)) & 0xFF);
                    d[k] = int(std::nearbyint(amount * (v - bv)));
                }
                if ((std::abs(d[0]) + std::abs(d[1]) + std::abs(d[2])) / 3 < t)
                    continue;
                TColor32 p = c & 0xFF000000u;
                for (int k = 0; k < 3; ++k) {
                    int e = d[k] > 0 ? std::max(d[k] - t, 0) : std::min(d[k] + t, 0);
                    const int v = int((c >> (16 - 8 * k)) & 0xFF);
                    p |= TColor32(std::clamp(v + e, 0, 255)) << (16 - 8 * k);
                }
                out.SetPixel(x, y, p);
            }
        return out;
    };
    struct Case {
        int w, h;
        double amount, radius;
        int threshold;
    } cases[] = {
        {13, 7, 3.0, 0.4, 0},     {13, 7, 2.5, 1.0, 4},     {517, 301, 3.0, 0.4, 0}, {517, 301, 0.5, 0.7, 0},
        {517, 301, 5.0, 2.0, 9},  {1031, 1029, 1.5, 0.4, 2}, {7, 1500, 4.2, 0.3, 1}, {1, 9, 3.0, 0.4, 0},
    };
    for (const Case& c : cases) {
        const TBitmap32 src = Make(c.w, c.h, [](int x, int y) {
            uint32_t r = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u;
            r ^= r >> 13;
            return Color32(uint8_t(x * 3 + (r & 31)), uint8_t(y * 5 + ((r >> 5) & 63)), uint8_t((x ^ y) + (r >> 24)),
                           uint8_t(r >> 16));
        });
        TBitmap32 got = src;
        UnsharpMask(&got, c.amount, c.radius, uint8_t(c.threshold));
        EXPECT_TRUE(SamePixels(got, Reference(src, c.amount, c.radius, c.threshold)))
            << c.w << "x" << c.h << " amount " << c.amount << " radius " << c.radius << " threshold " << c.threshold;
    }
}
