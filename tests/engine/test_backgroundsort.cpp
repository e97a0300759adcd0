// The end of a scan sorting a large view on the sort thread (BackgroundSortMin lowered so that a
// small folder takes that path): the same order and groups as the sort at once, and a view that
// changes meanwhile (an item removed, another folder opened) is never left with a stale order.
#include "vdFolderWatch.h"
#include "test_vireldo_fixture.h"

#include "vdSortCompare.h"
#include "vdCoreTestHooks.h"
#include "vdCatalogueEdits.h"
#include "vdViewSort.h"

namespace {

// Pictures of different sizes under names of mixed case, so every mode has distinct keys.
void MakeFolder(const QString& dir, int count)
{
    for (int i = 0; i < count; ++i) {
        const QChar letter = QChar(u'a' + i % 4);
        const QString name = (i % 3 == 0 ? letter.toUpper() + QStringLiteral("pic%1.jpg") : letter + QStringLiteral("pic%1.png"))
                                 .arg(count - i);
        MakeImage(dir + name, 20 + i * 3, 15 + (i * 7) % 11, uint32_t(i + 1));
    }
}

struct TGroupView {
    QString Caption;
    int Count = 0;
    QString First;
    bool operator==(const TGroupView&) const = default;
};

std::vector<TGroupView> GroupsOf(const TVireldo& core)
{
    std::vector<TGroupView> out;
    for (const auto& g : core.Sorting().Groups())
        out.push_back({g->Caption, g->Count, g->FirstItem ? g->FirstItem->Name : QString()});
    return out;
}

// Every neighbour pair in the order of the core's mode.
bool InOrder(const TVireldo& core)
{
    const auto& v = core.VisibleItems;
    for (size_t i = 1; i < v.size(); ++i)
        if (CompareItems(*v[i - 1], *v[i], core.Sorting().SortMode(), core.Sorting().Descending()) > 0)
            return false;
    return true;
}

} // namespace

TEST(BackgroundSort, GivesTheOrderAndGroupsOfTheSortAtOnceInEveryMode)
{
    CoreFixture f;
    f.Make(2);
    const QString dir = f.Folder("many");
    MakeFolder(dir, 14);
    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    ASSERT_EQ(f.core->VisibleItems.size(), 14u);
    // Ratings set apart from the file order, kept in the catalogue for the next load.
    for (uint8_t rating = 1; rating <= 3; ++rating) {
        std::vector<const TImageItem*> rated;
        for (const TImageItem* item : f.core->VisibleItems)
            if (item->ImageID % 4 == rating)
                rated.push_back(item);
        f.core->Selection().SetSelection(rated);
        ASSERT_TRUE(f.core->CatalogueEdits().SetRatingOrColor(0, rating));
    }

    struct Case {
        int mode;
        bool descending;
    };
    const Case cases[] = {{smFilename, false}, {smFilename, true}, {smFilePath, false}, {smFilesize, true},
                          {smDateModified, false}, {smDateCreated, false}, {smWidth, true}, {smHeight, false},
                          {smRating, false}, {smMegapixels, true}, {smID, true}};
    TCoreTestHooks(*f.core).SetBackgroundSortMin(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SCOPED_TRACE(c.descending);
        f.core->Sorting().SetDescending(c.descending);
        f.core->Sorting().SetSortMode(c.mode, true, true);
        f.ResetRecord();
        f.core->LoadFolder(dir);
        ASSERT_TRUE(f.WaitIdle());
        // The end of the scan waited for the sort thread, then ended once.
        EXPECT_NE(std::find(f.states.begin(), f.states.end(), int(lsListing)), f.states.end());
        EXPECT_EQ(f.states.back(), lsIdle);
        EXPECT_EQ(f.scanFinished, 1);
        EXPECT_TRUE(Until([&] { return f.core->FolderWatch().Active(); }));
        ASSERT_EQ(f.core->Sorting().SortMode(), c.mode);
        const QStringList background = f.VisibleNames();
        const std::vector<TGroupView> backgroundGroups = GroupsOf(*f.core);
        EXPECT_TRUE(InOrder(*f.core));
        for (size_t i = 0; i < f.core->VisibleItems.size(); ++i)
            EXPECT_EQ(f.core->VisibleItems[i]->DisplayIndex, int(i));

        f.core->Sorting().Sort();
        EXPECT_EQ(f.VisibleNames(), background);
        EXPECT_EQ(GroupsOf(*f.core), backgroundGroups);
        if (c.mode == smFilename || c.mode == smRating || c.mode == smID) {
            EXPECT_FALSE(backgroundGroups.empty());
        }
    }
}

