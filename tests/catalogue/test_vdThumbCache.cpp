/*
 * Tests how TThumbCacheManager saves an item across two databases: the Images and ImagesInfo rows
 * in the catalogue, and the Datas and DatasExtra rows in the thumbnail store. Each save either
 * writes all its rows or none of them, and a failure also restores the item's IDs and flags.
 * SaveAllThumbnails stores only modified items unless forced, in chunks, and lets UI events run
 * only between those chunks' transactions. A TCatalogueBatch spans both databases until Commit. A
 * shim file layer makes one database's commit fail, to show both roll back together.
 */
#include "CatalogueTestHost.h"
#include "../platform/sqlite/ShimVfs.h"

#include "DifferenceHash.h"
#include "CatalogueTestAccess.h"

namespace {

using ThumbCacheTest = CatalogueFixture;

// The four row counts, in the order catalogue images, image info, thumbnail data, thumbnail extra.
// The defaulted == lets a single EXPECT_EQ compare all four.
struct TCounts {
    int64_t Images, Info, Datas, Extra;
    friend bool operator==(const TCounts&, const TCounts&) = default;
};

class ThumbRows : public CatalogueFixture {
protected:
    TCounts Counts()
    {
        return {Count(MainDB(*Db), "SELECT COUNT(*) FROM Images"),
                Count(MainDB(*Db), "SELECT COUNT(*) FROM ImagesInfo"),
                Count(ThumbsDB(*Db), "SELECT COUNT(*) FROM Datas"),
                Count(ThumbsDB(*Db), "SELECT COUNT(*) FROM DatasExtra")};
    }
    // Makes a real file for the path and an item that reads as modified, so any save stores its
    // thumbnail when it has one.
    std::unique_ptr<TImageItem> NewItem(const QString& Rel, std::unique_ptr<TBitmap32> Thumb)
    {
        const QString p = MakeFile(Rel);
        auto item = std::make_unique<TImageItem>();
        item->FileName = CatalogueForm(p);
        item->Name = ExtractNamePart(p);
        item->Size = 200;
        // The first save of an item records this value as DatasExtra.Created;
        // SavingAgainUpdatesAndKeepsCreated expects it to stay at 45010.25 after a later save.
        item->Modified = 45010.25;
        item->Rating = 3;
        item->Color = 5;
        item->ThumbModified = true;
        item->Thumbnail = std::move(Thumb);
        return item;
    }
};

TEST_F(ThumbRows, NewItemGetsAllFourRowsAndItsIDs)
{
    auto item = NewItem("s/a.jpg", MakeThumb());
    TThumbCacheManager cache(*Db, Host);
    // Nothing is stored yet, so there is nothing to load.
    EXPECT_FALSE(cache.LoadThumbnail(*item));
    // Folder 0 means the folder is not known, so the save looks up or catalogues "s/" itself
    // before inserting the image.
    const int id = cache.SaveThumbnail(*item, 0).Value();
    ASSERT_GT(id, 0);
    EXPECT_EQ(item->ImageID, id);
    EXPECT_EQ(item->FolderID, Db->FindFolderID(Path("s/")).Value()); // the folder was catalogued first
    EXPECT_GT(item->FolderID, 0);
    // A successful thumbnail write clears ThumbModified and fills in a non-zero hash.
    EXPECT_FALSE(item->ThumbModified);
    EXPECT_NE(item->Hash, 0);
    EXPECT_EQ(Counts(), (TCounts{1, 1, 1, 1}));
    auto back = Db->LoadImageItemByID(id, false).Value();
    EXPECT_EQ(back->Rating, 3);
    EXPECT_EQ(back->Color, 5);
    EXPECT_EQ(Count(ThumbsDB(*Db), "SELECT Hash FROM DatasExtra WHERE ImageID=?", id), item->Hash);

    // The stored JPEG reads back at the thumbnail's size and close to its pixels.
    TImageItem read;
    read.ImageID = id;
    ASSERT_TRUE(Db->ReadStoredThumbnail(read).Value());
    ASSERT_TRUE(read.HasThumbnail());
    EXPECT_EQ(read.Thumbnail->Width(), 152);
    EXPECT_EQ(read.Thumbnail->Height(), 114);
    EXPECT_EQ(read.Hash, item->Hash);
    auto orig = MakeThumb();
    // Mean absolute green difference per pixel, with integer division: 152×114 is 17328 pixels, so
    // the check passes only while the total stays under 51984.
    int64_t total = 0;
    for (int y = 0; y < 114; ++y)
        for (int x = 0; x < 152; ++x)
            total +=
                std::abs(int(GreenComponent(orig->Pixel(x, y))) - int(GreenComponent(read.Thumbnail->Pixel(x, y))));
    EXPECT_LT(total / (152 * 114), 3); // quality 95, not a different picture
}

// A second save with the now-known folder updates the existing rows instead of adding any.
TEST_F(ThumbRows, SavingAgainUpdatesAndKeepsCreated)
{
    auto item = NewItem("s/a.jpg", MakeThumb());
    TThumbCacheManager cache(*Db, Host);
    const int id = cache.SaveThumbnail(*item, 0).Value();
    // The first save's Modified, which Created must keep after the update below.
    const double created = 45010.25;
    item->Modified = 45020.75;
    // 3 << 33 is 25769803776, which does not fit in 32 bits, so the size has to round-trip as a
    // 64-bit value.
    item->Size = int64_t(3) << 33;
    item->Thumbnail = MakeThumb(152, 114, 7);
    item->Rating = 1;
    EXPECT_EQ(cache.SaveThumbnail(*item, item->FolderID).Value(), id);
    EXPECT_EQ(Counts(), (TCounts{1, 1, 1, 1}));
    TSQLiteStatement st = ThumbsDB(*Db).Prepare("SELECT Created, Size, Hash FROM DatasExtra WHERE ImageID=?");
    st.BindInt(1, id);
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.ColumnDouble(0), created);
    EXPECT_EQ(st.ColumnInt64(1), int64_t(3) << 33);
    EXPECT_EQ(st.ColumnInt64(2), item->Hash);
    auto back = Db->LoadImageItemByID(id, false).Value();
    EXPECT_EQ(back->Modified, 45020.75);
    EXPECT_EQ(back->Rating, 1);
}

