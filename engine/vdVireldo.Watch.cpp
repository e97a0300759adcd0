// TVireldo: the watch of the open folder and the reactions to its notices: image files that
// appear, disappear, change or are renamed outside the program keep the view, the catalogue and
// the custom order files in step.
#include "vdVireldo.h"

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

template <typename List> TImageItem* LastWithPath(const List& Items, const QString& Path)
{
    for (auto it = Items.rbegin(); it != Items.rend(); ++it) {
        TImageItem* item = &**it;
        if (item->FileName == Path)
            return item;
    }
    return nullptr;
}

} // namespace

void TVireldo::StopWatching()
{
    watchActive_ = false;
    // A listing still reading ends there (its thread is joined); its names are freed there too.
    disposer_->Free(std::move(catchUp_));
    if (Watch)
        Watch->Stop();
}

void TVireldo::PauseWatching()
{
    watchActive_ = false;
    // A catch-up under way is given up; the listing it compared with is kept for the next one.
    std::shared_ptr<TWatchCatchUp> run = std::move(catchUp_);
    if (run && run->Folder == CurrentFolder)
        AwaitCatchUp(run->Folder, std::move(run->Loaded));
    disposer_->Free(std::move(run));
    if (Watch)
        Watch->Stop();
}

void TVireldo::ResumeWatching()
{
    StartWatching(CurrentFolder);
    // What came or went while the watch was paused (or the folder loaded).
    if (watchActive_)
        CatchUpWithFolder();
    else
        disposer_->Free(std::move(catchUp_));
}

void TVireldo::NoteOwnFile(const QString& Path)
{
    if (!catchUp_ || catchUp_->Phase != TWatchCatchUp::Waiting || ExtractFolderPart(Path) != catchUp_->Folder)
        return;
    TFolderFiles& listed = catchUp_->Loaded;
    const QString name = ExtractNamePart(Path);
    if (listed.Index.contains(name))
        return;
    listed.Index.insert(name, int(listed.Names.size()));
    listed.Names.push_back(name);
}

void TVireldo::AwaitCatchUp(const QString& Folder, TFolderFiles Files)
{
    disposer_->Free(std::move(catchUp_));
    // A listing that failed part-way would take every file it missed for a new one.
    if (!Files.Complete)
        return;
    auto run = std::make_shared<TWatchCatchUp>();
    run->Folder = Folder;
    run->Loaded = std::move(Files);
    catchUp_ = std::move(run);
}

void TVireldo::StartWatching(const QString& Folder)
{
    watchFolder_ = Folder;
    watchActive_ = false;
    if (Folder.isEmpty()) {
        if (Watch)
            Watch->Stop();
        return;
    }
    // A file-operation batch keeps the watch stopped; the batch's end starts it.
    if (FileOps().Active())
        return;
    if (!Watch) {
        watch_ = std::make_unique<TDirectoryWatch>();
        Watch->OnNotify = [this](TDirChangeAction Action, const QString& FileName) {
            // No exception may cross the event loop.
            try {
                OnDirectoryChange(int(Action), FileName);
            } catch (const ESQLiteError&) {
                // A rename or a new picture the catalogue did not take: the user hears of it.
                NoteCatalogueWriteError(
                    TError::FromCurrentException(QStringLiteral("Reacting to a change in the folder failed")));
            } catch (...) {
                NoteError(TError::FromCurrentException(QStringLiteral("Reacting to a change in the folder failed")));
            }
        };
    }
    if (Watch->Start(Folder)) {
        watchActive_ = true;
    } else {
        NoteError(TError{Watch->LastError(), {}, {}});
    }
}

TImageItem* TVireldo::ItemWithPath(const QString& Path) const
{
    bool several = false;
    TImageItem* item = pathIndex_->Find(Path, &several);
    if (!several)
        return item;
    // Items sharing a path (a query view): the one the view shows last.
    if (TImageItem* visible = LastWithPath(visibleItems_, Path))
        return visible;
    return LastWithPath(allItems_, Path);
}

