// Dragging the selection to a new place in the grid: refused and accepted drop points, the
// resulting order (a selection that straddles the drop point included), the drop marker, and
// the order file of a custom order; and every item shown again after a filter, in the sort order.
#include "test_grid_fixture.h"

#include "Blend32.h"
#include "vdViewSort.h"

#include <stdexcept>

namespace {

// One row of six cells; the five items take the first five.
struct ReorderFixture : GridFixture {
    ReorderFixture()
    {
        MakeGrid(961, 400);
        AddItems(5);
        core->Grid().RepaintThumbs();
        EXPECT_EQ(core->Grid().Layout().Columns(), 6);
    }

    void Select(int focus, const std::vector<int>& others)
    {
        core->Selection().SelectIndex(focus, true, false);
        std::vector<const TImageItem*> selection = core->Selection().Items().Copy();
        for (int s : others)
            selection.push_back(core->VisibleItems[size_t(s)]);
        core->Selection().SetSelection(selection);
        core->Selection().SortSelection();
    }

    // A point whose insertion position is d (the left part of cell d; the right part of the last
    // cell of the row for d = Columns).
    QPoint DropPoint(int d) const
    {
        return d < core->Grid().Layout().Columns()
                   ? QPoint(d * core->Grid().Layout().CellWidth() + 3, 10)
                   : QPoint(core->Grid().Layout().Columns() * core->Grid().Layout().CellWidth() - 1, 10);
    }

    // Original positions (items are named i0000 ... by their first position).
    std::vector<int> Order() const
    {
        std::vector<int> out;
        for (const TImageItem* i : core->VisibleItems)
            out.push_back(i->Name.mid(1, 4).toInt());
        return out;
    }
};

} // namespace