// Without pixels the save returns 0 yet still gives the item an ImageID. The thumbnail store stays
// empty and ThumbModified stays set.
TEST_F(ThumbRows, NoThumbnailOrAnEmptyOneWritesOnlyTheCatalogueRows)
{
    TThumbCacheManager cache(*Db, Host);
    auto none = NewItem("s/none.jpg", nullptr);
    EXPECT_EQ(cache.SaveThumbnail(*none, 0).Value(), 0);
    EXPECT_GT(none->ImageID, 0);
    auto empty = NewItem("s/empty.jpg", std::make_unique<TBitmap32>());
    EXPECT_EQ(cache.SaveThumbnail(*empty, 0).Value(), 0);
    EXPECT_GT(empty->ImageID, 0);
    EXPECT_EQ(Counts(), (TCounts{2, 2, 0, 0}));
    EXPECT_TRUE(none->ThumbModified);
}

TEST_F(ThumbRows, NewImageNeverInheritsRowsLeftUnderItsID)
{
    // A catalogue restored from an older backup: the store still holds rows for IDs it hands out again.
    auto a = NewItem("s/a.jpg", MakeThumb());
    TThumbCacheManager cache(*Db, Host);
    const int id = cache.SaveThumbnail(*a, 0).Value();
    // Clearing sqlite_sequence resets the AUTOINCREMENT counter, so the next insert gets the same
    // ID again while Datas and DatasExtra still hold a's rows.
    MainDB(*Db).Exec("DELETE FROM Images; DELETE FROM sqlite_sequence");
    auto b = NewItem("s/b.jpg", nullptr);
    EXPECT_TRUE(cache.SaveThumbnail(*b, 0).Ok());
    ASSERT_EQ(b->ImageID, id);
    TImageItem probe;
    probe.ImageID = id;
    // b has no thumbnail, yet its save must still remove a's leftover rows under the reused ID.
    EXPECT_FALSE(Db->ReadStoredThumbnail(probe).Value());
    EXPECT_EQ(Count(ThumbsDB(*Db), "SELECT COUNT(*) FROM DatasExtra WHERE ImageID=?", id), 0);
}

