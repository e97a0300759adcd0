// No catalogue operation may leave a read open on its connections once it has returned: an open
// read holds its snapshot of the file, so no checkpoint can copy the write-ahead log past it (the
// log grows for good; with a rollback journal another connection cannot even commit), and VACUUM
// or a backup sees statements in progress.
#include "CatalogueTestHost.h"
#include "CatalogueTestAccess.h"

#include <sqlite3.h>

#include <functional>

namespace {

// The SQL of every statement of the connection that is part-way through its result.
std::vector<std::string> BusyStatements(TSQLiteDatabase& Db)
{
    std::vector<std::string> busy;
    for (sqlite3_stmt* s = sqlite3_next_stmt(Db.Handle(), nullptr); s; s = sqlite3_next_stmt(Db.Handle(), s))
        if (sqlite3_stmt_busy(s))
            busy.emplace_back(sqlite3_sql(s));
    return busy;
}

// Commits Write through a connection of its own to File, then checkpoints the file's whole log;
// empty when both went through, else the error.
std::string WriteFromSecondConnection(const QString& File, const char* Write)
{
    TSQLiteDatabase other(QFile::encodeName(File).toStdString(), TSQLiteDatabase::TOpenMode::ReadWrite);
    // The manager's own checkpointer may be at work for a moment; a read left open never ends.
    sqlite3_busy_timeout(other.Handle(), 2000);
    try {
        other.Exec("BEGIN IMMEDIATE");
        other.Exec(Write);
        other.Exec("COMMIT");
        TSQLiteStatement checkpoint = other.Prepare("PRAGMA wal_checkpoint(TRUNCATE)");
        if (!checkpoint.Step() || checkpoint.ColumnInt(0) != 0)
            return "database is locked: the log cannot be checkpointed to its end";
        return {};
    } catch (const ESQLiteError& e) {
        const std::string message = e.what();
        try {
            if (other.InTransaction())
                other.Exec("ROLLBACK");
        } catch (const ESQLiteError&) {}
        return message;
    }
}

// A row written and taken away again: the commit needs the file's exclusive lock all the same.
constexpr const char* CatalogueWrite =
    "INSERT INTO DBInfo(Version) VALUES('probe'); DELETE FROM DBInfo WHERE Version='probe'";
constexpr const char* ThumbsWrite = "INSERT INTO DatasExtra(ImageID, FolderID, Created, Size, Hash) "
                                    "VALUES(-1, 0, 0, 0, 0); DELETE FROM DatasExtra WHERE ImageID=-1";

// A catalogue with two folders, thumbnails, hashes, a category and a sort mode.
class LocksTest : public CatalogueFixture {
protected:
    std::unique_ptr<TImageItem> A, B, C;
    int Tag = 0;

    void SetUp() override
    {
        CatalogueFixture::SetUp();
        A = SaveNew("f/a.jpg", true, 3, 1);
        B = SaveNew("f/b.jpg");
        C = SaveNew("g/c.jpg", false);
        Tag = Db->AddCategory("T", -1, 0).Value();
        MainDB(*Db).Exec(FormatSQL("INSERT INTO TagsTree(ImageID, TagID) VALUES(%d, %d), (%d, %d)", A->ImageID, Tag,
                                   B->ImageID, Tag));
        EXPECT_TRUE(Db->SetFolderSortMode(A->FolderID, 2).Ok());
    }

