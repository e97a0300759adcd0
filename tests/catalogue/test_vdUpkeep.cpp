/*
 * Tests the catalogue's upkeep of image records: copying, moving, renaming and deleting them,
 * relocating folder trees, listing folders, compacting, and backing up the two database files.
 * UpkeepRows gives the tests two helpers. Tagged saves an image with rating 4, colour 2 and two
 * tags. Rows reads one image's rows from the main tables (Images, ImagesInfo, TagsTree) and the
 * thumbnail tables (Datas, DatasExtra). StaleRows adds an image whose file has been removed from
 * disk. Each test checks the catalogue's own loaders against direct SQL counts on both
 * connections.
 */
#include "CatalogueTestHost.h"
#include "FileNameCodec.h"
#include "CatalogueTestAccess.h"

#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using UpkeepTest = CatalogueFixture;

// Rows of every table that belong to one image.
struct TRows {
    // DatasFolder and ExtraFolder are not counts: they hold the FolderID that Count reads from the
    // image's thumbnail row, so tests compare them with folder IDs.
    int64_t Images, Info, Tags, Datas, Extra, DatasFolder, ExtraFolder;
};

class UpkeepRows : public CatalogueFixture {
protected:
    // The queries are split across two connections because image rows live in MainDB and thumbnail
    // rows in ThumbsDB; a record operation has to keep both in step.
    TRows Rows(int ImageID)
    {
        return {Count(MainDB(*Db), "SELECT COUNT(*) FROM Images WHERE ImageID=?", ImageID),
                Count(MainDB(*Db), "SELECT COUNT(*) FROM ImagesInfo WHERE ImageID=?", ImageID),
                Count(MainDB(*Db), "SELECT COUNT(*) FROM TagsTree WHERE ImageID=?", ImageID),
                Count(ThumbsDB(*Db), "SELECT COUNT(*) FROM Datas WHERE ImageID=?", ImageID),
                Count(ThumbsDB(*Db), "SELECT COUNT(*) FROM DatasExtra WHERE ImageID=?", ImageID),
                Count(ThumbsDB(*Db), "SELECT FolderID FROM Datas WHERE ImageID=?", ImageID),
                Count(ThumbsDB(*Db), "SELECT FolderID FROM DatasExtra WHERE ImageID=?", ImageID)};
    }
    std::unique_ptr<TImageItem> Tagged(const QString& Rel)
    {
        // Rating 4 and colour 2 are set here so that copies and moves can be checked for carrying
        // them over.
        auto item = SaveNew(Rel, true, 4, 2);
        for (const char* l : {"A", "B"}) {
            // Putting the image ID into the category name gives each tagged image its own two
            // categories, so every image counts exactly 2 TagsTree rows.
            const int t = Db->AddCategory(l + QString::number(item->ImageID), -1, 0).Value();
            MainDB(*Db).Exec(FormatSQL("INSERT INTO TagsTree(ImageID, TagID) VALUES(%d, %d)", item->ImageID, t));
        }
        return item;
    }
};

