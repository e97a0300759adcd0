// TSelection: the view's selection as the core holds it: the selected items, the focused one and
// its visible index, the anchor of a range selection, and the item under the pointer with the
// part of its cell, and the commands that change them (pointer input on the grid among them).
// Owned by the core (TVireldo::Selection()); only these commands and the core's change it. GUI
// thread only. Each command repaints the grid and raises the core's OnSelectionChanged as needed.
//
// What always holds: every item referred to here is one of the core's AllItems(); Items() is kept
// in ascending DisplayIndex order (SortSelection); FocusIndex() is the focused item's visible
// index, -1 when nothing is focused (the focus is always visible).
#pragma once

#include "../platform/gr32view/TShiftState.h"
#include "vdItemView.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <vector>

class TImageItem;
class TVireldo;

class TSelection {
public:
    explicit TSelection(TVireldo& Core);
    TSelection(const TSelection&) = delete;
    TSelection& operator=(const TSelection&) = delete;

    // The selected items, in display order, read-only (as every item the core hands out).
    TItemView Items() const { return TItemView(items_); }
    // The focused item, null for none; its visible index, -1 for none.
    const TImageItem* Focused() const { return focused_; }
    int FocusIndex() const { return focusIndex_; }
    // The fixed end of the next extending selection (Shift+click, Shift+arrows); null for none.
    const TImageItem* Anchor() const { return anchor_; }
    // The item under the pointer (null for none) and the part of its cell (THitPart).
    const TImageItem* Hovered() const { return hovered_; }
    uint8_t HoverPart() const { return hoverPart_; }

    // Item is one of the selected items.
    bool Contains(const TImageItem* Item) const;

    // The one call that moves the focus (Index < 0: no focus).
    void SelectIndex(int Index, bool ClearSelection, bool Extend);
    // The visible items from the anchor (the focus when none) to Index become the selection.
    void SelectRange(int Index);
    void SelectByID(int ImageID, bool ClearSelection);
    void MoveFocus(int Delta, bool Wrap, bool WithinSelection, bool Extend);
    // Every visible item selected; the focus stays.
    void SelectAll();
    // Nothing selected or focused.
    void SelectNone();
    // The visible items that were not selected become the selection, nothing focused; with
    // nothing selected it is SelectAll.
    void SelectInverse();
    // Selects the visible items Marked accepts and focuses the first of them (nothing focused,
    // nothing selected when none matches).
    void SelectWhere(const std::function<bool(const TImageItem&)>& Marked);
    // The whole sort group Index selected, its first item focused.
    void SelectGroup(int Index);
    // The selection becomes Items (visible items, in that order; an item the core does not hold is
    // left out); the focus stays.
    void SetSelection(std::span<const TImageItem* const> Items);
    void SetSelection(std::initializer_list<const TImageItem*> Items) { SetSelection({Items.begin(), Items.end()}); }
    // The fixed end of the next extending selection (Shift+click, Shift+arrows).
    void SetAnchor(const TImageItem* Item);
    // Moves the focus mark to the visible Index (-1: none) without selecting, scrolling or loading.
    void SetFocusMark(int Index);
    // The selected items changed outside the core's commands (a rename): repaints and raises
    // OnSelectionChanged.
    void SelectedItemsChanged();
    // The cell under the pointer and its part; Redraw and OnHoverItem when that changed.
    void SetHover(const TImageItem* Item, uint8_t Part);
    // Pointer input on the grid's pane: the hover follows the pointer; a click focuses and
    // selects (Shift: a range, Ctrl: one more or one less).
    void MouseMove(TShiftState Shift, int X, int Y);
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    // Items back in display order (ascending DisplayIndex).
    void SortSelection();
    // Notes the focused item's ImageID (0 for none) for the end of a scan or query to focus again.
    void RememberFocus();
    // Focuses the item RememberFocus noted, when it is visible, and forgets it.
    void FocusRemembered();
    // The ImageID the end of a scan or query focuses again (RememberFocus); 0 for none.
    [[nodiscard]] int ReselectID() const { return reselectID_; }
    // ImageID of the nearest unselected neighbour of the focused item (after first), or -1.
    [[nodiscard]] int NeighbourUnselectedID() const;

    // The core's bookkeeping as it changes the view (no repaint, no event).
    // Item left the visible list (WholeSelection: it left the view, and a selected item takes the
    // selection and the focus with it): nothing here refers to it any more.
    void Forget(const TImageItem* Item, bool WholeSelection);
    // Nothing selected, focused, anchored or hovered (the view was emptied).
    void Reset();
    // The visible list was renumbered or reordered: the focus's index follows (Hint: where the
    // focused item likely stands, -1 when unknown).
    void FocusMoved(int Hint);
    // Item is the focus without selecting, scrolling or repainting (the viewer shows it).
    void FocusItem(const TImageItem* Item);
    // Nothing focused; the selection stays (the focused item was hidden).
    void DropFocus();
    // The selected items Gone accepts leave the selection (they were hidden).
    void Deselect(const std::function<bool(const TImageItem&)>& Gone);
    // Nothing hovered (the grid scrolled under the pointer).
    void ClearHover();

private:
    // A change of the selection that did not move the focus is shown and reported.
    void SelectionShown();

    TVireldo& core_;
    std::vector<TImageItem*> items_;
    TImageItem* anchor_ = nullptr;
    TImageItem* focused_ = nullptr;
    TImageItem* hovered_ = nullptr;
    uint8_t hoverPart_ = 0;
    int focusIndex_ = -1;
    int reselectID_ = 0;
};
