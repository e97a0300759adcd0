// The database writer: a batch's rows and thumbnails go in through the writer's own connections on
// its own thread, the user's columns of a row are never written by it, a row the user made
// meanwhile is taken as it is, a failed batch leaves nothing in either file and says why, and
// closing writes whatever is still queued.
#include "CatalogueTestHost.h"
#include "vdCatalogueSearch.h"
#include "vdDatabaseWriter.h"
#include "CatalogueTestAccess.h"

#include <QBuffer>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Runs a one-value query such as a COUNT on the given connection and returns its first column. It
// returns -1 when the statement yields no row, so a -1 in a failed assertion means the query
// returned nothing, not a count of zero.
int64_t Count(TSQLiteDatabase& Db, const std::string& Sql)
{
    TSQLiteStatement st = Db.Prepare(Sql);
    return st.Step() ? st.ColumnInt64(0) : -1;
}

// A host that keeps the writer's reports.
class TReportHost : public TTestHost {
public:
    // Filled by ThumbnailsWritten in arrival order. Tests index it only after AwaitWriter and
    // clear it between cases, so their indices start at zero again.
    std::vector<TWriterReport> Reports;
    std::mutex M;
    std::condition_variable Cv;
    std::vector<std::thread::id> ReadyThreads; // one per call
    // Records the calling thread so a test can check which thread the notice came on. notify_all
    // wakes any WaitReady that is blocked until enough notices have come.
    void WriterReportReady() override
    {
        std::lock_guard lock(M);
        ReadyThreads.push_back(std::this_thread::get_id());
        Cv.notify_all();
    }
    // The threads WriterReportReady ran on, once it ran Count times.
    std::vector<std::thread::id> WaitReady(size_t Count)
    {
        std::unique_lock lock(M);
        // Waits at most 30 seconds and then returns whatever was recorded. A notice that never
        // comes shows up as a size mismatch in the caller's assertion instead of a hung test.
        Cv.wait_for(lock, std::chrono::seconds(30), [&] { return ReadyThreads.size() >= Count; });
        return ReadyThreads;
    }
    // Keeps each report the writer hands over, in the order the reports come.
    void ThumbnailsWritten(TWriterReport& Report) override { Reports.push_back(std::move(Report)); }
};

class DatabaseWriter : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    TReportHost Host;
    std::unique_ptr<TDatabaseManager> Db;

    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // Called before any Save, which encodes a thumbnail to JPEG.
        InitJpegSupport();
        Db = std::make_unique<TDatabaseManager>(Host);
        Host.Db = Db.get();
        Db->DatabaseFile = Dir.filePath("Vireldo.db");
        Db->ThumbsFile = Dir.filePath("Thumbs.db");
        // Both file paths are set before Open. The assertion after it expects a writer to exist
        // once both files are opened in a writable folder.
        EXPECT_TRUE(Db->Open().Ok());
        ASSERT_NE(Db->Writer(), nullptr) << "both files keep a log in a writable folder";
    }

    QString Folder() const { return CatalogueFolder(Dir.path()); }

    // Builds one save whose numbers come from Ticket, so each row can be told apart later: ticket
    // 3 gives Size 1003, Hash 0x1234 + 3 and a thumbnail made from seed 3. The default FolderID of
    // 0 leaves the folder's row for the writer to find or make, as the first test checks.
    TThumbSave Save(const QString& Name, uint64_t Ticket, int FolderID = 0)
    {
        TThumbSave s;
        s.Ticket = Ticket;
        s.Folder = Folder();
        s.FolderID = FolderID;
        s.Name = Name;
        s.FileName = Folder() + Name;
        s.Size = 1000 + int64_t(Ticket);
        s.Modified = 45000.5;
        s.Width = 64;
        s.Height = 48;
        s.Format = 1;
        auto thumb = MakeThumb(32, 24, int(Ticket));
        // The QBuffer writes straight into s.Jpeg, so the encoded bytes become the save's
        // thumbnail, at quality 95.
        QBuffer buf(&s.Jpeg);
        buf.open(QIODevice::WriteOnly);
        EXPECT_TRUE(SaveJpegToStream(*thumb, buf, 95));
        s.Hash = 0x1234 + int64_t(Ticket);
        return s;
    }
};

} // namespace

