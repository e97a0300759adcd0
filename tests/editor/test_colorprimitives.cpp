// RGB <-> HLS and the per-pixel colour routines.
#include "HuelessNaN.h"
#include "ColorAdjustments.h"
#include "HlsConversion.h"
#include "editor_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace edtest;

namespace {

// The one pixel of a 1 x 1 bitmap after `op`.
template <class Op> TColor32 After(TColor32 c, Op op)
{
    TBitmap32 b = One(c);
    op(b);
    return b.Pixel(0, 0);
}

} // namespace

// IsNaN must accept a NaN with either sign bit set. It must reject zero and infinity, and infinity
// is the one non-finite value that is not NaN.
TEST(EditorIEEE754, NaNHelpers)
{
    EXPECT_TRUE(IsNaN(NaN));
    EXPECT_TRUE(IsNaN(-std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(IsNaN(0.0));
    EXPECT_FALSE(IsNaN(std::numeric_limits<double>::infinity()));
}

TEST(EditorRealColorLibrary, RGBtoHLSKnownColours)
{
    struct Case {
        float r, g, b, h, l, s;
    } cases[] = {
        {1, 0, 0, 0, 0.5f, 1},
        {0, 1, 0, 120, 0.5f, 1},
        {0, 0, 1, 240, 0.5f, 1},
        {1, 0, 1, 300, 0.5f, 1}, // negative hue raised by 360
        {1, 1, 0, 60, 0.5f, 1},
        {0.75f, 0.25f, 0.25f, 0, 0.5f, 0.5f},
        {0.5f, 0.25f, 0.25f, 0, 0.375f, 1.0f / 3},
        {1, 0.75f, 0.75f, 0, 0.875f, 1}, // L above 0.5: Delta / (2 - Max - Min)
    };
    // Hue is in degrees, and L and S are in 0..1. For (0.5, 0.25, 0.25): Max 0.5, Min 0.25, L =
    // (0.5 + 0.25) / 2 = 0.375, and since L is at most 0.5, S = Delta / (Max + Min) = 0.25 / 0.75
    // = 1/3.
    for (auto c : cases) {
        float h, l, s;
        RGBtoHLS(c.r, c.g, c.b, h, l, s);
        EXPECT_NEAR(h, c.h, 1e-4) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(l, c.l, 1e-6) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(s, c.s, 1e-6) << c.r << "," << c.g << "," << c.b;
    }
    // A grey has Max equal to Min, so Delta is 0. The hue is left undefined as NaN, S is 0 and L
    // is the grey level itself.
    float h, l, s;
    RGBtoHLS(0.4f, 0.4f, 0.4f, h, l, s);
    EXPECT_TRUE(IsNaN(h));
    EXPECT_EQ(s, 0.0f);
    EXPECT_FLOAT_EQ(l, 0.4f);
}

TEST(EditorRealColorLibrary, HLSValueWrapsOnce)
{
    struct Case {
        float hue, value;
    } cases[] = {
        {30, 0.5f}, {390, 0.5f}, {-330, 0.5f}, {120, 1}, {210, 0.5f}, {300, 0}, {-30, 0}, {360, 0}, {0, 0},
    };
    // With M1 at 0 and M2 at 1, the cases trace the channel curve: 30 gives 0.5 on the rise, 120
    // gives 1, 210 gives 0.5 on the fall, and 300 gives 0. The values 390 and -330 each come back
    // by one step of 360 to 30, and -30 comes back to 330.
    for (auto c : cases)
        EXPECT_NEAR(HLSValue(0, 1, c.hue), c.value, 1e-6) << c.hue;
}

TEST(EditorRealColorLibrary, RoundTripsOverAColourGrid)
{
    // Steps of 15, 17 and 51 all divide 255, so each axis includes both 0 and 255. Grey points
    // pass through a NaN hue, which HLStoRGB must turn back into a grey.
    for (int r = 0; r <= 255; r += 15)
        for (int g = 0; g <= 255; g += 17)
            for (int b = 0; b <= 255; b += 51) {
                float h, l, s, r2, g2, b2;
                RGBtoHLS(r / 255.0f, g / 255.0f, b / 255.0f, h, l, s);
                HLStoRGB(h, l, s, r2, g2, b2);
                ASSERT_NEAR(r2 * 255, r, 1e-3) << r << "," << g << "," << b;
                ASSERT_NEAR(g2 * 255, g, 1e-3) << r << "," << g << "," << b;
                ASSERT_NEAR(b2 * 255, b, 1e-3) << r << "," << g << "," << b;
            }
}

TEST(EditorRealColorLibrary, ZeroSaturationWithAHueIsAnError)
{
    float r, g, b;
    try {
        // Saturation 0 with a real hue of 120 makes HLStoRGB throw EColorError with the exact
        // message checked below, instead of returning a colour.
        HLStoRGB(120, 0.5f, 0, r, g, b);
        FAIL() << "no EColorError";
    } catch (const EColorError& e) {
        EXPECT_STREQ(e.what(), "HLStoRGB:  S = 0 and H has a value");
    }
    // NaN is a double, so it is narrowed to float here. A NaN hue with S 0 is the accepted grey
    // case and gives L in all three channels.
    HLStoRGB(float(NaN), 0.3f, 0, r, g, b);
    EXPECT_EQ(r, 0.3f);
    EXPECT_EQ(g, 0.3f);
    EXPECT_EQ(b, 0.3f);
    // The integer wrapper throws the same error. Hue 0 counts as a value, so a grey passed back
    // with S 0 throws, and ReferenceHLS below clamps S to at least 1 to stay clear of this.
    EXPECT_THROW((void)HLSToColor32(255, 0, 128, 0), EColorError);
}

TEST(EditorPixelHLS, ConversionsWithRounding)
{
    struct Case {
        TColor32 c;
        int h, l, s;
    } cases[] = {
        {Color32(255, 0, 0), 0, 128, 255},                                        // L 127.5 halves to even
        {Color32(0, 0, 255), 240, 128, 255}, {Color32(128, 128, 128), 0, 128, 0}, // grey: hue 0
        {Color32(0, 0, 0), 0, 0, 0},         {Color32(255, 0, 255), 300, 128, 255},
    };
    for (auto c : cases) {
        int h, l, s;
        // Integer HLS uses hue 0..360 and L, S 0..255, rounded half to even. Pure red has L = 0.5
        // x 255 = 127.5, which becomes 128. Greys come out with hue 0, not NaN.
        Color32ToHLS(c.c, h, l, s);
        EXPECT_EQ(h, c.h) << std::hex << c.c;
        EXPECT_EQ(l, c.l) << std::hex << c.c;
        EXPECT_EQ(s, c.s) << std::hex << c.c;
    }
    // L 128 is a hair above 0.5: M1 = 2L - 1 gives 1 in the other channels.
    EXPECT_EQ(HLSToColor32(0x80, 0, 128, 255), Color32(255, 1, 1, 0x80));
    // The arguments are alpha, hue, lightness, saturation. L 0 gives black whatever the hue and
    // saturation, and L 255 in the next check gives white.
    EXPECT_EQ(HLSToColor32(0x12, 120, 0, 200), Color32(0, 0, 0, 0x12));
    EXPECT_EQ(HLSToColor32(0xFF, 240, 255, 9), Color32(255, 255, 255));
}

TEST(EditorColorPrimitives, BrightnessAndContrastTables)
{
    struct Case {
        const char* what;
        int amount;
        int in, out;
    } brightness[] = {
        {"-255: 2c - 255", -255, 100, 0},
        {"-255: 255 stays", -255, 255, 255},
        {"-255", -255, 200, 145},
        {"+100", 100, 0, 100},
        {"+100 truncates", 100, 100, 160},
        {"-100 truncates toward zero", -100, 200, 179},
        {"-100 clamps", -100, 0, 0},
        {"+255", 255, 3, 255},
        {"far beyond the range", std::numeric_limits<int>::max(), 3, 255},
        {"far below the range", std::numeric_limits<int>::min(), 200, 0},
    };
    // The brightness table fits out = c + amount x (255 - c) / 255, with the quotient truncated
    // toward zero and then clamped to 0..255. For example, -100 on 200 gives -21.57, truncated to
    // -21, so 179; -255 on 100 gives 100 - 155 = -55, clamped to 0.
    for (auto c : brightness) {
        const TColor32 out =
            After(Color32(uint8_t(c.in), 7, uint8_t(c.in), 0x5A), [&](TBitmap32& b) { AdjustBrightness(b, c.amount); });
        // Only red and blue carry the tested value. Green stays at 7 and is not checked, while
        // alpha must come through unchanged.
        EXPECT_EQ(RedComponent(out), c.out) << c.what;
        EXPECT_EQ(BlueComponent(out), c.out) << c.what;
        EXPECT_EQ(AlphaComponent(out), 0x5A) << c.what;
    }
    // The contrast table fits out = c + (c - 127) x amount / 255, truncated and clamped, with 127
    // as the fixed middle. At +255, 100 gives 100 - 27 = 73; at -100, 0 gives 12700 / 255 = 49.8,
    // so 49.
    Case contrast[] = {
        {"+255: 127 stays", 255, 127, 127},    {"+255: 128 to 129", 255, 128, 129},
        {"+255: 100 to 73", 255, 100, 73},     {"+255: 63 to 0", 255, 63, 0},
        {"+255: 64 to 1", 255, 64, 1},         {"+255: 190 to 253", 255, 190, 253},
        {"+255: 191 to 255", 255, 191, 255},   {"-100 pulls toward the middle", -100, 0, 49},
        {"-100 from the top", -100, 255, 205}, {"far beyond the range", std::numeric_limits<int>::max(), 100, 0},
    };
    for (auto c : contrast) {
        const TColor32 out = After(Color32(uint8_t(c.in), uint8_t(c.in), uint8_t(c.in), 0x5A),
                                   [&](TBitmap32& b) { AdjustContrast(b, c.amount); });
        EXPECT_EQ(out, Color32(uint8_t(c.out), uint8_t(c.out), uint8_t(c.out), 0x5A)) << c.what;
    }
}

TEST(EditorColorPrimitives, NeutralAmountsAndEmptyBitmapsChangeNothing)
{
    const TBitmap32 src = Pattern(9, 7);
    struct Case {
        const char* what;
        std::function<void(TBitmap32&)> op;
    } cases[] = {
        {"brightness 0", [](TBitmap32& b) { AdjustBrightness(b, 0); }},
        {"contrast 0", [](TBitmap32& b) { AdjustContrast(b, 0); }},
        {"saturation 0", [](TBitmap32& b) { AdjustSaturation(b, 0); }},
        {"gamma 1", [](TBitmap32& b) { ApplyGamma(b, 1.0f); }},
        {"gamma NaN", [](TBitmap32& b) { ApplyGamma(b, std::numeric_limits<float>::quiet_NaN()); }},
        {"offsets 0", [](TBitmap32& b) { OffsetRGB(b, 0, 0, 0); }},
        {"invert mask 0", [](TBitmap32& b) { InvertChannels(b, 0); }},
        {"mirror kind 0", [](TBitmap32& b) { MirrorBitmap(b, TMirrorKind(0)); }},
        {"mirror kind 3", [](TBitmap32& b) { MirrorBitmap(b, TMirrorKind(3)); }},
        {"HLS into a bitmap of another size", [](TBitmap32& b) { AdjustHLS(Pattern(3, 3), b, 40, 40, 40); }},
    };
    for (const Case& c : cases) {
        // Each case starts from its own copy of src. It is then also run on an empty bitmap, which
        // must stay empty.
        TBitmap32 b = src;
        c.op(b);
        EXPECT_TRUE(SamePixels(b, src)) << c.what;
        TBitmap32 empty;
        c.op(empty);
        EXPECT_TRUE(empty.Empty()) << c.what;
    }
    // EqualizeHistogram takes a pointer, and a null pointer must be accepted as well as an empty
    // bitmap.
    EqualizeHistogram(nullptr);
    TBitmap32 empty;
    EqualizeHistogram(&empty);
    ConvertToGrayscale(empty);
    EXPECT_TRUE(empty.Empty());
}

TEST(EditorColorPrimitives, HueLightnessSaturation)
{
    // Hue is clamped, not wrapped: magenta (300) + 90 is 360, red, not 30 (orange).
    TBitmap32 src = One(Color32(255, 0, 255, 0x33));
    // dst has the same 1 x 1 size as src. A target of another size would be left alone, as the
    // neutral-amounts test shows.
    TBitmap32 dst(1, 1);
    AdjustHLS(src, dst, 90, 0, 0);
    // Magenta's hue of 300 + 90 clamps to 360, which is red again. With L 128, the other channels
    // come out as 1, as in the conversion test.
    EXPECT_EQ(dst.Pixel(0, 0), Color32(255, 1, 1, 0x33));
    // In place, lightness clamps at 255.
    AdjustHLS(src, src, 0, 300, 0);
    EXPECT_EQ(src.Pixel(0, 0), Color32(255, 255, 255, 0x33));
    // A grey pixel has hue 0: saturation +100 tints it red.
    EXPECT_EQ(After(Color32(128, 128, 128), [](TBitmap32& b) { AdjustSaturation(b, 100); }), Color32(178, 78, 78));
    // For grey 128, S = 100/255 ≈ 0.392 and L ≈ 0.502. So M2 = L + S - L x S ≈ 0.697 gives 178,
    // and M1 = 2L - M2 ≈ 0.307 gives 78; hue 0 puts M2 in red. AdjustHLS in place must give the
    // same pixel.
    TBitmap32 grey = One(Color32(128, 128, 128, 0x70));
    AdjustHLS(grey, grey, 0, 0, 100);
    EXPECT_EQ(grey.Pixel(0, 0), Color32(178, 78, 78, 0x70));
    // Saturation -255 leaves S at 1, never 0: no EColorError, the grey of the lightness.
    for (TColor32 c : {Color32(200, 40, 90), Color32(0, 0, 100), Color32(255, 0, 0), Color32(3, 250, 128)}) {
        int h, l, s;
        Color32ToHLS(c, h, l, s);
        TColor32 out = 0;
        // With S clamped at 1 rather than 0, the hue still applies, but so weakly that each
        // channel lands within 1 of the colour's own L.
        ASSERT_NO_THROW(out = After(c, [](TBitmap32& b) { AdjustSaturation(b, -255); })) << std::hex << c;
        for (int v : {int(RedComponent(out)), int(GreenComponent(out)), int(BlueComponent(out))})
            EXPECT_NEAR(v, l, 1) << std::hex << c;
        // A saturation far below the range combined with a hue shift must not throw either; the
        // resulting pixel is not checked.
        ASSERT_NO_THROW(out = After(c, [](TBitmap32& b) { AdjustHLS(b, b, 17, -3, -1000); })) << std::hex << c;
    }
}

TEST(EditorColorPrimitives, InvertGreyscaleMirrorGammaOffset)
{
    const TColor32 c = Color32(10, 20, 30, 0x44);
    struct Case {
        unsigned mask;
        TColor32 out;
    } inverts[] = {
        {7, Color32(245, 235, 225, 0x44)}, {1, Color32(245, 20, 30, 0x44)},    {6, Color32(10, 235, 225, 0x44)},
        {8, Color32(225, 225, 225, 0x44)}, {15, Color32(225, 225, 225, 0x44)},
    };
    // Mask bits 1, 2 and 4 pick red, green and blue. Once bit 8 is set, the low bits make no
    // difference: 8 and 15 both give 225 in every channel.
    for (auto k : inverts)
        EXPECT_EQ(After(c, [&](TBitmap32& b) { InvertChannels(b, k.mask); }), k.out) << k.mask;

    struct Grey {
        TColor32 in, out;
    } greys[] = {
        {Color32(255, 0, 0, 0x80), Color32(76, 76, 76, 0x80)},
        {Color32(0, 255, 0), Color32(150, 150, 150)},
        {Color32(0, 0, 255), Color32(29, 29, 29)},
        {Color32(255, 255, 254), Color32(255, 255, 255)},
        {Color32(10, 20, 30, 0), Color32(10, 20, 30, 0)}, // transparent: left alone
        {Color32(90, 90, 90, 9), Color32(90, 90, 90, 9)},
    };
    // The greys fit weights of 76, 150 and 29 out of 255 for red, green and blue, which sum to
    // 255, so near-white rounds to 255. A fully transparent pixel and an already grey one come
    // through untouched.
    for (auto g : greys)
        EXPECT_EQ(After(g.in, [](TBitmap32& b) { ConvertToGrayscale(b); }), g.out) << std::hex << g.in;

    const TBitmap32 src = Pattern(5, 3);
    TBitmap32 h = src, v = src;
    MirrorBitmap(h, TMirrorKind::Horizontal);
    MirrorBitmap(v, TMirrorKind::Vertical);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // Horizontal reverses each row (x to 4 - x on a width of 5), and Vertical reverses the
            // row order (y to 2 - y on a height of 3).
            EXPECT_EQ(h.Pixel(x, y), src.Pixel(4 - x, y));
            EXPECT_EQ(v.Pixel(x, y), src.Pixel(x, 2 - y));
        }

    struct Gamma {
        float gamma;
        int in, out;
    } gammas[] = {
        {2.0f, 128, 64}, {2.0f, 255, 255}, {2.0f, 0, 0},
        {0.5f, 64, 128}, {0.0f, 0, 255}, // 0 ^ 0 counts as 1: white
        {0.0f, 77, 255}, {-1.0f, 0, 255},  {-1.0f, 255, 255},
    };
    // The cases fit out = 255 x (in / 255) ^ gamma. For example, 128 at gamma 2 gives 64.25, so
    // 64, and 64 at gamma 0.5 gives 127.75, so 128. Gamma 0 and -1 send every tested value to 255,
    // and alpha is kept.
    for (auto g : gammas)
        EXPECT_EQ(After(Color32(uint8_t(g.in), uint8_t(g.in), uint8_t(g.in), 0x21),
                        [&](TBitmap32& b) { ApplyGamma(b, g.gamma); }),
                  Color32(uint8_t(g.out), uint8_t(g.out), uint8_t(g.out), 0x21))
            << g.gamma << " " << g.in;

    // Each offset is added to its own channel and clamped per channel: 10 - 20 stops at 0, 250 +
    // 10 stops at 255, and 128 + 5 is 133.
    EXPECT_EQ(After(Color32(10, 250, 128, 0x66), [](TBitmap32& b) { OffsetRGB(b, -20, 10, 5); }),
              Color32(0, 255, 133, 0x66));
    // Extreme int offsets must saturate at 255 and 0 rather than wrap, and the zero blue offset
    // leaves 128.
    EXPECT_EQ(
        After(Color32(10, 250, 128, 0x66),
              [](TBitmap32& b) { OffsetRGB(b, std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), 0); }),
        Color32(255, 0, 128, 0x66));
}