TEST_F(UpkeepRows, CopyImageRecordCopiesEveryTableUnderTheNewID)
{
    auto item = Tagged("src/x.jpg");
    // A target ending in "/" names only a folder, so the copy keeps the source's file name, x.jpg.
    const int newID = Db->CopyImageRecord(*item, Path("dst/")).Value();
    // The copy is a new Images row with an ID above the source's, not an update of the source.
    ASSERT_GT(newID, item->ImageID);
    // The copy creates the target folder's row, so the folder must exist in the catalogue
    // afterwards.
    const int dstFolder = Db->FindFolderID(Path("dst/")).Value();
    ASSERT_GT(dstFolder, 0);
    TRows r = Rows(newID);
    EXPECT_EQ(r.Images, 1);
    EXPECT_EQ(r.Info, 1);
    EXPECT_EQ(r.Tags, 2);
    EXPECT_EQ(r.Datas, 1);
    EXPECT_EQ(r.Extra, 1);
    EXPECT_EQ(r.DatasFolder, dstFolder); // thumbnail rows follow the copy
    EXPECT_EQ(r.ExtraFolder, dstFolder);
    auto copy = Db->LoadImageItemByID(newID, true).Value();
    EXPECT_EQ(copy->Name, "x.jpg");
    EXPECT_EQ(copy->FileName, CatalogueForm(Path("dst/x.jpg")));
    EXPECT_EQ(copy->Rating, 4);
    EXPECT_EQ(copy->Color, 2);
    EXPECT_EQ(copy->Size, 200);
    // The content hash is carried over rather than recomputed, since both records describe the
    // same bytes.
    EXPECT_EQ(copy->Hash, item->Hash);
    EXPECT_EQ(Rows(item->ImageID).Tags, 2); // the source keeps its rows

    // A full target path gives the copy its own name.
    const int renamed = Db->CopyImageRecord(*item, Path("dst/y.jpg")).Value();
    EXPECT_EQ(Db->LoadImageItemByID(renamed, false).Value()->Name, "y.jpg");

    TImageItem loose;
    // An item that was never saved has no row to copy, and the call reports -1 instead of an
    // error.
    EXPECT_EQ(Db->CopyImageRecord(loose, Path("dst/")).Value(), -1);
}