// A failure in either database rolls back every row of that save and leaves the item's IDs at 0.
TEST_F(ThumbRows, CatalogueFailureUndoesTheWholeSave)
{
    TThumbCacheManager cache(*Db, Host);
    auto a = NewItem("s/a.jpg", MakeThumb());
    EXPECT_TRUE(cache.SaveThumbnail(*a, 0).Ok());
    const TCounts before = Counts();
    // The catalogue refuses a new image row, as a full disk would.
    MainDB(*Db).Exec("CREATE TRIGGER no_images BEFORE INSERT ON Images BEGIN SELECT RAISE(ABORT, 'full'); END");
    auto refused = NewItem("s/r.jpg", MakeThumb());
    const TResult<int> saved = cache.SaveThumbnail(*refused, 0);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.Error().Cause, "SQLite3 error: full");
    // The refused item keeps ImageID 0, and no row count changes.
    EXPECT_EQ(refused->ImageID, 0);
    EXPECT_EQ(Counts(), before);
    MainDB(*Db).Exec("DROP TRIGGER no_images");
    // An item of a file that has a row already (made by another program meanwhile) takes that
    // row, with its rating and colour, instead of failing on the unique name.
    MainDB(*Db).Exec(FormatSQL("UPDATE Images SET Rating=2, Color=1 WHERE ImageID=%d", a->ImageID));
    auto dup = NewItem("s/a.jpg", MakeThumb()); // same folder and name, not catalogued
    dup->Size = 321;
    // The save returns the existing ID, reads back the stored rating and colour, and writes its
    // own size of 321 into the row.
    EXPECT_EQ(cache.SaveThumbnail(*dup, 0).Value(), a->ImageID);
    EXPECT_EQ(dup->ImageID, a->ImageID);
    EXPECT_EQ(dup->Rating, 2);
    EXPECT_EQ(dup->Color, 1);
    EXPECT_EQ(Counts(), before);
    EXPECT_EQ(Db->LoadImageItemByID(a->ImageID, false).Value()->Size, 321);
    // This time the thumbnail store refuses the insert, after the catalogue side has already run.
    ThumbsDB(*Db).Exec("CREATE TRIGGER no_thumbs BEFORE INSERT ON Datas BEGIN SELECT RAISE(ABORT, 'full'); END");
    auto c = NewItem("t/c.jpg", MakeThumb()); // its folder is catalogued inside the failed save
    EXPECT_EQ(cache.SaveThumbnail(*c, 0).Error().Cause, "SQLite3 error: full");
    EXPECT_EQ(c->ImageID, 0);
    // The folder row for "t/" was created inside the failed save, so it is rolled back and the
    // item's FolderID returns to 0.
    EXPECT_EQ(c->FolderID, 0);
    EXPECT_EQ(Db->FindFolderID(Path("t/")).Value(), 0);
    EXPECT_EQ(Counts(), before); // no catalogue row without its thumbnail
}

