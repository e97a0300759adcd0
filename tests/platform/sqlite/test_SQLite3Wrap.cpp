/*
 * Tests the wrapper classes against real database files, each test in its own temporary directory.
 * They cover the following: values of every column type surviving a bind and a read back; errors
 * thrown as `ESQLiteError` with SQLite's message; rejection of double-quoted string literals and
 * of multi-statement text; nested transactions that roll back unless committed; read-only opening;
 * backup and custom functions. The `CachedTest` cases check that a `TSQLiteCachedStatement` is
 * prepared once per distinct text and is reset and unbound when its holder leaves scope. They also
 * check that it can be held by only one holder at a time, detected by counting busy statements and
 * by trying a write from a second connection.
 */
#include "SQLite3Wrap.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTemporaryDir>

#include <QFile>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace {

class SQLiteTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    // The file lives in the fixture's `QTemporaryDir`, so it goes away with the test.
    std::string File(const char* Name) const { return (Dir.path() + "/" + Name).toStdString(); }
};

// Returns the wrapper's message, or "(no error)" when nothing was thrown, so a prefix check fails
// visibly. Exceptions of other types pass through.
std::string ErrorOf(const std::function<void()>& F)
{
    try {
        F();
    } catch (const ESQLiteError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST_F(SQLiteTest, EveryTypeRoundTripsThroughBindAndColumns)
{
    TSQLiteDatabase db(File("t.db"));
    db.Exec("CREATE TABLE t(v)");
    // The explicit length 4 keeps the zero byte and the bytes after it; without it the literal
    // would end at the '\0'.
    const std::string blob("a\0b\xff", 4);
    struct Case {
        const char* What;
        std::function<void(TSQLiteStatement&)> Bind;
        TSQLiteType Type;
        std::function<void(TSQLiteStatement&)> Check;
    };
    const Case cases[] = {
        {"int max", [](auto& s) { s.BindInt(1, std::numeric_limits<int>::max()); }, TSQLiteType::Integer,
         [](auto& s) { EXPECT_EQ(s.ColumnInt(0), std::numeric_limits<int>::max()); }},
        {"int64 min", [](auto& s) { s.BindInt64(1, std::numeric_limits<int64_t>::min()); }, TSQLiteType::Integer,
         [](auto& s) { EXPECT_EQ(s.ColumnInt64(0), std::numeric_limits<int64_t>::min()); }},
        {"int64 beyond 32 bits", [](auto& s) { s.BindInt64(1, int64_t(5) << 40); }, TSQLiteType::Integer,
         [](auto& s) { EXPECT_EQ(s.ColumnInt64(0), int64_t(5) << 40); }},
        {"double full precision", [](auto& s) { s.BindDouble(1, 45123.123456789012); }, TSQLiteType::Float,
         [](auto& s) { EXPECT_EQ(s.ColumnDouble(0), 45123.123456789012); }},
        {"text with quotes", [](auto& s) { s.BindText(1, "a\"b' --;"); }, TSQLiteType::Text,
         [](auto& s) { EXPECT_EQ(s.ColumnText(0), "a\"b' --;"); }},
        {"empty text is not null", [](auto& s) { s.BindText(1, ""); }, TSQLiteType::Text,
         [](auto& s) { EXPECT_EQ(s.ColumnText(0), ""); }},
        {"blob with zero bytes", [&](auto& s) { s.BindBlob(1, blob.data(), int64_t(blob.size())); }, TSQLiteType::Blob,
         [&](auto& s) {
             auto b = s.ColumnBlob(0);
             EXPECT_EQ(std::string(b.begin(), b.end()), blob);
         }},
        {"null", [](auto& s) { s.BindNull(1); }, TSQLiteType::Null, [](auto& s) { EXPECT_TRUE(s.ColumnIsNull(0)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Emptying the table makes the SELECT see only this case's row, and the final `Step`
        // returning false proves there was exactly one.
        db.Exec("DELETE FROM t");
        TSQLiteStatement ins = db.Prepare("INSERT INTO t(v) VALUES(?)");
        c.Bind(ins);
        ins.Execute();
        TSQLiteStatement sel = db.Prepare("SELECT v FROM t");
        ASSERT_TRUE(sel.Step());
        EXPECT_EQ(sel.ColumnType(0), c.Type);
        c.Check(sel);
        EXPECT_FALSE(sel.Step());
    }
}

TEST_F(SQLiteTest, ErrorsThrowWithTheSystemsMessage)
{
    TSQLiteDatabase db(File("t.db"));
    db.Exec("CREATE TABLE t(v UNIQUE)");
    db.Exec("INSERT INTO t VALUES(1)");
    TSQLiteStatement ins = db.Prepare("INSERT INTO t VALUES(1)");
    // The table already holds 1 and `v` is UNIQUE, so this step must throw.
    const std::string msg = ErrorOf([&] { ins.Step(); });
    // `rfind` with start position 0 can only match at 0, making this a test for the prefix.
    EXPECT_EQ(msg.rfind("SQLite3 error: ", 0), 0u) << msg;
    EXPECT_NE(msg.find("UNIQUE"), std::string::npos) << msg;
    EXPECT_EQ(ErrorOf([&] { db.Exec("SELEC 1"); }).rfind("SQLite3 error: ", 0), 0u);
    EXPECT_EQ(ErrorOf([&] { (void)db.Prepare("SELECT * FROM missing"); }).rfind("SQLite3 error: ", 0), 0u);
    // The statement can be used again after a failure.
    db.Exec("DELETE FROM t");
    EXPECT_NO_THROW(ins.Step());
}

TEST_F(SQLiteTest, DoubleQuotedStringsAreNotLiterals)
{
    TSQLiteDatabase db(File("t.db"));
    db.Exec("CREATE TABLE t(v)");
    // Were "text" taken as a string literal the insert would succeed; as an identifier it names no
    // column, so it throws.
    EXPECT_THROW(db.Exec("INSERT INTO t VALUES(\"text\")"), ESQLiteError);
    EXPECT_THROW((void)db.Prepare("SELECT \"text\""), ESQLiteError);
    EXPECT_NO_THROW(db.Exec("INSERT INTO t VALUES('text')"));
}

TEST_F(SQLiteTest, PrepareTakesExactlyOneStatement)
{
    TSQLiteDatabase db(File("t.db"));
    db.Exec("CREATE TABLE t(v)");
    // Text after the first statement is refused unless it is only whitespace, comments and
    // semicolons; text with no statement at all is refused.
    EXPECT_THROW((void)db.Prepare("SELECT 1; DELETE FROM t"), ESQLiteError);
    EXPECT_NO_THROW((void)db.Prepare("SELECT 1;  \n"));
    EXPECT_NO_THROW((void)db.Prepare("SELECT 1 -- a note\n; /* and another */"));
    EXPECT_THROW((void)db.Prepare("SELECT 1; /* x */ SELECT 2"), ESQLiteError);
    EXPECT_THROW((void)db.Prepare("   "), ESQLiteError);
}

TEST_F(SQLiteTest, TransactionsRollBackUnlessCommittedAndNest)
{
    TSQLiteDatabase db(File("t.db"));
    db.Exec("CREATE TABLE t(v)");
    auto count = [&] {
        TSQLiteStatement s = db.Prepare("SELECT COUNT(*) FROM t");
        s.Step();
        return s.ColumnInt(0);
    };
    {
        // Destroyed without `Commit`, so the insert is rolled back.
        TSQLiteTransaction tr(db);
        db.Exec("INSERT INTO t VALUES(1)");
    }
    EXPECT_EQ(count(), 0);
    EXPECT_FALSE(db.InTransaction());
    {
        TSQLiteTransaction outer(db);
        db.Exec("INSERT INTO t VALUES(1)");
        {
            TSQLiteTransaction inner(db);
            db.Exec("INSERT INTO t VALUES(2)");
        } // inner part undone only
        {
            TSQLiteTransaction inner(db);
            db.Exec("INSERT INTO t VALUES(3)");
            inner.Commit();
        }
        outer.Commit();
    }
    // Rows 1 and 3 remain: the first inner scope rolled back only row 2.
    EXPECT_EQ(count(), 2);
    // An exception inside undoes the whole transaction.
    try {
        TSQLiteTransaction tr(db);
        db.Exec("INSERT INTO t VALUES(9)");
        // The missing table throws before `Commit`, so unwinding destroys `tr`, which undoes row 9
        // as well.
        db.Exec("INSERT INTO nowhere VALUES(1)");
        tr.Commit();
    } catch (const ESQLiteError&) {}
    EXPECT_EQ(count(), 2);
    EXPECT_FALSE(db.InTransaction());
}

TEST_F(SQLiteTest, ReadOnlyOpenRefusesWritesAndMissingFiles)
{
    {
        TSQLiteDatabase db(File("t.db"));
        db.Exec("CREATE TABLE t(v)");
    }
    TSQLiteDatabase ro(File("t.db"), TSQLiteDatabase::TOpenMode::ReadOnly);
    EXPECT_THROW(ro.Exec("INSERT INTO t VALUES(1)"), ESQLiteError);
    // A read-only open of a missing file throws, and the next line checks it did not create the
    // file.
    EXPECT_THROW(TSQLiteDatabase(File("missing.db"), TSQLiteDatabase::TOpenMode::ReadOnly), ESQLiteError);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(File("missing.db"))));
}

TEST_F(SQLiteTest, BackupCopiesTheWholeDatabase)
{
    TSQLiteDatabase db(File("src.db"));
    db.Exec("CREATE TABLE t(v); CREATE INDEX t_v ON t(v)");
    {
        TSQLiteTransaction tr(db);
        TSQLiteStatement ins = db.Prepare("INSERT INTO t VALUES(?)");
        for (int i = 0; i < 500; ++i) {
            // Reset before each rebind so the statement can run again; `BindInt` returns the
            // statement, allowing the chained `Execute`.
            ins.Reset();
            ins.BindInt(1, i).Execute();
        }
        tr.Commit();
    }
    SQLiteBackupTo(db, File("copy.db"));
    TSQLiteDatabase copy(File("copy.db"), TSQLiteDatabase::TOpenMode::ReadOnly);
    TSQLiteStatement st = copy.Prepare("SELECT COUNT(*), SUM(v) FROM t");
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.ColumnInt(0), 500);
    // 0 + 1 + … + 499 = 499 × 500 / 2 = 124750.
    EXPECT_EQ(st.ColumnInt64(1), 499 * 500 / 2);
    EXPECT_THROW(SQLiteBackupTo(db, File("no/such/folder/x.db")), ESQLiteError);
}

void Twice(sqlite3_context* Ctx, int, sqlite3_value** Argv)
{
    // Reads the first argument as a 64-bit integer, so the text '21' becomes 21 and returns 42.
    sqlite_fn::ResultInt64(Ctx, sqlite_fn::ValueInt64(Argv[0]) * 2);
}

TEST_F(SQLiteTest, ScalarFunctionsAndRowIDs)
{
    TSQLiteDatabase db(File("t.db"));
    db.CreateFunction("TWICE", 1, Twice);
    TSQLiteStatement st = db.Prepare("SELECT TWICE(?), TWICE('21')");
    // 2^40 doubled is 2^41, which only survives if neither the bind nor the function truncates to
    // 32 bits.
    st.BindInt64(1, int64_t(1) << 40);
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.ColumnInt64(0), int64_t(1) << 41);
    EXPECT_EQ(st.ColumnInt(1), 42);
    db.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v)");
    db.Exec("INSERT INTO t(v) VALUES(1); INSERT INTO t(v) VALUES(2)");
    // Both inserts run in one `Exec`; the INTEGER PRIMARY KEY gives ids 1 and 2, and the last is
    // 2.
    EXPECT_EQ(db.LastInsertRowID(), 2);
    db.Exec("UPDATE t SET v = 0");
    EXPECT_EQ(db.Changes(), 2);
}