TEST_F(UpkeepRows, FailedCopyLeavesNothingAndTheNextCopyWorks)
{
    auto item = Tagged("src/x.jpg");
    const int first = Db->CopyImageRecord(*item, Path("dst/")).Value();
    ASSERT_GT(first, 0);
    // These totals are taken after the first copy; the later steps must leave every one of them
    // unchanged.
    const int64_t images = Count(MainDB(*Db), "SELECT COUNT(*) FROM Images");
    const int64_t tags = Count(MainDB(*Db), "SELECT COUNT(*) FROM TagsTree");
    const int64_t datas = Count(ThumbsDB(*Db), "SELECT COUNT(*) FROM Datas");
    const int64_t folders = Count(MainDB(*Db), "SELECT COUNT(*) FROM Folders");
    // Copying onto a name that already has a row: that row is stale (a copy never replaces a
    // file) and gives way instead of failing on the unique key.
    const int second = Db->CopyImageRecord(*item, Path("dst/")).Value();
    // The stale row at dst/x.jpg is dropped, and the new row takes a higher ID. The Images total
    // stays the same because one row leaves as one arrives.
    EXPECT_GT(second, first);
    EXPECT_EQ(Rows(first).Images, 0);
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM Images"), images);
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM TagsTree"), tags);
    // A failure late in the copy (the thumbnail store refuses) undoes the catalogue part too.
    ThumbsDB(*Db).Exec(
        "CREATE TRIGGER no_copy BEFORE INSERT ON DatasExtra BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
    const TResult<int> refused = Db->CopyImageRecord(*item, Path("third/"));
    ASSERT_FALSE(refused);
    // The SQLite error raised by the trigger reaches the caller through the result's Cause.
    EXPECT_TRUE(refused.Error().Cause.contains("disk says no")) << refused.Error().Cause.toStdString();
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM Images"), images);
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM TagsTree"), tags);
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM Folders"), folders);
    EXPECT_EQ(Count(ThumbsDB(*Db), "SELECT COUNT(*) FROM Datas"), datas);
    // Neither connection may be left inside a transaction, or the next operation would run inside
    // the rolled-back one.
    EXPECT_FALSE(MainDB(*Db).InTransaction());
    EXPECT_FALSE(ThumbsDB(*Db).InTransaction());
    ThumbsDB(*Db).Exec("DROP TRIGGER no_copy");
    // The same target now succeeds, which shows the refused attempt left no row at third/x.jpg to
    // clash with.
    const int id = Db->CopyImageRecord(*item, Path("third/")).Value();
    EXPECT_GT(id, 0);
    EXPECT_EQ(Rows(id).Tags, 2);
}

TEST_F(UpkeepRows, MoveUpdatesFolderAndThumbnailRowsAndRenameWithinFolder)
{
    auto item = Tagged("m/x.jpg");
    const int id = item->ImageID;
    // A full path both moves the image and renames it, while keeping its ImageID.
    EXPECT_TRUE(Db->MoveImageRecord(*item, Path("n/z.jpg")).Ok());
    const int n = Db->FindFolderID(Path("n/")).Value();
    ASSERT_GT(n, 0);
    // The item passed in is updated in place, so callers holding it see the new folder and name
    // without reloading.
    EXPECT_EQ(item->FolderID, n);
    EXPECT_EQ(item->Name, "z.jpg");
    EXPECT_EQ(item->FileName, CatalogueForm(Path("n/z.jpg")));
    EXPECT_EQ(item->ImageID, id);
    TRows r = Rows(id);
    // The thumbnail rows' FolderID follows the move. This is why deleting folder m/ later leaves
    // them alone.
    EXPECT_EQ(r.DatasFolder, n);
    EXPECT_EQ(r.ExtraFolder, n);
    EXPECT_EQ(r.Tags, 2);
    auto back = Db->LoadImageItemByID(id, false).Value();
    EXPECT_EQ(back->FileName, CatalogueForm(Path("n/z.jpg")));

    EXPECT_TRUE(Db->MoveImageRecord(*item, Path("n/w.jpg")).Ok()); // same folder: a rename
    EXPECT_EQ(Db->LoadImageItemByID(id, false).Value()->Name, "w.jpg");
    EXPECT_EQ(item->FolderID, n);

    // Deleting the old folder's records no longer touches the moved image's thumbnails.
    EXPECT_TRUE(Db->DeleteFolder(Db->FindFolderID(Path("m/")).Value()).Ok());
    EXPECT_EQ(Rows(id).Datas, 1);
}

TEST_F(UpkeepRows, RenameFollowsTheExtensionIntoTheFlags)
{
    auto item = SaveNew("r/photo.jpg");
    const int id = item->ImageID;
    auto flags = [&] { return Count(MainDB(*Db), "SELECT Flags FROM ImagesInfo WHERE ImageID=?", id); };
    // Flags read 0 while the name's extension matches the file's content.
    EXPECT_EQ(flags(), 0);
    EXPECT_TRUE(Db->RenameImageRecord(*item, "photo.png").Ok());
    EXPECT_FALSE(item->ExtensionMatches);
    EXPECT_EQ(item->FileName, CatalogueForm(Path("r/photo.png")));
    // Renaming to .png makes the extension disagree with the content: ExtensionMatches clears and
    // Flags becomes 2.
    EXPECT_EQ(flags(), 2);
    EXPECT_TRUE(Db->RenameImageRecord(*item, "photo.jpeg").Ok());
    // .jpeg is accepted as matching the same content as .jpg, so the flag goes back to 0.
    EXPECT_TRUE(item->ExtensionMatches);
    EXPECT_EQ(flags(), 0);
    EXPECT_EQ(Db->LoadImageItemByID(id, false).Value()->Name, "photo.jpeg");
    // A rename updates the existing row and never adds one.
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM Images"), 1);
}

TEST_F(UpkeepRows, DeleteImageAndFolderRemoveEveryRow)
{
    auto a = Tagged("del/a.jpg");
    auto b = Tagged("del/b.jpg");
    auto keep = Tagged("keep/c.jpg");
    // DeleteImage takes a pointer; a null pointer is tried at the end of this test.
    EXPECT_TRUE(Db->DeleteImage(a.get()).Ok());
    TRows r = Rows(a->ImageID);
    EXPECT_EQ(r.Images + r.Info + r.Tags + r.Datas + r.Extra, 0);
    EXPECT_NE(a->ImageID, 0); // the item keeps its fields

    const int folder = b->FolderID;
    EXPECT_TRUE(Db->DeleteFolder(folder).Ok());
    r = Rows(b->ImageID);
    EXPECT_EQ(r.Images + r.Info + r.Tags + r.Datas + r.Extra, 0);
    EXPECT_EQ(Db->FindFolderID(Path("del/")).Value(), 0);
    r = Rows(keep->ImageID);
    // The untouched image keeps one row in each table plus its two tags.
    EXPECT_EQ(r.Images + r.Info + r.Tags + r.Datas + r.Extra, 1 + 1 + 2 + 1 + 1);
    // Folder ID 0 and a null image are both accepted and do nothing.
    EXPECT_TRUE(Db->DeleteFolder(0).Ok());
    EXPECT_TRUE(Db->DeleteImage(nullptr).Ok());
}

TEST_F(UpkeepTest, RelocationReplacesOnlyThePrefix)
{
    const char* folders[] = {"/old/", "/old/a/", "/old/b/", "/older/", "/x/old/", "/Old/"};
    for (const char* f : folders)
        EXPECT_TRUE(Db->GetOrCreateFolderID(f).Ok());
    const int oldB = Db->FindFolderID("/old/b/").Value();
    // The prefix is matched only at a folder boundary. "/older/" and "/x/old/" keep their paths,
    // and "/Old/" differs in case, so it is not matched either.
    ASSERT_TRUE(Db->RenameFolders("/old", "/New/").Ok());
    TFolderList list;
    EXPECT_TRUE(Db->FillFolderList(list).Ok());
    std::vector<QString> paths;
    for (auto& [p, info] : list)
        paths.push_back(p);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<QString>{"/New/", "/New/a/", "/New/b/", "/Old/", "/older/", "/x/old/"}));
    // The folder keeps its ID; only the stored path text changes.
    EXPECT_EQ(Db->GetFolderPath(oldB).Value(), "/New/b/");
    // Into its own subfolder: the folders trade places within the moving tree.
    ASSERT_TRUE(Db->RenameFolders("/New/", "/New/a/").Ok());
    EXPECT_EQ(Db->GetFolderPath(oldB).Value(), "/New/a/b/");
}

