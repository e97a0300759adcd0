// TSelection: the view's selection and the commands that change it: focus, selection, the
// hovered cell, pointer input on the grid and moving the focus.
#include "vdSelection.h"
#include "vdItemPosition.h"

#include "vdVireldo.h"
#include "vdViewSort.h"

#include "vdDatabase.h"
#include "vdPreviewLoader.h"
#include "vdThumbCache.h"
#include "vdThumbPainter.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

TSelection::TSelection(TVireldo& Core) : core_(Core) {}

// Hover follows the pointer; OnHoverItem and a redraw come only when the cell or its part changed,
// while the hand cursor is reported on every move.
void TSelection::MouseMove(TShiftState /*Shift*/, int X, int Y)
{
    const int index = core_.Grid().CellIndexAt(X, Y);
    // A negative index means no cell, so the item and the part both become empty.
    TImageItem* item = index >= 0 ? core_.VisibleList({})[size_t(index)] : nullptr;
    const uint8_t part = item ? core_.Grid().HitPart(item, X, Y, true) : uint8_t(hpNone);
    bool changed = false;
    if (part != hoverPart_) {
        hoverPart_ = part;
        changed = true;
    }
    if (item != hovered_) {
        hovered_ = item;
        changed = true;
    }
    // The hand shows only over the rating, colour and tag box parts.
    if (core_.Events().OnHandCursor)
        core_.Events().OnHandCursor(hoverPart_ == hpRating || hoverPart_ == hpColor || hoverPart_ == hpTagBox);
    // Leaving the cells is a change too, so the hover tint does not stay behind.
    if (changed) {
        if (core_.Events().OnHoverItem)
            core_.Events().OnHoverItem();
        core_.Grid().Redraw();
    }
}

// Shift selects a range, Ctrl toggles one item and a plain click focuses it; a click beside the
// cells drops focus and selection.
void TSelection::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    const TCheckOnReturn checkOnReturn{core_};
    const int index = core_.Grid().CellIndexAt(X, Y);
    if (index < 0) {
        SelectIndex(-1, true, false);
        core_.Grid().Redraw();
        return;
    }
    TImageItem* item = core_.VisibleList({})[size_t(index)];
    const bool selected = Contains(item);
    // A right click on a selected item changes nothing.
    if (Button == TMouseButton::Right && selected)
        return;
    // Only the left button acts here, and Shift wins over Ctrl.
    if (Shift & (ssShift | ssCtrl)) {
        if (Button != TMouseButton::Left)
            return;
        if (Shift & ssShift) {
            SelectRange(index);
            SelectionShown();
        } else if (selected) {
            // A removed focus is dropped, but the rest stays selected.
            std::erase(items_, item);
            if (items_.empty())
                SelectIndex(-1, true, false);
            else if (item == focused_)
                SelectIndex(-1, false, false);
            else
                SelectionShown();
        } else {
            // Ctrl on an unselected item adds it and focuses it, and the other items stay
            // selected.
            SelectIndex(index, false, false);
        }
        // Appended items go back into display order.
        SortSelection();
        return;
    }
    // A plain click on the focus keeps a multiple selection.
    if (item == focused_)
        return;
    // The middle button adds to the selection; other buttons replace it, except on a selected
    // item, where only the focus moves.
    if (Button == TMouseButton::Middle)
        SelectIndex(index, false, false);
    else
        SelectIndex(index, !selected, false);
}

void TSelection::SelectionShown()
{
    // A change of the selection that did not move the focus is shown and reported too.
    core_.Grid().Redraw();
    if (core_.Events().OnSelectionChanged) {
        // The skip flag is set only while the handler runs and is reset after it, so later
        // repaints are not affected.
        core_.Grid().SetSkipNextRepaint(true);
        core_.Events().OnSelectionChanged();
        core_.Grid().SetSkipNextRepaint(false);
    }
}

