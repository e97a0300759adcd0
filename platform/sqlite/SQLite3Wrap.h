// TSQLiteDatabase, TSQLiteStatement, TSQLiteCachedStatement, TSQLiteTransaction and SQLiteBackupTo:
// a thin RAII layer over the SQLite C API. Every failure throws ESQLiteError with the message
// "SQLite3 error: %s". A connection is opened with SQLITE_OPEN_FULLMUTEX and with double-quoted
// string literals switched off; it may be shared between threads, but a statement is used by one
// thread at a time.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_context;
struct sqlite3_value;

// The one exception of the database layer.
class ESQLiteError : public std::runtime_error {
public:
    // Message becomes "SQLite3 error: " + Message.
    explicit ESQLiteError(const std::string& Message, int Code = 1);
    int Code() const { return code_; }

private:
    int code_;
};

// Column and value types, as SQLite numbers them.
enum class TSQLiteType { Integer = 1, Float = 2, Text = 3, Blob = 4, Null = 5 };

class TSQLiteStatement;
class TSQLiteCachedStatement;
class TSQLiteCheckpointer;

class TSQLiteDatabase {
public:
    enum class TOpenMode { ReadWriteCreate, ReadWrite, ReadOnly };

    // Opens (or creates) the file; Path is UTF-8 (file names are bytes, passed as they are).
    explicit TSQLiteDatabase(const std::string& Path, TOpenMode Mode = TOpenMode::ReadWriteCreate);
    ~TSQLiteDatabase();
    TSQLiteDatabase(const TSQLiteDatabase&) = delete;
    TSQLiteDatabase& operator=(const TSQLiteDatabase&) = delete;

    sqlite3* Handle() const { return db_; }
    const std::string& FileName() const { return path_; }

    // Runs one or more statements that return no rows of interest.
    void Exec(std::string_view Sql);
    // Prepares exactly one statement (trailing text other than blanks and ";" is an error).
    [[nodiscard]] TSQLiteStatement Prepare(std::string_view Sql);
    // The prepared statement for Sql from the connection's cache (prepared on first use), held
    // through a scoped handle that resets and unbinds it on leaving scope, so no read outlives the
    // operation. Asking for the same text again while a handle to it is alive throws ESQLiteError
    // (asserts in a debug build): resetting it would break the holder's rows.
    [[nodiscard]] TSQLiteCachedStatement Cached(std::string_view Sql);

    [[nodiscard]] int64_t LastInsertRowID() const;
    [[nodiscard]] int Changes() const;
    [[nodiscard]] bool InTransaction() const;

    // Loads a run-time extension by full path (EntryPoint may be empty for the default).
    void LoadExtension(const std::string& Path, const std::string& EntryPoint);

    // Registers a deterministic scalar function of ArgCount arguments (UTF-8).
    using TScalarFunction = void (*)(sqlite3_context*, int, sqlite3_value**);
    void CreateFunction(const char* Name, int ArgCount, TScalarFunction Func);

    // Gives the connection the checkpointer of its log (SQLiteCheckpointer.h), which is stopped
    // before the connection closes; null stops the one it has.
    void SetCheckpointer(std::unique_ptr<TSQLiteCheckpointer> Checkpointer);
    [[nodiscard]] TSQLiteCheckpointer* Checkpointer() const { return checkpointer_.get(); }

    // Message of the last error on this connection.
    [[nodiscard]] std::string ErrorMessage() const;
    // Throws ESQLiteError with the connection's message when Rc is an error.
    void Check(int Rc) const;

private:
    sqlite3* db_ = nullptr;
    std::string path_;
    struct TCache;
    std::unique_ptr<TCache> cache_;
    std::unique_ptr<TSQLiteCheckpointer> checkpointer_;
};

// One prepared statement. Move-only; finalised by the destructor.
class TSQLiteStatement {
public:
    TSQLiteStatement() = default;
    TSQLiteStatement(sqlite3* Db, sqlite3_stmt* Stmt) : db_(Db), stmt_(Stmt) {}
    ~TSQLiteStatement();
    TSQLiteStatement(TSQLiteStatement&& Other) noexcept;
    TSQLiteStatement& operator=(TSQLiteStatement&& Other) noexcept;
    TSQLiteStatement(const TSQLiteStatement&) = delete;
    TSQLiteStatement& operator=(const TSQLiteStatement&) = delete;

    [[nodiscard]] bool Valid() const { return stmt_ != nullptr; }
    sqlite3_stmt* Handle() const { return stmt_; }