    // Both connections are idle and another connection can write to both files.
    void ExpectNothingHeld()
    {
        EXPECT_EQ(BusyStatements(MainDB(*Db)), std::vector<std::string>{});
        EXPECT_EQ(BusyStatements(ThumbsDB(*Db)), std::vector<std::string>{});
        EXPECT_FALSE(MainDB(*Db).InTransaction());
        EXPECT_FALSE(ThumbsDB(*Db).InTransaction());
        EXPECT_EQ(WriteFromSecondConnection(Db->DatabaseFile, CatalogueWrite), "");
        EXPECT_EQ(WriteFromSecondConnection(Db->ThumbsFile, ThumbsWrite), "");
    }
};

TEST_F(LocksTest, TheProbeSeesAReadLeftOpen)
{
    // What the table below relies on: a statement sitting on a row blocks the other connection.
    {
        TSQLiteStatement st = MainDB(*Db).Prepare("SELECT FolderID FROM Folders LIMIT 1");
        ASSERT_TRUE(st.Step());
        EXPECT_EQ(BusyStatements(MainDB(*Db)).size(), 1u);
        EXPECT_NE(WriteFromSecondConnection(Db->DatabaseFile, CatalogueWrite).find("database is locked"),
                  std::string::npos);
        EXPECT_EQ(WriteFromSecondConnection(Db->ThumbsFile, ThumbsWrite), "");
    }
    {
        TSQLiteStatement st = ThumbsDB(*Db).Prepare("SELECT ImageID FROM Datas");
        ASSERT_TRUE(st.Step());
        EXPECT_NE(WriteFromSecondConnection(Db->ThumbsFile, ThumbsWrite).find("database is locked"), std::string::npos);
    }
    ExpectNothingHeld();
}

TEST_F(LocksTest, NoOperationLeavesAReadOpen)
{
    const QString folderF = CatalogueFolder(Path("f"));
    struct TOperation {
        const char* What;
        std::function<void()> Run;
    };
    const TOperation operations[] = {
        {"folder look-up", [&] { EXPECT_EQ(Db->FindFolderID(folderF).Value(), A->FolderID); }},
        {"folder look-up that creates nothing", [&] { EXPECT_EQ(Db->GetOrCreateFolderID(folderF).Value(), A->FolderID); }},
        {"new folder", [&] { EXPECT_GT(Db->GetOrCreateFolderID(Path("new/")).Value(), 0); }},
        {"folder path", [&] { EXPECT_EQ(Db->GetFolderPath(A->FolderID).Value(), folderF); }},
        {"sort mode", [&] { EXPECT_EQ(Db->GetFolderSortMode(A->FolderID).Value(), 2); }},
        {"image look-up", [&] { EXPECT_EQ(Db->GetImageID(Path("f/a.jpg")).Value(), A->ImageID); }},
        {"image look-up in a known folder",
         [&] { EXPECT_EQ(Db->GetImageID(Path("f/b.jpg"), B->FolderID).Value(), B->ImageID); }},
        {"image item by name",
         [&] {
             auto item = Db->LoadImageItem(Path("f/a.jpg"), false).Value();
             ASSERT_TRUE(item);
             EXPECT_EQ(item->Rating, 3);
         }},
        {"image item by name with its thumbnail",
         [&] {
             auto item = Db->LoadImageItem(Path("f/a.jpg"), true).Value();
             ASSERT_TRUE(item);
             EXPECT_TRUE(item->HasThumbnail());
         }},
        {"image item by ID with its thumbnail",
         [&] {
             auto item = Db->LoadImageItemByID(B->ImageID, true).Value();
             ASSERT_TRUE(item);
             EXPECT_TRUE(item->HasThumbnail());
         }},
        {"image item by ID without details",
         [&] {
             auto item = Db->LoadImageItemByID(C->ImageID, false).Value();
             ASSERT_TRUE(item);
             EXPECT_EQ(item->Width, 640);
         }},
        {"stored thumbnail and hash",
         [&] {
             TImageItem item;
             item.ImageID = A->ImageID;
             EXPECT_TRUE(Db->ReadStoredThumbnail(item).Value());
             EXPECT_EQ(item.Hash, A->Hash);
         }},
        {"no stored thumbnail",
         [&] {
             TImageItem item;
             item.ImageID = C->ImageID;
             EXPECT_FALSE(Db->ReadStoredThumbnail(item).Value());
         }},
        {"categories of an image",
         [&] {
             ASSERT_TRUE(Db->RefreshImageTags(*A).Value());
             EXPECT_EQ(*A->Categories, std::vector<int>{Tag});
         }},
        {"category list",
         [&] {
             TCategoryList list;
             TCategoryDict dict;
             EXPECT_TRUE(Db->LoadCategories(list, dict).Ok());
             EXPECT_EQ(list.size(), 1u);
         }},
        {"new category with a taken label", [&] { EXPECT_GT(Db->AddCategory("T", -1, 0).Value(), 0); }},
        {"folder read", [&] { EXPECT_EQ(Db->LoadFolderItems(A->FolderID, folderF).Value().size(), 2u); }},
        {"find similar",
         [&] {
             TSQLiteStatement st;
             ASSERT_TRUE(TCatalogueTestAccess::Query(
                 ThumbsDB(*Db), "SELECT ImageID FROM DatasExtra WHERE HAMMING_DISTANCE(Hash, ?) < 10", st, A->Hash));
             EXPECT_TRUE(st.ColumnInt(0) == A->ImageID || st.ColumnInt(0) == B->ImageID);
         }},
        {"catalogued check", [&] { EXPECT_TRUE(Db->EnsureImageInDB(*A).Value()); }},
        {"image row written", [&] { EXPECT_TRUE(Db->UpdateImage(*B, true).Ok()); }},
        {"known image saved again",
         [&] {
             A->FolderID = 0; // looked up again from its path
             EXPECT_EQ(TThumbCacheManager(*Db, Host).SaveThumbnail(*A, 0).Value(), A->ImageID);
         }},
        {"record copied", [&] { EXPECT_GT(Db->CopyImageRecord(*B, Path("g/")).Value(), 0); }},
        {"import",
         [&] {
             const QString other = Path("XnView.db");
             {
                 TSQLiteDatabase x(QFile::encodeName(other).toStdString());
                 x.Exec("CREATE TABLE Folders(FolderID INTEGER PRIMARY KEY, Pathname TEXT);"
                        "CREATE TABLE Images(ImageID INTEGER PRIMARY KEY, FolderID INTEGER, Filename TEXT, Size "
                        "INTEGER, Rating INTEGER, Color INTEGER);"
                        "CREATE TABLE Tags(TagID INTEGER PRIMARY KEY, Label TEXT, ParentID INTEGER);"
                        "CREATE TABLE TagsTree(ImageID INTEGER, TagID INTEGER)");
                 x.Prepare("INSERT INTO Folders VALUES(1, ?)").BindAll(folderF.toStdString()).Execute();
                 x.Exec("INSERT INTO Images VALUES(1, 1, 'a.jpg', 200, 5, 2)");
             }
             EXPECT_TRUE(Db->ImportDatabase(other, true, true, true, true, false));
             EXPECT_EQ(Db->LoadImageItemByID(A->ImageID, false).Value()->Rating, 5);
         }},
    };
    for (const TOperation& op : operations) {
        SCOPED_TRACE(op.What);
        op.Run();
        ExpectNothingHeld();
    }
    // The files can still be compacted: VACUUM refuses while a statement is in progress.
    EXPECT_TRUE(Db->Compact().Ok());
}

} // namespace