TEST_F(DatabaseWriter, ABatchIsWrittenOnTheWritersThreadAndItsIDsComeBack)
{
    std::vector<TThumbSave> batch;
    for (int i = 1; i <= 5; ++i)
        batch.push_back(Save(QStringLiteral("p%1.jpg").arg(i), uint64_t(i)));
    // The size check right after AwaitWriter relies on AwaitWriter returning only once the batch
    // is written and its report has reached the host.
    Db->Writer()->Write(std::move(batch));
    Db->AwaitWriter();

    ASSERT_EQ(Host.Reports.size(), 1u);
    const TWriterReport& r = Host.Reports[0];
    EXPECT_FALSE(r.Error.has_value());
    ASSERT_EQ(r.Saved.size(), 5u);
    // The ready notice is awaited separately, within WaitReady's time limit, before its thread is
    // compared with the writer's.
    const auto ready = Host.WaitReady(1);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_NE(ready[0], std::this_thread::get_id()) << "the host is told on the writer's thread";
    EXPECT_EQ(ready[0], Db->Writer()->ThreadID());
    const int folderID = Db->FindFolderID(Folder()).Value();
    EXPECT_GT(folderID, 0) << "the writer catalogued the folder";
    for (const TThumbSaved& s : r.Saved) {
        SCOPED_TRACE(s.FileName.toStdString());
        EXPECT_TRUE(s.Stored);
        // None of these files had a row before, so every row was made by the writer and none was
        // taken over.
        EXPECT_FALSE(s.TookRow);
        EXPECT_EQ(s.FolderID, folderID);
        // The GUI connection reads what the writer committed.
        EXPECT_EQ(Db->FindImageID(s.FileName).Value(), s.ImageID);
        auto back = Db->LoadImageItemByID(s.ImageID, true).Value();
        ASSERT_TRUE(back);
        EXPECT_EQ(back->Size, int64_t(1000 + s.Ticket));
        EXPECT_EQ(back->Width, 64);
        EXPECT_EQ(Db->StoredHash(s.ImageID).Value(), int64_t(0x1234 + s.Ticket));
        // True here means the thumbnail file holds a stored thumbnail for this ImageID, read
        // through the GUI connection.
        EXPECT_TRUE(Db->ReadStoredThumbnail(*back).Value());
    }
}

TEST_F(DatabaseWriter, AFolderIsCataloguedByTheWriterBeforeTheBatchesQueuedAfterIt)
{
    const QString sub = Folder() + QStringLiteral("new folder/");
    // This is queued before the Write, so the folder's row exists by the time the batch runs, and
    // the batch finds it instead of making its own. The three calls give three reports in call
    // order.
    Db->Writer()->CatalogueFolder(sub);
    TThumbSave s = Save("a.jpg", 1);
    s.Folder = sub;
    s.FileName = sub + s.Name;
    Db->Writer()->Write({s});
    // Asked again (a second load of the folder before the first report): the row is found, not doubled.
    Db->Writer()->CatalogueFolder(sub);
    Db->AwaitWriter();

    // The reports are, in order: [0] the first CatalogueFolder, [1] the one-file batch, [2] the
    // repeated CatalogueFolder.
    ASSERT_EQ(Host.Reports.size(), 3u);
    const TWriterReport& made = Host.Reports[0];
    EXPECT_FALSE(made.Error.has_value());
    EXPECT_EQ(made.Folder, sub);
    EXPECT_GT(made.FolderID, 0);
    // A folder report carries a folder and its ID but no saves.
    EXPECT_TRUE(made.Saved.empty());
    EXPECT_EQ(Db->FindFolderID(sub).Value(), made.FolderID) << "the GUI connection reads the committed row";
    ASSERT_EQ(Host.Reports[1].Saved.size(), 1u);
    EXPECT_EQ(Host.Reports[1].Saved[0].FolderID, made.FolderID) << "the batch found the folder's row";
    EXPECT_EQ(Host.Reports[2].FolderID, made.FolderID);
    // Three requests touched this folder, yet there is one row.
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM Folders"), 1);

    // A failure names the folder, gives no ID and says why; nothing is left behind.
    Host.Reports.clear();
    // The trigger aborts every insert into Folders, so cataloguing a new folder must fail. It is
    // dropped only after AwaitWriter, so it cannot outlive this step.
    MainDB(*Db).Exec("CREATE TRIGGER f_fail BEFORE INSERT ON Folders BEGIN SELECT RAISE(ABORT, 'no new folders'); END");
    const QString other = Folder() + QStringLiteral("other/");
    Db->Writer()->CatalogueFolder(other);
    Db->AwaitWriter();
    MainDB(*Db).Exec("DROP TRIGGER f_fail");
    ASSERT_EQ(Host.Reports.size(), 1u);
    EXPECT_EQ(Host.Reports[0].Folder, other);
    // An ID of 0 in the report marks the failure. The FindFolderID check below returns 0 because
    // no row for this path was left.
    EXPECT_EQ(Host.Reports[0].FolderID, 0);
    ASSERT_TRUE(Host.Reports[0].Error.has_value());
    EXPECT_TRUE(Host.Reports[0].Error->Cause.contains("no new folders")) << Host.Reports[0].Error->Cause.toStdString();
    EXPECT_EQ(Db->FindFolderID(other).Value(), 0);
}

