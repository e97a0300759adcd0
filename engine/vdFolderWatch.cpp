// TFolderWatch: the watch of the open folder and the reactions to its notices.
#include "vdFolderWatch.h"
#include "vdCoreParts.h"
#include "vdThumbWorkers.h"

#include "vdVireldo.h"
#include "vdViewSort.h"
#include "vdCustomSort.h"
#include "vdFolderLoad.h"
#include "vdSortCompare.h"

#include "TDirectoryWatch.h"
#include "FileQueries.h"
#include "vdDatabase.h"
#include "vdDisposer.h"
#include "vdFolderListing.h"
#include "vdMemoryCache.h"
#include "vdPathIndex.h"
#include "vdPreviewLoader.h"
#include "vdWatchJobs.h"

#include <QDebug>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <limits>

// What catching up with the folder holds between its steps: what the folder held when it was
// listed last (by the load, or by the catch-up before a pause of the watch), the fresh listing
// while it reads, then the comparison of the two, a slice per turn of the event loop. Between
// catch-ups a waiting one keeps the last listing.
struct TWatchCatchUp {
    enum TPhase { Waiting, Listing, FindingNew, FindingGone, Adding, Removing };
    uint64_t Generation = 0;
    // The loaded folder in catalogue form.
    QString Folder;
    TPhase Phase = Waiting;
    TFolderFiles Loaded;
    std::unique_ptr<TFolderListing> Reader;
    TFolderFiles Files;
    // Names listed now that the load did not list, and names it listed that are not listed now.
    std::vector<QString> Came;
    std::vector<QString> Went;
    size_t Next = 0;
    // Where the comparison's walk through the other listing has come to.
    size_t Other = 0;
    bool Changed = false;
};

namespace {

constexpr double kOneMillisecond = 1.0 / 86400000.0;

// Entries of the folder the catch-up's listing reads on the GUI thread; the rest is read by the
// listing's own thread.
constexpr size_t kCatchUpListAtOnce = 256;
// A catch-up step goes on while it has run for less than this.
constexpr auto kCatchUpBudget = std::chrono::milliseconds(8);

// A name the watch looks at: a plain name, not hidden (whether the file is one the folder load
// lists is the shared test, IsListedPath, asked where the file must exist).
bool IsListedName(const QString& FileName)
{
    return !FileName.isEmpty() && !FileName.startsWith(u'.') && !FileName.contains(u'/');
}

// The nearest folder at or above Folder that exists, without a trailing "/" ("/" at the top).
QString NearestFolder(const QString& Folder)
{
    QString at = Folder;
    while (at.size() > 1 && at.endsWith(u'/'))
        at.chop(1);
    while (at.size() > 1 && !IsFolder(at)) {
        QString parent;
        GetParentFolder(at, parent);
        if (parent == at)
            break;
        at = parent;
    }
    return at.isEmpty() ? QStringLiteral("/") : at;
}

} // namespace

TFolderWatch::TFolderWatch(TVireldo& Core) : core_(Core), watchJobs_(std::make_unique<TWatchJobs>()) {}

TFolderWatch::~TFolderWatch() = default;

void TFolderWatch::ForgetItem(const TImageItem* Item) { watchJobs_->Forget(Item); }

void TFolderWatch::ClearJobs() { watchJobs_->Clear(); }

void TFolderWatch::StopWatching()
{
    watchActive_ = false;
    // A listing still reading ends there (its thread is joined); its names are freed there too.
    core_.parts_->disposer_->Free(std::move(catchUp_));
    if (watch_)
        watch_->Stop();
}

void TFolderWatch::PauseWatching()
{
    watchActive_ = false;
    // A catch-up under way is given up; the listing it compared with is kept for the next one.
    std::shared_ptr<TWatchCatchUp> run = std::move(catchUp_);
    if (run && run->Folder == core_.OpenFolder().CurrentFolder())
        AwaitCatchUp(run->Folder, std::move(run->Loaded));
    core_.parts_->disposer_->Free(std::move(run));
    if (watch_)
        watch_->Stop();
}

void TFolderWatch::ResumeWatching()
{
    // What came or went while the watch was paused (or the folder loaded) is caught up with once
    // the watch runs.
    BeginWatching(core_.OpenFolder().CurrentFolder(), true);
    if (!watchActive_)
        core_.parts_->disposer_->Free(std::move(catchUp_));
}

void TFolderWatch::NoteOwnFile(const QString& Path)
{
    if (!catchUp_ || catchUp_->Phase != TWatchCatchUp::Waiting || ExtractFolderPart(Path) != catchUp_->Folder)
        return;
    TFolderFiles& listed = catchUp_->Loaded;
    listed.Add(ExtractNamePart(Path));
}

