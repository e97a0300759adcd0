// The databases' write-ahead logs on real files: a batch commits without a sync on the GUI
// thread, closing leaves single files, a program killed in the middle of a batch leaves
// databases that open with matching rows, a read-only folder opens and loses nothing, two
// programs share the files, and a backup is one file per database.
#include "CatalogueTestHost.h"
#include "../platform/sqlite/ShimVfs.h"

#include "SQLiteCheckpointer.h"
#include "CatalogueTestAccess.h"

#include <QFileInfo>

#include <chrono>
#include <csignal>
#include <sys/stat.h>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

class WalTest : public CatalogueFixture {
protected:
    std::string Text(TSQLiteDatabase& Db, const char* Sql)
    {
        TSQLiteStatement st = Db.Prepare(Sql);
        return st.Step() ? st.ColumnText(0) : std::string();
    }
    std::set<int64_t> Ids(TSQLiteDatabase& Db, const char* Sql)
    {
        std::set<int64_t> ids;
        TSQLiteStatement st = Db.Prepare(Sql);
        while (st.Step())
            ids.insert(st.ColumnInt64(0));
        return ids;
    }
    // What a file holds, opened on its own as another program would: journal mode, integrity and
    // the ImageIDs of its image rows.
    struct TFileState {
        std::string Mode, Integrity;
        std::set<int64_t> Images, Thumbs, Extras;
    };
    TFileState Inspect()
    {
        TFileState s;
        TSQLiteDatabase main(QFile::encodeName(Db->DatabaseFile).toStdString());
        TSQLiteDatabase thumbs(QFile::encodeName(Db->ThumbsFile).toStdString());
        s.Mode = Text(main, "PRAGMA journal_mode") + "/" + Text(thumbs, "PRAGMA journal_mode");
        s.Integrity = Text(main, "PRAGMA integrity_check") + "/" + Text(thumbs, "PRAGMA integrity_check");
        s.Images = Ids(main, "SELECT ImageID FROM Images");
        s.Thumbs = Ids(thumbs, "SELECT ImageID FROM Datas");
        s.Extras = Ids(thumbs, "SELECT ImageID FROM DatasExtra");
        return s;
    }
    bool SideFiles(const QString& File)
    {
        return QFileInfo::exists(File + "-wal") || QFileInfo::exists(File + "-shm") ||
               QFileInfo::exists(File + "-journal");
    }
    // Saves Count new images with thumbnails in one batch; their ImageIDs.
    std::set<int64_t> SaveBatch(const QString& Folder, int Count, std::vector<std::unique_ptr<TImageItem>>& Keep)
    {
        std::set<int64_t> ids;
        TCatalogueBatch batch(*Db);
        for (int i = 0; i < Count; ++i) {
            Keep.push_back(SaveNew(Folder + "/" + QString::number(Keep.size()) + ".jpg"));
            ids.insert(Keep.back()->ImageID);
        }
        EXPECT_TRUE(batch.Commit().Ok());
        return ids;
    }
};