TEST_F(DatabaseWriter, TheUsersColumnsAndRowsAreNeverWrittenByABatch)
{
    // The folder is made up front on the GUI connection and passed in every save, so the writer
    // never catalogues it in this test.
    const int folderID = Db->GetOrCreateFolderID(Folder()).Value();
    // A catalogued image the user rated, labelled and renamed after its save was handed over.
    std::vector<TThumbSave> first{Save("a.jpg", 1, folderID)};
    first[0].Rating = 1;
    Db->Writer()->Write(std::move(first));
    Db->AwaitWriter();
    ASSERT_EQ(Host.Reports.size(), 1u);
    const int a = Host.Reports[0].Saved.at(0).ImageID;
    // Plays the user's edits on the main connection after the first batch: rating, colour and
    // stored file name change, while the next save of a.jpg still carries the old values.
    MainDB(*Db).Exec(FormatSQL("UPDATE Images SET Rating=5, Color=3, Filename='a2.jpg' WHERE ImageID=%d", a));
    // A file the user rated (so catalogued on the GUI connection) while its save was on its way.
    auto b = std::make_unique<TImageItem>();
    b->FileName = Folder() + "b.jpg";
    b->Name = "b.jpg";
    b->FolderID = folderID;
    b->Rating = 4;
    b->Color = 2;
    // EnsureImageInDB gives b an ImageID on the GUI connection. The later save for b.jpg still has
    // ImageID 0 and must find this row instead of inserting one.
    ASSERT_TRUE(Db->EnsureImageInDB(*b).Value());

    TThumbSave again = Save("a.jpg", 2, folderID);
    // This save carries the known ImageID and a new Size of 777. The checks below expect the size
    // to be written and the rating, colour and name left as the user set them.
    again.ImageID = a;
    again.Size = 777;
    TThumbSave late = Save("b.jpg", 3, folderID); // handed over before b was catalogued
    Db->Writer()->Write({again, late});
    Db->AwaitWriter();

    ASSERT_EQ(Host.Reports.size(), 2u);
    ASSERT_FALSE(Host.Reports[1].Error.has_value());
    const auto& saved = Host.Reports[1].Saved;
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].ImageID, a);
    EXPECT_EQ(saved[1].ImageID, b->ImageID) << "the row the user made is taken, not made twice";
    EXPECT_TRUE(saved[1].TookRow);
    // The report hands back the user's rating and colour for the row it took, so they can be
    // shown.
    EXPECT_EQ(saved[1].Rating, 4);
    EXPECT_EQ(saved[1].Color, 2);
    auto rowA = Db->LoadImageItemByID(a, false).Value();
    ASSERT_TRUE(rowA);
    EXPECT_EQ(rowA->Rating, 5);
    EXPECT_EQ(rowA->Color, 3);
    EXPECT_EQ(rowA->Name, "a2.jpg");
    EXPECT_EQ(rowA->Size, 777) << "what the file says is written";
    auto rowB = Db->LoadImageItemByID(b->ImageID, false).Value();
    ASSERT_TRUE(rowB);
    EXPECT_EQ(rowB->Rating, 4);
    EXPECT_EQ(rowB->Color, 2);
    // There are two rows in each file: b.jpg was not doubled, and the second save of a.jpg did not
    // add a second thumbnail row.
    EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM Images"), 2);
    EXPECT_EQ(Count(ThumbsDB(*Db), "SELECT COUNT(*) FROM Datas"), 2);
}

