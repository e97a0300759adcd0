/*
 * Checks TDatabaseManager against real SQLite files: the exact schema made on a fresh open, opens
 * that must fail, the HAMMING_DISTANCE and REGEXP functions, and the round trip of folders,
 * images, categories and their assignments. Each TEST_F starts from CatalogueFixture, which
 * supplies an opened manager Db, a test host whose TagList and TagDict the manager keeps in step
 * with the Tags table, and helpers such as SaveNew, MakeFile, Path and Count. MainDB, ThumbsDB and
 * TagsDB expose the raw connections, so tests can read or change rows behind the manager's back.
 * Tests that need a failing open build their own TDatabaseManager on a fresh TTestHost.
 */
#include "CatalogueTestHost.h"
#include "CatalogueTestAccess.h"

#include <QFileInfo>

#include <thread>

namespace {

// Lists every schema object as "type|name|table|sql" in rowid order, so a comparison catches an
// extra, missing or reordered object. IFNULL turns the null SQL of automatic indexes into an empty
// string.
std::vector<std::string> Schema(TSQLiteDatabase& Db)
{
    std::vector<std::string> rows;
    TSQLiteStatement st = Db.Prepare("SELECT type, name, tbl_name, IFNULL(sql, '') FROM sqlite_master ORDER BY rowid");
    while (st.Step())
        rows.push_back(st.ColumnText(0) + "|" + st.ColumnText(1) + "|" + st.ColumnText(2) + "|" + st.ColumnText(3));
    return rows;
}

// The catalogue schema expected after a fresh open, in creation order. It includes the automatic
// indexes SQLite makes for UNIQUE constraints and the sqlite_sequence table that AUTOINCREMENT
// brings.
const std::vector<std::string> ExpectedCatalogue = {
    "table|Folders|Folders|CREATE TABLE Folders(FolderID INTEGER PRIMARY KEY AUTOINCREMENT, Pathname TEXT NOT NULL "
    "UNIQUE, Sortmode INTEGER DEFAULT 0)",
    "index|sqlite_autoindex_Folders_1|Folders|",
    "table|sqlite_sequence|sqlite_sequence|CREATE TABLE sqlite_sequence(name,seq)",
    "table|Images|Images|CREATE TABLE Images(ImageID INTEGER PRIMARY KEY AUTOINCREMENT, FolderID INTEGER NOT NULL "
    "REFERENCES Folders(FolderID) ON DELETE CASCADE, Filename TEXT NOT NULL, Size INTEGER, ModifiedDate REAL, Rating "
    "INTEGER DEFAULT 0, Color INTEGER DEFAULT 0, UNIQUE (Filename, FolderID))",
    "index|sqlite_autoindex_Images_1|Images|",
    "table|ImagesInfo|ImagesInfo|CREATE TABLE ImagesInfo(ImageID INTEGER PRIMARY KEY REFERENCES Images(ImageID) ON "
    "DELETE CASCADE, Width INTEGER, Height INTEGER, Flags INTEGER, Format INTEGER)",
    "table|Tags|Tags|CREATE TABLE Tags(TagID INTEGER PRIMARY KEY, Label CHAR(64), ParentID INTEGER, Position INTEGER "
    "DEFAULT 0, Flags INTEGER DEFAULT 0)",
    "table|TagsTree|TagsTree|CREATE TABLE TagsTree(ImageID INTEGER NOT NULL REFERENCES Images(ImageID) ON DELETE "
    "CASCADE, TagID INTEGER NOT NULL REFERENCES Tags(TagID) ON DELETE CASCADE, UNIQUE (ImageID, TagID))",
    "index|sqlite_autoindex_TagsTree_1|TagsTree|",
    "table|DBInfo|DBInfo|CREATE TABLE DBInfo(Version CHAR(16))",
    "index|Images_idx|Images|CREATE UNIQUE INDEX Images_idx ON Images(FolderID, Filename)",
    "index|Rating_idx|Images|CREATE INDEX Rating_idx on Images(Rating)",
    "index|Tags_ParentID_idx|Tags|CREATE INDEX Tags_ParentID_idx on Tags(ParentID)",
    "trigger|delete_cat|Tags|CREATE TRIGGER delete_cat AFTER DELETE ON Tags BEGIN DELETE FROM Tags WHERE ParentID = "
    "OLD.TagID; END",
    "trigger|delete_file|Images|CREATE TRIGGER delete_file DELETE ON Images BEGIN DELETE FROM TagsTree WHERE ImageID "
    "= OLD.ImageID; DELETE FROM ImagesInfo WHERE ImageID = OLD.ImageID; END",
    // The file-operation journal, added at every open (older catalogues get it at their first).
    "table|FileMoves|FileMoves|CREATE TABLE FileMoves(MoveID INTEGER PRIMARY KEY, Kind INTEGER NOT NULL, ImageID "
    "INTEGER NOT NULL, Source TEXT NOT NULL, Target TEXT NOT NULL)",
};

// The thumbnail store's schema: blobs in Datas, and Created, Size and Hash in DatasExtra, with
// each table indexed by FolderID.
const std::vector<std::string> ExpectedThumbs = {
    "table|Datas|Datas|CREATE TABLE Datas(ImageID INTEGER PRIMARY KEY, FolderID INTEGER, Data BLOB)",
    "table|DatasExtra|DatasExtra|CREATE TABLE DatasExtra(ImageID INTEGER PRIMARY KEY, FolderID INTEGER, Created "
    "REAL, Size INTEGER, Hash INTEGER)",
    "index|FolderIDExtra_idx|DatasExtra|CREATE INDEX FolderIDExtra_idx ON DatasExtra(FolderID)",
    "index|FolderID_idx|Datas|CREATE INDEX FolderID_idx ON Datas(FolderID)",
};

using DatabaseTest = CatalogueFixture;

TEST_F(DatabaseTest, FreshOpenCreatesExactlyTheSchemaAndReopenChangesNothing)
{
    EXPECT_EQ(Schema(MainDB(*Db)), ExpectedCatalogue);
    EXPECT_EQ(Schema(ThumbsDB(*Db)), ExpectedThumbs);
    // Categories live in the catalogue file: TagsDB returns the same connection object as MainDB.
    EXPECT_EQ(&TagsDB(*Db), &MainDB(*Db));
    TSQLiteStatement st = MainDB(*Db).Prepare("SELECT Version FROM DBInfo");
    ASSERT_TRUE(st.Step());
    // Exactly one version row exists, and the reopen below must not add a second.
    EXPECT_EQ(st.ColumnText(0), "Vireldo DB 0.8");
    EXPECT_FALSE(st.Step());
    st = MainDB(*Db).Prepare("PRAGMA synchronous");
    ASSERT_TRUE(st.Step());
    // synchronous 1 is SQLite's NORMAL mode. The thumbnail connection is checked for the same
    // value after the reopen.
    EXPECT_EQ(st.ColumnInt(0), 1);

    auto item = SaveNew("a/x.jpg");
    // Opening an existing catalogue again must not add schema objects, duplicate the version row
    // or lose images.
    EXPECT_TRUE(Db->Open().Ok()); // reopen
    EXPECT_EQ(Schema(MainDB(*Db)), ExpectedCatalogue);
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM DBInfo"), 1);
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM Images"), 1);
    st = ThumbsDB(*Db).Prepare("PRAGMA synchronous");
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.ColumnInt(0), 1);
}

