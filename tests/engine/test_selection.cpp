// Selection, focus and hover through the core: the click rules, moving the focus, scrolling the
// focus into view, hit parts, removal of items and the memory cache switch.
#include "test_grid_fixture.h"
#include "vdCoreTestHooks.h"

#include "vdMemoryCache.h"
#include "vdViewSort.h"

namespace {

constexpr int kEmpty = -1; // a click on empty space

struct Click {
    TMouseButton button;
    TShiftState shift;
    int index; // visible index clicked, kEmpty for empty space
    std::vector<int> selected;
    int focus;  // -1: none
    int anchor; // -1: none
};

} // namespace

TEST(Selection, ClickScript)
{
    GridFixture f;
    f.MakeGrid(961, 400); // 6 columns
    f.AddItems(10);
    f.core->Grid().RepaintThumbs();
    ASSERT_EQ(f.core->Grid().Layout().Columns(), 6);
    int previews = 0;
    f.core->Events().OnPreviewLoad = [&](bool) { ++previews; };

    const auto L = TMouseButton::Left, R = TMouseButton::Right, M = TMouseButton::Middle;
    const Click script[] = {
        {L, 0, 3, {3}, 3, -1},
        {L, ssShift, 7, {3, 4, 5, 6, 7}, 3, 3},
        {L, ssShift, 1, {1, 2, 3}, 3, 3},    // the anchor stays 3
        {L, ssCtrl, 5, {1, 2, 3, 5}, 5, -1}, // added and focused
        {L, ssCtrl, 5, {1, 2, 3}, -1, -1},   // the focused one leaves: no focus
        {L, ssCtrl, 2, {1, 3}, -1, -1},      // another leaves, focus stays none
        {R, 0, 1, {1, 3}, -1, -1},           // right on a selected one: nothing
        {R, ssCtrl, 8, {1, 3}, -1, -1},      // only the left button acts with Ctrl
        {R, 0, 8, {8}, 8, -1},               // right on an unselected one selects it alone
        {L, 0, 8, {8}, 8, -1},               // the focused one again: nothing
        {M, 0, 4, {4, 8}, 4, -1},            // middle adds and focuses
        {L, 0, 8, {4, 8}, 8, -1},            // a selected one keeps the selection
        {R, 0, 4, {4, 8}, 8, -1},            // right on the first selected one: nothing
        {L, ssCtrl, 8, {4}, -1, -1},         // Ctrl on the focus of two: the other stays
        {L, 0, kEmpty, {}, -1, -1},          // empty space clears everything
        {L, ssShift, 2, {}, -1, -1},         // a range needs a selection
        {L, 0, 0, {0}, 0, -1},
        {L, ssCtrl | ssShift, 2, {0, 1, 2}, 0, 0}, // Shift wins over Ctrl
        {L, ssCtrl, 0, {1, 2}, -1, -1},            // losing the focus drops the anchor
        {L, ssCtrl, 1, {2}, -1, -1},
        {L, ssCtrl, 2, {}, -1, -1}, // the last one leaves: all cleared
    };
    int step = 0;
    for (const Click& c : script) {
        const QPoint p = c.index == kEmpty ? f.CellPoint(10 + 1) : f.CellPoint(c.index);
        f.core->Selection().MouseDown(c.button, c.shift, p.x(), p.y());
        EXPECT_EQ(f.SelectedIndexes(), c.selected) << "step " << step;
        EXPECT_EQ(f.IndexOf(f.core->Selection().Focused()), c.focus) << "step " << step;
        EXPECT_EQ(f.core->Selection().FocusIndex(), c.focus) << "step " << step;
        EXPECT_EQ(f.IndexOf(f.core->Selection().Anchor()), c.anchor) << "step " << step;
        ++step;
    }
    EXPECT_GT(previews, 0);
}

