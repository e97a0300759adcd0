// TSelection: the view's selection as the core holds it: the selected items, the focused one and
// its visible index, the anchor of a range selection, and the item under the pointer with the
// part of its cell. Owned by the core (TVireldo::Selection()); only the core's commands change
// it. GUI thread only.
//
// What always holds: every item referred to here is one of the core's AllItems(); Items() is kept
// in ascending DisplayIndex order (SortSelection); FocusIndex() is the focused item's visible
// index, -1 when nothing is focused (the focus is always visible).
#pragma once

#include <cstdint>
#include <vector>

class TImageItem;

class TSelection {
public:
    // The selected items, in display order.
    const std::vector<TImageItem*>& Items() const { return items_; }
    // The focused item, null for none; its visible index, -1 for none.
    TImageItem* Focused() const { return focused_; }
    int FocusIndex() const { return focusIndex_; }
    // The fixed end of the next extending selection (Shift+click, Shift+arrows); null for none.
    TImageItem* Anchor() const { return anchor_; }
    // The item under the pointer (null for none) and the part of its cell (THitPart).
    TImageItem* Hovered() const { return hovered_; }
    uint8_t HoverPart() const { return hoverPart_; }

    // Item is one of the selected items.
    bool Contains(const TImageItem* Item) const;

private:
    friend class TVireldo;
    std::vector<TImageItem*> items_;
    TImageItem* anchor_ = nullptr;
    TImageItem* focused_ = nullptr;
    TImageItem* hovered_ = nullptr;
    uint8_t hoverPart_ = 0;
    int focusIndex_ = -1;
};