void TFolderWatch::AwaitCatchUp(const QString& Folder, TFolderFiles Files)
{
    core_.parts_->disposer_->Free(std::move(catchUp_));
    // A listing that failed part-way would take every file it missed for a new one.
    if (!Files.Complete)
        return;
    auto run = std::make_shared<TWatchCatchUp>();
    run->Folder = Folder;
    run->Loaded = std::move(Files);
    catchUp_ = std::move(run);
}

void TFolderWatch::StartWatching(const QString& Folder) { BeginWatching(Folder, false); }

void TFolderWatch::BeginWatching(const QString& Folder, bool CatchUp)
{
    watchFolder_ = Folder;
    watchActive_ = false;
    if (Folder.isEmpty()) {
        if (watch_)
            watch_->Stop();
        return;
    }
    // A file-operation batch keeps the watch stopped; the batch's end starts it.
    if (core_.FileOps().Active())
        return;
    if (!watch_) {
        watch_ = std::make_unique<TDirectoryWatch>();
        watch_->OnNotify = [this](TDirChangeAction Action, const QString& FileName) {
            // No exception may cross the event loop (a handler's); what the catalogue did not take
            // was told where it failed.
            try {
                OnDirectoryChange(int(Action), FileName);
            } catch (...) {
                core_.Errors().NoteError(
                    TError::FromCurrentException(QStringLiteral("Reacting to a change in the folder failed")));
            }
        };
        watch_->OnGone = [this] { PostFolderGone(watch_->Directory()); };
    }
    // The system's call walks the folder's cached entries (tens of milliseconds in a large
    // folder): off the GUI thread when a catch-up follows, whose listing, read once the watch
    // runs, finds what changed before. Without one the watch starts at once, so that nothing
    // slips by.
    const bool caughtUp = CatchUp && catchUp_ && catchUp_->Phase == TWatchCatchUp::Waiting &&
                          catchUp_->Folder == core_.OpenFolder().CurrentFolder() &&
                          CatalogueFolder(Folder) == core_.OpenFolder().CurrentFolder();
    if (!caughtUp) {
        if (const TStatus started = watch_->Start(Folder); started) {
            watchActive_ = true;
            if (CatchUp)
                CatchUpWithFolder();
        } else {
            core_.Errors().NoteError(started.Error());
            // Gone while it loaded: its view goes as it would with the watch running.
            if (PathIsGone(Folder))
                PostFolderGone(Folder);
        }
        return;
    }
    watch_->SetDirectory(Folder);
    const TStatus begun = watch_->StartInBackground([this](const TStatus& Started) {
        if (!Started) {
            watchActive_ = false;
            core_.parts_->disposer_->Free(std::move(catchUp_));
            core_.Errors().NoteError(Started.Error());
            if (watch_ && PathIsGone(watch_->Directory()))
                PostFolderGone(watch_->Directory());
            return;
        }
        CatchUpWithFolder();
    });
    if (begun)
        watchActive_ = true;
    else
        core_.Errors().NoteError(begun.Error());
}

bool TFolderWatch::FindItemByPath(const QString& Path, TImageItem*& Item, std::unique_ptr<TImageItem>& Owned)
{
    Owned.reset();
    Item = core_.parts_->viewItems_->ItemWithPath(Path);
    if (Item)
        return false;
    if (core_.Db && core_.Db->IsOpen()) {
        // An entry that cannot be read is left alone (nothing is taken for gone).
        TResult<std::unique_ptr<TImageItem>> read = core_.Db->LoadImageItem(Path, false);
        if (read)
            Owned = std::move(read).Value();
        else
            core_.Errors().NoteError(
                read.Error().Reworded(QStringLiteral("Reacting to a change in the folder failed")));
    }
    Item = Owned.get();
    return Item != nullptr;
}

