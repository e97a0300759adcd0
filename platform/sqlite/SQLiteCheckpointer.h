// TSQLiteCheckpointer: copies a write-ahead log back into its database file on a thread and a
// connection of its own, so that the connection that writes never waits for the disk: its commits
// only append to the log, and the fsyncs of a checkpoint happen here.
//
// It listens to the commits of one connection (that connection's WAL hook, which replaces
// SQLite's own checkpoint on commit) and runs a passive checkpoint once the log holds FrameLimit
// frames, or once Idle has passed since the last commit. A passive checkpoint takes no lock that a
// writer or a reader waits for; pages that a reader still needs stay in the log for the next one.
//
// A connection that reads the log's index while a commit rewrites it takes the writer's lock for
// a moment to check it, so the constructor gives the watched connection a busy timeout of a
// second: a commit waits out such a moment instead of failing with "database is locked".
//
// Threads: construct and destroy on the thread that owns the watched connection; the hook runs
// on the committing thread; the checkpoints run on the checkpointer's thread. The destructor
// stops and joins that thread and removes the hook; the watched connection must outlive it.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class TSQLiteDatabase;

class TSQLiteCheckpointer {
public:
    // Opens a second connection to Watched's file (read-write, never creating it) and starts
    // the thread. Watched must be in WAL mode. Throws ESQLiteError when the connection fails.
    explicit TSQLiteCheckpointer(TSQLiteDatabase& Watched, int FrameLimit = 4096,
                                 std::chrono::milliseconds Idle = std::chrono::milliseconds(1000));
    ~TSQLiteCheckpointer();
    TSQLiteCheckpointer(const TSQLiteCheckpointer&) = delete;
    TSQLiteCheckpointer& operator=(const TSQLiteCheckpointer&) = delete;

    // Checkpoints that ran without an error so far (any thread).
    [[nodiscard]] int64_t Completed() const;
    // The error of the last checkpoint that failed, empty when none did (any thread). A failed
    // checkpoint loses nothing: the log keeps its frames for the next one.
    [[nodiscard]] std::string LastError() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};
