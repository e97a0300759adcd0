// TDatabaseWriter: stores the thumbnails (and the image rows that come with them) of a folder
// load on a thread of its own, through its own connections to both databases, so the window's
// thread never waits for the disk on their account. It only persists: the GUI keeps its items,
// and learns each new row's ImageID from the writer's reports.
//
// Threads:
//  - GUI thread: construction, Write, Wait, TakeReports, Pending, destruction. TDatabaseManager
//    owns it while both files keep a write-ahead log (readers on the GUI connection then see each
//    committed batch whole and are never blocked by it).
//  - writer thread: opens, uses and closes the two connections (each with its checkpointer); runs
//    OnBatchStart, then one batch: one transaction on each file, committed as TCatalogueBatch does
//    (the thumbnail store first; a failed catalogue commit takes the thumbnail rows of the batch's
//    new images out again), so neither file keeps an image row the other lacks; then OnReport.
//
// A folder opened for the first time gets its Folders row here too (CatalogueFolder), queued
// before the load's saves, so the rows of its images find it when they are written.
//
// What a batch writes, and what it never touches: a new image's Images row (with the rating and
// colour the item had when it was handed over), and for any image its size and date, its
// ImagesInfo row and its thumbnail and hash rows. The rating, colour, name, folder and categories
// of an existing row are the user's and stay on the GUI connection: a batch never writes them, so
// a user's change is never undone by one, nor rolled back with one. A row the user made meanwhile
// for a file the batch catalogues is taken as it is.
#pragma once
#include "vdError.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// What an item's save writes, copied from the item when it is handed over.
struct TThumbSave {
    uint64_t Ticket = 0;  // the caller's mark, handed back in the report
    QString FileName;     // full path: the caller finds its item by it
    QString Folder;       // catalogue form, ending in "/": found or catalogued when FolderID is 0
    QString Name;
    int ImageID = 0;      // 0: not catalogued when handed over
    int FolderID = 0;
    int64_t Size = 0;
    double Modified = 0;
    uint8_t Rating = 0;   // for a new row only
    uint8_t Color = 0;    // for a new row only
    int Width = 0;
    int Height = 0;
    uint8_t Flags = 0;
    int Format = 0;
    QByteArray Jpeg;      // empty: rows only
    int64_t Hash = 0;
};

// What became of one save.
struct TThumbSaved {
    uint64_t Ticket = 0;
    QString FileName;
    int ImageID = 0;      // 0: nothing was written (no folder)
    int FolderID = 0;
    bool TookRow = false; // a row for the file was there already: Rating and Color are the row's
    uint8_t Rating = 0;
    uint8_t Color = 0;
    bool Stored = false;  // the thumbnail and hash are in the store
};

// One batch's outcome: every save of it in Saved, or, when the batch failed (nothing of it was
// kept), its tickets in Failed and SQLite's message in Error. A folder's job reports the folder
// (catalogue form) and its FolderID (0 when it failed).
struct TWriterReport {
    QString Folder;
    int FolderID = 0;
    std::vector<TThumbSaved> Saved;
    std::vector<uint64_t> Failed;
    std::vector<QString> FailedFiles;
    std::optional<TError> Error;
};

class TDatabaseWriter {
public:
    // Opens the writer's connections to both files (which exist and are in WAL mode) on its
    // thread and waits until they are open; throws ESQLiteError when they could not be.
    TDatabaseWriter(const QString& CatalogueFile, const QString& ThumbsFile);
    // Stops after everything queued is written (Wait), then closes the connections.
    ~TDatabaseWriter();
    TDatabaseWriter(const TDatabaseWriter&) = delete;
    TDatabaseWriter& operator=(const TDatabaseWriter&) = delete;

    // Runs on the writer thread after each batch, when its report can be taken: the owner asks
    // its GUI thread to take it. Set before the first Write.
    std::function<void()> OnReport;
    // Runs on the writer thread before each batch, outside any transaction (tests hold it there).
    std::function<void()> OnBatchStart;

    // Queues one batch (one transaction on each file).
    void Write(std::vector<TThumbSave> Batch);
    // Queues the cataloguing of a folder (its Folders row, found or made, in a transaction of its
    // own); the report names the folder and its FolderID. Batches queued later find the row.
    void CatalogueFolder(const QString& Folder);
    // Blocks until every batch queued so far is committed or has failed.
    void Wait();
    // True while a batch is queued or being written.
    [[nodiscard]] bool Pending() const;
    // The reports of the batches finished so far, oldest first.
    [[nodiscard]] std::vector<TWriterReport> TakeReports();
    // The writer thread's ID (tests check who wrote).
    [[nodiscard]] std::thread::id ThreadID() const { return thread_.get_id(); }

private:
    // A folder to catalogue, or a batch of saves.
    struct TJob {
        QString Folder;
        std::vector<TThumbSave> Saves;
    };
    void Run(std::string CatalogueFile, std::string ThumbsFile);
    void Queue(TJob Job);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<TJob> queue_;
    std::vector<TWriterReport> reports_;
    bool busy_ = false;
    bool stop_ = false;
    bool started_ = false;
    std::string openError_;
    std::thread thread_;
};
