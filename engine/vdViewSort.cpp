// TViewSort: the sort mode and its memory per folder, sorting the visible list, the sort groups,
// the folder's custom order files and the end of a scan.
#include "vdViewSort.h"
#include "vdCoreParts.h"
#include "vdVireldo.h"
#include "vdFolderWatch.h"
#include "vdFolderLoad.h"
#include "vdItemPosition.h"

#include "FileQueries.h"
#include "TGuiPoster.h"
#include "vdBackgroundSort.h"
#include "vdDatabase.h"

#include <QDebug>

#include <algorithm>

TViewSort::TViewSort(TVireldo& Core) : core_(Core) {}

TViewSort::~TViewSort() = default;

void TViewSort::SetSortMode(int Mode, bool Save, bool Force)
{
    const TCheckOnReturn checkOnReturn{core_};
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
    core_.Grid().SetSkipNextRepaint(false);
    core_.DoInfoChanged(TInfoKind::SortMode, sortMode_);
    const std::unique_ptr<TDatabaseManager>& Db = core_.Db;
    if (Save && Db && Db->IsOpen() && core_.FolderLoad().AwaitFolderID() != 0)
        if (TStatus saved = Db->SetFolderSortMode(Db->CurrentFolderID, descending_ ? -int(sortMode_) : int(sortMode_));
            !saved)
            core_.Errors().NoteCatalogueWriteError(
                saved.Error().Reworded(QStringLiteral("The folder's sort order could not be stored.")));
}

void TViewSort::ReadSortFields()
{
    // Catalogued items learn their hash with their stored thumbnail and their creation time only
    // when a worker made them; the modes that order by these fill them in for the whole view
    // first, so unread items are not ordered (and grouped) as if they had none.
    const std::unique_ptr<TDatabaseManager>& Db = core_.Db;
    if (sortMode_ == smHash && Db && Db->IsOpen()) {
        for (TImageItem* item : core_.VisibleList({}))
            if (item->ImageID != 0 && item->Hash == 0) {
                // The sort goes on with what the items hold.
                TResult<int64_t> hash = Db->StoredHash(item->ImageID);
                if (!hash) {
                    core_.Errors().NoteError(hash.Error().Reworded(QStringLiteral("Reading sort fields failed")));
                    break;
                }
                item->Hash = hash.Value();
            }
    } else if (sortMode_ == smDateCreated) {
        for (TImageItem* item : core_.VisibleList({})) {
            if (item->Created != 0)
                continue;
            int64_t size = 0;
            TDateTime created = 0, modified = 0;
            if (GetFileSizeAndTimes(item->FileName, size, created, modified))
                item->Created = created;
        }
    }
}

void TViewSort::KeepTiesOfListing(int Mode, bool Descending)
{
    keepTiesMode_ = Mode;
    keepTiesDescending_ = Descending;
}

bool TViewSort::TakeKeepTies()
{
    const bool keep = keepTiesMode_ != 0 && keepTiesMode_ == sortMode_ && keepTiesDescending_ == descending_;
    keepTiesMode_ = 0;
    return keep;
}

void TViewSort::Sort()
{
    if (core_.Busy() || !IsValidSortMode(sortMode_))
        return;
    ReadSortFields();
    if (TakeKeepTies())
        SortItemsKeepingTies(core_.parts_->visibleItems_, sortMode_, descending_);
    else
        SortItems(core_.parts_->visibleItems_, sortMode_, descending_);
    core_.ViewItems().RenumberItems();
    BuildSortGroups();
    core_.Grid().Redraw();
}

void TViewSort::OrderBy(const std::function<bool(const TImageItem*, const TImageItem*)>& Less)
{
    std::stable_sort(core_.parts_->visibleItems_.begin(), core_.parts_->visibleItems_.end(), Less);
    core_.ViewItems().RenumberItems();
    BuildSortGroups();
}

void TViewSort::BuildSortGroups()
{
    if (core_.AllItems().empty()) {
        // No group may outlive the items it points at.
        ClearGroups(true);
        return;
    }
    if (::BuildSortGroups(
            core_.VisibleList({}), true, sortMode_, core_.Viewer.ColorizeGroups, [this](int n) { return Random(n); },
            groups_))
        core_.DoInfoChanged(TInfoKind::Groups, 0);
}

void TViewSort::ClearGroups(bool Report)
{
    if (groups_.empty())
        return;
    groups_.clear();
    if (Report)
        core_.DoInfoChanged(TInfoKind::Groups, 0);
}

