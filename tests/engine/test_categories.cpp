// Assigning and removing categories across a selection: rows, the items' lists, HasCategories and
// usage counts stay in step, one transaction per call, a failing catalogue changes nothing.
#include "test_query_fixture.h"
#include "vdCoreTestHooks.h"
#include "vdQueryViews.h"
#include "vdThumbWorkers.h"
#include "vdCatalogueEdits.h"

namespace {

// A real folder of four images, loaded and catalogued through the folder load.
struct TagFixture : CatalogueFixture {
    QString dir;
    int tagA = 0, tagB = 0, tagC = 0;

    TagFixture()
    {
        Make(1);
        dir = Folder("pics");
        for (int i = 0; i < 4; ++i)
            MakeImage(dir + QStringLiteral("p%1.png").arg(i), 120, 90, uint32_t(i + 1));
        tagA = Tag("Holiday");
        tagB = Tag(QStringLiteral("Qu\"ote's 100%_done"));
        tagC = Tag("Child", tagA);
        core->LoadFolder(dir);
        EXPECT_TRUE(WaitIdle());
        core->Workers().FlushThumbnailSaves();
        EXPECT_EQ(core->VisibleItems.size(), 4u);
        for (const TImageItem* item : core->VisibleItems)
            EXPECT_NE(item->ImageID, 0) << item->Name.toStdString();
    }

    // Writable, as the tests set up category lists directly.
    TImageItem* Item(int i) { return TCoreTestHooks(*core).Writable(core->VisibleItems[size_t(i)]); }
    std::vector<const TImageItem*> Items(std::initializer_list<int> list)
    {
        std::vector<const TImageItem*> out;
        for (int i : list)
            out.push_back(Item(i));
        return out;
    }
    int Rows(int TagID) { return Count("SELECT COUNT(*) FROM TagsTree WHERE TagID=" + std::to_string(TagID)); }
    int Usage(int TagID) { return Category(TagID)->UsageCount; }
    static std::vector<int> ListOf(const TImageItem* item)
    {
        std::vector<int> out = item->Categories.value_or(std::vector<int>{});
        std::sort(out.begin(), out.end());
        return out;
    }
};

} // namespace

TEST(Categories, AssignAndRemoveAcrossASelection)
{
    TagFixture f;
    f.core->Highlights().Set(THighlight::Uncategorized, true);

    ASSERT_TRUE(f.core->CatalogueEdits().AddTags(f.Items({0, 1, 2}), {f.tagA, f.tagB}));
    EXPECT_EQ(f.Rows(f.tagA), 3);
    EXPECT_EQ(f.Rows(f.tagB), 3);
    EXPECT_EQ(f.Usage(f.tagA), 3);
    for (int i : {0, 1, 2}) {
        EXPECT_EQ(TagFixture::ListOf(f.Item(i)), (std::vector<int>{f.tagA, f.tagB}));
        EXPECT_EQ(f.StoredTags(f.Item(i)->ImageID), (std::vector<int>{f.tagA, f.tagB}));
        EXPECT_TRUE(f.Item(i)->HasCategories);
        EXPECT_FALSE(f.Item(i)->Highlighted);
    }
    EXPECT_FALSE(f.Item(3)->HasCategories);

    // Twice: one row each, counts unchanged.
    ASSERT_TRUE(f.core->CatalogueEdits().AddTags(f.Items({0, 1, 2, 0}), {f.tagA, f.tagA}));
    EXPECT_EQ(f.Rows(f.tagA), 3);
    EXPECT_EQ(f.Usage(f.tagA), 3);
    EXPECT_EQ(TagFixture::ListOf(f.Item(0)), (std::vector<int>{f.tagA, f.tagB}));

    ASSERT_TRUE(f.core->CatalogueEdits().RemoveTags(f.Items({1, 2, 3}), {f.tagA, f.tagB}));
    EXPECT_EQ(f.Rows(f.tagA), 1);
    EXPECT_EQ(f.Usage(f.tagA), 1);
    EXPECT_EQ(f.Usage(f.tagB), 1);
    for (int i : {1, 2}) {
        EXPECT_TRUE(TagFixture::ListOf(f.Item(i)).empty());
        EXPECT_FALSE(f.Item(i)->HasCategories);
        EXPECT_TRUE(f.Item(i)->Highlighted); // uncategorised again
    }

    // The single forms, down to a count of 0 and never below.
    ASSERT_TRUE(f.core->CatalogueEdits().RemoveTag(f.Item(0), f.Category(f.tagA)));
    EXPECT_EQ(f.Usage(f.tagA), 0);
    ASSERT_TRUE(f.core->CatalogueEdits().RemoveTag(f.Item(0), f.Category(f.tagA)));
    EXPECT_EQ(f.Usage(f.tagA), 0);
    EXPECT_EQ(f.Rows(f.tagA), 0);
    ASSERT_TRUE(f.core->CatalogueEdits().AddTag(f.Item(3), f.Category(f.tagC)));
    EXPECT_EQ(f.StoredTags(f.Item(3)->ImageID), std::vector<int>{f.tagC});
    EXPECT_EQ(f.Usage(f.tagC), 1);
}

