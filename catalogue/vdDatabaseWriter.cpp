#include "vdDatabaseWriter.h"

#include "vdCatalogueConnection.h"
#include "vdDatabase.h"
#include "vdImageItem.h"

#include "FileNameCodec.h"
#include "SQLite3Wrap.h"
#include "SQLiteCheckpointer.h"

#include <QDebug>

namespace {

std::string U8(const QString& S) { return S.toUtf8().toStdString(); }

// The writer waits this long for a lock the GUI connection holds (a user's change, a search):
// it is off the window's thread, so it may wait longer than the window would.
constexpr const char* WriterBusyTimeout = "PRAGMA busy_timeout = 10000;";

// The folder's FolderID, cataloguing the folder when it is missing.
int FolderOf(TSQLiteDatabase& Main, const QString& Folder)
{
    if (Folder.isEmpty())
        return 0;
    const std::string path = U8(CatalogueForm(Folder));
    {
        TSQLiteCachedStatement st = Main.Cached("SELECT FolderID FROM Folders WHERE Pathname = ? LIMIT 1");
        st->BindText(1, path);
        if (st->Step())
            return st->ColumnInt(0);
    }
    Main.Cached("INSERT INTO Folders(Pathname) VALUES(?)")->BindText(1, path).Execute();
    return int(Main.LastInsertRowID());
}

// One save inside the batch's transactions. NewIDs collects the ImageIDs of rows made here.
TThumbSaved WriteOne(TSQLiteDatabase& Main, TSQLiteDatabase& Thumbs, const TThumbSave& S, std::vector<int>& NewIDs)
{
    TThumbSaved out;
    out.Ticket = S.Ticket;
    out.FileName = S.FileName;
    int imageID = S.ImageID;
    int rowFolder = 0;
    if (imageID != 0) {
        // Only what the file itself says: the row's name, folder, rating and colour are the user's.
        TSQLiteCachedStatement up = Main.Cached("UPDATE Images SET Size=?, ModifiedDate=? WHERE ImageID=?");
        up->BindInt64(1, S.Size).BindDouble(2, S.Modified).BindInt(3, imageID).Execute();
        if (Main.Changes() == 0) {
            imageID = 0; // the row went away meanwhile: catalogue the file afresh
        } else {
            TSQLiteCachedStatement f = Main.Cached("SELECT FolderID FROM Images WHERE ImageID=?");
            f->BindInt(1, imageID);
            rowFolder = f->Step() ? f->ColumnInt(0) : 0;
        }
    }
    if (imageID == 0) {
        const int folder = S.FolderID != 0 ? S.FolderID : FolderOf(Main, S.Folder);
        if (folder == 0)
            return out; // nothing was written
        rowFolder = folder;
        {
            // A row made meanwhile (by the user's change on the GUI connection, or another
            // program) is taken with its rating and colour.
            TSQLiteCachedStatement known =
                Main.Cached("SELECT ImageID, Rating, Color FROM Images WHERE FolderID=? AND Filename=? LIMIT 1");
            known->BindInt(1, folder).BindText(2, U8(S.Name));
            if (known->Step()) {
                imageID = known->ColumnInt(0);
                out.TookRow = true;
                out.Rating = uint8_t(known->ColumnInt(1));
                out.Color = uint8_t(known->ColumnInt(2));
            }
        }
        if (imageID != 0) {
            Main.Cached("UPDATE Images SET Size=?, ModifiedDate=? WHERE ImageID=?")
                ->BindInt64(1, S.Size)
                .BindDouble(2, S.Modified)
                .BindInt(3, imageID)
                .Execute();
        } else {
            TSQLiteCachedStatement ins = Main.Cached(
                "INSERT INTO Images(FolderID, Filename, Size, ModifiedDate, Rating, Color) VALUES (?,?,?,?,?,?)");
            ins->BindInt(1, folder).BindText(2, U8(S.Name)).BindInt64(3, S.Size).BindDouble(4, S.Modified);
            ins->BindInt(5, S.Rating).BindInt(6, S.Color).Execute();
            imageID = int(Main.LastInsertRowID());
            NewIDs.push_back(imageID);
            // A new image never inherits thumbnail or hash rows left under its ID.
            Thumbs.Cached("DELETE FROM Datas WHERE ImageID=?")->BindInt(1, imageID).Execute();
            Thumbs.Cached("DELETE FROM DatasExtra WHERE ImageID=?")->BindInt(1, imageID).Execute();
        }
    }
    Main.Cached("INSERT OR REPLACE INTO ImagesInfo(ImageID,Width,Height,Flags,Format) VALUES (?,?,?,?,?)")
        ->BindInt(1, imageID)
        .BindInt(2, S.Width)
        .BindInt(3, S.Height)
        .BindInt(4, S.Flags)
        .BindInt(5, S.Format)
        .Execute();
    out.ImageID = imageID;
    out.FolderID = rowFolder;
    if (S.Jpeg.isEmpty())
        return out;
    // The hash row is made when missing and keeps its Created value.
    Thumbs
        .Cached("INSERT INTO DatasExtra(ImageID,FolderID,Created,Size,Hash) VALUES (?,?,?,?,?) "
                "ON CONFLICT(ImageID) DO UPDATE SET FolderID=excluded.FolderID, Size=excluded.Size, Hash=excluded.Hash")
        ->BindInt(1, imageID)
        .BindInt(2, rowFolder)
        .BindDouble(3, S.Modified)
        .BindInt64(4, S.Size)
        .BindInt64(5, S.Hash)
        .Execute();
    Thumbs
        .Cached("INSERT INTO Datas(ImageID,FolderID,Data) VALUES (?,?,?) "
                "ON CONFLICT(ImageID) DO UPDATE SET FolderID=excluded.FolderID, Data=excluded.Data")
        ->BindInt(1, imageID)
        .BindInt(2, rowFolder)
        .BindBlob(3, S.Jpeg.constData(), S.Jpeg.size())
        .Execute();
    out.Stored = true;
    return out;
}

// One batch, committed as TCatalogueBatch commits: the thumbnail store first; when the catalogue's
// commit then fails, the thumbnail rows of the images new in the batch are taken out again.
std::vector<TThumbSaved> WriteBatch(TSQLiteDatabase& Main, TSQLiteDatabase& Thumbs, const std::vector<TThumbSave>& Batch)
{
    std::vector<TThumbSaved> saved;
    saved.reserve(Batch.size());
    std::vector<int> newIDs;
    TSQLiteTransaction main(Main);
    TSQLiteTransaction thumbs(Thumbs);
    for (const TThumbSave& s : Batch)
        saved.push_back(WriteOne(Main, Thumbs, s, newIDs));
    thumbs.Commit();
    try {
        main.Commit();
    } catch (...) {
        try {
            TSQLiteTransaction undo(Thumbs);
            for (int id : newIDs) {
                Thumbs.Cached("DELETE FROM Datas WHERE ImageID=?")->BindInt(1, id).Execute();
                Thumbs.Cached("DELETE FROM DatasExtra WHERE ImageID=?")->BindInt(1, id).Execute();
            }
            undo.Commit();
        } catch (...) {
            // Open takes out thumbnail rows above the catalogue's highest ImageID, and a later save
            // of such an ID clears what is left under it before writing.
        }
        throw;
    }
    return saved;
}

} // namespace

