// The organiser's catalogue searches and category upkeep on a real catalogue.
#include "CatalogueTestHost.h"
#include "vdCatalogueSearch.h"
#include "CatalogueTestAccess.h"

#include <QTemporaryDir>

#include <functional>

namespace {

// Fixture that adds helpers for writing a hash or a modification date straight into the store, and
// for sorting ID lists so results can be compared as sets whatever order they come in.
class CatalogueSearch : public CatalogueFixture {
protected:
    // Fails the test unless UpdateStoredHash succeeded and reported a row updated; an ImageID with
    // no row would give false, as the last check of the first test shows.
    void SetHash(int ImageID, int64_t Hash)
    {
        auto r = UpdateStoredHash(*Db, ImageID, Hash);
        ASSERT_TRUE(r.Ok() && r.Value());
    }
    // Writes ModifiedDate with plain SQL on the main connection, so a test can set exact dates,
    // including 0 for an unknown date.
    void SetModified(int ImageID, double Date)
    {
        MainDB(*Db)
            .Prepare("UPDATE Images SET ModifiedDate=? WHERE ImageID=?")
            .BindDouble(1, Date)
            .BindInt(2, ImageID)
            .Execute();
    }
    // Records a failure when R is an error and then returns an empty list, so the comparison that
    // follows also fails instead of reading Value of a failed result.
    static std::vector<int> Sorted(const TResult<std::vector<int>>& R)
    {
        EXPECT_TRUE(R.Ok());
        return R.Ok() ? Sorted(R.Value()) : std::vector<int>{};
    }
    // V is taken by value, so the caller's vector stays as it was and only the copy is sorted.
    static std::vector<int> Sorted(std::vector<int> V)
    {
        std::sort(V.begin(), V.end());
        return V;
    }
};

} // namespace

TEST_F(CatalogueSearch, HashesThatDifferInFewerBitsThanTheToleranceAreFound)
{
    auto a = SaveNew("a.jpg");
    auto b = SaveNew("b.jpg");
    auto c = SaveNew("c.jpg");
    auto d = SaveNew("d.jpg");
    const int64_t base = 0x0F0F0F0F12345678;
    SetHash(a->ImageID, base);
    // The tolerance is exclusive. 0x1FF flips 9 bits, below 10, so b is found at tolerance 10;
    // 0x3FF flips 10 bits, so c needs tolerance 11.
    SetHash(b->ImageID, base ^ 0x1FF); // 9 bits differ
    SetHash(c->ImageID, base ^ 0x3FF); // 10 bits differ
    // A hash of 0 counts as none: the distance to or from 0 is 2147483647, as the distance table
    // test shows, so d is never found, and searching for 0 finds nothing.
    SetHash(d->ImageID, 0);            // no hash: never similar
    EXPECT_EQ(Sorted(FindSimilarHashes(*Db, base, 10)), Sorted({a->ImageID, b->ImageID}));
    EXPECT_EQ(Sorted(FindSimilarHashes(*Db, base, 11)), Sorted({a->ImageID, b->ImageID, c->ImageID}));
    EXPECT_TRUE(FindSimilarHashes(*Db, 0, 10).Value().empty());
    // An ImageID with no row updates nothing, so the call succeeds but gives false.
    EXPECT_FALSE(UpdateStoredHash(*Db, 999999, 5).Value());
}

