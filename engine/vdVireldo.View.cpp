// TVireldo: the simplest sorting, repainting, selection and watch steps the engine needs; the
// grid, sorting and selection units give the full versions.
#include "vdVireldo.h"

#include "vdDatabase.h"
#include "vdMemoryCache.h"

#include <algorithm>

void TVireldo::SetSortMode(int Mode, bool Save, bool Force)
{
    // Computed before the assignment below, because afterwards Mode would always equal SortMode; a
    // mode outside 1..17 never counts as a change.
    const bool changed = Mode >= 1 && Mode <= 17 && Mode != SortMode;
    if (Mode >= 1 && Mode <= 17)
        SortMode = uint8_t(Mode);
    // Saving still happens for an out-of-range Mode and then stores the current SortMode;
    // Descending stores it negated, so mode 3 is saved as -3.
    if (Save && Db && Db->CurrentFolderID != 0)
        Db->SetFolderSortMode(Db->CurrentFolderID, Descending ? -int(SortMode) : int(SortMode));
    if (changed)
        DoInfoChanged(icSortMode, SortMode);
    // Force re-sorts even when the mode is unchanged or out of range.
    if (changed || Force)
        Sort();
}

void TVireldo::Sort()
{
    // While busy the sort is skipped, so DisplayIndex and FocusIndex keep their old values.
    if (Busy())
        return;
    // By file name, ignoring case, then exactly.
    std::stable_sort(VisibleItems.begin(), VisibleItems.end(), [](const TImageItem* a, const TImageItem* b) {
        const int c = a->Name.compare(b->Name, Qt::CaseInsensitive);
        // Names equal apart from case fall back to the exact comparison, so "A.jpg" sorts before
        // "a.jpg" and the order never depends on input order.
        return c != 0 ? c < 0 : a->Name < b->Name;
    });
    for (size_t i = 0; i < VisibleItems.size(); ++i)
        VisibleItems[i]->DisplayIndex = int(i);
    // The focused item's position is looked up again after sorting; it stays -1 when that item is
    // no longer visible.
    FocusIndex = -1;
    if (Focused) {
        auto it = std::find(VisibleItems.begin(), VisibleItems.end(), Focused);
        if (it != VisibleItems.end())
            FocusIndex = int(it - VisibleItems.begin());
    }
    Redraw();
}

void TVireldo::Redraw()
{
    // Swallows exactly one repaint request and then clears itself.
    if (SkipNextRepaint) {
        SkipNextRepaint = false;
        return;
    }
    ++RepaintRequests;
    if (OnRepaintRequest)
        OnRepaintRequest();
}

void TVireldo::RepaintThumbs()
{
    if (Painting)
        return;
    Painting = true;
    try {
        Redraw();
    } catch (...) {
        // Resetting the flag before rethrowing keeps a failed repaint from blocking every later
        // one.
        Painting = false;
        throw;
    }
    Painting = false;
}

void TVireldo::SelectIndex(int Index, bool ClearSelection, bool Extend)
{
    if (ClearSelection)
        Selection.clear();
    if (Index >= 0 && size_t(Index) < VisibleItems.size()) {
        Focused = VisibleItems[size_t(Index)];
        FocusIndex = Index;
        if (!Extend || !Anchor)
            Anchor = Focused;
        // Keeps each item in Selection at most once.
        if (std::find(Selection.begin(), Selection.end(), Focused) == Selection.end())
            Selection.push_back(Focused);
    } else {
        // An out-of-range index drops only the focus; the selection is kept unless ClearSelection
        // emptied it.
        Focused = nullptr;
        FocusIndex = -1;
    }
    if (OnSelectionChanged)
        OnSelectionChanged();
}

void TVireldo::SelectByID(int ImageID, bool ClearSelection)
{
    for (size_t i = 0; i < VisibleItems.size(); ++i)
        if (VisibleItems[i]->ImageID == ImageID) {
            SelectIndex(int(i), ClearSelection, false);
            // Only the first visible item with that ID is selected; with no match nothing changes
            // and no callback fires.
            return;
        }
}

void TVireldo::MouseMove(int X, int Y)
{
    // Outside the grid nothing is hovered.
    if ((X < 0 || Y < 0) && Hovered) {
        Hovered = nullptr;
        HoverPart = 0;
        if (OnHoverItem)
            OnHoverItem();
    }
}

void TVireldo::EndReorder() {}

void TVireldo::ReloadThumbStyles(const QString& /*FileName*/) {}

void TVireldo::LoadCustomOrders() {}

void TVireldo::ClearMemoryCache()
{
    if (MemCache)
        MemCache->Clear();
}

void TVireldo::StopWatching()
{
    WatchActive = false;
}

void TVireldo::StartWatching(const QString& Folder)
{
    WatchFolder = Folder;
    WatchActive = !Folder.isEmpty();
}