TEST(EditorColorPrimitives, EqualizeHistogram)
{
    // One grey value: every sample is <= v, so it maps to 255.
    TBitmap32 flat(4, 4);
    flat.Clear(Color32(90, 90, 90, 0x10));
    EqualizeHistogram(&flat);
    EXPECT_EQ(flat.Pixel(2, 2), Color32(255, 255, 255, 0x10));
    // Half black, half white: black holds half the samples, Round(127.5) = 128.
    TBitmap32 two = Make(4, 1, [](int x, int) { return x < 2 ? Color32(0, 0, 0) : Color32(255, 255, 255); });
    // Four pixels give 12 samples, six of them 0, so black maps to 255 x 6 / 12 and white to 255 x
    // 12 / 12.
    EqualizeHistogram(&two);
    EXPECT_EQ(two.Pixel(0, 0), Color32(128, 128, 128));
    EXPECT_EQ(two.Pixel(3, 0), Color32(255, 255, 255));
    // The three channels share one histogram: (0, 0, 255) has two dark samples of three.
    TBitmap32 mixed = One(Color32(0, 0, 255));
    // Two of the three samples are 0, giving 255 x 2 / 3 = 170 for red and green. Blue is at or
    // above all three samples, so it stays 255.
    EqualizeHistogram(&mixed);
    EXPECT_EQ(mixed.Pixel(0, 0), Color32(170, 170, 255));
}

