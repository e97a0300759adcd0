// TVireldo: focus and selection, hit tests and pointer input on the grid, moving the focus,
// scrolling a cell into view, removing items, and dragging the selection to a new place.
#include "vdVireldo.h"

#include "vdDatabase.h"
#include "vdMemoryCache.h"
#include "vdThumbCache.h"
#include "vdThumbPainter.h"

#include <QDebug>

#include <algorithm>
#include <stdexcept>

namespace {

// The position of Item in List, -1 when it is not there. Hint is where it probably is.
int PositionOf(const std::vector<TImageItem*>& List, const TImageItem* Item, int Hint = -1)
{
    if (!Item)
        return -1;
    if (Hint >= 0 && size_t(Hint) < List.size() && List[size_t(Hint)] == Item)
        return Hint;
    const auto it = std::find(List.begin(), List.end(), Item);
    return it == List.end() ? -1 : int(it - List.begin());
}

} // namespace

int TVireldo::CellIndexAt(int X, int Y) const
{
    if (VisibleItems.empty() || CellWidth <= 0 || CellHeight <= 0 || Columns < 1 || X < 0 || Y < 0)
        return -1;
    const int column = X / CellWidth;
    if (column >= Columns)
        return -1;
    const int64_t index = column + (int64_t(Y / CellHeight) + TopRow) * Columns;
    return index >= 0 && index < int64_t(VisibleItems.size()) ? int(index) : -1;
}

uint8_t TVireldo::HitPart(const TImageItem* Item, int X, int Y, bool CellRelative) const
{
    if (!Item)
        return hpNone;
    if (CellRelative) {
        if (CellWidth <= 0 || CellHeight <= 0)
            return hpCell;
        X %= CellWidth;
        Y %= CellHeight;
    }
    if (Item->TagBoxRect.Contains(X, Y))
        return hpTagBox;
    if (Item->CaptionRect.Contains(X, Y))
        return hpCaption;
    if (Item->ImageRect.Contains(X, Y))
        return hpImage;
    if (Item->RatingRect.Contains(X, Y))
        return hpRating;
    if (Item->ColorRect.Contains(X, Y))
        return hpColor;
    return hpCell;
}

void TVireldo::MouseMove(TShiftState /*Shift*/, int X, int Y)
{
    const int index = CellIndexAt(X, Y);
    TImageItem* item = index >= 0 ? VisibleItems[size_t(index)] : nullptr;
    const uint8_t part = item ? HitPart(item, X, Y, true) : uint8_t(hpNone);
    bool changed = false;
    if (part != HoverPart) {
        HoverPart = part;
        changed = true;
    }
    if (item != Hovered) {
        Hovered = item;
        changed = true;
    }
    if (OnHandCursor)
        OnHandCursor(HoverPart == hpRating || HoverPart == hpColor || HoverPart == hpTagBox);
    // Leaving the cells is a change too, so the hover tint does not stay behind.
    if (changed) {
        if (OnHoverItem)
            OnHoverItem();
        Redraw();
    }
}

void TVireldo::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    const int index = CellIndexAt(X, Y);
    if (index < 0) {
        SelectIndex(-1, true, false);
        Redraw();
        return;
    }
    TImageItem* item = VisibleItems[size_t(index)];
    const bool selected = IsSelected(item);
    if (Button == TMouseButton::mbRight && selected)
        return;
    if (Shift & (ssShift | ssCtrl)) {
        if (Button != TMouseButton::mbLeft)
            return;
        if (Shift & ssShift) {
            SelectRange(index);
            SelectionShown();
        } else if (selected) {
            std::erase(Selection, item);
            if (Selection.empty())
                SelectIndex(-1, true, false);
            else if (item == Focused)
                SelectIndex(-1, false, false);
            else
                SelectionShown();
        } else {
            SelectIndex(index, false, false);
        }
        SortSelection();
        return;
    }
    if (item == Focused)
        return;
    if (Button == TMouseButton::mbMiddle)
        SelectIndex(index, false, false);
    else
        SelectIndex(index, !selected, false);
}

void TVireldo::SelectionShown()
{
    // A change of the selection that did not move the focus is shown and reported too.
    Redraw();
    if (OnSelectionChanged) {
        SkipNextRepaint = true;
        OnSelectionChanged();
        SkipNextRepaint = false;
    }
}

