// TVireldo: the sort mode and its memory per folder, sorting the visible list, the sort groups,
// and the folder's custom order files.
#include "vdVireldo.h"
#include "vdFolderWatch.h"
#include "vdFolderLoad.h"

#include "FileQueries.h"
#include "TGuiPoster.h"
#include "vdBackgroundSort.h"
#include "vdDatabase.h"

#include <QDebug>

void TVireldo::SetSortMode(int Mode, bool Save, bool Force)
{
    const TCheckOnReturn checkOnReturn{*this};
    if (Mode == smCustomFs)
        ApplyCustomOrder(fsOrder_);
    else if (Mode == smCustomXnView)
        ApplyCustomOrder(xnViewOrder_);
    if (!IsValidSortMode(Mode))
        return;
    comparer_ = MakeComparer(Mode, descending_);
    if (!Force && Mode == sortMode_)
        return;
    sortMode_ = uint8_t(Mode);
    grid_.SetSkipNextRepaint(false);
    DoInfoChanged(TInfoKind::SortMode, sortMode_);
    if (Save && Db && Db->IsOpen() && folderLoad_->AwaitFolderID() != 0)
        Db->SetFolderSortMode(Db->CurrentFolderID, descending_ ? -int(sortMode_) : int(sortMode_));
}

void TVireldo::ReadSortFields()
{
    // Catalogued items learn their hash with their stored thumbnail and their creation time only
    // when a worker made them; the modes that order by these fill them in for the whole view
    // first, so unread items are not ordered (and grouped) as if they had none.
    if (sortMode_ == smHash && Db && Db->IsOpen()) {
        for (TImageItem* item : visibleItems_)
            if (item->ImageID != 0 && item->Hash == 0)
                item->Hash = Db->StoredHash(item->ImageID);
    } else if (sortMode_ == smDateCreated) {
        for (TImageItem* item : visibleItems_) {
            if (item->Created != 0)
                continue;
            int64_t size = 0;
            TDateTime created = 0, modified = 0;
            if (GetFileSizeAndTimes(item->FileName, size, created, modified))
                item->Created = created;
        }
    }
}

void TVireldo::Sort()
{
    if (Busy() || !IsValidSortMode(sortMode_))
        return;
    try {
        ReadSortFields();
    } catch (const std::exception&) {
        // The sort goes on with what the items hold.
        NoteError(TError::FromCurrentException(QStringLiteral("Reading sort fields failed")));
    }
    SortItems(visibleItems_, sortMode_, descending_);
    RenumberItems();
    BuildSortGroups();
    grid_.Redraw();
}

void TVireldo::BuildSortGroups()
{
    if (allItems_.empty()) {
        // No group may outlive the items it points at.
        if (!groups_.empty()) {
            groups_.clear();
            DoInfoChanged(TInfoKind::Groups, 0);
        }
        return;
    }
    if (::BuildSortGroups(
            visibleItems_, true, sortMode_, Viewer.ColorizeGroups, [this](int n) { return Random(n); }, groups_))
        DoInfoChanged(TInfoKind::Groups, 0);
}

bool TVireldo::StartBackgroundSort()
{
    CancelBackgroundSort();
    if (!IsValidSortMode(sortMode_) || visibleItems_.size() < std::max<size_t>(backgroundSortMin_, 2))
        return false;
    // Stored hashes come from the catalogue, which is the GUI thread's; creation times are read
    // by the sort thread.
    if (sortMode_ == smHash) {
        try {
            ReadSortFields();
        } catch (const std::exception&) {
            NoteError(TError::FromCurrentException(QStringLiteral("Reading sort fields failed")));
        }
    }
    std::vector<TSortFields> fields;
    fields.reserve(visibleItems_.size());
    for (const TImageItem* item : visibleItems_)
        fields.emplace_back(*item);
    sortSnapshot_ = visibleItems_;
    sortSnapshotMode_ = sortMode_;
    sortSnapshotDescending_ = descending_;
    const uint64_t generation = ++sortGeneration_;
    // Runs on the sort thread: it only asks the GUI thread to take the result.
    auto done = [this, poster = poster_.get(), generation] {
        poster->Post([this, generation] { FinishBackgroundSort(generation); });
    };
    backgroundSort_ =
        std::make_unique<TBackgroundSort>(std::move(fields), sortMode_, descending_, sortMode_ == smDateCreated, done);
    return true;
}

void TVireldo::CancelBackgroundSort()
{
    ++sortGeneration_;
    backgroundSort_.reset();
    sortSnapshot_.clear();
}

