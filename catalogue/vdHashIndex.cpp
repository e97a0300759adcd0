#include "vdHashIndex.h"

#include "vdCatalogueGuard.h"

#include "SQLite3Wrap.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace {

struct TCollected {
    std::vector<int> Ids;
    std::vector<uint64_t> Hashes;
};

// vireldo_collect_hash(ImageID, Hash): keeps a row with a hash (0 or NULL is none) and gives 0.
void CollectHash(sqlite3_context* Ctx, int, sqlite3_value** Argv)
{
    auto* out = static_cast<TCollected*>(sqlite3_user_data(Ctx));
    const int64_t hash = sqlite3_value_int64(Argv[1]);
    if (hash != 0) {
        try {
            out->Ids.push_back(sqlite3_value_int(Argv[0]));
            out->Hashes.push_back(uint64_t(hash));
        } catch (const std::bad_alloc&) {
            // Nothing may unwind through the library's frames.
            sqlite3_result_error_nomem(Ctx);
            return;
        }
    }
    sqlite3_result_int(Ctx, 0);
}

} // namespace

void THashIndex::Clear()
{
    if (hooked_)
        sqlite3_update_hook(static_cast<sqlite3*>(hooked_), nullptr, nullptr);
    hooked_ = nullptr;
    connection_ = nullptr;
    changes_ = version_ = -1;
    reported_ = 0;
    overflow_ = false;
    changed_.clear();
    ids_.clear();
    hashes_.clear();
}

void THashIndex::RowChanged(void* Self, int, const char* Database, const char* Table, int64_t RowID)
{
    auto* index = static_cast<THashIndex*>(Self);
    ++index->reported_;
    if (std::strcmp(Database, "main") != 0 || std::strcmp(Table, "DatasExtra") != 0 || index->overflow_)
        return;
    // Beyond a few thousand rows the whole table is read again instead.
    if (index->changed_.size() >= 4096) {
        index->overflow_ = true;
        index->changed_.clear();
        return;
    }
    try {
        index->changed_.push_back(RowID);
    } catch (const std::bad_alloc&) {
        index->overflow_ = true;
    }
}

void THashIndex::Refresh(TSQLiteDatabase& Thumbs)
{
    // The store's data version moves with every commit of another connection; this connection's
    // change count must match the rows it reported. Both are taken before any read, so a change
    // that comes during it is seen next time.
    int64_t dataVersion = 0;
    {
        TSQLiteStatement version = Thumbs.Prepare("PRAGMA data_version");
        if (!version.Step())
            throw ESQLiteError("PRAGMA data_version gave no row");
        dataVersion = version.ColumnInt64(0);
    }
    const int64_t changes = sqlite3_total_changes64(Thumbs.Handle());
    const bool same = connection_ == &Thumbs && hooked_ == Thumbs.Handle() && dataVersion == version_;
    if (same && !overflow_ && changes - changes_ == reported_) {
        // Every change on the connection was reported row by row: only those rows are read.
        if (!changed_.empty())
            Patch(Thumbs);
        changes_ = changes;
        reported_ = 0;
        return;
    }
    Reload(Thumbs);
    changes_ = changes;
    version_ = dataVersion;
}

void THashIndex::Patch(TSQLiteDatabase& Thumbs)
{
    std::sort(changed_.begin(), changed_.end());
    changed_.erase(std::unique(changed_.begin(), changed_.end()), changed_.end());
    // Each changed row as it stands now (gone, without a hash, or with one), merged into the
    // sorted rows in one pass.
    std::vector<int> ids;
    std::vector<uint64_t> hashes;
    ids.reserve(ids_.size() + changed_.size());
    hashes.reserve(ids.capacity());
    TSQLiteStatement row = Thumbs.Prepare("SELECT Hash FROM DatasExtra WHERE ImageID=?1");
    size_t i = 0;
    for (const int64_t rowID : changed_) {
        const int id = int(rowID);
        for (; i < ids_.size() && ids_[i] < id; ++i) {
            ids.push_back(ids_[i]);
            hashes.push_back(hashes_[i]);
        }
        if (i < ids_.size() && ids_[i] == id)
            ++i;
        row.Reset();
        row.BindInt64(1, rowID);
        if (row.Step()) {
            const int64_t hash = row.ColumnInt64(0);
            if (hash != 0) {
                ids.push_back(id);
                hashes.push_back(uint64_t(hash));
            }
        }
    }
    ids.insert(ids.end(), ids_.begin() + ptrdiff_t(i), ids_.end());
    hashes.insert(hashes.end(), hashes_.begin() + ptrdiff_t(i), hashes_.end());
    ids_.swap(ids);
    hashes_.swap(hashes);
    changed_.clear();
}

void THashIndex::Reload(TSQLiteDatabase& Thumbs)
{
    Clear();
    // The rows are gathered by a function the scan calls for each of them: stepping a million
    // result rows through the API costs half as much again as the scan itself.
    TCollected collected;
    sqlite3* db = Thumbs.Handle();
    Thumbs.Check(sqlite3_create_function_v2(db, "vireldo_collect_hash", 2, SQLITE_UTF8, &collected, CollectHash,
                                            nullptr, nullptr, nullptr));
    struct TUnregister {
        sqlite3* Db;
        ~TUnregister()
        {
            sqlite3_create_function_v2(Db, "vireldo_collect_hash", 2, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr,
                                       nullptr);
        }
    } unregister{db};
    {
        TSQLiteStatement scan = Thumbs.Prepare("SELECT count(*) FROM DatasExtra WHERE vireldo_collect_hash(ImageID, Hash)");
        scan.Execute();
    }
    // A table scan goes in ImageID order, as the query over the table would; kept so in any case.
    if (!std::is_sorted(collected.Ids.begin(), collected.Ids.end())) {
        std::vector<size_t> order(collected.Ids.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return collected.Ids[a] < collected.Ids[b]; });
        for (size_t i : order) {
            ids_.push_back(collected.Ids[i]);
            hashes_.push_back(collected.Hashes[i]);
        }
    } else {
        ids_.swap(collected.Ids);
        hashes_.swap(collected.Hashes);
    }
    connection_ = &Thumbs;
    // From now on the connection reports each row it changes.
    sqlite3_update_hook(
        db,
        [](void* Self, int Op, const char* Database, const char* Table, sqlite3_int64 RowID) {
            RowChanged(Self, Op, Database, Table, int64_t(RowID));
        },
        this);
    hooked_ = db;
}

TResult<std::vector<int>> THashIndex::FindSimilar(TSQLiteDatabase& Thumbs, int64_t Hash, int Tolerance)
{
    TStatus refreshed = CatalogueGuard(CatalogueReadFailed(), [&] { Refresh(Thumbs); });
    if (!refreshed)
        return refreshed.Error();
    std::vector<int> found;
    if (Hash == 0 || Tolerance <= 0)
        return found;
    const uint64_t h = uint64_t(Hash);
    const size_t n = hashes_.size();
    const uint64_t* hashes = hashes_.data();
    for (size_t i = 0; i < n; ++i)
        if (std::popcount(hashes[i] ^ h) < Tolerance)
            found.push_back(ids_[i]);
    return found;
}
