// Linear auto levels and auto contrast with clip percentages.
#include "AutoContrast.h"
#include "AutoLevels.h"
#include "editor_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace edtest;

namespace {

template <class S> void Stretch(TBitmap32& b, float shadows, float highlights)
{
    S s;
    s.SetShadowsClip(shadows);
    s.SetHighlightsClip(highlights);
    s.Execute(&b);
}

// 256 x 4: red runs 0..255, green 255..0, blue fixed; every value 4 times.
TBitmap32 Ramps(uint8_t blue)
{
    return Make(256, 4, [=](int x, int y) { return Color32(uint8_t(x), uint8_t(255 - x), blue, uint8_t(y * 60)); });
}

// 100 x 10: red 50..149, green 100..199, each 10 times; blue 120.
TBitmap32 Ranges()
{
    return Make(100, 10, [](int x, int) { return Color32(uint8_t(50 + x), uint8_t(100 + x), 120); });
}

} // namespace

TEST(EditorLinearAutoLevel, ClipSetters)
{
    TgmLinearAutoLevel levels;
    TgmLinearAutoContrast contrast;
    EXPECT_FLOAT_EQ(levels.ShadowsClip(), 0.1f);
    EXPECT_FLOAT_EQ(levels.HighlightsClip(), 0.1f);
    EXPECT_FLOAT_EQ(contrast.ShadowsClip(), 0.1f);
    EXPECT_FLOAT_EQ(contrast.HighlightsClip(), 0.1f);
    struct Case {
        float in, out;
    } cases[] = {
        {-1, 0},
        {0, 0},
        {5, 5},
        {9.99f, 9.99f},
        {20, 9.99f},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 9.99f},
    };
    for (auto c : cases) {
        levels.SetShadowsClip(c.in);
        levels.SetHighlightsClip(c.in);
        contrast.SetShadowsClip(c.in);
        contrast.SetHighlightsClip(c.in);
        EXPECT_FLOAT_EQ(levels.ShadowsClip(), c.out) << c.in;
        EXPECT_FLOAT_EQ(levels.HighlightsClip(), c.out) << c.in;
        EXPECT_FLOAT_EQ(contrast.ShadowsClip(), c.out) << c.in;
        EXPECT_FLOAT_EQ(contrast.HighlightsClip(), c.out) << c.in;
    }
}

TEST(EditorLinearAutoLevel, UnchangedCases)
{
    struct Case {
        const char* what;
        TBitmap32 picture;
        float shadows, highlights;
    } cases[] = {
        {"zero clips give identity tables", Pattern(31, 17), 0, 0},
        {"full-range picture with the default clips",
         Make(256, 4, [](int x, int y) { return Color32(uint8_t(x), uint8_t(255 - x), uint8_t(x * 7), uint8_t(y)); }),
         0.1f, 0.1f},
        {"one flat colour", Make(20, 20, [](int, int) { return Color32(90, 30, 200, 0x40); }), 9.99f, 9.99f},
        {"one pixel", One(Color32(1, 2, 3, 4)), 5, 5},
    };
    for (Case& c : cases) {
        TBitmap32 a = c.picture, b = c.picture;
        Stretch<TgmLinearAutoLevel>(a, c.shadows, c.highlights);
        Stretch<TgmLinearAutoContrast>(b, c.shadows, c.highlights);
        EXPECT_TRUE(SamePixels(a, c.picture)) << "levels: " << c.what;
        EXPECT_TRUE(SamePixels(b, c.picture)) << "contrast: " << c.what;
    }
    TgmLinearAutoLevel levels;
    TgmLinearAutoContrast contrast;
    levels.Execute(nullptr);
    contrast.Execute(nullptr);
    TBitmap32 empty;
    levels.Execute(&empty);
    contrast.Execute(&empty);
    EXPECT_TRUE(empty.Empty());
}

