/*
 * Opens SQLite connections, prepares statements into owning objects that finalise them on
 * destruction, and adds a per-connection statement cache, nested transactions and whole-database
 * backup. Failures of open, exec, prepare, bind and step throw ESQLiteError with the connection's
 * message and SQLite's result code. A TSQLiteDatabase owns its cache and checkpointer, and its
 * destructor drops both before closing the handle, since both use it. Cached hands out
 * TSQLiteCachedStatement handles that point into the cache's map and mark their entry in use until
 * they leave scope.
 */
#include "SQLite3Wrap.h"
#include "SQLiteCheckpointer.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <filesystem>
#include <unordered_map>

// code_ keeps SQLite's result code; callers that give none get 1, the value of SQLITE_ERROR.
ESQLiteError::ESQLiteError(const std::string& Message, int Code)
    : std::runtime_error("SQLite3 error: " + Message), code_(Code)
{}

// ---------------------------------------------------------------- connection

// Cached statements by their text (not by the address of the text, which a caller may reuse for
// another). Nodes of an unordered_map stay put, so a handle may point into one while others are added.
struct TSQLiteDatabase::TCache {
    struct TEntry {
        TSQLiteStatement Statement;
        bool InUse = false; // a TSQLiteCachedStatement holds it
    };
    // is_transparent together with std::equal_to<> lets find take a string_view, so a lookup
    // builds no std::string.
    struct THash {
        using is_transparent = void;
        size_t operator()(std::string_view S) const { return std::hash<std::string_view>{}(S); }
    };
    std::unordered_map<std::string, TEntry, THash, std::equal_to<>> Statements;

    ~TCache()
    {
        // A handle left alive would point into a finalised statement.
        assert(std::none_of(Statements.begin(), Statements.end(), [](const auto& E) { return E.second.InUse; }));
    }
};

TSQLiteDatabase::TSQLiteDatabase(const std::string& Path, TOpenMode Mode) : path_(Path)
{
    // FULLMUTEX serialises calls on the connection, so one connection may be shared between
    // threads.
    int flags = SQLITE_OPEN_FULLMUTEX;
    switch (Mode) {
    case TOpenMode::ReadWriteCreate:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    case TOpenMode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case TOpenMode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    }
    // sqlite3_open_v2 may hand back a handle even on failure; it carries the error message and
    // must still be closed, hence both branches below.
    int rc = sqlite3_open_v2(Path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw ESQLiteError(msg, rc);
    }
    // Result codes stay primary, so Code() compares against plain constants such as SQLITE_BUSY.
    sqlite3_extended_result_codes(db_, 0);
    // No double-quoted string literals: a value in double quotes is an identifier or an error.
    Check(sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr));
    Check(sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr));
    cache_ = std::make_unique<TCache>();
}

TSQLiteDatabase::~TSQLiteDatabase()
{
    checkpointer_.reset(); // its hook and thread use this connection
    cache_.reset();        // finalise cached statements before closing
    if (db_)
        sqlite3_close_v2(db_);
}

void TSQLiteDatabase::SetCheckpointer(std::unique_ptr<TSQLiteCheckpointer> Checkpointer)
{
    // The old checkpointer is destroyed before the new one is stored, so the two never run on the
    // connection together.
    checkpointer_.reset();
    checkpointer_ = std::move(Checkpointer);
}

std::string TSQLiteDatabase::ErrorMessage() const { return db_ ? sqlite3_errmsg(db_) : "database is not connected."; }

void TSQLiteDatabase::Check(int Rc) const
{
    // SQLITE_ROW and SQLITE_DONE count as success, so step results may be passed here too.
    if (Rc != SQLITE_OK && Rc != SQLITE_ROW && Rc != SQLITE_DONE)
        throw ESQLiteError(ErrorMessage(), Rc);
}

void TSQLiteDatabase::Exec(std::string_view Sql)
{
    // Copied because sqlite3_exec needs a NUL-terminated string, which a string_view need not be;
    // err is allocated by SQLite and freed with sqlite3_free.
    std::string text(Sql);
    char* err = nullptr;
    int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw ESQLiteError(msg, rc);
    }
}

