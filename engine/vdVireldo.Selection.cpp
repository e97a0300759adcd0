// TVireldo: focus and selection, hit tests and pointer input on the grid, moving the focus,
// scrolling a cell into view, removing items, and dragging the selection to a new place.
#include "vdVireldo.h"
#include "vdFolderWatch.h"

#include "vdWatchJobs.h"

#include "vdDatabase.h"
#include "vdMemoryCache.h"
#include "vdPathIndex.h"
#include "vdPreviewLoader.h"
#include "vdThumbResidency.h"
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
    return grid_.layout_.CellIndexAt(X, Y, grid_.topRow_, int(visibleItems_.size()));
}

uint8_t TVireldo::HitPart(const TImageItem* Item, int X, int Y, bool CellRelative) const
{
    return grid_.layout_.HitPart(Item, X, Y, CellRelative);
}

void TVireldo::MouseMove(TShiftState /*Shift*/, int X, int Y)
{
    const int index = CellIndexAt(X, Y);
    TImageItem* item = index >= 0 ? visibleItems_[size_t(index)] : nullptr;
    const uint8_t part = item ? HitPart(item, X, Y, true) : uint8_t(hpNone);
    bool changed = false;
    if (part != selection_.hoverPart_) {
        selection_.hoverPart_ = part;
        changed = true;
    }
    if (item != selection_.hovered_) {
        selection_.hovered_ = item;
        changed = true;
    }
    if (OnHandCursor)
        OnHandCursor(selection_.hoverPart_ == hpRating || selection_.hoverPart_ == hpColor ||
                     selection_.hoverPart_ == hpTagBox);
    // Leaving the cells is a change too, so the hover tint does not stay behind.
    if (changed) {
        if (OnHoverItem)
            OnHoverItem();
        grid_.Redraw();
    }
}

void TVireldo::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    const TCheckOnReturn checkOnReturn{*this};
    const int index = CellIndexAt(X, Y);
    if (index < 0) {
        SelectIndex(-1, true, false);
        grid_.Redraw();
        return;
    }
    TImageItem* item = visibleItems_[size_t(index)];
    const bool selected = selection_.Contains(item);
    if (Button == TMouseButton::Right && selected)
        return;
    if (Shift & (ssShift | ssCtrl)) {
        if (Button != TMouseButton::Left)
            return;
        if (Shift & ssShift) {
            SelectRange(index);
            SelectionShown();
        } else if (selected) {
            std::erase(selection_.items_, item);
            if (selection_.items_.empty())
                SelectIndex(-1, true, false);
            else if (item == selection_.focused_)
                SelectIndex(-1, false, false);
            else
                SelectionShown();
        } else {
            SelectIndex(index, false, false);
        }
        SortSelection();
        return;
    }
    if (item == selection_.focused_)
        return;
    if (Button == TMouseButton::Middle)
        SelectIndex(index, false, false);
    else
        SelectIndex(index, !selected, false);
}

void TVireldo::SelectionShown()
{
    // A change of the selection that did not move the focus is shown and reported too.
    grid_.Redraw();
    if (OnSelectionChanged) {
        grid_.skipNextRepaint_ = true;
        OnSelectionChanged();
        grid_.skipNextRepaint_ = false;
    }
}

