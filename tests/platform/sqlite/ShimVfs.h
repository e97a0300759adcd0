// TShimVfs: a VFS over the system's default one, made the default while the object lives. It
// counts the syncs each thread makes and can fail every write to the files whose name ends in a
// given text, as a full disk would (SQLITE_FULL). Connections opened before it are not watched;
// one object at a time.
#pragma once
#include <sqlite3.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

// The default VFS's file (`real_->szOsFile` bytes) sits right after this struct in the same
// allocation, because `vfs_.szOsFile` adds both sizes. `Open` points `Real` at it and each I/O
// method below forwards to it.
class TShimVfs {
public:
    TShimVfs()
    {
        real_ = sqlite3_vfs_find(nullptr);
        // Copies the default VFS so every entry except `xOpen` (access, delete, randomness, time
        // and so on) still goes straight to it; only opened files pass through this class.
        vfs_ = *real_;
        vfs_.zName = "vd_shim";
        // SQLite allocates this many bytes for each file it opens with this VFS: a `TFile`
        // followed by room for the default VFS's own file.
        vfs_.szOsFile = int(sizeof(TFile)) + real_->szOsFile;
        vfs_.pAppData = this;
        vfs_.xOpen = &Open;
        // The I/O callbacks receive only the `sqlite3_file`, not the VFS, so they reach the
        // counters and the suffix through this static. That is why only one object may exist at a
        // time.
        Self() = this;
        // The second argument makes this the default, so later connections opened without a VFS
        // name use it.
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~TShimVfs()
    {
        // Unregistering first and then registering the saved VFS as the default again gives new
        // connections the VFS that was the default before this object existed.
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(real_, 1);
        Self() = nullptr;
    }
    TShimVfs(const TShimVfs&) = delete;
    TShimVfs& operator=(const TShimVfs&) = delete;

    // Syncs made so far by the calling thread, and by all other threads.
    int SyncsOnThisThread() const
    {
        std::lock_guard lock(mutex_);
        // A thread that has never synced has no entry and gets 0.
        auto it = syncs_.find(std::this_thread::get_id());
        return it == syncs_.end() ? 0 : it->second;
    }
    int SyncsElsewhere() const
    {
        std::lock_guard lock(mutex_);
        int n = 0;
        // Adds up every other thread's count, for example a background thread that syncs while the
        // calling thread only writes.
        for (const auto& [thread, count] : syncs_)
            if (thread != std::this_thread::get_id())
                n += count;
        return n;
    }
    // Every write to a file whose name ends in Suffix fails from now on; "" ends that.
    void FailWritesTo(const std::string& Suffix)
    {
        std::lock_guard lock(mutex_);
        // Taken under the mutex because the write callback reads it on whichever thread writes.
        failSuffix_ = Suffix;
    }

private:
    // Our part of an open file; the default VFS's file follows it in the same allocation.
    struct TFile {
        // Must stay the first member: SQLite passes a pointer to it, which is cast back to the
        // whole `TFile`.
        sqlite3_file Base;
        sqlite3_file* Real;
        // A heap copy made in `Open` and deleted in `xClose`. A null name, as SQLite gives for
        // temporary files, is stored as "", which no non-empty suffix matches.
        std::string* Name;
    };

    static TShimVfs*& Self()
    {
        static TShimVfs* self = nullptr;
        return self;
    }
    static sqlite3_file* Real(sqlite3_file* F) { return reinterpret_cast<TFile*>(F)->Real; }

    static int Open(sqlite3_vfs* Vfs, const char* Name, sqlite3_file* F, int Flags, int* OutFlags)
    {
        auto* self = static_cast<TShimVfs*>(Vfs->pAppData);
        auto* file = reinterpret_cast<TFile*>(F);
        file->Real = reinterpret_cast<sqlite3_file*>(file + 1);
        // SQLite calls `xClose` only when `pMethods` is non-null after `xOpen`. Clearing it first
        // keeps a failed open from reaching the methods below with no `Name` allocated.
        file->Base.pMethods = nullptr;
        const int rc = self->real_->xOpen(self->real_, Name, file->Real, Flags, OutFlags);
        // Tests the default file's `pMethods` rather than `rc`. A VFS may leave methods set even
        // when the open fails, and SQLite will then call `xClose`, which deletes `Name`, so `Name`
        // must exist in that case too.
        if (file->Real->pMethods) {
            file->Name = new std::string(Name ? Name : "");
            file->Base.pMethods = &Methods();
        }
        return rc;
    }

    static const sqlite3_io_methods& Methods()
    {
        // Version 3 makes SQLite use the shared-memory entries (needed by WAL mode) and
        // `xFetch`/`xUnfetch`. Each entry passes the default VFS's file, not ours, to the matching
        // method.
        static const sqlite3_io_methods methods = {
            3,
            [](sqlite3_file* F) {
                // Runs once per file whose `Open` installed these methods; after this `Name` is
                // not used again.
                delete reinterpret_cast<TFile*>(F)->Name;
                return Real(F)->pMethods->xClose(Real(F));
            },
            [](sqlite3_file* F, void* B, int N, sqlite3_int64 O) { return Real(F)->pMethods->xRead(Real(F), B, N, O); },
            [](sqlite3_file* F, const void* B, int N, sqlite3_int64 O) {
                {
                    std::lock_guard lock(Self()->mutex_);
                    const std::string& name = *reinterpret_cast<TFile*>(F)->Name;
                    const std::string& suffix = Self()->failSuffix_;
                    // Suffix test. For the name "/tmp/x/a.db-wal" (15 characters) and the suffix
                    // "-wal" (4), it compares from index 11 and matches; the suffix "a.db" would
                    // not match that name.
                    if (!suffix.empty() && name.size() >= suffix.size() &&
                        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                        return SQLITE_FULL;
                }
                // The lock is released in the inner block above, so the real write does not run
                // while holding the mutex.
                return Real(F)->pMethods->xWrite(Real(F), B, N, O);
            },
            [](sqlite3_file* F, sqlite3_int64 S) { return Real(F)->pMethods->xTruncate(Real(F), S); },
            [](sqlite3_file* F, int Flags) {
                {
                    std::lock_guard lock(Self()->mutex_);
                    // Counted before forwarding, so a sync that fails still counts. `operator[]`
                    // starts a new thread's entry at 0.
                    ++Self()->syncs_[std::this_thread::get_id()];
                }
                return Real(F)->pMethods->xSync(Real(F), Flags);
            },
            [](sqlite3_file* F, sqlite3_int64* S) { return Real(F)->pMethods->xFileSize(Real(F), S); },
            [](sqlite3_file* F, int L) { return Real(F)->pMethods->xLock(Real(F), L); },
            [](sqlite3_file* F, int L) { return Real(F)->pMethods->xUnlock(Real(F), L); },
            [](sqlite3_file* F, int* R) { return Real(F)->pMethods->xCheckReservedLock(Real(F), R); },
            [](sqlite3_file* F, int Op, void* A) { return Real(F)->pMethods->xFileControl(Real(F), Op, A); },
            [](sqlite3_file* F) { return Real(F)->pMethods->xSectorSize(Real(F)); },
            [](sqlite3_file* F) { return Real(F)->pMethods->xDeviceCharacteristics(Real(F)); },
            [](sqlite3_file* F, int P, int S, int E, void volatile** M) {
                return Real(F)->pMethods->xShmMap(Real(F), P, S, E, M);
            },
            [](sqlite3_file* F, int O, int N, int Fl) { return Real(F)->pMethods->xShmLock(Real(F), O, N, Fl); },
            [](sqlite3_file* F) { Real(F)->pMethods->xShmBarrier(Real(F)); },
            [](sqlite3_file* F, int D) { return Real(F)->pMethods->xShmUnmap(Real(F), D); },
            [](sqlite3_file* F, sqlite3_int64 O, int A, void** P) {
                return Real(F)->pMethods->xFetch(Real(F), O, A, P);
            },
            [](sqlite3_file* F, sqlite3_int64 O, void* P) { return Real(F)->pMethods->xUnfetch(Real(F), O, P); },
        };
        return methods;
    }

    sqlite3_vfs* real_ = nullptr;
    sqlite3_vfs vfs_{};
    mutable std::mutex mutex_;
    // Keyed by the id of the thread that called `xSync`; entries are never removed while the
    // object lives.
    std::map<std::thread::id, int> syncs_;
    // Empty means no write fails.
    std::string failSuffix_;
};
