#include "vdDatabase.h"
#include "FileNameCodec.h"

#include "FileOperations.h"
#include "FileQueries.h"

#include "SQLiteCheckpointer.h"
#include "vdCatalogueConnection.h"
#include "vdCatalogueGuard.h"
#include "vdCatalogueHost.h"
#include "vdCatalogueTransaction.h"
#include "vdDatabaseWriter.h"
#include "vdImageItem.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------- numbers in SQL text

namespace sqlfmt {
std::string Number(int64_t V)
{
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, V);
    return std::string(buf, r.ptr);
}

std::string Number(double V)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, V); // shortest text that reads back exactly
    return std::string(buf, r.ptr);
}

void Append(std::string& Out, const char*& Fmt)
{
    while (*Fmt) {
        if (*Fmt == '%') {
            if (Fmt[1] == '%') {
                Out += '%';
                Fmt += 2;
                continue;
            }
            if (Fmt[1] == 'd' || Fmt[1] == 's')
                return;
        }
        Out += *Fmt++;
    }
}
} // namespace sqlfmt

// ---------------------------------------------------------------- HAMMING_DISTANCE

int HammingDistance(int64_t A, int64_t B)
{
    if (A == 0 || B == 0)
        return 2147483647;
    return std::popcount(uint64_t(A) ^ uint64_t(B));
}

