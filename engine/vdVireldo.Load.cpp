// TVireldo: opening a folder as the view. Known items join at once; the rest is dealt to the
// thumbnail workers. The work is cut into steps (the listing's rest on a thread of its own while
// the catalogue rows are read ahead, then pages of rows matched to the listing and of new files),
// so the GUI thread is never held for long by a big folder; a small folder is done within the
// load call.
#include "vdVireldo.h"

#include "vdBackgroundSort.h"
#include "vdDatabase.h"
#include "vdFolderLoadRun.h"
#include "vdPathIndex.h"

#include "FileQueries.h"

#include <chrono>

namespace {

// Entries the load call reads itself before the listing goes on in the background.
constexpr size_t kListAtOnce = 2000;
// Catalogue rows, or new files, handled at a time.
constexpr int kLoadPage = 2000;
// A step goes on with further pages while it has run for less than this.
constexpr auto kStepBudget = std::chrono::milliseconds(12);

} // namespace

void TVireldo::LoadFolder(const QString& PathRef)
{
    // A copy: the caller may pass CurrentFolder itself, which the load clears.
    const QString Path = PathRef;
    if (stepDepth_ > 0 || LoadState() == lsBusy) {
        pendingFolder_ = Path;
        hasPendingFolder_ = true;
        return;
    }
    RunLoadFolder(Path);
    RunPendingFolder();
}

void TVireldo::RunPendingFolder()
{
    while (hasPendingFolder_ && stepDepth_ == 0 && LoadState() != lsBusy) {
        const QString next = pendingFolder_;
        hasPendingFolder_ = false;
        pendingFolder_.clear();
        RunLoadFolder(next);
    }
}

void TVireldo::RunLoadFolder(QString Path)
{
    ++stepDepth_;
    try {
        StopWatching();
        RememberFocus();
        if (BusyWorkerCount() > 0) {
            SetLoadState(lsBusy);
            StopScan();
        }
        Clear();
        // The end of the last scan, waiting for the writer, is given up with it.
        scanEndAwaitsWriter_ = false;

        currentFolder_ = CatalogueFolder(Path);
        mixedFolders_ = false;
        // A catalogue that still cannot be written is told again for the new folder.
        catalogueWriteErrorTold_ = false;
        // A path that names no folder gets no Folders row (its old rows, if any, still show).
        const int folderID =
            !Db ? 0 : IsFolder(CurrentFolder) ? Db->GetOrCreateFolderID(CurrentFolder) : Db->FindFolderID(CurrentFolder);
        if (Db)
            Db->CurrentFolderID = folderID;
        SetLoadState(lsReading);

        auto run = std::make_shared<TFolderLoadRun>();
        run->Generation = ++loadGeneration_;
        run->FolderID = folderID;
        const uint64_t generation = run->Generation;
        // Runs on the listing's thread: it only asks the GUI thread for the next step.
        auto listed = [this, poster = poster_.get(), generation] {
            poster->Post([this, generation] { StepLoad(generation); });
        };
        run->Listing = std::make_unique<TFolderListing>(CurrentFolder, kListAtOnce, listed);
        const bool atOnce = run->Listing->DoneAtOnce();
        run->AtOnce = atOnce;
        const bool readAhead = !atOnce && folderID != 0 && Db;
        loadRun_ = std::move(run);
        if (atOnce)
            RunLoadSteps();
        else if (readAhead)
            poster_->Post([this, generation] { StepLoad(generation); });
        --stepDepth_;
    } catch (...) {
        --stepDepth_;
        loadRun_.reset();
        // Never leave the view marked busy after a failure.
        if (LoadState() != lsScanning)
            SetLoadState(lsIdle);
        throw;
    }
}

void TVireldo::CancelFolderLoad()
{
    ++loadGeneration_;
    loadRun_.reset();
    // The end of a scan still sorting is given up with it.
    if (backgroundSort_) {
        CancelBackgroundSort();
        if (LoadState() == lsListing)
            SetLoadState(lsIdle);
    }
}