void TVireldo::SelectIndex(int Index, bool ClearSelection, bool Extend)
{
    const TCheckOnReturn checkOnReturn{*this};
    if (!viewerMode_ && ClearSelection && !Extend)
        selection_.items_.clear();
    // The animation of the old focus stops.
    preview_->FreeGif();
    if (Index < 0 || visibleItems_.empty()) {
        selection_.anchor_ = nullptr;
        selection_.focused_ = nullptr;
        selection_.focusIndex_ = -1;
        preview_->FreePreviewBitmap();
    } else {
        if (Extend) {
            if (!selection_.anchor_)
                selection_.anchor_ = selection_.focused_;
        } else {
            selection_.anchor_ = nullptr;
        }
        Index = std::min(Index, int(visibleItems_.size()) - 1);
        selection_.focused_ = visibleItems_[size_t(Index)];
        selection_.focusIndex_ = Index;
        selection_.focused_->DisplayIndex = Index;
        selection_.focused_->IsNew = false;
        if (Extend)
            SelectRange(Index);
        if (!selection_.Contains(selection_.focused_))
            selection_.items_.push_back(selection_.focused_);
        if (selection_.focused_->ImageID == 0 && ThumbCache && Db && Db->IsOpen()) {
            // A focused image is catalogued at once.
            try {
                ThumbCache->SaveThumbnail(*selection_.focused_, selection_.focused_->FolderID);
            } catch (const std::exception&) {
                NoteError(TError::FromCurrentException(QStringLiteral("Cataloguing the focused image failed")));
            }
        }
        if (!viewerMode_ && !ScrollIntoView(selection_.focused_))
            grid_.Redraw();
    }
    if (OnSelectionChanged) {
        if (selection_.focused_ && selection_.focused_->ImageID != 0 && Db && Db->IsOpen()) {
            try {
                Db->RefreshImageTags(*selection_.focused_);
            } catch (const std::exception&) {
                NoteError(
                    TError::FromCurrentException(QStringLiteral("Reading the focused image's categories failed")));
            }
        }
        grid_.skipNextRepaint_ = true;
        OnSelectionChanged();
        grid_.skipNextRepaint_ = false;
    }
    if (Index >= 0 && selection_.focused_ && !visibleItems_.empty()) {
        // The window may take over the loading; by default the core loads.
        if (viewerMode_) {
            if (OnViewerLoad)
                OnViewerLoad(selection_.focused_);
            else
                ViewerLoad(selection_.focused_, true);
        } else if (OnPreviewLoad) {
            OnPreviewLoad(true);
        } else {
            PreviewLoad(true);
        }
    }
}

void TVireldo::SelectRange(int Index)
{
    const TCheckOnReturn checkOnReturn{*this};
    if (selection_.items_.empty() || visibleItems_.empty())
        return;
    if (!selection_.anchor_)
        selection_.anchor_ = selection_.focused_;
    if (!selection_.anchor_)
        return;
    const int anchor = PositionOf(visibleItems_, selection_.anchor_, selection_.anchor_->DisplayIndex);
    if (anchor < 0)
        return;
    const int last = int(visibleItems_.size()) - 1;
    const int from = std::clamp(std::min(Index, anchor), 0, last);
    const int to = std::clamp(std::max(Index, anchor), 0, last);
    selection_.items_.assign(visibleItems_.begin() + from, visibleItems_.begin() + to + 1);
    SortSelection();
}

void TVireldo::SelectByID(int ImageID, bool ClearSelection)
{
    if (ImageID == 0)
        return;
    for (size_t i = 0; i < visibleItems_.size(); ++i)
        if (visibleItems_[i]->ImageID == ImageID) {
            SelectIndex(int(i), ClearSelection, false);
            return;
        }
}

bool TVireldo::ScrollIntoView(const TImageItem* Item)
{
    const int position = PositionOf(visibleItems_, Item, Item ? Item->DisplayIndex : -1);
    const int top = grid_.layout_.TopRowShowing(position, grid_.topRow_);
    if (top == grid_.topRow_)
        return false;
    grid_.topRow_ = top;
    grid_.Redraw();
    DoInfoChanged(TInfoKind::TopRow, grid_.topRow_);
    return true;
}