TEST_F(SQLiteTest, ExtensionThatCannotLoadThrows)
{
    TSQLiteDatabase db(File("t.db"));
    const std::string msg = ErrorOf([&] { db.LoadExtension(File("nothing.so"), "sqlite3_extension_init"); });
    EXPECT_EQ(msg.rfind("SQLite3 error: ", 0), 0u) << msg;
    // SQL cannot load extensions by itself.
    EXPECT_THROW(db.Exec("SELECT load_extension('/usr/lib/sqlite3/pcre.so')"), ESQLiteError);
}

// The statements of the connection that are part-way through a result.
int BusyStatements(TSQLiteDatabase& Db)
{
    int n = 0;
    // Walks every prepared statement of the connection; `sqlite3_stmt_busy` is true for one that
    // has stepped but not finished or been reset.
    for (sqlite3_stmt* s = sqlite3_next_stmt(Db.Handle(), nullptr); s; s = sqlite3_next_stmt(Db.Handle(), s))
        n += sqlite3_stmt_busy(s) ? 1 : 0;
    return n;
}

// Empty when a second connection to File could commit a write, else its error.
std::string WriteFromSecondConnection(const std::string& File)
{
    TSQLiteDatabase other(File, TSQLiteDatabase::TOpenMode::ReadWrite);
    try {
        // BEGIN IMMEDIATE takes the write lock at once. The insert and delete leave the table as
        // it was, so calling this repeatedly does not change what the tests count.
        other.Exec("BEGIN IMMEDIATE; INSERT INTO t VALUES(-1); DELETE FROM t WHERE v=-1; COMMIT");
        return {};
    } catch (const ESQLiteError& e) {
        return e.what();
    }
}

