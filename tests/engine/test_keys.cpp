// The grid's keys: key and modifiers to focus, selection, tag and resampler changes.
#include "test_grid_fixture.h"
#include "vdCoreTestHooks.h"

#include <numeric>

namespace {

// Builds the inclusive run From..To in ascending order, sized To - From + 1, so Range(4, 7) gives
// {4, 5, 6, 7}; the shift cases compare it with the sorted SelectedIndexes.
std::vector<int> Range(int From, int To)
{
    std::vector<int> out(size_t(To - From + 1));
    std::iota(out.begin(), out.end(), From);
    return out;
}

} // namespace

// Each case runs on its own fresh grid, so the wraparound setting and the selection of one case
// cannot reach the next.
TEST(Keys, MoveFocusAndSelection)
{
    // The probe uses the same 481 x 400 grid and 30 items as every case, so the columns and
    // visible cells it measures are the ones each case's grid lays out.
    GridFixture probe;
    probe.MakeGrid(481, 400);
    probe.AddItems(30);
    probe.core->Grid().RepaintThumbs();
    const int C = probe.core->Grid().Layout().Columns();
    const int V = probe.core->Grid().Layout().VisibleCells();
    ASSERT_GE(C, 2);
    ASSERT_GT(V, C);
    // The page step the cases expect is the visible cells less one row, but never less than one
    // row; with 4 columns and 12 visible cells it is 8, and with 4 and 6 it is 4.
    const int P = std::max(V - C, C);
    // The index of the thirtieth item, the end that Right, Up, End and PageDown reach.
    const int last = 29;

    struct Case {
        int key;
        TShiftState shift;
        bool wraparound;
        int focus; // before; the selection is the focus alone
        int expectFocus;
        std::vector<int> expectSelected;
    } cases[] = {
        {Qt::Key_Right, 0, true, 4, 5, {5}},
        {Qt::Key_Left, 0, true, 4, 3, {3}},
        {Qt::Key_Right, ssShift, true, 4, 5, {4, 5}},
        {Qt::Key_Left, ssShift, true, 4, 3, {3, 4}},
        {Qt::Key_Right, ssCtrl, true, 4, 5, {5}}, // Ctrl changes nothing
        {Qt::Key_Right, ssAlt, true, 4, 5, {5}},
        {Qt::Key_Right, 0, true, last, 0, {0}}, // wraps with Viewer.Wraparound
        {Qt::Key_Left, 0, true, 0, last, {last}},
        {Qt::Key_Right, 0, false, last, last, {last}},
        {Qt::Key_Left, 0, false, 0, 0, {0}},
        {Qt::Key_Down, 0, true, 4, 4 + C, {4 + C}},
        {Qt::Key_Up, 0, true, 4 + C, 4, {4}},
        {Qt::Key_Down, ssShift, true, 4, 4 + C, Range(4, 4 + C)},
        {Qt::Key_Down, ssShift | ssCtrl, true, 4, 4 + C, Range(4, 4 + C)},
        {Qt::Key_Up, 0, true, 1, last, {last}}, // above the first row: wraps to the end
        {Qt::Key_Up, 0, false, 1, 0, {0}},
        {Qt::Key_PageDown, 0, true, 2, 2 + P, {2 + P}},
        {Qt::Key_PageUp, 0, true, 2 + P, 2, {2}},
        {Qt::Key_PageDown, ssShift, true, 2, 2 + P, Range(2, 2 + P)},
        {Qt::Key_PageDown, 0, true, last - 1, last, {last}}, // pages never wrap
        {Qt::Key_PageUp, 0, true, 1, 0, {0}},
        {Qt::Key_Home, 0, true, 10, 0, {0}},
        {Qt::Key_End, 0, true, 10, last, {last}},
        {Qt::Key_Home, ssShift, true, 10, 0, Range(0, 10)},
        {Qt::Key_End, ssShift, true, 10, last, Range(10, last)},
        {Qt::Key_End, ssCtrl, true, 10, last, {last}},
    };
    // Counts the cases for the failure messages, since a case carries no name.
    int n = 0;
    for (const Case& c : cases) {
        GridFixture f;
        f.MakeGrid(481, 400);
        f.AddItems(30);
        f.core->Grid().RepaintThumbs();
        {
            // The settings are copied, changed and applied whole; only Wraparound differs between
            // cases.
            TCoreSettings settings = f.core->CoreSettings();
            settings.Viewer.Wraparound = c.wraparound;
            f.core->ApplySettings(settings);
        }
        // Sets the starting focus on c.focus with nothing else selected, the state the case
        // table's focus field assumes.
        f.core->Selection().SelectIndex(c.focus, true, false);
        // Every navigation key in the table is handled, including those held with Ctrl or Alt.
        EXPECT_TRUE(f.core->KeyDown(c.key, c.shift)) << "case " << n;
        EXPECT_EQ(f.core->Selection().FocusIndex(), c.expectFocus) << "case " << n;
        // The focused pointer must agree with the focus index, not just the index alone.
        EXPECT_EQ(f.IndexOf(f.core->Selection().Focused()), c.expectFocus) << "case " << n;
        EXPECT_EQ(f.SelectedIndexes(), c.expectSelected) << "case " << n;
        ++n;
    }
}

