// A folder load's thumbnails and rows go into the files through the database writer, not the
// window's thread: the window's connections change nothing during a load, everything queued is
// in the files after close, a user's rating set while batches are on their way survives them, and
// a batch that fails reaches the core's error route with SQLite's message.
#include "test_vireldo_fixture.h"
#include "vdCoreTestHooks.h"
#include "vdThumbWorkers.h"

#include "vdDatabaseWriter.h"
#include "vdThumbCache.h"

#include "FileNameCodec.h"
#include "vdCatalogueEdits.h"
#include "vdViewSort.h"
#include "CatalogueTestAccess.h"

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Holds the writer before each batch while Closed; tests open it from the GUI thread.
struct TWriterGate {
    std::mutex M;
    std::condition_variable Cv;
    bool Open = false;
    int Arrived = 0; // batches that reached the gate
    void Attach(TDatabaseWriter& W)
    {
        W.OnBatchStart = [this] {
            std::unique_lock lock(M);
            ++Arrived;
            Cv.notify_all();
            Cv.wait(lock, [this] { return Open; });
        };
    }
    int ArrivedCount()
    {
        std::lock_guard lock(M);
        return Arrived;
    }
    void Set(bool NewOpen)
    {
        {
            std::lock_guard lock(M);
            Open = NewOpen;
        }
        Cv.notify_all();
    }
};

int64_t CountIn(const QString& File, const char* Sql)
{
    TSQLiteDatabase db(NativePath(File), TSQLiteDatabase::TOpenMode::ReadOnly);
    TSQLiteStatement st = db.Prepare(Sql);
    return st.Step() ? st.ColumnInt64(0) : -1;
}

void MakeFolder(const QString& Dir, int Count)
{
    for (int i = 0; i < Count; ++i)
        MakeImage(Dir + QStringLiteral("p%1.png").arg(i, 3, 10, QChar('0')), 16, 12, uint32_t(i + 1));
}

TImageItem* ItemNamed(TVireldo& Core, const QString& Name)
{
    for (const TImageItem* i : Core.VisibleItems)
        if (i->Name == Name)
            return TCoreTestHooks(Core).Writable(i);
    return nullptr;
}

} // namespace

TEST(DatabaseWriter, ALoadsRowsAndThumbnailsAreAllInTheFilesAfterCloseThoughTheWriterStillHadThem)
{
    CoreFixture f;
    f.Make(2);
    ASSERT_NE(f.core->Db->Writer(), nullptr);
    TWriterGate gate;
    gate.Attach(*f.core->Db->Writer());
    const QString dir = f.Folder("many");
    const int count = 130; // several batches
    MakeFolder(dir, count);

    f.core->LoadFolder(dir);
    ASSERT_TRUE(Until([&] {
        return f.core->VisibleItems.size() == size_t(count) && f.core->Workers().BusyWorkerCount() == 0 &&
               gate.ArrivedCount() > 0;
    }));
    QCoreApplication::processEvents();
    // The scan's end waits for the writer, and the window's connection wrote no image.
    EXPECT_EQ(f.core->LoadState(), lsScanning);
    EXPECT_TRUE(f.core->Db->Writer()->Pending());
    EXPECT_EQ(CountIn(f.dbDir + "Vireldo.db", "SELECT COUNT(*) FROM Images"), 0);
    for (const TImageItem* i : f.core->VisibleItems)
        EXPECT_TRUE(i->ThumbModified) << "nothing is stored yet";

    gate.Set(true);
    f.core.reset(); // close: whatever the writer still holds is written first
    EXPECT_EQ(CountIn(f.dbDir + "Vireldo.db", "SELECT COUNT(*) FROM Images"), count);
    EXPECT_EQ(CountIn(f.dbDir + "Vireldo.db", "SELECT COUNT(*) FROM ImagesInfo WHERE Width=16 AND Height=12"), count);
    EXPECT_EQ(CountIn(f.dbDir + "Thumbs.db", "SELECT COUNT(*) FROM Datas WHERE length(Data) > 0"), count);
    EXPECT_EQ(CountIn(f.dbDir + "Thumbs.db", "SELECT COUNT(*) FROM DatasExtra WHERE Hash <> 0"), count);
    EXPECT_FALSE(QFile::exists(f.dbDir + "Vireldo.db-wal")) << "the logs end at close";
}