TEST_F(DatabaseTest, MissingThumbnailStoreIsMadeAloneAndRegexpWorks)
{
    auto item = SaveNew("a/x.jpg");
    Db->Close();
    // Only the thumbnail file is removed. Open must recreate its schema alone and keep the
    // catalogue rows, leaving Datas empty.
    ASSERT_TRUE(QFile::remove(Db->ThumbsFile));
    EXPECT_TRUE(Db->Open().Ok());
    EXPECT_EQ(Schema(ThumbsDB(*Db)), ExpectedThumbs);
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM Images"), 1);
    EXPECT_EQ(Count(ThumbsDB(*Db), "SELECT COUNT(*) FROM Datas"), 0);
    // REGEXP works on the main connection after open. '^x\.jp' matches x.jpg from its start, and
    // 'png$' matches nothing.
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM Images WHERE Filename REGEXP '^x\\.jp'"), 1);
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM Images WHERE Filename REGEXP 'png$'"), 0);
}

TEST_F(DatabaseTest, MissingRegexpExtensionStopsTheOpen)
{
    TTestHost host;
    TDatabaseManager db(host);
    db.DatabaseFile = Path("other/Vireldo.db");
    db.ThumbsFile = Path("other/Thumbs.db");
    QDir().mkpath(Path("other"));
    // The extension file does not exist, so REGEXP cannot be loaded, and Open must fail as a whole
    // instead of going on without it.
    db.PcreExtensionPath = Path("no-such-pcre.so");
    const TStatus opened = db.Open();
    ASSERT_FALSE(opened) << "Open went on without REGEXP";
    EXPECT_EQ(opened.Error().Message, "The catalogue could not be opened.");
    EXPECT_TRUE(opened.Error().Cause.startsWith("SQLite3 error: ")) << opened.Error().Cause.toStdString();
    // After a failed open the manager counts as closed, and a later lookup returns a "not
    // connected" error instead of throwing.
    EXPECT_FALSE(db.IsOpen());
    const TResult<int> found = db.FindFolderID("/x/");
    ASSERT_FALSE(found);
    EXPECT_EQ(found.Error().Cause, "SQLite3 error: database is not connected.");
}

