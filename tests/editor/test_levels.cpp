// Levels: transfer function and tables, histogram and its picture, automatic levels,
// point pickers, colour bar and slider geometry.
#include "editor_test_util.h"
#include "Clamping.h"
#include "LevelsColorBar.h"
#include "ChannelHistogram.h"
#include "ChannelLut.h"
#include "RealColor.h"
#include "LevelsSettings.h"
#include "LevelsTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace edtest;

namespace {

// The three colour flags combined, so Execute and GimpLutProcess map red, green and blue while
// cfGrayscale stays clear.
constexpr unsigned RGB = cfRed | cfGreen | cfBlue;

// One pixel through a tool whose levels were set by `setup`.
TColor32 Through(const std::function<void(TgmLevels&)>& setup, TColor32 c, unsigned channels = RGB)
{
    // The tool works on a one-pixel bitmap; setup edits tool.Levels before Execute, and the
    // expected outputs below show that Execute uses those current settings.
    TgmLevelsTool tool(One(c));
    setup(tool.Levels);
    TBitmap32 out;
    tool.Execute(out, channels);
    return out.Pixel(0, 0);
}

// A histogram of a bitmap holding `count` pixels of each listed red value (green, blue 0).
TgmGimpHistogram RedHistogram(std::initializer_list<std::pair<int, int>> valueCounts)
{
    // Two passes over the pairs: the first sums the counts to size a one-row bitmap, the second
    // writes the pixels left to right. For example, {{0, 1}, {128, 99}} gives 100 pixels: one with
    // red 0 and 99 with red 128.
    int n = 0;
    for (auto [v, c] : valueCounts)
        n += c;
    TBitmap32 b(n, 1);
    int x = 0;
    for (auto [v, c] : valueCounts)
        for (int i = 0; i < c; ++i)
            b.SetPixel(x++, 0, Color32(uint8_t(v), 0, 0));
    TgmGimpHistogram h;
    h.Calculate(b);
    return h;
}

} // namespace

TEST(EditorClamp, RoutinesAndRounding)
{
    EXPECT_EQ(ClampInt(-5, 0, 255), 0);
    EXPECT_EQ(ClampInt(300, 0, 255), 255);
    EXPECT_EQ(ClampInt(7, 0, 255), 7);
    EXPECT_DOUBLE_EQ(ClampFloat(1.5, 0, 1), 1.0);
    EXPECT_DOUBLE_EQ(ClampFloat(-0.5, 0, 1), 0.0);
    struct Case {
        double in;
        int out;
    } cases[] = {
        {0.5, 0},          {1.5, 2},    {2.5, 2},
        {127.5, 128},      {-3, 0},     {255.4, 255},
        {1e300, 255},      {-1e300, 0}, {std::numeric_limits<double>::infinity(), 255},
        {std::nan(""), 0},
    };
    for (auto c : cases)
        EXPECT_EQ(RoundClamp(0, 255, c.in), c.out) << c.in;
    // RoundHalfEven has no bounds, so 255.5 gives 256. Negative halves also go to the even
    // neighbour (-1.5 and -2.5 both give -2), and the largest double below 0.5 gives 0, not 1.
    struct Even {
        double in;
        int out;
    } evens[] = {
        {-0.5, 0},  {-1.5, -2},   {-2.5, -2},   {-2.6, -3}, {0.49999999999999994, 0}, {3.5, 4}, {1e9 + 0.5, 1000000000},
        {-7.2, -7}, {254.5, 254}, {255.5, 256},
    };
    for (auto c : evens)
        EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
    // The weights 0.30, 0.59 and 0.11 give 100 x 0.3 = 30, 200 x 0.59 = 118 and 50 x 0.11 = 5.5.
    EXPECT_NEAR(GimpRGBIntensity(100, 200, 50), 30 + 118 + 5.5, 1e-9);
}

TEST(EditorLevelsTool, DefaultsLeaveEveryPixelAndAlphaUnchanged)
{
    const TBitmap32 src = Pattern(37, 11);
    TgmLevelsTool tool(src);
    // With default levels, BuildLut(3) must make three identity tables, one per colour channel.
    tool.BuildLut(3);
    ASSERT_EQ(tool.Lut.ChannelCount, 3);
    for (int t = 0; t < 3; ++t)
        for (int j = 0; j < 256; ++j)
            ASSERT_EQ(tool.Lut.Luts[size_t(t)][size_t(j)], j) << t << " " << j;
    TBitmap32 out;
    tool.Execute(out, RGB);
    EXPECT_TRUE(SamePixels(out, src));
}

