// The organiser's commands of the core on real catalogues and real images: find similar, newest
// and oldest, cleared categories, deleted categories, usage counts and rebuilt hashes.
#include "test_query_fixture.h"
#include "vdCoreTestHooks.h"

#include "vdCatalogueSearch.h"
#include "vdSimilarity.h"
#include "vdOrganiser.h"
#include "vdQueryViews.h"
#include "vdViewSort.h"

#include <QImage>

#include <cmath>
#include <functional>

namespace {

// A smooth picture with a few soft blobs; Seed moves them.
TBitmap32 Blobs(int W, int H, int Seed)
{
    // Red comes from a sine-cosine product and green from a sine along the diagonal; both stay
    // within 127 ± 120, that is 7..247, so the uint8_t casts never wrap. Blue is the ramp 255·u·v
    // and alpha is opaque; Seed changes both the frequencies and the phase.
    TBitmap32 b(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double u = double(x) / W, v = double(y) / H;
            const double a = std::sin(u * (6 + Seed) + Seed) * std::cos(v * (5 + 2 * Seed));
            const double c = std::sin((u + v) * (3 + Seed));
            b.SetPixel(x, y, Color32(uint8_t(127 + 120 * a), uint8_t(127 + 120 * c), uint8_t(255 * u * v), 255));
        }
    return b;
}

// Bitmap scaled smoothly by Qt to W x H.
TBitmap32 Resized(const TBitmap32& Source, int W, int H)
{
    // The QImage reads the bitmap's pixels in place as ARGB32 without copying them, so Source must
    // outlive src, which it does inside this function.
    const QImage src(reinterpret_cast<const uchar*>(Source.Bits()), Source.Width(), Source.Height(),
                     QImage::Format_ARGB32);
    // IgnoreAspectRatio gives exactly W x H, and the conversion makes sure every pixel is 4 bytes
    // before the rows are copied.
    const QImage scaled =
        src.scaled(W, H, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32);
    TBitmap32 out(W, H);
    // The copy goes row by row through each side's own scanline pointer, W * 4 bytes per row.
    for (int y = 0; y < H; ++y)
        std::memcpy(out.ScanLine(y), scaled.constScanLine(y), size_t(W) * 4);
    return out;
}

struct OrganiserFixture : CatalogueFixture {
    // Returns the display position of the first visible item whose name matches exactly, or -1
    // when no visible item has that name.
    int Index(const char* Name) const
    {
        for (size_t i = 0; i < core->VisibleItems.size(); ++i)
            if (core->VisibleItems[i]->Name == QLatin1String(Name))
                return int(i);
        return -1;
    }
};

} // namespace

// A PNG, a half-size JPEG of the same picture, and a PNG made with another seed; only the first
// two should count as similar.
TEST(Organiser, FindSimilarRanksTheResizedCopyAndLeavesTheDifferentImageOut)
{
    OrganiserFixture f;
    f.Make(2);
    const QString folder = f.Folder("photos");
    const TBitmap32 photo = Blobs(640, 480, 1);
    ASSERT_TRUE(SaveImageFile(&photo, folder + "beach.png"));
    const TBitmap32 copy = Resized(photo, 320, 240);
    ASSERT_TRUE(SaveImageFile(&copy, folder + "copy of it.jpg"));
    const TBitmap32 other = Blobs(640, 480, 4);
    ASSERT_TRUE(SaveImageFile(&other, folder + "mountain.png"));
    f.core->LoadFolder(folder);
    ASSERT_TRUE(f.WaitIdle());
    ASSERT_EQ(f.core->VisibleItems.size(), 3u);

    f.core->Selection().SelectIndex(f.Index("beach.png"), true, false);
    ASSERT_NE(f.core->Selection().Focused(), nullptr);
    // The search starts from the focused image, here beach.png.
    const TStatus st = f.core->Organiser().FindSimilar(DefaultSimilarityTolerance);
    ASSERT_TRUE(st.Ok()) << st.Error().FullText().toStdString();

    // The focused image and its copy; the different one is left out. The copy, a near-perfect
    // match, is ranked first or right after the image itself.
    ASSERT_EQ(f.core->VisibleItems.size(), 2u) << f.VisibleNames().join(", ").toStdString();
    EXPECT_EQ(f.Index("mountain.png"), -1);
    const int copyAt = f.Index("copy of it.jpg");
    ASSERT_GE(copyAt, 0);
    const TImageItem* copyItem = f.core->VisibleItems[size_t(copyAt)];
    const TImageItem* beachItem = f.core->VisibleItems[size_t(f.Index("beach.png"))];
    // The focused image matches itself fully, for a key of 100.
    EXPECT_EQ(beachItem->SortKey, 100);
    // The tolerance is scaled from 64 steps to percent with integer division; a tolerance of 8
    // would give 100 - 12 - 1 = 87, so the copy would need a key above 87.
    EXPECT_GT(copyItem->SortKey, 100 - DefaultSimilarityTolerance * 100 / 64 - 1);
    // On a tie at 100 the expected order puts the higher ImageID first.
    if (copyItem->SortKey == 100) {
        EXPECT_EQ(copyAt, copyItem->ImageID > beachItem->ImageID ? 0 : 1);
    } else {
        EXPECT_EQ(copyAt, 1);
    }
    // DisplayIndex is renumbered to match each item's new position.
    for (size_t i = 0; i < f.core->VisibleItems.size(); ++i)
        EXPECT_EQ(f.core->VisibleItems[i]->DisplayIndex, int(i));
    // The sort mode of the view did not change.
    EXPECT_NE(f.core->Sorting().SortMode(), 0);
}

