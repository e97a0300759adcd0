// The catalogue's routines never throw: a write another program's lock keeps out, or a file made
// read-only, comes back as a status whose cause is SQLite's message, and nothing of it stays.
#include "CatalogueTestHost.h"
#include "CatalogueTestAccess.h"

#include <sqlite3.h>

#include <functional>

namespace {

// Holds the write lock of a database file through a connection of its own while it lives.
class TWriteLock {
public:
    explicit TWriteLock(const QString& File)
        : db_(QFile::encodeName(File).toStdString(), TSQLiteDatabase::TOpenMode::ReadWrite)
    {
        db_.Exec("BEGIN IMMEDIATE");
    }
    ~TWriteLock() { db_.Exec("ROLLBACK"); }

private:
    TSQLiteDatabase db_;
};

class CatalogueFaceTest : public CatalogueFixture {
protected:
    std::unique_ptr<TImageItem> A, B;
    int Tag = 0;

    void SetUp() override
    {
        CatalogueFixture::SetUp();
        // A lock held elsewhere fails a write at once instead of after the checkpointer's wait.
        sqlite3_busy_timeout(MainDB(*Db).Handle(), 0);
        sqlite3_busy_timeout(ThumbsDB(*Db).Handle(), 0);
        A = SaveNew("f/a.jpg", true, 3, 1);
        B = SaveNew("f/b.jpg");
        Tag = Db->AddCategory("Trips", -1, 0).Value();
        ASSERT_TRUE(Db->SetImageCategory(A->ImageID, Tag, true).Value());
    }