TEST(Reorder, DropPointsAndResultingOrder)
{
    struct Case {
        int focus;
        std::vector<int> others;
        int drop;
        bool accepted;
        std::vector<int> order;
        int focusAfter; // original position of the focused item afterwards
    } cases[] = {
        {0, {1}, 4, true, {2, 3, 0, 1, 4}, 0},  // A B before E: C D A B E
        {3, {4}, 1, true, {0, 3, 4, 1, 2}, 3},  // D E before B: A D E B C
        {0, {1}, 2, false, {0, 1, 2, 3, 4}, 0}, // right after itself
        {0, {1}, 1, false, {0, 1, 2, 3, 4}, 0}, // between its own items
        {1, {0}, 0, false, {0, 1, 2, 3, 4}, 1}, // at its own place
        {2, {0}, 1, true, {0, 2, 1, 3, 4}, 0},  // straddles the drop point: A C B D E
        {1, {3}, 5, true, {0, 2, 4, 1, 3}, 1},  // to the end
        {4, {1}, 3, true, {0, 2, 1, 4, 3}, 1},  // straddles, focus last
        {2, {}, 6, false, {0, 1, 2, 3, 4}, 2},  // past the end of the list
        {2, {}, 0, true, {2, 0, 1, 3, 4}, 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        ReorderFixture f;
        f.Select(c.focus, c.others);
        f.core->Grid().BeginReorder(0, 0);
        ASSERT_TRUE(f.core->Grid().Reordering());
        const QPoint p = f.DropPoint(c.drop);
        EXPECT_EQ(f.core->Grid().ReorderDragOver(p.x(), p.y()), c.accepted) << "case " << n;
        EXPECT_EQ(f.core->Grid().DropIndex(), c.accepted ? c.drop : -1) << "case " << n;
        EXPECT_TRUE(f.core->Grid().EndReorder().Ok());
        EXPECT_FALSE(f.core->Grid().Reordering());
        EXPECT_EQ(f.core->Grid().DropIndex(), -1);
        EXPECT_EQ(f.Order(), c.order) << "case " << n;
        ASSERT_NE(f.core->Selection().Focused(), nullptr);
        EXPECT_EQ(f.core->Selection().Focused()->Name.mid(1, 4).toInt(), c.focusAfter) << "case " << n;
        EXPECT_EQ(f.core->VisibleItems[size_t(f.core->Selection().FocusIndex())], f.core->Selection().Focused())
            << "case " << n;
        for (size_t i = 0; i < f.core->VisibleItems.size(); ++i)
            EXPECT_EQ(f.core->VisibleItems[i]->DisplayIndex, int(i));
        ++n;
    }
}

TEST(Reorder, TheDropMarkerIsBlendedAtTheCellEdge)
{
    ReorderFixture f;
    f.Select(0, {});
    const int x = 3 * f.core->Grid().Layout().CellWidth(); // edge between cells 2 and 3
    const int y = f.core->Grid().Layout().CellHeight() / 2;
    const TColor32 before = f.pane.Pixel(x, y);
    const TColor32 inside = f.pane.Pixel(x + 2, y);
    const TColor32 outside = f.pane.Pixel(x + 3, y);
    f.core->Grid().BeginReorder(0, 0);
    ASSERT_TRUE(f.core->Grid().ReorderDragOver(x + 3, 10));
    EXPECT_EQ(f.core->Grid().DropMarkerX(), 6);
    EXPECT_EQ(f.core->Grid().DropMarkerY(), 0);
    EXPECT_EQ(f.pane.Pixel(x, y), BlendReg(0xA05028FFu, before));
    EXPECT_EQ(f.pane.Pixel(x + 2, y), BlendReg(0xA05028FFu, inside));
    EXPECT_EQ(f.pane.Pixel(x + 3, y), outside);
    // A point in the right half of cell 2 gives the same insertion point and marker.
    ASSERT_TRUE(f.core->Grid().ReorderDragOver(x - f.core->Grid().Layout().CellWidth() / 4, 10));
    EXPECT_EQ(f.core->Grid().DropMarkerX(), 6);
    EXPECT_TRUE(f.core->Grid().EndReorder().Ok());
    EXPECT_EQ(f.pane.Pixel(x, y), before); // the marker is gone
}

TEST(Reorder, OnlyAFocusedUnfilteredViewStartsADrag)
{
    ReorderFixture f;
    f.core->Grid().BeginReorder(0, 0);
    EXPECT_FALSE(f.core->Grid().Reordering()); // no focus
    EXPECT_FALSE(f.core->Grid().ReorderDragOver(f.DropPoint(3).x(), 10));
    f.Select(1, {});
    f.core->Filters().ApplyNameFilter("i0001");
    f.core->Selection().SelectIndex(0, true, false);
    f.core->Grid().BeginReorder(0, 0);
    EXPECT_FALSE(f.core->Grid().Reordering());
}

TEST(Reorder, ACustomOrderIsSavedToTheFolderAndKeptByTheNextSort)
{
    GridFixture f;
    f.MakeGrid(961, 400);
    const QString dir = f.LoadSolids("ordered", 5);
    f.core->Sorting().SetSortMode(smCustomFs, true, true);
    f.core->Sorting().Sort();
    EXPECT_EQ(f.VisibleNames(), QStringList({"p00.png", "p01.png", "p02.png", "p03.png", "p04.png"}));
    f.core->Selection().SelectIndex(0, true, false);
    f.core->Selection().SetSelection({f.core->VisibleItems[0], f.core->VisibleItems[1]});
    f.core->Grid().BeginReorder(0, 0);
    ASSERT_TRUE(f.core->Grid().ReorderDragOver(4 * f.core->Grid().Layout().CellWidth() + 3, 10));
    EXPECT_TRUE(f.core->Grid().EndReorder().Ok());
    const QStringList order{"p02.png", "p03.png", "p00.png", "p01.png", "p04.png"};
    EXPECT_EQ(f.VisibleNames(), order);
    QFile file(dir + "fssort.ini");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), order.join("\r\n").toUtf8() + "\r\n");
    f.core->Sorting().Sort();
    EXPECT_EQ(f.VisibleNames(), order);

    // In another mode nothing is written.
    f.core->Sorting().SetSortMode(smFilename, false, true);
    f.core->Sorting().Sort();
    f.core->Selection().SelectIndex(4, true, false);
    f.core->Grid().BeginReorder(0, 0);
    ASSERT_TRUE(f.core->Grid().ReorderDragOver(3, 10));
    EXPECT_TRUE(f.core->Grid().EndReorder().Ok());
    EXPECT_EQ(f.VisibleNames().front(), "p04.png");
    f.core->Sorting().LoadCustomOrders();
    EXPECT_EQ(f.core->Sorting().FsOrder().Names, order);
}

