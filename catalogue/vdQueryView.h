// TQueryView: the statement behind a query view. It is prepared and checked before the view is
// touched (so a statement that does not compile, or one that would change something, leaves the
// view as it is) and read afterwards. GUI thread only.
#pragma once
#include "SQLite3Wrap.h"
#include "vdError.h"

#include <vector>

class TDatabaseManager;
struct TCatalogueQuery;

class TQueryView {
public:
    // Prepares Query on the catalogue connection and binds its texts to ?1, ?2 ... in order.
    // The error when the catalogue is not open, the text does not compile (SQLite's message as
    // the cause), is not one read-only statement, or returns fewer than two columns (FolderID,
    // ImageID).
    [[nodiscard]] static TResult<TQueryView> Prepare(TDatabaseManager& Db, const TCatalogueQuery& Query);

    // The ImageIDs of the rows (the second column), in row order.
    [[nodiscard]] TResult<std::vector<int>> ReadImageIDs();

private:
    TQueryView() = default;

    TSQLiteStatement statement_;
};
