// TCatalogueTransaction: the catalogue's own batch of writes on both connections, for this
// folder's sources; it throws ESQLiteError as the storage layer does. The layers above use
// TCatalogueBatch (vdDatabase.h), which wraps it and never throws.
#pragma once
#include "SQLite3Wrap.h"

#include <cstdint>
#include <memory>

class TDatabaseManager;

// One transaction on each connection; Commit makes both durable, leaving the scope without it
// undoes both. Nests (an inner one is a savepoint).
//
// Holds: after Commit, or after a Commit that threw, neither database holds an image row the other
// lacks. The thumbnail store commits first (it takes the larger writes, so a full disk fails there
// and both are undone); should the catalogue's commit then fail, the thumbnail rows of images new
// in this batch are taken out again. A program stopped between the two commits leaves thumbnail
// rows above the catalogue's highest ImageID, which the next Open takes out. Power lost before a
// checkpoint may take the last commits of either file (whole); an image row that keeps no
// thumbnail then has its thumbnail made again.
class TCatalogueTransaction {
public:
    explicit TCatalogueTransaction(TDatabaseManager& Db);
    ~TCatalogueTransaction();
    TCatalogueTransaction(const TCatalogueTransaction&) = delete;
    TCatalogueTransaction& operator=(const TCatalogueTransaction&) = delete;
    void Commit();

private:
    TSQLiteDatabase* thumbsDB_ = nullptr;
    bool outermost_ = false;
    // The highest ImageID when the batch began: rows above it are new in this batch.
    int64_t lastImageID_ = 0;
    std::unique_ptr<TSQLiteTransaction> main_;
    std::unique_ptr<TSQLiteTransaction> thumbs_;
};