void TVireldo::MoveFocus(int Delta, bool Wrap, bool WithinSelection, bool Extend)
{
    const TCheckOnReturn checkOnReturn{*this};
    if (allItems_.empty())
        return;
    int target = -1;
    if (WithinSelection) {
        if (selection_.items_.empty() || !selection_.focused_ || selection_.focusIndex_ < 0)
            return;
        const int k = PositionOf(selection_.items_, selection_.focused_);
        if (k < 0)
            return;
        int next = Delta > 0 ? k + 1 : k - 1;
        if (next >= int(selection_.items_.size())) {
            if (!Wrap)
                return;
            next = 0;
        } else if (next < 0) {
            if (!Wrap)
                return;
            next = int(selection_.items_.size()) - 1;
        }
        target =
            PositionOf(visibleItems_, selection_.items_[size_t(next)], selection_.items_[size_t(next)]->DisplayIndex);
        if (target < 0)
            return;
    } else {
        if (!selection_.focused_ || selection_.focusIndex_ < 0)
            SelectIndex(0, true, false);
        if (selection_.focusIndex_ < 0 || visibleItems_.empty())
            return;
        const int64_t count = int64_t(visibleItems_.size());
        const bool wrap = Wrap && Viewer.Wraparound;
        int64_t t = int64_t(selection_.focusIndex_) + Delta;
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
    EnsureNumbered();
    std::stable_sort(selection_.items_.begin(), selection_.items_.end(),
                     [](const TImageItem* a, const TImageItem* b) { return a->DisplayIndex < b->DisplayIndex; });
}

void TVireldo::RenumberItems()
{
    numberingStale_ = false;
    for (size_t i = 0; i < visibleItems_.size(); ++i)
        visibleItems_[i]->DisplayIndex = int(i);
    selection_.focusIndex_ =
        selection_.focused_ ? PositionOf(visibleItems_, selection_.focused_, selection_.focused_->DisplayIndex) : -1;
    SortSelection();
}

void TVireldo::RenumberSoon()
{
    numberingStale_ = true;
    selection_.focusIndex_ = selection_.focused_ ? PositionOf(visibleItems_, selection_.focused_) : -1;
    if (renumberPosted_)
        return;
    renumberPosted_ = true;
    poster_->Post([this] {
        renumberPosted_ = false;
        EnsureNumbered();
    });
}

void TVireldo::EnsureNumbered()
{
    if (numberingStale_)
        RenumberItems();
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
        if (selection_.Contains(gone)) {
            selection_.items_.clear();
            selection_.focused_ = nullptr;
            selection_.focusIndex_ = -1;
        }
        if (selection_.focused_ == gone) {
            selection_.focused_ = nullptr;
            selection_.focusIndex_ = -1;
        }
        if (selection_.anchor_ == gone)
            selection_.anchor_ = nullptr;
        if (selection_.hovered_ == gone) {
            selection_.hovered_ = nullptr;
            selection_.hoverPart_ = hpNone;
        }
        // Its sort group loses it; a group that starts with it starts with its next member.
        if (gone->GroupIndex >= 0) {
            const int position = PositionOf(visibleItems_, gone, gone->DisplayIndex);
            for (auto g = groups_.begin(); g != groups_.end(); ++g) {
                TSortGroup& group = **g;
                if (!group.FirstItem || group.FirstItem->GroupIndex != gone->GroupIndex)
                    continue;
                --group.Count;
                if (group.FirstItem == gone) {
                    group.FirstItem = nullptr;
                    for (size_t i = position < 0 ? visibleItems_.size() : size_t(position) + 1;
                         i < visibleItems_.size(); ++i)
                        if (visibleItems_[i]->GroupIndex == gone->GroupIndex) {
                            group.FirstItem = visibleItems_[i];
                            break;
                        }
                }
                if (group.Count <= 0 || !group.FirstItem)
                    groups_.erase(g);
                break;
            }
        }
        std::erase_if(groups_, [&](const std::unique_ptr<TSortGroup>& g) { return g->FirstItem == gone; });
        std::erase(visibleItems_, gone);
        std::erase(saveQueue_, gone);
        std::erase(fileOps_.removed_, gone);
        std::erase_if(grid_.thumbReads_, [&](const TThumbGrid::TThumbRead& r) { return r.Item == gone; });
        if (MemCache)
            MemCache->Remove(gone);
        ThumbResidency->Forget(gone);
        folderWatch_->ForgetItem(gone);
        scheduler_->Forget(gone);
    }
    if (owned == allItems_.end())
        return nullptr;
    if (OnItemFreed)
        OnItemFreed(owned->get());
    pathIndex_->Remove(owned->get(), (*owned)->FileName);
    allItems_.erase(owned);
    return victim;
}

