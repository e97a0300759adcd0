// TViewSort: the order of the core's view: the sort mode (and its memory per folder), sorting the
// visible list, the sort groups, the open folder's two custom order files ("fssort.ini",
// ".XnViewSort"), and the end of a scan, whose sort runs on a thread of its own for a large
// view. Owned by the core (TVireldo::Sorting()); GUI thread only (the sort thread hands its order
// back through the core's poster).
//
// What always holds: every sort group starts with an item of the core's AllItems() (an item that
// leaves the view leaves its group, Forget); there are no groups without items.
#pragma once
#include "vdCustomSort.h"
#include "vdError.h"
#include "vdSortCompare.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

class QString;
class TBackgroundSort;
class TImageItem;
class TVireldo;

class TViewSort {
public:
    explicit TViewSort(TVireldo& Core);
    ~TViewSort();
    TViewSort(const TViewSort&) = delete;
    TViewSort& operator=(const TViewSort&) = delete;

    // The comparison of the sort mode in force, the mode and its sign, the sort groups of the
    // visible list, and the open folder's two custom order files; changed by the commands below.
    const TItemComparer& Comparer() const { return comparer_; }
    uint8_t SortMode() const { return sortMode_; }
    bool Descending() const { return descending_; }
    const std::vector<std::unique_ptr<TSortGroup>>& Groups() const { return groups_; }
    const TCustomSortType& FsOrder() const { return fsOrder_; }
    const TCustomSortType& XnViewOrder() const { return xnViewOrder_; }

    // Installs the mode's comparison (0 and above 17 change nothing); Save stores it as the folder's
    // mode. Does not sort.
    void SetSortMode(int Mode, bool Save, bool Force);
    // The sign of the sort; takes effect with the next SetSortMode.
    void SetDescending(bool Value) { descending_ = Value; }
    // Sorts the visible list (not while busy), renumbers, rebuilds the groups and repaints.
    void Sort();
    void BuildSortGroups();
    // Writes the visible order into the order file.
    [[nodiscard]] TStatus SaveCustomOrder(TCustomSortType& SortType);
    bool LoadCustomOrder(TCustomSortType& SortType);
    void ApplyCustomOrder(TCustomSortType& SortType);
    // Points both order files at the open folder and reads them (a query view has none).
    void LoadCustomOrders();
    // A file of ItemFolder was renamed (NewName) or moved away (NewName empty): both order files
    // of that folder follow. Fails when a file could not be written (the others are still done).
    [[nodiscard]] TStatus RenameCustomOrderEntry(const QString& ItemFolder, const QString& OldName,
                                                 const QString& NewName);
    // Writes the visible order into "fssort.ini" (XnView False) or ".XnViewSort"; with SetMode the
    // mode becomes that custom order's without sorting again or storing the folder's mode.
    [[nodiscard]] TStatus SaveOrder(bool XnView, bool SetMode);
    // The custom order of the mode in force applied to the items again (after a save of the
    // visible order, a later sort keeps it); nothing for another mode.
    void ApplyOrderInForce();
    // Orders the visible list by Less (stable; a later Sort goes by the mode again), renumbers and
    // rebuilds the groups.
    void OrderBy(const std::function<bool(const TImageItem*, const TImageItem*)>& Less);
    // Random(n) of the group colours: 0 <= r < n.
    int Random(int N);

    // The end of a scan: a large view is sorted on the sort thread (StartBackgroundSort, False
    // when it is to be sorted at once); its order is applied when it comes back, if the view did
    // not change meanwhile (else it is sorted again at once); then EndScan reselects, raises
    // OnScanFinished and starts the watch (WatchLater: on a later turn, a step of its own).
    bool StartBackgroundSort();
    void CancelBackgroundSort();
    bool BackgroundSortRunning() const { return backgroundSort_ != nullptr; }
    void EndScan(bool WatchLater = false);
    // A view of at least this many items is sorted at the end of a scan on a thread of its own
    // (the scan ends when the order is in); a smaller one at once.
    void SetBackgroundSortMin(size_t Count) { backgroundSortMin_ = Count; }
    // A folder load of files new to the catalogue showed them in the order its listing gave for
    // this mode and direction (ties in name order): the sort that ends its scan goes by the mode's
    // key alone and keeps the ties where they are, so nothing the user saw (or clicked) moves
    // unless its key changed. Once: any later sort goes by the mode with its ImageID tie-break.
    void KeepTiesOfListing(int Mode, bool Descending);

    // The core's bookkeeping as it changes the view: Item leaves its sort group (a group that
    // starts with it starts with its next member; an empty one goes); every group goes (Report:
    // OnInfoChanged when there were any).
    void Forget(const TImageItem* Item);
    void ClearGroups(bool Report);

private:
    void ReadSortFields();
    // Whether the next sort keeps the ties of the listing's order (KeepTiesOfListing, for the mode
    // in force), and forgets it.
    bool TakeKeepTies();
    void FinishBackgroundSort(uint64_t Generation);

    TVireldo& core_;
    TItemComparer comparer_;
    uint8_t sortMode_ = 0;
    bool descending_ = false;
    std::vector<std::unique_ptr<TSortGroup>> groups_;
    TCustomSortType fsOrder_;
    TCustomSortType xnViewOrder_;
    size_t backgroundSortMin_ = 20000;
    std::mt19937 random_{std::random_device{}()};
    // The sort in progress on the sort thread, the visible list it was started from, the mode it
    // sorts by, and its generation.
    std::unique_ptr<TBackgroundSort> backgroundSort_;
    std::vector<TImageItem*> sortSnapshot_;
    int sortSnapshotMode_ = 0;
    bool sortSnapshotDescending_ = false;
    uint64_t sortGeneration_ = 0;
    // KeepTiesOfListing's mode (0: none) and direction.
    int keepTiesMode_ = 0;
    bool keepTiesDescending_ = false;
};
