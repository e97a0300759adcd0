// The checkpointer on real files: the writer's commits append to the log without a sync, the
// log reaches the file from the checkpointer's thread, and a backup of a logged file is one file.
#include "SQLite3Wrap.h"
#include "SQLiteCheckpointer.h"
#include "ShimVfs.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

class CheckpointerTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    std::string File(const char* Name) const { return Dir.filePath(Name).toStdString(); }

    static std::string Text(TSQLiteDatabase& Db, const char* Sql)
    {
        TSQLiteStatement st = Db.Prepare(Sql);
        return st.Step() ? st.ColumnText(0) : std::string();
    }
    static int64_t Number(TSQLiteDatabase& Db, const char* Sql)
    {
        TSQLiteStatement st = Db.Prepare(Sql);
        return st.Step() ? st.ColumnInt64(0) : -1;
    }
    // Waits (10 s at most) until Done holds.
    template <class F> static bool WaitFor(F Done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!Done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
};

TEST_F(CheckpointerTest, CommitsDoNotSyncAndTheLogReachesTheFileFromItsThread)
{
    TShimVfs vfs;
    {
        TSQLiteDatabase db(File("a.db"));
        ASSERT_EQ(Text(db, "PRAGMA journal_mode = WAL"), "wal");
        db.Exec("PRAGMA synchronous = NORMAL; CREATE TABLE t(x)");
        db.SetCheckpointer(std::make_unique<TSQLiteCheckpointer>(db, 16, std::chrono::milliseconds(50)));
        const TSQLiteCheckpointer& checkpointer = *db.Checkpointer();
        const int syncsBefore = vfs.SyncsOnThisThread();
        const int64_t checkpointsBefore = checkpointer.Completed();
        for (int i = 0; i < 200; ++i)
            db.Exec("INSERT INTO t VALUES(randomblob(3000))");
        // 200 commits of a page each: no sync of their own; a checkpoint lets the next commit
        // restart the log, which syncs the log's new header once.
        const int syncs = vfs.SyncsOnThisThread() - syncsBefore;
        EXPECT_LT(syncs, 20);
        // The writer rests: the rest of the log goes into the file without another commit, so
        // a copy of the file alone, without its log, soon holds every row.
        EXPECT_TRUE(WaitFor([&] {
            if (checkpointer.Completed() == checkpointsBefore)
                return false;
            for (const char* name : {"alone.db", "alone.db-wal", "alone.db-shm"})
                QFile::remove(Dir.filePath(name));
            if (!QFile::copy(Dir.filePath("a.db"), Dir.filePath("alone.db")))
                return false;
            TSQLiteDatabase alone(File("alone.db"));
            try {
                return Number(alone, "SELECT COUNT(*) FROM t") == 200;
            } catch (const ESQLiteError&) {
                return false; // not even the table has reached the file yet
            }
        }));
        EXPECT_LE(syncs, checkpointer.Completed() - checkpointsBefore + 1);
        EXPECT_GT(vfs.SyncsElsewhere(), 0);
        EXPECT_GT(checkpointer.Completed(), checkpointsBefore);
        EXPECT_EQ(checkpointer.LastError(), "");
        db.SetCheckpointer(nullptr);
    }
}

TEST_F(CheckpointerTest, ABackupOfALoggedFileIsOneFileWithEveryCommit)
{
    TSQLiteDatabase db(File("a.db"));
    ASSERT_EQ(Text(db, "PRAGMA journal_mode = WAL"), "wal");
    db.Exec("PRAGMA wal_autocheckpoint = 0; CREATE TABLE t(x); INSERT INTO t VALUES(1), (2), (3)");
    SQLiteBackupTo(db, File("copy.db"));
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath("copy.db-wal")));
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath("copy.db-shm")));
    TSQLiteDatabase copy(File("copy.db"), TSQLiteDatabase::TOpenMode::ReadOnly);
    EXPECT_EQ(Text(copy, "PRAGMA journal_mode"), "delete");
    EXPECT_EQ(Number(copy, "SELECT COUNT(*) FROM t"), 3);
}

} // namespace
