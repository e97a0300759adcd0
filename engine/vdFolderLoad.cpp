// TFolderLoad: opening a folder as the view, a step per event-loop turn (see vdFolderLoad.h).
#include "vdFolderLoad.h"
#include "vdCoreParts.h"
#include "vdThumbWorkers.h"
#include "vdThumbGrid.h"

#include "vdBackgroundSort.h"
#include "vdDatabase.h"
#include "vdDatabaseWriter.h"
#include "vdDisposer.h"
#include "vdFolderLoadRun.h"
#include "vdFolderRowReader.h"
#include "vdPathIndex.h"
#include "vdVireldo.h"
#include "vdViewSort.h"
#include "vdFolderWatch.h"

#include "FileQueries.h"
#include "vdSortCompare.h"

#include <chrono>

namespace {

// Entries the load call reads itself before the listing goes on in the background.
constexpr size_t kListAtOnce = 2000;
// Catalogue rows read at a time.
constexpr int kLoadPage = 2000;
// Rows matched, or new files made into items, between two looks at the step's time (a folder
// listed at once takes whole pages).
constexpr size_t kItemsBetweenChecks = 256;
// A step goes on with further pages while it has run for less than this.
constexpr auto kStepBudget = std::chrono::milliseconds(12);

// The next page of the folder's catalogue rows, in name order.
TResult<std::vector<std::unique_ptr<TImageItem>>> ReadPage(TDatabaseManager& Db, TFolderLoadRun& Run,
                                                           const QString& Folder)
{
    TResult<std::vector<std::unique_ptr<TImageItem>>> read =
        Db.LoadFolderItemsPage(Run.FolderID, Folder, Run.After, kLoadPage);
    if (!read)
        return read;
    std::vector<std::unique_ptr<TImageItem>> rows = std::move(read).Value();
    if (rows.size() < size_t(kLoadPage))
        Run.CatalogueRead = true;
    if (!rows.empty())
        Run.After = rows.back()->Name;
    return rows;
}

// The position of a row's name in the listing (-1: not listed). The rows come in code-point order,
// so they and the listing are walked in step.
int ListedAt(TFolderLoadRun& Run, const QString& Name) { return Run.Files.FindInStep(Name, Run.NextByCodePoint); }

// Moves the rows the reader has read so far behind those read ahead; once it has ended, the
// catalogue pass is over, or (when it failed) goes on through the window's own connection from
// the last row taken.
void TakeReaderRows(TFolderLoadRun& Run, TDisposer& Disposer)
{
    // Asked before taking: rows that come after the question are taken on a later turn.
    const bool done = Run.Reader->Done();
    auto rows = Run.Reader->Take();
    if (!rows.empty()) {
        Run.After = rows.back()->Name;
        if (Run.Ahead.empty())
            Run.Ahead = std::move(rows);
        else
            std::move(rows.begin(), rows.end(), std::back_inserter(Run.Ahead));
    }
    if (done) {
        Run.CatalogueRead = !Run.Reader->Failed();
        // Its threads may still be on their way out: they are waited for off the window's thread.
        Disposer.Free(std::shared_ptr<TFolderRowReader>(std::move(Run.Reader)));
    }
}

} // namespace

TFolderLoad::TFolderLoad(TVireldo& Core) : core_(Core) {}

TFolderLoad::~TFolderLoad() = default;

void TFolderLoad::Load(const QString& PathRef)
{
    // A copy: the caller may pass CurrentFolder itself, which the load clears.
    const QString Path = PathRef;
    if (stepDepth_ > 0 || core_.LoadState() == lsBusy) {
        pending_ = Path;
        hasPending_ = true;
        return;
    }
    Run(Path);
    RunPending();
}

void TFolderLoad::RunPending()
{
    while (hasPending_ && stepDepth_ == 0 && core_.LoadState() != lsBusy) {
        const QString next = pending_;
        hasPending_ = false;
        pending_.clear();
        Run(next);
    }
}