TSQLiteStatement TSQLiteDatabase::Prepare(std::string_view Sql)
{
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db_, Sql.data(), int(Sql.size()), &stmt, &tail);
    if (rc != SQLITE_OK)
        throw ESQLiteError(ErrorMessage(), rc);
    // Wrapped before the checks below so that a throw from the loop still finalises stmt. A null
    // stmt means the text held only blanks or comments.
    TSQLiteStatement result(db_, stmt);
    if (!stmt)
        throw ESQLiteError("empty statement", SQLITE_MISUSE);
    // What follows may hold blanks, ";" and comments, but no second statement.
    const char* end = Sql.data() + Sql.size();
    // Each pass prepares the rest of the text: "SELECT 1; -- done" yields no statement and ends at
    // the end of the text, while "SELECT 1; SELECT 2" yields one and throws. The loop also stops
    // when SQLite consumes nothing, so it cannot spin.
    while (tail && tail < end) {
        sqlite3_stmt* next = nullptr;
        const char* nextTail = nullptr;
        rc = sqlite3_prepare_v2(db_, tail, int(end - tail), &next, &nextTail);
        if (next) {
            sqlite3_finalize(next);
            throw ESQLiteError("more than one statement in one text", SQLITE_MISUSE);
        }
        if (rc != SQLITE_OK)
            throw ESQLiteError(ErrorMessage(), rc);
        if (nextTail == tail)
            break;
        tail = nextTail;
    }
    return result;
}

TSQLiteCachedStatement TSQLiteDatabase::Cached(std::string_view Sql)
{
    // A hit costs one lookup; a miss prepares before emplacing, so a text that fails to prepare
    // throws before anything enters the map.
    auto it = cache_->Statements.find(Sql);
    if (it == cache_->Statements.end())
        it = cache_->Statements.emplace(std::string(Sql), TCache::TEntry{Prepare(Sql)}).first;
    TCache::TEntry& entry = it->second;
    if (entry.InUse) {
        assert(!"cached statement asked for again while a handle to it is alive");
        throw ESQLiteError("cached statement is already in use: " + it->first, SQLITE_MISUSE);
    }
    entry.InUse = true;
    // The handle keeps pointers to the entry's statement and flag, which stay valid because
    // unordered_map nodes do not move.
    return TSQLiteCachedStatement(entry.Statement, entry.InUse);
}

int64_t TSQLiteDatabase::LastInsertRowID() const { return sqlite3_last_insert_rowid(db_); }
int TSQLiteDatabase::Changes() const { return sqlite3_changes(db_); }
// SQLite leaves autocommit mode while a BEGIN or SAVEPOINT is open, so 0 means a transaction is
// running.
bool TSQLiteDatabase::InTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

void TSQLiteDatabase::LoadExtension(const std::string& Path, const std::string& EntryPoint)
{
    // Only the C API may load extensions; SQL's load_extension() stays switched off.
    Check(sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr));
    char* err = nullptr;
    // An empty EntryPoint passes null, letting SQLite derive the entry point from the file name.
    int rc = sqlite3_load_extension(db_, Path.c_str(), EntryPoint.empty() ? nullptr : EntryPoint.c_str(), &err);
    // Switched off again before the result is checked, so a failed load leaves it off too.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw ESQLiteError(msg, rc);
    }
}

void TSQLiteDatabase::CreateFunction(const char* Name, int ArgCount, TScalarFunction Func)
{
    // SQLITE_DETERMINISTIC tells SQLite that equal arguments give equal results, which lets the
    // function appear in index expressions.
    Check(sqlite3_create_function_v2(db_, Name, ArgCount, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, Func, nullptr,
                                     nullptr, nullptr));
}

// ---------------------------------------------------------------- statement

TSQLiteStatement::~TSQLiteStatement()
{
    if (stmt_)
        sqlite3_finalize(stmt_);
}

TSQLiteStatement::TSQLiteStatement(TSQLiteStatement&& Other) noexcept : db_(Other.db_), stmt_(Other.stmt_)
{
    // Only the statement pointer is cleared; the source keeps db_ but has nothing to finalise.
    Other.stmt_ = nullptr;
}

TSQLiteStatement& TSQLiteStatement::operator=(TSQLiteStatement&& Other) noexcept
{
    if (this != &Other) {
        // The statement already held is finalised before Other's is taken, so it is not leaked.
        if (stmt_)
            sqlite3_finalize(stmt_);
        db_ = Other.db_;
        stmt_ = Other.stmt_;
        Other.stmt_ = nullptr;
    }
    return *this;
}