TEST_F(WalTest, WhileOpenTheFilesKeepALogAndClosingLeavesSingleFiles)
{
    EXPECT_EQ(Text(MainDB(*Db), "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(Text(ThumbsDB(*Db), "PRAGMA journal_mode"), "wal");
    std::vector<std::unique_ptr<TImageItem>> items;
    const std::set<int64_t> ids = SaveBatch("f", 5, items);
    EXPECT_TRUE(QFileInfo::exists(Db->ThumbsFile + "-wal"));
    Db->Close();
    EXPECT_FALSE(SideFiles(Db->DatabaseFile));
    EXPECT_FALSE(SideFiles(Db->ThumbsFile));
    const TFileState s = Inspect();
    EXPECT_EQ(s.Mode, "delete/delete");
    EXPECT_EQ(s.Integrity, "ok/ok");
    EXPECT_EQ(s.Images, ids);
    EXPECT_EQ(s.Thumbs, ids);
    EXPECT_EQ(s.Extras, ids);
}

TEST_F(WalTest, ABatchCommitsWithoutASyncOnItsThreadAndTheCheckpointerSyncs)
{
    TShimVfs vfs;
    EXPECT_TRUE(Db->Open().Ok()); // on the shim, closed again before the shim goes
    struct TCloseFirst {
        TDatabaseManager& Db;
        ~TCloseFirst() { Db.Close(); }
    } closeFirst{*Db};
    ASSERT_NE(MainDB(*Db).Checkpointer(), nullptr);
    ASSERT_NE(ThumbsDB(*Db).Checkpointer(), nullptr);
    auto checkpoints = [&] {
        return MainDB(*Db).Checkpointer()->Completed() + ThumbsDB(*Db).Checkpointer()->Completed();
    };
    std::vector<std::unique_ptr<TImageItem>> items;
    SaveBatch("f", 2, items); // the first frames of a new log sync its header
    const int syncsBefore = vfs.SyncsOnThisThread();
    const int64_t checkpointsBefore = checkpoints();
    for (int i = 0; i < 20; ++i)
        SaveBatch("f", 3, items);
    // With a rollback journal each of the 20 batches synced both files at least twice. Now only a
    // log restarted after a checkpoint syncs its new header, once.
    const int syncs = vfs.SyncsOnThisThread() - syncsBefore;
    EXPECT_LT(syncs, 10);
    // At rest, both logs are checkpointed by the checkpointers' threads.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((MainDB(*Db).Checkpointer()->Completed() == 0 || ThumbsDB(*Db).Checkpointer()->Completed() == 0) &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Counted once the checkpoints that ended in the loop have surely been counted.
    EXPECT_LE(syncs, checkpoints() - checkpointsBefore);
    EXPECT_GT(MainDB(*Db).Checkpointer()->Completed(), 0);
    EXPECT_GT(ThumbsDB(*Db).Checkpointer()->Completed(), 0);
    EXPECT_GT(vfs.SyncsElsewhere(), 0);
}

// A child process opens the databases, commits a batch, and is killed with SIGKILL inside the
// next one, before its commits or between the thumbnail store's and the catalogue's.
TEST_F(WalTest, AKillMidBatchLeavesDatabasesThatOpenWithMatchingRows)
{
    for (const bool thumbsCommitted : {false, true}) {
        SCOPED_TRACE(thumbsCommitted ? "killed between the two commits" : "killed inside the batch");
        std::vector<std::unique_ptr<TImageItem>> items;
        const TFileState start = Inspect();
        Db->Close();
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                EXPECT_TRUE(Db->Open().Ok());
                const QString folder = thumbsCommitted ? "k1" : "k0";
                SaveBatch(folder, 4, items);
                TCatalogueBatch batch(*Db);
                for (int i = 0; i < 4; ++i)
                    items.push_back(SaveNew(folder + "/late" + QString::number(i) + ".jpg"));
                if (thumbsCommitted)
                    ThumbsDB(*Db).Exec("COMMIT");
                const char one = 1;
                (void)!::write(ready[1], &one, 1);
                ::pause();
            } catch (...) {}
            ::_exit(3);
        }
        ::close(ready[1]);
        char got = 0;
        ASSERT_EQ(::read(ready[0], &got, 1), 1) << "the child failed before the kill";
        ::close(ready[0]);
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_TRUE(QFileInfo::exists(Db->ThumbsFile + "-wal")) << "the logs are left as the kill found them";

        EXPECT_TRUE(Db->Open().Ok());
        Db->Close();
        const TFileState after = Inspect();
        EXPECT_EQ(after.Integrity, "ok/ok");
        EXPECT_EQ(after.Images.size(), start.Images.size() + 4) << "the committed batch is recovered whole";
        EXPECT_EQ(after.Thumbs, after.Images);
        EXPECT_EQ(after.Extras, after.Images);
        EXPECT_FALSE(SideFiles(Db->DatabaseFile));
        EXPECT_FALSE(SideFiles(Db->ThumbsFile));
        EXPECT_TRUE(Db->Open().Ok());
    }
}