// Worked numbers: with input 50..200, 125 is halfway, so 0.5 x 255 = 127.5 becomes 128. Gamma 2
// takes 64/255 to its square root, about 0.501, which is 127.75 and becomes 128. A reversed output
// range maps green 40 to 255 - 40 = 215. Output 100..200 sends 0 to 100 and 255 to 200.
TEST(EditorLevelsTool, KnownPixelsThroughSettings)
{
    struct Case {
        const char* what;
        std::function<void(TgmLevels&)> setup;
        TColor32 in, out;
    } cases[] = {
        {"red input 50..200: 50 and below to 0",
         [](TgmLevels& l) {
             l.SetLowInput(1, 50);
             l.SetHighInput(1, 200);
         },
         Color32(50, 7, 9), Color32(0, 7, 9)},
        {"red input 50..200: below the range",
         [](TgmLevels& l) {
             l.SetLowInput(1, 50);
             l.SetHighInput(1, 200);
         },
         Color32(20, 7, 9), Color32(0, 7, 9)},
        {"red input 50..200: 200 and above to 255",
         [](TgmLevels& l) {
             l.SetLowInput(1, 50);
             l.SetHighInput(1, 200);
         },
         Color32(230, 7, 9), Color32(255, 7, 9)},
        {"red input 50..200: 125 rounds half up to 128",
         [](TgmLevels& l) {
             l.SetLowInput(1, 50);
             l.SetHighInput(1, 200);
         },
         Color32(125, 7, 9), Color32(128, 7, 9)},
        {"gamma 2 on the value channel: 64 to 128", [](TgmLevels& l) { l.SetGamma(0, 2.0); }, Color32(64, 64, 64),
         Color32(128, 128, 128)},
        {"reversed output inverts green",
         [](TgmLevels& l) {
             l.SetLowOutput(2, 255);
             l.SetHighOutput(2, 0);
         },
         Color32(10, 40, 250), Color32(10, 215, 250)},
        {"output 100..200 on blue",
         [](TgmLevels& l) {
             l.SetLowOutput(3, 100);
             l.SetHighOutput(3, 200);
         },
         Color32(0, 0, 0), Color32(0, 0, 100)},
        {"output 100..200 on blue, top",
         [](TgmLevels& l) {
             l.SetLowOutput(3, 100);
             l.SetHighOutput(3, 200);
         },
         Color32(0, 0, 255), Color32(0, 0, 200)},
        {"reversed input slope",
         [](TgmLevels& l) {
             l.SetLowInput(1, 200);
             l.SetHighInput(1, 50);
         },
         Color32(50, 0, 0), Color32(255, 0, 0)},
        {"reversed input slope, beyond the range clamps",
         [](TgmLevels& l) {
             l.SetLowInput(1, 200);
             l.SetHighInput(1, 50);
         },
         Color32(0, 0, 0), Color32(255, 0, 0)},
        {"reversed input slope, other end",
         [](TgmLevels& l) {
             l.SetLowInput(1, 200);
             l.SetHighInput(1, 50);
         },
         Color32(255, 0, 0), Color32(0, 0, 0)},
        {"value channel after the red channel",
         [](TgmLevels& l) {
             // The red table is applied first and the value table after it. Red 127 becomes 255
             // and stays 255 in the value table, which clamps. Green 127 only meets the value
             // table: 127/254 x 255 = 127.5, which gives 128.
             l.SetHighInput(1, 127);
             l.SetHighInput(0, 254);
         },
         Color32(127, 127, 0), Color32(255, 128, 0)},
        {"empty input range is a threshold",
         [](TgmLevels& l) {
             // A low input equal to the high input works as a threshold: 100 itself maps to 0 and
             // 101 maps to 255.
             l.SetLowInput(1, 100);
             l.SetHighInput(1, 100);
         },
         Color32(101, 0, 0), Color32(255, 0, 0)},
        {"empty input range is a threshold, at the value",
         [](TgmLevels& l) {
             l.SetLowInput(1, 100);
             l.SetHighInput(1, 100);
         },
         Color32(100, 0, 0), Color32(0, 0, 0)},
        // 2 ^ (1 / 1e-300) is infinite; infinity x an empty range must still give the value.
        {"empty output range gives that value",
         [](TgmLevels& l) {
             l.SetHighInput(1, 100);
             l.SetLowOutput(1, 90);
             l.SetHighOutput(1, 90);
             l.SetGamma(1, 1e-300);
         },
         Color32(200, 0, 0), Color32(90, 0, 0)},
        {"alpha kept", [](TgmLevels& l) { l.SetLowInput(0, 10); }, Color32(10, 10, 10, 0x37), Color32(0, 0, 0, 0x37)},
    };
    // Each case goes through a fresh tool, so no setting leaks into the next case.
    for (const Case& c : cases)
        EXPECT_EQ(Through(c.setup, c.in), c.out) << c.what;
}

