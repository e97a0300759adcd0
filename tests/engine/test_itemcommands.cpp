// The commands through which those who hold the view's items read-only (the windows, the scripts,
// the editor) change them: each changes the core's own item, repaints the grid and keeps the
// core's rules (the fixture's broken-rule handler fails a test on the first broken one); an item
// the core does not hold, even a copy with the same path and ImageID, changes nothing.
#include "test_grid_fixture.h"

#include "vdCatalogueEdits.h"
#include "vdInMemoryEdits.h"
#include "vdItemCommands.h"

#include <QFileInfo>

namespace {

// The colour at the middle of Item's thumbnail, black when it has none.
TColor32 ThumbCentre(const TImageItem& Item)
{
    if (!Item.HasThumbnail())
        return 0;
    return Item.Thumbnail->Pixel(Item.Thumbnail->Width() / 2, Item.Thumbnail->Height() / 2);
}

bool Near(TColor32 A, TColor32 B)
{
    auto d = [](int x, int y) { return std::abs(x - y) <= 3; };
    return d(RedComponent(A), RedComponent(B)) && d(GreenComponent(A), GreenComponent(B)) &&
           d(BlueComponent(A), BlueComponent(B));
}

} // namespace

TEST(ItemCommands, AFileWrittenOverIsReadAgainAndItsThumbnailMadeAgain)
{
    GridFixture f;
    f.MakeGrid(961, 400);
    const QString dir = f.LoadSolids("rewritten", 3);
    const TImageItem* item = f.core->VisibleItems[1];
    ASSERT_TRUE(Near(ThumbCentre(*item), GridFixture::SolidColor(1)));

    // The editor saved a larger picture of another colour over the file.
    const TColor32 saved = Color32(200, 30, 40, 255);
    GridFixture::MakeSolid(item->FileName, 640, 480, saved);
    const int refreshes = f.refreshes;
    ASSERT_TRUE(f.core->ItemCommands().FileRewritten(*item, 640, 480));
    EXPECT_EQ(item->Width, 640);
    EXPECT_EQ(item->Height, 480);
    EXPECT_EQ(item->Size, QFileInfo(item->FileName).size());
    EXPECT_GT(f.refreshes, refreshes) << "the grid is repainted";
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_TRUE(Near(ThumbCentre(*item), saved)) << "the thumbnail shows the new picture";
    // The others were not made again.
    EXPECT_TRUE(Near(ThumbCentre(*f.core->VisibleItems[0]), GridFixture::SolidColor(0)));

    // A record of the same file that is not the view's own changes nothing.
    std::unique_ptr<TImageItem> record = item->Clone();
    EXPECT_FALSE(f.core->ItemCommands().FileRewritten(*record, 10, 10));
    EXPECT_EQ(item->Width, 640);
    (void)dir;
}

TEST(ItemCommands, ThumbnailsAreMadeAgainForTheItemsNamedOnly)
{
    GridFixture f;
    f.MakeGrid(961, 400);
    f.LoadSolids("remade", 4);
    const TImageItem* const* v = f.core->VisibleItems.begin();
    // Every file changes on disk behind the program's back; only items 1 and 3 are remade.
    const TColor32 changed = Color32(10, 220, 230, 255);
    for (const TImageItem* item : f.core->VisibleItems)
        GridFixture::MakeSolid(item->FileName, 300, 200, changed);
    std::unique_ptr<TImageItem> stranger = v[0]->Clone();
    const int refreshes = f.refreshes;
    f.core->ItemCommands().RemakeThumbnails(std::vector<const TImageItem*>{v[1], stranger.get(), v[3]});
    EXPECT_GT(f.refreshes, refreshes);
    ASSERT_TRUE(f.WaitIdle());
    const bool remade[] = {false, true, false, true};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Near(ThumbCentre(*v[i]), changed), remade[i]) << "item " << i;
}

// Each command given a copy of a view item (same path, same ImageID) instead of the item itself
// leaves the view as it was.
TEST(ItemCommands, ACopyOfAViewItemIsNeverTakenForIt)
{
    GridFixture f;
    f.MakeGrid(961, 400);
    f.LoadSolids("copies", 3);
    TVireldo& c = *f.core;
    const TImageItem* item = c.VisibleItems[1];
    ASSERT_NE(item->ImageID, 0);
    const std::unique_ptr<TImageItem> copy = item->Clone();
    const std::vector<const TImageItem*> copies{copy.get()};
    const int tag = c.Db->AddCategory("Sea", -1, 0).Value();
    ASSERT_GT(tag, 0);

    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"mark", [&] { c.InMemory().SetItemMark(*copy, TItemMark::Tagged, 1); }},
        {"rating", [&] { c.InMemory().SetItemMark(*copy, TItemMark::Rating, 4); }},
        {"hide", [&] { c.InMemory().SetItemVisible(*copy, false); }},
        {"select", [&] { c.Selection().SetSelection(copies); }},
        {"hover", [&] { c.Selection().SetHover(copy.get(), hpImage); }},
        {"anchor", [&] { c.Selection().SetAnchor(copy.get()); }},
        {"remove", [&] { c.ViewItems().RemoveItem(copy.get()); }},
        {"remove list", [&] { c.ViewItems().RemoveItems(std::span<const TImageItem* const>(copies)); }},
        {"categories",
         [&] { EXPECT_TRUE(c.CatalogueEdits().AddTags(std::span<const TImageItem* const>(copies), {tag}).Ok()); }},
        {"viewer", [&] { c.ViewerLoad(copy.get(), true); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c.Selection().SelectNone();
        k.run();
        EXPECT_EQ(f.VisibleNames(), QStringList({"p00.png", "p01.png", "p02.png"}));
        EXPECT_EQ(c.VisibleItems[1], item);
        EXPECT_FALSE(item->Tagged);
        EXPECT_EQ(item->Rating, 0);
        EXPECT_TRUE(c.Selection().Items().empty());
        EXPECT_EQ(c.Selection().Hovered(), nullptr);
        EXPECT_EQ(c.Selection().Anchor(), nullptr);
        EXPECT_EQ(c.Selection().Focused(), nullptr);
        EXPECT_FALSE(item->HasCategories);
        f.CheckSane();
    }

    // The item itself is changed by the same commands, with a repaint.
    const int refreshes = f.refreshes;
    c.InMemory().SetItemMark(*item, TItemMark::Tagged, 1);
    EXPECT_TRUE(item->Tagged);
    EXPECT_GT(f.refreshes, refreshes);
    c.Selection().SetSelection(std::vector<const TImageItem*>{item});
    EXPECT_EQ(c.Selection().Items().Copy(), std::vector<const TImageItem*>{item});
    ASSERT_TRUE(c.CatalogueEdits().AddTags(c.Selection().Items(), {tag}).Ok());
    EXPECT_TRUE(item->HasCategories);
    c.ViewItems().RemoveItem(item);
    EXPECT_EQ(f.VisibleNames(), QStringList({"p00.png", "p02.png"}));
}