TDatabaseWriter::TDatabaseWriter(const QString& CatalogueFile, const QString& ThumbsFile)
{
    thread_ = std::thread(&TDatabaseWriter::Run, this, NativePath(CatalogueFile), NativePath(ThumbsFile));
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return started_; });
    if (!openError_.empty()) {
        const std::string error = openError_;
        lock.unlock();
        thread_.join();
        throw ESQLiteError(error);
    }
}

TDatabaseWriter::~TDatabaseWriter()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void TDatabaseWriter::Write(std::vector<TThumbSave> Batch)
{
    if (Batch.empty())
        return;
    Queue(TJob{{}, std::move(Batch)});
}

void TDatabaseWriter::CatalogueFolder(const QString& Folder)
{
    if (Folder.isEmpty())
        return;
    Queue(TJob{Folder, {}});
}

void TDatabaseWriter::Queue(TJob Job)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(Job));
    }
    wake_.notify_one();
}

void TDatabaseWriter::Wait()
{
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

bool TDatabaseWriter::Pending() const
{
    std::lock_guard lock(mutex_);
    return !queue_.empty() || busy_;
}

std::vector<TWriterReport> TDatabaseWriter::TakeReports()
{
    std::lock_guard lock(mutex_);
    return std::exchange(reports_, {});
}

void TDatabaseWriter::Run(std::string CatalogueFile, std::string ThumbsFile)
{
    // The connections live and die on this thread, with their checkpointers.
    std::unique_ptr<TSQLiteDatabase> main;
    std::unique_ptr<TSQLiteDatabase> thumbs;
    try {
        main = std::make_unique<TSQLiteDatabase>(CatalogueFile, TSQLiteDatabase::TOpenMode::ReadWrite);
        thumbs = std::make_unique<TSQLiteDatabase>(ThumbsFile, TSQLiteDatabase::TOpenMode::ReadWrite);
        if (!StartWriteAheadLog(*main, TDatabaseFile::Catalogue) || !StartWriteAheadLog(*thumbs, TDatabaseFile::Thumbs))
            throw ESQLiteError("the databases keep no write-ahead log");
        main->Exec(WriterBusyTimeout);
        thumbs->Exec(WriterBusyTimeout);
    } catch (const std::exception& e) {
        thumbs.reset();
        main.reset();
        std::lock_guard lock(mutex_);
        openError_ = e.what();
        if (openError_.empty())
            openError_ = "the writer's connections could not be opened";
        started_ = true;
        idle_.notify_all();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        started_ = true;
    }
    idle_.notify_all();

    for (;;) {
        TJob job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            // Everything queued is written before the writer stops.
            if (queue_.empty())
                break;
            job = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
        }
        if (OnBatchStart)
            OnBatchStart();
        TWriterReport report;
        report.Folder = job.Folder;
        try {
            if (!job.Folder.isEmpty()) {
                TSQLiteTransaction transaction(*main);
                report.FolderID = FolderOf(*main, job.Folder);
                transaction.Commit();
            } else {
                report.Saved = WriteBatch(*main, *thumbs, job.Saves);
            }
        } catch (...) {
            report.FolderID = 0;
            report.Saved.clear();
            for (const TThumbSave& s : job.Saves) {
                report.Failed.push_back(s.Ticket);
                report.FailedFiles.push_back(s.FileName);
            }
            report.Error = TError::FromCurrentException(job.Folder.isEmpty() ? QStringLiteral("Storing thumbnails failed")
                                                                             : QStringLiteral("Cataloguing the folder failed"));
        }
        {
            // Whoever takes this report sees the writer idle unless more was queued meanwhile.
            std::lock_guard lock(mutex_);
            reports_.push_back(std::move(report));
            busy_ = false;
        }
        idle_.notify_all();
        if (OnReport)
            OnReport();
    }
    // The checkpointers stop before their connections close; the GUI connection's Close then
    // checkpoints the logs to their end.
    main->SetCheckpointer(nullptr);
    thumbs->SetCheckpointer(nullptr);
}