TEST(DatabaseWriter, TheWindowsThreadWritesNothingDuringALoadAndTheItemsLearnTheirRows)
{
    CoreFixture f;
    f.Make(3);
    const QString dir = f.Folder("quiet");
    const int count = 110;
    MakeFolder(dir, count);
    // The folder's own row is made when a load starts; this test counts what follows it.
    ASSERT_GT(f.core->Db->GetOrCreateFolderID(dir).Value(), 0);
    sqlite3* mainDB = MainDB(*f.core->Db).Handle();
    sqlite3* thumbsDB = ThumbsDB(*f.core->Db).Handle();
    const int64_t mainBefore = sqlite3_total_changes64(mainDB);
    const int64_t thumbsBefore = sqlite3_total_changes64(thumbsDB);

    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(f.core->VisibleItems.size(), size_t(count));
    EXPECT_FALSE(f.core->Db->Writer()->Pending()) << "the scan ends once its thumbnails are in";
    EXPECT_EQ(sqlite3_total_changes64(mainDB), mainBefore) << "the window's catalogue connection wrote rows";
    EXPECT_EQ(sqlite3_total_changes64(thumbsDB), thumbsBefore) << "the window's thumbnail connection wrote rows";

    // The rows are there (the writer's), and each item carries its own row's ID.
    EXPECT_EQ(f.CataloguedNames().size(), count);
    EXPECT_EQ(f.StoredThumbs(), count);
    for (const TImageItem* i : f.core->VisibleItems) {
        SCOPED_TRACE(i->Name.toStdString());
        ASSERT_NE(i->ImageID, 0);
        EXPECT_EQ(f.core->Db->FindImageID(i->FileName).Value(), i->ImageID);
        EXPECT_FALSE(i->ThumbModified);
        EXPECT_EQ(i->SaveTicket, 0u);
        EXPECT_TRUE(i->ThumbJpeg.isEmpty()) << "the stored JPEG leaves memory";
    }
    // A search right after sees them all.
    EXPECT_EQ(f.core->Db->FindOrphanedImages({dir}).Value().size(), 0u);
}