TEST(EditorLevelsTool, ChannelFlagsAndGreyOutput)
{
    // The setup maps 0..255 to 255..0 on the value channel. The channel mask then chooses which
    // colour channels Execute writes; the other channels keep their input values, and alpha is
    // kept in every case.
    auto setup = [](TgmLevels& l) {
        l.SetLowOutput(0, 255);
        l.SetHighOutput(0, 0);
    }; // invert all
    const TColor32 in = Color32(10, 20, 30, 0x80);
    // Only red is written: 255 - 10 = 245.
    EXPECT_EQ(Through(setup, in, cfRed), Color32(245, 20, 30, 0x80));
    EXPECT_EQ(Through(setup, in, cfGreen | cfBlue), Color32(10, 235, 225, 0x80));
    // An empty mask leaves the pixel exactly as it came in.
    EXPECT_EQ(Through(setup, in, 0), in);
    // Grey: blue through table 2 into all three channels, whatever else is set.
    EXPECT_EQ(Through(setup, in, cfGrayscale | cfRed), Color32(225, 225, 225, 0x80));
}

TEST(EditorGimpLut, MissingTablesPassThroughAndDstIsSized)
{
    TgmGimpLut lut;
    // After GimpLutInit there are no tables, so every channel passes through unmapped.
    GimpLutInit(lut);
    const TBitmap32 src = Pattern(5, 4);
    TBitmap32 dst(1, 1);
    GimpLutProcess(lut, src, dst, RGB | cfGrayscale);
    // The 1x1 destination is resized to the source's 5x4.
    EXPECT_EQ(dst.Width(), 5);
    EXPECT_EQ(dst.Height(), 4);
    // No table: grey from the unmapped blue.
    EXPECT_EQ(dst.Pixel(2, 1), Color32(BlueComponent(src.Pixel(2, 1)), BlueComponent(src.Pixel(2, 1)),
                                       BlueComponent(src.Pixel(2, 1)), AlphaComponent(src.Pixel(2, 1))));
    // In place, one table only (red): green and blue stay.
    lut.ChannelCount = 1;
    // With only table 0 present, it is applied to red, and green and blue pass through.
    lut.Luts.resize(1);
    for (int j = 0; j < 256; ++j)
        lut.Luts[0][size_t(j)] = uint8_t(255 - j);
    // b is a copy of the source and is passed as both source and destination, so this checks
    // in-place processing.
    TBitmap32 b = src;
    GimpLutProcess(lut, b, b, RGB);
    EXPECT_EQ(b.Pixel(3, 2), Color32(uint8_t(255 - RedComponent(src.Pixel(3, 2))), GreenComponent(src.Pixel(3, 2)),
                                     BlueComponent(src.Pixel(3, 2)), AlphaComponent(src.Pixel(3, 2))));
}

TEST(EditorLevels, TransferIsNotClampedButTablesAre)
{
    TgmLevels l;
    // Red 0..100 with gamma 2: 200 / 255 lies beyond the range and is extended.
    l.SetHighInput(1, 100);
    l.SetGamma(1, 2.0);
    // On the input side, (200/255) / (100/255) = 2. Gamma 2 raises that to the power 1/2, giving
    // the square root of 2, well above 1.
    EXPECT_NEAR(double(l.LutFunc(3, 0, 200.0L / 255)), std::sqrt(2.0), 1e-12);
    // Green 100..200, value 0: -1, odd-symmetric gamma keeps the sign.
    l.SetLowInput(2, 100);
    l.SetHighInput(2, 200);
    l.SetGamma(2, 2.0);
    EXPECT_NEAR(double(l.LutFunc(3, 1, 0)), -1.0, 1e-12);
    // Alpha tables of 2- and 4-channel images skip the value channel.
    l.SetLowOutput(0, 255);
    l.SetHighOutput(0, 0);
    // In a 4-channel image, channel 3 is alpha, and its table ignores the inverted value channel,
    // so 0.25 stays 0.25. In a 3-channel image, channel 2 is blue, and the value inversion turns
    // 0.25 into 0.75.
    EXPECT_NEAR(double(l.LutFunc(4, 3, 0.25L)), 0.25, 1e-12);
    EXPECT_NEAR(double(l.LutFunc(3, 2, 0.25L)), 0.75, 1e-12);
    // A negative channel cannot loop forever.
    EXPECT_NEAR(double(l.LutFunc(3, -1, 0.5L)), 0.5, 1e-12);
}

TEST(EditorLevels, GettersAndSettersOutsideTheChannels)
{
    TgmLevels l;
    // Channel indexes outside 0..4 are ignored by the setters. The getters then return gamma 1.0
    // and 0 for all four limits.
    for (int c : {5, 6, -1, 1000}) {
        l.SetGamma(c, 3.0);
        l.SetLowInput(c, 9);
        l.SetHighOutput(c, 9);
        EXPECT_EQ(l.GetGamma(c), 1.0);
        EXPECT_EQ(l.GetLowInput(c), 0);
        EXPECT_EQ(l.GetHighInput(c), 0);
        EXPECT_EQ(l.GetLowOutput(c), 0);
        EXPECT_EQ(l.GetHighOutput(c), 0);
    }
    // Valid channels start at gamma 1 with high input and high output 255.
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(l.GetGamma(c), 1.0);
        EXPECT_EQ(l.GetHighInput(c), 255);
        EXPECT_EQ(l.GetHighOutput(c), 255);
    }
    l.SetLowInput(4, 3);
    // ChannelReset restores the channel's defaults, so the low input of 3 goes back to 0.
    l.ChannelReset(4);
    EXPECT_EQ(l.GetLowInput(4), 0);
}

