// The grid's layout and hit tests on their own: pane sizes, cells under points, parts of a cell,
// drop points of a reorder, the top row kept in the list and scrolled to a cell.
#include "vdGridGeometry.h"
#include "vdImageItem.h"
#include "vdThumbPainter.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QGuiApplication>

#include <memory>

namespace {

class QtEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test_gridgeometry";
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

constexpr int kThumb = 100;

QFont CaptionFont(int points = 8)
{
    TThumbStyles styles;
    styles.FontSize = points;
    return MakeCaptionFont(styles);
}

// A grid of 4 columns and 3 rows of 100 x (96 + caption) cells.
struct Grid4x3 {
    TGridGeometry g;
    int cellHeight = 0;
    Grid4x3()
    {
        bool changed = false;
        g.Layout(401, 1000, kThumb, kThumb, CaptionFont(), changed);
        cellHeight = kThumb + g.CaptionHeight() - 4;
        g.Layout(401, 3 * cellHeight + 1, kThumb, kThumb, CaptionFont(), changed);
    }
};

} // namespace

TEST(GridGeometry, LaysOutThePaneAndReportsANewPaneSizeOnce)
{
    TGridGeometry g;
    EXPECT_TRUE(g.CaptionHeightStale());
    bool changed = false;
    ASSERT_TRUE(g.Layout(481, 1000, 160, 120, CaptionFont(), changed));
    EXPECT_TRUE(changed);
    EXPECT_FALSE(g.CaptionHeightStale());
    const int caption = g.CaptionHeight();
    EXPECT_EQ(caption, MeasureCaptionHeight(CaptionFont()));
    const int rowStep = 120 + caption - 4;
    EXPECT_EQ(g.Columns(), 3);
    EXPECT_EQ(g.CellWidth(), 160);
    EXPECT_EQ(g.Rows(), 999 / rowStep);
    EXPECT_EQ(g.VisibleCells(), 3 * g.Rows());
    EXPECT_EQ(g.CellHeight(), 999 / g.Rows());
    EXPECT_EQ(g.LastClientWidth(), 481);
    EXPECT_EQ(g.LastClientHeight(), 1000);

    // The same pane again is no news; a forgotten or another size is.
    ASSERT_TRUE(g.Layout(481, 1000, 160, 120, CaptionFont(), changed));
    EXPECT_FALSE(changed);
    g.ForgetPaneSize();
    ASSERT_TRUE(g.Layout(481, 1000, 160, 120, CaptionFont(), changed));
    EXPECT_TRUE(changed);
    ASSERT_TRUE(g.Layout(801, 1000, 160, 120, CaptionFont(), changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(g.Columns(), 5);

    // A pane too small for one cell: no cells, and the last pane and cell size stay.
    ASSERT_FALSE(g.Layout(100, 1000, 160, 120, CaptionFont(), changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(g.Columns(), 0);
    EXPECT_EQ(g.Rows(), 0);
    EXPECT_EQ(g.VisibleCells(), 0);
    EXPECT_EQ(g.CellWidth(), 160);
    EXPECT_EQ(g.LastClientWidth(), 801);
}

TEST(GridGeometry, MeasuresTheCaptionOnlyWhenItIsStale)
{
    TGridGeometry g;
    bool changed = false;
    ASSERT_TRUE(g.Layout(481, 1000, 160, 120, CaptionFont(8), changed));
    const int small = g.CaptionHeight();
    // A bigger font is not measured until the caption is marked stale.
    ASSERT_TRUE(g.Layout(481, 1000, 160, 120, CaptionFont(40), changed));
    EXPECT_EQ(g.CaptionHeight(), small);
    g.MarkCaptionStale();
    ASSERT_TRUE(g.Layout(481, 1000, 160, 120, CaptionFont(40), changed));
    EXPECT_GT(g.CaptionHeight(), small);
    EXPECT_EQ(g.Rows(), 999 / (120 + g.CaptionHeight() - 4));
}

TEST(GridGeometry, FindsTheCellUnderAPoint)
{
    Grid4x3 f;
    ASSERT_EQ(f.g.Columns(), 4);
    ASSERT_EQ(f.g.Rows(), 3);
    ASSERT_EQ(f.g.CellWidth(), 100);
    ASSERT_EQ(f.g.CellHeight(), f.cellHeight);
    const int h = f.cellHeight;
    struct Case {
        int x, y, top, count, index;
    } cases[] = {
        {5, 5, 0, 10, 0},          {99, h - 1, 0, 10, 0},      {100, 5, 0, 10, 1},
        {305, 5, 0, 10, 3},        {399, 5, 0, 10, 3},         {400, 5, 0, 10, -1},         // right of the last column
        {5, h, 0, 10, 4},          {105, 2 * h + 5, 0, 10, 9}, {205, 2 * h + 5, 0, 10, -1}, // past the last item
        {5, 5, 1, 10, 4},                                                                   // scrolled by a row
        {105, h + 5, 1, 10, 9},    {-1, 5, 0, 10, -1},         {5, -1, 0, 10, -1},
        {5, 5, 0, 0, -1}, // an empty list
        {5, 40 * h, 0, 1000, 160},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.g.CellIndexAt(c.x, c.y, c.top, c.count), c.index) << c.x << "," << c.y << " top " << c.top;

    // Nothing laid out: no cell anywhere.
    EXPECT_EQ(TGridGeometry().CellIndexAt(5, 5, 0, 10), -1);
}

TEST(GridGeometry, TellsThePartOfACellInItsOrder)
{
    Grid4x3 f;
    TImageItem item;
    item.ImageRect = Rect(10, 10, 90, 60);
    item.CaptionRect = Rect(0, 60, 100, 80);
    item.TagBoxRect = Rect(80, 55, 95, 70); // over the image and the caption
    item.RatingRect = Rect(0, 0, 40, 10);
    item.ColorRect = Rect(40, 0, 60, 10);
    struct Case {
        int x, y;
        uint8_t part;
    } cases[] = {
        {85, 58, hpTagBox}, {50, 70, hpCaption}, {50, 30, hpImage}, {5, 5, hpRating},
        {45, 5, hpColor},   {95, 5, hpCell},     {5, 85, hpCell},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.g.HitPart(&item, c.x, c.y, false), c.part) << c.x << "," << c.y;
        // The same place in another cell of the pane.
        EXPECT_EQ(f.g.HitPart(&item, 2 * 100 + c.x, f.cellHeight + c.y, true), c.part) << c.x << "," << c.y;
    }
    EXPECT_EQ(f.g.HitPart(nullptr, 50, 30, false), hpNone);
    // Nothing laid out: a cell-relative point is just the cell.
    EXPECT_EQ(TGridGeometry().HitPart(&item, 50, 30, true), hpCell);
    EXPECT_EQ(TGridGeometry().HitPart(&item, 50, 30, false), hpImage);
}

TEST(GridGeometry, PutsTheDropPointAtTheNearestCellBoundary)
{
    Grid4x3 f;
    const int h = f.cellHeight;
    struct Case {
        int x, y, top;
        int64_t index;
        int markerX, markerY;
    } cases[] = {
        {5, 5, 0, 0, 0, 0},       // left half of the first cell: before it
        {49, 5, 0, 0, 0, 0},      //
        {50, 5, 0, 1, 2, 0},      // its right half: after it
        {149, 5, 0, 1, 2, 0},     // left half of the second cell
        {350, 5, 0, 4, 8, 0},     // right half of the last column: the row's end
        {395, h + 5, 0, 8, 8, 1}, // second row's end
        {5, h + 5, 0, 4, 0, 1},   // second row's start
        {5, 5, 2, 8, 0, 0},       // scrolled by two rows
        {150, 2 * h + 1, 1, 14, 4, 2},
    };
    for (const Case& c : cases) {
        const TGridGeometry::TDropPoint p = f.g.DropPointAt(c.x, c.y, c.top);
        EXPECT_EQ(p.Index, c.index) << c.x << "," << c.y;
        EXPECT_EQ(p.MarkerX, c.markerX) << c.x << "," << c.y;
        EXPECT_EQ(p.MarkerY, c.markerY) << c.x << "," << c.y;
        EXPECT_EQ(p.MarkerX % 2, 0);
    }
    // Nothing laid out: no drop point.
    const TGridGeometry::TDropPoint none = TGridGeometry().DropPointAt(50, 5, 0);
    EXPECT_EQ(none.Index, -1);
    EXPECT_EQ(none.MarkerX, -1);
}

TEST(GridGeometry, KeepsTheTopRowInTheListAndScrollsToACell)
{
    Grid4x3 f; // 4 x 3 cells
    struct Clamp {
        int top, count, expected;
    } clamps[] = {
        {0, 10, 0}, {1, 10, 0}, {-3, 10, 0}, {5, 40, 5}, {8, 40, 7}, {9, 40, 7}, {2, 13, 1}, {0, 0, 0}, {100, 5, 0},
    };
    for (const Clamp& c : clamps)
        EXPECT_EQ(f.g.ClampTopRow(c.top, c.count), c.expected) << c.top << " of " << c.count;

    struct Show {
        int position, top, expected;
    } shows[] = {
        {0, 0, 0},  {11, 0, 0}, // on screen: stays
        {12, 0, 1},             // one below: scrolls a row
        {47, 0, 9},             // far below: its row is the last one shown
        {3, 2, 0},              // above: its row comes to the top
        {8, 2, 2},  {-1, 4, 4}, // no such cell
    };
    for (const Show& s : shows)
        EXPECT_EQ(f.g.TopRowShowing(s.position, s.top), s.expected) << s.position << " from " << s.top;
    EXPECT_EQ(TGridGeometry().TopRowShowing(12, 3), 3); // nothing laid out
}
