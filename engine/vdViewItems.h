// TViewItems: items joining and leaving the view, kept in step everywhere. Owned by the core
// (TVireldo::ViewItems()); GUI thread only. The lists themselves are the core's (AllItems(),
// VisibleItems); this keeps them, the path index and the display numbers in step as items come
// and go.
//
// What always holds (TCoreRules::IsSane checks it): an item leaves the view only through
// RemoveItem(s) (one routine, DropItem), which clears every reference to it; the path index
// holds every item of AllItems() under its FileName, and nothing else.
#pragma once
#include <memory>
#include <span>
#include <vector>

class QString;
class TImageItem;
class TPathIndex;
class TVireldo;

class TViewItems {
public:
    explicit TViewItems(TVireldo& Core);
    ~TViewItems();
    TViewItems(const TViewItems&) = delete;
    TViewItems& operator=(const TViewItems&) = delete;

    // The view takes the item.
    void AddItem(std::unique_ptr<TImageItem> Item);
    // The view takes the item without showing it: it joins AllItems (and the path index) but not
    // VisibleItems, the grid or the selection; SetItemVisible shows it later (a script's fetched
    // image).
    void AddHiddenItem(std::unique_ptr<TImageItem> Item);
    // The view takes items made from catalogue rows (their HasCategories is the row's).
    void AddCataloguedItems(std::vector<std::unique_ptr<TImageItem>> Items);
    // Removes the item from the view and frees it, clearing every reference to it (selection,
    // focus, anchor, hover, sort groups, memory cache, worker queues, pending saves and reads).
    // When it was selected the selection and the focus are emptied.
    void RemoveItem(TImageItem* Item);
    // The same for an item held read-only; one the core does not hold is left alone.
    void RemoveItem(const TImageItem* Item);
    // RemoveItem for every entry, last to first, with one repaint.
    void RemoveItems(const std::vector<TImageItem*>& List);
    // The same for items held read-only; those the core does not hold are left alone.
    void RemoveItems(std::span<const TImageItem* const> List);
    // DisplayIndex := position for every visible item; FocusIndex follows the focused item.
    void RenumberItems();
    // DisplayIndex brought up to date now, when additions or removals left it for later.
    void EnsureNumbered();
    // Item is one of AllItems (it may have left while a question was open).
    [[nodiscard]] bool HoldsItem(const TImageItem* Item) const;
    // The view item whose FileName is exactly FileName (the first in AllItems when several
    // are), or null.
    [[nodiscard]] const TImageItem* FindViewItem(const QString& FileName) const;
    // Item's FileName was OldPath until now (renamed or moved on disk): the view finds it under
    // its new path. Nothing for an item the view does not hold. Whoever changes a view item's
    // FileName calls it.
    void ItemPathChanged(TImageItem& Item, const QString& OldPath);

    // For the core and its parts that build the view.
    // AllItems by FileName (vdPathIndex.h); kept by AddItemInternal, DropItem, Clear and
    // ItemPathChanged.
    TPathIndex& PathIndex() const { return *pathIndex_; }
    // Adds an item without the rule check (a step of a load or the watch adds many).
    void AddItemInternal(std::unique_ptr<TImageItem> Item, bool CategoriesKnown, bool Shown = true);
    // The view item it freed (Item or the one with its ImageID), null when none was in the view.
    TImageItem* DropItem(TImageItem* Item);
    // The item with FileName Path: the last such among VisibleItems, else among AllItems; null
    // when none.
    [[nodiscard]] TImageItem* ItemWithPath(const QString& Path) const;
    // The watch's additions and removals leave DisplayIndex to be renumbered once per turn of the
    // event loop (else a large view would be walked per file); the relative order of the other
    // items, and so the selection's, stays. FocusIndex follows at once. EnsureNumbered brings
    // DisplayIndex up to date at once for whoever needs it exact.
    void RenumberSoon();

private:
    TVireldo& core_;
    std::unique_ptr<TPathIndex> pathIndex_;
    bool numberingStale_ = false;
    bool renumberPosted_ = false;
};
