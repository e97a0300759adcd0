// THashIndex: the thumbnail store's image hashes held packed in memory, so that find similar
// scans a plain array instead of stepping the table and calling HAMMING_DISTANCE for every row.
// Rows changed on the connection itself (thumbnails saved, hashes stored) are read again one by
// one, as the connection reports them; a commit by any other connection or process, or a change
// the report missed, reads the whole table again. GUI thread only (as the manager).
#pragma once
#include "vdError.h"

#include <cstdint>
#include <vector>

class TSQLiteDatabase;

class THashIndex {
public:
    // The ImageIDs of "SELECT DISTINCT ImageID FROM DatasExtra WHERE HAMMING_DISTANCE(Hash, ?1)
    // < ?2" on Thumbs, in the same order: the hashes that differ from Hash in fewer than
    // Tolerance bits, neither of the two being 0. The error (SQLite's message as its cause) when the
    // table cannot be read.
    [[nodiscard]] TResult<std::vector<int>> FindSimilar(TSQLiteDatabase& Thumbs, int64_t Hash, int Tolerance);
    // Forgets the rows and stops listening to the connection (which must still be open).
    void Clear();

private:
    void Refresh(TSQLiteDatabase& Thumbs);
    void Reload(TSQLiteDatabase& Thumbs);
    void Patch(TSQLiteDatabase& Thumbs);
    static void RowChanged(void* Self, int Op, const char* Database, const char* Table, int64_t RowID);

    const TSQLiteDatabase* connection_ = nullptr;
    void* hooked_ = nullptr; // the sqlite3 handle reporting its row changes to us
    int64_t reported_ = 0;   // row changes it reported since the last refresh
    bool overflow_ = false;  // more changed rows than are worth reading one by one
    std::vector<int64_t> changed_;
    int64_t changes_ = -1;
    int64_t version_ = -1;
    std::vector<int> ids_;
    std::vector<uint64_t> hashes_;
};