TEST(Categories, UnknownCategoriesAndItemsArePassedOver)
{
    TagFixture f;
    TCategory stranger;
    stranger.TagID = f.tagA; // same ID, but not one of the core's categories
    EXPECT_TRUE(f.core->CatalogueEdits().AddTag(f.Item(0), &stranger));
    EXPECT_TRUE(f.core->CatalogueEdits().AddTag(f.Item(0), nullptr));
    EXPECT_TRUE(f.core->CatalogueEdits().AddTag(nullptr, f.Category(f.tagA)));
    EXPECT_TRUE(f.core->CatalogueEdits().AddTags(f.Items({0}), {987654}));
    EXPECT_TRUE(f.core->CatalogueEdits().AddTags({nullptr}, {f.tagA}));
    EXPECT_EQ(f.Count("SELECT COUNT(*) FROM TagsTree"), 0);
    EXPECT_EQ(f.Usage(f.tagA), 0);

    // A category deleted meanwhile is not assigned.
    TCategory* gone = f.Category(f.tagB);
    const int goneID = gone->TagID;
    EXPECT_TRUE(f.core->Db->DeleteCategory(gone, false).Ok());
    EXPECT_TRUE(f.core->CatalogueEdits().AddTags(f.Items({0, 1}), {goneID, f.tagA}));
    EXPECT_EQ(f.Rows(goneID), 0);
    EXPECT_EQ(f.Rows(f.tagA), 2);
}

TEST(Categories, ListsNotYetReadFollowTheCatalogue)
{
    TagFixture f;
    // Rows written elsewhere (another program run); the items have not read their lists.
    for (int i : {0, 1})
        f.Main()
            .Prepare("INSERT INTO TagsTree (ImageID, TagID) VALUES (?,?)")
            .BindAll(f.Item(i)->ImageID, f.tagA)
            .Execute();
    for (int i : {0, 1, 2}) {
        f.Item(i)->Categories.reset();
        f.Item(i)->CategoriesNotLoaded = true;
    }
    f.Category(f.tagA)->UsageCount = 2;

    // Adding passes over the images that have it: no failed insert, no count twice.
    ASSERT_TRUE(f.core->CatalogueEdits().AddTags(f.Items({0, 1, 2}), {f.tagA}));
    EXPECT_EQ(f.Rows(f.tagA), 3);
    EXPECT_EQ(f.Usage(f.tagA), 3);
    for (int i : {0, 1, 2}) {
        EXPECT_EQ(TagFixture::ListOf(f.Item(i)), std::vector<int>{f.tagA});
        EXPECT_FALSE(f.Item(i)->CategoriesNotLoaded);
    }

    // Removing reaches images whose lists were not read either.
    for (int i : {0, 1, 2})
        f.Item(i)->Categories.reset();
    ASSERT_TRUE(f.core->CatalogueEdits().RemoveTags(f.Items({0, 1, 2}), {f.tagA}));
    EXPECT_EQ(f.Rows(f.tagA), 0);
    EXPECT_EQ(f.Usage(f.tagA), 0);
}