// The hashes held in memory follow every change to the store: after each step the search gives
// exactly the rows, in the order, of the query over the table.
TEST_F(CatalogueSearch, HashSearchFollowsEveryChangeToTheStore)
{
    const int64_t base = 0x0F0F0F0F12345678;
    std::vector<int> ids;
    // Each hash is base with bit i flipped, one bit away. Tolerance 1, meaning a distance below 1,
    // finds none of them, while 3, 10 and 65 find all six.
    for (int i = 0; i < 6; ++i) {
        auto item = SaveNew(QStringLiteral("h%1.jpg").arg(i));
        ids.push_back(item->ImageID);
        SetHash(item->ImageID, base ^ (int64_t(1) << i));
    }
    // Reference result: the same search written as SQL over DatasExtra with HAMMING_DISTANCE, one
    // ImageID each in table order. FindSimilarHashes must give the same list in the same order.
    auto queried = [&](int64_t hash, int tolerance) {
        std::vector<int> out;
        TSQLiteStatement st =
            ThumbsDB(*Db).Prepare("SELECT DISTINCT ImageID FROM DatasExtra WHERE HAMMING_DISTANCE(Hash, ?1) < ?2");
        st.BindInt64(1, hash).BindInt(2, tolerance);
        while (st.Step())
            out.push_back(st.ColumnInt(0));
        return out;
    };
    // A second connection to the thumbnail file, so that changes made outside the manager's own
    // connection must also show in the search.
    TSQLiteDatabase other(Db->ThumbsFile.toStdString());
    // Each step names itself for failure messages and makes one change before all the searches are
    // compared again.
    struct Step {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"as stored", [] {}},
        {"a hash changed here", [&] { SetHash(ids[0], ~base); }},
        {"a hash set to none", [&] { SetHash(ids[1], 0); }},
        {"a row deleted here",
         [&] { ThumbsDB(*Db).Prepare("DELETE FROM DatasExtra WHERE ImageID=?").BindInt(1, ids[2]).Execute(); }},
        {"a hash changed by another connection",
         [&] {
             other.Prepare("UPDATE DatasExtra SET Hash=? WHERE ImageID=?")
                 .BindInt64(1, base)
                 .BindInt(2, ids[3])
                 .Execute();
         }},
        {"a row added by another connection",
         [&] {
             other.Prepare("INSERT INTO DatasExtra(ImageID, FolderID, Created, Size, Hash) VALUES(?,?,?,?,?)")
                 .BindAll(987654, 1, 45000.0, 100, base ^ 3)
                 .Execute();
         }},
        {"a hash stored as text", [&] { other.Exec("UPDATE DatasExtra SET Hash='1' WHERE ImageID=987654"); }},
        {"a thumbnail saved here", [&] { SetHash(SaveNew("h9.jpg")->ImageID, base ^ 7); }},
        {"a change undone",
         [&] {
             // Changes made inside a transaction that is rolled back must leave no trace in the
             // search results.
             ThumbsDB(*Db).Exec("BEGIN");
             SetHash(ids[4], ~base);
             ThumbsDB(*Db).Exec("ROLLBACK");
         }},
        {"every hash changed here", [&] { ThumbsDB(*Db).Exec("UPDATE DatasExtra SET Hash = Hash + 2"); }},
        {"rows deleted here",
         [&] { ThumbsDB(*Db).Prepare("DELETE FROM DatasExtra WHERE ImageID>?").BindInt(1, ids[3]).Execute(); }},
        {"the store opened anew", [&] { EXPECT_TRUE(Db->Open().Ok()); }},
    };
    for (const Step& st : steps) {
        st.change();
        // Three probe hashes times four tolerances. 65 exceeds any distance between two nonzero
        // 64-bit hashes, so at 65 every row with a hash is found.
        for (int64_t hash : {base, ~base, int64_t(1)})
            for (int tolerance : {1, 3, 10, 65}) {
                const auto found = FindSimilarHashes(*Db, hash, tolerance);
                ASSERT_TRUE(found.Ok()) << st.what;
                EXPECT_EQ(found.Value(), queried(hash, tolerance)) << st.what << " tolerance " << tolerance;
            }
    }
    // Guards against a pass that proves nothing: with every row gone, both sides would be empty
    // and still equal.
    EXPECT_FALSE(queried(base, 10).empty());
}