void TFolderLoad::Run(QString Path)
{
    TVireldo& c = core_;
    ++stepDepth_;
    try {
        c.parts_->folderWatch_->StopWatching();
        c.Selection().RememberFocus();
        if (c.parts_->workers_->BusyWorkerCount() > 0) {
            c.SetLoadState(lsBusy);
            c.parts_->workers_->StopScan();
        }
        c.Clear();
        // The end of the last scan, waiting for the writer, is given up with it.
        c.parts_->workers_->ForgetScanEnd();

        c.parts_->openFolder_.currentFolder_ = CatalogueFolder(Path);
        c.parts_->openFolder_.mixedFolders_ = false;
        // A catalogue that still cannot be written is told again for the new folder.
        c.Errors().ResetCatalogueWriteErrorTold();
        // A path that names no folder gets no Folders row (its old rows, if any, still show).
        TResult<int> found = c.Db ? c.Db->FindFolderID(c.OpenFolder().CurrentFolder()) : TResult<int>(0);
        if (!found) {
            // Nothing is shown rather than the files without what the catalogue holds for them.
            --stepDepth_;
            if (c.LoadState() != lsScanning)
                c.SetLoadState(lsIdle);
            c.Errors().ReportFailure(found.Error().Reworded(
                QStringLiteral("The folder %1 could not be loaded.").arg(c.OpenFolder().CurrentFolder())));
            return;
        }
        int folderID = found.Value();
        if (c.Db && folderID == 0 && IsFolder(c.OpenFolder().CurrentFolder())) {
            // A new folder's row is made by the writer, ahead of the load's saves (which find it);
            // on the window's connection only when there is no writer or this connection holds
            // changes the writer would have to wait for.
            TDatabaseWriter* writer = c.Db->Writer();
            if (writer && !c.Db->InTransaction()) {
                writer->CatalogueFolder(c.OpenFolder().CurrentFolder());
                pendingFolder_ = c.OpenFolder().CurrentFolder();
            } else {
                TResult<int> made = c.Db->GetOrCreateFolderID(c.OpenFolder().CurrentFolder());
                if (made)
                    folderID = made.Value();
                else
                    c.Errors().NoteCatalogueWriteError(
                        made.Error().Reworded(QStringLiteral("Loading the folder failed")));
            }
        }
        if (c.Db)
            c.Db->CurrentFolderID = folderID;
        c.SetLoadState(lsReading);

        auto run = std::make_shared<TFolderLoadRun>();
        run->Generation = ++generation_;
        run->FolderID = folderID;
        // The folder's own mode is read first: the listing orders the files by it.
        c.Sorting().KeepTiesOfListing(0, false);
        if (folderID != 0 && c.Db) {
            // An unread mode leaves the view's order as it is.
            const TResult<int> read = c.Db->GetFolderSortMode(folderID);
            if (read)
                run->StoredMode = read.Value();
            else
                c.Errors().NoteError(read.Error());
        }
        const int viewMode = run->StoredMode != 0 ? std::abs(run->StoredMode) : c.Sorting().SortMode();
        const bool viewDescending = run->StoredMode != 0 ? run->StoredMode < 0 : c.Sorting().Descending();
        const uint64_t generation = run->Generation;
        // Runs on the listing's (and the row reader's) thread: it only asks the GUI thread for
        // the next step, unless one is asked for already. The run outlives both threads.
        auto listed = [this, poster = c.parts_->poster_.get(), generation, posted = &run->StepPosted] {
            if (!posted->exchange(true))
                poster->Post([this, generation] { Step(generation); });
        };
        run->Listing = std::make_unique<TFolderListing>(c.OpenFolder().CurrentFolder(), kListAtOnce, listed,
                                                        ListingKnowsSortKeys(viewMode) ? viewMode : 0, viewDescending);
        const bool atOnce = run->Listing->DoneAtOnce();
        run->AtOnce = atOnce;
        const bool readAhead = !atOnce && folderID != 0 && c.Db;
        // A large folder's rows are read by a thread of their own while the listing runs; not
        // while this connection holds changes of its own that another connection cannot see yet.
        if (readAhead && c.Db->Writer() && !c.Db->InTransaction()) {
            run->Reader = std::make_unique<TFolderRowReader>(c.Db->DatabaseFile, folderID, c.OpenFolder().CurrentFolder(),
                                                           kLoadPage, listed);
        }
        // A load given up may still be ending its threads: they are waited for off the window's thread.
        c.parts_->disposer_->Free(std::exchange(run_, std::move(run)));
        if (atOnce)
            RunSteps();
        else if (readAhead)
            PostStep(generation);
        --stepDepth_;
    } catch (...) {
        --stepDepth_;
        run_.reset();
        // Never leave the view marked busy after a failure.
        if (c.LoadState() != lsScanning)
            c.SetLoadState(lsIdle);
        throw;
    }
}

void TFolderLoad::Cancel()
{
    ++generation_;
    // Its listing and row reader stop, and are waited for, off the window's thread.
    core_.parts_->disposer_->Free(std::move(run_));
    // The view leaves the folder: a late report on its row changes no later view, and a later
    // sort goes by the mode with its tie-break.
    pendingFolder_.clear();
    core_.Sorting().KeepTiesOfListing(0, false);
    // The end of a scan still sorting is given up with it.
    if (core_.Sorting().BackgroundSortRunning()) {
        core_.Sorting().CancelBackgroundSort();
        if (core_.LoadState() == lsListing)
            core_.SetLoadState(lsIdle);
    }
}