TEST(Categories, ReadCategoriesReadsOnlyListsThatMayHoldSomethingAndSaysWhenTheCatalogueFails)
{
    TagFixture f;
    for (int i : {0, 1, 2})
        f.Main()
            .Prepare("INSERT INTO TagsTree (ImageID, TagID) VALUES (?,?)")
            .BindAll(f.Item(i)->ImageID, f.tagA)
            .Execute();
    // 0: never read; 1: known to have categories but no list; 2: read before the row came, empty.
    f.Item(0)->Categories.reset();
    f.Item(0)->CategoriesNotLoaded = true;
    f.Item(1)->Categories.reset();
    f.Item(1)->CategoriesNotLoaded = false;
    f.Item(1)->HasCategories = true;
    f.Item(2)->Categories.emplace();
    f.Item(2)->CategoriesNotLoaded = false;
    f.Item(2)->HasCategories = false;
    struct TCase {
        int Index;
        std::vector<int> Expect;
    };
    for (const TCase& c : {TCase{0, {f.tagA}}, TCase{1, {f.tagA}}, TCase{2, {}}}) {
        EXPECT_TRUE(f.core->CatalogueEdits().ReadCategories(*f.Item(c.Index))) << c.Index;
        EXPECT_EQ(TagFixture::ListOf(f.Item(c.Index)), c.Expect) << c.Index;
        EXPECT_FALSE(f.Item(c.Index)->CategoriesNotLoaded) << c.Index;
    }

    // A catalogue that cannot answer: the list stays unread and the cause is kept.
    f.Item(3)->Categories.reset();
    f.Item(3)->CategoriesNotLoaded = true;
    f.Main().Exec("ALTER TABLE TagsTree RENAME TO TagsTreeGone");
    f.core->Errors().ClearLastError();
    const TStatus read = f.core->CatalogueEdits().ReadCategories(*f.Item(3));
    ASSERT_FALSE(read.Ok());
    EXPECT_TRUE(f.Item(3)->CategoriesNotLoaded);
    EXPECT_FALSE(f.Item(3)->Categories.has_value());
    EXPECT_TRUE(read.Error().Message.contains("categories")) << read.Error().Message.toStdString();
    EXPECT_TRUE(read.Error().Cause.contains("no such table")) << read.Error().Cause.toStdString();
    // Callers that go on without the list find it noted too.
    EXPECT_EQ(f.core->Errors().LastError().FullText(), read.Error().FullText());
    f.Main().Exec("ALTER TABLE TagsTreeGone RENAME TO TagsTree");
}

TEST(Categories, AReadOnlyOrClosedCatalogueGivesItsCause)
{
    TagFixture f;
    ASSERT_TRUE(f.core->CatalogueEdits().AddTags(f.Items({0, 1}), {f.tagA}));
    // SQLite refuses the write: its words reach the caller, and nothing changed.
    f.Main().Exec("PRAGMA query_only = 1");
    for (bool add : {true, false}) {
        const TStatus done =
            add ? f.core->CatalogueEdits().AddTags(f.Items({0, 2}), {f.tagB}) : f.core->CatalogueEdits().RemoveTags(f.Items({0}), {f.tagA});
        ASSERT_FALSE(done.Ok()) << add;
        EXPECT_TRUE(done.Error().Cause.contains("readonly")) << done.Error().Cause.toStdString();
        EXPECT_FALSE(done.Error().Message.isEmpty());
    }
    f.Main().Exec("PRAGMA query_only = 0");
    EXPECT_EQ(f.Rows(f.tagB), 0);
    EXPECT_EQ(f.Rows(f.tagA), 2);
    EXPECT_EQ(TagFixture::ListOf(f.Item(0)), std::vector<int>{f.tagA});

    // A closed catalogue says so, for the categories and for a search.
    f.core->Db->Close();
    const TStatus added = f.core->CatalogueEdits().AddTags(f.Items({2}), {f.tagB});
    ASSERT_FALSE(added.Ok());
    EXPECT_EQ(added.Error().Message, "The catalogue is not open.");
    const TStatus searched = f.core->Queries().ShowQueryResults(QString("SELECT FolderID, ImageID FROM Images"), true, true);
    ASSERT_FALSE(searched.Ok());
    EXPECT_EQ(searched.Error().Message, "The catalogue is not open.");
}