TEST(DatabaseWriter, ANewFoldersOwnRowIsMadeByTheWriterAndTheViewLearnsItsID)
{
    CoreFixture f;
    f.Make(2);
    TWriterGate gate;
    gate.Attach(*f.core->Db->Writer());
    sqlite3* mainDB = MainDB(*f.core->Db).Handle();
    const int64_t mainBefore = sqlite3_total_changes64(mainDB);
    const QString dir = f.Folder("fresh");
    const int count = 20;
    MakeFolder(dir, count);

    f.core->LoadFolder(dir);
    // The writer is held: the window's connection made no row, yet the view is the folder's.
    EXPECT_EQ(CountIn(f.dbDir + "Vireldo.db", "SELECT COUNT(*) FROM Folders"), 0);
    EXPECT_EQ(sqlite3_total_changes64(mainDB), mainBefore);
    EXPECT_EQ(f.core->Db->CurrentFolderID, 0);
    EXPECT_TRUE(f.core->OpenFolder().IsFolderView());

    gate.Set(true);
    ASSERT_TRUE(f.WaitIdle());
    ASSERT_TRUE(Until([&] { return f.core->Db->CurrentFolderID != 0; }));
    const int folderID = f.core->Db->FindFolderID(dir).Value();
    EXPECT_GT(folderID, 0);
    EXPECT_EQ(f.core->Db->CurrentFolderID, folderID);
    EXPECT_EQ(sqlite3_total_changes64(mainDB), mainBefore) << "the window's catalogue connection wrote rows";
    EXPECT_EQ(CountIn(f.dbDir + "Vireldo.db", "SELECT COUNT(*) FROM Folders"), 1);
    EXPECT_EQ(CountIn(f.dbDir + "Vireldo.db", "SELECT COUNT(DISTINCT FolderID) FROM Images"), 1);
    ASSERT_EQ(f.core->VisibleItems.size(), size_t(count));
    for (const TImageItem* i : f.core->VisibleItems)
        EXPECT_EQ(i->FolderID, folderID) << i->Name.toStdString();

    // A sort mode chosen while the writer still makes the row waits for it and is kept under it.
    gate.Set(false);
    const int before = gate.ArrivedCount();
    const QString second = f.Folder("second");
    MakeFolder(second, 3);
    f.core->LoadFolder(second);
    ASSERT_TRUE(Until([&] { return gate.ArrivedCount() > before; }));
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate.Set(true);
    });
    f.core->Sorting().SetSortMode(smFilesize, true, false);
    opener.join();
    const int secondID = f.core->Db->FindFolderID(second).Value();
    ASSERT_GT(secondID, 0);
    EXPECT_EQ(f.core->Db->CurrentFolderID, secondID);
    EXPECT_EQ(f.core->Db->GetFolderSortMode(secondID).Value(), int(smFilesize));
    ASSERT_TRUE(f.WaitIdle());

    // A view opened before the writer's report keeps its own folder: the late report changes nothing.
    gate.Set(false);
    const int arrived = gate.ArrivedCount();
    const QString third = f.Folder("third");
    MakeFolder(third, 2);
    f.core->LoadFolder(third);
    ASSERT_TRUE(Until([&] { return gate.ArrivedCount() > arrived; }));
    // Leaving a folder waits for what the writer holds of it: the gate opens meanwhile.
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate.Set(true);
    });
    f.core->LoadFolder(dir);
    late.join();
    EXPECT_EQ(f.core->Db->CurrentFolderID, folderID);
    f.core->Db->AwaitWriter();
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(f.core->Db->CurrentFolderID, folderID);
    EXPECT_GT(f.core->Db->FindFolderID(third).Value(), 0) << "the third folder's row was made all the same";
}