TEST_F(DatabaseTest, DamagedCatalogueFileIsReportedAndKept)
{
    TTestHost host;
    TDatabaseManager db(host);
    QFile bad(Path("bad.db"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // 4096 bytes of 'z' have no SQLite header, and SQLite reports such a file as "not a database".
    bad.write(QByteArray(4096, 'z'));
    bad.close();
    db.DatabaseFile = Path("bad.db");
    db.ThumbsFile = Path("badthumbs.db");
    const TStatus opened = db.Open();
    ASSERT_FALSE(opened);
    EXPECT_TRUE(opened.Error().Cause.contains("not a database")) << opened.Error().Cause.toStdString();
    // The damaged file keeps its size, so Open neither removes nor rewrites it.
    EXPECT_EQ(QFileInfo(Path("bad.db")).size(), 4096);
}

TEST_F(DatabaseTest, HammingDistanceTable)
{
    struct {
        int64_t A, B;
        int Expected;
    } cases[] = {
        {0, 5, 2147483647},
        {5, 0, 2147483647},
        {0, 0, 2147483647},
        {5, 5, 0},
        {1, -1, 63},
        {0x0F0F, ~int64_t(0x0F0F), 64},
        {INT64_MIN, INT64_MAX, 64},
        {3, 1, 1},
    };
    // The second column passes the same values cast to text, so the SQL function must read integer
    // text the same way as integers. The statement is prepared once and reset for each case.
    TSQLiteStatement st =
        ThumbsDB(*Db).Prepare("SELECT HAMMING_DISTANCE(?, ?), HAMMING_DISTANCE(CAST(?1 AS TEXT), CAST(?2 AS TEXT))");
    for (auto c : cases) {
        EXPECT_EQ(HammingDistance(c.A, c.B), c.Expected);
        st.Reset();
        st.BindInt64(1, c.A).BindInt64(2, c.B);
        ASSERT_TRUE(st.Step());
        EXPECT_EQ(st.ColumnInt64(0), c.Expected) << c.A << " " << c.B;
        EXPECT_EQ(st.ColumnInt64(1), c.Expected) << "as text " << c.A << " " << c.B;
    }
    // Text literals work the same way: -1 has all 64 bits set, so against 1 it differs in 63.
    TSQLiteStatement text = ThumbsDB(*Db).Prepare("SELECT HAMMING_DISTANCE('1', '-1')");
    ASSERT_TRUE(text.Step());
    EXPECT_EQ(text.ColumnInt(0), 63);
}

TEST_F(DatabaseTest, FormatSqlWritesNumbersOnly)
{
    // %d takes ints and int64 values and %s takes a double written in full; %% gives a single %.
    EXPECT_EQ(FormatSQL("SELECT * FROM Images WHERE ImageID=%d AND ModifiedDate<%s", 42, 45000.123456789),
              "SELECT * FROM Images WHERE ImageID=42 AND ModifiedDate<45000.123456789");
    EXPECT_EQ(FormatSQL("x LIKE 'a%%' AND Hash=%d", int64_t(-9223372036854775807LL)),
              "x LIKE 'a%' AND Hash=-9223372036854775807");
    const double d = 45123.000000123456789;
    // Parsing the written double gives back exactly the same value, so a date written into SQL
    // text keeps its full precision.
    EXPECT_EQ(std::stod(FormatSQL("%s", d)), d);
}

TEST_F(DatabaseTest, OddNamesAndLabelsRoundTripExactly)
{
    // The names include column names, quotes, SQL comment and statement text, LIKE wildcards,
    // non-ASCII characters and a backslash. Each must be found by path and read back unchanged.
    const char* names[] = {"Size",       "Filename",         "a\"b.jpg",
                           "x\" --.jpg", "it's.jpg",         "'; DROP TABLE Images; --.png",
                           "%_.jpg",     "Ünïcödé 写真.jpg", "back\\slash.jpg"};
    for (const char* n : names) {
        SCOPED_TRACE(n);
        const QString name = QString::fromUtf8(n);
        auto item = SaveNew("odd/" + name);
        EXPECT_EQ(Db->GetImageID(Path("odd/" + name)).Value(), item->ImageID);
        auto back = Db->LoadImageItemByID(item->ImageID, false).Value();
        ASSERT_TRUE(back);
        EXPECT_EQ(back->Name, name);
        EXPECT_EQ(back->FileName, CatalogueForm(Path("odd/" + name)));
    }
    // Each name made its own row: none was merged with another or lost.
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM Images"), int64_t(std::size(names)));
    const char* labels[] = {"Label", "x\" --", "a'b", "\"", "ParentID"};
    for (const char* l : labels) {
        const QString label = QString::fromUtf8(l);
        // AddCategory returns a positive TagID, and the host's dictionary holds the label exactly
        // as given, quotes included.
        const int id = Db->AddCategory(label, -1, 0).Value();
        ASSERT_GT(id, 0);
        EXPECT_EQ(Host.TagDict.at(id)->Label, label);
    }
    TCategoryList list;
    TCategoryDict dict;
    // Loading into a fresh list and dict gives the labels in the order they were added.
    EXPECT_TRUE(Db->LoadCategories(list, dict).Ok());
    ASSERT_EQ(list.size(), std::size(labels));
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i]->Label, QString::fromUtf8(labels[i]));
    TCategory* c = Host.TagDict.at(list[0]->TagID);
    // The new label contains a quote and a condition; reloading must show it stored literally,
    // with no other row changed.
    EXPECT_TRUE(Db->RenameCategory(c, "Size\" OR 1=1 --").Ok());
    dict.clear();
    list.clear();
    EXPECT_TRUE(Db->LoadCategories(list, dict).Ok());
    EXPECT_EQ(dict.at(c->TagID)->Label, "Size\" OR 1=1 --");
}