TEST(EditorLinearAutoLevel, ClipPoints)
{
    std::array<int, 3> low, high;
    // 1 % of 100 x 100 is 100 pixels: 50 at 10 are not enough, 60 more at 20 are.
    const TBitmap32 b = Make(100, 100, [](int x, int y) {
        const int i = y * 100 + x;
        const uint8_t r = i < 50 ? 10 : (i < 110 ? 20 : (i < 9990 ? 100 : 240));
        return Color32(r, 0, 255);
    });
    LinearClipPoints(b, 1.0f, 0.1f, low, high);
    EXPECT_EQ(low, (std::array<int, 3>{20, 0, 255}));
    // 0.1 % is 10 pixels: exactly the 10 at 240.
    EXPECT_EQ(high, (std::array<int, 3>{240, 0, 255}));
    LinearClipPoints(b, 0, 0, low, high);
    EXPECT_EQ(low, (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(high, (std::array<int, 3>{255, 255, 255}));
    // 2 pixels at 0, 2 at 1, the rest at 9. 0.1 % of 2500 is 2.5 and a hair (the clip is a
    // single), so 3 pixels; 0.2 % is 5 pixels.
    const TBitmap32 c =
        Make(50, 50, [](int x, int y) { return Color32(y == 0 && x < 2 ? 0 : (y == 0 && x < 4 ? 1 : 9), 0, 0); });
    LinearClipPoints(c, 0.08f, 0, low, high); // 2 pixels
    EXPECT_EQ(low[0], 0);
    LinearClipPoints(c, 0.1f, 0, low, high);
    EXPECT_EQ(low[0], 1);
    LinearClipPoints(c, 0.2f, 0, low, high);
    EXPECT_EQ(low[0], 9);
    // Black point at or below the white point, whatever the clips.
    for (float clip : {0.0f, 1.0f, 5.0f, 9.99f}) {
        LinearClipPoints(Pattern(7, 3), clip, clip, low, high);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_LE(low[size_t(ch)], high[size_t(ch)]) << clip;
    }
}

TEST(EditorLinearAutoLevel, StretchesEachChannel)
{
    // Shadows 1 % on 100 x 100: black point 20; red 100 -> Round(80 / 235 x 255) = 87.
    TBitmap32 b = Make(100, 100, [](int x, int y) {
        const int i = y * 100 + x;
        return Color32(i < 50 ? 10 : (i < 110 ? 20 : 100), 0, 0, 0x31);
    });
    Stretch<TgmLinearAutoLevel>(b, 1.0f, 0);
    EXPECT_EQ(b.Pixel(0, 0), Color32(0, 0, 0, 0x31));
    EXPECT_EQ(b.Pixel(60, 0), Color32(0, 0, 0, 0x31));
    EXPECT_EQ(b.Pixel(50, 50), Color32(87, 0, 0, 0x31));

    // Own range per channel: red 50..149, green 100..199, flat blue goes to 0.
    TBitmap32 r = Ranges();
    Stretch<TgmLinearAutoLevel>(r, 0.1f, 0.1f);
    EXPECT_EQ(r.Pixel(0, 0), Color32(0, 0, 0));
    EXPECT_EQ(r.Pixel(50, 3), Color32(129, 129, 0)); // Round(50 / 99 x 255) = 128.79
    EXPECT_EQ(r.Pixel(99, 9), Color32(255, 255, 0));

    // One flat channel among full ones: the flat channel goes to 0, the others stay.
    TBitmap32 f = Ramps(40);
    Stretch<TgmLinearAutoLevel>(f, 0.1f, 0.1f);
    for (int x : {0, 1, 77, 254, 255})
        EXPECT_EQ(f.Pixel(x, 2), Color32(uint8_t(x), uint8_t(255 - x), 0, 120)) << x;
}

TEST(EditorLinearAutoContrast, OneMappingForAllChannels)
{
    // lo 50 (red), hi 199 (green): one table Round((v - 50) / 149 x 255).
    TBitmap32 r = Ranges();
    Stretch<TgmLinearAutoContrast>(r, 0.1f, 0.1f);
    EXPECT_EQ(r.Pixel(0, 0), Color32(0, 86, 120));     // green 100 -> 85.57, blue 120 -> 119.8
    EXPECT_EQ(r.Pixel(50, 5), Color32(86, 171, 120));  // green 150 -> 171.14
    EXPECT_EQ(r.Pixel(99, 5), Color32(169, 255, 120)); // red 149 -> 169.43
}

TEST(EditorLinearAutoContrast, FlatChannelKeepsTheCommonRange)
{
    TBitmap32 f = Ramps(40);
    const TBitmap32 before = f;
    Stretch<TgmLinearAutoContrast>(f, 0.1f, 0.1f);
    EXPECT_TRUE(SamePixels(f, before));
}