// An item with an ID but folder 0 updates its row in place, and the save copies the row's current
// folder back to the item.
TEST_F(ThumbRows, AnItemWithoutFolderNeverMovesItsRowToFolderZero)
{
    TThumbCacheManager cache(*Db, Host);
    auto item = NewItem("s/a.jpg", MakeThumb());
    const int id = cache.SaveThumbnail(*item, 0).Value();
    const int folder = item->FolderID;
    TImageItem stray; // knows only its ID: no path, no folder
    stray.ImageID = id;
    stray.Name = "a.jpg";
    stray.Thumbnail = MakeThumb();
    EXPECT_EQ(cache.SaveThumbnail(stray, 0).Value(), id);
    EXPECT_EQ(Count(MainDB(*Db), "SELECT FolderID FROM Images WHERE ImageID=?", id), folder);
    EXPECT_EQ(Count(ThumbsDB(*Db), "SELECT FolderID FROM Datas WHERE ImageID=?", id), folder);
    EXPECT_EQ(stray.FolderID, folder);
}

TEST_F(ThumbRows, ImportedPlaceholderGetsItsHashRow)
{
    TThumbCacheManager cache(*Db, Host);
    auto item = NewItem("s/a.jpg", nullptr);
    EXPECT_TRUE(cache.SaveThumbnail(*item, 0).Ok());
    // Inserts a Datas row with NULL data and no DatasExtra row, the shape of an imported
    // placeholder.
    ThumbsDB(*Db).Exec(
        FormatSQL("INSERT INTO Datas(ImageID, FolderID, Data) VALUES (%d, %d, NULL)", item->ImageID, item->FolderID));
    TImageItem probe;
    probe.ImageID = item->ImageID;
    EXPECT_FALSE(Db->ReadStoredThumbnail(probe).Value()); // no data yet
    item->Thumbnail = MakeThumb();
    // Saving over the placeholder fills in the data and adds the hash row.
    EXPECT_EQ(cache.SaveThumbnail(*item, item->FolderID).Value(), item->ImageID);
    EXPECT_EQ(Count(ThumbsDB(*Db), "SELECT Hash FROM DatasExtra WHERE ImageID=?", item->ImageID), item->Hash);
    EXPECT_TRUE(Db->ReadStoredThumbnail(probe).Value());
}

TEST_F(ThumbRows, DamagedBlobIsNoThumbnailAndZeroHashIsComputed)
{
    TThumbCacheManager cache(*Db, Host);
    auto item = NewItem("s/a.jpg", MakeThumb());
    const int id = cache.SaveThumbnail(*item, 0).Value();
    // A stored hash of 0 makes reading recompute the hash from the decoded thumbnail.
    ThumbsDB(*Db).Exec(FormatSQL("UPDATE DatasExtra SET Hash=0 WHERE ImageID=%d", id));
    TImageItem probe;
    probe.ImageID = id;
    ASSERT_TRUE(Db->ReadStoredThumbnail(probe).Value());
    EXPECT_EQ(probe.Hash, ComputeDHash(probe.Thumbnail.get()));
    EXPECT_NE(probe.Hash, 0);

    TSQLiteStatement st = ThumbsDB(*Db).Prepare("UPDATE Datas SET Data=? WHERE ImageID=?");
    const char junk[] = "\xFF\xD8\xFF\xE0 not really a jpeg at all";
    // sizeof includes the terminating NUL, so the blob carries one byte more than the text.
    st.BindBlob(1, junk, sizeof junk).BindInt(2, id).Execute();
    TImageItem bad;
    bad.ImageID = id;
    // A blob that does not decode reads as "no thumbnail", not as an error, and leaves Thumbnail
    // null.
    EXPECT_FALSE(Db->ReadStoredThumbnail(bad).Value());
    EXPECT_FALSE(bad.Thumbnail);
}