TEST_F(DatabaseTest, FolderLookupsAreExactAndCaseSensitive)
{
    const int id = Db->GetOrCreateFolderID("/Photos/a_b/").Value();
    ASSERT_GT(id, 0);
    // Asking again for the same path returns the existing ID, so Folders keeps one row.
    EXPECT_EQ(Db->GetOrCreateFolderID("/Photos/a_b/").Value(), id);
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM Folders"), 1);
    struct {
        const char* Path;
        bool Found;
    } cases[] = {
        {"/Photos/a_b/", true},
        {"/Photos//a_b/./", true},
        {"/Photos/a_b", false},
        {"/photos/a_b/", false},
        {"/Photos/axb/", false},
        {"/Photos/%/", false},
        {"", false},
    };
    // Repeated separators and "./" are normalised, otherwise the match is exact: a missing
    // trailing separator, a different case, or _ or % used as wildcards all give 0, as does an
    // empty path.
    for (auto c : cases)
        EXPECT_EQ(Db->FindFolderID(c.Path).Value(), c.Found ? id : 0) << c.Path;
    EXPECT_EQ(Db->GetFolderPath(id).Value(), "/Photos/a_b/");
    // ID 0 and an ID with no row both give an empty path, not an error.
    EXPECT_EQ(Db->GetFolderPath(0).Value(), "");
    EXPECT_EQ(Db->GetFolderPath(999).Value(), "");
    // Since lookups are case sensitive, the lower-case path gets a folder of its own.
    const int other = Db->GetOrCreateFolderID("/photos/a_b/").Value();
    EXPECT_NE(other, id);
    // The sort mode is stored as given, negative values included; the other folder keeps the
    // column default of 0.
    EXPECT_TRUE(Db->SetFolderSortMode(id, -7).Ok());
    EXPECT_EQ(Db->GetFolderSortMode(id).Value(), -7);
    EXPECT_EQ(Db->GetFolderSortMode(other).Value(), 0);
}