void TSQLiteStatement::Check(int Rc) const
{
    // Binds count only SQLITE_OK as success; without a connection the code's generic text is used.
    if (Rc != SQLITE_OK)
        throw ESQLiteError(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(Rc), Rc);
}

TSQLiteStatement& TSQLiteStatement::BindInt(int Index, int Value)
{
    Check(sqlite3_bind_int(stmt_, Index, Value));
    return *this;
}
TSQLiteStatement& TSQLiteStatement::BindInt64(int Index, int64_t Value)
{
    Check(sqlite3_bind_int64(stmt_, Index, Value));
    return *this;
}
TSQLiteStatement& TSQLiteStatement::BindDouble(int Index, double Value)
{
    Check(sqlite3_bind_double(stmt_, Index, Value));
    return *this;
}
TSQLiteStatement& TSQLiteStatement::BindText(int Index, std::string_view Value)
{
    // A non-null pointer even for an empty text, so it binds '' and not NULL.
    Check(sqlite3_bind_text64(stmt_, Index, Value.data() ? Value.data() : "", Value.size(), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
    return *this;
}
TSQLiteStatement& TSQLiteStatement::BindBlob(int Index, const void* Data, int64_t Size)
{
    // SQLite takes the size unsigned, so a negative one is refused here.
    if (Size < 0)
        throw ESQLiteError("negative blob size", SQLITE_MISUSE);
    // A null Data would bind NULL; pointing at a static byte binds a zero-length blob instead.
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once.
    static const char empty = 0;
    Check(sqlite3_bind_blob64(stmt_, Index, Data ? Data : &empty, sqlite3_uint64(Size), SQLITE_TRANSIENT));
    return *this;
}
TSQLiteStatement& TSQLiteStatement::BindNull(int Index)
{
    Check(sqlite3_bind_null(stmt_, Index));
    return *this;
}

bool TSQLiteStatement::Step()
{
    // A default-constructed or moved-from statement has no handle.
    if (!stmt_)
        throw ESQLiteError("database is not connected.", SQLITE_MISUSE);
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The message is taken before sqlite3_reset so the reset cannot replace it; the reset lets the
    // statement be stepped again from the start.
    std::string msg = sqlite3_errmsg(db_);
    sqlite3_reset(stmt_);
    throw ESQLiteError(msg, rc);
}

void TSQLiteStatement::Execute()
{
    // Any rows are stepped over and dropped.
    while (Step()) {}
}

void TSQLiteStatement::Reset() { sqlite3_reset(stmt_); }
void TSQLiteStatement::ClearBindings() { sqlite3_clear_bindings(stmt_); }

int TSQLiteStatement::ColumnCount() const { return sqlite3_column_count(stmt_); }
TSQLiteType TSQLiteStatement::ColumnType(int Col) const { return TSQLiteType(sqlite3_column_type(stmt_, Col)); }
int TSQLiteStatement::ColumnInt(int Col) const { return sqlite3_column_int(stmt_, Col); }
int64_t TSQLiteStatement::ColumnInt64(int Col) const { return sqlite3_column_int64(stmt_, Col); }
double TSQLiteStatement::ColumnDouble(int Col) const { return sqlite3_column_double(stmt_, Col); }
std::string TSQLiteStatement::ColumnText(int Col) const
{
    const unsigned char* p = sqlite3_column_text(stmt_, Col);
    // The byte count is read after the text, so it is the length of the UTF-8 form just fetched; a
    // NULL column gives a null pointer and an empty string.
    int n = sqlite3_column_bytes(stmt_, Col);
    return p ? std::string(reinterpret_cast<const char*>(p), size_t(n)) : std::string();
}
std::vector<uint8_t> TSQLiteStatement::ColumnBlob(int Col) const
{
    const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, Col));
    int n = sqlite3_column_bytes(stmt_, Col);
    // A zero-length blob may come back as a null pointer, so both cases give an empty vector.
    return p && n > 0 ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
}
int TSQLiteStatement::ColumnBytes(int Col) const { return sqlite3_column_bytes(stmt_, Col); }
const void* TSQLiteStatement::ColumnBlobData(int Col) const { return sqlite3_column_blob(stmt_, Col); }
std::string TSQLiteStatement::ColumnName(int Col) const
{
    const char* n = sqlite3_column_name(stmt_, Col);
    return n ? n : "";
}
bool TSQLiteStatement::ReadOnly() const { return sqlite3_stmt_readonly(stmt_) != 0; }

