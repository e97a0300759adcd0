// TFileOpsBatch: the file operations' batch record the core keeps (the operations themselves are
// fileops/vdFileOps.h). Owned by the core (TVireldo::FileOps()); GUI thread only.
//
// A batch mutes the folder watch (the program's own renames, moves and deletions reach no watch
// handler) and keeps the items whose files left the disk until it ends, so that they leave the
// view together.
//
// What always holds: while Active() the folder watch is stopped and items that left the disk
// (moved or deleted) wait in Removed(); they leave the view when the batch ends. Removed() holds
// only items of AllItems(). Outside a batch Active() and Auto() are False and Removed() is empty.
// No nesting.
#pragma once
#include <vector>

class TImageItem;
class TVireldo;

// The key only the file operations (fileops/vdFileOps.h) can make: they alone, beside the core,
// change the core's items (their paths and catalogue keys), in step with the disk and the catalogue.
class TFileOpsKey {
    friend class TFileOps;
    TFileOpsKey() = default;
};

class TFileOpsBatch {
public:
    explicit TFileOpsBatch(TVireldo& Core) : core_(Core) {}
    TFileOpsBatch(const TFileOpsBatch&) = delete;
    TFileOpsBatch& operator=(const TFileOpsBatch&) = delete;

    // A batch is open; it was opened by a single operation and closes with it.
    bool Active() const { return active_; }
    bool Auto() const { return auto_; }
    // The view items whose files left the disk in this batch.
    const std::vector<TImageItem*>& Removed() const { return removed_; }

    // Opens a batch (stops the watch); nothing when one is open.
    void Begin();
    // Opens a batch that a single operation closes (Auto); nothing when one is open.
    void BeginAuto();
    // Closes the open batch: Removed leaves the view, the watch of the open folder runs again.
    void End();
    // Item's file left the disk in this batch: its view item (Item itself, else the one with its
    // ImageID, else the one with its FileName) leaves the view when the batch ends.
    void AddRemoved(const TImageItem* Item);
    // The core's own item behind Item, writable, for the file operations; null when the core
    // does not hold it.
    TImageItem* Writable(const TImageItem* Item, TFileOpsKey) const;

    // The item leaves the view (ForgetAll: every item goes): the batch's end has nothing to do for it.
    void Forget(const TImageItem* Item) { std::erase(removed_, Item); }
    void ForgetAll() { removed_.clear(); }

private:
    TVireldo& core_;
    bool auto_ = false;
    bool active_ = false;
    std::vector<TImageItem*> removed_;
};