TEST(Selection, MoveFocus)
{
    struct Case {
        bool wraparound;
        int focus;
        std::vector<int> selection; // besides the focus
        int delta;
        bool wrap, within, extend;
        int expectFocus;
        std::vector<int> expectSelected;
    } cases[] = {
        {true, 2, {}, 1, false, false, false, 3, {3}},
        {true, 2, {}, -5, false, false, false, 0, {0}},
        {true, 5, {}, 1, true, false, false, 0, {0}},  // last, wraps
        {false, 5, {}, 1, true, false, false, 5, {5}}, // wraparound off: stays last
        {true, 5, {}, 1, false, false, false, 5, {5}},
        {true, 0, {}, -1, true, false, false, 5, {5}},
        {false, 0, {}, -1, true, false, false, 0, {0}},
        {true, -1, {}, 1, false, false, false, 1, {1}},     // no focus: from the first
        {true, 1, {}, 2, false, false, true, 3, {1, 2, 3}}, // extend from the old focus
        {true, 3, {}, -3, false, false, true, 0, {0, 1, 2, 3}},
        // Within the selection (outside viewer mode the new focus is selected alone).
        {true, 1, {3, 5}, 1, false, true, false, 3, {3}},       // next selected
        {true, 1, {3, 5}, 99, false, true, false, 3, {3}},      // one step whatever the delta
        {true, 5, {1, 3}, 1, false, true, false, 5, {1, 3, 5}}, // no wrap: nothing
        {false, 5, {1, 3}, 1, true, true, false, 1, {1}},       // within wraps on Wrap alone
        {true, 1, {3, 5}, -1, true, true, false, 5, {5}},
        {true, 1, {}, 0, false, true, false, 1, {1}}, // delta 0 goes back: wraps only with Wrap
    };
    int n = 0;
    for (const Case& c : cases) {
        GridFixture f;
        f.MakeGrid(481, 400);
        f.AddItems(6);
        {
            TCoreSettings settings = f.core->CoreSettings();
            settings.Viewer.Wraparound = c.wraparound;
            f.core->ApplySettings(settings);
        }
        f.core->Selection().SelectIndex(c.focus, true, false);
        std::vector<const TImageItem*> selection = f.core->Selection().Items().Copy();
        for (int s : c.selection)
            selection.push_back(f.core->VisibleItems[size_t(s)]);
        f.core->Selection().SetSelection(selection);
        f.core->Selection().SortSelection();
        f.core->Selection().MoveFocus(c.delta, c.wrap, c.within, c.extend);
        EXPECT_EQ(f.core->Selection().FocusIndex(), c.expectFocus) << "case " << n;
        EXPECT_EQ(f.IndexOf(f.core->Selection().Focused()), c.expectFocus) << "case " << n;
        EXPECT_EQ(f.SelectedIndexes(), c.expectSelected) << "case " << n;
        ++n;
    }
}

TEST(Selection, ScrollIntoViewJumpsOverThousandsOfRows)
{
    GridFixture f;
    f.MakeGrid(481, 500);
    f.AddItems(9000); // 3000 rows of 3
    f.core->Grid().RepaintThumbs();
    ASSERT_EQ(f.core->Grid().Layout().Columns(), 3);
    const int rows = f.core->Grid().Layout().Rows();
    ASSERT_GE(rows, 2);
    auto shown = [&](int i) {
        return i >= f.core->Grid().TopRow() * 3 &&
               i < f.core->Grid().TopRow() * 3 + f.core->Grid().Layout().VisibleCells();
    };
    f.infos.clear();
    f.core->Selection().SelectIndex(8999, true, false);
    EXPECT_EQ(f.core->Grid().TopRow(), 3000 - rows);
    EXPECT_TRUE(shown(8999));
    EXPECT_EQ(f.core->Selection().Focused()->Row, rows - 1); // painted on the last row of the pane
    EXPECT_EQ(f.infos.back(), std::make_pair(TInfoKind::TopRow, 3000 - rows));
    // Back up to the middle, then one row below the pane: one row down.
    f.core->Selection().SelectIndex(4500, true, false);
    EXPECT_EQ(f.core->Grid().TopRow(), 1500);
    EXPECT_TRUE(shown(4500));
    const int below = (1500 + rows) * 3;
    f.core->Selection().SelectIndex(below, true, false);
    EXPECT_EQ(f.core->Grid().TopRow(), 1501);
    EXPECT_TRUE(shown(below));
    // Already shown: no scroll.
    EXPECT_FALSE(f.core->Grid().ScrollIntoView(f.core->VisibleItems[size_t(below - 1)]));
    EXPECT_EQ(f.core->Grid().TopRow(), 1501);
    f.core->Selection().SelectIndex(0, true, false);
    EXPECT_EQ(f.core->Grid().TopRow(), 0);
    // An item that is not in the view.
    TImageItem stranger;
    EXPECT_FALSE(f.core->Grid().ScrollIntoView(&stranger));
    // An index beyond the list is clamped to the last item.
    f.core->Selection().SelectIndex(123456, true, false);
    EXPECT_EQ(f.core->Selection().FocusIndex(), 8999);
}