// ---------------------------------------------------------------- cached statement

TSQLiteCachedStatement::~TSQLiteCachedStatement()
{
    // The result of the last step was reported by Step itself; reset only ends the read.
    sqlite3_reset(stmt_->Handle());
    // Bindings are cleared so the next holder starts with every parameter NULL.
    sqlite3_clear_bindings(stmt_->Handle());
    *inUse_ = false;
}

// ---------------------------------------------------------------- transaction

TSQLiteTransaction::TSQLiteTransaction(TSQLiteDatabase& Db) : db_(Db)
{
    // A transaction already open, from an outer TSQLiteTransaction or a plain BEGIN, makes this
    // one a savepoint.
    if (db_.InTransaction()) {
        static std::atomic<unsigned> counter{0};
        // The static counter gives each savepoint in the process its own name, vd_sp1 then vd_sp2,
        // so nested ones never share one.
        savepoint_ = "vd_sp" + std::to_string(++counter);
        db_.Exec("SAVEPOINT " + savepoint_);
    } else {
        // IMMEDIATE takes the write lock at once, so a busy database fails here rather than at the
        // first write.
        db_.Exec("BEGIN IMMEDIATE");
    }
}

TSQLiteTransaction::~TSQLiteTransaction()
{
    if (done_)
        return;
    try {
        if (savepoint_.empty()) {
            // SQLite may already have rolled back after some errors, and ROLLBACK without a
            // transaction would fail.
            if (db_.InTransaction())
                db_.Exec("ROLLBACK");
        } else {
            // ROLLBACK TO undoes the savepoint's changes but leaves it open; RELEASE then removes
            // it, and the outer transaction keeps running.
            db_.Exec("ROLLBACK TO " + savepoint_);
            db_.Exec("RELEASE " + savepoint_);
        }
    } catch (...) {
        // A failed rollback leaves SQLite to roll back on close; nothing better can be done here.
    }
}

void TSQLiteTransaction::Commit()
{
    if (done_)
        return;
    // Releasing a savepoint keeps its changes inside the outer transaction; only the outermost
    // COMMIT writes them. done_ is set after Exec succeeds, so a failed commit is still rolled
    // back by the destructor.
    db_.Exec(savepoint_.empty() ? std::string("COMMIT") : "RELEASE " + savepoint_);
    done_ = true;
}

// ---------------------------------------------------------------- backup

void SQLiteBackupTo(TSQLiteDatabase& Source, const std::string& Target)
{
    // The target is opened, or created, as a connection of its own and closed when the function
    // returns.
    TSQLiteDatabase dest(Target, TSQLiteDatabase::TOpenMode::ReadWriteCreate);
    sqlite3_backup* b = sqlite3_backup_init(dest.Handle(), "main", Source.Handle(), "main");
    if (!b)
        throw ESQLiteError(dest.ErrorMessage());
    // -1 copies every page in one step; finish runs before either result is checked, so the backup
    // object is always freed.
    int rc = sqlite3_backup_step(b, -1);
    int frc = sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        throw ESQLiteError(sqlite3_errstr(rc), rc);
    if (frc != SQLITE_OK)
        throw ESQLiteError(dest.ErrorMessage(), frc);
    // The copy's header names the source's journal mode; a copy of a write-ahead-logged database
    // would need its side files to be read, even on read-only media. It is one file instead.
    TSQLiteStatement mode = dest.Prepare("PRAGMA journal_mode = DELETE");
    if (!mode.Step() || mode.ColumnText(0) != "delete")
        throw ESQLiteError("the copy keeps a write-ahead log");
}

// ---------------------------------------------------------------- function helpers

namespace sqlite_fn {
int64_t ValueInt64(sqlite3_value* Value) { return sqlite3_value_int64(Value); }
void ResultInt64(sqlite3_context* Ctx, int64_t Value) { sqlite3_result_int64(Ctx, Value); }
void ResultError(sqlite3_context* Ctx, const std::string& Message)
{
    sqlite3_result_error(Ctx, Message.c_str(), int(Message.size()));
}
} // namespace sqlite_fn