TEST(BackgroundSort, AViewChangedMeanwhileIsSortedAgainAndAnotherFolderReplacesIt)
{
    CoreFixture f;
    f.Make(2);
    const QString dir = f.Folder("first");
    const QString other = f.Folder("second");
    MakeFolder(dir, 9);
    MakeImage(other + "zeta.jpg", 30, 20, 3);
    MakeImage(other + "Alpha.jpg", 31, 20, 4);
    TCoreTestHooks(*f.core).SetBackgroundSortMin(1);
    f.core->Sorting().SetDescending(true);
    f.core->Sorting().SetSortMode(smFilename, false, true);

    // Removed while the sort thread works: its order no longer fits the list.
    bool removed = false;
    TCoreTestHooks(*f.core).SetLoadStateTrace([&](int state) {
        f.states.push_back(state);
        if (state == lsListing && !removed && f.core->VisibleItems.size() > 2) {
            removed = true;
            f.core->ViewItems().RemoveItem(f.core->VisibleItems[1]);
        }
    });
    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_TRUE(removed);
    EXPECT_EQ(f.core->VisibleItems.size(), 8u);
    EXPECT_TRUE(InOrder(*f.core));
    EXPECT_EQ(f.scanFinished, 1);
    for (size_t i = 0; i < f.core->VisibleItems.size(); ++i)
        EXPECT_EQ(f.core->VisibleItems[i]->DisplayIndex, int(i));

    // Another folder asked for while the sort thread works: the old view's end never comes.
    bool asked = false;
    TCoreTestHooks(*f.core).SetLoadStateTrace([&](int state) {
        f.states.push_back(state);
        if (state == lsListing && !asked) {
            asked = true;
            f.core->LoadFolder(other);
        }
    });
    f.ResetRecord();
    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_TRUE(asked);
    EXPECT_EQ(f.core->OpenFolder().CurrentFolder(), other);
    EXPECT_EQ(f.VisibleNames(), QStringList({"zeta.jpg", "Alpha.jpg"}));
    EXPECT_EQ(f.scanFinished, 1);
    EXPECT_TRUE(f.core->FolderWatch().Active());
}

TEST(BackgroundSort, TheWatchStartsOnATurnOfItsOwnAndMissesNothingMeanwhile)
{
    CoreFixture f;
    f.Make(2);
    const QString dir = f.Folder("watched");
    MakeFolder(dir, 6);
    TCoreTestHooks(*f.core).SetBackgroundSortMin(1);
    // A file arrives as the scan ends, before the watch runs.
    bool watchAtEnd = true;
    f.core->Events().OnScanFinished = [&] {
        ++f.scanFinished;
        watchAtEnd = f.core->FolderWatch().Active();
        if (f.scanFinished == 1)
            MakeImage(dir + "late.jpg", 40, 30, 77);
    };
    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(f.scanFinished, 1);
    EXPECT_FALSE(watchAtEnd) << "the watch is started after the scan's end, not within it";
    ASSERT_TRUE(Until([&] { return f.core->FolderWatch().Active(); }));
    ASSERT_TRUE(Until([&] { return f.VisibleNames().contains("late.jpg"); })) << "the catch-up finds the late file";
    EXPECT_EQ(f.core->VisibleItems.size(), 7u);
    EXPECT_EQ(f.core->FolderWatch().WatchFolder(), f.core->OpenFolder().CurrentFolder());
}