bool TVireldo::FindItemByPath(const QString& Path, TImageItem*& Item, std::unique_ptr<TImageItem>& Owned)
{
    Owned.reset();
    Item = ItemWithPath(Path);
    if (Item)
        return false;
    if (Db && Db->IsOpen())
        Owned = Db->LoadImageItem(Path, false);
    Item = Owned.get();
    return Item != nullptr;
}

void TVireldo::OnDirectoryChange(int Action, const QString& FileName)
{
    // The program's own file operations stop the watch; a notice that slips through is theirs.
    if (FileOps().Active() || FileName.isEmpty())
        return;
    const QString base = CatalogueFolder(Watch ? Watch->Directory() : QString());
    if (base.isEmpty())
        return;
    // A view that is not the watched folder (a query view) takes no new or removed files, but a
    // rename still reaches the catalogue, so the file keeps its rating and categories.
    if (base != CurrentFolder || MixedFolders) {
        if (Action == caRenamedOld) {
            renameOldName_ = FileName;
        } else if (Action == caRenamedNew) {
            const QString oldName = renameOldName_;
            renameOldName_.clear();
            if (IsListedName(oldName) && IsListedName(FileName) && IsListedPath(base, FileName)) {
                WatchRenamedElsewhere(CatalogueForm(base + oldName), CatalogueForm(base + FileName));
                Redraw();
            }
        }
        return;
    }
    // The folder is being written to: the watch's thumbnail saves wait for it to calm.
    watchNoticeAt_ = SteadyMs();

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
        Redraw();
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
    Redraw();
}

bool TVireldo::WatchAdded(const QString& Path)
{
    if (!Db || !Db->IsOpen())
        return false;
    // In the view already: a file moved over it replaced it.
    if (pathIndex_->Find(Path)) {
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
    if (Db->GetImageID(Path) > 0)
        item = Db->LoadImageItem(Path, false);
    if (item) {
        const bool changed = Db->CheckFileChanged(*item);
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

void TVireldo::ShowWatchedItem(std::unique_ptr<TImageItem> Item)
{
    TImageItem* added = Item.get();
    AddItemInternal(std::move(Item), false);
    // Looked for from the end, where it was added.
    const auto owner = std::find_if(allItems_.rbegin(), allItems_.rend(),
                                    [&](const std::unique_ptr<TImageItem>& p) { return p.get() == added; });
    // A handler of the added event may have removed it again.
    if (owner == allItems_.rend())
        return;
    // The new file comes first in both lists; the sort order is applied by the next sort.
    if (const auto v = std::find(visibleItems_.rbegin(), visibleItems_.rend(), added); v != visibleItems_.rend())
        std::rotate(visibleItems_.begin(), std::prev(v.base()), v.base());
    std::rotate(allItems_.begin(), std::prev(owner.base()), owner.base());
    RenumberSoon();
    if (added->ThumbModified) {
        saveQueue_.push_back(added);
        ScheduleWatchFlush();
    }
    if (OnListChanged)
        OnListChanged();
}

void TVireldo::QueueWatchJob(TImageItem* Item, std::unique_ptr<TImageItem> Owned, const QString& Path)
{
    // A file whose thumbnail could not be made is not tried again until it changes.
    if (WorkerCount() == 0 || scheduler_->FailedBefore(Path))
        return;
    watchJobs_->Add(Item, std::move(Owned), Path);
    PostWatchDeal();
}

void TVireldo::PostWatchDeal()
{
    if (watchDealPosted_)
        return;
    watchDealPosted_ = true;
    // Dealt once the notices of this turn are all in, so a burst goes out in few batches.
    poster_->Post([this] {
        watchDealPosted_ = false;
        try {
            DealWatchJobs();
        } catch (...) {
            NoteError(TError::FromCurrentException(QStringLiteral("Reacting to a change in the folder failed")));
        }
    });
}

void TVireldo::DealWatchJobs()
{
    std::vector<int> ids = watchJobs_->TakeUndealt();
    if (ids.empty() || WorkerCount() == 0)
        return;
    const TThumbParams params = ThumbParams();
    const size_t count = size_t(WorkerCount());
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
        scheduler_->Send(int(k), generation, std::move(batch), params);
    }
}

void TVireldo::OnWatchReport(const TWorkerReport& Report)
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
    ApplyResult(*item, *Report.Result);
    NoteThumbnailHeld(*item);
    // A handler that throws ends the reaction, not the results that follow.
    try {
        if (owned) {
            item->IsNew = true;
            EnsureFolderID(*item);
            ShowWatchedItem(std::move(owned));
        } else {
            // The decoded copies of the old picture are stale.
            if (MemCache)
                MemCache->Remove(item);
            saveQueue_.push_back(item);
            ScheduleWatchFlush();
            RepaintThumbs();
        }
        Redraw();
    } catch (...) {
        NoteError(TError::FromCurrentException(QStringLiteral("Reacting to a change in the folder failed")));
    }
}

void TVireldo::WatchRemoved(const QString& Path)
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
        if (item == selection_.focused_)
            preview_->FreeGif();
        const TCheckOnReturn checkOnReturn{*this};
        DropItem(item);
        // Numbered once for all the removals of this turn.
        RenumberSoon();
        Redraw();
        if (OnSelectionChanged)
            OnSelectionChanged();
        if (OnListChanged)
            OnListChanged();
    }
}