namespace {

// The HLS shift as the routines define it, one pixel at a time through the general conversions.
TColor32 ReferenceHLS(TColor32 c, int hue, int lightness, int saturation)
{
    int h, l, s;
    Color32ToHLS(c, h, l, s);
    h = std::clamp(h + hue, 0, 360);
    l = std::clamp(l + lightness, 0, 255);
    // Saturation is clamped from 1, never 0, so greys, whose hue is 0, do not make HLSToColor32
    // throw. Hue is clamped to 0..360, not wrapped.
    s = std::clamp(s + saturation, 1, 255);
    return HLSToColor32(AlphaComponent(c), h, l, s);
}

// Every colour once (4096 x 4096), the alpha varying with it.
TBitmap32 EveryColour()
{
    TBitmap32 b(4096, 4096);
    for (int y = 0; y < 4096; ++y)
        for (int x = 0; x < 4096; ++x) {
            // 4096 x 4096 is 2^24 pixels, so rgb = y x 4096 + x runs over every 24-bit colour
            // exactly once, in pixel index order.
            const uint32_t rgb = uint32_t(y) * 4096 + uint32_t(x);
            // The low 24 bits are the colour. The top 8 bits of the 32-bit product of rgb and the
            // odd constant, which wraps modulo 2^32, become alpha, so alpha changes from one pixel
            // to the next.
            b.ScanLine(y)[x] = (((rgb * 2654435761u) >> 24) << 24) | rgb;
        }
    return b;
}

} // namespace