TEST(Organiser, FindSimilarByNameStemOnlyWhenTheFocusedImageHasNoHash)
{
    OrganiserFixture f;
    f.Make(1);
    const int folder = f.core->Db->GetOrCreateFolderID(f.Folder("x")).Value();
    // Rows with zero values have no hash, so the search falls back to the name stem; the stem of
    // holiday_2016_01 matches _02 but not Holiday 3, because case counts.
    const int a = f.AddRow(folder, "holiday_2016_01.jpg", 0, 0, 0);
    f.AddRow(folder, "holiday_2016_02.jpg", 0, 0, 0);
    f.AddRow(folder, "Holiday 3.jpg", 0, 0, 0); // case counts
    const int plus = f.AddRow(folder, "a+b (1).jpg", 0, 0, 0);
    f.AddRow(folder, "aab(1).jpg", 0, 0, 0);
    f.AddRow(folder, "a+b_(1) copy.jpg", 0, 0, 0);
    // Puts just this one row in the view so it can be focused at index 0.
    ASSERT_TRUE(f.core->Queries().ShowImages({a}, true, true));
    f.core->Selection().SelectIndex(0, true, false);
    ASSERT_NE(f.core->Selection().Focused(), nullptr);
    ASSERT_TRUE(f.core->Organiser().FindSimilar(10).Ok());
    EXPECT_EQ(Joined(f.ViewNames()), Joined({"holiday_2016_01.jpg", "holiday_2016_02.jpg"}));

    // Regular-expression characters in a stem are taken literally.
    ASSERT_TRUE(f.core->Queries().ShowImages({plus}, true, true));
    f.core->Selection().SelectIndex(0, true, false);
    ASSERT_TRUE(f.core->Organiser().FindSimilar(10).Ok());
    EXPECT_EQ(Joined(f.ViewNames()), Joined({"a+b (1).jpg", "a+b_(1) copy.jpg"}));

    // A short name without a hash runs no search: the view stays.
    const int cat = f.AddRow(folder, "cat.png", 0, 0, 0);
    ASSERT_TRUE(f.core->Queries().ShowImages({cat}, true, true));
    f.core->Selection().SelectIndex(0, true, false);
    ASSERT_TRUE(f.core->Organiser().FindSimilar(10).Ok());
    EXPECT_EQ(Joined(f.ViewNames()), Joined({"cat.png"}));
}

