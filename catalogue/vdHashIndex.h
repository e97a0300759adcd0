// THashIndex: the thumbnail store's image hashes held packed in memory, so that find similar
// scans a plain array instead of stepping the table and calling HAMMING_DISTANCE for every row.
// The rows are read again whenever the store may have changed since: a change made on the
// connection, or a commit by any other connection or process. GUI thread only (as the manager).
#pragma once
#include <cstdint>
#include <vector>

class TSQLiteDatabase;

class THashIndex {
public:
    // The ImageIDs of "SELECT DISTINCT ImageID FROM DatasExtra WHERE HAMMING_DISTANCE(Hash, ?1)
    // < ?2" on Thumbs, in the same order: the hashes that differ from Hash in fewer than
    // Tolerance bits, neither of the two being 0. Errors throw ESQLiteError.
    [[nodiscard]] std::vector<int> FindSimilar(TSQLiteDatabase& Thumbs, int64_t Hash, int Tolerance);
    // Forgets the rows (a new connection).
    void Clear();

private:
    void Refresh(TSQLiteDatabase& Thumbs);

    const TSQLiteDatabase* connection_ = nullptr;
    int64_t changes_ = -1;
    int64_t version_ = -1;
    std::vector<int> ids_;
    std::vector<uint64_t> hashes_;
};
