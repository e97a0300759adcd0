// The commands the scripts use on single items and on the visible list. They change the items in
// memory only; the catalogue keeps its values until the folder is loaded again.
#include "vdVireldo.h"

#include <algorithm>
#include <unordered_set>

// Rating and Color accept only 0..5 and leave anything else unchanged without a redraw. The three
// flags treat any nonzero Value as true.
void TVireldo::SetItemMark(TImageItem& Item, TItemMark Mark, int Value)
{
    switch (Mark) {
    case TItemMark::Rating:
    case TItemMark::Color:
        // The painter and the catalogue know only 0..5.
        if (Value < 0 || Value > 5)
            return;
        (Mark == TItemMark::Rating ? Item.Rating : Item.Color) = uint8_t(Value);
        break;
    case TItemMark::NameFilter:
        Item.MatchesNameFilter = Value != 0;
        break;
    case TItemMark::Tagged:
        Item.Tagged = Value != 0;
        break;
    case TItemMark::Highlighted:
        Item.Highlighted = Value != 0;
        break;
    }
    grid_.Redraw();
}

// Only visible items lose their Tagged flag; hidden items keep theirs.
void TVireldo::ClearTags()
{
    for (TImageItem* item : visibleItems_)
        item->Tagged = false;
    grid_.Redraw();
}

// Only an item that AllItems owns can be shown or hidden. A foreign pointer is ignored, with no
// renumbering.
void TVireldo::SetItemVisible(TImageItem& Item, bool Show)
{
    const bool owned = std::any_of(allItems_.begin(), allItems_.end(),
                                   [&](const std::unique_ptr<TImageItem>& p) { return p.get() == &Item; });
    if (!owned)
        return;
    const auto at = std::find(visibleItems_.begin(), visibleItems_.end(), &Item);
    if (Show) {
        // Showing appends the item at the end, not at a sorted place. Showing an item that is
        // already visible adds nothing.
        if (at == visibleItems_.end())
            visibleItems_.push_back(&Item);
    } else if (at != visibleItems_.end()) {
        // Hiding also removes the item from the selection and clears any focus, anchor or hover on
        // it, so these never point at a hidden item.
        visibleItems_.erase(at);
        if (std::find(selection_.items_.begin(), selection_.items_.end(), &Item) != selection_.items_.end())
            std::erase(selection_.items_, &Item);
        if (selection_.focused_ == &Item)
            selection_.focused_ = nullptr;
        if (selection_.anchor_ == &Item)
            selection_.anchor_ = nullptr;
        if (selection_.hovered_ == &Item)
            selection_.hovered_ = nullptr;
    }
    // Renumbering refreshes every DisplayIndex and the focus index after either change.
    RenumberItems();
}

// The view is emptied without freeing any item: all of them stay in AllItems. The selection, sort
// groups and pending thumbnail reads are cleared too, since they refer to the old view.
void TVireldo::ClearVisible()
{
    visibleItems_.clear();
    selection_.items_.clear();
    selection_.focused_ = selection_.anchor_ = selection_.hovered_ = nullptr;
    selection_.focusIndex_ = -1;
    groups_.clear();
    grid_.thumbReads_.clear();
}

void TVireldo::CommitVisible()
{
    // Every owned item that is not visible is freed through RemoveItems. For example, five owned
    // and two visible removes three.
    const std::unordered_set<const TImageItem*> shown(visibleItems_.begin(), visibleItems_.end());
    std::vector<TImageItem*> hidden;
    for (const auto& p : allItems_)
        if (!shown.count(p.get()))
            hidden.push_back(p.get());
    if (!hidden.empty())
        RemoveItems(hidden);
}