TEST(Organiser, NewestAndOldestImagesWithTheirSortMode)
{
    OrganiserFixture f;
    f.Make(1);
    const int folder = f.core->Db->GetOrCreateFolderID(f.Folder("x")).Value();
    std::vector<int> ids;
    for (int i = 0; i < 5; ++i)
        ids.push_back(f.AddRow(folder, "n" + std::to_string(i) + ".jpg", 0, 0, 0));
    // In date order the rows run n2 (0), n1 (100), n3 (200), n0 (300), n4 (400).
    const double dates[5] = {300, 100, 0, 200, 400};
    for (int i = 0; i < 5; ++i)
        f.Main()
            .Prepare("UPDATE Images SET ModifiedDate=? WHERE ImageID=?")
            .BindAll(dates[i], ids[size_t(i)])
            .Execute();

    // The oldest three by date, shown by modified date ascending; n2, dated 0, is not among them.
    ASSERT_TRUE(f.core->Organiser().ShowNewestImages(false, true, 3).Ok());
    EXPECT_EQ(f.VisibleNames(), (QStringList{"n1.jpg", "n3.jpg", "n0.jpg"}));
    EXPECT_EQ(f.core->Sorting().SortMode(), smDateModified);
    EXPECT_FALSE(f.core->Sorting().Descending());

    // This pick follows the IDs, not the dates: by date n0 (300) would beat n3 (200), yet the two
    // highest IDs, n4 and n3, come back in descending ID order.
    ASSERT_TRUE(f.core->Organiser().ShowNewestImages(true, false, 2).Ok());
    EXPECT_EQ(f.VisibleNames(), (QStringList{"n4.jpg", "n3.jpg"}));
    EXPECT_EQ(f.core->Sorting().SortMode(), smID);
    EXPECT_TRUE(f.core->Sorting().Descending());
}

TEST(Organiser, ClearedAndDeletedCategoriesLeaveNoReference)
{
    OrganiserFixture f;
    f.Make(1);
    const int folder = f.core->Db->GetOrCreateFolderID(f.Folder("x")).Value();
    // Rome is a child of Trips, so deleting Trips with its children must remove both.
    const int trips = f.Tag("Trips");
    const int rome = f.Tag("Rome", trips);
    const int people = f.Tag("People");
    const int a = f.AddRow(folder, "a.jpg", 0, 0, 0, {trips, rome});
    const int b = f.AddRow(folder, "b.jpg", 0, 0, 0, {people, rome});
    // Rome is used by both rows, People by b alone.
    ASSERT_TRUE(f.core->Organiser().CountCategoryUsage().Ok());
    EXPECT_EQ(f.Category(rome)->UsageCount, 2);
    EXPECT_EQ(f.Category(people)->UsageCount, 1);

    ASSERT_TRUE(f.core->Queries().ShowImages({a, b}, true, true));
    ASSERT_EQ(f.core->VisibleItems.size(), 2u);
    // Loads each item's category list from the catalogue so the checks after the delete have lists
    // to look at.
    for (const TImageItem* item : f.core->VisibleItems)
        ASSERT_TRUE(f.core->Db->RefreshImageTags(*TCoreTestHooks(*f.core).Writable(item)).Value());

    // Deleting Trips with its children: rows, categories and the items' lists forget both.
    ASSERT_TRUE(f.core->Organiser().CategoryHasChildren(trips).Value());
    ASSERT_TRUE(f.core->Organiser().DeleteCategory(trips, true).Ok());
    EXPECT_EQ(f.core->TagByID().count(trips), 0u);
    EXPECT_EQ(f.core->TagByID().count(rome), 0u);
    EXPECT_EQ(f.StoredTags(a), std::vector<int>{});
    EXPECT_EQ(f.StoredTags(b), std::vector<int>{people});
    // No category ID left in any item's list may point to a deleted category.
    for (const TImageItem* item : f.core->VisibleItems) {
        if (item->Categories) {
            for (int id : *item->Categories)
                EXPECT_NE(f.core->TagByID().count(id), 0u) << item->Name.toStdString();
        }
        ASSERT_TRUE(f.core->Db->RefreshImageTags(*TCoreTestHooks(*f.core).Writable(item)).Value());
    }

    // Clearing the selection's categories: rows and lists, counts kept.
    f.core->Selection().SelectIndex(f.Index("b.jpg"), true, false);
    int selectionEvents = 0;
    f.core->Events().OnSelectionChanged = [&] { ++selectionEvents; };
    // Clearing raises one selection event and leaves an empty list rather than no list; usage
    // counts are not recounted, so People stays at 1.
    ASSERT_TRUE(f.core->Organiser().ClearSelectionCategories().Ok());
    EXPECT_EQ(f.StoredTags(b), std::vector<int>{});
    const TImageItem* itemB = f.core->VisibleItems[size_t(f.Index("b.jpg"))];
    EXPECT_FALSE(itemB->HasCategories);
    ASSERT_TRUE(itemB->Categories.has_value());
    EXPECT_TRUE(itemB->Categories->empty());
    EXPECT_EQ(f.Category(people)->UsageCount, 1);
    EXPECT_EQ(selectionEvents, 1);
}