    // Parameters are numbered from 1. Text is UTF-8 and copied by SQLite, as is a blob.
    TSQLiteStatement& BindInt(int Index, int Value);
    TSQLiteStatement& BindInt64(int Index, int64_t Value);
    TSQLiteStatement& BindDouble(int Index, double Value);
    TSQLiteStatement& BindText(int Index, std::string_view Value);
    TSQLiteStatement& BindBlob(int Index, const void* Data, int64_t Size);
    TSQLiteStatement& BindNull(int Index);
    // Binds several values from parameter 1 on.
    template <typename... Args> TSQLiteStatement& BindAll(const Args&... Values)
    {
        int i = 1;
        (BindOne(i++, Values), ...);
        return *this;
    }

    // True for a row, False when done; any other result throws "SQLite3 error: %s".
    bool Step();
    // Steps to the end (for statements that return no rows).
    void Execute();
    void Reset();
    void ClearBindings();

    // Column readers, numbered from 0.
    [[nodiscard]] int ColumnCount() const;
    [[nodiscard]] TSQLiteType ColumnType(int Col) const;
    [[nodiscard]] bool ColumnIsNull(int Col) const { return ColumnType(Col) == TSQLiteType::Null; }
    [[nodiscard]] int ColumnInt(int Col) const;
    [[nodiscard]] int64_t ColumnInt64(int Col) const;
    [[nodiscard]] double ColumnDouble(int Col) const;
    [[nodiscard]] std::string ColumnText(int Col) const;
    [[nodiscard]] std::vector<uint8_t> ColumnBlob(int Col) const;
    [[nodiscard]] int ColumnBytes(int Col) const;
    [[nodiscard]] const void* ColumnBlobData(int Col) const;
    [[nodiscard]] std::string ColumnName(int Col) const;
    [[nodiscard]] bool ReadOnly() const;

private:
    void BindOne(int i, int v) { BindInt(i, v); }
    void BindOne(int i, unsigned v) { BindInt64(i, v); }
    void BindOne(int i, int64_t v) { BindInt64(i, v); }
    void BindOne(int i, long long v) { BindInt64(i, int64_t(v)); }
    void BindOne(int i, uint8_t v) { BindInt(i, v); }
    void BindOne(int i, double v) { BindDouble(i, v); }
    void BindOne(int i, std::string_view v) { BindText(i, v); }
    void BindOne(int i, const std::string& v) { BindText(i, v); }
    void BindOne(int i, const char* v) { BindText(i, v); }
    void BindOne(int i, std::nullptr_t) { BindNull(i); }
    void Check(int Rc) const;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

// A cached statement in use: its methods through -> and *. The destructor resets the statement
// (ending any read it holds) and clears its bindings; the statement stays in the connection's
// cache. Lives on the stack, inside one operation, and never outlives its connection.
class TSQLiteCachedStatement {
public:
    ~TSQLiteCachedStatement();
    TSQLiteCachedStatement(const TSQLiteCachedStatement&) = delete;
    TSQLiteCachedStatement& operator=(const TSQLiteCachedStatement&) = delete;

    TSQLiteStatement* operator->() const { return stmt_; }
    TSQLiteStatement& operator*() const { return *stmt_; }

private:
    friend class TSQLiteDatabase;
    TSQLiteCachedStatement(TSQLiteStatement& Stmt, bool& InUse) : stmt_(&Stmt), inUse_(&InUse) {}

    TSQLiteStatement* stmt_;
    bool* inUse_;
};

// A transaction held for the life of the object: BEGIN on construction (IMMEDIATE), ROLLBACK in
// the destructor unless Commit ran. Nests: an inner object on a connection that is already in a
// transaction uses a SAVEPOINT, so an inner failure undoes only its own part.
class TSQLiteTransaction {
public:
    explicit TSQLiteTransaction(TSQLiteDatabase& Db);
    ~TSQLiteTransaction();
    TSQLiteTransaction(const TSQLiteTransaction&) = delete;
    TSQLiteTransaction& operator=(const TSQLiteTransaction&) = delete;
    void Commit();

private:
    TSQLiteDatabase& db_;
    std::string savepoint_;
    bool done_ = false;
};

// Copies the whole of Source (its "main" database) into the file Target with the backup API; the
// copy uses a rollback journal whatever Source uses, so it is one file with nothing beside it.
// Throws on failure; the target file may then be incomplete, so callers write to a temp file.
void SQLiteBackupTo(TSQLiteDatabase& Source, const std::string& Target);

// Helpers for scalar functions.
namespace sqlite_fn {
int64_t ValueInt64(sqlite3_value* Value);
void ResultInt64(sqlite3_context* Ctx, int64_t Value);
void ResultError(sqlite3_context* Ctx, const std::string& Message);
} // namespace sqlite_fn