TEST(EditorLevels, InputTables)
{
    TgmLevels l;
    // With default settings, CalculateTransfers fills the five input tables with identities; index
    // 0 is the value channel.
    l.CalculateTransfers();
    for (int c = 0; c < 5; ++c)
        for (int j = 0; j < 256; ++j)
            ASSERT_EQ(l.InputTables[size_t(c)][size_t(j)], j);
    l.SetLowInput(1, 50);
    l.SetHighInput(1, 200);
    l.SetGamma(0, 2.0);
    l.SetLowInput(2, 100);
    // Channel 2 gets an empty range (100..100), and channel 3 gets a negative gamma.
    l.SetHighInput(2, 100);
    l.SetGamma(3, -1.0);
    l.CalculateTransfers();
    EXPECT_EQ(l.InputTables[1][50], 0);
    EXPECT_EQ(l.InputTables[1][10], 0);
    // (125 - 50) / 150 = 0.5, which gives 127.5 and becomes 128.
    EXPECT_EQ(l.InputTables[1][125], 128);
    EXPECT_EQ(l.InputTables[1][200], 255);
    EXPECT_EQ(l.InputTables[1][240], 255);
    // Gamma 2 on the value channel, as in the pixel test: 64 becomes 128.
    EXPECT_EQ(l.InputTables[0][64], 128);
    EXPECT_EQ(l.InputTables[2][100], 0);
    // The empty range 100..100 is a threshold here as well.
    EXPECT_EQ(l.InputTables[2][101], 255);
    // A negative gamma sends every value above 0 beyond 1, which clamps.
    EXPECT_EQ(l.InputTables[3][0], 0);
    // For example, (1/255)^(1/-1) = 255, far beyond 1, so the table holds 255.
    EXPECT_EQ(l.InputTables[3][1], 255);
}

TEST(EditorHistogram, CountsEveryChannel)
{
    // A histogram that was never counted reports no channels, and its counts and maximum are 0.
    TgmGimpHistogram h;
    EXPECT_EQ(h.ChannelCount(), 0);
    EXPECT_EQ(h.GetCount(0, 0, 255), 0);
    EXPECT_EQ(h.GetMaximum(0), 0);

    // Pixel 3 has alpha 0 but is still counted, and its blue 20 lands in the value channel.
    const TBitmap32 b = Make(4, 2, [](int x, int y) {
        static const TColor32 px[8] = {Color32(255, 0, 0), Color32(255, 0, 0),   Color32(0, 10, 20, 0),
                                       Color32(7, 7, 7),   Color32(7, 7, 7),     Color32(7, 7, 7),
                                       Color32(0, 0, 200), Color32(100, 250, 30)};
        return px[y * 4 + x];
    });
    h.Calculate(b);
    // Four channels are counted: value, red, green and blue.
    ASSERT_EQ(h.ChannelCount(), 4);
    // Value channel counts max(R, G, B): pure red counts at 255.
    EXPECT_EQ(h.GetValue(0, 255), 2);
    EXPECT_EQ(h.GetValue(0, 20), 1);
    EXPECT_EQ(h.GetValue(0, 7), 3);
    EXPECT_EQ(h.GetValue(0, 200), 1);
    EXPECT_EQ(h.GetValue(0, 250), 1);
    EXPECT_EQ(h.GetValue(1, 255), 2);
    EXPECT_EQ(h.GetValue(1, 0), 2);
    EXPECT_EQ(h.GetValue(2, 0), 3);
    EXPECT_EQ(h.GetValue(3, 200), 1);
    EXPECT_EQ(h.GetValue(3, 0), 2);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(h.GetCount(c, 0, 255), 8) << c;
    // Channel 5 adds up red, green and blue (3 x 8 = 24). For the range 7..7, each colour channel
    // holds 3, which makes 9, so the value channel is not included.
    EXPECT_EQ(h.GetCount(5, 0, 255), 24);
    EXPECT_EQ(h.GetCount(5, 7, 7), 9);
    // The range is clipped to the bins. Red values 0, 0, 7, 7 and 7 fall at or below 7, giving 5.
    // Above 8 come 255, 255 and 100, giving 3.
    EXPECT_EQ(h.GetCount(1, -50, 7), 5);
    EXPECT_EQ(h.GetCount(1, 8, 1000), 3);
    // A reversed range counts nothing, as do the uncounted channel 4 and the out-of-range bin 256.
    EXPECT_EQ(h.GetCount(1, 200, 100), 0);
    EXPECT_EQ(h.GetCount(4, 0, 255), 0);
    EXPECT_EQ(h.GetValue(4, 0), 0);
    EXPECT_EQ(h.GetValue(1, 256), 0);
    // The maximum is the largest single bin: 7 in the value channel, and both 0 and 7 in green,
    // each holding 3. Channel 5 has no maximum, even though GetCount sums it.
    EXPECT_EQ(h.GetMaximum(0), 3);
    EXPECT_EQ(h.GetMaximum(2), 3);
    EXPECT_EQ(h.GetMaximum(4), 0);
    EXPECT_EQ(h.GetMaximum(5), 0);

    // A new count starts from zero; an empty bitmap counts nothing.
    h.Calculate(TBitmap32());
    // The channel count stays at 4, but every bin is cleared before counting.
    EXPECT_EQ(h.ChannelCount(), 4);
    EXPECT_EQ(h.GetCount(0, 0, 255), 0);
}