void TFolderWatch::OnDirectoryChange(int Action, const QString& FileName)
{
    // The program's own file operations stop the watch; a notice that slips through is theirs.
    if (core_.FileOps().Active() || FileName.isEmpty())
        return;
    const QString base = CatalogueFolder(watch_ ? watch_->Directory() : QString());
    if (base.isEmpty())
        return;
    // A view that is not the watched folder (a query view, even one whose pictures all lie in
    // the open folder) takes no new or removed files, but a rename still reaches the catalogue,
    // so the file keeps its rating and categories.
    const bool queryView = core_.Db && !core_.OpenFolder().IsFolderView();
    if (base != core_.OpenFolder().CurrentFolder() || core_.OpenFolder().MixedFolders() || queryView) {
        if (Action == caRenamedOld) {
            renameOldName_ = FileName;
        } else if (Action == caRenamedNew) {
            const QString oldName = renameOldName_;
            renameOldName_.clear();
            if (IsListedName(oldName) && IsListedName(FileName) && IsListedPath(base, FileName)) {
                WatchRenamedElsewhere(CatalogueForm(base + oldName), CatalogueForm(base + FileName));
                core_.parts_->grid_.Redraw();
            }
        }
        return;
    }
    // The folder is being written to: the watch's thumbnail saves wait for it to calm.
    core_.parts_->workers_->NoteFolderActivity();

    if (Action == caRenamedOld) {
        // Both names of a rename are needed to know what it means for the view.
        renameOldName_ = FileName;
        return;
    }
    if (Action == caRenamedNew) {
        const QString oldName = renameOldName_;
        renameOldName_.clear();
        const bool oldImage = IsListedName(oldName);
        const bool newImage = IsListedName(FileName) && IsListedPath(base, FileName);
        if (oldImage && newImage)
            WatchRenamed(CatalogueForm(base + oldName), CatalogueForm(base + FileName));
        else if (oldImage)
            WatchRemoved(CatalogueForm(base + oldName));
        else if (newImage)
            WatchAdded(CatalogueForm(base + FileName));
        else
            return;
        core_.parts_->grid_.Redraw();
        return;
    }

    if (!IsListedName(FileName))
        return;
    const QString path = CatalogueForm(base + FileName);
    switch (Action) {
    case caAdded:
        if (!IsListedPath(base, FileName) || !WatchAdded(path))
            return;
        break;
    case caRemoved:
        WatchRemoved(path);
        break;
    case caModified:
        if (!IsListedPath(base, FileName))
            return;
        WatchModified(path);
        break;
    default:
        return;
    }
    core_.parts_->grid_.Redraw();
}

bool TFolderWatch::WatchAdded(const QString& Path)
{
    if (!core_.Db || !core_.Db->IsOpen())
        return false;
    // In the view already: a file moved over it replaced it.
    if (core_.parts_->viewItems_->PathIndex().Find(Path)) {
        WatchModified(Path);
        return true;
    }
    // Its thumbnail is being made: made again once that ends, when the file changed meanwhile.
    if (TWatchJob* job = watchJobs_->ForPath(Path)) {
        job->Again = true;
        return false;
    }
    // A file that is gone already needs nothing.
    if (!IsFile(Path))
        return false;
    // A file that comes back (moved out while the folder was not watched) keeps its row; it is
    // shown at once when the row still tells its details, else made again like a new one.
    std::unique_ptr<TImageItem> item;
    TResult<int> known = core_.Db->GetImageID(Path);
    TResult<std::unique_ptr<TImageItem>> read =
        known && known.Value() > 0 ? core_.Db->LoadImageItem(Path, false) : TResult<std::unique_ptr<TImageItem>>(nullptr);
    if (!known || !read) {
        // Not taken for a new file: a later change of it brings it again.
        core_.Errors().NoteError((known ? read.Error() : known.Error())
                                     .Reworded(QStringLiteral("Reacting to a change in the folder failed")));
        return false;
    }
    item = std::move(read).Value();
    if (item) {
        const bool changed = core_.Db->CheckFileChanged(*item);
        if (!changed && item->Width > 0 && item->Height > 0 && item->Modified != 0) {
            item->NeedsThumb = true;
            ShowWatchedItem(std::move(item));
            return true;
        }
    } else {
        item = std::make_unique<TImageItem>();
        item->FileName = Path;
        item->Name = ExtractNamePart(Path);
        item->IsNew = true;
    }
    // The workers make its thumbnail; it joins the view with the result.
    TImageItem* raw = item.get();
    QueueWatchJob(raw, std::move(item), Path);
    return false;
}

void TFolderWatch::ShowWatchedItem(std::unique_ptr<TImageItem> Item)
{
    TImageItem* added = Item.get();
    // Kept aside: a handler of the added event may remove the item again, and then it is gone.
    const QString path = added->FileName;
    core_.parts_->viewItems_->AddItemInternal(std::move(Item), false);
    // The index is asked by pointer and path, so that a freed item is never read.
    if (!core_.parts_->viewItems_->PathIndex().Holds(added, path))
        return;
    // Added last (when the filters let it show): it moves to its place in the order in force.
    std::vector<TImageItem*>& visible = core_.parts_->visibleItems_;
    if (!visible.empty() && visible.back() == added) {
        visible.pop_back();
        const size_t place = SortedPlace(*added);
        visible.insert(visible.begin() + std::ptrdiff_t(place), added);
        core_.parts_->viewItems_->RenumberSoon();
        PostRegroup();
    }
    if (added->ThumbModified) {
        core_.parts_->workers_->SaveWatched(*added);
    }
    if (core_.Events().OnListChanged)
        core_.Events().OnListChanged();
}