TEST_F(DatabaseTest, ImageLookupsNeedTheFileAndTheExactName)
{
    auto item = SaveNew("p/Photo.JPG", true, 3, 2);
    EXPECT_EQ(Db->GetImageID(Path("p/Photo.JPG")).Value(), item->ImageID);
    // Passing the folder ID gives the same ImageID as resolving the folder from the path.
    EXPECT_EQ(Db->GetImageID(Path("p/Photo.JPG"), item->FolderID).Value(), item->ImageID);
    // photo.jpg differs from the catalogued Photo.JPG only in case, and it must not pick up that
    // row.
    MakeFile("p/photo.jpg"); // another file here, not catalogued
    EXPECT_EQ(Db->GetImageID(Path("p/photo.jpg")).Value(), 0);
    EXPECT_EQ(Db->LoadImageItem(Path("p/photo.jpg"), false).Value(), nullptr);
    MakeFile("p/new.jpg");
    EXPECT_EQ(Db->GetImageID(Path("p/new.jpg")).Value(), 0);
    EXPECT_EQ(Db->LoadImageItem(Path("p/new.jpg"), false).Value(), nullptr);
    // A folder with no row also gives a null item rather than an error.
    EXPECT_EQ(Db->LoadImageItem(Path("q/none.jpg"), false).Value(), nullptr);

    auto loaded = Db->LoadImageItem(Path("p/Photo.JPG"), true).Value();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->ImageID, item->ImageID);
    EXPECT_EQ(loaded->FolderID, item->FolderID);
    EXPECT_EQ(loaded->Rating, 3);
    EXPECT_EQ(loaded->Color, 2);
    EXPECT_EQ(loaded->Width, 640);
    EXPECT_EQ(loaded->Format, 4);
    EXPECT_EQ(loaded->Size, 0); // size and dates stay at their defaults
    ASSERT_TRUE(loaded->HasThumbnail());
    // With the second argument true the stored thumbnail is loaded; its width of 152 shows the
    // blob was read.
    EXPECT_EQ(loaded->Thumbnail->Width(), 152);
    EXPECT_EQ(loaded->Hash, item->Hash);

    // Once the file is gone from disk, both lookups find nothing, even though nothing was removed
    // from the catalogue.
    ASSERT_TRUE(QFile::remove(Path("p/Photo.JPG")));
    EXPECT_EQ(Db->GetImageID(Path("p/Photo.JPG")).Value(), 0);
    EXPECT_EQ(Db->LoadImageItem(Path("p/Photo.JPG"), false).Value(), nullptr);
}

TEST_F(DatabaseTest, LoadByIdBuildsThePathFromTheRowsOwnFolder)
{
    auto a = SaveNew("one/a.jpg");
    auto b = SaveNew("two/b.jpg", false);
    // The current folder is a's. Loading b must still build its path from b's own FolderID.
    Db->CurrentFolderID = a->FolderID;
    Host.CurrentFolder = CatalogueFolder(Path("one"));
    auto lb = Db->LoadImageItemByID(b->ImageID, true).Value();
    ASSERT_TRUE(lb);
    EXPECT_EQ(lb->FileName, CatalogueForm(Path("two/b.jpg")));
    EXPECT_TRUE(lb->NeedsThumb); // nothing stored
    EXPECT_EQ(lb->Modified, 45000.5);
    EXPECT_EQ(Db->LoadImageItemByID(123456, false).Value(), nullptr);

    // Going by the category search flags, bit 1 marks an animated image and bit 2 a wrong
    // extension. Flags=2 therefore gives Animated false and ExtensionMatches false.
    MainDB(*Db).Exec("UPDATE ImagesInfo SET Flags=2");
    auto la = Db->LoadImageItemByID(a->ImageID, false).Value();
    EXPECT_FALSE(la->Animated);
    EXPECT_FALSE(la->ExtensionMatches);
    // Without an ImagesInfo row the item still loads, with a width and height of 0.
    MainDB(*Db).Exec("DELETE FROM ImagesInfo");
    la = Db->LoadImageItemByID(a->ImageID, false).Value();
    EXPECT_EQ(la->Width, 0);
    EXPECT_EQ(la->Height, 0);
}

TEST_F(DatabaseTest, FolderReadGivesRowsDetailsAndCategoryFlags)
{
    auto a = SaveNew("f/a.jpg", true, 5, 1);
    auto b = SaveNew("f/b.gif", false);
    auto other = SaveNew("g/c.jpg");
    const int tag = Db->AddCategory("T", -1, 0).Value();
    MainDB(*Db).Exec(FormatSQL("INSERT INTO TagsTree(ImageID, TagID) VALUES(%d, %d)", b->ImageID, tag));
    MainDB(*Db).Exec(FormatSQL("UPDATE ImagesInfo SET Flags=1 WHERE ImageID=%d", b->ImageID));
    // Only the two images of folder f come back; g's image is left out. Their order is not fixed,
    // so they are sorted by name.
    auto items = Db->LoadFolderItems(a->FolderID, CatalogueFolder(Path("f"))).Value();
    ASSERT_EQ(items.size(), 2u);
    std::sort(items.begin(), items.end(), [](auto& x, auto& y) { return x->Name < y->Name; });
    EXPECT_EQ(items[0]->ImageID, a->ImageID);
    EXPECT_EQ(items[0]->Rating, 5);
    EXPECT_EQ(items[0]->Width, 640);
    EXPECT_EQ(items[0]->Size, 200);
    EXPECT_FALSE(items[0]->HasCategories);
    EXPECT_EQ(items[1]->FileName, CatalogueForm(Path("f/b.gif")));
    // HasCategories comes from the TagsTree row added above, and Animated from Flags bit 1.
    EXPECT_TRUE(items[1]->HasCategories);
    EXPECT_TRUE(items[1]->Animated);
}