TEST(EditorHistogram, PictureLinearAndLogarithmic)
{
    // Value channel: bin 0 holds 4, bin 10 holds 2.
    const TBitmap32 b = Make(6, 1, [](int x, int) { return x < 4 ? Color32(0, 0, 0) : Color32(10, 0, 0); });
    TgmGimpHistogram h;
    // The bar colour is set explicitly so that barHeight can recognise bar pixels by equality.
    h.BarColor = 0xFF000000u;
    h.Calculate(b);
    const TColor32 back = h.BackColor;

    // barHeight counts the bar-coloured pixels in column x and then checks that they form one run
    // ending on the bottom row 255. A gap, or a bar hanging from the top, fails the test.
    auto barHeight = [&](int x) {
        int n = 0;
        for (int y = 0; y < 256; ++y)
            n += h.Graph.Pixel(x, y) == h.BarColor;
        // The bar is solid from the bottom up.
        for (int y = 256 - n; y < 256; ++y)
            EXPECT_EQ(h.Graph.Pixel(x, y), h.BarColor) << x << "," << y;
        return n;
    };

    // Draw(0) draws the value channel into Graph, which is 256 by 256.
    h.Draw(0);
    ASSERT_EQ(h.Graph.Width(), 256);
    ASSERT_EQ(h.Graph.Height(), 256);
    EXPECT_EQ(barHeight(0), 255);  // (H - 1) x 4 / 4
    EXPECT_EQ(barHeight(10), 128); // 127.5, halves to even
    EXPECT_EQ(barHeight(5), 0);
    // A 255-high bar stops one row short of the top, so row 0 stays in the background colour.
    EXPECT_EQ(h.Graph.Pixel(0, 0), back);

    // ScaleType 1 selects the logarithmic picture; it is redrawn from the same counts.
    h.ScaleType = 1;
    h.Draw(0);
    // Top = Round(log 4) = 1: bin 10 is Round(log 2 x 255) = 177 high; bin 0 would be 354 and
    // fills the column.
    EXPECT_EQ(barHeight(10), 177);
    EXPECT_EQ(barHeight(0), 256);

    // Largest count 1 on the log scale: a rounded top of 0, no bars and no failure.
    TgmGimpHistogram single;
    single.ScaleType = 1;
    // Red values 0, 50 and 100 appear once each, so every count is 1 and log 1 = 0.
    single.Calculate(Make(3, 1, [](int x, int) { return Color32(uint8_t(x * 50), 0, 0); }));
    single.Draw(1);
    for (int x = 0; x < 256; ++x)
        ASSERT_EQ(single.Graph.Pixel(x, 255), single.BackColor) << x;
    // No counts at all.
    TgmGimpHistogram none;
    // Drawing with no counts still produces a Graph whose bottom row is background.
    none.Draw(0);
    EXPECT_EQ(none.Graph.Pixel(0, 255), none.BackColor);
}

TEST(EditorLevels, AutoOnEquallyFrequentValues)
{
    // Every value from 0 to 255 appears 3 times in each channel, 768 pixels in all.
    const TBitmap32 b = Make(256, 3, [](int x, int) { return Color32(uint8_t(x), uint8_t(x), uint8_t(x)); });
    TgmGimpHistogram h;
    h.Calculate(b);
    TgmLevels l;
    // These settings differ from the defaults, so Auto can be seen resetting gamma and output
    // while it sets the inputs.
    l.SetLowInput(0, 40);
    l.SetGamma(1, 3.0);
    l.SetHighOutput(2, 7);
    // The share below 1 is 3/768, about 0.39 %, and the share below 2 is 6/768, about 0.78 %. The
    // second is nearer 0.6 %, so the low input is 2; by symmetry the high input is 253.
    l.Auto(h, true);
    for (int c = 1; c <= 3; ++c) {
        EXPECT_EQ(l.GetLowInput(c), 2) << c;
        EXPECT_EQ(l.GetHighInput(c), 253) << c;
        EXPECT_EQ(l.GetGamma(c), 1.0) << c;
        EXPECT_EQ(l.GetLowOutput(c), 0) << c;
        EXPECT_EQ(l.GetHighOutput(c), 255) << c;
    }
    // Colour images reset the value channel.
    EXPECT_EQ(l.GetLowInput(0), 0);
    EXPECT_EQ(l.GetHighInput(0), 255);
    // Grey images set the value channel.
    l.Auto(h, false);
    EXPECT_EQ(l.GetLowInput(0), 2);
    EXPECT_EQ(l.GetHighInput(0), 253);
}