size_t TFolderWatch::SortedPlace(TImageItem& Item)
{
    const std::vector<TImageItem*>& visible = core_.parts_->visibleItems_;
    const int mode = core_.Sorting().SortMode();
    const bool descending = core_.Sorting().Descending();
    if (!IsValidSortMode(mode))
        return visible.size();
    // The keys the listing does not give are read as a sort reads them for the whole view.
    switch (mode) {
    case smCustomFs:
    case smCustomXnView: {
        // A file the order file does not name sorts where a sort of the folder puts it.
        TImageItem* one[] = {&Item};
        const TCustomSortType& order = mode == smCustomFs ? core_.Sorting().FsOrder() : core_.Sorting().XnViewOrder();
        ApplyCustomOrder(order, one);
        break;
    }
    case smDateCreated:
        if (Item.Created == 0) {
            int64_t size = 0;
            TDateTime created = 0, modified = 0;
            if (GetFileSizeAndTimes(Item.FileName, size, created, modified))
                Item.Created = created;
        }
        break;
    case smHash:
        if (Item.Hash == 0 && Item.ImageID != 0 && core_.Db && core_.Db->IsOpen())
            if (TResult<int64_t> hash = core_.Db->StoredHash(Item.ImageID); hash)
                Item.Hash = hash.Value();
        break;
    default:
        break;
    }
    // A new file gets the highest ImageID once the writer stores it, so it is placed as that:
    // after the others of equal keys, as the next sort places it (and last by ID).
    const int imageID = Item.ImageID;
    if (imageID == 0)
        Item.ImageID = std::numeric_limits<int>::max();
    const auto at = std::upper_bound(visible.begin(), visible.end(), &Item, [&](const TImageItem* A, const TImageItem* B) {
        return CompareItems(*A, *B, mode, descending) < 0;
    });
    Item.ImageID = imageID;
    return size_t(at - visible.begin());
}

void TFolderWatch::PostRegroup()
{
    if (regroupPosted_)
        return;
    regroupPosted_ = true;
    // Once for every file of this turn: the groups are built over the whole view.
    core_.parts_->poster_->Post([this] {
        regroupPosted_ = false;
        if (!core_.Busy())
            core_.Sorting().BuildSortGroups();
        core_.parts_->grid_.Redraw();
    });
}

void TFolderWatch::PostFolderGone(const QString& Folder)
{
    core_.parts_->poster_->Post([this, Folder] {
        try {
            FolderGone(Folder);
        } catch (...) {
            core_.Errors().NoteError(
                TError::FromCurrentException(QStringLiteral("Reacting to a change in the folder failed")));
        }
    });
}

void TFolderWatch::FolderGone(const QString& Folder)
{
    const QString folder = CatalogueFolder(Folder);
    if (folder.isEmpty())
        return;
    if (CatalogueFolder(watchFolder_) == folder && !(watch_ && watch_->Active()))
        watchActive_ = false;
    // Only the open folder's own view goes: a query view keeps its results, and a view already
    // emptied for the folder is not emptied again.
    if (folder != core_.OpenFolder().CurrentFolder() || !core_.OpenFolder().IsFolderView() ||
        core_.OpenFolder().MixedFolders() || core_.FileOps().Active())
        return;
    // Not in the middle of a load's step: once it is over.
    if (core_.FolderLoad().InStep() || core_.LoadState() == lsBusy) {
        PostFolderGone(Folder);
        return;
    }
    // Another folder stands at its path now (replaced): it is shown afresh.
    if (IsFolder(folder)) {
        core_.LoadFolder(folder);
        return;
    }
    StopWatching();
    // The items go, the catalogue's rows stay (the folder may come back). The open folder stays
    // as the place the view was, no longer a folder view: going up starts there, and the folder
    // opens afresh when it is there again.
    core_.ClearViewItems();
    if (OnFolderGone)
        OnFolderGone(folder, NearestFolder(folder));
}

void TFolderWatch::QueueWatchJob(TImageItem* Item, std::unique_ptr<TImageItem> Owned, const QString& Path)
{
    // A file whose thumbnail could not be made is not tried again until it changes.
    if (core_.parts_->workers_->WorkerCount() == 0 || core_.parts_->scheduler_->FailedBefore(Path))
        return;
    watchJobs_->Add(Item, std::move(Owned), Path);
    PostWatchDeal();
}

