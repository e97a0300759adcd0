// TVireldo: focus and selection, hit tests and pointer input on the grid, moving the focus,
// scrolling a cell into view, removing items, and dragging the selection to a new place.
#include "vdVireldo.h"
#include "vdViewSort.h"
#include "vdItemPosition.h"
#include "vdFolderWatch.h"
#include "vdThumbWorkers.h"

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

void TVireldo::ClearMemoryCache(bool /*ClearPreview*/, bool ClearFullscreen)
{
    if (ClearFullscreen && MemCache)
        MemCache->Clear();
}

void TVireldo::RenumberItems()
{
    numberingStale_ = false;
    for (size_t i = 0; i < visibleItems_.size(); ++i)
        visibleItems_[i]->DisplayIndex = int(i);
    selection_.FocusMoved(selection_.Focused() ? selection_.Focused()->DisplayIndex : -1);
    selection_.SortSelection();
}

void TVireldo::RenumberSoon()
{
    numberingStale_ = true;
    selection_.FocusMoved(-1);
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
        selection_.Forget(gone, true);
        // Its sort group loses it; a group that starts with it starts with its next member.
        sorting_->Forget(gone);
        std::erase(visibleItems_, gone);
        workers_->Forget(gone);
        fileOps_.Forget(gone);
        grid_.Forget(gone);
        if (MemCache)
            MemCache->Remove(gone);
        ThumbResidency->Forget(gone);
        folderWatch_->ForgetItem(gone);
        scheduler_->Forget(gone);
    }
    if (owned == allItems_.end())
        return nullptr;
    if (events_.OnItemFreed)
        events_.OnItemFreed(owned->get());
    pathIndex_->Remove(owned->get(), (*owned)->FileName);
    allItems_.erase(owned);
    return victim;
}

void TVireldo::RemoveItem(const TImageItem* Item)
{
    if (TImageItem* own = Own(Item))
        RemoveItem(own);
}

void TVireldo::RemoveItem(TImageItem* Item)
{
    const TCheckOnReturn checkOnReturn{*this};
    if (!Item)
        return;
    DropItem(Item);
    RenumberItems();
    grid_.Redraw();
    if (events_.OnSelectionChanged)
        events_.OnSelectionChanged();
}

void TVireldo::RemoveItems(std::span<const TImageItem* const> List) { RemoveItems(OwnItems(List)); }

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
    if (events_.OnSelectionChanged)
        events_.OnSelectionChanged();
}