TEST(DatabaseWriter, AUsersRatingSetWhileBatchesAreOnTheirWaySurvivesThem)
{
    CoreFixture f;
    f.Make(2);
    TWriterGate gate;
    gate.Attach(*f.core->Db->Writer());
    const QString dir = f.Folder("rated");
    const int count = 60;
    MakeFolder(dir, count);

    // A new file, its save with the writer: the rating waits for the row the writer makes and
    // lands on it.
    f.core->LoadFolder(dir);
    ASSERT_TRUE(Until([&] {
        return f.core->VisibleItems.size() == size_t(count) && f.core->Workers().BusyWorkerCount() == 0 &&
               gate.ArrivedCount() > 0;
    }));
    TImageItem* fresh = ItemNamed(*f.core, "p007.png");
    ASSERT_TRUE(fresh);
    ASSERT_EQ(fresh->ImageID, 0);
    ASSERT_NE(fresh->SaveTicket, 0u);
    gate.Set(true);
    f.core->Selection().SetSelection({fresh});
    {
        const TStatus rated = f.core->CatalogueEdits().SetRatingOrColor(0, 4);
        ASSERT_TRUE(rated.Ok()) << rated.Error().FullText().toStdString();
    }
    EXPECT_NE(fresh->ImageID, 0);
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(fresh->Rating, 4);

    // A catalogued file whose new thumbnail is held at the writer's door: the user's change waits
    // for that batch (another thread opens the door a little later) and comes after it, so the
    // batch can neither undo it nor write over it.
    gate.Set(false);
    const int arrived = gate.ArrivedCount();
    TImageItem* known = ItemNamed(*f.core, "p033.png");
    ASSERT_TRUE(known);
    const int knownID = known->ImageID;
    ASSERT_NE(knownID, 0);
    f.core->Workers().RequestRegenerate(known);
    f.core->Workers().QueueRegenerations();
    ASSERT_TRUE(Until([&] { return gate.ArrivedCount() > arrived && known->SaveTicket != 0; }));
    ASSERT_TRUE(known->ThumbModified);
    std::thread opener([&] {
        QThread::msleep(50);
        gate.Set(true);
    });
    f.core->Selection().SetSelection({known});
    const TStatus rated = f.core->CatalogueEdits().SetRatingOrColor(0, 2);
    opener.join();
    ASSERT_TRUE(rated.Ok()) << rated.Error().FullText().toStdString();
    EXPECT_FALSE(known->ThumbModified) << "the batch was in before the rating";
    {
        const TStatus coloured = f.core->CatalogueEdits().SetRatingOrColor(1, 3);
        ASSERT_TRUE(coloured.Ok()) << coloured.Error().FullText().toStdString();
    }
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(known->ImageID, knownID);
    EXPECT_FALSE(known->ThumbModified);
    f.core.reset();

    EXPECT_EQ(CountIn(f.dbDir + "Vireldo.db", "SELECT COUNT(*) FROM Images"), count);
    EXPECT_EQ(CountIn(f.dbDir + "Thumbs.db", "SELECT COUNT(*) FROM Datas"), count);
    EXPECT_EQ(CountIn(f.dbDir + "Vireldo.db", "SELECT Rating FROM Images WHERE Filename='p007.png'"), 4);
    EXPECT_EQ(CountIn(f.dbDir + "Vireldo.db", "SELECT Rating FROM Images WHERE Filename='p033.png'"), 2);
    EXPECT_EQ(CountIn(f.dbDir + "Vireldo.db", "SELECT Color FROM Images WHERE Filename='p033.png'"), 3);
    EXPECT_EQ(CountIn(f.dbDir + "Vireldo.db", "SELECT COUNT(*) FROM Images WHERE Rating <> 0"), 2);
}

TEST(DatabaseWriter, AFailedBatchReachesTheErrorRouteWithSQLitesMessageAndNothingIsLost)
{
    CoreFixture f;
    f.Make(2);
    std::vector<TError> told;
    f.core->Errors().OnError = [&](const TError& E, TMsgIcon) { told.push_back(E); };
    const QString dir = f.Folder("failing");
    const int count = 20;
    MakeFolder(dir, count);
    ThumbsDB(*f.core->Db)
        .Exec("CREATE TRIGGER no_room BEFORE INSERT ON Datas BEGIN SELECT RAISE(ABORT, 'no room for this thumbnail'); "
              "END");

    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    ASSERT_TRUE(Until([&] { return !told.empty(); }));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].Message.startsWith("The catalogue could not be written")) << told[0].Message.toStdString();
    EXPECT_TRUE(told[0].Cause.contains("no room for this thumbnail")) << told[0].Cause.toStdString();
    // Neither file keeps a row of the failed batches; the items keep their thumbnails unstored.
    EXPECT_EQ(f.CataloguedNames().size(), 0);
    EXPECT_EQ(f.StoredThumbs(), 0);
    for (const TImageItem* i : f.core->VisibleItems) {
        EXPECT_EQ(i->ImageID, 0);
        EXPECT_TRUE(i->ThumbModified);
        EXPECT_TRUE(i->Thumbnail);
    }

    // Room again: the user's "save all thumbnails" stores them.
    ThumbsDB(*f.core->Db).Exec("DROP TRIGGER no_room");
    EXPECT_TRUE(f.core->ThumbCache->SaveAllThumbnails(false).Ok());
    EXPECT_EQ(f.CataloguedNames().size(), count);
    EXPECT_EQ(f.StoredThumbs(), count);
}