class CachedTest : public SQLiteTest {
protected:
    std::unique_ptr<TSQLiteDatabase> Db;
    void SetUp() override
    {
        // A fresh database per test holding the three rows 1, 2 and 3.
        Db = std::make_unique<TSQLiteDatabase>(File("t.db"));
        Db->Exec("CREATE TABLE t(v); INSERT INTO t VALUES(1), (2), (3)");
    }
};

TEST_F(CachedTest, LeavingTheScopeEndsTheReadAndClearsTheBindings)
{
    sqlite3_stmt* handle = nullptr;
    {
        TSQLiteCachedStatement st = Db->Cached("SELECT v FROM t WHERE v >= ? ORDER BY v");
        st->BindInt(1, 2);
        // Rows 2 and 3 match, so a row is still pending and the statement stays busy with its read
        // open. That is why the other connection's write below is refused.
        ASSERT_TRUE(st->Step()); // one row taken of two
        EXPECT_EQ(st->ColumnInt(0), 2);
        handle = st->Handle();
        EXPECT_EQ(BusyStatements(*Db), 1);
        EXPECT_NE(WriteFromSecondConnection(File("t.db")).find("database is locked"), std::string::npos);
    }
    // The end of the holder's scope reset the statement, releasing the read.
    EXPECT_EQ(BusyStatements(*Db), 0);
    EXPECT_EQ(WriteFromSecondConnection(File("t.db")), "");
    // Prepared once; the next use starts from the first row with no value bound.
    TSQLiteCachedStatement again = Db->Cached("SELECT v FROM t WHERE v >= ? ORDER BY v");
    EXPECT_EQ(again->Handle(), handle);
    EXPECT_EQ(sqlite3_bind_parameter_count(handle), 1);
    // The cleared binding is NULL, and v >= NULL is NULL for every row.
    EXPECT_FALSE(again->Step()); // v >= NULL matches nothing
}