TEST(Categories, AnUncataloguedImageIsCataloguedInItsOwnFolder)
{
    TagFixture f;
    // A file that joined the view but not the catalogue yet.
    const QString other = CatalogueFolder(f.Folder("other"));
    MakeImage(other + "late.png", 60, 40);
    auto item = std::make_unique<TImageItem>();
    item->Name = "late.png";
    item->FileName = other + "late.png";
    TImageItem* late = item.get();
    f.core->ViewItems().AddItem(std::move(item));
    f.core->OpenFolder().CheckMixedFolders();
    ASSERT_TRUE(f.core->OpenFolder().MixedFolders());

    ASSERT_TRUE(f.core->CatalogueEdits().AddTag(late, f.Category(f.tagA)));
    ASSERT_NE(late->ImageID, 0);
    EXPECT_EQ(f.core->Db->GetFolderPath(late->FolderID).Value(), other);
    EXPECT_EQ(f.StoredTags(late->ImageID), std::vector<int>{f.tagA});
    EXPECT_TRUE(late->HasCategories);
}

TEST(Categories, AFailingCatalogueChangesNothing)
{
    TagFixture f;
    ASSERT_TRUE(f.core->CatalogueEdits().AddTags(f.Items({0}), {f.tagB}));
    // The third image cannot take a row: the whole call is undone.
    f.Main().Exec("CREATE TRIGGER refuse BEFORE INSERT ON TagsTree WHEN NEW.ImageID = " +
                  std::to_string(f.Item(2)->ImageID) + " BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
    const auto before0 = TagFixture::ListOf(f.Item(0));

    // An uncatalogued item in the same call loses the ImageID the undone transaction gave it.
    auto fresh = std::make_unique<TImageItem>();
    fresh->Name = "p9.png";
    fresh->FileName = f.dir + "p9.png";
    MakeImage(fresh->FileName, 50, 40);
    TImageItem* p9 = fresh.get();
    f.core->ViewItems().AddItem(std::move(fresh));

    const TStatus added = f.core->CatalogueEdits().AddTags({f.Item(0), f.Item(1), p9, f.Item(2)}, {f.tagA});
    ASSERT_FALSE(added.Ok());
    EXPECT_TRUE(added.Error().FullText().contains("refused by test")) << added.Error().FullText().toStdString();
    EXPECT_EQ(f.Rows(f.tagA), 0);
    EXPECT_EQ(f.Usage(f.tagA), 0);
    EXPECT_EQ(TagFixture::ListOf(f.Item(0)), before0);
    EXPECT_FALSE(f.Item(1)->HasCategories);
    EXPECT_EQ(p9->ImageID, 0);
    EXPECT_EQ(f.Count("SELECT COUNT(*) FROM Images WHERE Filename='p9.png'"), 0);
    EXPECT_FALSE(f.Main().InTransaction());

    // Removal the same way.
    f.Main().Exec("DROP TRIGGER refuse");
    ASSERT_TRUE(f.core->CatalogueEdits().AddTags(f.Items({0, 1, 2}), {f.tagA}));
    f.Main().Exec("CREATE TRIGGER refuse BEFORE DELETE ON TagsTree WHEN OLD.ImageID = " +
                  std::to_string(f.Item(2)->ImageID) + " BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
    const TStatus removed = f.core->CatalogueEdits().RemoveTags(f.Items({0, 1, 2}), {f.tagA});
    ASSERT_FALSE(removed.Ok());
    EXPECT_TRUE(removed.Error().FullText().contains("refused by test")) << removed.Error().FullText().toStdString();
    EXPECT_EQ(f.Rows(f.tagA), 3);
    EXPECT_EQ(f.Usage(f.tagA), 3);
    for (int i : {0, 1, 2})
        EXPECT_NE(TagFixture::ListOf(f.Item(i)).size(), 0u);
}