TEST_F(UpkeepTest, RelocationOntoACataloguedFolderIsRefusedWholeWithAMessage)
{
    const int oldA = Db->GetOrCreateFolderID("/old/a/").Value();
    const int oldB = Db->GetOrCreateFolderID("/old/b/").Value();
    const int newB = Db->GetOrCreateFolderID("/New/b/").Value();
    // The target "/New/b/" is already catalogued, so moving "/old/b/" onto it would clash.
    const TStatus st = Db->RenameFolders("/old/", "/New/");
    ASSERT_FALSE(st.Ok());
    const QString error = st.Error().Message;
    // The message names both sides of the clash so the user can see which folders collide.
    EXPECT_TRUE(error.contains("/New/b/")) << error.toStdString();
    EXPECT_TRUE(error.contains("/old/b/")) << error.toStdString();
    // Nothing moved, not even the folder that had no clash.
    EXPECT_EQ(Db->GetFolderPath(oldA).Value(), "/old/a/");
    EXPECT_EQ(Db->GetFolderPath(oldB).Value(), "/old/b/");
    EXPECT_EQ(Db->GetFolderPath(newB).Value(), "/New/b/");
    // The refusal leaves no open transaction behind.
    EXPECT_FALSE(Db->InTransaction());
}

TEST_F(UpkeepTest, FolderListTellsWhichFoldersExist)
{
    // Only "exists/" has a file on disk; "gone/" is catalogued but missing.
    MakeFile("exists/f.jpg");
    const int a = Db->GetOrCreateFolderID(Path("exists/")).Value();
    const int b = Db->GetOrCreateFolderID(Path("gone/")).Value();
    TFolderList list;
    EXPECT_TRUE(Db->FillFolderList(list).Ok());
    ASSERT_EQ(list.size(), 2u);
    for (auto& [p, info] : list) {
        if (info.FolderID == a)
            EXPECT_TRUE(info.Exists) << p.toStdString();
        else {
            EXPECT_EQ(info.FolderID, b);
            EXPECT_FALSE(info.Exists);
        }
    }
    EXPECT_TRUE(Db->UpdateFolderPath(b, Path("moved")).Ok());
    // A path given without a trailing "/" is stored in the catalogue's folder form.
    EXPECT_EQ(Db->GetFolderPath(b).Value(), CatalogueFolder(Path("moved")));
    EXPECT_TRUE(Db->UpdateFolderPath(b, Path("exists/")).Ok()); // taken: nothing happens
    EXPECT_EQ(Db->GetFolderPath(b).Value(), CatalogueFolder(Path("moved")));
}