TEST_F(CatalogueSearch, NameStemsAreMatchedLiterallyApartFromSeparators)
{
    // Pairs each file name with the ImageID it receives when saved.
    struct TFile {
        const char* Name;
        int ID = 0;
    };
    TFile files[] = {{"a+b (1).jpg"}, {"a+b_(1) copy.png"}, {"aab(1).jpg"},   {"a+b (1.jpg"},    {"[x]abcd.png"},
                     {"xabcd.png"},   {"[x]abcd2.jpg"},     {"IMG_1234.JPG"}, {"IMG-1234b.jpg"}, {"img_1234.jpg"}};
    for (TFile& f : files)
        f.ID = SaveNew(QString::fromUtf8(f.Name))->ImageID;
    // Maps names to the sorted IDs of those files. The order of the names does not matter, since
    // the result is sorted.
    auto ids = [&](std::initializer_list<const char*> Names) {
        std::vector<int> out;
        for (const char* n : Names)
            for (const TFile& f : files)
                if (std::string(f.Name) == n)
                    out.push_back(f.ID);
        return Sorted(out);
    };
    // The stem is wrapped in * and the separator '.' becomes ?, which matches any one character.
    // So "a+b (1)" and "a+b_(1)" match, "aab(1)" does not because '+' is kept literally, and "a+b
    // (1" lacks the closing bracket.
    EXPECT_EQ(StemGlobPattern(QStringLiteral("a+b.(1)")), QStringLiteral("*a+b?(1)*"));
    // Glob metacharacters in the stem are put in brackets so they match only themselves: [ becomes
    // [[], * becomes [*] and ? becomes [?]. A lone ] needs no escape.
    EXPECT_EQ(StemGlobPattern(QStringLiteral("[x]*?")), QStringLiteral("*[[]x][*][?]*"));
    EXPECT_EQ(Sorted(FindNameStem(*Db, QStringLiteral("a+b.(1)"))), ids({"a+b (1).jpg", "a+b_(1) copy.png"}));
    // Only names with the literal brackets match, so "xabcd.png" is left out. "[x]abcd2.jpg"
    // matches through the trailing *.
    EXPECT_EQ(Sorted(FindNameStem(*Db, QStringLiteral("[x]abcd"))), ids({"[x]abcd.png", "[x]abcd2.jpg"}));
    // Case counts, as it does for file names.
    EXPECT_EQ(Sorted(FindNameStem(*Db, QStringLiteral("IMG.1234"))), ids({"IMG_1234.JPG", "IMG-1234b.jpg"}));
    // An empty stem gives an empty result instead of matching every name.
    EXPECT_TRUE(FindNameStem(*Db, QString()).Value().empty());
}

TEST_F(CatalogueSearch, NewestAndOldestByIDAndByDateLeaveUnknownDatesOut)
{
    std::vector<int> id;
    for (int i = 0; i < 5; ++i)
        id.push_back(SaveNew(QStringLiteral("n%1.jpg").arg(i))->ImageID);
    // The dates differ from the ID order. By date the order is id4 (400), id0 (300), id3 (200),
    // id1 (100); id2 has date 0, the unknown date.
    SetModified(id[0], 300);
    SetModified(id[1], 100);
    SetModified(id[2], 0);
    SetModified(id[3], 200);
    SetModified(id[4], 400);
    // Going by the results, the first flag orders by ID and the second asks for the oldest first.
    // By ID the newest two are the highest IDs, id4 and id3, and the oldest are id0 and id1.
    EXPECT_EQ(FindNewestImages(*Db, true, false, 2).Value(), (std::vector<int>{id[4], id[3]}));
    EXPECT_EQ(FindNewestImages(*Db, true, true, 2).Value(), (std::vector<int>{id[0], id[1]}));
    // By date, with room for ten, only four come back: id2, dated 0, is left out.
    EXPECT_EQ(FindNewestImages(*Db, false, false, 10).Value(), (std::vector<int>{id[4], id[0], id[3], id[1]}));
    EXPECT_EQ(FindNewestImages(*Db, false, true, 2).Value(), (std::vector<int>{id[1], id[3]}));
    // A limit of zero gives an empty list, not every row.
    EXPECT_TRUE(FindNewestImages(*Db, false, true, 0).Value().empty());
}

TEST_F(CatalogueSearch, ItemsOfManyImagesComeInTheOrderAskedWithTheirRows)
{
    // The extra arguments 3 and 2 come back below as a's Rating and Color.
    auto a = SaveNew("one/a.jpg", true, 3, 2);
    auto b = SaveNew("two/b.jpg");
    SetHash(b->ImageID, 77);
    // Tag 5 is inserted by hand and given to a alone, so only a's item reports HasCategories.
    TagsDB(*Db).Prepare("INSERT INTO Tags(TagID, Label, ParentID) VALUES(5, 'T', -1)").Execute();
    TagsDB(*Db).Prepare("INSERT INTO TagsTree(ImageID, TagID) VALUES(?, 5)").BindInt(1, a->ImageID).Execute();
    // The request repeats b and includes an ID with no row. The result holds one item per existing
    // image, in the order first asked for, so b comes before a.
    auto loaded = LoadImageItems(*Db, {b->ImageID, 424242, a->ImageID, b->ImageID});
    ASSERT_TRUE(loaded.Ok());
    auto& items = loaded.Value();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->ImageID, b->ImageID);
    EXPECT_EQ(items[0]->FileName, b->FileName);
    EXPECT_EQ(items[0]->Hash, 77);
    EXPECT_FALSE(items[0]->HasCategories);
    EXPECT_EQ(items[1]->FileName, a->FileName);
    EXPECT_EQ(items[1]->Rating, 3);
    EXPECT_EQ(items[1]->Color, 2);
    EXPECT_EQ(items[1]->Width, 640);
    EXPECT_TRUE(items[1]->HasCategories);
    // LoadImageItems does not load thumbnails: a's item holds none and is marked as needing one.
    EXPECT_TRUE(items[1]->NeedsThumb);
    EXPECT_FALSE(items[1]->HasThumbnail());
    // An empty ID list gives an empty result, not an error.
    EXPECT_TRUE(LoadImageItems(*Db, {}).Value().empty());
}