// SaveAllThumbnails(false) skips b because it is not modified, but reports progress text for all
// three items. Passing true stores b as well.
TEST_F(ThumbRows, SaveAllStoresOnlyNewThumbnailsWithProgress)
{
    TThumbCacheManager cache(*Db, Host);
    Host.Items.push_back(NewItem("s/a.jpg", MakeThumb()));
    Host.Items.push_back(NewItem("s/b.jpg", MakeThumb()));
    Host.Items.back()->ThumbModified = false;
    Host.Items.push_back(NewItem("s/c.jpg", MakeThumb()));
    EXPECT_TRUE(cache.SaveAllThumbnails(false).Ok());
    EXPECT_EQ(Counts(), (TCounts{2, 2, 2, 2}));
    EXPECT_EQ(Host.ProgressStarted, 1);
    EXPECT_EQ(Host.ProgressFinished, 1);
    EXPECT_EQ(Host.ProgressTexts, (std::vector<QString>{"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(Host.Items[1]->ImageID, 0);
    EXPECT_TRUE(cache.SaveAllThumbnails(false).Ok()); // nothing new
    EXPECT_EQ(Counts(), (TCounts{2, 2, 2, 2}));
    EXPECT_TRUE(cache.SaveAllThumbnails(true).Ok());
    EXPECT_EQ(Counts(), (TCounts{3, 3, 3, 3}));

    // A failure part-way undoes the batch and leaves the items as they were.
    Host.Items.push_back(NewItem("s/d.jpg", MakeThumb()));
    Host.Items.push_back(NewItem("s/e.jpg", MakeThumb())); // the catalogue refuses it
    MainDB(*Db).Exec(
        "CREATE TRIGGER no_e BEFORE INSERT ON Images WHEN NEW.Filename='e.jpg' BEGIN SELECT RAISE(ABORT, 'full'); END");
    // d is saved before e in the same batch, so e's refusal also rolls back d.
    EXPECT_EQ(cache.SaveAllThumbnails(false).Error().Cause, "SQLite3 error: full");
    // Items[3] is d; its ImageID and ThumbModified are restored to their values before the batch.
    EXPECT_EQ(Host.Items[3]->ImageID, 0);
    EXPECT_TRUE(Host.Items[3]->ThumbModified);
    EXPECT_EQ(Counts(), (TCounts{3, 3, 3, 3}));
    // One start/finish pair per SaveAllThumbnails call, the failing fourth call included.
    EXPECT_EQ(Host.ProgressFinished, 4);
}

TEST_F(ThumbRows, SaveAllKeepsTheWindowAliveOnLongRuns)
{
    TThumbCacheManager cache(*Db, Host);
    for (int i = 0; i < 70; ++i)
        Host.Items.push_back(NewItem(QString("many/%1.jpg").arg(i), MakeThumb(16, 12, i)));
    EXPECT_TRUE(cache.SaveAllThumbnails(false).Ok());
    // The expected 2 fits events running only between chunks of 32: 70 items make chunks of 32, 32
    // and 6, with two gaps between them.
    EXPECT_EQ(Host.PendingEventCalls, 2);
    EXPECT_EQ(Counts(), (TCounts{70, 70, 70, 70}));
}

TEST_F(ThumbRows, SaveAllLetsEventsRunOnlyOutsideItsTransactions)
{
    TThumbCacheManager cache(*Db, Host);
    auto rated = NewItem("r/rated.jpg", MakeThumb());
    EXPECT_TRUE(cache.SaveThumbnail(*rated, 0).Ok());
    for (int i = 0; i < 40; ++i)
        Host.Items.push_back(NewItem(QString("many/%1.jpg").arg(i), MakeThumb(16, 12, i)));
    // The catalogue refuses the last one: the run fails after the events ran.
    Host.Items.push_back(NewItem("r/refused.jpg", MakeThumb()));
    MainDB(*Db).Exec("CREATE TRIGGER no_refused BEFORE INSERT ON Images WHEN NEW.Filename='refused.jpg' BEGIN "
                     "SELECT RAISE(ABORT, 'full'); END");
    bool sawTransaction = false;
    // Records whether either database is inside a transaction when events run. It also writes a
    // rating, which must survive the later failed chunk.
    Host.OnPendingEvents = [&] {
        sawTransaction = sawTransaction || MainDB(*Db).InTransaction() || ThumbsDB(*Db).InTransaction();
        // The user rates an image while the thumbnails are being saved.
        MainDB(*Db).Exec(FormatSQL("UPDATE Images SET Rating=5 WHERE ImageID=%d", rated->ImageID));
    };
    EXPECT_EQ(cache.SaveAllThumbnails(false).Error().Cause, "SQLite3 error: full");
    // 41 items make a chunk of 32 and a chunk of 9, so events run once, between them.
    EXPECT_EQ(Host.PendingEventCalls, 1);
    EXPECT_FALSE(sawTransaction);
    EXPECT_EQ(Db->LoadImageItemByID(rated->ImageID, false).Value()->Rating, 5);
    // The first 32 are stored; the failed chunk is undone and its items keep their old state.
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM Images"), 1 + 32);
    // Items[31] is the last item of the committed first chunk; Items[32] opens the failed chunk
    // and gets its old state back.
    EXPECT_NE(Host.Items[31]->ImageID, 0);
    EXPECT_FALSE(Host.Items[31]->ThumbModified);
    EXPECT_EQ(Host.Items[32]->ImageID, 0);
    EXPECT_TRUE(Host.Items[32]->ThumbModified);
    EXPECT_FALSE(Db->InTransaction());
}

TEST_F(ThumbRows, BatchSharesOneTransaction)
{
    TThumbCacheManager cache(*Db, Host);
    {
        // Without Commit, leaving the scope rolls back all five saves in both databases.
        TCatalogueBatch batch(*Db);
        for (int i = 0; i < 5; ++i) {
            auto item = NewItem(QString("s/%1.jpg").arg(i), MakeThumb());
            EXPECT_TRUE(cache.SaveThumbnail(*item, 0).Ok());
        }
        EXPECT_TRUE(Db->InTransaction());
    } // not committed
    EXPECT_EQ(Counts(), (TCounts{0, 0, 0, 0}));
    {
        TCatalogueBatch batch(*Db);
        auto item = NewItem("s/x.jpg", MakeThumb());
        EXPECT_TRUE(cache.SaveThumbnail(*item, 0).Ok());
        ASSERT_TRUE(batch.Commit().Ok());
    }
    EXPECT_EQ(Counts(), (TCounts{1, 1, 1, 1}));
}

} // namespace

// A thumbnail a worker encoded and hashed already is stored as it came, and the save does not
// encode it again; an encoding made of another bitmap than the one the item now holds is not used.
TEST_F(ThumbRows, AReadyEncodedThumbnailIsStoredAsItCameAndAStaleOneIsNot)
{
    TThumbCacheManager cache(*Db, Host);
    // Returns the stored Data bytes for an ID, or an empty array when there is no row.
    auto blob = [&](int id) {
        TSQLiteStatement st = ThumbsDB(*Db).Prepare("SELECT Data FROM Datas WHERE ImageID=?");
        st.BindInt(1, id);
        return st.Step() ? QByteArray(static_cast<const char*>(st.ColumnBlobData(0)), st.ColumnBytes(0)) : QByteArray();
    };
    auto ready = NewItem("r/ready.jpg", MakeThumb());
    // Stand-in bytes that no encoder makes: what is stored must be exactly these.
    ready->ThumbJpeg = QByteArray("\xFF\xD8 ready-made \xFF\xD9", 16);
    // ThumbJpegOf names the bitmap the encoding came from. It matches the item's current
    // Thumbnail, so the bytes and the preset hash 0x1234 are stored as given.
    ready->ThumbJpegOf = ready->Thumbnail.get();
    ready->Hash = 0x1234;
    const int id = cache.SaveThumbnail(*ready, 0).Value();
    ASSERT_GT(id, 0);
    EXPECT_EQ(blob(id), QByteArray("\xFF\xD8 ready-made \xFF\xD9", 16));
    EXPECT_EQ(Count(ThumbsDB(*Db), "SELECT Hash FROM DatasExtra WHERE ImageID=?", id), 0x1234);
    EXPECT_TRUE(ready->ThumbJpeg.isEmpty()) << "the encoded copy is dropped once stored";

    auto stale = NewItem("r/stale.jpg", MakeThumb());
    const TBitmap32 other;
    stale->ThumbJpeg = QByteArray("not this", 8);
    // The encoding belongs to another bitmap, so the save encodes the item's own thumbnail and
    // computes its hash again.
    stale->ThumbJpegOf = &other;
    const int id2 = cache.SaveThumbnail(*stale, 0).Value();
    ASSERT_GT(id2, 0);
    const QByteArray stored = blob(id2);
    EXPECT_TRUE(stored.startsWith("\xFF\xD8")) << "encoded from the bitmap the item holds";
    EXPECT_NE(stored, QByteArray("not this", 8));
    EXPECT_EQ(Count(ThumbsDB(*Db), "SELECT Hash FROM DatasExtra WHERE ImageID=?", id2),
              ComputeDHash(stale->Thumbnail.get()));
}

// A batch whose commit fails on either database leaves both as they were: no image row without its
// thumbnail rows and no thumbnail rows of an image that is not catalogued. The disk filling up
// under a file's log makes that file's commit fail (SQLITE_FULL).
TEST_F(ThumbRows, ACommitThatFailsOnEitherDatabaseLeavesThemInStep)
{
    // Write failures to a named file can be switched on through this object.
    TShimVfs vfs;
    EXPECT_TRUE(Db->Open().Ok()); // on the shim, closed again before the shim goes
    // Declared after vfs, so it is destroyed first and closes the databases while the shim still
    // exists.
    struct TCloseFirst {
        TDatabaseManager& Db;
        ~TCloseFirst() { Db.Close(); }
    } closeFirst{*Db};
    TThumbCacheManager cache(*Db, Host);
    auto kept = NewItem("b/kept.jpg", MakeThumb());
    ASSERT_GT(cache.SaveThumbnail(*kept, 0).Value(), 0);
    const TCounts before = Counts();
    // Runs once with the thumbnail store's commit failing and once with the catalogue's.
    for (const bool fullThumbs : {true, false}) {
        SCOPED_TRACE(fullThumbs ? "the thumbnail store's disk is full" : "the catalogue's disk is full");
        auto a = NewItem(fullThumbs ? "b/a1.jpg" : "b/a2.jpg", MakeThumb());
        auto b = NewItem(fullThumbs ? "b/b1.jpg" : "b/b2.jpg", MakeThumb());
        // kept is saved again inside the batch, so the batch also carries an update to an existing
        // row.
        kept->Rating = 1;
        kept->ThumbModified = true;
        {
            TCatalogueBatch batch(*Db);
            EXPECT_TRUE(cache.SaveThumbnail(*a, 0).Ok());
            EXPECT_TRUE(cache.SaveThumbnail(*b, 0).Ok());
            EXPECT_TRUE(cache.SaveThumbnail(*kept, kept->FolderID).Ok());
            // Failing writes to that database's log file makes its commit fail, and Commit must
            // then roll back both databases.
            vfs.FailWritesTo(fullThumbs ? "Thumbs.db-wal" : "Vireldo.db-wal");
            const TStatus committed = batch.Commit();
            ASSERT_FALSE(committed);
            EXPECT_FALSE(committed.Error().Cause.isEmpty());
        }
        vfs.FailWritesTo("");
        EXPECT_EQ(Counts(), before);
        // Every Datas row still has its DatasExtra row.
        EXPECT_EQ(
            Count(ThumbsDB(*Db), "SELECT COUNT(*) FROM Datas WHERE ImageID NOT IN (SELECT ImageID FROM DatasExtra)"),
            0);
    }
    // The catalogue works on afterwards, and a new image gets clean rows.
    auto c = NewItem("b/c.jpg", MakeThumb());
    const int id = cache.SaveThumbnail(*c, 0).Value();
    ASSERT_GT(id, 0);
    EXPECT_EQ(Counts(), (TCounts{before.Images + 1, before.Info + 1, before.Datas + 1, before.Extra + 1}));
}
