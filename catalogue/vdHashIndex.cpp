#include "vdHashIndex.h"

#include "SQLite3Wrap.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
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
    connection_ = nullptr;
    changes_ = version_ = -1;
    ids_.clear();
    hashes_.clear();
}

void THashIndex::Refresh(TSQLiteDatabase& Thumbs)
{
    // What the rows were read at: this connection's change count and the store's data version
    // (which moves with every commit of another connection). Both are taken before the read, so
    // a change that comes during it is seen next time.
    int64_t dataVersion = 0;
    {
        TSQLiteStatement version = Thumbs.Prepare("PRAGMA data_version");
        if (!version.Step())
            throw ESQLiteError("PRAGMA data_version gave no row");
        dataVersion = version.ColumnInt64(0);
    }
    const int64_t changes = sqlite3_total_changes64(Thumbs.Handle());
    if (connection_ == &Thumbs && changes == changes_ && dataVersion == version_)
        return;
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
    changes_ = changes;
    version_ = dataVersion;
}

std::vector<int> THashIndex::FindSimilar(TSQLiteDatabase& Thumbs, int64_t Hash, int Tolerance)
{
    Refresh(Thumbs);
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
