#include "vdFolderRowReader.h"

#include "vdCatalogueConnection.h"
#include "vdDatabase.h"
#include "vdImageItem.h"

#include "FileNameCodec.h"
#include "SQLite3Wrap.h"

#include <algorithm>

namespace {

// A folder is cut into ranges of at least this many rows; at most this many ranges (each has a
// thread and a connection, and the listing's threads run meanwhile).
constexpr int64_t kRowsPerRange = 8000;
constexpr int kMaxRanges = 4;

// A reader's connection waits a while for the writer's lock.
void SetUpReader(TSQLiteDatabase& Db) { Db.Exec("PRAGMA busy_timeout = 2000;"); }

} // namespace

TFolderRowReader::TFolderRowReader(const QString& CatalogueFile, int FolderID, const QString& Folder, int PageSize,
                                   std::function<void()> OnPage, int Ranges)
    : onPage_(std::move(OnPage))
{
    thread_ = std::thread(
        [this, CatalogueFile, FolderID, Folder, PageSize, Ranges] { Run(CatalogueFile, FolderID, Folder, PageSize, Ranges); });
}

TFolderRowReader::~TFolderRowReader()
{
    stop_ = true;
    // The first thread starts the others: once it has ended, none comes after.
    if (thread_.joinable())
        thread_.join();
    for (std::thread& t : helpers_)
        if (t.joinable())
            t.join();
}

std::vector<std::unique_ptr<TImageItem>> TFolderRowReader::Take()
{
    std::vector<std::unique_ptr<TImageItem>> out;
    std::lock_guard lock(mutex_);
    // The rows of the range in hand, and on into the next once it has ended; a failed range
    // ends the hand-over (the owner reads the rest after the last row it took).
    while (next_ < ranges_.size()) {
        TRange& range = ranges_[next_];
        if (out.empty())
            out = std::move(range.Rows);
        else
            std::move(range.Rows.begin(), range.Rows.end(), std::back_inserter(out));
        range.Rows.clear();
        if (!range.Ended || range.Failed)
            break;
        ++next_;
    }
    return out;
}

bool TFolderRowReader::Done() const
{
    std::lock_guard lock(mutex_);
    if (planFailed_)
        return true;
    if (!planned_)
        return false;
    // Over once the ranges up to the first failed one (or all) have ended; rows a range read after
    // a failed one are never handed over, so their threads need not be waited for.
    for (const TRange& range : ranges_) {
        if (!range.Ended)
            return false;
        if (range.Failed)
            return true;
    }
    return true;
}

bool TFolderRowReader::Failed() const
{
    std::lock_guard lock(mutex_);
    if (planFailed_)
        return true;
    return std::any_of(ranges_.begin(), ranges_.end(), [](const TRange& R) { return R.Ended && R.Failed; });
}

int TFolderRowReader::RangeCount() const
{
    std::lock_guard lock(mutex_);
    return int(ranges_.size());
}

void TFolderRowReader::Run(const QString& CatalogueFile, int FolderID, const QString& Folder, int PageSize,
                           int Ranges)
{
    // The ranges: the names at every count/Ranges-th row of the folder cut it.
    std::vector<QString> cuts;
    try {
        TSQLiteDatabase db(NativePath(CatalogueFile), TSQLiteDatabase::TOpenMode::ReadOnly);
        SetUpReader(db);
        int wanted = Ranges;
        int64_t count = 0;
        {
            TSQLiteStatement st = db.Prepare("SELECT COUNT(*) FROM Images WHERE FolderID=?");
            st.BindInt(1, FolderID);
            if (st.Step())
                count = st.ColumnInt64(0);
        }
        if (wanted <= 0) {
            const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
            wanted = int(std::clamp<int64_t>(count / kRowsPerRange, 1, std::min(kMaxRanges, std::max(1, cores / 2))));
        }
        wanted = int(std::clamp<int64_t>(wanted, 1, std::max<int64_t>(1, count)));
        for (int i = 1; i < wanted; ++i) {
            TSQLiteStatement st =
                db.Prepare("SELECT Filename FROM Images WHERE FolderID=? ORDER BY Filename LIMIT 1 OFFSET ?");
            st.BindInt(1, FolderID).BindInt64(2, count * i / wanted - 1);
            if (!st.Step())
                break;
            const auto* name = static_cast<const char*>(st.ColumnBlobData(0));
            QString cut = QString::fromUtf8(name, name ? st.ColumnBytes(0) : 0);
            // Names are unique within a folder; a cut that does not move on is left out.
            if (!cut.isEmpty() && (cuts.empty() || cut != cuts.back()))
                cuts.push_back(std::move(cut));
        }
    } catch (...) {
        {
            std::lock_guard lock(mutex_);
            planFailed_ = true;
        }
        if (onPage_)
            onPage_();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        ranges_.resize(cuts.size() + 1);
        for (size_t i = 0; i < cuts.size(); ++i) {
            ranges_[i].UpTo = cuts[i];
            ranges_[i + 1].After = cuts[i];
        }
        planned_ = true;
        for (size_t i = 1; i < ranges_.size() && !stop_; ++i)
            helpers_.emplace_back(
                [this, i, CatalogueFile, FolderID, Folder, PageSize] { ReadRange(i, CatalogueFile, FolderID, Folder, PageSize); });
    }
    ReadRange(0, CatalogueFile, FolderID, Folder, PageSize);
}

void TFolderRowReader::ReadRange(size_t Index, const QString& CatalogueFile, int FolderID, const QString& Folder,
                                 int PageSize)
{
    QString after, upTo;
    {
        std::lock_guard lock(mutex_);
        after = ranges_[Index].After;
        upTo = ranges_[Index].UpTo;
    }
    bool failed = false;
    try {
        // The connection lives and dies on this thread.
        TSQLiteDatabase db(NativePath(CatalogueFile), TSQLiteDatabase::TOpenMode::ReadOnly);
        SetUpReader(db);
        while (!stop_) {
            auto page = ReadFolderItemsPage(db, FolderID, Folder, after, PageSize, upTo);
            const bool last = page.size() < size_t(PageSize);
            if (!page.empty()) {
                after = page.back()->Name;
                std::lock_guard lock(mutex_);
                std::vector<std::unique_ptr<TImageItem>>& rows = ranges_[Index].Rows;
                if (rows.empty())
                    rows = std::move(page);
                else
                    std::move(page.begin(), page.end(), std::back_inserter(rows));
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
    EndRange(Index, failed || stop_);
}

void TFolderRowReader::EndRange(size_t Index, bool Failed)
{
    {
        std::lock_guard lock(mutex_);
        ranges_[Index].Ended = true;
        ranges_[Index].Failed = Failed;
    }
    if (onPage_)
        onPage_();
}