void TFolderWatch::PostWatchDeal()
{
    if (watchDealPosted_)
        return;
    watchDealPosted_ = true;
    // Dealt once the notices of this turn are all in, so a burst goes out in few batches.
    core_.parts_->poster_->Post([this] {
        watchDealPosted_ = false;
        try {
            DealWatchJobs();
        } catch (...) {
            core_.Errors().NoteError(
                TError::FromCurrentException(QStringLiteral("Reacting to a change in the folder failed")));
        }
    });
}

void TFolderWatch::DealWatchJobs()
{
    std::vector<int> ids = watchJobs_->TakeUndealt();
    if (ids.empty() || core_.parts_->workers_->WorkerCount() == 0)
        return;
    const TThumbParams params = core_.parts_->workers_->ThumbParams();
    const size_t count = size_t(core_.parts_->workers_->WorkerCount());
    std::vector<std::vector<int>> shares(count);
    for (const int id : ids) {
        shares[size_t(watchDeal_)].push_back(id);
        watchDeal_ = int((size_t(watchDeal_) + 1) % count);
    }
    for (size_t k = 0; k < count; ++k) {
        if (shares[k].empty())
            continue;
        std::vector<TThumbJob> batch;
        for (const int id : shares[k])
            if (const TWatchJob* job = watchJobs_->ForID(id))
                batch.push_back(TThumbJob{job->Path, id});
        const uint64_t generation = watchJobs_->StartBatch(std::move(shares[k]));
        core_.parts_->scheduler_->Send(int(k), generation, std::move(batch), params);
    }
}

void TFolderWatch::OnWatchReport(const TWorkerReport& Report)
{
    switch (Report.Id) {
    case WorkerAborted:
    case WorkerFinished:
        watchJobs_->EndBatch(Report.Generation);
        return;
    case ThumbDone:
    case ThumbFailed:
        break;
    default:
        return;
    }
    TWatchJob* job = watchJobs_->ForID(Report.Slot);
    if (!job)
        return;
    const bool ok = Report.Id == ThumbDone && Report.Result && Report.Result->Ok;
    if (job->Again && job->Item) {
        // Written again while it was decoded: decoded again when the file is not what was read.
        job->Again = false;
        int64_t size = 0;
        TDateTime created = 0, modified = 0;
        if (GetFileSizeAndTimes(job->Path, size, created, modified) &&
            (!ok || size != Report.Result->Size || std::fabs(modified - Report.Result->Modified) >= kOneMillisecond)) {
            watchJobs_->Redeal(Report.Slot);
            PostWatchDeal();
            return;
        }
    }
    TImageItem* item = job->Item;
    std::unique_ptr<TImageItem> owned = watchJobs_->Drop(Report.Slot);
    // Left the view meanwhile, or cannot be read (now): nothing changes; a later change of the
    // file brings it again.
    if (!item || !ok)
        return;
    TThumbWorkers::ApplyResult(*item, *Report.Result);
    core_.Thumbs().NoteThumbnailHeld(*item);
    // A handler that throws ends the reaction, not the results that follow.
    try {
        if (owned) {
            item->IsNew = true;
            // Without its folder's row the item is shown all the same; its save says why later.
            if (TResult<int> folder = core_.EnsureFolderID(*item); !folder)
                core_.Errors().NoteCatalogueWriteError(folder.Error());
            ShowWatchedItem(std::move(owned));
        } else {
            // The decoded copies of the old picture are stale.
            if (core_.MemCache)
                core_.MemCache->Remove(item);
            core_.parts_->workers_->SaveWatched(*item);
            core_.parts_->grid_.RepaintThumbs();
            // The preview showed the old picture: the focused item is shown as the file is now.
            if (item == core_.Selection().Focused() && !core_.ViewerMode) {
                if (core_.Events().OnPreviewLoad)
                    core_.Events().OnPreviewLoad(true);
                else
                    core_.PreviewLoad(true);
            }
        }
        core_.parts_->grid_.Redraw();
    } catch (...) {
        core_.Errors().NoteError(
            TError::FromCurrentException(QStringLiteral("Reacting to a change in the folder failed")));
    }
}