TEST_F(DatabaseWriter, AFailedBatchLeavesNothingInEitherFileAndSaysWhy)
{
    struct Case {
        const char* Name;
        bool Thumbs; // the trigger's file
        const char* Trigger;
    } cases[] = {
        {"thumbnail store", true, "CREATE TRIGGER t_fail BEFORE INSERT ON Datas BEGIN SELECT RAISE(ABORT, 'no room "
                                  "for this thumbnail'); END"},
        {"catalogue", false, "CREATE TRIGGER t_fail BEFORE INSERT ON ImagesInfo BEGIN SELECT RAISE(ABORT, 'no room "
                             "for this thumbnail'); END"},
    };
    // The ticket carries on across cases, so names and tickets never repeat: the first case saves
    // f0 to f2 with tickets 1 to 3, the second f3 to f5 with tickets 4 to 6.
    uint64_t ticket = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Host.Reports.clear();
        TSQLiteDatabase& db = c.Thumbs ? ThumbsDB(*Db) : MainDB(*Db);
        db.Exec(c.Trigger);
        std::vector<TThumbSave> batch;
        for (int i = 0; i < 3; ++i, ++ticket)
            batch.push_back(Save(QStringLiteral("f%1.jpg").arg(ticket), ticket + 1));
        Db->Writer()->Write(std::move(batch));
        Db->AwaitWriter();
        // The trigger is dropped once the writer is done, so the next case and the final write
        // meet no trigger.
        db.Exec("DROP TRIGGER t_fail");

        ASSERT_EQ(Host.Reports.size(), 1u);
        const TWriterReport& r = Host.Reports[0];
        ASSERT_TRUE(r.Error.has_value());
        EXPECT_TRUE(r.Error->Cause.contains("no room for this thumbnail")) << r.Error->Cause.toStdString();
        EXPECT_TRUE(r.Saved.empty());
        // All three saves are listed as failed, each with its file, and none as saved: the batch
        // succeeds or fails as a whole.
        EXPECT_EQ(r.Failed.size(), 3u);
        EXPECT_EQ(r.FailedFiles.size(), 3u);
        EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM Images"), 0);
        EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM ImagesInfo"), 0);
        EXPECT_EQ(Count(ThumbsDB(*Db), "SELECT COUNT(*) FROM Datas"), 0);
        EXPECT_EQ(Count(ThumbsDB(*Db), "SELECT COUNT(*) FROM DatasExtra"), 0);
    }
    // The writer goes on after a failure.
    Host.Reports.clear();
    // One plain save after two failed batches. Its success shows the writer's connections are
    // still usable.
    Db->Writer()->Write({Save("ok.jpg", 99)});
    Db->AwaitWriter();
    ASSERT_EQ(Host.Reports.size(), 1u);
    EXPECT_FALSE(Host.Reports[0].Error.has_value());
    EXPECT_EQ(Count(ThumbsDB(*Db), "SELECT COUNT(*) FROM Datas"), 1);
}