void TVireldo::FinishBackgroundSort(uint64_t Generation)
{
    if (!backgroundSort_ || Generation != sortGeneration_)
        return; // given up meanwhile
    // A step waits while another step of the core is running (it comes back on a later turn).
    if (stepDepth_ > 0) {
        poster_->Post([this, Generation] { FinishBackgroundSort(Generation); });
        return;
    }
    ++stepDepth_;
    try {
        const TCheckOnReturn checkOnReturn{*this};
        TBackgroundSort::TResult result = backgroundSort_->Take();
        backgroundSort_.reset();
        const std::vector<TImageItem*> snapshot = std::move(sortSnapshot_);
        sortSnapshot_.clear();
        SetLoadState(lsIdle);
        // The order holds only for the list and the mode it was made for; the view may have
        // changed meanwhile (an item removed, the mode changed), then it is sorted again now.
        if (visibleItems_ == snapshot && sortMode_ == sortSnapshotMode_ && descending_ == sortSnapshotDescending_ &&
            result.Order.size() == snapshot.size()) {
            mixedFolders_ = result.MixedFolders;
            for (const auto& [position, created] : result.Created)
                snapshot[size_t(position)]->Created = created;
            for (size_t i = 0; i < snapshot.size(); ++i)
                visibleItems_[i] = snapshot[size_t(result.Order[i])];
            RenumberItems();
            if (ApplySortRuns(
                    visibleItems_, !allItems_.empty(), sortMode_, Viewer.ColorizeGroups,
                    [this](int n) { return Random(n); }, result.Runs, groups_))
                DoInfoChanged(TInfoKind::Groups, 0);
            // EndScan paints the grid once it is over.
        } else {
            CheckMixedFolders();
            Sort();
        }
        // The view is large: adding the watch makes the kernel walk the folder's cached entries.
        EndScan(true);
    } catch (...) {
        if (LoadState() != lsIdle)
            SetLoadState(lsIdle);
        NoteError(TError::FromCurrentException(QStringLiteral("Ending the scan failed")));
    }
    --stepDepth_;
    try {
        folderLoad_->RunPending();
    } catch (...) {
        NoteError(TError::FromCurrentException(QStringLiteral("Loading the waiting folder failed")));
    }
}

void TVireldo::EndScan(bool WatchLater)
{
    if (ReselectID != 0) {
        selection_.SelectByID(ReselectID, true);
        reselectID_ = 0;
    }
    if (OnScanFinished)
        OnScanFinished();
    selection_.MouseMove(0, -1, -1);
    if (MixedFolders) {
        // Nothing to watch: no folder.
        folderWatch_->StopWatching();
        folderWatch_->StartWatching(QString());
    } else if (WatchLater) {
        // What changes meanwhile is found by the catch-up that follows the watch's start.
        poster_->Post([this, generation = folderLoad_->Generation(), folder = CurrentFolder] {
            // Unless the view changed meanwhile (a load, a query) or something else started the watch.
            // A file-operation batch under way starts it at its end.
            if (generation != folderLoad_->Generation() || folder != CurrentFolder || MixedFolders ||
                folderWatch_->Active() || FileOps().Active())
                return;
            try {
                folderWatch_->ResumeWatching();
            } catch (...) {
                NoteError(TError::FromCurrentException(QStringLiteral("Watching the folder failed")));
            }
        });
    } else {
        // Files that came or went while the folder loaded (or its thumbnails were made again),
        // before its watch ran.
        folderWatch_->ResumeWatching();
    }
    grid_.Redraw();
}

int TVireldo::Random(int N)
{
    if (N <= 1)
        return 0;
    return std::uniform_int_distribution<int>(0, N - 1)(random_);
}

TStatus TVireldo::SaveCustomOrder(TCustomSortType& SortType)
{
    QStringList order;
    order.reserve(qsizetype(visibleItems_.size()));
    for (const TImageItem* item : visibleItems_)
        order << item->Name;
    if (SortType.Save(Db ? folderLoad_->AwaitFolderID() : 0, order))
        return {};
    lastError_ = TError{QStringLiteral("The custom order could not be saved."), SortType.ErrorString(), {}};
    return lastError_;
}

bool TVireldo::LoadCustomOrder(TCustomSortType& SortType) { return SortType.Load(); }

void TVireldo::ApplyCustomOrder(TCustomSortType& SortType)
{
    if (!SortType.Loaded)
        return;
    std::vector<TImageItem*> all;
    all.reserve(allItems_.size());
    for (const auto& item : allItems_)
        all.push_back(item.get());
    ::ApplyCustomOrder(SortType, all);
    groups_.clear();
    DoInfoChanged(TInfoKind::Groups, 0);
}

void TVireldo::LoadCustomOrders()
{
    for (TCustomSortType* order : {&fsOrder_, &xnViewOrder_}) {
        order->Names.clear();
        order->Loaded = false;
    }
    if (CurrentFolder.isEmpty()) {
        // A query view has no folder of its own.
        fsOrder_.FileName.clear();
        xnViewOrder_.FileName.clear();
        return;
    }
    fsOrder_.FileName = CurrentFolder + QStringLiteral("fssort.ini");
    xnViewOrder_.FileName = CurrentFolder + QStringLiteral(".XnViewSort");
    (void)LoadCustomOrder(fsOrder_);
    (void)LoadCustomOrder(xnViewOrder_);
}

TStatus TVireldo::RenameCustomOrderEntry(const QString& ItemFolder, const QString& OldName, const QString& NewName)
{
    TStatus result;
    const std::pair<TCustomSortType*, QString> orders[] = {{&fsOrder_, QStringLiteral("fssort.ini")},
                                                           {&xnViewOrder_, QStringLiteral(".XnViewSort")}};
    for (const auto& [order, fileName] : orders) {
        // A query view has no order objects of its own folder: the item's folder is edited alone.
        TCustomSortType other;
        TCustomSortType& target = order->FileName.isEmpty() ? other : *order;
        if (order->FileName.isEmpty())
            other.FileName = ItemFolder + fileName;
        if (!target.RenameEntry(ItemFolder, OldName, NewName))
            result = TError{QStringLiteral("The custom order could not be updated."), target.ErrorString(), {}};
    }
    return result;
}