TEST_F(CachedTest, TheCacheIsKeyedByTextNotByAddress)
{
    std::string text = "SELECT COUNT(*) FROM t";
    sqlite3_stmt* first = nullptr;
    {
        TSQLiteCachedStatement st = Db->Cached(text);
        first = st->Handle();
        ASSERT_TRUE(st->Step());
        EXPECT_EQ(st->ColumnInt(0), 3);
    }
    {
        const std::string copy = text; // same text, other memory
        // Equal text in a different buffer gets the same handle, so lookup compares text.
        EXPECT_EQ(Db->Cached(copy)->Handle(), first);
    }
    // The same buffer now holding another text gives another statement.
    text.replace(text.find("COUNT(*)"), 8, "MIN(v)  ");
    TSQLiteCachedStatement st = Db->Cached(text);
    EXPECT_NE(st->Handle(), first);
    ASSERT_TRUE(st->Step());
    EXPECT_EQ(st->ColumnInt(0), 1);
    EXPECT_THROW((void)Db->Cached("SELECT nothing FROM nowhere"), ESQLiteError);
}

TEST_F(CachedTest, AnExceptionThroughTheScopeStillResets)
{
    try {
        TSQLiteCachedStatement st = Db->Cached("SELECT v FROM t");
        ASSERT_TRUE(st->Step());
        // Leaves the statement half-way through its rows; the holder's destructor must still reset
        // it during unwinding.
        throw std::runtime_error("failure half-way");
    } catch (const std::runtime_error&) {}
    EXPECT_EQ(BusyStatements(*Db), 0);
    EXPECT_EQ(WriteFromSecondConnection(File("t.db")), "");
    // A failed step leaves the statement usable for the next holder.
    Db->Exec("CREATE TABLE u(v UNIQUE); INSERT INTO u VALUES(1)");
    // 1 is already in the UNIQUE column, so this throws; the next line reuses the same cached text
    // with 2 and succeeds.
    EXPECT_THROW(Db->Cached("INSERT INTO u VALUES(?)")->BindInt(1, 1).Execute(), ESQLiteError);
    EXPECT_NO_THROW(Db->Cached("INSERT INTO u VALUES(?)")->BindInt(1, 2).Execute());
    EXPECT_EQ(BusyStatements(*Db), 0);
}