TEST(Selection, HitPartsAreTestedInTheirOrder)
{
    GridFixture f;
    f.MakeGrid(481, 400);
    TImageItem it;
    it.TagBoxRect = {5, 90, 21, 106};
    it.CaptionRect = {0, 100, 160, 120};
    it.ImageRect = {4, 10, 156, 95};
    it.RatingRect = {144, 5, 160, 21};
    it.ColorRect = {144, 5, 160, 21};
    struct Case {
        int x, y;
        uint8_t part;
    } cases[] = {
        {10, 100, hpTagBox},                                         // tag box over the caption
        {10, 92, hpTagBox},                                          // and over the image
        {30, 110, hpCaption}, {30, 50, hpImage}, {150, 8, hpRating}, // over the image: the image wins
        {150, 4, hpCell},     {155, 96, hpCell}, {159, 20, hpRating}, {160, 20, hpCell}, // right edge is outside
        {5, 106, hpCaption}, // bottom edge of the tag box is outside
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.core->Grid().HitPart(&it, c.x, c.y, false), c.part) << c.x << "," << c.y;
    // The image square wins over the rating where they overlap; the shared square answers 2.
    it.ImageRect = {};
    EXPECT_EQ(f.core->Grid().HitPart(&it, 150, 8, false), hpRating);
    EXPECT_EQ(f.core->Grid().HitPart(nullptr, 1, 1, false), hpNone);
}

TEST(Selection, HoverFollowsThePointer)
{
    GridFixture f;
    f.MakeGrid(481, 400);
    f.AddItems(4);
    TCoreTestHooks(*f.core).Writable(f.core->VisibleItems[1])->Rating = 3;
    f.core->Grid().RepaintThumbs();
    int hovers = 0;
    bool hand = false;
    f.core->Events().OnHoverItem = [&] { ++hovers; };
    f.core->Events().OnHandCursor = [&](bool h) { hand = h; };
    const TImageItem* one = f.core->VisibleItems[1];
    const QPoint image = f.CellPoint(1, (one->ImageRect.Left + one->ImageRect.Right) / 2,
                                     (one->ImageRect.Top + one->ImageRect.Bottom) / 2);
    f.core->Selection().MouseMove(0, image.x(), image.y());
    EXPECT_EQ(f.core->Selection().Hovered(), one);
    EXPECT_EQ(f.core->Selection().HoverPart(), hpImage);
    EXPECT_EQ(hovers, 1);
    EXPECT_FALSE(hand);
    f.core->Selection().MouseMove(0, image.x() + 1, image.y()); // same item and part: no event
    EXPECT_EQ(hovers, 1);
    const QPoint rating = f.CellPoint(1, one->RatingRect.Left + 2, one->RatingRect.Top + 2);
    f.core->Selection().MouseMove(0, rating.x(), rating.y());
    EXPECT_EQ(f.core->Selection().HoverPart(), hpRating);
    EXPECT_EQ(hovers, 2);
    EXPECT_TRUE(hand);
    // The hovered cell is tinted.
    const QPoint corner = f.CellPoint(1, 2, 2);
    const TColor32 tinted = f.pane.Pixel(corner.x(), corner.y());
    f.core->Selection().MouseMove(0, f.CellPoint(3).x(), f.CellPoint(3).y());
    EXPECT_EQ(f.core->Selection().Hovered(), f.core->VisibleItems[3]);
    EXPECT_NE(f.pane.Pixel(corner.x(), corner.y()), tinted);
    EXPECT_FALSE(hand);
    // Leaving the cells clears the hover.
    f.core->Selection().MouseMove(0, -1, -1);
    EXPECT_EQ(f.core->Selection().Hovered(), nullptr);
    EXPECT_EQ(f.core->Selection().HoverPart(), hpNone);
    EXPECT_EQ(hovers, 4);
}