int TFolderLoad::AwaitFolderID()
{
    TDatabaseManager* db = core_.Db.get();
    if (!db)
        return 0;
    // Delivering the writer's reports tells FolderCatalogued the ID.
    if (FolderPending() && db->IsOpen())
        db->AwaitWriter();
    return db->CurrentFolderID;
}

void TFolderLoad::FolderCatalogued(const QString& Folder, int FolderID)
{
    if (!AwaitsFolder(Folder))
        return;
    pendingFolder_.clear();
    TDatabaseManager* db = core_.Db.get();
    if (FolderID == 0 || !db || core_.OpenFolder().CurrentFolder() != Folder || db->CurrentFolderID != 0)
        return;
    db->CurrentFolderID = FolderID;
    if (run_)
        run_->FolderID = FolderID;
}

void TFolderLoad::PostStep(uint64_t Generation)
{
    // One step waits at a time: the wake-ups of the listing, the row reader and the load itself
    // that come within one turn of the event loop make one step there, not several in a row.
    if (!run_ || run_->Generation != Generation || run_->StepPosted.exchange(true))
        return;
    core_.parts_->poster_->Post([this, Generation] { Step(Generation); });
}

void TFolderLoad::Step(uint64_t Generation)
{
    if (!run_ || run_->Generation != Generation)
        return; // a load given up meanwhile
    run_->StepPosted = false;
    // A step waits while another step of the core is running (it comes back on a later turn).
    if (stepDepth_ > 0) {
        PostStep(Generation);
        return;
    }
    ++stepDepth_;
    try {
        RunSteps();
    } catch (...) {
        run_.reset();
        if (core_.LoadState() != lsScanning)
            core_.SetLoadState(lsIdle);
        core_.Errors().NoteError(TError::FromCurrentException(QStringLiteral("Loading the folder failed")));
    }
    --stepDepth_;
    try {
        RunPending();
    } catch (...) {
        core_.Errors().NoteError(TError::FromCurrentException(QStringLiteral("Loading the waiting folder failed")));
    }
}

void TFolderLoad::GiveUp(const TError& Failure)
{
    run_.reset();
    if (core_.LoadState() != lsScanning)
        core_.SetLoadState(lsIdle);
    core_.Errors().NoteError(Failure.Reworded(QStringLiteral("Loading the folder failed")));
}

void TFolderLoad::Queue(TFolderLoadRun& Run, std::unique_ptr<TImageItem> Item, bool CategoriesKnown)
{
    const int workers = core_.parts_->workers_->WorkerCount();
    if (workers == 0)
        return; // no workers (not initialised): the item is dropped
    // A file whose thumbnail could not be made stays out of the view, as it did then, until it changes.
    if (core_.parts_->scheduler_->FailedBefore(Item->FileName)) {
        core_.parts_->unreadable_.append(Item->Name);
        return;
    }
    // The item shows at once in its place; its thumbnail fills the cell when the worker made it.
    // Queued first: a handler of its joining may remove it again, which forgets the job too.
    TImageItem* item = Item.get();
    core_.parts_->scheduler_->Enqueue(Run.Deal, TQueuedJob{item, nullptr});
    Run.Deal = (Run.Deal + 1) % workers;
    core_.parts_->viewItems_->AddItemInternal(std::move(Item), CategoriesKnown);
}

void TFolderLoad::TakeRow(TFolderLoadRun& Run, std::unique_ptr<TImageItem> Row)
{
    const int i = ListedAt(Run, Row->Name);
    // A row whose file is not on disk stays in the catalogue, out of the view: a file renamed
    // or moved away outside the program finds its rating and categories when it comes back.
    // Only the user's "Delete Orphaned Files" removes such rows.
    if (i < 0)
        return;
    if (Run.Taken[size_t(i)])
        return;
    Run.Taken[size_t(i)] = true;
    ++Run.TakenCount;
    Row->NeedsThumb = true;
    // It joins the view in its place of the view's order (JoinPage).
    Run.Rows[size_t(i)] = std::move(Row);
}