    // What the writes below could change, as one text.
    std::string Snapshot()
    {
        std::string out;
        for (const char* sql :
             {"SELECT group_concat(ImageID || ':' || FolderID || ':' || Filename || ':' || Rating, ';') FROM Images",
              "SELECT group_concat(ImageID || ':' || TagID, ';') FROM TagsTree",
              "SELECT group_concat(TagID || ':' || Label || ':' || ParentID || ':' || Flags, ';') FROM Tags",
              "SELECT group_concat(FolderID || ':' || Pathname, ';') FROM Folders",
              "SELECT COUNT(*) FROM FileMoves"}) {
            TSQLiteStatement st = MainDB(*Db).Prepare(sql);
            out += (st.Step() ? st.ColumnText(0) : std::string("?")) + "\n";
        }
        TSQLiteStatement st = ThumbsDB(*Db).Prepare("SELECT group_concat(ImageID || ':' || FolderID, ';') FROM Datas");
        out += st.Step() ? st.ColumnText(0) : std::string("?");
        return out;
    }
};

struct TWrite {
    const char* What;
    std::function<TStatus()> Run;
};

TEST_F(CatalogueFaceTest, AWriteKeptOutReturnsSQLitesMessageAndChangesNothing)
{
    TCategory* trips = Host.TagDict.count(Tag) ? Host.TagDict[Tag] : nullptr;
    ASSERT_TRUE(trips);
    TImageItem fresh;
    fresh.FileName = CatalogueForm(MakeFile("g/new.jpg"));
    fresh.Name = "new.jpg";
    const TWrite writes[] = {
        {"category assigned", [&] { return Db->SetImageCategory(B->ImageID, Tag, true).Status(); }},
        {"category removed", [&] { return Db->SetImageCategory(A->ImageID, Tag, false).Status(); }},
        {"categories copied", [&] { return Db->CopyImageCategories(A->ImageID, B->ImageID); }},
        {"category made", [&] { return Db->AddCategory("People", -1, 1).Status(); }},
        {"category renamed", [&] { return Db->RenameCategory(trips, "Travels"); }},
        {"category deleted",
         [&] {
             TCategory* c = trips;
             return Db->DeleteCategory(c, true);
         }},
        {"category flags",
         [&] {
             trips->CurrentFlags = 5;
             return Db->SaveCategoryFlags(Host.TagList);
         }},
        {"rating written",
         [&] {
             B->Rating = 4;
             return Db->UpdateImage(*B, true);
         }},
        {"new image catalogued", [&] { return Db->EnsureImageInDB(fresh).Status(); }},
        {"row deleted", [&] { return Db->DeleteImage(B.get()); }},
        {"rows deleted", [&] { return Db->DeleteImagesByID({A->ImageID, B->ImageID}); }},
        {"record copied", [&] { return Db->CopyImageRecord(*A, Path("g/")).Status(); }},
        {"record moved", [&] { return Db->MoveImageRecord(*A, Path("g/a.jpg")); }},
        {"record renamed", [&] { return Db->RenameImageRecord(*A, "z.jpg"); }},
        {"file move noted",
         [&] { return Db->BeginFileMove(TFileMoveKind::Move, A->ImageID, A->FileName, Path("f/y.jpg")).Status(); }},
        {"folders relocated", [&] { return Db->RenameFolders(Path("f/"), Path("h/")); }},
    };
    const std::string before = Snapshot();
    const QString aName = A->FileName, bName = B->FileName;
    for (const TWrite& w : writes) {
        SCOPED_TRACE(w.What);
        TStatus status;
        {
            TWriteLock catalogue(Db->DatabaseFile), thumbs(Db->ThumbsFile);
            status = w.Run();
        }
        ASSERT_FALSE(status);
        EXPECT_EQ(status.Error().Message, "The catalogue could not be changed.");
        EXPECT_EQ(status.Error().Cause, "SQLite3 error: database is locked");
        EXPECT_FALSE(MainDB(*Db).InTransaction());
        EXPECT_FALSE(ThumbsDB(*Db).InTransaction());
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(A->FileName, aName);
        EXPECT_EQ(B->FileName, bName);
        EXPECT_EQ(fresh.ImageID, 0);
    }
    // The categories in memory are the catalogue's still.
    EXPECT_EQ(Host.TagDict.count(Tag), 1u);
    EXPECT_EQ(Host.TagList.size(), 1u);
    EXPECT_EQ(trips->Label, "Trips");
}

TEST_F(CatalogueFaceTest, AReadOnlyCatalogueNamesTheCause)
{
    // The connection may read but not write, as on a file the program may not write (root may
    // write any file, so the connection is told instead).
    MainDB(*Db).Exec("PRAGMA query_only = 1");
    A->Rating = 5;
    const TStatus rated = Db->UpdateImage(*A, true);
    ASSERT_FALSE(rated);
    EXPECT_TRUE(rated.Error().Cause.contains("readonly database")) << rated.Error().Cause.toStdString();
    // Reads go on.
    TImageItem item;
    item.ImageID = A->ImageID;
    EXPECT_TRUE(Db->RefreshImageTags(item).Value());
    EXPECT_EQ(*item.Categories, std::vector<int>{Tag});
}

TEST_F(CatalogueFaceTest, ABatchThatCannotBeginSaysSoAndWritesNothing)
{
    TWriteLock catalogue(Db->DatabaseFile);
    TCatalogueBatch batch(*Db);
    // The lock is taken at the first write: a batch begins, and its commit fails with the cause.
    if (TStatus begun = batch.Begun(); begun) {
        const TStatus written = Db->UpdateImage(*B, true);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.Error().Cause, "SQLite3 error: database is locked");
    } else {
        EXPECT_EQ(begun.Error().Cause, "SQLite3 error: database is locked");
        const TStatus committed = batch.Commit();
        ASSERT_FALSE(committed);
        EXPECT_EQ(committed.Error().Cause, begun.Error().Cause);
    }
}

TEST_F(CatalogueFaceTest, ClosedCatalogueIsAnErrorNotAThrow)
{
    Db->Close();
    std::unique_ptr<TImageItem> copy = B->Clone();
    TImageItem& item = *copy;
    const TStatus results[] = {
        Db->UpdateImage(item, true),
        Db->RefreshImageTags(item).Status(),
        Db->AddCategory("X", -1, 0).Status(),
        Db->DeleteImageByID(A->ImageID),
        Db->EndFileMove(1),
        TCatalogueBatch(*Db).Begun(),
    };
    for (const TStatus& s : results) {
        ASSERT_FALSE(s);
        EXPECT_TRUE(s.Error().Cause.contains("not connected")) << s.Error().Cause.toStdString();
    }
}

} // namespace