TEST_F(CatalogueSearch, UsageCountsPlacesAndClearedAssignments)
{
    // AddCategory returns the new TagID and registers the category in Host.TagDict. The parent -1
    // and the last argument match the parent and position that SaveCategoryPlaces entries carry.
    const int trips = Db->AddCategory(QStringLiteral("Trips"), -1, 0).Value();
    const int people = Db->AddCategory(QStringLiteral("People"), -1, 1).Value();
    const int rome = Db->AddCategory(QStringLiteral("Rome"), trips, 0).Value();
    auto a = SaveNew("a.jpg");
    auto b = SaveNew("b.jpg");
    // a is given both trips and rome, and b trips, so the expected counts are 2 for trips, 1 for
    // rome and 0 for people.
    for (auto [img, tag] : {std::pair{a->ImageID, trips}, {b->ImageID, trips}, {a->ImageID, rome}})
        TagsDB(*Db)
            .Prepare("INSERT INTO TagsTree(ImageID, TagID) VALUES(?, ?)")
            .BindInt(1, img)
            .BindInt(2, tag)
            .Execute();
    // A row of a category that no longer exists is passed over.
    TagsDB(*Db).Prepare("INSERT INTO TagsTree(ImageID, TagID) VALUES(?, 999)").BindInt(1, b->ImageID).Execute();
    // The counts are written into the host's category objects, not returned.
    ASSERT_TRUE(CountCategoryUsage(*Db).Ok());
    EXPECT_EQ(Host.TagDict.at(trips)->UsageCount, 2);
    EXPECT_EQ(Host.TagDict.at(rome)->UsageCount, 1);
    EXPECT_EQ(Host.TagDict.at(people)->UsageCount, 0);
    EXPECT_TRUE(CategoryHasChildren(*Db, trips).Value());
    EXPECT_FALSE(CategoryHasChildren(*Db, people).Value());

    // Rome moves under People at the position it had: its row is written all the same.
    EXPECT_EQ(SaveCategoryPlaces(*Db, {{trips, -1, 0}, {people, -1, 1}, {rome, people, 0}}).Value(), 1);
    // The move is applied both to the category object in memory and to its Tags row.
    EXPECT_EQ(Host.TagDict.at(rome)->ParentID, people);
    EXPECT_EQ(Count(TagsDB(*Db), "SELECT ParentID FROM Tags WHERE TagID=?", rome), people);
    EXPECT_TRUE(CategoryHasChildren(*Db, people).Value());

    // Only the listed images lose their assignments. b keeps both of its rows, including the one
    // pointing at the missing category 999.
    ASSERT_TRUE(ClearImageCategories(*Db, {a->ImageID}).Ok());
    EXPECT_EQ(Count(TagsDB(*Db), "SELECT COUNT(*) FROM TagsTree WHERE ImageID=?", a->ImageID), 0);
    EXPECT_EQ(Count(TagsDB(*Db), "SELECT COUNT(*) FROM TagsTree WHERE ImageID=?", b->ImageID), 2);
}

TEST_F(CatalogueSearch, AClosedCatalogueIsReportedNotThrown)
{
    // A manager that was never opened. Search and upkeep calls must return an error result saying
    // the database is not connected, and must not throw.
    TTestHost host;
    TDatabaseManager closed(host);
    const auto r = FindSimilarHashes(closed, 5, 10);
    ASSERT_FALSE(r.Ok());
    EXPECT_TRUE(r.Error().FullText().contains(QStringLiteral("not connected")));
    EXPECT_FALSE(CountCategoryUsage(closed).Ok());
}
