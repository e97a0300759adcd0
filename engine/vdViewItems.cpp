// TViewItems: items joining and leaving the view, the path index and the display numbers.
#include "vdViewItems.h"
#include "vdCoreParts.h"

#include "vdFileOpsBatch.h"
#include "vdFolderWatch.h"
#include "vdThumbWorkers.h"
#include "vdViewSort.h"
#include "vdVireldo.h"

#include "DifferenceHash.h"
#include "vdDatabase.h"
#include "vdMemoryCache.h"
#include "vdPathIndex.h"
#include "vdThumbResidency.h"

#include <algorithm>

namespace {

template <typename List> TImageItem* LastWithPath(const List& Items, const QString& Path)
{
    for (auto it = Items.rbegin(); it != Items.rend(); ++it) {
        TImageItem* item = &**it;
        if (item->FileName == Path)
            return item;
    }
    return nullptr;
}

} // namespace

TViewItems::TViewItems(TVireldo& Core) : core_(Core), pathIndex_(std::make_unique<TPathIndex>()) {}

TViewItems::~TViewItems() = default;

void TViewItems::AddItem(std::unique_ptr<TImageItem> Item)
{
    const TCheckOnReturn checkOnReturn{core_};
    AddItemInternal(std::move(Item), false);
}

void TViewItems::AddHiddenItem(std::unique_ptr<TImageItem> Item)
{
    const TCheckOnReturn checkOnReturn{core_};
    AddItemInternal(std::move(Item), false, false);
}

void TViewItems::AddCataloguedItems(std::vector<std::unique_ptr<TImageItem>> Items)
{
    core_.parts_->allItems_.reserve(core_.parts_->allItems_.size() + Items.size());
    core_.parts_->visibleItems_.reserve(core_.parts_->visibleItems_.size() + Items.size());
    for (std::unique_ptr<TImageItem>& item : Items)
        AddItemInternal(std::move(item), true);
}

void TViewItems::AddItemInternal(std::unique_ptr<TImageItem> Item, bool CategoriesKnown, bool Shown)
{
    if (!Item)
        return;
    TVireldo& c = core_;
    TImageItem* item = Item.get();
    c.parts_->allItems_.push_back(std::move(Item));
    pathIndex_->Add(item);
    item->CategoriesNotLoaded = true;
    item->OutOfView = !Shown;
    // A hidden item (a script's fetch) says nothing about the open folder's unreadable files.
    if (Shown) {
        c.parts_->visibleItems_.push_back(item);
        // A file that could not be read and was then replaced by a readable one.
        if (!c.parts_->unreadable_.isEmpty())
            c.parts_->unreadable_.removeOne(item->Name);
    }
    if (item->ImageID != 0) {
        if (!CategoriesKnown && !item->HasCategories && c.Db) {
            // Unread, the item's categories are read when it is shown or searched.
            if (TResult<bool> has = c.Db->ImageHasCategories(item->ImageID))
                item->HasCategories = has.Value();
            else
                c.parts_->errors_->NoteError(has.Error());
        }
        if (item->Hash == 0)
            item->Hash = item->HasThumbnail() ? ComputeDHash(item->Thumbnail.get()) : 0;
    }
    c.parts_->highlights_.Update(*item);
    c.DoInfoChanged(TInfoKind::ItemAdded, item->ImageID);
}

void TViewItems::RenumberItems()
{
    TVireldo& c = core_;
    numberingStale_ = false;
    for (size_t i = 0; i < c.parts_->visibleItems_.size(); ++i)
        c.parts_->visibleItems_[i]->DisplayIndex = int(i);
    c.parts_->selection_.FocusMoved(c.parts_->selection_.Focused() ? c.parts_->selection_.Focused()->DisplayIndex : -1);
    c.parts_->selection_.SortSelection();
}

void TViewItems::RenumberSoon()
{
    numberingStale_ = true;
    core_.parts_->selection_.FocusMoved(-1);
    if (renumberPosted_)
        return;
    renumberPosted_ = true;
    core_.parts_->poster_->Post([this] {
        renumberPosted_ = false;
        EnsureNumbered();
    });
}

void TViewItems::EnsureNumbered()
{
    if (numberingStale_)
        RenumberItems();
}