namespace {

void HammingDistanceSql(sqlite3_context* Ctx, int Argc, sqlite3_value** Argv)
{
    if (Argc != 2) {
        sqlite_fn::ResultError(Ctx, "HAMMING_DISTANCE takes two arguments");
        return;
    }
    sqlite_fn::ResultInt64(Ctx, HammingDistance(sqlite_fn::ValueInt64(Argv[0]), sqlite_fn::ValueInt64(Argv[1])));
}

// The catalogue schema, in order. String values are in single quotes: double-quoted literals are
// switched off on our connections.
const char* const CatalogueSchema[] = {
    "CREATE TABLE Folders(FolderID INTEGER PRIMARY KEY AUTOINCREMENT, Pathname TEXT NOT NULL UNIQUE, Sortmode "
    "INTEGER DEFAULT 0)",
    "CREATE TABLE Images(ImageID INTEGER PRIMARY KEY AUTOINCREMENT, FolderID INTEGER NOT NULL REFERENCES "
    "Folders(FolderID) ON DELETE CASCADE, Filename TEXT NOT NULL, Size INTEGER, ModifiedDate REAL, Rating INTEGER "
    "DEFAULT 0, Color INTEGER DEFAULT 0, UNIQUE (Filename, FolderID))",
    "CREATE TABLE ImagesInfo(ImageID INTEGER PRIMARY KEY REFERENCES Images(ImageID) ON DELETE CASCADE, Width "
    "INTEGER, Height INTEGER, Flags INTEGER, Format INTEGER)",
    "CREATE TABLE Tags(TagID INTEGER PRIMARY KEY, Label CHAR(64), ParentID INTEGER, Position INTEGER DEFAULT 0, "
    "Flags INTEGER DEFAULT 0)",
    "CREATE TABLE TagsTree(ImageID INTEGER NOT NULL REFERENCES Images(ImageID) ON DELETE CASCADE, TagID INTEGER "
    "NOT NULL REFERENCES Tags(TagID) ON DELETE CASCADE, UNIQUE (ImageID, TagID))",
    "CREATE TABLE DBInfo(Version CHAR(16))",
    "CREATE UNIQUE INDEX Images_idx ON Images(FolderID, Filename);",
    "CREATE INDEX Rating_idx on Images(Rating);",
    "CREATE INDEX Tags_ParentID_idx on Tags(ParentID);",
    "INSERT INTO DBInfo (Version) VALUES('Vireldo DB 0.8');",
    "CREATE TRIGGER delete_cat AFTER DELETE ON Tags BEGIN DELETE FROM Tags WHERE ParentID = OLD.TagID; END",
    ("CREATE TRIGGER delete_file DELETE ON Images BEGIN DELETE FROM TagsTree WHERE ImageID = OLD.ImageID; DELETE "
     "FROM ImagesInfo WHERE ImageID = OLD.ImageID; END"),
};

const char* const ThumbsSchema[] = {
    "CREATE TABLE Datas(ImageID INTEGER PRIMARY KEY, FolderID INTEGER, Data BLOB)",
    ("CREATE TABLE DatasExtra(ImageID INTEGER PRIMARY KEY, FolderID INTEGER, Created REAL, Size INTEGER, Hash "
     "INTEGER)"),
    "CREATE INDEX FolderIDExtra_idx ON DatasExtra(FolderID)",
    "CREATE INDEX FolderID_idx ON Datas(FolderID)",
};

std::string Path8(const QString& Path) { return NativePath(Path); }

// A file that does not exist, or exists with no schema at all (an empty file left by an
// interrupted first start), gets the schema; anything else is opened unchanged.
template <size_t N> std::unique_ptr<TSQLiteDatabase> OpenWithSchema(const QString& File, const char* const (&Schema)[N])
{
    auto db = std::make_unique<TSQLiteDatabase>(Path8(File));
    bool empty = true;
    {
        TSQLiteStatement st = db->Prepare("SELECT 1 FROM sqlite_master LIMIT 1");
        empty = !st.Step();
    }
    if (empty) {
        TSQLiteTransaction tr(*db);
        for (const char* sql : Schema)
            db->Exec(sql);
        tr.Commit();
        return db;
    }
    // A file of another program's schema fails here, where it is known which file it is. Only
    // the first table is asked for: older files may lack tables added since.
    const std::string first = Schema[0];
    const std::string createTable = "CREATE TABLE ";
    const std::string table = first.substr(createTable.size(), first.find('(') - createTable.size());
    TSQLiteStatement st = db->Prepare("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?");
    st.BindText(1, table);
    if (!st.Step())
        throw ESQLiteError("no such table: " + table);
    return db;
}

// The connection's journal mode after asking for Mode ("wal", "delete").
std::string SetJournalMode(TSQLiteDatabase& Db, const char* Mode)
{
    TSQLiteStatement st = Db.Prepare(std::string("PRAGMA journal_mode = ") + Mode);
    return st.Step() ? st.ColumnText(0) : std::string();
}

// Log length, in pages, that starts a checkpoint: the thumbnail store takes the large writes.
// Larger logs were measured to make the checkpoints' bursts of writes, and so the one sync of the
// next commit after each, longer on a busy disk.
constexpr int CatalogueFrameLimit = 1000;
constexpr int ThumbsFrameLimit = 8192;
// A rest after which a shorter log is checkpointed all the same. A commit after a checkpoint
// restarts the log and syncs its header once: ratings set a few seconds apart never pay that.
constexpr std::chrono::seconds CheckpointAtRest{5};

// Puts the file into WAL mode with commits that do not sync, and gives the connection its
// checkpointer. A file that cannot keep a log (its folder or the file is read-only, or another
// program holds it in rollback mode) keeps its rollback journal.
bool StartLog(TSQLiteDatabase& Db, int FrameLimit)
{
    std::string mode;
    try {
        mode = SetJournalMode(Db, "WAL");
    } catch (const ESQLiteError&) {
        // A read-only folder: the log cannot be made, reading works as before.
    }
    if (mode != "wal") {
        // A commit with the rollback journal syncs, so it is on the disk before the next begins.
        Db.Exec("PRAGMA synchronous = 1;");
        return false;
    }
    // A commit only appends to the log; the log reaches the disk at the next checkpoint. Power
    // lost before that loses the last commits whole, never a part of one, and never the file.
    Db.Exec("PRAGMA synchronous = NORMAL; PRAGMA wal_autocheckpoint = 0;");
    try {
        Db.SetCheckpointer(std::make_unique<TSQLiteCheckpointer>(Db, FrameLimit, CheckpointAtRest));
    } catch (const ESQLiteError&) {
        // No second connection: SQLite checkpoints on commit as it does by default.
        Db.Exec("PRAGMA wal_autocheckpoint = 1000;");
    }
    return true;
}

// Checkpoints the whole log and turns the file back into one with a rollback journal; while
// another connection (another instance of the program) has it open, the log stays for that one
// to finish.
void EndWriteAheadLog(TSQLiteDatabase& Db)
{
    // The checkpointer's connection goes first: the last connection to close may end the log.
    Db.SetCheckpointer(nullptr);
    if (Db.InTransaction())
        return;
    try {
        SetJournalMode(Db, "DELETE");
    } catch (const ESQLiteError&) {
        try {
            Db.Exec("PRAGMA wal_checkpoint(PASSIVE);");
        } catch (const ESQLiteError&) {
            // The log keeps every commit; whoever opens the file next reads it.
        }
    }
}

} // namespace

bool StartWriteAheadLog(TSQLiteDatabase& Db, TDatabaseFile File)
{
    return StartLog(Db, File == TDatabaseFile::Thumbs ? ThumbsFrameLimit : CatalogueFrameLimit);
}

// ---------------------------------------------------------------- batch