// With no items, navigation keys leave both focus and selection empty; with items, keys the grid
// does not handle return false and leave focus 3 and selection {3} untouched.
TEST(Keys, OtherKeysAndAnEmptyViewChangeNothing)
{
    GridFixture f;
    f.MakeGrid(481, 400);
    // On the empty view the return value is not checked; only the state afterwards counts.
    for (int key : {int(Qt::Key_Right), int(Qt::Key_End), int(Qt::Key_PageDown), int(Qt::Key_Space)})
        f.core->KeyDown(key, 0);
    EXPECT_EQ(f.core->Selection().Focused(), nullptr);
    EXPECT_TRUE(f.core->Selection().Items().empty());

    f.AddItems(8);
    f.core->Grid().RepaintThumbs();
    f.core->Selection().SelectIndex(3, true, false);
    // Q belongs with the unhandled keys here because the grid is not in the viewer, as the
    // resampler test also shows.
    for (int key : {int(Qt::Key_A), int(Qt::Key_5), int(Qt::Key_Return), int(Qt::Key_Q)}) {
        EXPECT_FALSE(f.core->KeyDown(key, 0)) << key;
        EXPECT_EQ(f.core->Selection().FocusIndex(), 3) << key;
        EXPECT_EQ(f.SelectedIndexes(), std::vector<int>{3}) << key;
    }
}