// The whole-picture HLS pass gives, for every colour, the pixel of the one-pixel conversions:
// laid out in wide rows and in rows of four (the two ways a row is worked through).
TEST(EditorColorPrimitives, HLSPassMatchesConversionsForEveryColour)
{
    const TBitmap32 all = EveryColour();
    // The same 2^24 pixels in the same order are copied into 4,194,304 rows of width 4. Index i
    // names the same input colour in both bitmaps; only the row shape differs.
    TBitmap32 narrow(4, all.Width() * all.Height() / 4);
    std::copy_n(all.Bits(), size_t(all.Width()) * size_t(all.Height()), narrow.Bits());
    struct Case {
        int hue, lightness, saturation;
    } cases[] = {{15, 10, 20},    {-200, -30, 255}, {0, 0, -255},      {360, 255, 1},
                 {-360, -255, 0}, {60, 0, 0},       {-45, -128, -128}, {179, 100, 0}};
    // The cases include shifts at and past every limit, such as hue -360, lightness 255 and
    // saturation -255, so the clamping is exercised at both ends.
    for (auto c : cases) {
        TBitmap32 out(all.Width(), all.Height()), outNarrow(narrow.Width(), narrow.Height());
        AdjustHLS(all, out, c.hue, c.lightness, c.saturation);
        AdjustHLS(narrow, outNarrow, c.hue, c.lightness, c.saturation);
        int64_t differences = 0, narrowDifferences = 0;
        TColor32 first = 0;
        const size_t n = size_t(all.Width()) * size_t(all.Height());
        for (size_t i = 0; i < n; ++i) {
            const TColor32 in = all.Bits()[i];
            const TColor32 expected = ReferenceHLS(in, c.hue, c.lightness, c.saturation);
            // Mismatches are counted rather than asserted one by one. first keeps the input colour
            // of the first mismatch found in either layout, for the failure message.
            if (out.Bits()[i] != expected && differences++ == 0)
                first = in;
            if (outNarrow.Bits()[i] != expected && narrowDifferences++ == 0)
                first = in;
        }
        EXPECT_EQ(differences, 0) << c.hue << " " << c.lightness << " " << c.saturation << " first at " << std::hex
                                  << first;
        EXPECT_EQ(narrowDifferences, 0) << c.hue << " " << c.lightness << " " << c.saturation << " first at "
                                        << std::hex << first;
    }
    // Saturation alone is the same pass with no hue or lightness shift.
    TBitmap32 sat = all;
    AdjustSaturation(sat, -70);
    int64_t differences = 0;
    for (int y = 0; y < all.Height(); ++y)
        for (int x = 0; x < all.Width(); ++x)
            differences += sat.ScanLine(y)[x] != ReferenceHLS(all.ScanLine(y)[x], 0, 0, -70);
    EXPECT_EQ(differences, 0);
}