void TVireldo::RemoveItem(TImageItem* Item)
{
    const TCheckOnReturn checkOnReturn{*this};
    if (!Item)
        return;
    DropItem(Item);
    RenumberItems();
    grid_.Redraw();
    if (OnSelectionChanged)
        OnSelectionChanged();
}

void TVireldo::RemoveItems(const std::vector<TImageItem*>& List)
{
    const TCheckOnReturn checkOnReturn{*this};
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
    grid_.Redraw();
    if (OnSelectionChanged)
        OnSelectionChanged();
}

void TVireldo::BeginReorder(int /*X*/, int /*Y*/)
{
    if (selection_.focused_ && !IsFiltered()) {
        grid_.reordering_ = true;
        grid_.dropIndex_ = -1;
    }
}

bool TVireldo::ReorderDragOver(int X, int Y)
{
    if (!grid_.reordering_)
        return false;
    EnsureNumbered();
    const int64_t count = int64_t(visibleItems_.size());
    const TGridGeometry::TDropPoint point = grid_.layout_.DropPointAt(X, Y, grid_.topRow_);
    const int64_t d = point.Index;
    bool refused = d < 0 || d > count || selection_.items_.empty() || d == selection_.focusIndex_ ||
                   d == int64_t(selection_.focusIndex_) + 1;
    if (!refused) {
        int last = -1;
        for (const TImageItem* s : selection_.items_) {
            refused = refused || d == s->DisplayIndex;
            last = std::max(last, s->DisplayIndex);
        }
        refused = refused || d == int64_t(last) + 1;
    }
    if (refused) {
        const bool shown = grid_.dropIndex_ >= 0 || grid_.dropMarkerX_ >= 0;
        grid_.dropIndex_ = -1;
        grid_.dropMarkerX_ = -1;
        if (shown)
            grid_.Redraw();
        return false;
    }
    grid_.dropIndex_ = int(d);
    if (point.MarkerX != grid_.dropMarkerX_ || point.MarkerY != grid_.dropMarkerY_) {
        grid_.dropMarkerX_ = point.MarkerX;
        grid_.dropMarkerY_ = point.MarkerY;
        grid_.Redraw();
    }
    return true;
}

void TVireldo::ClearDropMarker()
{
    const bool shown = grid_.dropIndex_ >= 0 || grid_.dropMarkerX_ >= 0;
    grid_.dropIndex_ = -1;
    grid_.dropMarkerX_ = -1;
    if (shown)
        grid_.Redraw();
}

TStatus TVireldo::EndReorder()
{
    const TCheckOnReturn checkOnReturn{*this};
    TStatus result;
    if (grid_.reordering_ && grid_.dropIndex_ >= 0 && !IsFiltered() && visibleItems_.size() >= 2 &&
        !selection_.items_.empty()) {
        SortSelection();
        // The block of selected items, in display order, goes between the unselected items
        // before the drop point and those after it, wherever its members were.
        std::vector<TImageItem*> before, block, after;
        for (size_t i = 0; i < visibleItems_.size(); ++i) {
            TImageItem* item = visibleItems_[i];
            if (selection_.Contains(item))
                block.push_back(item);
            else if (int64_t(i) < grid_.dropIndex_)
                before.push_back(item);
            else
                after.push_back(item);
        }
        if (!block.empty()) {
            visibleItems_ = std::move(before);
            const size_t first = visibleItems_.size();
            visibleItems_.insert(visibleItems_.end(), block.begin(), block.end());
            visibleItems_.insert(visibleItems_.end(), after.begin(), after.end());
            selection_.focused_ = selection_.items_.front();
            selection_.focusIndex_ = PositionOf(visibleItems_, selection_.focused_, int(first));
            RenumberItems();
            if (Viewer.AutoSaveOrder && (sortMode_ == smCustomFs || sortMode_ == smCustomXnView)) {
                TCustomSortType& order = sortMode_ == smCustomFs ? fsOrder_ : xnViewOrder_;
                result = SaveCustomOrder(order);
                if (result)
                    ApplyCustomOrder(order); // the keys follow the new file, so a later sort keeps it
            }
        }
    }
    grid_.reordering_ = false;
    grid_.dropIndex_ = -1;
    grid_.Redraw();
    return result;
}