// Focuses Index, clamped to the last visible item, or drops focus, anchor and preview for a
// negative Index or an empty view; then raises OnSelectionChanged and starts loading.
void TSelection::SelectIndex(int Index, bool ClearSelection, bool Extend)
{
    const TCheckOnReturn checkOnReturn{core_};
    // Viewer mode never clears the selection here, and Extend leaves it to SelectRange.
    if (!core_.ViewerMode && ClearSelection && !Extend)
        items_.clear();
    // The animation of the old focus stops.
    core_.Preview().FreeGif();
    if (Index < 0 || core_.VisibleList({}).empty()) {
        anchor_ = nullptr;
        focused_ = nullptr;
        focusIndex_ = -1;
        core_.Preview().FreePreviewBitmap();
    } else {
        // The first extension anchors at the old focus and later ones keep it; a plain move
        // forgets it.
        if (Extend) {
            if (!anchor_)
                anchor_ = focused_;
        } else {
            anchor_ = nullptr;
        }
        // With five visible items, an Index of 9 focuses item 4.
        Index = std::min(Index, int(core_.VisibleList({}).size()) - 1);
        focused_ = core_.VisibleList({})[size_t(Index)];
        focusIndex_ = Index;
        focused_->DisplayIndex = Index;
        focused_->IsNew = false;
        if (Extend)
            SelectRange(Index);
        // SelectRange may return early, so the focus is added here if it is missing.
        if (!Contains(focused_))
            items_.push_back(focused_);
        // An ImageID of 0 means no catalogue row yet; a failure is only noted, and the focus still
        // moves.
        if (focused_->ImageID == 0 && core_.ThumbCache && core_.Db && core_.Db->IsOpen()) {
            // A focused image is catalogued at once.
            if (TResult<int> saved = core_.ThumbCache->SaveThumbnail(*focused_, focused_->FolderID); !saved)
                core_.Errors().NoteCatalogueWriteError(
                    saved.Error().Reworded(QStringLiteral("Cataloguing the focused image failed")));
        }
        if (!core_.ViewerMode && !core_.Grid().ScrollIntoView(focused_))
            core_.Grid().Redraw();
    }
    if (core_.Events().OnSelectionChanged) {
        // The categories are read again so the handler sees the focused image's current ones.
        if (focused_ && focused_->ImageID != 0 && core_.Db && core_.Db->IsOpen()) {
            if (TResult<bool> read = core_.Db->RefreshImageTags(*focused_); !read)
                core_.Errors().NoteError(
                    read.Error().Reworded(QStringLiteral("Reading the focused image's categories failed")));
        }
        core_.Grid().SetSkipNextRepaint(true);
        core_.Events().OnSelectionChanged();
        core_.Grid().SetSkipNextRepaint(false);
    }
    // Loading comes after the event, and only when a focus was set.
    if (Index >= 0 && focused_ && !core_.VisibleList({}).empty()) {
        // The window may take over the loading; by default the core loads.
        if (core_.ViewerMode) {
            if (core_.Events().OnViewerLoad)
                core_.Events().OnViewerLoad(focused_);
            else
                core_.ViewerLoad(focused_, true);
        } else if (core_.Events().OnPreviewLoad) {
            core_.Events().OnPreviewLoad(true);
        } else {
            core_.PreviewLoad(true);
        }
    }
}

// An anchor at 7 and an Index of 3 select items 3 to 7; which of the two comes first does not
// matter.
void TSelection::SelectRange(int Index)
{
    const TCheckOnReturn checkOnReturn{core_};
    // On an empty selection nothing changes.
    if (items_.empty() || core_.VisibleList({}).empty())
        return;
    if (!anchor_)
        anchor_ = focused_;
    if (!anchor_)
        return;
    // A negative position means the anchor is not visible, and the selection then stays.
    const int anchor = PositionOf(core_.VisibleList({}), anchor_, anchor_->DisplayIndex);
    if (anchor < 0)
        return;
    const int last = int(core_.VisibleList({}).size()) - 1;
    const int from = std::clamp(std::min(Index, anchor), 0, last);
    const int to = std::clamp(std::max(Index, anchor), 0, last);
    items_.assign(core_.VisibleList({}).begin() + from, core_.VisibleList({}).begin() + to + 1);
    SortSelection();
}

// An ImageID of 0 is ignored, and an ID that is not shown changes nothing.
void TSelection::SelectByID(int ImageID, bool ClearSelection)
{
    if (ImageID == 0)
        return;
    for (size_t i = 0; i < core_.VisibleList({}).size(); ++i)
        if (core_.VisibleList({})[i]->ImageID == ImageID) {
            SelectIndex(int(i), ClearSelection, false);
            return;
        }
}