TEST(Reorder, AnOrderFileThatCannotBeWrittenIsReportedAndTheDragStillEnds)
{
    GridFixture f;
    f.MakeGrid(961, 400);
    const QString dir = f.LoadSolids("blocked", 3);
    QDir().mkpath(dir + "fssort.ini"); // a folder where the file should go
    f.core->Sorting().SetSortMode(smCustomFs, false, true);
    f.core->Sorting().Sort();
    f.core->Selection().SelectIndex(0, true, false);
    f.core->Grid().BeginReorder(0, 0);
    ASSERT_TRUE(f.core->Grid().ReorderDragOver(3 * f.core->Grid().Layout().CellWidth() + 3, 10));
    const TStatus saved = f.core->Grid().EndReorder();
    ASSERT_FALSE(saved.Ok());
    EXPECT_FALSE(f.core->Grid().Reordering());
    EXPECT_EQ(f.core->Grid().DropIndex(), -1);
    EXPECT_TRUE(saved.Error().Cause.contains("fssort.ini")) << saved.Error().Cause.toStdString();
    EXPECT_EQ(f.core->Errors().LastError().Cause, saved.Error().Cause);
    EXPECT_EQ(f.VisibleNames(), QStringList({"p01.png", "p02.png", "p00.png"}));
    EXPECT_TRUE(QFileInfo(dir + "fssort.ini").isDir());
}

// A drag that leaves the grid, or is given up, takes its drop point along: ending it then moves
// nothing.
TEST(Reorder, ClearingTheDropMarkerLeavesNothingToDrop)
{
    ReorderFixture f;
    f.Select(0, {});
    f.core->Grid().BeginReorder(0, 0);
    const QPoint p = f.DropPoint(3);
    ASSERT_TRUE(f.core->Grid().ReorderDragOver(p.x(), p.y()));
    ASSERT_EQ(f.core->Grid().DropIndex(), 3);
    f.core->Grid().ClearDropMarker();
    EXPECT_EQ(f.core->Grid().DropIndex(), -1);
    EXPECT_EQ(f.core->Grid().DropMarkerX(), -1);
    EXPECT_TRUE(f.core->Grid().Reordering()) << "the drag itself goes on";
    ASSERT_TRUE(f.core->Grid().EndReorder());
    EXPECT_EQ(f.Order(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(f.core->Grid().Reordering());
}

// Showing every item again after a filter: the hidden items come back in the sort order (not the
// order they were loaded in), the focus and the selection stay with their items.
TEST(Reorder, ShowingAllItemsAgainKeepsTheSortOrderAndTheFocus)
{
    ReorderFixture f;
    f.core->Sorting().SetDescending(true);
    f.core->Sorting().SetSortMode(smFilename, false, true);
    f.core->Sorting().Sort();
    ASSERT_EQ(f.Order(), (std::vector<int>{4, 3, 2, 1, 0}));
    f.core->Filters().ShowOnlyWhere([](const TImageItem& Item) { return Item.Name.mid(1, 4).toInt() % 2 == 1; });
    ASSERT_EQ(f.Order(), (std::vector<int>{3, 1}));
    f.core->Selection().SelectIndex(1, true, false); // item 1
    f.core->Filters().ShowAllItems();
    EXPECT_EQ(f.Order(), (std::vector<int>{4, 3, 2, 1, 0}));
    ASSERT_NE(f.core->Selection().Focused(), nullptr);
    EXPECT_EQ(f.core->Selection().Focused()->Name.mid(1, 4).toInt(), 1);
    EXPECT_EQ(f.core->Selection().FocusIndex(), 3);
    ASSERT_EQ(f.core->Selection().Items().size(), 1u);
    EXPECT_EQ(f.core->Selection().Items().front(), f.core->Selection().Focused());
    QString Why;
    EXPECT_TRUE(f.core->Rules().IsSane(&Why)) << Why.toStdString();
}
