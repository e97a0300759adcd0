// The tests' and benchmarks' way to the catalogue's connections, which TDatabaseManager keeps
// private: to read back what a routine stored, to seed rows in bulk, or to set up a failure
// (a trigger, a lock, a read-only connection). Calls on the connections throw ESQLiteError, as the
// storage layer does.
#pragma once
#include "SQLite3Wrap.h"
#include "vdDatabase.h"

#include <string_view>

class TCatalogueTestAccess {
public:
    static TSQLiteDatabase& MainDB(TDatabaseManager& Db) { return *Db.MainDB; }
    static TSQLiteDatabase& ThumbsDB(TDatabaseManager& Db) { return *Db.ThumbsDB; }
    // The categories' connection (the same as MainDB).
    static TSQLiteDatabase& TagsDB(TDatabaseManager& Db) { return *Db.TagsDB; }
    // The manager's row helpers: Query steps once and leaves Statement on the row; QueryExists
    // says whether a row came.
    template <typename... Args>
    static bool Query(TSQLiteDatabase& Connection, std::string_view Sql, TSQLiteStatement& Statement,
                      const Args&... Values)
    {
        return TDatabaseManager::Query(Connection, Sql, Statement, Values...);
    }
    template <typename... Args>
    static bool QueryExists(TSQLiteDatabase& Connection, std::string_view Sql, const Args&... Values)
    {
        return TDatabaseManager::QueryExists(Connection, Sql, Values...);
    }
};

// Short forms for the tests' many reads.
inline TSQLiteDatabase& MainDB(TDatabaseManager& Db) { return TCatalogueTestAccess::MainDB(Db); }
inline TSQLiteDatabase& ThumbsDB(TDatabaseManager& Db) { return TCatalogueTestAccess::ThumbsDB(Db); }
inline TSQLiteDatabase& TagsDB(TDatabaseManager& Db) { return TCatalogueTestAccess::TagsDB(Db); }
template <typename... Args> bool QueryExists(TSQLiteDatabase& Connection, std::string_view Sql, const Args&... Values)
{
    return TCatalogueTestAccess::QueryExists(Connection, Sql, Values...);
}
