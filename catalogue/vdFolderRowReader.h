// TFolderRowReader: reads a folder's catalogue rows in file-name order (byte order) on threads of
// its own, each through a read-only connection of its own, a page at a time, so that a folder
// load's window thread only matches them with the listing. A large folder's names are cut into
// ranges read side by side (each row's seeks into the other tables are what takes the time);
// the rows are handed over in name order all the same. It reads what is committed, as a second
// connection does: its owner uses it only while the window's connection has no open transaction.
//
// Threads: construction, Take, Done, Failed and destruction on the owner's thread; OnPage runs on
// a reader's thread after a page (and once more when reading ended) and must only hand the news
// to the owner's thread.
#pragma once
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TImageItem;

class TFolderRowReader {
public:
    // Starts reading the rows of FolderID (its catalogue path Folder) from the catalogue file, in
    // Ranges ranges side by side (0: as many as the folder's size and the machine's cores make
    // worth it; a small folder is read in one).
    TFolderRowReader(const QString& CatalogueFile, int FolderID, const QString& Folder, int PageSize,
                     std::function<void()> OnPage, int Ranges = 0);
    // Stops the threads (after their current page) and waits for them.
    ~TFolderRowReader();
    TFolderRowReader(const TFolderRowReader&) = delete;
    TFolderRowReader& operator=(const TFolderRowReader&) = delete;

    // The rows read since the last call that follow those taken before in name order.
    [[nodiscard]] std::vector<std::unique_ptr<TImageItem>> Take();
    // True once reading has ended and everything read in order was taken or is in the next Take:
    // every row was read, or reading failed (Failed).
    [[nodiscard]] bool Done() const;
    // Reading failed (the file could not be opened or a read failed): the rows after the last one
    // taken were not read, and the owner reads them itself.
    [[nodiscard]] bool Failed() const;
    // The ranges the folder was cut into (once planned; 0 before).
    [[nodiscard]] int RangeCount() const;

private:
    // One range of names: those after After and, unless it is the last range, up to UpTo.
    struct TRange {
        QString After;
        QString UpTo;
        std::vector<std::unique_ptr<TImageItem>> Rows;
        bool Ended = false;
        bool Failed = false;
    };
    void Run(const QString& CatalogueFile, int FolderID, const QString& Folder, int PageSize, int Ranges);
    void ReadRange(size_t Index, const QString& CatalogueFile, int FolderID, const QString& Folder, int PageSize);
    void EndRange(size_t Index, bool Failed);

    mutable std::mutex mutex_;
    // Fixed once planned; each range's rows and state under mutex_.
    std::vector<TRange> ranges_;
    bool planned_ = false;
    bool planFailed_ = false;
    // The range Take hands rows from; earlier ones are over.
    size_t next_ = 0;
    std::atomic<bool> stop_{false};
    std::function<void()> onPage_;
    // The other ranges' threads, started by the first thread once it has planned them.
    std::vector<std::thread> helpers_;
    std::thread thread_;
};