void TVireldo::SelectIndex(int Index, bool ClearSelection, bool Extend)
{
    if (!ViewerMode && ClearSelection && !Extend)
        Selection.clear();
    // The animation of the old focus stops.
    FreeGif();
    if (Index < 0 || VisibleItems.empty()) {
        Anchor = nullptr;
        Focused = nullptr;
        FocusIndex = -1;
        PreviewBitmap.reset();
    } else {
        if (Extend) {
            if (!Anchor)
                Anchor = Focused;
        } else {
            Anchor = nullptr;
        }
        Index = std::min(Index, int(VisibleItems.size()) - 1);
        Focused = VisibleItems[size_t(Index)];
        FocusIndex = Index;
        Focused->DisplayIndex = Index;
        Focused->IsNew = false;
        if (Extend)
            SelectRange(Index);
        if (!IsSelected(Focused))
            Selection.push_back(Focused);
        if (Focused->ImageID == 0 && ThumbCache && Db && Db->IsOpen()) {
            // A focused image is catalogued at once.
            try {
                ThumbCache->SaveThumbnail(*Focused, Focused->FolderID);
            } catch (const std::exception&) {
                NoteError(TError::FromCurrentException(QStringLiteral("Cataloguing the focused image failed")));
            }
        }
        if (!ViewerMode && !ScrollIntoView(Focused))
            Redraw();
    }
    if (OnSelectionChanged) {
        if (Focused && Focused->ImageID != 0 && Db && Db->IsOpen()) {
            try {
                Db->RefreshImageTags(*Focused);
            } catch (const std::exception&) {
                NoteError(TError::FromCurrentException(QStringLiteral("Reading the focused image's categories failed")));
            }
        }
        SkipNextRepaint = true;
        OnSelectionChanged();
        SkipNextRepaint = false;
    }
    if (Index >= 0 && Focused && !VisibleItems.empty()) {
        // The window may take over the loading; by default the core loads.
        if (ViewerMode) {
            if (OnViewerLoad)
                OnViewerLoad(Focused);
            else
                ViewerLoad(Focused, true);
        } else if (OnPreviewLoad) {
            OnPreviewLoad(true);
        } else {
            PreviewLoad(true);
        }
    }
}

void TVireldo::SelectRange(int Index)
{
    if (Selection.empty() || VisibleItems.empty())
        return;
    if (!Anchor)
        Anchor = Focused;
    if (!Anchor)
        return;
    const int anchor = PositionOf(VisibleItems, Anchor, Anchor->DisplayIndex);
    if (anchor < 0)
        return;
    const int last = int(VisibleItems.size()) - 1;
    const int from = std::clamp(std::min(Index, anchor), 0, last);
    const int to = std::clamp(std::max(Index, anchor), 0, last);
    Selection.assign(VisibleItems.begin() + from, VisibleItems.begin() + to + 1);
    SortSelection();
}

void TVireldo::SelectByID(int ImageID, bool ClearSelection)
{
    if (ImageID == 0)
        return;
    for (size_t i = 0; i < VisibleItems.size(); ++i)
        if (VisibleItems[i]->ImageID == ImageID) {
            SelectIndex(int(i), ClearSelection, false);
            return;
        }
}

bool TVireldo::ScrollIntoView(const TImageItem* Item)
{
    const int position = PositionOf(VisibleItems, Item, Item ? Item->DisplayIndex : -1);
    if (position < 0 || Columns < 1 || Rows < 1 || VisibleCells < 1)
        return false;
    const int64_t first = int64_t(TopRow) * Columns;
    const int64_t last = first + VisibleCells - 1;
    if (first <= position && position <= last)
        return false;
    // The top row is computed at once, however far the item lies.
    const int row = position / Columns;
    TopRow = position < first ? row : std::max(row - Rows + 1, 0);
    Redraw();
    DoInfoChanged(icTopRow, TopRow);
    return true;
}