TEST(EditorLevels, AutoSixTenthsOfAPercentRule)
{
    struct Case {
        const char* what;
        TgmGimpHistogram h;
        int low, high;
    } cases[] = {
        // 1 % at 0: across the empty bins the share stays as far from 0.6 %, so the search
        // stops only before the next filled bin.
        {"1 % at 0, rest at 128", RedHistogram({{0, 1}, {128, 99}}), 128, 128},
        // 0.2 % steps: the cut after 0.6 % is nearer than the one after 0.8 %.
        {"0.2 % steps", RedHistogram({{0, 2}, {1, 2}, {2, 2}, {3, 2}, {200, 992}}), 3, 200},
        {"0.2 % steps at the top", RedHistogram({{20, 992}, {252, 2}, {253, 2}, {254, 2}, {255, 2}}), 20, 252},
        {"a single value", RedHistogram({{77, 10}}), 77, 77},
    };
    // Each case starts from fresh levels, and ChannelAuto touches only channel 1.
    for (Case& c : cases) {
        TgmLevels l;
        // In the 0.2 % case, the cut after bins 0..2 reaches exactly 0.6 %, so the low input is
        // the next bin, 3.
        l.ChannelAuto(c.h, 1);
        EXPECT_EQ(l.GetLowInput(1), c.low) << c.what;
        EXPECT_EQ(l.GetHighInput(1), c.high) << c.what;
    }
}

TEST(EditorLevels, AutoOnAnEmptyChannel)
{
    TgmGimpHistogram h; // never counted
    TgmLevels l;
    l.SetGamma(2, 0.5);
    // An empty channel gives low and high input 0 and resets gamma to 1.
    l.ChannelAuto(h, 2);
    EXPECT_EQ(l.GetLowInput(2), 0);
    EXPECT_EQ(l.GetHighInput(2), 0);
    EXPECT_EQ(l.GetGamma(2), 1.0);
    // The tool still produces a picture (0 stays 0, everything else 255).
    TgmLevelsTool tool(Make(2, 1, [](int x, int) { return Color32(0, uint8_t(x * 9), 0); }));
    // The empty histogram h is used here, not one counted from the tool's bitmap.
    tool.Levels.ChannelAuto(h, 2);
    TBitmap32 out;
    tool.Execute(out, RGB);
    // The range 0..0 acts as a threshold: 0 stays 0 and 9 goes to 255.
    EXPECT_EQ(out.Pixel(0, 0), Color32(0, 0, 0));
    EXPECT_EQ(out.Pixel(1, 0), Color32(0, 255, 0));
}

TEST(EditorLevels, InputFromColor)
{
    const TColor32 c = Color32(30, 200, 90, 0x44);
    // Channel 0 takes the largest of R, G and B (200), channels 1..3 take R, G and B, channel 4
    // takes alpha, channel 5 gives 30 for this colour, and channel 6 gives 0.
    const int expected[] = {200, 30, 200, 90, 0x44, 30, 0};
    for (int ch = 0; ch <= 6; ++ch)
        EXPECT_EQ(TgmLevels::InputFromColor(ch, c), expected[ch]) << ch;
    EXPECT_EQ(TgmLevels::InputFromColor(-1, c), 0);
}