TEST(Keys, SpaceTagsTheSelectionCtrlSpaceTheHoveredItem)
{
    GridFixture f;
    f.MakeGrid(481, 400);
    f.AddItems(10);
    f.core->Grid().RepaintThumbs();
    int changes = 0;
    // Counts selection events: plain Space raises one per press, Ctrl+Space raises none.
    f.core->Events().OnSelectionChanged = [&] { ++changes; };
    // Reads an item by its display position in VisibleItems.
    auto item = [&](int i) { return f.core->VisibleItems[size_t(i)]; };
    auto tagged = [&] {
        std::vector<int> out;
        for (int i = 0; i < 10; ++i)
            if (item(i)->Tagged)
                out.push_back(i);
        return out;
    };

    f.core->Selection().SelectIndex(3, true, false);
    f.core->Selection().SelectIndex(1, false, true); // 1..3, focus 1 (the first one changed)
    // Only the middle item is tagged, so the selection is mixed; the focus, item 1, is untagged,
    // so the first Space tags all three and the second clears them all.
    TCoreTestHooks(*f.core).Writable(item(2))->Tagged = true;              // a mixed selection follows the focus
    changes = 0;
    EXPECT_TRUE(f.core->KeyDown(Qt::Key_Space, 0));
    EXPECT_EQ(tagged(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(f.core->KeyDown(Qt::Key_Space, 0));
    EXPECT_EQ(tagged(), std::vector<int>{});
    EXPECT_EQ(changes, 2);

    // Shift+Space does nothing.
    EXPECT_FALSE(f.core->KeyDown(Qt::Key_Space, ssShift));
    EXPECT_EQ(tagged(), std::vector<int>{});

    // Ctrl+Space: the hovered item only, without an event; nothing without one.
    const QPoint p = f.CellPoint(7);
    // Moving the mouse to the centre of cell 7 makes that item the hovered one.
    f.core->Selection().MouseMove(0, p.x(), p.y());
    ASSERT_EQ(f.core->Selection().Hovered(), item(7));
    EXPECT_TRUE(f.core->KeyDown(Qt::Key_Space, ssCtrl));
    EXPECT_EQ(tagged(), std::vector<int>{7});
    EXPECT_TRUE(f.core->KeyDown(Qt::Key_Space, ssCtrl));
    EXPECT_EQ(tagged(), std::vector<int>{});
    EXPECT_EQ(changes, 2);
    // A point outside the grid clears the hover, so the Ctrl+Space that follows has no target.
    f.core->Selection().MouseMove(0, -1, -1);
    ASSERT_EQ(f.core->Selection().Hovered(), nullptr);
    f.core->KeyDown(Qt::Key_Space, ssCtrl);
    EXPECT_EQ(tagged(), std::vector<int>{});

    // A selection without a focus is not tagged.
    f.core->Selection().SelectIndex(-1, false, false);
    ASSERT_FALSE(f.core->Selection().Items().empty());
    f.core->KeyDown(Qt::Key_Space, 0);
    EXPECT_EQ(tagged(), std::vector<int>{});
}

TEST(Keys, QCyclesTheDoublingResamplerInTheViewer)
{
    GridFixture f;
    f.MakeGrid(481, 400);
    f.AddItems(3);
    f.core->Grid().RepaintThumbs();
    f.core->Selection().SelectIndex(1, true, false);
    std::vector<const TImageItem*> shown;
    f.core->Events().OnViewerItemShown = [&](const TImageItem* item) { shown.push_back(item); };

    {
        TCoreSettings settings = f.core->CoreSettings();
        // The resampler starts at a known 0, so the unhandled Q press is seen to leave it alone.
        settings.Scaling.Doubling.Resampler = 0;
        f.core->ApplySettings(settings);
    }
    EXPECT_FALSE(f.core->KeyDown(Qt::Key_Q, 0)); // not in the viewer
    EXPECT_EQ(f.core->Scaling.Doubling.Resampler, 0);

    // Entering the viewer shows the focused item 1; the list is cleared after that so only the Q
    // presses are counted.
    f.core->EnterViewerMode(nullptr);
    shown.clear();
    // Each pair is the resampler before Q and the value expected after it: 0, 2 and 4 cycle in
    // that order, while 1 and 3 stay as they are.
    const uint8_t cycle[][2] = {{0, 2}, {2, 4}, {4, 0}, {1, 1}, {3, 3}};
    for (const auto& step : cycle) {
        {
            TCoreSettings settings = f.core->CoreSettings();
            settings.Scaling.Doubling.Resampler = step[0];
            f.core->ApplySettings(settings);
        }
        EXPECT_TRUE(f.core->KeyDown(Qt::Key_Q, 0));
        EXPECT_EQ(f.core->Scaling.Doubling.Resampler, step[1]) << int(step[0]);
    }
    // Each of the five presses shows the current item again, even when the resampler stays the
    // same.
    EXPECT_EQ(shown.size(), 5u);
    for (const TImageItem* item : shown)
        EXPECT_EQ(item, f.core->VisibleItems[1]);

    {
        TCoreSettings settings = f.core->CoreSettings();
        settings.Scaling.Doubling.Resampler = 0;
        f.core->ApplySettings(settings);
    }
    // Shift+Q is not handled and leaves the resampler at 0.
    EXPECT_FALSE(f.core->KeyDown(Qt::Key_Q, ssShift));
    EXPECT_EQ(f.core->Scaling.Doubling.Resampler, 0);
    f.core->LeaveViewerMode();
}
