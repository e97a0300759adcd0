// TFolderRowReader: reads a folder's catalogue rows in file-name order (byte order) on a thread of
// its own, through a read-only connection of its own, a page at a time, so that a folder load's
// window thread only matches them with the listing. It reads what is committed, as a second
// connection does: its owner uses it only while the window's connection has no open transaction.
//
// Threads: construction, Take, Done, Failed and destruction on the owner's thread; OnPage runs on
// the reader's thread after each page (and once more when reading ended) and must only hand the
// news to the owner's thread.
#pragma once
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

class TImageItem;

class TFolderRowReader {
public:
    // Starts reading the rows of FolderID (its catalogue path Folder) from the catalogue file.
    TFolderRowReader(const QString& CatalogueFile, int FolderID, const QString& Folder, int PageSize,
                     std::function<void()> OnPage);
    // Stops the thread (after its current page) and waits for it.
    ~TFolderRowReader();
    TFolderRowReader(const TFolderRowReader&) = delete;
    TFolderRowReader& operator=(const TFolderRowReader&) = delete;

    // The rows read since the last call, in name order.
    [[nodiscard]] std::vector<std::unique_ptr<TImageItem>> Take();
    // True once the thread has ended: every row was read, or reading failed (Failed).
    [[nodiscard]] bool Done() const;
    // Reading failed (the file could not be opened or a read failed): the rows after the last one
    // taken were not read, and the owner reads them itself.
    [[nodiscard]] bool Failed() const;

private:
    void Run(const std::stop_token& Stop, const QString& CatalogueFile, int FolderID, const QString& Folder,
             int PageSize);

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<TImageItem>> rows_;
    bool done_ = false;
    bool failed_ = false;
    std::function<void()> onPage_;
    std::jthread thread_;
};