void TFolderWatch::WatchRemoved(const QString& Path)
{
    // A thumbnail still being made for it: the result finds the job gone.
    if (const int id = watchJobs_->IDOf(Path))
        (void)watchJobs_->Drop(id);
    TImageItem* item = nullptr;
    std::unique_ptr<TImageItem> owned;
    FindItemByPath(Path, item, owned);
    if (!item)
        return;
    // The row stays (out of the view): the file may come back, renamed back or moved back, and
    // then finds its rating and categories. Only the user's "Delete Orphaned Files" removes it.
    if (!owned) {
        if (item == core_.Selection().Focused())
            core_.parts_->preview_->FreeGif();
        const TCheckOnReturn checkOnReturn{core_};
        core_.parts_->viewItems_->DropItem(item);
        // Numbered once for all the removals of this turn.
        core_.parts_->viewItems_->RenumberSoon();
        core_.parts_->grid_.Redraw();
        if (core_.Events().OnSelectionChanged)
            core_.Events().OnSelectionChanged();
        if (core_.Events().OnListChanged)
            core_.Events().OnListChanged();
    }
}

void TFolderWatch::WatchModified(const QString& Path)
{
    if (!IsFile(Path))
        return;
    if (TWatchJob* job = watchJobs_->ForPath(Path)) {
        job->Again = true;
        return;
    }
    TImageItem* item = core_.parts_->viewItems_->ItemWithPath(Path);
    // A file the view does not show yet (written slowly, or back again): as a new one.
    if (!item) {
        WatchAdded(Path);
        return;
    }
    if (!core_.Db || !core_.Db->IsOpen() || !core_.Db->CheckFileChanged(*item))
        return;
    QueueWatchJob(item, nullptr, Path);
}

void TFolderWatch::WatchRenamed(const QString& OldPath, const QString& NewPath)
{
    TImageItem* item = core_.parts_->viewItems_->ItemWithPath(OldPath);
    const QString folder = ExtractFolderPart(NewPath);
    const QString newName = ExtractNamePart(NewPath);
    if (!item) {
        // Not in the view: a catalogued file's row follows it first, so the new name shows with
        // its rating and categories; otherwise it is a file of its own.
        if (std::unique_ptr<TImageItem> row = CatalogueRowOf(OldPath))
            RenameCatalogueRow(*row, OldPath, NewPath);
        WatchAdded(NewPath);
        return;
    }
    // A rename over another picture replaced it: that one's entry and item go.
    TImageItem* replaced = nullptr;
    std::unique_ptr<TImageItem> replacedOwned;
    FindItemByPath(NewPath, replaced, replacedOwned);
    if (replaced && replaced != item) {
        if (core_.Db && core_.Db->IsOpen())
            if (TStatus dropped = core_.Db->DeleteImage(replaced); !dropped)
                core_.Errors().NoteCatalogueWriteError(dropped.Error().Reworded(
                    QStringLiteral("The catalogue entry of the replaced %1 could not be removed.")
                        .arg(replaced->Name)));
        if (!replacedOwned) {
            if (replaced == core_.Selection().Focused())
                core_.parts_->preview_->FreeGif();
            core_.ViewItems().RemoveItem(replaced);
        }
    }
    // A new row still with the writer is made under the old name: it is taken in first, and
    // then follows the file.
    if (item->SaveTicket != 0 && core_.Db && core_.Db->IsOpen())
        core_.Db->AwaitWriter();
    TStatus followed;
    if (core_.Db && core_.Db->IsOpen() && item->ImageID != 0)
        followed = core_.Db->RenameImageRecord(*item, newName);
    if (!followed)
        core_.Errors().NoteCatalogueWriteError(followed.Error().Reworded(
            QStringLiteral("The catalogue could not follow %1 renamed to %2.").arg(item->Name, newName)));
    if (!followed || !core_.Db || !core_.Db->IsOpen() || item->ImageID == 0) {
        // The view shows the file as the disk has it.
        item->Name = newName;
        item->FileName = folder + newName;
        item->ExtensionMatches = ExtensionMatchesFormat(newName, item->Format);
    }
    core_.parts_->viewItems_->PathIndex().Rename(item, OldPath);
    core_.Highlights().Update(*item);
    if (TStatus renamed = core_.Sorting().RenameCustomOrderEntry(ExtractFolderPart(OldPath), ExtractNamePart(OldPath), newName);
        !renamed)
        core_.Errors().NoteError(renamed.Error());
}

std::unique_ptr<TImageItem> TFolderWatch::CatalogueRowOf(const QString& Path)
{
    if (!core_.Db || !core_.Db->IsOpen())
        return nullptr;
    TResult<int> id = core_.Db->FindImageID(Path);
    TResult<std::unique_ptr<TImageItem>> row =
        id && id.Value() > 0 ? core_.Db->LoadImageItemByID(id.Value(), false) : TResult<std::unique_ptr<TImageItem>>(nullptr);
    if (!id || !row) {
        core_.Errors().NoteError(
            (id ? row.Error() : id.Error()).Reworded(QStringLiteral("Reacting to a change in the folder failed")));
        return nullptr;
    }
    return std::move(row).Value();
}