TEST_F(DatabaseTest, CheckFileChangedComparesSizeAndTime)
{
    const QString p = MakeFile("c/x.jpg", 300);
    TImageItem item;
    item.FileName = p;
    // A fresh item has nothing recorded, so the first check counts as a change and fills in the
    // file's size and modification time.
    EXPECT_TRUE(Db->CheckFileChanged(item));
    EXPECT_EQ(item.Size, 300);
    EXPECT_GT(item.Modified, 40000.0);
    const double before = item.Modified;
    // The file is unchanged, so the check gives false and the time stays as it was.
    EXPECT_FALSE(Db->CheckFileChanged(item));
    EXPECT_EQ(item.Modified, before);
    MakeFile("c/x.jpg", 301);
    // A size of 301 against the 300 recorded counts as a change, and the new size is stored in the
    // item.
    EXPECT_TRUE(Db->CheckFileChanged(item));
    EXPECT_EQ(item.Size, 301);
    item.FileName = Path("c/gone.jpg");
    // A missing file reports no change instead of an error.
    EXPECT_FALSE(Db->CheckFileChanged(item));
}

TEST_F(DatabaseTest, EnsureAndUpdateImageWithoutThumbnail)
{
    MakeFile("e/x.jpg");
    TImageItem item;
    item.FileName = CatalogueForm(Path("e/x.jpg"));
    item.Name = "x.jpg";
    item.Modified = 45001.000000123456;
    // The call catalogues the image, creating its folder row, and writes the new ImageID and
    // FolderID into the item.
    EXPECT_TRUE(Db->EnsureImageInDB(item).Value()); // no thumbnail, still catalogued
    EXPECT_GT(item.ImageID, 0);
    EXPECT_GT(item.FolderID, 0);
    item.Rating = 5;
    item.Color = 3;
    // 6 GiB is too large for 32 bits, so the size must be kept as a 64-bit value all the way.
    item.Size = int64_t(6) << 30; // beyond 32 bits
    EXPECT_TRUE(Db->UpdateImage(item, true).Ok());
    auto back = Db->LoadImageItemByID(item.ImageID, false).Value();
    EXPECT_EQ(back->Rating, 5);
    EXPECT_EQ(back->Color, 3);
    EXPECT_EQ(back->Size, int64_t(6) << 30);
    EXPECT_EQ(back->Modified, 45001.000000123456); // full precision
}

TEST_F(DatabaseTest, CategoryLabelsAreMadeUniqueAmongSiblings)
{
    const int parent = Db->AddCategory("Holidays", -1, 0).Value();
    const int other = Db->AddCategory("Other", -1, 0).Value();
    EXPECT_TRUE(Host.TagDict.at(parent)->IsRoot);
    const int t0 = Db->AddCategory("Trips", parent, 0).Value();
    // Repeating a label under the same parent appends " 1", then " 2". Under another parent the
    // plain label is free again.
    const int t1 = Db->AddCategory("Trips", parent, 0).Value();
    const int t2 = Db->AddCategory("Trips", parent, 0).Value();
    const int t3 = Db->AddCategory("Trips", other, 0).Value();
    EXPECT_EQ(Host.TagDict.at(t0)->Label, "Trips");
    EXPECT_EQ(Host.TagDict.at(t1)->Label, "Trips 1");
    EXPECT_EQ(Host.TagDict.at(t2)->Label, "Trips 2");
    EXPECT_EQ(Host.TagDict.at(t3)->Label, "Trips");
    // IsRoot holds only for top-level categories, those with parent -1.
    EXPECT_FALSE(Host.TagDict.at(t3)->IsRoot);
    // Six categories in all: two at the top level and four named Trips.
    EXPECT_EQ(Host.TagList.size(), 6u);
}