TEST(EditorLevelsTool, PointPickers)
{
    // These value-channel settings let the checks show the pickers resetting the value channel.
    TgmLevelsTool tool(One(0));
    tool.Levels.SetLowInput(0, 33);
    tool.Levels.SetHighInput(0, 99);
    tool.Levels.SetGamma(0, 4.0);

    // Picker 1 sets the low inputs of red, green and blue from the picked colour and puts the
    // value channel's low input back to 0.
    tool.ActivePicker = 1;
    tool.PickColor(Color32(10, 20, 30));
    EXPECT_EQ(tool.Levels.GetLowInput(0), 0);
    EXPECT_EQ(tool.Levels.GetLowInput(1), 10);
    EXPECT_EQ(tool.Levels.GetLowInput(2), 20);
    EXPECT_EQ(tool.Levels.GetLowInput(3), 30);

    // Picker 3 sets the high inputs the same way and puts the value channel's high input back to
    // 255.
    tool.ActivePicker = 3;
    tool.PickColor(Color32(240, 230, 220));
    EXPECT_EQ(tool.Levels.GetHighInput(0), 255);
    EXPECT_EQ(tool.Levels.GetHighInput(1), 240);
    EXPECT_EQ(tool.Levels.GetHighInput(3), 220);

    // Grey: the gamma that takes the picked value to the colour's intensity.
    tool.Levels.Init();
    tool.Levels.SetGamma(0, 4.0);
    // Picker 2 resets the value gamma to 1 and gives each colour channel the gamma ln(channel/255)
    // / ln(intensity/255). The intensity is 0.3 x 128 + 0.59 x 64 + 0.11 x 32.
    tool.ActivePicker = 2;
    tool.PickColor(Color32(128, 64, 32)); // intensity 79.68 -> 80
    EXPECT_EQ(tool.Levels.GetGamma(0), 1.0);
    EXPECT_NEAR(tool.Levels.GetGamma(1), std::log(128.0 / 255) / std::log(80.0 / 255), 1e-12);
    EXPECT_NEAR(tool.Levels.GetGamma(1), 0.594555, 1e-5);
    EXPECT_NEAR(tool.Levels.GetGamma(2), 1.0 * std::log(64.0 / 255) / std::log(80.0 / 255), 1e-12);

    // No active picker: nothing changes.
    tool.ActivePicker = 0;
    // The low input is set after ActivePicker is cleared, so an unchanged 5 shows the pick did
    // nothing.
    tool.Levels.SetLowInput(0, 5);
    tool.PickColor(Color32(1, 2, 3));
    EXPECT_EQ(tool.Levels.GetLowInput(0), 5);
}

TEST(EditorLevels, GreyPickerLeavesGammaWhenLogarithmsAreUndefined)
{
    struct Case {
        const char* what;
        int low, high;
        TColor32 color;
    } cases[] = {
        {"black pick: lightness 0", 0, 255, Color32(0, 0, 0)},
        {"white pick: ln(light) = 0", 0, 255, Color32(255, 255, 255)},
        {"empty range", 100, 100, Color32(120, 120, 120)},
        {"reversed range", 200, 100, Color32(150, 150, 150)},
        {"input below the low input", 100, 255, Color32(50, 200, 200)},
        {"input at the low input", 100, 255, Color32(100, 200, 200)},
    };
    // Each case sets gamma 0.7 and then picks with picker 2 on channel 1. Every one of these
    // colour and range pairs must leave that gamma untouched.
    for (const Case& c : cases) {
        TgmLevels l;
        l.SetLowInput(1, c.low);
        l.SetHighInput(1, c.high);
        l.SetGamma(1, 0.7);
        l.AdjustByColors(1, 2, c.color);
        EXPECT_EQ(l.GetGamma(1), 0.7) << c.what;
    }
}

TEST(EditorLevelsTool, SliderPositions)
{
    TgmLevelsTool tool(One(0));
    // The canvas is 276 wide, and a border of 10 on each side leaves 256 positions.
    TBitmap32 canvas(276, 24); // 256 pixels between borders of 10
    canvas.Clear(0xFF336699u);
    tool.DrawInputSliders(canvas, 10);
    // The low handle sits at the border (10 + 0), and the high handle at 10 + 255 = 265.
    EXPECT_EQ(tool.GetSliderPos(0), 10);
    EXPECT_EQ(tool.GetSliderPos(2), 265);
    EXPECT_EQ(tool.GetSliderPos(1), 138); // mid 137.5, halves to even
    tool.DrawOutputSliders(canvas, 10);
    // Positions 3 and 4 are the output handles; 5 and -1 are outside the handles and give 0.
    EXPECT_EQ(tool.GetSliderPos(3), 10);
    EXPECT_EQ(tool.GetSliderPos(4), 265);
    EXPECT_EQ(tool.GetSliderPos(5), 0);
    EXPECT_EQ(tool.GetSliderPos(-1), 0);

    // The handles: filled rows 14..19 in the handle's colour, outline ending on row 19.
    const int grey = tool.GetSliderPos(1);
    EXPECT_EQ(canvas.Pixel(grey, 17), 0xFF808080u);
    EXPECT_EQ(canvas.Pixel(grey, 19), 0xFF000000u);
    EXPECT_EQ(canvas.Pixel(grey + 3, 19), 0xFF000000u);
    EXPECT_EQ(canvas.Pixel(grey - 3, 19), 0xFF000000u);
    EXPECT_EQ(canvas.Pixel(grey + 4, 19), 0xFF336699u);
    EXPECT_EQ(canvas.Pixel(grey, 11), 0xFF336699u);
    EXPECT_EQ(canvas.Pixel(265, 17), 0xFFFFFFFFu);

    // Gamma moves the grey handle by log10(1 / gamma) half-ranges; the active channel counts.
    struct Case {
        double gamma;
        int pos;
    } cases[] = {{10.0, 10}, {0.1, 265}, {1.0, 138}, {0.0, 265}, {-2.0, 265}};
    // The tool's setters write the active channel, so the value channel (0) keeps its own
    // settings.
    tool.ActiveChannel = 2;
    for (auto c : cases) {
        // Gamma 10 gives log10(0.1) = -1 half-range, which is the low end at 10. Gamma 0.1 gives
        // +1, which is 265. Gamma 0 and negative gammas also end at 265.
        tool.SetGamma(c.gamma);
        tool.DrawInputSliders(canvas, 10);
        EXPECT_EQ(tool.GetSliderPos(1), c.pos) << c.gamma;
    }
    tool.SetLowInput(64);
    tool.SetLowOutput(128);
    tool.DrawInputSliders(canvas, 10);
    tool.DrawOutputSliders(canvas, 10);
    // Low input 64 sits at 10 + 64 = 74, and low output 128 at 10 + 128 = 138.
    EXPECT_EQ(tool.GetSliderPos(0), 74);
    EXPECT_EQ(tool.GetSliderPos(3), 138);
    EXPECT_EQ(tool.Levels.GetLowInput(0), 0);

    // Extreme settings put handles off the canvas without failing.
    tool.SetGamma(1e-320);
    // A near-zero gamma and a huge high input must not fail, and the high handle moves beyond the
    // 276-pixel canvas.
    tool.SetHighInput(std::numeric_limits<int>::max());
    tool.DrawInputSliders(canvas, 10);
    EXPECT_GT(tool.GetSliderPos(2), 276);
}