TEST_F(UpkeepTest, CompactWorksOnEmptyAndUsedDatabases)
{
    // Compacting must succeed even when the database has no rows yet.
    EXPECT_TRUE(Db->Compact().Ok());
    auto item = SaveNew("v/x.jpg");
    (void)Db->FindFolderID(Path("v/")).Value(); // leaves a cached statement that has read a row
    // The statement left open by the lookup above must not stop the compaction.
    EXPECT_TRUE(Db->Compact().Ok());
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM Images"), 1);
}

TEST_F(UpkeepTest, BackupCopiesBothFilesAndRefusesTheLiveFiles)
{
    auto item = SaveNew("b/x.jpg");
    QDir().mkpath(Path("backup"));
    ASSERT_TRUE(Db->CopyDatabasesTo(Path("backup"))); // no trailing "/"
    for (const char* f : {"backup/Vireldo.db", "backup/Thumbs.db"}) {
        // Each backup is opened read-only as its own database, which shows the copied file is a
        // complete database.
        TSQLiteDatabase copy(Path(f).toStdString(), TSQLiteDatabase::TOpenMode::ReadOnly);
        TSQLiteStatement st =
            copy.Prepare(std::string(f).find("Thumbs") != std::string::npos ? "SELECT COUNT(*) FROM Datas"
                                                                            : "SELECT COUNT(*) FROM Images");
        ASSERT_TRUE(st.Step());
        EXPECT_EQ(st.ColumnInt(0), 1) << f;
    }
    // A second backup replaces the first; no temp files are left behind.
    auto more = SaveNew("b/y.jpg");
    ASSERT_TRUE(Db->CopyDatabasesTo(Path("backup/")));
    // Only the two database files remain, so the second backup leaves no temporary file.
    EXPECT_EQ(QDir(Path("backup")).entryList(QDir::Files).size(), 2);
    {
        TSQLiteDatabase copy(Path("backup/Vireldo.db").toStdString(), TSQLiteDatabase::TOpenMode::ReadOnly);
        TSQLiteStatement st = copy.Prepare("SELECT COUNT(*) FROM Images");
        st.Step();
        EXPECT_EQ(st.ColumnInt(0), 2);
    }
    const qint64 liveSize = QFileInfo(Db->DatabaseFile).size();
    // Backing up to the folder that holds the live files is refused.
    EXPECT_FALSE(Db->CopyDatabasesTo(Dir.path())); // the live files themselves
    // The refusal must not truncate or rewrite the live database, so its size and rows are
    // checked.
    EXPECT_EQ(QFileInfo(Db->DatabaseFile).size(), liveSize);
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM Images"), 2);
    // A missing target folder is refused rather than created.
    EXPECT_FALSE(Db->CopyDatabasesTo(Path("no-such-folder")));
    {
        TCatalogueBatch batch(*Db); // changes that may still be undone are not backed up
        EXPECT_FALSE(Db->CopyDatabasesTo(Path("backup")));
    }
}