TEST_F(DatabaseTest, DeleteCategoryReparentsOrRemovesTheWholeSubtree)
{
    auto img = SaveNew("d/x.jpg");
    const int root = Db->AddCategory("Root", -1, 0).Value();
    const int c1 = Db->AddCategory("C1", root, 0).Value();
    const int c2 = Db->AddCategory("C2", root, 0).Value();
    const int g1 = Db->AddCategory("G1", c1, 0).Value();
    const int gg = Db->AddCategory("GG", g1, 0).Value();
    // All five categories are given to the image, so the test can count which assignments a delete
    // removes.
    for (int t : {root, c1, c2, g1, gg})
        MainDB(*Db).Exec(FormatSQL("INSERT INTO TagsTree(ImageID, TagID) VALUES(%d, %d)", img->ImageID, t));

    // Without children: the direct children move to the top level and keep their assignments.
    TCategory* c = Host.TagDict.at(root);
    // DeleteCategory takes the pointer by reference and sets it to null. The host is told once,
    // through its count of category changes.
    EXPECT_TRUE(Db->DeleteCategory(c, false).Ok());
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(Host.TagDict.count(root), 0u);
    EXPECT_EQ(Host.TagDict.at(c1)->ParentID, -1);
    EXPECT_EQ(Host.TagDict.at(c2)->ParentID, -1);
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM Tags WHERE ParentID=-1"), 2);
    // Of the five assignments, only root's is gone, leaving four.
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM TagsTree"), 4);
    EXPECT_EQ(Host.CategoriesChangedCount, 1);

    // With children: the subtree goes to the bottom, rows, assignments and objects.
    c = Host.TagDict.at(c1);
    // c1's subtree is c1, g1 and gg. Only c2 remains, with one Tags row and one assignment, and
    // the host's list and dict shrink to match.
    EXPECT_TRUE(Db->DeleteCategory(c, true).Ok());
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM Tags"), 1);
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM TagsTree"), 1);
    EXPECT_EQ(Host.TagList.size(), 1u);
    EXPECT_EQ(Host.TagDict.size(), 1u);
    EXPECT_EQ(Host.TagDict.count(c2), 1u);

    // RefreshImageTags reloads the image's category list; true means the image was found.
    ASSERT_TRUE(Db->RefreshImageTags(*img).Value());
    EXPECT_EQ(*img->Categories, std::vector<int>{c2});
    TImageItem uncatalogued;
    // An item with no ImageID gives false.
    EXPECT_FALSE(Db->RefreshImageTags(uncatalogued).Value());
}

TEST_F(DatabaseTest, TriggersCleanUpImageAndChildRows)
{
    auto img = SaveNew("t/x.jpg");
    MainDB(*Db).Exec("INSERT INTO Tags(TagID, Label, ParentID) VALUES(1,'a',-1),(2,'b',1),(3,'c',2)");
    MainDB(*Db).Exec(FormatSQL("INSERT INTO TagsTree VALUES(%d, 1)", img->ImageID));
    // The delete_cat trigger deletes tag 2, the child of tag 1. Deleting tag 2 does not fire the
    // trigger again, since SQLite runs triggers recursively only when that is turned on.
    MainDB(*Db).Exec("DELETE FROM Tags WHERE TagID=1");
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM Tags"), 1); // grandchild stays
    // delete_file clears TagsTree and ImagesInfo in the same file. The thumbnail store is a
    // separate file, so its Datas row remains.
    MainDB(*Db).Exec(FormatSQL("DELETE FROM Images WHERE ImageID=%d", img->ImageID));
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM TagsTree"), 0);
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM ImagesInfo"), 0);
    EXPECT_EQ(Count(ThumbsDB(*Db), "SELECT COUNT(*) FROM Datas"), 1);
}

TEST_F(DatabaseTest, CategoryFlagsAreWrittenWhenChanged)
{
    const int a = Db->AddCategory("A", -1, 0).Value();
    const int b = Db->AddCategory("B", -1, 0).Value();
    // Only CurrentFlags is set. Saving writes it to a's Flags column and copies it into Flags; b's
    // row stays 0.
    Host.TagDict.at(a)->CurrentFlags = 1;
    EXPECT_TRUE(Db->SaveCategoryFlags(Host.TagList).Ok());
    EXPECT_EQ(Count(MainDB(*Db), "SELECT Flags FROM Tags WHERE TagID=?", a), 1);
    EXPECT_EQ(Count(MainDB(*Db), "SELECT Flags FROM Tags WHERE TagID=?", b), 0);
    EXPECT_EQ(Host.TagDict.at(a)->Flags, 1);
}

} // namespace