void TVireldo::MoveFocus(int Delta, bool Wrap, bool WithinSelection, bool Extend)
{
    if (allItems_.empty())
        return;
    int target = -1;
    if (WithinSelection) {
        if (Selection.empty() || !Focused || FocusIndex < 0)
            return;
        const int k = PositionOf(Selection, Focused);
        if (k < 0)
            return;
        int next = Delta > 0 ? k + 1 : k - 1;
        if (next >= int(Selection.size())) {
            if (!Wrap)
                return;
            next = 0;
        } else if (next < 0) {
            if (!Wrap)
                return;
            next = int(Selection.size()) - 1;
        }
        target = PositionOf(VisibleItems, Selection[size_t(next)], Selection[size_t(next)]->DisplayIndex);
        if (target < 0)
            return;
    } else {
        if (!Focused || FocusIndex < 0)
            SelectIndex(0, true, false);
        if (FocusIndex < 0 || VisibleItems.empty())
            return;
        const int64_t count = int64_t(VisibleItems.size());
        const bool wrap = Wrap && Viewer.Wraparound;
        int64_t t = int64_t(FocusIndex) + Delta;
        if (t >= count)
            t = wrap ? 0 : count - 1;
        else if (t < 0)
            t = wrap ? count - 1 : 0;
        target = int(t);
    }
    if (target >= 0)
        SelectIndex(target, !Extend, Extend);
}

void TVireldo::ClearMemoryCache(bool /*ClearPreview*/, bool ClearFullscreen)
{
    if (ClearFullscreen && MemCache)
        MemCache->Clear();
}

void TVireldo::SortSelection()
{
    std::stable_sort(Selection.begin(), Selection.end(),
                     [](const TImageItem* a, const TImageItem* b) { return a->DisplayIndex < b->DisplayIndex; });
}

void TVireldo::RenumberItems()
{
    for (size_t i = 0; i < VisibleItems.size(); ++i)
        VisibleItems[i]->DisplayIndex = int(i);
    FocusIndex = Focused ? PositionOf(VisibleItems, Focused, Focused->DisplayIndex) : -1;
    SortSelection();
}

TImageItem* TVireldo::DropItem(TImageItem* Item)
{
    if (!Item)
        return nullptr;
    // The object itself, or else the first catalogued item with its ImageID (an uncatalogued
    // item is matched only by itself).
    auto owned = std::find_if(allItems_.begin(), allItems_.end(),
                              [&](const std::unique_ptr<TImageItem>& p) { return p.get() == Item; });
    if (owned == allItems_.end() && Item->ImageID != 0)
        owned = std::find_if(allItems_.begin(), allItems_.end(),
                             [&](const std::unique_ptr<TImageItem>& p) { return p->ImageID == Item->ImageID; });
    TImageItem* victim = owned != allItems_.end() ? owned->get() : Item;

    for (TImageItem* gone : {victim, Item != victim ? Item : nullptr}) {
        if (!gone)
            continue;
        if (IsSelected(gone)) {
            Selection.clear();
            Focused = nullptr;
            FocusIndex = -1;
        }
        if (Focused == gone) {
            Focused = nullptr;
            FocusIndex = -1;
        }
        if (Anchor == gone)
            Anchor = nullptr;
        if (Hovered == gone) {
            Hovered = nullptr;
            HoverPart = hpNone;
        }
        // Its sort group loses it; a group that starts with it starts with its next member.
        if (gone->GroupIndex >= 0) {
            const int position = PositionOf(VisibleItems, gone, gone->DisplayIndex);
            for (auto g = Groups.begin(); g != Groups.end(); ++g) {
                TSortGroup& group = **g;
                if (!group.FirstItem || group.FirstItem->GroupIndex != gone->GroupIndex)
                    continue;
                --group.Count;
                if (group.FirstItem == gone) {
                    group.FirstItem = nullptr;
                    for (size_t i = position < 0 ? VisibleItems.size() : size_t(position) + 1; i < VisibleItems.size(); ++i)
                        if (VisibleItems[i]->GroupIndex == gone->GroupIndex) {
                            group.FirstItem = VisibleItems[i];
                            break;
                        }
                }
                if (group.Count <= 0 || !group.FirstItem)
                    Groups.erase(g);
                break;
            }
        }
        std::erase_if(Groups, [&](const std::unique_ptr<TSortGroup>& g) { return g->FirstItem == gone; });
        std::erase(VisibleItems, gone);
        std::erase(saveQueue_, gone);
        std::erase(FileOps.Removed, gone);
        std::erase_if(thumbReads_, [&](const TThumbRead& r) { return r.Item == gone; });
        if (MemCache)
            MemCache->Remove(gone);
        for (auto& queue : WorkerQueues)
            for (TQueuedJob& job : queue)
                if (job.Item == gone) {
                    job.Item = nullptr;
                    job.Owned.reset();
                }
    }
    if (owned == allItems_.end())
        return nullptr;
    allItems_.erase(owned);
    return victim;
}

