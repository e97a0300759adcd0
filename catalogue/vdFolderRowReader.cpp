#include "vdFolderRowReader.h"

#include "vdDatabase.h"
#include "vdImageItem.h"

#include "FileNameCodec.h"
#include "SQLite3Wrap.h"

TFolderRowReader::TFolderRowReader(const QString& CatalogueFile, int FolderID, const QString& Folder, int PageSize,
                                   std::function<void()> OnPage)
    : onPage_(std::move(OnPage))
{
    thread_ = std::jthread([this, CatalogueFile, FolderID, Folder, PageSize](std::stop_token Stop) {
        Run(Stop, CatalogueFile, FolderID, Folder, PageSize);
    });
}

TFolderRowReader::~TFolderRowReader()
{
    thread_.request_stop();
    if (thread_.joinable())
        thread_.join();
}

std::vector<std::unique_ptr<TImageItem>> TFolderRowReader::Take()
{
    std::lock_guard lock(mutex_);
    return std::exchange(rows_, {});
}

bool TFolderRowReader::Done() const
{
    std::lock_guard lock(mutex_);
    return done_;
}

bool TFolderRowReader::Failed() const
{
    std::lock_guard lock(mutex_);
    return failed_;
}

void TFolderRowReader::Run(const std::stop_token& Stop, const QString& CatalogueFile, int FolderID,
                           const QString& Folder, int PageSize)
{
    bool failed = false;
    try {
        // The connection lives and dies on this thread.
        TSQLiteDatabase db(NativePath(CatalogueFile), TSQLiteDatabase::TOpenMode::ReadOnly);
        db.Exec("PRAGMA busy_timeout = 2000;");
        QString after;
        while (!Stop.stop_requested()) {
            auto page = ReadFolderItemsPage(db, FolderID, Folder, after, PageSize);
            const bool last = page.size() < size_t(PageSize);
            if (!page.empty()) {
                after = page.back()->Name;
                std::lock_guard lock(mutex_);
                if (rows_.empty())
                    rows_ = std::move(page);
                else
                    std::move(page.begin(), page.end(), std::back_inserter(rows_));
            }
            if (last)
                break;
            if (onPage_)
                onPage_();
        }
    } catch (...) {
        // The owner reads what is left through its own connection, which reports what fails there.
        failed = true;
    }
    {
        std::lock_guard lock(mutex_);
        done_ = true;
        failed_ = failed || Stop.stop_requested();
    }
    if (onPage_)
        onPage_();
}