// Within the selection only the sign of Delta counts, stepping to the next or previous selected
// item; otherwise Delta is added to the focus position.
void TSelection::MoveFocus(int Delta, bool Wrap, bool WithinSelection, bool Extend)
{
    const TCheckOnReturn checkOnReturn{core_};
    if (core_.AllItems().empty())
        return;
    int target = -1;
    if (WithinSelection) {
        if (items_.empty() || !focused_ || focusIndex_ < 0)
            return;
        const int k = PositionOf(items_, focused_);
        if (k < 0)
            return;
        int next = Delta > 0 ? k + 1 : k - 1;
        if (next >= int(items_.size())) {
            if (!Wrap)
                return;
            next = 0;
        } else if (next < 0) {
            if (!Wrap)
                return;
            next = int(items_.size()) - 1;
        }
        target =
            PositionOf(core_.VisibleList({}), items_[size_t(next)], items_[size_t(next)]->DisplayIndex);
        if (target < 0)
            return;
    } else {
        // Without a focus the first item is focused first, so Delta counts from 0.
        if (!focused_ || focusIndex_ < 0)
            SelectIndex(0, true, false);
        if (focusIndex_ < 0 || core_.VisibleList({}).empty())
            return;
        // 64 bits keep a large Delta from overflowing. Ten items, focus 8 and Delta 5 give 9, or 0
        // when Wrap and Viewer.Wraparound are both set.
        const int64_t count = int64_t(core_.VisibleList({}).size());
        const bool wrap = Wrap && core_.Viewer.Wraparound;
        int64_t t = int64_t(focusIndex_) + Delta;
        if (t >= count)
            t = wrap ? 0 : count - 1;
        else if (t < 0)
            t = wrap ? count - 1 : 0;
        target = int(t);
    }
    // With Extend the selection grows from the anchor; otherwise it is replaced by the new focus.
    if (target >= 0)
        SelectIndex(target, !Extend, Extend);
}

void TSelection::SortSelection()
{
    // DisplayIndex is brought up to date before the sort compares it.
    core_.ViewItems().EnsureNumbered();
    std::stable_sort(items_.begin(), items_.end(),
                     [](const TImageItem* a, const TImageItem* b) { return a->DisplayIndex < b->DisplayIndex; });
}

void TSelection::SelectAll()
{
    const TCheckOnReturn checkOnReturn{core_};
    // The focus stays where it is.
    items_ = core_.VisibleList({});
    core_.Grid().Redraw();
    if (core_.Events().OnSelectionChanged)
        core_.Events().OnSelectionChanged();
}

void TSelection::SelectNone()
{
    const TCheckOnReturn checkOnReturn{core_};
    SelectIndex(-1, true, false);
    core_.Grid().Redraw();
    if (core_.Events().OnSelectionChanged)
        core_.Events().OnSelectionChanged();
}

void TSelection::SelectInverse()
{
    const TCheckOnReturn checkOnReturn{core_};
    if (items_.empty()) {
        SelectAll();
        return;
    }
    // The old selection is copied before SelectIndex clears it; the inverse comes in view order,
    // with no focus.
    const std::unordered_set<const TImageItem*> was(items_.begin(), items_.end());
    SelectIndex(-1, true, false);
    // Also in viewer mode, where SelectIndex keeps the selection.
    items_.clear();
    for (TImageItem* item : core_.VisibleList({}))
        if (!was.contains(item))
            items_.push_back(item);
    core_.Grid().Redraw();
    if (core_.Events().OnSelectionChanged)
        core_.Events().OnSelectionChanged();
}

void TSelection::SelectWhere(const std::function<bool(const TImageItem&)>& Marked)
{
    const TCheckOnReturn checkOnReturn{core_};
    // No focus, nothing selected (in viewer mode too, where SelectIndex keeps the selection).
    SelectIndex(-1, true, false);
    items_.clear();
    int first = -1;
    for (size_t i = 0; i < core_.VisibleList({}).size(); ++i) {
        if (!Marked(*core_.VisibleList({})[i]))
            continue;
        if (first < 0)
            first = int(i);
        items_.push_back(core_.VisibleList({})[i]);
    }
    // The first match is focused without clearing the list just built; it is already in it, so it
    // is not added twice.
    if (first >= 0)
        SelectIndex(first, false, false);
    else
        core_.Grid().Redraw(); // the cleared selection is shown
}

void TSelection::SelectGroup(int Index)
{
    // An Index outside the groups does nothing; a group whose first item is not visible empties
    // the selection and leaves the focus.
    if (Index < 0 || size_t(Index) >= core_.Sorting().Groups().size())
        return;
    const TImageItem* first = core_.Sorting().Groups()[size_t(Index)]->FirstItem;
    const auto it = std::find(core_.VisibleList({}).begin(), core_.VisibleList({}).end(), first);
    items_.clear();
    if (it == core_.VisibleList({}).end())
        return;
    const int start = int(it - core_.VisibleList({}).begin());
    // Collects items up to the next group start; SelectIndex then focuses and appends the group's
    // first item.
    for (size_t i = size_t(start) + 1; i < core_.VisibleList({}).size() && !core_.VisibleList({})[i]->FirstOfGroup; ++i)
        items_.push_back(core_.VisibleList({})[i]);
    SelectIndex(start, false, false);
}

