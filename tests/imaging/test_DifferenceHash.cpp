// dHash: bit order, grey formula and the resampled path.
#include "TBitmap32.h"
#include "TCustomResampler.h"
#include "DifferenceHash.h"

#include <gtest/gtest.h>

namespace {

TColor32 Grey(int v) { return Color32(uint8_t(v), uint8_t(v), uint8_t(v)); }

// A 9x8 picture is hashed without resampling (a same-size stretch is a copy), so each bit is
// decided by exactly the pixels the test sets.
TBitmap32 Flat9x8(TColor32 c)
{
    TBitmap32 b(9, 8);
    b.Clear(c);
    return b;
}

} // namespace

TEST(DHash, NullAndUniformGiveZero)
{
    EXPECT_EQ(ComputeDHash(nullptr), 0);
    TBitmap32 empty;
    EXPECT_EQ(ComputeDHash(&empty), 0);
    for (TColor32 c : {clBlack32, clWhite32, Color32(10, 200, 30)}) {
        TBitmap32 b(40, 33);
        b.Clear(c);
        EXPECT_EQ(ComputeDHash(&b), 0) << std::hex << c;
    }
}

TEST(DHash, BitOrder)
{
    struct Case {
        int x, y;      // the pixel made brighter than the rest (left pixel of the pair stays dark)
        uint64_t bits; // expected hash
    };
    const Case cases[] = {
        {1, 0, uint64_t(1) << 63}, // first pair of the top row
        {8, 0, uint64_t(1) << 56}, // last pair of the top row
        {1, 1, uint64_t(1) << 55}, {5, 3, uint64_t(1) << (63 - 3 * 8 - 4)},
        {8, 7, uint64_t(1) << 0}, // last pair of the bottom row
    };
    for (const Case& c : cases) {
        TBitmap32 b = Flat9x8(Grey(100));
        b.SetPixel(c.x, c.y, Grey(101));
        // The bright pixel is also the left pixel of the next pair, which then gives no bit.
        EXPECT_EQ(uint64_t(ComputeDHash(&b)), c.bits) << c.x << "," << c.y;
    }
    // A darker pixel sets the bit of the pair it starts.
    TBitmap32 b = Flat9x8(Grey(100));
    b.SetPixel(0, 0, Grey(99));
    EXPECT_EQ(uint64_t(ComputeDHash(&b)), uint64_t(1) << 63);
}

TEST(DHash, KnownPatterns)
{
    // Columns alternating dark and bright: 1 0 1 0 ... in every row.
    TBitmap32 stripes(9, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 9; ++x)
            stripes.SetPixel(x, y, Grey(x % 2 ? 200 : 50));
    EXPECT_EQ(uint64_t(ComputeDHash(&stripes)), 0xAAAAAAAAAAAAAAAAull);

    // Only the top half of rows brightens to the right.
    TBitmap32 half(9, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 9; ++x)
            half.SetPixel(x, y, Grey(y < 4 ? x * 20 : 90));
    EXPECT_EQ(uint64_t(ComputeDHash(&half)), 0xFFFFFFFF00000000ull);
}

TEST(DHash, GreyWeights)
{
    // Grey levels: red 60, green 173, blue 20 (and 61/174/21 weights for mixtures).
    struct Case {
        TColor32 left, right;
        bool bit;
    };
    const Case cases[] = {
        {Color32(255, 0, 0), Color32(0, 255, 0), true},  // 60 < 173
        {Color32(255, 0, 0), Color32(0, 0, 255), false}, // 60 > 20
        {Color32(0, 0, 255), Color32(255, 0, 0), true},  // 20 < 60
        {Grey(59), Color32(255, 0, 0), true},            // 58 < 60
        {Grey(61), Color32(255, 0, 0), false},           // 60 = 60: not darker
        {Grey(172), Color32(0, 255, 0), true},           // 171 < 173
        {Grey(174), Color32(0, 255, 0), false},          // 173 = 173
        {Grey(20), Color32(0, 0, 255), false},           // 20 = 20
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        TBitmap32 b = Flat9x8(c.right);
        b.SetPixel(0, 0, c.left);
        const bool set = uint64_t(ComputeDHash(&b)) >> 63;
        const uint32_t gl =
            (RedComponent(c.left) * 61u + GreenComponent(c.left) * 174u + BlueComponent(c.left) * 21u) >> 8;
        const uint32_t gr =
            (RedComponent(c.right) * 61u + GreenComponent(c.right) * 174u + BlueComponent(c.right) * 21u) >> 8;
        EXPECT_EQ(set, gl < gr) << "case " << i;
        EXPECT_EQ(set, c.bit) << "case " << i;
    }
}

TEST(DHash, GradientsThroughTheResampler)
{
    // Brighter to the right in every row: all 64 bits.
    TBitmap32 h(180, 120);
    for (int y = 0; y < h.Height(); ++y)
        for (int x = 0; x < h.Width(); ++x)
            h.SetPixel(x, y, Grey(x * 255 / (h.Width() - 1)));
    EXPECT_EQ(ComputeDHash(&h), -1);
    ASSERT_NE(h.Resampler(), nullptr);
    EXPECT_EQ(h.Resampler()->Code(), TResamplerCode::Cosine);

    // Darker to the right: no bit. Brighter downwards: no bit either.
    TBitmap32 d(97, 61);
    TBitmap32 v(97, 61);
    for (int y = 0; y < d.Height(); ++y)
        for (int x = 0; x < d.Width(); ++x) {
            d.SetPixel(x, y, Grey(255 - x * 255 / (d.Width() - 1)));
            v.SetPixel(x, y, Grey(y * 4));
        }
    EXPECT_EQ(ComputeDHash(&d), 0);
    EXPECT_EQ(ComputeDHash(&v), 0);

    // The same picture at another size hashes alike (within a couple of bits).
    TBitmap32 big(360, 240);
    for (int y = 0; y < big.Height(); ++y)
        for (int x = 0; x < big.Width(); ++x)
            big.SetPixel(x, y, Grey(((x / 40) * 37 + (y / 30) * 91) % 256));
    TBitmap32 small(90, 60);
    for (int y = 0; y < small.Height(); ++y)
        for (int x = 0; x < small.Width(); ++x)
            small.SetPixel(x, y, Grey(((x / 10) * 37 + (y * 4 / 30) * 91) % 256));
    const uint64_t diff = uint64_t(ComputeDHash(&big)) ^ uint64_t(ComputeDHash(&small));
    EXPECT_LE(__builtin_popcountll(diff), 4);
}