void TFolderWatch::RenameCatalogueRow(TImageItem& Row, const QString& OldPath, const QString& NewPath)
{
    if (!core_.Db || !core_.Db->IsOpen() || Row.ImageID == 0)
        return;
    if (TStatus followed = core_.Db->RenameImageRecord(Row, ExtractNamePart(NewPath)); !followed) {
        core_.Errors().NoteCatalogueWriteError(
            followed.Error().Reworded(QStringLiteral("The catalogue could not follow %1 renamed to %2.")
                                          .arg(Row.Name, ExtractNamePart(NewPath))));
        return;
    }
    if (TStatus renamed = core_.Sorting().RenameCustomOrderEntry(ExtractFolderPart(OldPath), ExtractNamePart(OldPath),
                                                       ExtractNamePart(NewPath));
        !renamed)
        core_.Errors().NoteError(renamed.Error());
}

void TFolderWatch::WatchRenamedElsewhere(const QString& OldPath, const QString& NewPath)
{
    // A thumbnail being made under the old name would come back to a path that is gone.
    if (const int id = watchJobs_->IDOf(OldPath))
        (void)watchJobs_->Drop(id);
    TImageItem* item = core_.parts_->viewItems_->ItemWithPath(OldPath);
    if (!item) {
        if (std::unique_ptr<TImageItem> row = CatalogueRowOf(OldPath))
            RenameCatalogueRow(*row, OldPath, NewPath);
        return;
    }
    if (item->SaveTicket != 0 && core_.Db && core_.Db->IsOpen())
        core_.Db->AwaitWriter(); // a new row still with the writer follows the file too
    if (item->ImageID == 0 || !core_.Db || !core_.Db->IsOpen())
        return;
    // Shown by the view: the item follows, and any other view item of the same image with it.
    if (TStatus followed = core_.Db->RenameImageRecord(*item, ExtractNamePart(NewPath)); !followed) {
        core_.Errors().NoteCatalogueWriteError(
            followed.Error().Reworded(QStringLiteral("The catalogue could not follow %1 renamed to %2.")
                                          .arg(item->Name, ExtractNamePart(NewPath))));
        return;
    }
    core_.ViewItems().ItemPathChanged(*item, OldPath);
    core_.Highlights().Update(*item);
    for (const auto& other : core_.parts_->allItems_) {
        if (other.get() == item || other->ImageID != item->ImageID)
            continue;
        const QString before = other->FileName;
        other->Name = item->Name;
        other->FileName = item->FileName;
        other->ExtensionMatches = item->ExtensionMatches;
        core_.ViewItems().ItemPathChanged(*other, before);
        core_.Highlights().Update(*other);
    }
    if (TStatus renamed = core_.Sorting().RenameCustomOrderEntry(ExtractFolderPart(OldPath), ExtractNamePart(OldPath),
                                                       ExtractNamePart(NewPath));
        !renamed)
        core_.Errors().NoteError(renamed.Error());
}

void TFolderWatch::CatchUpWithFolder()
{
    std::shared_ptr<TWatchCatchUp> run = std::move(catchUp_);
    if (!run || run->Phase != TWatchCatchUp::Waiting || !watchActive_ || !watch_ || !watch_->Active() ||
        core_.OpenFolder().MixedFolders() || (core_.Db && !core_.OpenFolder().IsFolderView()) ||
        run->Folder != core_.OpenFolder().CurrentFolder() ||
        CatalogueFolder(watch_->Directory()) != core_.OpenFolder().CurrentFolder()) {
        core_.parts_->disposer_->Free(std::move(run));
        return;
    }
    run->Generation = ++catchUpGeneration_;
    run->Phase = TWatchCatchUp::Listing;
    const uint64_t generation = run->Generation;
    // Runs on the listing's thread: it only asks the GUI thread for the next step.
    auto listed = [this, poster = core_.parts_->poster_.get(), generation] {
        poster->Post([this, generation] { StepCatchUp(generation); });
    };
    run->Reader = std::make_unique<TFolderListing>(run->Folder, kCatchUpListAtOnce, listed);
    const bool atOnce = run->Reader->DoneAtOnce();
    catchUp_ = run;
    // Compared on a later turn, after the end of the scan has run its course.
    if (atOnce)
        core_.parts_->poster_->Post([this, generation] { StepCatchUp(generation); });
}