namespace {

TEST_F(DatabaseTest, QueryBindsItsValuesAndKeepsTheRowOpen)
{
    auto item = SaveNew("q/it\"s.jpg", true, 4, 0);
    TSQLiteStatement st;
    // Query binds the extra arguments to the placeholders in order, steps once and leaves the
    // statement on the first row for reading; it returns false when no row matches.
    ASSERT_TRUE(TCatalogueTestAccess::Query(MainDB(*Db),
                                            "SELECT ImageID, Rating FROM Images WHERE Filename=? AND FolderID=?", st,
                                            std::string("it\"s.jpg"), item->FolderID));
    EXPECT_EQ(st.ColumnInt(0), item->ImageID);
    EXPECT_EQ(st.ColumnInt(1), 4);
    // The literal text "Filename" must be bound as a value, not taken as the column name, so no
    // row is found.
    EXPECT_FALSE(TCatalogueTestAccess::Query(MainDB(*Db), "SELECT ImageID FROM Images WHERE Filename=?", st,
                                             std::string("Filename")));
    EXPECT_TRUE(QueryExists(ThumbsDB(*Db), "SELECT 1 FROM Datas WHERE ImageID=?", item->ImageID));
    EXPECT_FALSE(QueryExists(ThumbsDB(*Db), "SELECT 1 FROM Datas WHERE ImageID=?", item->ImageID + 1));
    // A statement that fails to prepare, such as one naming an unknown table, makes QueryExists
    // throw ESQLiteError rather than return false.
    EXPECT_THROW(QueryExists(MainDB(*Db), "SELECT nothing FROM nowhere"), ESQLiteError);
}

} // namespace

namespace {

TEST_F(DatabaseTest, CategoryAssignmentsOfAnImageChangeOneRowEach)
{
    auto a = SaveNew("c/a.jpg");
    auto b = SaveNew("c/b.jpg");
    const int t1 = Db->AddCategory("One", -1, 0).Value();
    const int t2 = Db->AddCategory("Two", -1, 0).Value();
    struct Step {
        int Tag;
        bool Assign;
        bool Changed;
        bool HasAfter;
    };
    // Each step gives a tag, assign or remove, whether the call should report a change, and
    // whether a has any category afterwards. Repeating an assignment or a removal changes nothing
    // and gives false.
    const Step steps[] = {
        {t1, true, true, true},    {t1, true, false, true},  {t2, true, true, true},
        {t1, false, true, true},   {t1, false, false, true}, {t2, false, true, false},
        {t2, false, false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "tag " << s.Tag << (s.Assign ? " assign" : " remove"));
        EXPECT_EQ(Db->SetImageCategory(a->ImageID, s.Tag, s.Assign).Value(), s.Changed);
        EXPECT_EQ(Db->ImageHasCategories(a->ImageID).Value(), s.HasAfter);
        // b's assignments stay empty however a's change.
        EXPECT_FALSE(Db->ImageHasCategories(b->ImageID).Value());
    }

    // A copy adds what the target lacks and keeps what it had once.
    ASSERT_TRUE(Db->SetImageCategory(a->ImageID, t1, true).Value());
    ASSERT_TRUE(Db->SetImageCategory(a->ImageID, t2, true).Value());
    ASSERT_TRUE(Db->SetImageCategory(b->ImageID, t2, true).Value());
    // b already had t2. After the copy it has t1 and t2 once each, and a still has its two rows.
    EXPECT_TRUE(Db->CopyImageCategories(a->ImageID, b->ImageID).Ok());
    ASSERT_TRUE(Db->RefreshImageTags(*b).Value());
    std::vector<int> got = *b->Categories;
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int>{std::min(t1, t2), std::max(t1, t2)}));
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM TagsTree WHERE ImageID=?", a->ImageID), 2);
}

TEST_F(DatabaseTest, StoredHashAndThumbnailAreReadWithoutTheHost)
{
    auto withThumb = SaveNew("h/a.jpg");
    auto without = SaveNew("h/b.jpg", false);
    // Saving with a thumbnail stores a nonzero hash, which StoredHash reads back. Images without a
    // thumbnail, and IDs with no row, give 0.
    ASSERT_NE(withThumb->Hash, 0);
    EXPECT_EQ(Db->StoredHash(withThumb->ImageID).Value(), withThumb->Hash);
    EXPECT_EQ(Db->StoredHash(without->ImageID).Value(), 0);
    EXPECT_EQ(Db->StoredHash(987654).Value(), 0);

    auto back = Db->LoadImageItemByID(withThumb->ImageID, true).Value();
    ASSERT_TRUE(back && back->HasThumbnail());
    EXPECT_EQ(back->Hash, withThumb->Hash);
    auto byName = Db->LoadImageItem(Path("h/a.jpg"), true).Value();
    ASSERT_TRUE(byName);
    EXPECT_TRUE(byName->HasThumbnail());

    // A damaged blob counts as no thumbnail: the item asks for a new one.
    ThumbsDB(*Db).Exec(FormatSQL("UPDATE Datas SET Data=X'00112233' WHERE ImageID=%d", withThumb->ImageID));
    back = Db->LoadImageItemByID(withThumb->ImageID, true).Value();
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->HasThumbnail());
    EXPECT_TRUE(back->NeedsThumb);
}

} // namespace