TEST(Selection, RemovingItemsKeepsEveryReferenceValid)
{
    GridFixture f;
    f.MakeGrid(481, 400);
    f.AddItems(6);
    auto& v = f.core->VisibleItems;
    int changes = 0;
    f.core->Events().OnSelectionChanged = [&] { ++changes; };

    // An unselected item: the focus stays and its index follows.
    f.core->Selection().SelectIndex(4, true, false);
    const TImageItem* focus = f.core->Selection().Focused();
    f.core->Selection().SetHover(v[1], hpCell);
    f.core->Selection().SetAnchor(v[1]);
    f.core->ViewItems().RemoveItem(v[1]);
    EXPECT_EQ(f.core->Selection().Focused(), focus);
    EXPECT_EQ(f.core->Selection().FocusIndex(), 3);
    EXPECT_EQ(f.core->Selection().Hovered(), nullptr);
    EXPECT_EQ(f.core->Selection().Anchor(), nullptr);
    EXPECT_EQ(v.size(), 5u);
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_EQ(v[i]->DisplayIndex, int(i));

    // A selected item: selection and focus are emptied.
    f.core->Selection().SelectIndex(0, true, false);
    f.core->Selection().MouseDown(TMouseButton::Left, ssCtrl, f.CellPoint(2).x(), f.CellPoint(2).y());
    changes = 0;
    f.core->ViewItems().RemoveItem(v[0]);
    EXPECT_TRUE(f.core->Selection().Items().empty());
    EXPECT_EQ(f.core->Selection().Focused(), nullptr);
    EXPECT_EQ(f.core->Selection().FocusIndex(), -1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(f.core->AllItems().size(), 4u);

    // Several at once, with their memory cache entries.
    TBitmap32 big(8, 8);
    ASSERT_TRUE(f.core->MemCache->Add(v[1], &big));
    f.core->ViewItems().RemoveItems(std::vector<const TImageItem*>{v[1], v[2]});
    EXPECT_EQ(v.size(), 2u);
    EXPECT_EQ(f.core->MemCache->UsedBytes, 0);
    EXPECT_EQ(f.core->AllItems().size(), 2u);
}

TEST(Selection, RemovingAnItemMendsItsSortGroup)
{
    GridFixture f;
    f.MakeGrid(481, 400);
    f.AddItems(6);
    auto& v = f.core->VisibleItems;
    const uint8_t ratings[] = {1, 1, 2, 2, 2, 3};
    for (size_t i = 0; i < 6; ++i)
        TCoreTestHooks(*f.core).Writable(v[i])->Rating = ratings[i];
    f.core->Sorting().SetSortMode(smRating, false, true);
    f.core->Sorting().Sort();
    ASSERT_EQ(f.core->Sorting().Groups().size(), 3u);
    const TImageItem* firstOfTwo = f.core->Sorting().Groups()[1]->FirstItem;
    const TImageItem* next = v[3];
    f.core->ViewItems().RemoveItem(firstOfTwo);
    ASSERT_EQ(f.core->Sorting().Groups().size(), 3u);
    EXPECT_EQ(f.core->Sorting().Groups()[1]->FirstItem, next);
    EXPECT_EQ(f.core->Sorting().Groups()[1]->Count, 2);
    f.core->ViewItems().RemoveItem(f.core->Sorting().Groups()[2]->FirstItem); // the group of one goes
    EXPECT_EQ(f.core->Sorting().Groups().size(), 2u);
    for (const auto& g : f.core->Sorting().Groups())
        EXPECT_NE(std::find(v.begin(), v.end(), g->FirstItem), v.end());
}

TEST(Selection, FocusingAnImageThatIsNotCataloguedEntersIt)
{
    GridFixture f;
    f.MakeGrid(481, 400);
    const QString dir = f.Folder("new");
    GridFixture::MakeSolid(dir + "fresh.png", 50, 40, Color32(9, 9, 9));
    auto item = std::make_unique<TImageItem>();
    item->Name = "fresh.png";
    item->FileName = dir + "fresh.png";
    item->FolderID = f.core->Db->GetOrCreateFolderID(dir).Value();
    item->Width = 50;
    item->Height = 40;
    item->Thumbnail = std::make_unique<TBitmap32>(50, 40);
    item->IsNew = true;
    f.core->ViewItems().AddItem(std::move(item));
    ASSERT_EQ(f.core->VisibleItems[0]->ImageID, 0);
    f.core->Selection().SelectIndex(0, true, false);
    const TImageItem* it = f.core->VisibleItems[0];
    EXPECT_NE(it->ImageID, 0);
    EXPECT_FALSE(it->IsNew);
    EXPECT_EQ(f.CataloguedNames(), QStringList{"fresh.png"});
}

TEST(Selection, ClearMemoryCacheEmptiesOnlyTheFullScreenCache)
{
    GridFixture f;
    f.MakeGrid(481, 400);
    f.AddItems(1);
    TBitmap32 b(4, 4);
    ASSERT_TRUE(f.core->MemCache->Add(f.core->VisibleItems[0], &b));
    f.core->ClearMemoryCache(true, false);
    EXPECT_EQ(f.core->MemCache->Items.size(), 1u);
    f.core->ClearMemoryCache(false, true);
    EXPECT_TRUE(f.core->MemCache->Items.empty());
}

TEST(Selection, ViewerModeLoadsIntoTheViewerAndKeepsTheSelection)
{
    GridFixture f;
    f.MakeGrid(481, 400);
    f.AddItems(4);
    std::vector<const TImageItem*> shown;
    int previews = 0;
    f.core->Events().OnViewerLoad = [&](const TImageItem* i) { shown.push_back(i); };
    f.core->Events().OnPreviewLoad = [&](bool) { ++previews; };
    f.core->Selection().SelectIndex(0, true, false);
    f.core->Selection().SetSelection({f.core->VisibleItems[0], f.core->VisibleItems[2]});
    QObject view;
    f.core->EnterViewerMode(&view);
    previews = 0;
    f.core->Selection().MoveFocus(1, true, false, false);
    EXPECT_EQ(shown, std::vector<const TImageItem*>{f.core->VisibleItems[1]});
    EXPECT_EQ(previews, 0);
    EXPECT_EQ(f.SelectedIndexes(), (std::vector<int>{0, 1, 2}));
    f.core->LeaveViewerMode();
    EXPECT_EQ(f.SelectedIndexes(), (std::vector<int>{1}));
    EXPECT_EQ(previews, 1);
}