void TViewSort::Forget(const TImageItem* Item)
{
    const std::vector<TImageItem*>& visible = core_.VisibleList({});
    if (Item->GroupIndex >= 0) {
        const int position = PositionOf(visible, Item, Item->DisplayIndex);
        for (auto g = groups_.begin(); g != groups_.end(); ++g) {
            TSortGroup& group = **g;
            if (!group.FirstItem || group.FirstItem->GroupIndex != Item->GroupIndex)
                continue;
            --group.Count;
            if (group.FirstItem == Item) {
                group.FirstItem = nullptr;
                for (size_t i = position < 0 ? visible.size() : size_t(position) + 1; i < visible.size(); ++i)
                    if (visible[i]->GroupIndex == Item->GroupIndex) {
                        group.FirstItem = visible[i];
                        break;
                    }
            }
            if (group.Count <= 0 || !group.FirstItem)
                groups_.erase(g);
            break;
        }
    }
    std::erase_if(groups_, [&](const std::unique_ptr<TSortGroup>& g) { return g->FirstItem == Item; });
}

bool TViewSort::StartBackgroundSort()
{
    CancelBackgroundSort();
    const std::vector<TImageItem*>& visible = core_.VisibleList({});
    if (!IsValidSortMode(sortMode_) || visible.size() < std::max<size_t>(backgroundSortMin_, 2))
        return false;
    // Stored hashes come from the catalogue, which is the GUI thread's; creation times are read
    // by the sort thread.
    if (sortMode_ == smHash) {
        try {
            ReadSortFields();
        } catch (const std::exception&) {
            core_.Errors().NoteError(TError::FromCurrentException(QStringLiteral("Reading sort fields failed")));
        }
    }
    std::vector<TSortFields> fields;
    fields.reserve(visible.size());
    for (const TImageItem* item : visible)
        fields.emplace_back(*item);
    sortSnapshot_ = visible;
    sortSnapshotMode_ = sortMode_;
    sortSnapshotDescending_ = descending_;
    const uint64_t generation = ++sortGeneration_;
    // Runs on the sort thread: it only asks the GUI thread to take the result.
    auto done = [this, poster = core_.parts_->poster_.get(), generation] {
        poster->Post([this, generation] { FinishBackgroundSort(generation); });
    };
    backgroundSort_ = std::make_unique<TBackgroundSort>(std::move(fields), sortMode_, descending_,
                                                        sortMode_ == smDateCreated, done, TakeKeepTies());
    return true;
}

void TViewSort::CancelBackgroundSort()
{
    ++sortGeneration_;
    backgroundSort_.reset();
    sortSnapshot_.clear();
}

void TViewSort::FinishBackgroundSort(uint64_t Generation)
{
    if (!backgroundSort_ || Generation != sortGeneration_)
        return; // given up meanwhile
    // A step waits while another step of the core is running (it comes back on a later turn).
    if (core_.FolderLoad().InStep()) {
        core_.parts_->poster_->Post([this, Generation] { FinishBackgroundSort(Generation); });
        return;
    }
    {
        const TFolderLoad::TStepScope step(core_.FolderLoad());
        try {
            const TCheckOnReturn checkOnReturn{core_};
            TBackgroundSort::TResult result = backgroundSort_->Take();
            backgroundSort_.reset();
            const std::vector<TImageItem*> snapshot = std::move(sortSnapshot_);
            sortSnapshot_.clear();
            core_.SetLoadState(lsIdle);
            std::vector<TImageItem*>& visible = core_.parts_->visibleItems_;
            // The order holds only for the list and the mode it was made for; the view may have
            // changed meanwhile (an item removed, the mode changed), then it is sorted again now.
            if (visible == snapshot && sortMode_ == sortSnapshotMode_ && descending_ == sortSnapshotDescending_ &&
                result.Order.size() == snapshot.size()) {
                core_.OpenFolder().mixedFolders_ = result.MixedFolders;
                for (const auto& [position, created] : result.Created)
                    snapshot[size_t(position)]->Created = created;
                for (size_t i = 0; i < snapshot.size(); ++i)
                    visible[i] = snapshot[size_t(result.Order[i])];
                core_.ViewItems().RenumberItems();
                if (ApplySortRuns(
                        visible, !core_.AllItems().empty(), sortMode_, core_.Viewer.ColorizeGroups,
                        [this](int n) { return Random(n); }, result.Runs, groups_))
                    core_.DoInfoChanged(TInfoKind::Groups, 0);
                // EndScan paints the grid once it is over.
            } else {
                core_.OpenFolder().CheckMixedFolders();
                Sort();
            }
            // The view is large: adding the watch makes the kernel walk the folder's cached entries.
            EndScan(true);
        } catch (...) {
            if (core_.LoadState() != lsIdle)
                core_.SetLoadState(lsIdle);
            core_.Errors().NoteError(TError::FromCurrentException(QStringLiteral("Ending the scan failed")));
        }
    }
    try {
        core_.FolderLoad().RunPending();
    } catch (...) {
        core_.Errors().NoteError(TError::FromCurrentException(QStringLiteral("Loading the waiting folder failed")));
    }
}