// Items that Own does not resolve are skipped, and the focus stays.
void TSelection::SetSelection(std::span<const TImageItem* const> Items)
{
    const TCheckOnReturn checkOnReturn{core_};
    items_.clear();
    items_.reserve(Items.size());
    for (const TImageItem* item : Items)
        if (TImageItem* own = core_.Own(item, {}))
            items_.push_back(own);
    SelectionShown();
}

// With WholeSelection, a selected Item takes the whole selection and the focus with it.
void TSelection::Forget(const TImageItem* Item, bool WholeSelection)
{
    if (!Item)
        return;
    if (Contains(Item)) {
        if (WholeSelection) {
            items_.clear();
            focused_ = nullptr;
            focusIndex_ = -1;
        } else {
            std::erase(items_, Item);
        }
    }
    if (focused_ == Item) {
        focused_ = nullptr;
        focusIndex_ = -1;
    }
    if (anchor_ == Item)
        anchor_ = nullptr;
    if (hovered_ == Item)
        ClearHover();
}

// reselectID_ is kept, so a remembered focus survives a reset.
void TSelection::Reset()
{
    items_.clear();
    focused_ = anchor_ = hovered_ = nullptr;
    hoverPart_ = hpNone;
    focusIndex_ = -1;
}

void TSelection::FocusMoved(int Hint)
{
    // After the visible list changed, the focus position is searched near Hint; it is negative if
    // the focus is no longer visible.
    focusIndex_ = focused_ ? PositionOf(core_.VisibleList({}), focused_, Hint) : -1;
}

void TSelection::FocusItem(const TImageItem* Item)
{
    // Sets the focus with no selection change, loading or events.
    focused_ = core_.Own(Item, {});
    FocusMoved(focused_ ? focused_->DisplayIndex : -1);
}

void TSelection::DropFocus()
{
    focused_ = nullptr;
    focusIndex_ = -1;
}

// Focus and anchor are not touched.
void TSelection::Deselect(const std::function<bool(const TImageItem&)>& Gone)
{
    std::erase_if(items_, [&](const TImageItem* s) { return Gone(*s); });
}

void TSelection::ClearHover()
{
    hovered_ = nullptr;
    hoverPart_ = hpNone;
}

void TSelection::SetAnchor(const TImageItem* Item) { anchor_ = core_.Own(Item, {}); }

// Quiet: no selection change or event; an out-of-range Index clears the focus.
void TSelection::SetFocusMark(int Index)
{
    if (Index < 0 || size_t(Index) >= core_.VisibleList({}).size()) {
        focused_ = nullptr;
        focusIndex_ = -1;
        return;
    }
    focused_ = core_.VisibleList({})[size_t(Index)];
    focusIndex_ = Index;
    focused_->DisplayIndex = Index;
}

void TSelection::SelectedItemsChanged()
{
    core_.Grid().Redraw();
    if (core_.Events().OnSelectionChanged)
        core_.Events().OnSelectionChanged();
}

void TSelection::SetHover(const TImageItem* Item, uint8_t Part)
{
    // When neither the item nor the part changed, no redraw or event is repeated.
    if (Item == hovered_ && Part == hoverPart_)
        return;
    hovered_ = core_.Own(Item, {});
    hoverPart_ = Part;
    core_.Grid().Redraw();
    if (core_.Events().OnHoverItem)
        core_.Events().OnHoverItem();
}

bool TSelection::Contains(const TImageItem* Item) const
{
    return std::find(items_.begin(), items_.end(), Item) != items_.end();
}

// The note is used once, and a focus with ImageID 0 is not restored.
void TSelection::FocusRemembered()
{
    SelectByID(reselectID_, true);
    reselectID_ = 0;
}

void TSelection::RememberFocus() { reselectID_ = focused_ ? focused_->ImageID : 0; }

// Checks after, then before, at each distance: seven items, focus 4 and items 3 to 5 selected give
// item 6's ID; -1 without a visible focus or an unselected item.
int TSelection::NeighbourUnselectedID() const
{
    const std::vector<TImageItem*>& visible = core_.VisibleList({});
    if (!focused_ || items_.size() >= visible.size())
        return -1;
    auto it = std::find(visible.begin(), visible.end(), focused_);
    if (it == visible.end())
        return -1;
    const int focus = int(it - visible.begin());
    const int count = int(visible.size());
    auto unselected = [&](int i) { return std::find(items_.begin(), items_.end(), visible[i]) == items_.end(); };
    for (int step = 1; step < count; ++step) {
        if (focus + step < count && unselected(focus + step))
            return visible[focus + step]->ImageID;
        if (focus - step >= 0 && unselected(focus - step))
            return visible[focus - step]->ImageID;
    }
    return -1;
}