TCatalogueTransaction::TCatalogueTransaction(TDatabaseManager& Db)
{
    if (!Db.IsOpen())
        throw ESQLiteError("database is not connected.");
    outermost_ = !Db.MainDB->InTransaction();
    // A batch of the window's (a user's change, a file operation) comes after every batch handed
    // to the writer: it is never undone with one, nor overwritten by one that follows it.
    if (outermost_)
        Db.AwaitWriter();
    thumbsDB_ = Db.ThumbsDB.get();
    main_ = std::make_unique<TSQLiteTransaction>(*Db.MainDB);
    thumbs_ = std::make_unique<TSQLiteTransaction>(*Db.ThumbsDB);
    if (outermost_) {
        TSQLiteStatement st = Db.MainDB->Prepare("SELECT IFNULL(MAX(ImageID),0) FROM Images");
        lastImageID_ = st.Step() ? st.ColumnInt64(0) : 0;
    }
}

TCatalogueTransaction::~TCatalogueTransaction()
{
    thumbs_.reset();
    main_.reset();
}

void TCatalogueTransaction::Commit()
{
    if (!outermost_) {
        // Savepoints: the outermost batch decides.
        main_->Commit();
        thumbs_->Commit();
        return;
    }
    thumbs_->Commit();
    try {
        main_->Commit();
    } catch (...) {
        // The catalogue keeps none of this batch: neither may the thumbnail store keep rows of
        // images that now do not exist.
        try {
            TSQLiteTransaction undo(*thumbsDB_);
            thumbsDB_->Cached("DELETE FROM Datas WHERE ImageID>?")->BindInt64(1, lastImageID_).Execute();
            thumbsDB_->Cached("DELETE FROM DatasExtra WHERE ImageID>?")->BindInt64(1, lastImageID_).Execute();
            undo.Commit();
        } catch (...) {
            // A later save of such an ID clears what was left under it before writing.
        }
        throw;
    }
}

TCatalogueBatch::TCatalogueBatch(TDatabaseManager& Db)
{
    TStatus begun = CatalogueGuard(CatalogueWriteFailed(), [&] { tx_ = std::make_unique<TCatalogueTransaction>(Db); });
    if (!begun)
        failure_ = begun.Error();
}

TCatalogueBatch::~TCatalogueBatch() = default;

TStatus TCatalogueBatch::Begun() const { return failure_ ? TStatus(*failure_) : TStatus(); }

TStatus TCatalogueBatch::Commit()
{
    if (failure_)
        return *failure_;
    return CatalogueGuard(CatalogueWriteFailed(), [&] { tx_->Commit(); });
}

// ---------------------------------------------------------------- manager

TDatabaseManager::TDatabaseManager(ICatalogueHost& Host) : host_(Host) {}

TDatabaseManager::~TDatabaseManager() { Close(); }

void TDatabaseManager::Close()
{
    // What the writer holds is written before the logs end; its reports still reach the host.
    if (writer_) {
        writer_->Wait();
        std::vector<TWriterReport> reports = writer_->TakeReports();
        writer_.reset();
        for (TWriterReport& report : reports)
            host_.ThumbnailsWritten(report);
    }
    HashIndex.Clear();
    TagsDB = nullptr;
    if (ThumbsDB)
        EndWriteAheadLog(*ThumbsDB);
    if (MainDB)
        EndWriteAheadLog(*MainDB);
    ThumbsDB.reset();
    MainDB.reset();
}

void TDatabaseManager::DropRowsAboveTheCatalogue()
{
    const char* const last = "SELECT IFNULL(MAX(ImageID),0) FROM Images";
    int64_t lastImageID = 0;
    {
        TSQLiteStatement st = MainDB->Prepare(last);
        lastImageID = st.Step() ? st.ColumnInt64(0) : 0;
    }
    {
        TSQLiteStatement st = ThumbsDB->Prepare("SELECT EXISTS(SELECT 1 FROM DatasExtra WHERE ImageID>?1) OR "
                                                "EXISTS(SELECT 1 FROM Datas WHERE ImageID>?1)");
        st.BindInt64(1, lastImageID);
        if (!st.Step() || st.ColumnInt(0) == 0)
            return;
    }
    // Both write locks, the catalogue's first as a batch takes them: another instance's batch is
    // then either committed or undone, never between its two commits, and the highest ImageID
    // read under the locks is final.
    try {
        TSQLiteTransaction mainLock(*MainDB);
        TSQLiteTransaction thumbs(*ThumbsDB);
        TSQLiteStatement st = MainDB->Prepare(last);
        lastImageID = st.Step() ? st.ColumnInt64(0) : 0;
        ThumbsDB->Cached("DELETE FROM Datas WHERE ImageID>?")->BindInt64(1, lastImageID).Execute();
        ThumbsDB->Cached("DELETE FROM DatasExtra WHERE ImageID>?")->BindInt64(1, lastImageID).Execute();
        thumbs.Commit();
    } catch (const ESQLiteError&) {
        // Busy or read-only: a later save of such an ID clears what is left under it.
    }
}

bool TDatabaseManager::InTransaction() const { return MainDB && MainDB->InTransaction(); }