bool TFolderLoad::ReadingPage(TFolderLoadRun& Run)
{
    TVireldo& c = core_;
    if (!Run.Listing->Done()) {
        // The folder's rows are read while the listing runs; then the step waits for it
        // (the listing asks for the next step when it is done).
        if (Run.Reader) {
            TakeReaderRows(Run, *core_.parts_->disposer_);
            return false;
        }
        if (Run.CatalogueRead || Run.FolderID == 0 || !c.Db)
            return false;
        TResult<std::vector<std::unique_ptr<TImageItem>>> rows = ReadPage(*c.Db, Run, c.OpenFolder().CurrentFolder());
        if (!rows) {
            GiveUp(rows.Error());
            return false;
        }
        for (auto& row : rows.Value())
            Run.Ahead.push_back(std::move(row));
        return true;
    }
    Run.Files = Run.Listing->Take();
    // Its threads may still be on their way out: they are waited for off the window's thread.
    c.parts_->disposer_->Free(std::shared_ptr<TFolderListing>(std::move(Run.Listing)));
    const size_t listed = size_t(Run.Files.Names.size());
    Run.Taken.assign(listed, false);
    Run.Rows.resize(listed);
    c.parts_->allItems_.reserve(c.parts_->allItems_.size() + listed);
    c.parts_->viewItems_->PathIndex().Reserve(c.parts_->allItems_.size() + listed);
    c.parts_->visibleItems_.reserve(c.parts_->visibleItems_.size() + listed);
    c.SetLoadState(lsListing);
    c.parts_->workers_->ClearWorkerQueues();
    Run.Phase = TFolderLoadRun::Joining;
    if (!Run.Files.Names.isEmpty() && Run.StoredMode != 0) {
        c.Sorting().SetDescending(Run.StoredMode < 0);
        c.Sorting().SetSortMode(std::abs(Run.StoredMode), false, true);
    }
    if (Run.FolderID != 0 && c.Db && (!Run.Files.Names.isEmpty() || Run.Files.Complete)) {
        Run.Phase = TFolderLoadRun::Catalogue;
    } else {
        Run.Reader.reset();
        Run.Ahead.clear();
    }
    return true;
}

bool TFolderLoad::CataloguePage(TFolderLoadRun& Run)
{
    if (Run.Reader)
        TakeReaderRows(Run, *core_.parts_->disposer_);
    if (Run.NextAhead < Run.Ahead.size()) {
        const size_t chunk = Run.AtOnce ? size_t(kLoadPage) : kItemsBetweenChecks;
        const size_t end = std::min(Run.Ahead.size(), Run.NextAhead + chunk);
        for (; Run.NextAhead < end; ++Run.NextAhead)
            TakeRow(Run, std::move(Run.Ahead[Run.NextAhead]));
        if (Run.NextAhead == Run.Ahead.size()) {
            Run.Ahead.clear();
            Run.NextAhead = 0;
        }
    } else if (Run.Reader) {
        // The reader's next page is waited for: it asks for the next step.
        JoinPage(Run, true);
        return false;
    } else if (!Run.CatalogueRead) {
        TResult<std::vector<std::unique_ptr<TImageItem>>> rows =
            ReadPage(*core_.Db, Run, core_.OpenFolder().CurrentFolder());
        if (!rows) {
            GiveUp(rows.Error());
            return false;
        }
        for (auto& row : rows.Value())
            TakeRow(Run, std::move(row));
    }
    if (Run.CatalogueRead && Run.Ahead.empty() && !Run.Reader)
        Run.Phase = TFolderLoadRun::Joining;
    else
        JoinPage(Run, true);
    return true;
}

void TFolderLoad::JoinPage(TFolderLoadRun& Run, bool SettledOnly)
{
    const qsizetype count = Run.Files.Names.size();
    const std::vector<int>& order = Run.Files.ViewOrder;
    const bool ordered = order.size() == size_t(count);
    const std::vector<int>& rank = Run.Files.CodePointRank;
    if (SettledOnly && rank.size() != size_t(count))
        return;
    const QString folder = core_.OpenFolder().CurrentFolder();
    const int chunk = Run.AtOnce ? kLoadPage : int(kItemsBetweenChecks);
    int joined = 0;
    for (; Run.NextJoin < count && joined < chunk; ++joined) {
        const qsizetype p = Run.NextJoin;
        const size_t i = ordered ? size_t(order[size_t(p)]) : size_t(p);
        // The rows come in code-point order: a name the matching has walked past has had its row.
        if (SettledOnly && size_t(rank[i]) >= Run.NextByCodePoint)
            break;
        ++Run.NextJoin;
        const TListedStamp* stamp = i < Run.Files.Stamps.size() ? &Run.Files.Stamps[i] : nullptr;
        std::unique_ptr<TImageItem> item = std::move(Run.Rows[i]);
        if (item) {
            if (item->Width > 0 && item->Height > 0 && item->Modified != 0)
                core_.parts_->viewItems_->AddItemInternal(std::move(item), true);
            else
                Queue(Run, std::move(item), true);
            continue;
        }
        // The first new file starts the reading of thumbnails.
        if (core_.LoadState() != lsReading)
            core_.SetLoadState(lsReading);
        Run.NewFiles = true;
        item = std::make_unique<TImageItem>();
        item->ImageID = 0;
        item->FolderID = Run.FolderID;
        item->Name = Run.Files.Names[qsizetype(i)];
        item->FileName = folder + item->Name;
        // What the listing read shows until the worker reads the file.
        if (stamp) {
            item->Size = stamp->Size;
            item->Created = stamp->Created;
            item->Modified = stamp->Modified;
        }
        Queue(Run, std::move(item), false);
    }
    // The grid shows the new cells at its next frame while it has room for them.
    if (joined > 0)
        core_.Grid().MarkViewGrew();
    if (!SettledOnly && Run.NextJoin >= count) {
        std::vector<std::unique_ptr<TImageItem>>().swap(Run.Rows);
        Run.Phase = TFolderLoadRun::Done;
    }
}