TImageItem* TViewItems::DropItem(TImageItem* Item)
{
    if (!Item)
        return nullptr;
    TVireldo& c = core_;
    auto& all = c.parts_->allItems_;
    // The object itself, or else the first catalogued item with its ImageID (an uncatalogued
    // item is matched only by itself).
    auto owned =
        std::find_if(all.begin(), all.end(), [&](const std::unique_ptr<TImageItem>& p) { return p.get() == Item; });
    if (owned == all.end() && Item->ImageID != 0)
        owned = std::find_if(all.begin(), all.end(),
                             [&](const std::unique_ptr<TImageItem>& p) { return p->ImageID == Item->ImageID; });
    TImageItem* victim = owned != all.end() ? owned->get() : Item;

    for (TImageItem* gone : {victim, Item != victim ? Item : nullptr}) {
        if (!gone)
            continue;
        c.parts_->selection_.Forget(gone, true);
        // Its sort group loses it; a group that starts with it starts with its next member.
        c.parts_->sorting_->Forget(gone);
        std::erase(c.parts_->visibleItems_, gone);
        c.parts_->workers_->Forget(gone);
        c.parts_->fileOps_.Forget(gone);
        c.parts_->grid_.Forget(gone);
        if (c.MemCache)
            c.MemCache->Remove(gone);
        c.Thumbs().Residency().Forget(gone);
        c.parts_->folderWatch_->ForgetItem(gone);
        c.parts_->scheduler_->Forget(gone);
    }
    if (owned == all.end())
        return nullptr;
    if (c.parts_->events_.OnItemFreed)
        c.parts_->events_.OnItemFreed(owned->get());
    pathIndex_->Remove(owned->get(), (*owned)->FileName);
    all.erase(owned);
    return victim;
}

void TViewItems::RemoveItem(const TImageItem* Item)
{
    if (TImageItem* own = core_.Own(Item, {}))
        RemoveItem(own);
}

void TViewItems::RemoveItem(TImageItem* Item)
{
    const TCheckOnReturn checkOnReturn{core_};
    if (!Item)
        return;
    DropItem(Item);
    RenumberItems();
    core_.parts_->grid_.Redraw();
    if (core_.parts_->events_.OnSelectionChanged)
        core_.parts_->events_.OnSelectionChanged();
}

void TViewItems::RemoveItems(std::span<const TImageItem* const> List) { RemoveItems(core_.OwnItems(List, {})); }

void TViewItems::RemoveItems(const std::vector<TImageItem*>& List)
{
    const TCheckOnReturn checkOnReturn{core_};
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
    core_.parts_->grid_.Redraw();
    if (core_.parts_->events_.OnSelectionChanged)
        core_.parts_->events_.OnSelectionChanged();
}

bool TViewItems::HoldsItem(const TImageItem* Item) const
{
    return std::any_of(core_.parts_->allItems_.begin(), core_.parts_->allItems_.end(),
                       [&](const std::unique_ptr<TImageItem>& p) { return p.get() == Item; });
}

const TImageItem* TViewItems::FindViewItem(const QString& FileName) const
{
    if (FileName.isEmpty())
        return nullptr;
    bool several = false;
    TImageItem* item = pathIndex_->Find(FileName, &several);
    if (!several)
        return item;
    // Which of the items sharing the path counts is the view's order.
    for (const auto& own : core_.parts_->allItems_)
        if (own->FileName == FileName)
            return own.get();
    return nullptr;
}

void TViewItems::ItemPathChanged(TImageItem& Item, const QString& OldPath)
{
    const TCheckOnReturn checkOnReturn{core_};
    pathIndex_->Rename(&Item, OldPath);
    if (&Item == core_.parts_->selection_.Focused() && core_.parts_->events_.OnFocusedPathChanged)
        core_.parts_->events_.OnFocusedPathChanged(Item);
}

TImageItem* TViewItems::ItemWithPath(const QString& Path) const
{
    bool several = false;
    TImageItem* item = pathIndex_->Find(Path, &several);
    if (!several)
        return item;
    // Items sharing a path (a query view): the one the view shows last.
    if (TImageItem* visible = LastWithPath(core_.parts_->visibleItems_, Path))
        return visible;
    return LastWithPath(core_.parts_->allItems_, Path);
}