void TDatabaseManager::CheckOpen() const
{
    if (!IsOpen())
        throw ESQLiteError("database is not connected.");
}

TStatus TDatabaseManager::Open()
{
    return CatalogueGuard(QStringLiteral("The catalogue could not be opened."), [&] { open(); });
}

void TDatabaseManager::open()
{
    Close();
    try {
        failedFile_ = DatabaseFile;
        MainDB = OpenWithSchema(DatabaseFile, CatalogueSchema);
        failedFile_ = ThumbsFile;
        ThumbsDB = OpenWithSchema(ThumbsFile, ThumbsSchema);
        failedFile_ = DatabaseFile;
        TagsDB = MainDB.get();
        MainDB->LoadExtension(Path8(PcreExtensionPath), DefaultPcreEntryPoint);
        ThumbsDB->CreateFunction("HAMMING_DISTANCE", 2, HammingDistanceSql);
        const bool logged = StartLog(*MainDB, CatalogueFrameLimit);
        const bool thumbsLogged = StartLog(*ThumbsDB, ThumbsFrameLimit);
        DropRowsAboveTheCatalogue();
        // File operations a stop cut short: their rows follow their files. A catalogue that
        // cannot be written (read-only) keeps its notes for a later open.
        try {
            EnsureFileMovesTable();
            finishFileMoves();
        } catch (const ESQLiteError& e) {
            qWarning("Finishing interrupted file operations failed (%s)", e.what());
        }
        // The load's writes go to a thread of their own while both files keep a log; without
        // one (a read-only folder) a commit would block the window's reads, so they stay here.
        if (logged && thumbsLogged) {
            try {
                writer_ = std::make_unique<TDatabaseWriter>(DatabaseFile, ThumbsFile);
                writer_->OnReport = [this] { host_.WriterReportReady(); };
            } catch (const ESQLiteError& e) {
                qWarning("The catalogue is written on the window's thread: %s", e.what());
                writer_.reset();
            }
        }
    } catch (...) {
        writer_.reset();
        TagsDB = nullptr;
        ThumbsDB.reset();
        MainDB.reset();
        throw;
    }
}

TStatus TDatabaseManager::CopyDatabasesTo(const QString& Folder)
{
    AwaitWriter();
    auto failed = [&](QString Cause) {
        return TError{QStringLiteral("The catalogue could not be copied to %1.").arg(Folder), std::move(Cause), {}};
    };
    if (!IsOpen())
        return failed(QStringLiteral("The catalogue is not open."));
    // A backup taken inside an open batch would copy changes that may still be undone.
    if (MainDB->InTransaction() || ThumbsDB->InTransaction())
        return failed(QStringLiteral("The catalogue is being written."));
    QString dir = Folder;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    if (Folder.isEmpty() || !IsFolder(dir))
        return failed(QStringLiteral("There is no such folder."));
    auto errnoText = [](int Code) { return QString::fromLocal8Bit(std::strerror(Code)); };
    auto copyOne = [&](TSQLiteDatabase& db, const QString& live) -> TStatus {
        const QString target = dir + QFileInfo(live).fileName();
        if (SameFile(target, DatabaseFile) || SameFile(target, ThumbsFile))
            return failed(QStringLiteral("It is the folder of the catalogue itself."));
        // A temp file beside the target, by the bytes of its name (the folder's may not be UTF-8).
        std::string tmp = NativePath(target) + ".XXXXXX";
        const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
        if (fd < 0)
            return failed(errnoText(errno));
        ::close(fd);
        TStatus done;
        try {
            SQLiteBackupTo(db, tmp);
            // rename(2) replaces an older copy atomically; the temp file is gone afterwards.
            if (std::rename(tmp.c_str(), NativePath(target).c_str()) != 0)
                done = failed(errnoText(errno));
        } catch (const ESQLiteError& e) {
            done = failed(QString::fromUtf8(e.what()));
        }
        if (!done)
            ::unlink(tmp.c_str());
        return done;
    };
    if (TStatus main = copyOne(*MainDB, DatabaseFile); !main)
        return main;
    return copyOne(*ThumbsDB, ThumbsFile);
}

void TDatabaseManager::AwaitWriter()
{
    if (!writer_)
        return;
    // Inside a transaction of the window's connection the writer could not begin its batch:
    // that transaction's outermost batch waited for it already.
    if (!MainDB->InTransaction() && !ThumbsDB->InTransaction())
        writer_->Wait();
    DeliverWriterReports();
}

void TDatabaseManager::DeliverWriterReports()
{
    if (!writer_)
        return;
    for (TWriterReport& report : writer_->TakeReports())
        host_.ThumbnailsWritten(report);
}

void TDatabaseManager::DoProgress(const QString& Text)
{
    if (OnProgress)
        OnProgress(Text);
}