void TVireldo::WatchModified(const QString& Path)
{
    if (!IsFile(Path))
        return;
    if (TWatchJob* job = watchJobs_->ForPath(Path)) {
        job->Again = true;
        return;
    }
    TImageItem* item = ItemWithPath(Path);
    // A file the view does not show yet (written slowly, or back again): as a new one.
    if (!item) {
        WatchAdded(Path);
        return;
    }
    if (!Db || !Db->IsOpen() || !Db->CheckFileChanged(*item))
        return;
    QueueWatchJob(item, nullptr, Path);
}

void TVireldo::WatchRenamed(const QString& OldPath, const QString& NewPath)
{
    TImageItem* item = ItemWithPath(OldPath);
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
        if (Db && Db->IsOpen())
            Db->DeleteImage(replaced);
        if (!replacedOwned) {
            if (replaced == selection_.focused_)
                preview_->FreeGif();
            RemoveItem(replaced);
        }
    }
    // A new row still with the writer is made under the old name: it is taken in first, and
    // then follows the file.
    if (item->SaveTicket != 0 && Db && Db->IsOpen())
        Db->AwaitWriter();
    if (Db && Db->IsOpen() && item->ImageID != 0) {
        Db->RenameImageRecord(*item, newName);
    } else {
        item->Name = newName;
        item->FileName = folder + newName;
        item->ExtensionMatches = ExtensionMatchesFormat(newName, item->Format);
    }
    pathIndex_->Rename(item, OldPath);
    UpdateHighlight(*item);
    if (TStatus renamed = RenameCustomOrderEntry(ExtractFolderPart(OldPath), ExtractNamePart(OldPath), newName);
        !renamed)
        NoteError(renamed.Error());
}

std::unique_ptr<TImageItem> TVireldo::CatalogueRowOf(const QString& Path)
{
    if (!Db || !Db->IsOpen())
        return nullptr;
    const int id = Db->FindImageID(Path);
    return id > 0 ? Db->LoadImageItemByID(id, false) : nullptr;
}

void TVireldo::RenameCatalogueRow(TImageItem& Row, const QString& OldPath, const QString& NewPath)
{
    if (!Db || !Db->IsOpen() || Row.ImageID == 0)
        return;
    Db->RenameImageRecord(Row, ExtractNamePart(NewPath));
    if (TStatus renamed =
            RenameCustomOrderEntry(ExtractFolderPart(OldPath), ExtractNamePart(OldPath), ExtractNamePart(NewPath));
        !renamed)
        NoteError(renamed.Error());
}