void TFolderWatch::StepCatchUp(uint64_t Generation)
{
    if (!catchUp_ || catchUp_->Generation != Generation)
        return; // given up meanwhile
    // Held here: a handler raised by a reaction may give it up (then the step ends). Whatever
    // ends it, its listings are freed off the GUI thread.
    struct THold {
        TDisposer& Disposer;
        std::shared_ptr<TWatchCatchUp> Run;
        ~THold() { Disposer.Free(std::move(Run)); }
    } held{*core_.parts_->disposer_, catchUp_};
    const std::shared_ptr<TWatchCatchUp>& hold = held.Run;
    TWatchCatchUp& run = *hold;
    auto givenUp = [&] { return catchUp_ != hold; };
    if (!watchActive_ || core_.FileOps().Active() || core_.OpenFolder().MixedFolders() ||
        core_.OpenFolder().CurrentFolder() != run.Folder || !core_.Db || !core_.Db->IsOpen() ||
        !core_.OpenFolder().IsFolderView()) {
        catchUp_.reset();
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    auto timeUp = [&] { return std::chrono::steady_clock::now() - start >= kCatchUpBudget; };
    auto again = [&] { core_.parts_->poster_->Post([this, Generation] { StepCatchUp(Generation); }); };
    // Names of A that B lacks, from run.Next on; False when the step's time ran out first. Both
    // listings are walked side by side in code-point order, so a name costs one comparison; only
    // a name off the walk (one B lacks there, or one added after A was listed) is looked up.
    auto missing = [&](const TFolderFiles& A, const TFolderFiles& B, std::vector<QString>& Out) {
        const size_t walked = A.ByCodePoint.size();
        for (const size_t n = size_t(A.Names.size()); run.Next < n; ++run.Next) {
            if ((run.Next & 255) == 255 && timeUp())
                return false;
            const QString& name = A.Names[qsizetype(run.Next < walked ? size_t(A.ByCodePoint[run.Next]) : run.Next)];
            if (B.FindInStep(name, run.Other) < 0)
                Out.push_back(name);
        }
        run.Next = 0;
        run.Other = 0;
        return true;
    };
    try {
        if (run.Phase == TWatchCatchUp::Listing) {
            run.Files = run.Reader->Take();
            run.Reader.reset();
            run.Phase = TWatchCatchUp::FindingNew;
            run.Next = 0;
            run.Other = 0;
        }
        if (run.Phase == TWatchCatchUp::FindingNew) {
            if (!missing(run.Files, run.Loaded, run.Came)) {
                again();
                return;
            }
            // Only a complete listing can tell which files went.
            run.Phase = run.Files.Complete ? TWatchCatchUp::FindingGone : TWatchCatchUp::Adding;
        }
        if (run.Phase == TWatchCatchUp::FindingGone) {
            if (!missing(run.Loaded, run.Files, run.Went)) {
                again();
                return;
            }
            run.Phase = TWatchCatchUp::Adding;
        }
        if (run.Phase == TWatchCatchUp::Adding) {
            // A file that came goes the way of an "added" notice, unless the watch has its
            // thumbnail in hand already.
            for (; run.Next < run.Came.size(); ++run.Next) {
                if (timeUp()) {
                    again();
                    return;
                }
                const QString path = CatalogueForm(run.Folder + run.Came[run.Next]);
                if (watchJobs_->IDOf(path) != 0)
                    continue;
                run.Changed = WatchAdded(path) || run.Changed;
                if (givenUp())
                    return;
            }
            run.Phase = TWatchCatchUp::Removing;
            run.Next = 0;
        }
        if (run.Phase == TWatchCatchUp::Removing) {
            // A file that went (and is not back under another type) goes the way of a "removed"
            // notice.
            for (; run.Next < run.Went.size(); ++run.Next) {
                if (timeUp()) {
                    again();
                    return;
                }
                const QString path = CatalogueForm(run.Folder + run.Went[run.Next]);
                if (!PathIsGone(path))
                    continue;
                WatchRemoved(path);
                run.Changed = true;
                if (givenUp())
                    return;
            }
        }
        // The fresh listing is what the folder is compared with once the watch runs again after a
        // pause.
        AwaitCatchUp(run.Folder, std::move(run.Files));
        if (run.Changed)
            core_.parts_->grid_.Redraw();
    } catch (...) {
        if (!givenUp())
            catchUp_.reset();
        core_.Errors().NoteError(
            TError::FromCurrentException(QStringLiteral("Reacting to a change in the folder failed")));
    }
}