// Runs Body in a child process that cannot write to the databases' folder (as the user nobody
// when the tests run as root); the child's exit code, 0 when Body returned true.
template <class F> int RunWithoutWriteAccess(F Body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        bool ok = false;
        try {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(4);
            ok = Body();
        } catch (...) {}
        ::_exit(ok ? 0 : 5);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

QByteArray Bytes(const QString& File)
{
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(WalTest, AReadOnlyFolderOpensForReadingAndLosesNothing)
{
    std::vector<std::unique_ptr<TImageItem>> items;
    const std::set<int64_t> ids = SaveBatch("f", 3, items);
    Db->Close();
    const QString folder = Dir.path();
    const QByteArray main = Bytes(Db->DatabaseFile), thumbs = Bytes(Db->ThumbsFile);
    // The files may be written, the folder may not: no log, no journal can be made beside them.
    ASSERT_EQ(::chmod(QFile::encodeName(Db->DatabaseFile).constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(Db->ThumbsFile).constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    const int result = RunWithoutWriteAccess([&] {
        EXPECT_TRUE(Db->Open().Ok());
        const bool read = Text(MainDB(*Db), "PRAGMA journal_mode") == "delete" &&
                          Ids(MainDB(*Db), "SELECT ImageID FROM Images") == ids &&
                          Ids(ThumbsDB(*Db), "SELECT ImageID FROM Datas") == ids;
        const TStatus written = Db->SetFolderSortMode(items[0]->FolderID, 3);
        const bool refused = !written && written.Error().Cause.contains("readonly");
        Db->Close();
        return read && refused;
    });
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    if (result == 4)
        GTEST_SKIP() << "cannot run as a user without write access to the folder here";
    EXPECT_EQ(result, 0) << "the child could not read the catalogue, or could write it";
    EXPECT_EQ(Bytes(Db->DatabaseFile), main);
    EXPECT_EQ(Bytes(Db->ThumbsFile), thumbs);
    EXPECT_FALSE(SideFiles(Db->DatabaseFile));
    EXPECT_FALSE(SideFiles(Db->ThumbsFile));
    EXPECT_TRUE(Db->Open().Ok());
}

TEST_F(WalTest, TwoProgramsShareTheFilesAndTheLastToCloseLeavesSingleFiles)
{
    TTestHost otherHost;
    auto other = std::make_unique<TDatabaseManager>(otherHost);
    otherHost.Db = other.get();
    other->DatabaseFile = Db->DatabaseFile;
    other->ThumbsFile = Db->ThumbsFile;
    ASSERT_TRUE(other->Open().Ok());
    std::vector<std::unique_ptr<TImageItem>> items;
    const std::set<int64_t> first = SaveBatch("f", 3, items);
    EXPECT_EQ(Ids(ThumbsDB(*other), "SELECT ImageID FROM Datas"), first);
    {
        // A read held by the other program no longer stops a commit.
        TSQLiteStatement held = MainDB(*other).Prepare("SELECT ImageID FROM Images");
        ASSERT_TRUE(held.Step());
        const std::set<int64_t> second = SaveBatch("f", 2, items);
        EXPECT_EQ(second.size(), 2u);
    }
    Db->Close(); // the other program still has the files: their logs stay
    EXPECT_TRUE(QFileInfo::exists(Db->ThumbsFile + "-wal"));
    EXPECT_EQ(Ids(MainDB(*other), "SELECT ImageID FROM Images").size(), 5u);
    other->Close();
    EXPECT_FALSE(SideFiles(Db->DatabaseFile));
    EXPECT_FALSE(SideFiles(Db->ThumbsFile));
    const TFileState s = Inspect();
    EXPECT_EQ(s.Mode, "delete/delete");
    EXPECT_EQ(s.Images.size(), 5u);
    EXPECT_EQ(s.Thumbs, s.Images);
    EXPECT_TRUE(Db->Open().Ok());
}

TEST_F(WalTest, ABackupHoldsEveryCommitInOneFilePerDatabase)
{
    std::vector<std::unique_ptr<TImageItem>> items;
    const std::set<int64_t> ids = SaveBatch("f", 4, items);
    const QString backup = Path("backup/");
    ASSERT_TRUE(QDir().mkpath(backup));
    ASSERT_TRUE(Db->CopyDatabasesTo(backup));
    EXPECT_EQ(QDir(backup).entryList(QDir::Files, QDir::Name), (QStringList{"Thumbs.db", "Vireldo.db"}));
    TSQLiteDatabase main(QFile::encodeName(backup + "Vireldo.db").toStdString(), TSQLiteDatabase::TOpenMode::ReadOnly);
    TSQLiteDatabase thumbs(QFile::encodeName(backup + "Thumbs.db").toStdString(), TSQLiteDatabase::TOpenMode::ReadOnly);
    EXPECT_EQ(Text(main, "PRAGMA journal_mode"), "delete");
    EXPECT_EQ(Ids(main, "SELECT ImageID FROM Images"), ids);
    EXPECT_EQ(Ids(thumbs, "SELECT ImageID FROM DatasExtra"), ids);
}

} // namespace