TEST(EditorColorBar, RampsAndDrawing)
{
    TgmGimpColorBar bar;
    // A new bar starts with DrawHalf false, so the first Draw fills the whole strip.
    EXPECT_FALSE(bar.DrawHalf);
    bar.SetChannel(1);
    // TgmBarColor is listed blue, green, red, as the SetBuffers check below shows. Channel 1 ramps
    // red, channel 3 ramps blue, and other channels give a grey ramp.
    EXPECT_EQ(bar.BarColors[200], (TgmBarColor{0, 0, 200}));
    bar.SetChannel(3);
    EXPECT_EQ(bar.BarColors[17], (TgmBarColor{17, 0, 0}));
    for (int ch : {0, 4, 5, 9}) {
        bar.SetChannel(ch);
        EXPECT_EQ(bar.BarColors[255], (TgmBarColor{255, 255, 255})) << ch;
    }
    TGimpRGB half;
    // SetColor scales each component by the entry index. Red 0.5 at index 3 gives 1.5, which
    // becomes 2.
    GimpRGBSet(half, 0.5, 2.0, 0.0);
    bar.SetColor(half);
    EXPECT_EQ(bar.BarColors[1].R, 0);     // 0.5 halves to even
    EXPECT_EQ(bar.BarColors[3].R, 2);     // 1.5
    EXPECT_EQ(bar.BarColors[200].G, 255); // 400 clamps

    std::array<uint8_t, 256> r{}, g{}, b{};
    for (int i = 0; i < 256; ++i) {
        r[size_t(i)] = uint8_t(i);
        g[size_t(i)] = uint8_t(255 - i);
        b[size_t(i)] = 9;
    }
    // SetBuffers takes its tables directly as red, green and blue per entry: entry 10 has red 10,
    // green 245 and blue 9.
    bar.SetBuffers(r, g, b);
    EXPECT_EQ(bar.BarColors[10], (TgmBarColor{9, 245, 10}));

    TBitmap32 strip(512, 4);
    strip.Clear(0x40000000u);
    // The 512-wide strip gives each entry two pixels, so x 21 shows entry 10 and x 511 shows entry
    // 255. Alpha keeps the strip's 0x40.
    bar.Draw(strip);
    EXPECT_TRUE(bar.DrawHalf);
    EXPECT_EQ(strip.Pixel(21, 3), Color32(10, 245, 9, 0x40));
    EXPECT_EQ(strip.Pixel(511, 0), Color32(255, 0, 9, 0x40));
    // Later draws renew only the top half.
    bar.SetChannel(0);
    bar.Draw(strip);
    // Rows 0..1 take the new grey ramp, while rows 2..3 keep the colours from the first draw.
    EXPECT_EQ(strip.Pixel(21, 1), Color32(10, 10, 10, 0x40));
    EXPECT_EQ(strip.Pixel(21, 2), Color32(10, 245, 9, 0x40));

    // Orientation 1 draws down a column with entry 255 at the top: 128 rows step 2 entries each,
    // so row 127 shows entry 1.
    bar.Orientation = 1;
    TBitmap32 column(2, 128);
    column.Clear(0xFF000000u);
    bar.Draw(column);
    EXPECT_EQ(column.Pixel(1, 0), Color32(255, 255, 255));
    EXPECT_EQ(column.Pixel(0, 127), Color32(1, 1, 1));
    TBitmap32 empty;
    // Drawing into an empty bitmap does nothing and leaves it empty.
    bar.Draw(empty);
    EXPECT_TRUE(empty.Empty());
}