void TFolderLoad::RunSteps()
{
    // Held here: a handler raised on the way may give the load up (then the step ends).
    const std::shared_ptr<TFolderLoadRun> hold = run_;
    TFolderLoadRun& run = *hold;
    const uint64_t generation = run.Generation;
    auto givenUp = [&] { return run_ != hold; };
    const auto start = std::chrono::steady_clock::now();
    const size_t visibleBefore = core_.parts_->visibleItems_.size();
    auto endStep = [&] {
        if (core_.parts_->visibleItems_.size() != visibleBefore && core_.Events().OnListChanged)
            core_.Events().OnListChanged();
    };
    auto yieldStep = [&] {
        endStep();
        PostStep(generation);
    };

    // Every step does at least one page; then it yields once its time is up. A folder listed at
    // once is small: its listing, first page of rows and its new files are done within the call.
    const int minPages = run.AtOnce ? 3 : 1;
    int pages = 0;
    while (run.Phase != TFolderLoadRun::Done) {
        if (givenUp())
            return;
        if (pages >= minPages && std::chrono::steady_clock::now() - start >= kStepBudget) {
            yieldStep();
            return;
        }
        ++pages;
        switch (run.Phase) {
        case TFolderLoadRun::Reading:
            if (!ReadingPage(run))
                return;
            break;
        case TFolderLoadRun::Catalogue:
            if (!CataloguePage(run)) {
                endStep();
                return;
            }
            break;
        case TFolderLoadRun::Joining:
            JoinPage(run, false);
            break;
        case TFolderLoadRun::Done:
            break;
        }
    }

    if (givenUp())
        return;
    // After pages of a large folder the end of the load is a step of its own.
    if (pages > 0 && !run.AtOnce) {
        yieldStep();
        return;
    }
    Finish(run, visibleBefore);
}

void TFolderLoad::Finish(TFolderLoadRun& Run, size_t VisibleBefore)
{
    TVireldo& c = core_;
    Run.ViewOrdered = Run.Files.ViewOrdered;
    // What the load listed: once the watch runs, the folder is compared with it (by name alone).
    std::vector<TListedStamp>().swap(Run.Files.Stamps);
    std::vector<int>().swap(Run.Files.ViewOrder);
    std::vector<int>().swap(Run.Files.CodePointRank);
    c.parts_->folderWatch_->AwaitCatchUp(c.OpenFolder().CurrentFolder(), std::move(Run.Files));
    // Run stays alive: the caller holds it.
    run_.reset();
    if (c.parts_->visibleItems_.size() != VisibleBefore && c.Events().OnListChanged)
        c.Events().OnListChanged();

    if (c.parts_->workers_->QueuedCount() == 0) {
        c.SetLoadState(lsIdle);
    } else {
        c.parts_->workers_->DealJobs(true);
        c.SetLoadState(lsScanning);
    }
    c.Sorting().LoadCustomOrders();
    c.Sorting().SetSortMode(c.Sorting().SortMode(), false, true);
    // The view stands in the listing's order of the mode in force. Files new to the catalogue get
    // their ImageIDs in the order their thumbnails come: the scan's end keeps their ties where
    // they are shown rather than order them so.
    if (Run.ViewOrdered && Run.NewFiles)
        c.Sorting().KeepTiesOfListing(c.Sorting().SortMode(), c.Sorting().Descending());
    if (c.LoadState() == lsIdle)
        c.parts_->workers_->OnAllThumbsDone();
}
