// Grid layout maths, bevels, caption texts and the cell painter, checked on painted pixels.
#include "Blend32.h"
#include "Resample32.h"
#include "vdImageItem.h"
#include "vdThumbPainter.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <memory>

namespace {

class QtEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test_thumbpainter";
        static char* argv[] = {name, nullptr};
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QGuiApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QGuiApplication> app_;
};
[[maybe_unused]] testing::Environment* const qtEnv = testing::AddGlobalTestEnvironment(new QtEnvironment);

TEST(GridLayout, ColumnsRowsAndCellSizes)
{
    struct Case {
        int w, h, tw, th, caption;
        TGridLayout expected;
    };
    const Case cases[] = {
        // Around a column boundary: 481 gives 3 columns of 160, 480 gives 2 of 239 made even.
        {481, 400, 160, 160, 20, {true, 3, 2, 6, 160, 199}},
        {480, 400, 160, 160, 20, {true, 2, 2, 4, 238, 199}},
        {482, 177, 160, 160, 20, {true, 3, 1, 3, 160, 176}},
        // Rows step by thumbnail height + caption - 4: 177 high fits one row (176 px), 176 none.
        {482, 176, 160, 160, 20, {}},
        // A pane smaller than one cell.
        {100, 100, 160, 160, 20, {}},
        {161, 1000, 160, 160, 20, {true, 1, 5, 5, 160, 199}},
        {0, 0, 160, 160, 20, {}},
        // Sizes that would divide by zero.
        {800, 600, 0, 160, 20, {}},
        {800, 600, 160, -16, 20, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        EXPECT_EQ(ComputeGridLayout(c.w, c.h, c.tw, c.th, c.caption), c.expected);
    }
}

TEST(GridLayout, TopRowIsKeptInsideTheList)
{
    struct Case {
        int top, count, columns, rows, expected;
    };
    const Case cases[] = {
        {3, 10, 3, 2, 2},                                     // 4 rows in all: the last full screen starts at row 2
        {2, 10, 3, 2, 2},  {1, 10, 3, 2, 1}, {5, 3, 3, 2, 0}, // fewer rows than the screen: never below 0
        {-4, 10, 3, 2, 0}, {7, 0, 3, 2, 0},  {9, 10, 0, 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampTopRow(c.top, c.count, c.columns, c.rows), c.expected) << c.top << " " << c.count;
}

TEST(GridLayout, DropMarker)
{
    EXPECT_EQ(DropMarkerRect(3, 2, 160, 200), (TRect{237, 400, 243, 600}));
    TBitmap32 b(500, 700);
    b.Clear(0xFF000000);
    PaintDropMarker(b, 3, 2, 160, 200);
    EXPECT_EQ(b.Pixel(240, 500), BlendReg(0xA05028FF, 0xFF000000));
    EXPECT_EQ(b.Pixel(243, 500), 0xFF000000u);
}

TEST(Bevels, RingsAndResultRectangles)
{
    constexpr TColor32 bg = 0xFF808080;
    constexpr int red = int(0xFFFF0000u);
    struct Case {
        const char* what;
        TThumbBevel bevel;
        TRect result;
        TPoint painted;   // a pixel the rings cover
        TPoint untouched; // a pixel next to them that keeps the background
    };
    const TRect r{10, 10, 50, 50};
    const Case cases[] = {
        {"none", {TThumbBevelKind::None, 3, red}, r, {-1, -1}, {10, 10}},
        {"width 0", {TThumbBevelKind::Solid, 0, red}, r, {-1, -1}, {10, 10}},
        {"one ring", {TThumbBevelKind::Solid, 1, red}, {11, 11, 49, 49}, {10, 30}, {11, 30}},
        {"minus one ring", {TThumbBevelKind::Solid, -1, red}, {11, 11, 49, 49}, {49, 49}, {48, 48}},
        {"three outward", {TThumbBevelKind::Solid, 3, red}, {7, 7, 53, 53}, {8, 8}, {7, 7}},
        {"three inward", {TThumbBevelKind::Solid, -3, red}, {13, 13, 47, 47}, {12, 12}, {13, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBitmap32 b(60, 60);
        b.Clear(bg);
        EXPECT_EQ(DrawBevel(b, r, c.bevel), c.result);
        if (c.painted.X >= 0) {
            EXPECT_EQ(b.Pixel(c.painted.X, c.painted.Y), 0xFFFF0000u);
        }
        EXPECT_EQ(b.Pixel(c.untouched.X, c.untouched.Y), bg);
    }
    // A transparent solid ring takes its space but paints nothing.
    TBitmap32 b(60, 60);
    b.Clear(bg);
    EXPECT_EQ(DrawBevel(b, r, {TThumbBevelKind::Solid, -2, 0}), (TRect{12, 12, 48, 48}));
    EXPECT_EQ(b.Pixel(10, 10), bg);
    // 3D: raised lightens top-left and darkens bottom-right; sunken the reverse.
    DrawBevel(b, r, {TThumbBevelKind::Raised3D, 1, 30});
    EXPECT_GT(GreenComponent(b.Pixel(10, 30)), 0x80);
    EXPECT_LT(GreenComponent(b.Pixel(49, 30)), 0x80);
    b.Clear(bg);
    DrawBevel(b, r, {TThumbBevelKind::Raised3D, 1, -30});
    EXPECT_LT(GreenComponent(b.Pixel(30, 10)), 0x80);
    EXPECT_GT(GreenComponent(b.Pixel(30, 49)), 0x80);
}

TEST(Caption, TextRules)
{
    // One pixel a character, 'W' ten pixels.
    auto width = [](const QString& s) {
        int w = 0;
        for (QChar c : s)
            w += c == QLatin1Char('W') ? 10 : 1;
        return w;
    };
    struct Case {
        const char* name;
        int width;
        int style;
        const char* expected;
    };
    const Case cases[] = {
        {"abcdefghij", 20, 1, "abcdefghij"},
        {"abcdefghij", 7, 1, "ab...ij"},
        {"abcdefghij", 8, 1, "ab...ij"},
        {"abcdefghij", 2, 1, "..."},
        // Every candidate fits but the name does not: the longest candidate is drawn.
        {"abWcd", 13, 1, "ab...cd"},
        {"abcdefghij", 5, 0, "abcdefghij"}, // style 0 is cut by the canvas itself
        {"abcdefghij", 50, 2, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaptionText(c.name, c.width, c.style, width), QString::fromLatin1(c.expected))
            << c.name << " " << c.width;
}

// A cell painter fixture: distinct opaque backgrounds per style, no bevels, an icon strip of
// solid squares (icon k is red 10k + 5).
class CellPainter : public testing::Test {
protected:
    static constexpr int W = 160;
    static constexpr int H = 180;
    static constexpr int CH = 20;

    void SetUp() override
    {
        for (int i = 0; i < ThumbStyleCount; ++i) {
            styles.Styles[size_t(i)].ColorBackground = 0xFF000000u | uint32_t(0x10 * (i + 1));
            styles.Styles[size_t(i)].ColorText = 0x000000;
            styles.Styles[size_t(i)].ColorTextBackground = 0xFF00FF00u | uint32_t(i);
        }
        styles.NewBackground = 0xFF0000F0;
        styles.HoveredBackground = 0x44FFFFFF;
        icons.SetSize(16 * 14, 16);
        for (int k = 0; k < 14; ++k)
            icons.FillRectS(TRect{k * 16, 0, k * 16 + 16, 16}, IconColor(k));
        ctx.Styles = &styles;
        ctx.Icons = &icons;
        ctx.Font = MakeCaptionFont(styles);
        ctx.CaptionHeight = CH;
        ctx.CaptionStyle = 2;
        item.Name = QStringLiteral("picture.jpg");
        cell.SetSize(W, H);
    }
    static TColor32 IconColor(int k) { return Color32(uint8_t(10 * k + 5), 0, 0); }
    TColor32 Bg(int style) const { return styles.Styles[size_t(style)].ColorBackground; }
    void Paint(bool plain = false, bool cross = false) { PaintThumbCell(item, cell, plain, cross, ctx); }

    TThumbStyles styles;
    TBitmap32 icons;
    TCellPaintContext ctx;
    TImageItem item;
    TBitmap32 cell;
};

TEST_F(CellPainter, StylePrecedenceOnPaintedBackground)
{
    struct Case {
        const char* what;
        bool plain, focused, selected, tagged, extMatches, isNew;
        int format;
        TColor32 expected;
    };
    const Case cases[] = {
        {"focused and selected", false, true, true, true, false, false, 4, Bg(tsActive)},
        {"focused in plain painting", true, true, true, false, true, false, 4, Bg(tsExtJPG)},
        {"selected", false, false, true, true, true, false, 4, Bg(tsSelected)},
        {"tagged before invalid", false, false, false, true, false, false, 4, Bg(tsTagged)},
        {"invalid extension", false, false, false, false, false, false, 5, Bg(tsExtInvalid)},
        {"bmp", false, false, false, false, true, false, 1, Bg(tsExtBMP)},
        {"gif", false, false, false, false, true, false, 2, Bg(tsExtGIF)},
        {"iff", false, false, false, false, true, false, 3, Bg(tsExtIFF)},
        {"png", false, false, false, false, true, false, 5, Bg(tsExtPNG)},
        {"tif", false, false, false, false, true, false, 6, Bg(tsExtTIF)},
        {"ico", false, false, false, false, true, false, 7, Bg(tsExtICO)},
        {"unknown format", false, false, false, false, true, false, 0, Bg(tsDefault)},
        {"new", false, false, false, false, true, true, 4, 0xFF0000F0},
        {"new and selected", false, false, true, false, true, true, 4, Bg(tsSelected)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ctx.Focused = c.focused;
        ctx.Selected = c.selected;
        item.Tagged = c.tagged;
        item.ExtensionMatches = c.extMatches;
        item.IsNew = c.isNew;
        item.Format = uint8_t(c.format);
        Paint(c.plain);
        EXPECT_EQ(cell.Pixel(40, 40), c.expected);
        EXPECT_EQ(cell.Pixel(W - 1, 40), c.expected);
    }
    // A translucent style background is blended over the Default background.
    styles.Styles[tsExtPNG].ColorBackground = 0x80FF0000;
    ctx.Focused = ctx.Selected = false;
    item.IsNew = item.Tagged = false;
    item.Format = 5;
    Paint();
    EXPECT_EQ(cell.Pixel(40, 40), BlendReg(0x80FF0000, Bg(tsDefault)));
}

TEST_F(CellPainter, IconsAndHitRectangles)
{
    item.Rating = 3;
    item.Color = 2;
    item.HasCategories = true;
    item.Animated = true;
    Paint();
    const TRect square{W - 16, 5, W, 21};
    EXPECT_EQ(item.RatingRect, square);
    EXPECT_EQ(item.ColorRect, square);
    // The rating icon lies over the colour icon.
    EXPECT_EQ(cell.Pixel(W - 8, 12), IconColor(2));
    EXPECT_EQ(cell.Pixel(12, 12), IconColor(11));
    const int T = H - CH + 1;
    EXPECT_EQ(cell.Pixel(W - 8, T - 10), IconColor(10));
    EXPECT_EQ(item.CaptionRect, (TRect{0, H - CH, W, H}));
    // No tag box: not tagged, boxes not shown.
    EXPECT_TRUE(item.TagBoxRect.IsEmpty());
    EXPECT_EQ(cell.Pixel(10, T - 10), Bg(tsDefault));

    ctx.ShowMarkBoxes = true;
    Paint();
    EXPECT_EQ(item.TagBoxRect, (TRect{5, T - 18, 21, T - 2}));
    EXPECT_EQ(cell.Pixel(10, T - 10), IconColor(12));
    Paint(/*plain=*/true);
    EXPECT_TRUE(item.TagBoxRect.IsEmpty());
    item.Tagged = true;
    Paint(/*plain=*/true);
    EXPECT_EQ(item.TagBoxRect, (TRect{5, T - 18, 21, T - 2}));
    EXPECT_EQ(cell.Pixel(10, T - 10), IconColor(13));
}

TEST_F(CellPainter, HoverTints)
{
    item.Format = 4;
    ctx.HoverPart = hpCaption;
    Paint();
    const TColor32 captionBg = BlendReg(styles.Styles[tsExtJPG].ColorTextBackground, Bg(tsExtJPG));
    EXPECT_EQ(cell.Pixel(W - 3, H - 2), BlendReg(0x66FFFFFF, captionBg));
    EXPECT_EQ(cell.Pixel(40, 40), Bg(tsExtJPG));

    ctx.HoverPart = hpCell;
    Paint();
    EXPECT_EQ(cell.Pixel(40, 40), BlendReg(0x44FFFFFF, Bg(tsExtJPG)));

    ctx.HoverPart = hpRating;
    item.Rating = 1;
    Paint();
    EXPECT_EQ(cell.Pixel(W - 8, 12), BlendReg(0x44FFFFFF, IconColor(0)));
}

TEST_F(CellPainter, ThumbnailPlacementAndMissingCross)
{
    item.Thumbnail = std::make_unique<TBitmap32>(100, 80);
    item.Thumbnail->Clear(0xFF00AA00);
    Paint(false, true);
    // x = W/2 - w/2 = 30; y = (H - 26)/2 - h/2 + 4 = 41.
    EXPECT_EQ(item.ImageRect, (TRect{30, 41, 130, 121}));
    EXPECT_EQ(cell.Pixel(30, 41), 0xFF00AA00u);
    EXPECT_EQ(cell.Pixel(129, 120), 0xFF00AA00u);
    EXPECT_EQ(cell.Pixel(29, 41), Bg(tsDefault));
    EXPECT_EQ(cell.Pixel(0, 0), Bg(tsDefault));

    // An item leaving the view shows no thumbnail; without one the cross is drawn.
    item.RemoveWhenDone = true;
    Paint(false, true);
    EXPECT_EQ(cell.Pixel(30, 41), Bg(tsDefault));
    item.RemoveWhenDone = false;
    item.Thumbnail.reset();
    Paint(false, true);
    EXPECT_TRUE(item.ImageRect.IsEmpty());
    EXPECT_EQ(cell.Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(cell.Pixel(W - 1, H - 1), 0xFFFF0000u);
    EXPECT_EQ(cell.Pixel(W - 1, 0), 0xFFFF0000u);
    EXPECT_EQ(cell.Pixel(W / 2, 5), Bg(tsDefault));
    // Plain painting of a scrolled-away cell draws no cross.
    Paint(true, false);
    EXPECT_EQ(cell.Pixel(0, 0), Bg(tsDefault));
}

// A thumbnail stored at a larger size than the cell has now (the thumbnail size was made smaller)
// is drawn reduced by the thumbnails' resampler to fit inside the bevels, which stay as they are.
TEST_F(CellPainter, AThumbnailLargerThanTheCellIsReducedInsideTheBevels)
{
    styles.Styles[tsDefault].BevelOuter = {TThumbBevelKind::Solid, -2, int(0xFF0000FFu)};
    styles.Styles[tsDefault].BevelInner = {TThumbBevelKind::Solid, -1, int(0xFF00FFFFu)};
    ctx.Resampler = uint8_t(TResamplerCode::Linear);
    // The cell without a thumbnail: every pixel outside the room inside the bevels must stay so.
    Paint();
    const TBitmap32 empty = cell;
    const TRect room{3, 3, W - 3, H - CH - 4};
    struct Case {
        const char* what;
        int w, h;
        TRect image;
    };
    const Case cases[] = {
        // 300 x 100 to the room's width, 154 x 51, centred as a thumbnail is.
        {"wide", 300, 100, TRect{3, 56, 157, 107}},
        // 100 x 400 to its height, 38 x 153.
        {"tall", 100, 400, TRect{61, 3, 99, 156}},
        {"both larger", 400, 320, TRect{3, 20, 157, 143}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Left half red, right half green, so the reduction shows where each half went.
        item.Thumbnail = std::make_unique<TBitmap32>(c.w, c.h);
        item.Thumbnail->FillRectS(TRect{0, 0, c.w / 2, c.h}, 0xFFFF0000);
        item.Thumbnail->FillRectS(TRect{c.w / 2, 0, c.w, c.h}, 0xFF00FF00);
        Paint(false, true);
        EXPECT_EQ(item.ImageRect, c.image);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool inside = x >= room.Left && x < room.Right && y >= room.Top && y < room.Bottom;
                if (!inside) {
                    ASSERT_EQ(cell.Pixel(x, y), empty.Pixel(x, y)) << x << "," << y;
                }
            }
        // The whole picture, reduced by the program's resampler.
        TBitmap32 reduced(c.image.Width(), c.image.Height());
        StretchTransfer(reduced, reduced.BoundsRect(), *item.Thumbnail, item.Thumbnail->BoundsRect(),
                        TResamplerCode::Linear, TDrawMode::dmOpaque, 255);
        for (int y = 0; y < c.image.Height(); ++y)
            for (int x = 0; x < c.image.Width(); ++x)
                ASSERT_EQ(cell.Pixel(c.image.Left + x, c.image.Top + y), reduced.Pixel(x, y)) << x << "," << y;
        EXPECT_EQ(cell.Pixel(c.image.Left + 1, c.image.Top + c.image.Height() / 2), 0xFFFF0000u);
        EXPECT_EQ(cell.Pixel(c.image.Right - 2, c.image.Top + c.image.Height() / 2), 0xFF00FF00u);
    }
    // One that fits is drawn as it is.
    item.Thumbnail = std::make_unique<TBitmap32>(100, 80);
    item.Thumbnail->Clear(0xFF00AA00);
    Paint(false, true);
    EXPECT_EQ(item.ImageRect, (TRect{30, 41, 130, 121}));
}

TEST_F(CellPainter, GroupFrameHighlightAndBevelsNest)
{
    styles.Styles[tsDefault].BevelOuter = {TThumbBevelKind::Solid, -2, int(0xFF0000FFu)};
    item.GroupColor = 0x00123456; // painted opaque whatever its alpha
    Paint();
    // Outer bevel at the edge, the group band inside it, 4 pixels wide.
    EXPECT_EQ(cell.Pixel(0, 50), 0xFF0000FFu);
    EXPECT_EQ(cell.Pixel(1, 50), 0xFF0000FFu);
    EXPECT_EQ(cell.Pixel(2, 50), 0xFF123456u);
    EXPECT_EQ(cell.Pixel(5, 50), 0xFF123456u);
    EXPECT_EQ(cell.Pixel(6, 50), Bg(tsDefault));
    EXPECT_EQ(cell.Pixel(50, H - CH - 4), 0xFF123456u); // bottom band ends above the caption
    EXPECT_EQ(cell.Pixel(W - 3, H - 2), 0xFF123456u);   // caption filled with the group colour

    // A highlighted item gets the inner ring of three pixels in place of the style's.
    item.GroupColor = 0;
    item.Highlighted = true;
    Paint();
    EXPECT_EQ(cell.Pixel(2, 50), 0xFFFF6644u);
    EXPECT_EQ(cell.Pixel(4, 50), 0xFFFF6644u);
    EXPECT_EQ(cell.Pixel(5, 50), Bg(tsDefault));
}

TEST_F(CellPainter, CaptionTextIsDrawnInTheTextRectangle)
{
    auto inkInCaption = [&]() {
        const TColor32 band = cell.Pixel(1, H - CH);
        int ink = 0;
        for (int y = H - CH + 1; y < H; ++y)
            for (int x = 2; x < W - 2; ++x)
                ink += cell.Pixel(x, y) != band;
        return ink;
    };
    styles.Styles[tsDefault].ColorTextBackground = 0xFFFFFFFF;
    item.Name = QStringLiteral("a rather long file name that cannot fit in one cell.jpg");
    ctx.CaptionStyle = 2;
    Paint();
    EXPECT_EQ(inkInCaption(), 0);
    ctx.CaptionStyle = 1;
    Paint();
    EXPECT_GT(inkInCaption(), 20);
    ctx.CaptionStyle = 0;
    Paint();
    EXPECT_GT(inkInCaption(), 20);
    // Nothing is drawn above the caption band.
    EXPECT_EQ(cell.Pixel(W / 2, H - CH - 3), Bg(tsDefault));
}

TEST(CaptionHeight, MeasuredFromTheFont)
{
    TThumbStyles styles;
    styles.FontSize = 8;
    const int small = MeasureCaptionHeight(MakeCaptionFont(styles));
    styles.FontSize = 20;
    const int large = MeasureCaptionHeight(MakeCaptionFont(styles));
    EXPECT_GT(small, 5);
    EXPECT_GT(large, small);
}

} // namespace