void TVireldo::StepLoad(uint64_t Generation)
{
    if (!loadRun_ || loadRun_->Generation != Generation)
        return; // a load given up meanwhile
    // A step waits while another step of the core is running (it comes back on a later turn).
    if (stepDepth_ > 0) {
        poster_->Post([this, Generation] { StepLoad(Generation); });
        return;
    }
    ++stepDepth_;
    try {
        RunLoadSteps();
    } catch (...) {
        loadRun_.reset();
        if (LoadState() != lsScanning)
            SetLoadState(lsIdle);
        NoteError(TError::FromCurrentException(QStringLiteral("Loading the folder failed")));
    }
    --stepDepth_;
    try {
        RunPendingFolder();
    } catch (...) {
        NoteError(TError::FromCurrentException(QStringLiteral("Loading the waiting folder failed")));
    }
}

void TVireldo::RunLoadSteps()
{
    // Held here: a handler raised on the way may give the load up (then the step ends).
    const std::shared_ptr<TFolderLoadRun> hold = loadRun_;
    TFolderLoadRun& run = *hold;
    const uint64_t generation = run.Generation;
    auto givenUp = [&] { return loadRun_ != hold; };
    const auto start = std::chrono::steady_clock::now();
    const size_t visibleBefore = visibleItems_.size();
    const int workers = WorkerCount();
    auto queue = [&](std::unique_ptr<TImageItem> item) {
        if (workers == 0)
            return; // no workers (not initialised): the item is dropped
        // A file whose thumbnail could not be made stays out of the view, as it did then, until it changes.
        if (scheduler_->FailedBefore(item->FileName)) {
            unreadable_.append(item->Name);
            return;
        }
        TQueuedJob job;
        job.Item = item.get();
        job.Owned = std::move(item);
        scheduler_->Enqueue(run.Deal, std::move(job));
        run.Deal = (run.Deal + 1) % workers;
    };

    // The next page of the folder's catalogue rows, in name order.
    auto readPage = [&] {
        auto rows = Db->LoadFolderItemsPage(run.FolderID, CurrentFolder, run.After, kLoadPage);
        if (rows.size() < size_t(kLoadPage))
            run.CatalogueRead = true;
        if (!rows.empty())
            run.After = rows.back()->Name;
        return rows;
    };
    // A catalogue row joins the view (or the workers' queues) when its file is listed.
    // The position of a row's name in the listing (-1: not listed). The rows and the walk through
    // the listing in code-point order go in step; a name off the step is looked up.
    auto listedAt = [&](const QString& Name) {
        const std::vector<int>& order = run.Files.ByCodePoint;
        size_t& next = run.NextByCodePoint;
        while (next < order.size() && CodePointLess(run.Files.Names.at(order[next]), Name))
            ++next;
        if (next < order.size() && run.Files.Names.at(order[next]) == Name)
            return order[next++];
        return run.Files.Index.value(Name, -1);
    };
    auto takeRow = [&](std::unique_ptr<TImageItem> row) {
        const int i = listedAt(row->Name);
        // A row whose file is not on disk stays in the catalogue, out of the view: a file renamed
        // or moved away outside the program finds its rating and categories when it comes back.
        // Only the user's "Delete Orphaned Files" removes such rows.
        if (i < 0)
            return;
        if (run.Taken[size_t(i)])
            return;
        run.Taken[size_t(i)] = true;
        ++run.TakenCount;
        row->NeedsThumb = true;
        if (row->Width > 0 && row->Height > 0 && row->Modified != 0)
            AddItemInternal(std::move(row), true);
        else
            queue(std::move(row));
    };

    // Every step does at least one page; then it yields once its time is up. A folder listed at
    // once is small: its listing, first page of rows and its new files are done within the call.
    const int minPages = run.AtOnce ? 3 : 1;
    int pages = 0;
    while (run.Phase != TFolderLoadRun::Done) {
        if (givenUp())
            return;
        if (pages >= minPages && std::chrono::steady_clock::now() - start >= kStepBudget) {
            if (visibleItems_.size() != visibleBefore && OnListChanged)
                OnListChanged();
            poster_->Post([this, generation] { StepLoad(generation); });
            return;
        }
        ++pages;
        switch (run.Phase) {
        case TFolderLoadRun::Reading: {
            if (!run.Listing->Done()) {
                // The folder's rows are read while the listing runs; then the step waits for it
                // (the listing asks for the next step when it is done).
                if (run.CatalogueRead || run.FolderID == 0 || !Db)
                    return;
                for (auto& row : readPage())
                    run.Ahead.push_back(std::move(row));
                break;
            }
            run.Files = run.Listing->Take();
            run.Listing.reset();
            run.Taken.assign(size_t(run.Files.Names.size()), false);
            allItems_.reserve(allItems_.size() + size_t(run.Files.Names.size()));
            pathIndex_->Reserve(allItems_.size() + size_t(run.Files.Names.size()));
            visibleItems_.reserve(visibleItems_.size() + size_t(run.Files.Names.size()));
            SetLoadState(lsListing);
            ClearWorkerQueues();
            run.Phase = TFolderLoadRun::NewFiles;
            if (run.FolderID != 0 && Db && (!run.Files.Names.isEmpty() || run.Files.Complete)) {
                if (!run.Files.Names.isEmpty()) {
                    const int mode = Db->GetFolderSortMode(run.FolderID);
                    if (mode != 0) {
                        descending_ = mode < 0;
                        SetSortMode(std::abs(mode), false, true);
                    }
                }
                run.Phase = TFolderLoadRun::Catalogue;
            } else {
                run.Ahead.clear();
            }
            break;
        }
        case TFolderLoadRun::Catalogue: {
            if (run.NextAhead < run.Ahead.size()) {
                const size_t end = std::min(run.Ahead.size(), run.NextAhead + size_t(kLoadPage));
                for (; run.NextAhead < end; ++run.NextAhead)
                    takeRow(std::move(run.Ahead[run.NextAhead]));
                if (run.NextAhead == run.Ahead.size()) {
                    run.Ahead.clear();
                    run.NextAhead = 0;
                }
            } else if (!run.CatalogueRead) {
                for (auto& row : readPage())
                    takeRow(std::move(row));
            }
            if (run.CatalogueRead && run.Ahead.empty())
                run.Phase = TFolderLoadRun::NewFiles;
            break;
        }
        case TFolderLoadRun::NewFiles: {
            const qsizetype count = run.Files.Names.size();
            if (run.NextNew == 0 && run.TakenCount < count) {
                SetLoadState(lsReading);
                run.Deal = 0;
            }
            int made = 0;
            while (run.NextNew < count && made < kLoadPage) {
                const qsizetype i = run.NextNew++;
                if (run.Taken[size_t(i)])
                    continue;
                auto item = std::make_unique<TImageItem>();
                item->ImageID = 0;
                item->FolderID = run.FolderID;
                item->Name = run.Files.Names[i];
                item->FileName = CurrentFolder + item->Name;
                queue(std::move(item));
                ++made;
            }
            if (run.NextNew >= count)
                run.Phase = TFolderLoadRun::Done;
            break;
        }
        case TFolderLoadRun::Done:
            break;
        }
    }

    if (givenUp())
        return;
    // After pages of a large folder the end of the load is a step of its own.
    if (pages > 0 && !run.AtOnce) {
        if (visibleItems_.size() != visibleBefore && OnListChanged)
            OnListChanged();
        poster_->Post([this, generation] { StepLoad(generation); });
        return;
    }
    // What the load listed: once the watch runs, the folder is compared with it.
    AwaitCatchUp(CurrentFolder, std::move(run.Files));
    loadRun_.reset();
    if (visibleItems_.size() != visibleBefore && OnListChanged)
        OnListChanged();

    if (QueuedCount() == 0) {
        SetLoadState(lsIdle);
    } else {
        DealJobs(true);
        SetLoadState(lsScanning);
    }
    LoadCustomOrders();
    SetSortMode(sortMode_, false, true);
    if (LoadState() == lsIdle)
        OnAllThumbsDone();
}