// The panel's one-pass chain equals the routines run one after the other, on pictures small and
// large enough to be split into bands (with rows that do not divide evenly), into another bitmap
// and in place.
TEST(EditorColorPrimitives, OnePassChainMatchesStepByStep)
{
    struct Case {
        const char* what;
        TColorSettings s;
    } cases[] = {
        {"neutral", {}},
        {"brightness and contrast", {40, 30, 1.0f, 0, 0, 0, 0, 0, 0}},
        {"gamma and offsets", {0, 0, 0.8f, 10, -5, 300, 0, 0, 0}},
        {"everything with hue", {40, 30, 0.8f, 10, -5, 3, 15, 10, 20}},
        {"saturation alone after darkening", {-90, -40, 1.3f, 0, 0, -20, 0, 0, 20}},
        {"saturation -255 and lightness", {0, 0, 1.0f, 0, 0, 0, 0, 5, -1000}},
        {"hue only", {0, 0, 1.0f, 0, 0, 0, -400, 0, 0}},
    };
    for (auto [w, h] : {std::pair{13, 7}, std::pair{517, 301}, std::pair{1, 1}}) {
        const TBitmap32 src = Pattern(w, h);
        for (const Case& c : cases) {
            TBitmap32 expected = src;
            AdjustBrightness(expected, c.s.Brightness);
            AdjustContrast(expected, c.s.Contrast);
            ApplyGamma(expected, c.s.Gamma);
            OffsetRGB(expected, c.s.Red, c.s.Green, c.s.Blue);
            // The full HLS pass runs only when hue or lightness changes. Otherwise
            // AdjustSaturation runs, and with amount 0 it leaves pixels unchanged, as the
            // neutral-amounts test shows.
            if (c.s.Hue != 0 || c.s.Lightness != 0)
                AdjustHLS(expected, expected, c.s.Hue, c.s.Lightness, c.s.Saturation);
            else
                AdjustSaturation(expected, c.s.Saturation);
            TBitmap32 into(w, h);
            // ApplyColorSettings must match the step-by-step chain both into a fresh target and
            // with source and target being the same bitmap.
            ApplyColorSettings(src, into, c.s);
            EXPECT_TRUE(SamePixels(into, expected)) << c.what << " " << w << "x" << h;
            TBitmap32 inPlace = src;
            ApplyColorSettings(inPlace, inPlace, c.s);
            EXPECT_TRUE(SamePixels(inPlace, expected)) << c.what << " in place " << w << "x" << h;
        }
    }
    // A target of another size is left alone.
    TBitmap32 other = Pattern(3, 3);
    const TBitmap32 before = other;
    // The 4 x 3 source and the 3 x 3 target differ in size, so the target must stay untouched even
    // though these settings are not neutral.
    ApplyColorSettings(Pattern(4, 3), other, TColorSettings{50, 0, 1.0f, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(SamePixels(other, before));
}