// A backup folder whose name is not UTF-8 (as the command line now hands it on) is written to.
TEST_F(UpkeepTest, BackupReachesAFolderNamedByBytesThatAreNotUtf8)
{
    auto item = SaveNew("b/x.jpg");
    // The folder name is built from raw bytes and created with mkdir, so it exists on disk under
    // exactly those bytes.
    const QByteArray folder = QFile::encodeName(Dir.path()) + "/b\xe4" "ckup\xff";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    // DecodeFileName turns the bytes into a QString. The stat calls below, on the raw byte path,
    // prove the files landed in that same folder.
    ASSERT_TRUE(Db->CopyDatabasesTo(DecodeFileName(folder)));
    for (const char* f : {"/Vireldo.db", "/Thumbs.db"}) {
        struct stat st {};
        EXPECT_EQ(::stat((folder + f).constData(), &st), 0) << f;
        EXPECT_GT(st.st_size, 0) << f;
        ::unlink((folder + f).constData());
    }
    EXPECT_EQ(::rmdir(folder.constData()), 0) << "no temp file is left behind";
}

// A row left for a file deleted behind the program's back names the target of a file operation.
class StaleRows : public UpkeepRows {
protected:
    // Saves a tagged image and removes its file from disk, leaving its catalogue rows behind.
    // Returns that image's ID.
    int Stale(const QString& Rel)
    {
        auto gone = Tagged(Rel);
        QFile::remove(Path(Rel));
        return gone->ImageID;
    }
};

TEST_F(StaleRows, CopyMoveAndRenameDropTheStaleRowFirst)
{
    struct Case {
        const char* Op;
        const char* Source;
        const char* StaleAt;
    };
    // Copy and move target another folder; rename stays in the same folder. Each target already
    // holds a stale row.
    const Case cases[] = {
        {"copy", "c1/x.jpg", "c2/x.jpg"}, {"move", "m1/x.jpg", "m2/x.jpg"}, {"rename", "r/x.jpg", "r/y.jpg"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Op);
        auto item = SaveNew(c.Source, true, 3, 1);
        const int stale = Stale(c.StaleAt);
        ASSERT_EQ(Rows(stale).Images, 1);
        const QString target = Path(c.StaleAt);
        // Move and rename keep the item's ID; only a copy produces a new one.
        int resultID = item->ImageID;
        if (QString(c.Op) == "copy")
            resultID = Db->CopyImageRecord(*item, target).Value();
        else if (QString(c.Op) == "move")
            EXPECT_TRUE(Db->MoveImageRecord(*item, target).Ok());
        else
            EXPECT_TRUE(Db->RenameImageRecord(*item, ExtractNamePart(target)).Ok());
        ASSERT_GT(resultID, 0);
        const TRows gone = Rows(stale);
        // Every row of the stale image is gone, including its tags and thumbnail rows.
        EXPECT_EQ(gone.Images + gone.Info + gone.Tags + gone.Datas + gone.Extra, 0);
        auto now = Db->LoadImageItemByID(resultID, false).Value();
        ASSERT_TRUE(now);
        EXPECT_EQ(now->FileName, CatalogueForm(target));
        EXPECT_EQ(now->Rating, 3);
        // Exactly one Images row now sits at the target folder and name, so the stale row did not
        // survive beside the new one.
        TSQLiteStatement st = MainDB(*Db).Prepare("SELECT COUNT(*) FROM Images WHERE FolderID=? AND Filename=?");
        st.BindAll(Db->FindFolderID(ExtractFolderPart(CatalogueForm(target))).Value(), ExtractNamePart(target).toStdString());
        ASSERT_TRUE(st.Step());
        EXPECT_EQ(st.ColumnInt(0), 1);
    }
    EXPECT_FALSE(Db->InTransaction());
}

TEST_F(StaleRows, RenameToItsOwnNameKeepsTheRow)
{
    auto item = SaveNew("own/x.jpg", true, 2, 0);
    // Renaming to its own name must not treat its own row as a stale one and delete it.
    EXPECT_TRUE(Db->RenameImageRecord(*item, "x.jpg").Ok());
    EXPECT_EQ(Rows(item->ImageID).Images, 1);
    EXPECT_EQ(Db->LoadImageItemByID(item->ImageID, false).Value()->Rating, 2);
}

} // namespace