TEST(Organiser, CategoryCommandsKeepTheCatalogueAndTheListInStep)
{
    OrganiserFixture f;
    f.Make(1);
    // A duplicate label gets " 1" added; an unknown parent or a blank label is refused.
    const TResult<int> trips = f.core->Organiser().NewCategory(QStringLiteral("Trips"), -1);
    ASSERT_TRUE(trips.Ok());
    const TResult<int> again = f.core->Organiser().NewCategory(QStringLiteral("Trips"), -1);
    ASSERT_TRUE(again.Ok());
    EXPECT_EQ(f.Category(again.Value())->Label, QStringLiteral("Trips 1"));
    EXPECT_FALSE(f.core->Organiser().NewCategory(QStringLiteral("Sub"), 9999).Ok());
    EXPECT_FALSE(f.core->Organiser().NewCategory(QStringLiteral("  "), -1).Ok());

    ASSERT_TRUE(f.core->Organiser().RenameCategory(again.Value(), QStringLiteral("Walks")).Ok());
    EXPECT_EQ(f.Category(again.Value())->Label, QStringLiteral("Walks"));
    // Moves Walks under Trips, both in the core's list and in the catalogue row.
    ASSERT_TRUE(f.core->Organiser().SaveCategoryPlaces({{again.Value(), trips.Value(), 0}}).Ok());
    EXPECT_EQ(f.Category(again.Value())->ParentID, trips.Value());
    EXPECT_EQ(f.Count("SELECT ParentID FROM Tags WHERE TagID=" + std::to_string(again.Value())), trips.Value());

    // Expanding sets bit 1 in CurrentFlags only; the stored Flags keep it clear.
    f.core->Organiser().SetCategoryExpanded(trips.Value(), true);
    EXPECT_EQ(f.Category(trips.Value())->CurrentFlags & 1, 1);
    EXPECT_EQ(f.Category(trips.Value())->Flags & 1, 0);
}

// Newest, oldest and similar images leave out the pictures whose files are gone and count them;
// the rows stay.
TEST(Organiser, SearchesLeaveOutPicturesWhoseFilesAreGone)
{
    OrganiserFixture f;
    f.Make(1);
    const QString dir = f.Folder("x");
    const int folder = f.core->Db->GetOrCreateFolderID(dir).Value();
    const int kept = f.AddRow(folder, "trip_0001.jpg", 0, 0, 0);
    f.AddRow(folder, "trip_0002.jpg", 0, 0, 0);
    f.AddRow(folder, "trip_0003.jpg", 0, 0, 0);
    // The file is gone from disk while its row stays in the catalogue.
    ASSERT_TRUE(QFile::remove(dir + "trip_0002.jpg"));
    const struct {
        const char* what;
        std::function<TStatus()> run;
    } cases[] = {
        {"newest", [&] { return f.core->Organiser().ShowNewestImages(true, false, 10); }},
        {"oldest", [&] { return f.core->Organiser().ShowNewestImages(true, true, 10); }},
        {"similar by name",
         [&] {
             // EXPECT is used here because the lambda returns a TStatus, and gtest's ASSERT macros
             // work only in functions returning void.
             EXPECT_TRUE(f.core->Queries().ShowImages({kept}, true, true));
             f.core->Selection().SelectIndex(0, true, false);
             return f.core->Organiser().FindSimilar(10);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.run().Ok());
        EXPECT_EQ(Joined(f.ViewNames()), Joined({"trip_0001.jpg", "trip_0003.jpg"}));
        EXPECT_EQ(f.core->Queries().MissingLeftOut(), 1);
    }
    // The searches leave the missing picture out of the view, but all three rows stay in the
    // catalogue.
    EXPECT_EQ(f.Count("SELECT COUNT(*) FROM Images"), 3);
}
