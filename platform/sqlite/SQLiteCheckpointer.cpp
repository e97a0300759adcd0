#include "SQLiteCheckpointer.h"
#include "SQLite3Wrap.h"

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

// Holds: Commits counts the hook's calls; Checkpointed is Commits as it was when the last
// checkpoint began, so the thread has work exactly while the two differ. Frames is the log's
// length after the last commit (SQLite's count, reset by a restart of the log).
struct TSQLiteCheckpointer::TImpl {
    TImpl(TSQLiteDatabase& W, int Limit, std::chrono::milliseconds I)
        : Watched(W), Own(W.FileName(), TSQLiteDatabase::TOpenMode::ReadWrite), FrameLimit(Limit), Idle(I)
    {
        // A checkpoint syncs the log before it copies it and the file after: what it copied is on
        // the disk before the log may be restarted.
        Own.Exec("PRAGMA synchronous = NORMAL");
    }

    TSQLiteDatabase& Watched;
    TSQLiteDatabase Own;
    const int FrameLimit;
    const std::chrono::milliseconds Idle;

    mutable std::mutex Mutex;
    std::condition_variable_any Wake;
    uint64_t Commits = 0;
    uint64_t Checkpointed = 0;
    int Frames = 0;
    std::atomic<int64_t> Completed{0};
    std::string LastError;
    // Declared last: joined first, before anything it uses goes.
    std::jthread Thread;

    static int OnCommit(void* Self, sqlite3*, const char*, int LogFrames)
    {
        auto* impl = static_cast<TImpl*>(Self);
        {
            std::lock_guard lock(impl->Mutex);
            ++impl->Commits;
            impl->Frames = LogFrames;
        }
        impl->Wake.notify_one();
        return SQLITE_OK;
    }

    void Run(std::stop_token Stop)
    {
        std::unique_lock lock(Mutex);
        for (;;) {
            if (!Wake.wait(lock, Stop, [&] { return Commits != Checkpointed; }))
                return;
            // Commits are gathered until the log is long or the writer rests: each checkpoint
            // costs two fsyncs, and the writer pays one more when it restarts the log after it.
            while (Frames < FrameLimit) {
                const uint64_t seen = Commits;
                if (!Wake.wait_for(lock, Stop, Idle, [&] { return Commits != seen; })) {
                    if (Stop.stop_requested())
                        return;
                    break;
                }
            }
            Checkpointed = Commits;
            lock.unlock();
            int logFrames = 0, copied = 0;
            const int rc =
                sqlite3_wal_checkpoint_v2(Own.Handle(), "main", SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copied);
            const std::string error = rc == SQLITE_OK ? std::string() : Own.ErrorMessage();
            lock.lock();
            // Busy: another connection (another instance of the program) is checkpointing the
            // same log; the next commit brings this one back.
            if (rc == SQLITE_OK)
                Completed.fetch_add(1);
            else if (rc != SQLITE_BUSY)
                LastError = error;
        }
    }
};

TSQLiteCheckpointer::TSQLiteCheckpointer(TSQLiteDatabase& Watched, int FrameLimit, std::chrono::milliseconds Idle)
    : impl_(std::make_unique<TImpl>(Watched, FrameLimit, Idle))
{
    TImpl* impl = impl_.get();
    impl->Thread = std::jthread([impl](std::stop_token Stop) { impl->Run(Stop); });
    // Replaces SQLite's checkpoint on commit, which would run on the writer's thread.
    sqlite3_wal_hook(Watched.Handle(), &TImpl::OnCommit, impl);
    sqlite3_busy_timeout(Watched.Handle(), 1000);
}

TSQLiteCheckpointer::~TSQLiteCheckpointer()
{
    sqlite3_wal_hook(impl_->Watched.Handle(), nullptr, nullptr);
    impl_->Thread.request_stop();
    impl_->Thread.join();
}

int64_t TSQLiteCheckpointer::Completed() const { return impl_->Completed.load(); }

std::string TSQLiteCheckpointer::LastError() const
{
    std::lock_guard lock(impl_->Mutex);
    return impl_->LastError;
}