void TVireldo::WatchRenamedElsewhere(const QString& OldPath, const QString& NewPath)
{
    // A thumbnail being made under the old name would come back to a path that is gone.
    if (const int id = watchJobs_->IDOf(OldPath))
        (void)watchJobs_->Drop(id);
    TImageItem* item = ItemWithPath(OldPath);
    if (!item) {
        if (std::unique_ptr<TImageItem> row = CatalogueRowOf(OldPath))
            RenameCatalogueRow(*row, OldPath, NewPath);
        return;
    }
    if (item->SaveTicket != 0 && Db && Db->IsOpen())
        Db->AwaitWriter(); // a new row still with the writer follows the file too
    if (item->ImageID == 0 || !Db || !Db->IsOpen())
        return;
    // Shown by the view: the item follows, and any other view item of the same image with it.
    Db->RenameImageRecord(*item, ExtractNamePart(NewPath));
    ItemPathChanged(*item, OldPath);
    UpdateHighlight(*item);
    for (const auto& other : allItems_) {
        if (other.get() == item || other->ImageID != item->ImageID)
            continue;
        const QString before = other->FileName;
        other->Name = item->Name;
        other->FileName = item->FileName;
        other->ExtensionMatches = item->ExtensionMatches;
        ItemPathChanged(*other, before);
        UpdateHighlight(*other);
    }
    if (TStatus renamed =
            RenameCustomOrderEntry(ExtractFolderPart(OldPath), ExtractNamePart(OldPath), ExtractNamePart(NewPath));
        !renamed)
        NoteError(renamed.Error());
}

void TVireldo::CatchUpWithFolder()
{
    std::shared_ptr<TWatchCatchUp> run = std::move(catchUp_);
    if (!run || run->Phase != TWatchCatchUp::Waiting || !watchActive_ || !Watch || MixedFolders ||
        run->Folder != CurrentFolder || CatalogueFolder(Watch->Directory()) != CurrentFolder) {
        disposer_->Free(std::move(run));
        return;
    }
    run->Generation = ++catchUpGeneration_;
    run->Phase = TWatchCatchUp::Listing;
    const uint64_t generation = run->Generation;
    // Runs on the listing's thread: it only asks the GUI thread for the next step.
    auto listed = [this, poster = poster_.get(), generation] {
        poster->Post([this, generation] { StepCatchUp(generation); });
    };
    run->Reader = std::make_unique<TFolderListing>(run->Folder, kCatchUpListAtOnce, listed);
    const bool atOnce = run->Reader->DoneAtOnce();
    catchUp_ = run;
    // Compared on a later turn, after the end of the scan has run its course.
    if (atOnce)
        poster_->Post([this, generation] { StepCatchUp(generation); });
}

void TVireldo::StepCatchUp(uint64_t Generation)
{
    if (!catchUp_ || catchUp_->Generation != Generation)
        return; // given up meanwhile
    // Held here: a handler raised by a reaction may give it up (then the step ends). Whatever
    // ends it, its listings are freed off the GUI thread.
    struct THold {
        TDisposer& Disposer;
        std::shared_ptr<TWatchCatchUp> Run;
        ~THold() { Disposer.Free(std::move(Run)); }
    } held{*disposer_, catchUp_};
    const std::shared_ptr<TWatchCatchUp>& hold = held.Run;
    TWatchCatchUp& run = *hold;
    auto givenUp = [&] { return catchUp_ != hold; };
    if (!watchActive_ || FileOps().Active() || MixedFolders || CurrentFolder != run.Folder || !Db || !Db->IsOpen()) {
        catchUp_.reset();
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    auto timeUp = [&] { return std::chrono::steady_clock::now() - start >= kCatchUpBudget; };
    auto again = [&] { poster_->Post([this, Generation] { StepCatchUp(Generation); }); };
    // Names of A that B lacks, from run.Next on; False when the step's time ran out first.
    auto missing = [&](const TFolderFiles& A, const TFolderFiles& B, std::vector<QString>& Out) {
        for (const qsizetype n = A.Names.size(); qsizetype(run.Next) < n; ++run.Next) {
            if ((run.Next & 255) == 255 && timeUp())
                return false;
            const QString& name = A.Names[qsizetype(run.Next)];
            if (!B.Index.contains(name))
                Out.push_back(name);
        }
        run.Next = 0;
        return true;
    };
    try {
        if (run.Phase == TWatchCatchUp::Listing) {
            run.Files = run.Reader->Take();
            run.Reader.reset();
            run.Phase = TWatchCatchUp::FindingNew;
            run.Next = 0;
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
            Redraw();
    } catch (...) {
        if (!givenUp())
            catchUp_.reset();
        NoteError(TError::FromCurrentException(QStringLiteral("Reacting to a change in the folder failed")));
    }
}