TEST_F(DatabaseWriter, CloseWritesEverythingStillQueued)
{
    // The writer is held before its first batch while more are queued behind it.
    std::mutex m;
    std::condition_variable cv;
    bool held = false, go = false;
    // The hook runs at the start of a batch on the writer's thread. Here it reports that it is
    // held and blocks until go is set, so all four Writes queue behind the first batch; once go is
    // true, later calls pass at once.
    Db->Writer()->OnBatchStart = [&] {
        std::unique_lock lock(m);
        held = true;
        cv.notify_all();
        cv.wait(lock, [&] { return go; });
    };
    for (int b = 0; b < 4; ++b) {
        std::vector<TThumbSave> batch;
        for (int i = 0; i < 10; ++i)
            batch.push_back(Save(QStringLiteral("b%1_%2.jpg").arg(b).arg(i), uint64_t(b * 10 + i + 1)));
        Db->Writer()->Write(std::move(batch));
    }
    {
        std::unique_lock lock(m);
        // Waits until the writer is inside its first batch, then releases it.
        cv.wait(lock, [&] { return held; });
        go = true;
    }
    cv.notify_all();
    // The test expects work to be still queued here, which Close must then write before returning.
    EXPECT_TRUE(Db->Writer()->Pending());
    Db->Close();
    EXPECT_EQ(Host.Reports.size(), 4u) << "the reports reach the host at close";

    // Fresh connections opened after Close, so the counts come from what reached the files and not
    // from the manager's own connections.
    TSQLiteDatabase main(Dir.filePath("Vireldo.db").toStdString());
    TSQLiteDatabase thumbs(Dir.filePath("Thumbs.db").toStdString());
    // Four batches of ten saves give 40 rows in each of the four tables.
    EXPECT_EQ(Count(main, "SELECT COUNT(*) FROM Images"), 40);
    EXPECT_EQ(Count(main, "SELECT COUNT(*) FROM ImagesInfo"), 40);
    EXPECT_EQ(Count(thumbs, "SELECT COUNT(*) FROM Datas"), 40);
    EXPECT_EQ(Count(thumbs, "SELECT COUNT(*) FROM DatasExtra"), 40);
    EXPECT_FALSE(QFile::exists(Dir.filePath("Vireldo.db-wal"))) << "the logs end at close";
    EXPECT_FALSE(QFile::exists(Dir.filePath("Thumbs.db-wal")));
}

TEST_F(DatabaseWriter, RoutinesThatNeedTheLoadsRowsWaitForTheWriter)
{
    // Each routine is called while a batch is held at the writer's door; another thread lets it
    // go a little later. A routine that did not wait would miss the batch's row (or have it
    // written after it): only a wrong routine's result depends on that delay.
    int folderID = 0;
    // Shared by Call and Check, so each case's result survives until its check runs.
    int found = 0;
    struct Case {
        const char* Name;
        std::function<void()> Call;
        std::function<void()> Check;
    };
    const Case cases[] = {
        {"a name search", [&] { found = int(FindNameStem(*Db, "case0").Value().size()); },
         [&] { EXPECT_EQ(found, 1); }},
        {"the orphan scan", [&] { found = int(Db->FindOrphanedImages({Folder()}).Value().size()); },
         [&] { EXPECT_EQ(found, 2) << "case0.jpg and case1.jpg have no file"; }},
        {"deleting the folder's rows", [&] { EXPECT_TRUE(Db->DeleteFolder(folderID).Ok()); },
         [&] {
             Db->AwaitWriter();
             EXPECT_EQ(Count(MainDB(*Db), "SELECT COUNT(*) FROM Images"), 0);
         }},
    };
    uint64_t ticket = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Made or found again on each pass, because the third case deletes the folder's rows.
        folderID = Db->GetOrCreateFolderID(Folder()).Value();
        std::mutex m;
        std::condition_variable cv;
        bool go = false;
        // Holds each batch until the opener thread sets go, about 50 ms later.
        Db->Writer()->OnBatchStart = [&] {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return go; });
        };
        // The files case0.jpg, case1.jpg and case2.jpg are never created on disk. That is why the
        // orphan scan in the second case counts two: the row left from the first case and its own.
        Db->Writer()->Write({Save(QStringLiteral("case%1.jpg").arg(ticket), ticket + 1, folderID)});
        ++ticket;
        std::thread opener([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::lock_guard lock(m);
            go = true;
            cv.notify_all();
        });
        // Call runs while the batch is still held. Pending being false right after shows the
        // routine waited for the writer before it read or deleted.
        c.Call();
        EXPECT_FALSE(Db->Writer()->Pending());
        opener.join();
        c.Check();
        // Cleared so the hook's references to this pass's local mutex, condition and flag are not
        // used once the pass ends.
        Db->Writer()->OnBatchStart = nullptr;
    }
}
