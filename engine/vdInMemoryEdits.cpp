// TInMemoryEdits: marks of single items and the visible list changed in memory only.
#include "vdInMemoryEdits.h"
#include "vdCoreParts.h"

#include "vdVireldo.h"
#include "vdViewSort.h"

#include <algorithm>
#include <unordered_set>

TInMemoryEdits::TInMemoryEdits(TVireldo& Core) : core_(Core) {}

void TInMemoryEdits::SetItemMark(const TImageItem& Handle, TItemMark Mark, int Value)
{
    // Own maps the read-only handle to the core's own item. A null result means the core does not
    // hold it, so nothing changes and nothing is repainted.
    TImageItem* own = core_.Own(&Handle, {});
    if (!own)
        return;
    TImageItem& Item = *own;
    switch (Mark) {
    // A rating or colour outside 0..5 returns before the repaint, so the old mark stays.
    case TItemMark::Rating:
    case TItemMark::Color:
        // The painter and the catalogue know only 0..5.
        if (Value < 0 || Value > 5)
            return;
        (Mark == TItemMark::Rating ? Item.Rating : Item.Color) = uint8_t(Value);
        break;
    case TItemMark::NameFilter:
        // Any nonzero Value sets a flag (2 sets it just as 1 does); only 0 clears it.
        Item.MatchesNameFilter = Value != 0;
        break;
    case TItemMark::Tagged:
        Item.Tagged = Value != 0;
        break;
    case TItemMark::Highlighted:
        Item.Highlighted = Value != 0;
        break;
    }
    // Repaints once for every item the core holds, even when the value was already set.
    core_.parts_->grid_.Redraw();
}

void TInMemoryEdits::ClearTags()
{
    for (TImageItem* item : core_.parts_->visibleItems_)
        item->Tagged = false;
    core_.parts_->grid_.Redraw();
}

void TInMemoryEdits::SetItemVisible(const TImageItem& Handle, bool Show)
{
    TImageItem* own = core_.Own(&Handle, {});
    if (!own)
        return;
    TImageItem& Item = *own;
    // The position is looked up once and used by both branches: to skip a duplicate when showing,
    // and to erase when hiding.
    const auto at = std::find(core_.parts_->visibleItems_.begin(), core_.parts_->visibleItems_.end(), &Item);
    if (Show) {
        // Shown by the script, it is one of the view's items from now on.
        Item.OutOfView = false;
        // Showing an item that is already in the list only clears OutOfView; it is not added
        // twice.
        if (at == core_.parts_->visibleItems_.end())
            core_.parts_->visibleItems_.push_back(&Item);
    } else if (at != core_.parts_->visibleItems_.end()) {
        core_.parts_->visibleItems_.erase(at);
        // The selection is told to forget the item it just hid.
        core_.Selection().Forget(&Item, false);
    }
    // Runs on every call, including hiding an item that was not in the list.
    core_.ViewItems().RenumberItems();
}

void TInMemoryEdits::ClearVisible()
{
    // Only the list of pointers is emptied; the items stay in allItems_ until CommitVisible frees
    // them.
    core_.parts_->visibleItems_.clear();
    core_.Selection().Reset();
    core_.Sorting().ClearGroups(false);
    core_.Grid().ForgetAll();
}

void TInMemoryEdits::CommitVisible()
{
    // A set of the visible pointers makes each membership test constant time. With 10 items and 3
    // visible, 7 go to RemoveItems; with an empty visible list every item goes.
    const std::unordered_set<const TImageItem*> shown(core_.parts_->visibleItems_.begin(),
                                                      core_.parts_->visibleItems_.end());
    std::vector<TImageItem*> hidden;
    for (const auto& p : core_.parts_->allItems_)
        if (!shown.count(p.get()))
            hidden.push_back(p.get());
    // RemoveItems is not called when every item is visible.
    if (!hidden.empty())
        core_.ViewItems().RemoveItems(hidden);
}
