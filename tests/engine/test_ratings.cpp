// Ratings and colour labels of the selection: memory and catalogue together, one transaction,
// values outside 0..5 refused, a failing catalogue changes nothing.
#include "test_query_fixture.h"
#include "vdThumbWorkers.h"
#include "vdCatalogueEdits.h"

namespace {

// Four PNG files are loaded from one folder, and the fixture waits until the workers are idle and
// their thumbnail saves are flushed. Only then are the four visible items checked.
struct RatingFixture : CatalogueFixture {
    QString dir;

    RatingFixture()
    {
        Make(1);
        dir = Folder("pics");
        for (int i = 0; i < 4; ++i)
            MakeImage(dir + QStringLiteral("p%1.png").arg(i), 100, 80, uint32_t(i + 7));
        core->LoadFolder(dir);
        EXPECT_TRUE(WaitIdle());
        core->Workers().FlushThumbnailSaves();
        EXPECT_EQ(core->VisibleItems.size(), 4u);
    }

    const TImageItem* Item(int i) { return core->VisibleItems[size_t(i)]; }
    // The list holds visible indexes. An empty list leaves nothing selected, as the last step of
    // the table needs.
    void Select(std::initializer_list<int> list)
    {
        std::vector<const TImageItem*> items;
        for (int i : list)
            items.push_back(Item(i));
        core->Selection().SetSelection(items);
    }
    // (rating, colour) stored for item i.
    std::pair<int, int> Stored(int i)
    {
        TSQLiteStatement st = Main().Prepare("SELECT Rating, Color FROM Images WHERE ImageID=?");
        st.BindAll(Item(i)->ImageID);
        // A missing Images row reads as (-1, -1), so it fails against any expected pair.
        return st.Step() ? std::make_pair(st.ColumnInt(0), st.ColumnInt(1)) : std::make_pair(-1, -1);
    }
    std::pair<int, int> InMemory(int i) { return {Item(i)->Rating, Item(i)->Color}; }
};

} // namespace

// The steps share one fixture, so each expected row carries over what earlier steps stored. Kind 0
// sets the rating, kind 1 the colour, and kind 7 succeeds while changing nothing.
TEST(Ratings, KindsValuesAndSelection)
{
    RatingFixture f;
    struct Step {
        std::initializer_list<int> selected;
        int kind, value;
        bool ok;
        std::vector<std::pair<int, int>> expected; // (rating, colour) of items 0..3
    } steps[] = {
        {{0, 1, 2}, 0, 3, true, {{3, 0}, {3, 0}, {3, 0}, {0, 0}}},
        {{1, 3}, 1, 5, true, {{3, 0}, {3, 5}, {3, 0}, {0, 5}}},
        {{1}, 1, 0, true, {{3, 0}, {3, 0}, {3, 0}, {0, 5}}},          // clear the colour only
        {{0, 3}, 0, 0, true, {{0, 0}, {3, 0}, {3, 0}, {0, 5}}},       // clear the rating only
        {{0, 1, 2, 3}, 7, 4, true, {{0, 0}, {3, 0}, {3, 0}, {0, 5}}}, // another kind sets nothing
        {{0, 1}, 0, 6, false, {{0, 0}, {3, 0}, {3, 0}, {0, 5}}},      // out of range
        {{0, 1}, 1, 255, false, {{0, 0}, {3, 0}, {3, 0}, {0, 5}}},
        {{}, 0, 5, true, {{0, 0}, {3, 0}, {3, 0}, {0, 5}}}, // nothing selected
    };
    int n = 0;
    for (const Step& s : steps) {
        f.Select(s.selected);
        // After every step, memory and catalogue are compared item by item, so a value written to
        // only one of them fails.
        EXPECT_EQ(f.core->CatalogueEdits().SetRatingOrColor(uint8_t(s.kind), uint8_t(s.value)).Ok(), s.ok) << "step " << n;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(f.InMemory(i), s.expected[size_t(i)]) << "step " << n << " item " << i;
            EXPECT_EQ(f.Stored(i), s.expected[size_t(i)]) << "step " << n << " item " << i;
        }
        ++n;
    }
}

TEST(Ratings, TheUnratedHighlightFollows)
{
    RatingFixture f;
    // With the Unrated highlight on, items rated 0 are highlighted. Rating items 0 and 1 as 2
    // drops their highlight, while item 2 keeps it.
    f.core->Highlights().Set(THighlight::Unrated, true);
    f.Select({0, 1});
    EXPECT_TRUE(f.Item(0)->Highlighted);
    ASSERT_TRUE(f.core->CatalogueEdits().SetRatingOrColor(0, 2));
    EXPECT_FALSE(f.Item(0)->Highlighted);
    EXPECT_FALSE(f.Item(1)->Highlighted);
    EXPECT_TRUE(f.Item(2)->Highlighted);
}

// The added item has no ImageID. Rating it must create its Images row, and Count then reads that
// row's rating.
TEST(Ratings, AnUncataloguedImageIsEnteredWithItsRating)
{
    RatingFixture f;
    MakeImage(f.dir + "late.png", 60, 40);
    auto item = std::make_unique<TImageItem>();
    item->Name = "late.png";
    item->FileName = f.dir + "late.png";
    TImageItem* late = item.get();
    f.core->ViewItems().AddItem(std::move(item));
    f.core->Selection().SetSelection({late});
    ASSERT_TRUE(f.core->CatalogueEdits().SetRatingOrColor(0, 4));
    ASSERT_NE(late->ImageID, 0);
    EXPECT_EQ(f.Count("SELECT Rating FROM Images WHERE Filename='late.png'"), 4);
}

TEST(Ratings, AFailingCatalogueChangesNothing)
{
    RatingFixture f;
    f.Select({0, 1, 2, 3});
    // Colour 2 on all four items gives a known state that the failed call must leave untouched.
    ASSERT_TRUE(f.core->CatalogueEdits().SetRatingOrColor(1, 2));
    // The trigger refuses only item 2's update. The rows updated in the same call must still end
    // as (0, 2) in both memory and catalogue.
    f.Main().Exec("CREATE TRIGGER refuse BEFORE UPDATE ON Images WHEN NEW.ImageID = " +
                  std::to_string(f.Item(2)->ImageID) + " BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
    const TStatus rated = f.core->CatalogueEdits().SetRatingOrColor(0, 5);
    ASSERT_FALSE(rated.Ok());
    EXPECT_TRUE(rated.Error().FullText().contains("refused by test")) << rated.Error().FullText().toStdString();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f.InMemory(i), std::make_pair(0, 2)) << i;
        EXPECT_EQ(f.Stored(i), std::make_pair(0, 2)) << i;
    }
    // The failed call must not leave its transaction open.
    EXPECT_FALSE(f.Main().InTransaction());
}