TEST_F(CachedTest, NestedUseOfOneTextIsRefusedAndOtherTextsNest)
{
    TSQLiteCachedStatement outer = Db->Cached("SELECT v FROM t ORDER BY v");
    ASSERT_TRUE(outer->Step());
    {
        // Another text while the first is held: fine, both run.
        TSQLiteCachedStatement inner = Db->Cached("SELECT COUNT(*) FROM t WHERE v > ?");
        // The outer holder is on its first row, 1; two rows (2 and 3) are greater.
        inner->BindInt(1, outer->ColumnInt(0));
        ASSERT_TRUE(inner->Step());
        EXPECT_EQ(inner->ColumnInt(0), 2);
    }
#ifdef NDEBUG
    try {
        TSQLiteCachedStatement same = Db->Cached("SELECT v FROM t ORDER BY v");
        ADD_FAILURE() << "the statement in use was handed out again";
    } catch (const ESQLiteError& e) {
        EXPECT_NE(std::string(e.what()).find("already in use: SELECT v FROM t ORDER BY v"), std::string::npos)
            << e.what();
    }
#else
    EXPECT_DEATH((void)Db->Cached("SELECT v FROM t ORDER BY v"), "alive");
#endif
    // The holder's rows go on where they were.
    ASSERT_TRUE(outer->Step());
    // The refused request did not reset the outer statement, so its next row is 2.
    EXPECT_EQ(outer->ColumnInt(0), 2);
}

} // namespace