void TVireldo::RemoveItem(TImageItem* Item)
{
    if (!Item)
        return;
    DropItem(Item);
    RenumberItems();
    Redraw();
    if (OnSelectionChanged)
        OnSelectionChanged();
}

void TVireldo::RemoveItems(const std::vector<TImageItem*>& List)
{
    if (List.empty())
        return;
    // An entry may stand for a view item that an earlier entry already freed (a copy with the
    // same ImageID, or the same pointer twice): such a pointer is never read again.
    std::vector<TImageItem*> freed;
    for (size_t i = List.size(); i-- > 0;) {
        if (std::find(freed.begin(), freed.end(), List[i]) != freed.end())
            continue;
        if (TImageItem* victim = DropItem(List[i]))
            freed.push_back(victim);
    }
    RenumberItems();
    Redraw();
    if (OnSelectionChanged)
        OnSelectionChanged();
}

void TVireldo::BeginReorder(int /*X*/, int /*Y*/)
{
    if (Focused && !IsFiltered()) {
        Reordering = true;
        DropIndex = -1;
    }
}

bool TVireldo::ReorderDragOver(int X, int Y)
{
    if (!Reordering)
        return false;
    const int64_t count = int64_t(VisibleItems.size());
    int64_t d = -1;
    if (CellWidth >= 2 && CellHeight > 0 && Columns >= 1) {
        const int64_t column = std::min<int64_t>((int64_t(X) + CellWidth / 2) / CellWidth, Columns);
        d = column + (int64_t(Y / CellHeight) + TopRow) * Columns;
    }
    bool refused = d < 0 || d > count || Selection.empty() || d == FocusIndex || d == int64_t(FocusIndex) + 1;
    if (!refused) {
        int last = -1;
        for (const TImageItem* s : Selection) {
            refused = refused || d == s->DisplayIndex;
            last = std::max(last, s->DisplayIndex);
        }
        refused = refused || d == int64_t(last) + 1;
    }
    if (refused) {
        const bool shown = DropIndex >= 0 || DropMarkerX >= 0;
        DropIndex = -1;
        DropMarkerX = -1;
        if (shown)
            Redraw();
        return false;
    }
    DropIndex = int(d);
    int mx = X / (CellWidth / 2);
    if (mx % 2 != 0)
        ++mx;
    const int my = Y / CellHeight;
    if (mx != DropMarkerX || my != DropMarkerY) {
        DropMarkerX = mx;
        DropMarkerY = my;
        Redraw();
    }
    return true;
}

TStatus TVireldo::EndReorder()
{
    TStatus result;
    if (Reordering && DropIndex >= 0 && !IsFiltered() && VisibleItems.size() >= 2 && !Selection.empty()) {
        SortSelection();
        // The block of selected items, in display order, goes between the unselected items
        // before the drop point and those after it, wherever its members were.
        std::vector<TImageItem*> before, block, after;
        for (size_t i = 0; i < VisibleItems.size(); ++i) {
            TImageItem* item = VisibleItems[i];
            if (IsSelected(item))
                block.push_back(item);
            else if (int64_t(i) < DropIndex)
                before.push_back(item);
            else
                after.push_back(item);
        }
        if (!block.empty()) {
            VisibleItems = std::move(before);
            const size_t first = VisibleItems.size();
            VisibleItems.insert(VisibleItems.end(), block.begin(), block.end());
            VisibleItems.insert(VisibleItems.end(), after.begin(), after.end());
            Focused = Selection.front();
            FocusIndex = PositionOf(VisibleItems, Focused, int(first));
            RenumberItems();
            if (Viewer.AutoSaveOrder && (SortMode == smCustomFs || SortMode == smCustomXnView)) {
                TCustomSortType& order = SortMode == smCustomFs ? FsOrder : XnViewOrder;
                result = SaveCustomOrder(order);
                if (result)
                    ApplyCustomOrder(order);  // the keys follow the new file, so a later sort keeps it
            }
        }
    }
    Reordering = false;
    DropIndex = -1;
    Redraw();
    return result;
}