void TViewSort::EndScan(bool WatchLater)
{
    core_.Selection().FocusRemembered();
    if (core_.Events().OnScanFinished)
        core_.Events().OnScanFinished();
    core_.Selection().MouseMove(0, -1, -1);
    TFolderWatch& watch = core_.FolderWatch();
    if (core_.OpenFolder().MixedFolders()) {
        // Nothing to watch: no folder.
        watch.StopWatching();
        watch.StartWatching(QString());
    } else if (WatchLater) {
        // What changes meanwhile is found by the catch-up that follows the watch's start.
        TVireldo& core = core_;
        core_.parts_->poster_->Post([&core, generation = core_.FolderLoad().Generation(),
                                     folder = core_.OpenFolder().CurrentFolder()] {
            // Unless the view changed meanwhile (a load, a query) or something else started the watch.
            // A file-operation batch under way starts it at its end.
            if (generation != core.FolderLoad().Generation() || folder != core.OpenFolder().CurrentFolder() ||
                core.OpenFolder().MixedFolders() || core.FolderWatch().Active() || core.FileOps().Active())
                return;
            try {
                core.FolderWatch().ResumeWatching();
            } catch (...) {
                core.Errors().NoteError(TError::FromCurrentException(QStringLiteral("Watching the folder failed")));
            }
        });
    } else {
        // Files that came or went while the folder loaded (or its thumbnails were made again),
        // before its watch ran.
        watch.ResumeWatching();
    }
    core_.Grid().Redraw();
}

int TViewSort::Random(int N)
{
    if (N <= 1)
        return 0;
    return std::uniform_int_distribution<int>(0, N - 1)(random_);
}

TStatus TViewSort::SaveCustomOrder(TCustomSortType& SortType)
{
    QStringList order;
    order.reserve(qsizetype(core_.VisibleList({}).size()));
    for (const TImageItem* item : core_.VisibleList({}))
        order << item->Name;
    if (SortType.Save(core_.Db ? core_.FolderLoad().AwaitFolderID() : 0, order))
        return {};
    TError error{QStringLiteral("The custom order could not be saved."), SortType.ErrorString(), {}};
    core_.Errors().NoteError(error);
    return error;
}

bool TViewSort::LoadCustomOrder(TCustomSortType& SortType) { return SortType.Load(); }

void TViewSort::ApplyCustomOrder(TCustomSortType& SortType)
{
    if (!SortType.Loaded)
        return;
    std::vector<TImageItem*> all;
    all.reserve(core_.AllList({}).size());
    for (const auto& item : core_.AllList({}))
        all.push_back(item.get());
    ::ApplyCustomOrder(SortType, all);
    groups_.clear();
    core_.DoInfoChanged(TInfoKind::Groups, 0);
}

void TViewSort::LoadCustomOrders()
{
    for (TCustomSortType* order : {&fsOrder_, &xnViewOrder_}) {
        order->Names.clear();
        order->Loaded = false;
    }
    const QString& folder = core_.OpenFolder().CurrentFolder();
    if (folder.isEmpty()) {
        // A query view has no folder of its own.
        fsOrder_.FileName.clear();
        xnViewOrder_.FileName.clear();
        return;
    }
    fsOrder_.FileName = folder + QStringLiteral("fssort.ini");
    xnViewOrder_.FileName = folder + QStringLiteral(".XnViewSort");
    (void)LoadCustomOrder(fsOrder_);
    (void)LoadCustomOrder(xnViewOrder_);
}

TStatus TViewSort::SaveOrder(bool XnView, bool SetMode)
{
    TStatus saved = SaveCustomOrder(XnView ? xnViewOrder_ : fsOrder_);
    if (saved.Ok() && SetMode)
        sortMode_ = XnView ? smCustomXnView : smCustomFs;
    return saved;
}

void TViewSort::ApplyOrderInForce()
{
    if (sortMode_ == smCustomFs)
        ApplyCustomOrder(fsOrder_);
    else if (sortMode_ == smCustomXnView)
        ApplyCustomOrder(xnViewOrder_);
}

TStatus TViewSort::RenameCustomOrderEntry(const QString& ItemFolder, const QString& OldName, const QString& NewName)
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
