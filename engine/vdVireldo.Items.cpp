// TVireldo: single items of the view: made from catalogue rows, stored thumbnails, adding,
// highlights, the name filter, dropping one from the catalogue, re-reading its file data and the
// folder IDs of items.
#include "vdVireldo.h"
#include "vdViewSort.h"
#include "TBitmap32.h"
#include "vdThumbWorkers.h"
#include "vdThumbResidency.h"
#include "vdDisposer.h"
#include "vdFolderLoad.h"

#include "DifferenceHash.h"
#include "FileQueries.h"
#include "vdDatabase.h"
#include "vdPathIndex.h"
#include "vdPreviewLoader.h"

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

// Puts the load state back when a step ends, also by an exception.
class TLoadStateGuard {
public:
    TLoadStateGuard(TVireldo& Core, int Final) : core_(Core), final_(Final) {}
    ~TLoadStateGuard()
    {
        if (core_.LoadState() != final_)
            core_.SetLoadState(final_);
    }

private:
    TVireldo& core_;
    int final_;
};

} // namespace

std::unique_ptr<TImageItem> TVireldo::ItemByID(int ImageID)
{
    if (!Db)
        return nullptr;
    TResult<std::unique_ptr<TImageItem>> read = Db->LoadImageItemByID(ImageID, false);
    if (!read) {
        NoteError(read.Error());
        return nullptr;
    }
    std::unique_ptr<TImageItem> item = std::move(read).Value();
    if (!item)
        return nullptr;
    // A stored thumbnail that is missing, unreadable or older than the file is made again.
    item->NeedsThumb = !LoadThumbFromDB(*item) || Db->CheckFileChanged(*item);
    return item;
}

bool TVireldo::LoadThumbFromDB(const TImageItem& Item)
{
    TImageItem* own = Own(&Item);
    return own && LoadThumbFromDB(*own);
}

bool TVireldo::LoadThumbFromDB(TImageItem& Item)
{
    if (!Db || !Db->IsOpen())
        return false;
    const TResult<bool> read = Db->ReadStoredThumbnail(Item);
    if (!read)
        lastError_ = read.Error().Reworded(QStringLiteral("Reading the stored thumbnail failed"));
    const bool ok = read && read.Value();
    // A missing or unreadable stored thumbnail is made again from the file.
    if (!ok && Item.ImageID != 0)
        workers_->RequestRegenerate(&Item);
    return ok;
}

void TVireldo::AddItem(std::unique_ptr<TImageItem> Item)
{
    const TCheckOnReturn checkOnReturn{*this};
    AddItemInternal(std::move(Item), false);
}

void TVireldo::AddCataloguedItems(std::vector<std::unique_ptr<TImageItem>> Items)
{
    allItems_.reserve(allItems_.size() + Items.size());
    visibleItems_.reserve(visibleItems_.size() + Items.size());
    for (std::unique_ptr<TImageItem>& item : Items)
        AddItemInternal(std::move(item), true);
}

void TVireldo::AddItemInternal(std::unique_ptr<TImageItem> Item, bool CategoriesKnown)
{
    if (!Item)
        return;
    TImageItem* item = Item.get();
    allItems_.push_back(std::move(Item));
    pathIndex_->Add(item);
    visibleItems_.push_back(item);
    item->CategoriesNotLoaded = true;
    // A file that could not be read and was then replaced by a readable one.
    if (!unreadable_.isEmpty())
        unreadable_.removeOne(item->Name);
    if (item->ImageID != 0) {
        if (!CategoriesKnown && !item->HasCategories && Db) {
            // Unread, the item's categories are read when it is shown or searched.
            if (TResult<bool> has = Db->ImageHasCategories(item->ImageID))
                item->HasCategories = has.Value();
            else
                NoteError(has.Error());
        }
        if (item->Hash == 0)
            item->Hash = item->HasThumbnail() ? ComputeDHash(item->Thumbnail.get()) : 0;
    }
    UpdateHighlight(*item);
    DoInfoChanged(TInfoKind::ItemAdded, item->ImageID);
}

void TVireldo::UpdateHighlight(TImageItem& Item) const
{
    Item.Highlighted = (hlAnimated_ && Item.Animated) || (hlUncategorized_ && !Item.HasCategories) ||
                       (hlUnrated_ && Item.Rating == 0) || (hlInvalidExt_ && !Item.ExtensionMatches);
}

void TVireldo::UpdateHighlights()
{
    for (TImageItem* item : visibleItems_)
        UpdateHighlight(*item);
    grid_.Redraw();
}

void TVireldo::ApplyNameFilter(const QString& Text)
{
    const TCheckOnReturn checkOnReturn{*this};
    {
        TLoadStateGuard guard(*this, lsIdle);
        SetLoadState(lsBusy);
        visibleItems_.clear();
        for (const auto& item : allItems_) {
            if (Text.isEmpty())
                item->MatchesNameFilter = true;
            if (Text.isEmpty() || item->MatchNameFilter(Text))
                visibleItems_.push_back(item.get());
        }
        // Selected items that are filtered out leave the selection.
        selection_.Deselect([](const TImageItem& s) { return !s.MatchesNameFilter; });
        grid_.SetTopRow(0);
        SetLoadState(lsIdle);
        sorting_->Sort();
        SetLoadState(lsBusy);
        if (selection_.Focused()) {
            auto it = std::find(visibleItems_.begin(), visibleItems_.end(), selection_.Focused());
            selection_.SelectIndex(it == visibleItems_.end() ? -1 : int(it - visibleItems_.begin()), true, false);
        }
        grid_.Redraw();
        if (events_.OnListChanged)
            events_.OnListChanged();
    }
    folderLoad_->RunPending();
}

bool TVireldo::RefreshFileInfo(TImageItem* Item, bool Force, int Width, int Height)
{
    if (!Item)
        return false;
    Force = Force || Item->Modified == 0 || Item->Width == 0 || Item->Height == 0;
    if (Force) {
        int64_t size = 0;
        TDateTime created = 0, modified = 0;
        if (GetFileSizeAndTimes(Item->FileName, size, created, modified)) {
            Item->Size = size;
            Item->Created = created;
            Item->Modified = modified;
        }
        if (Item->Width == 0)
            Item->Width = Width;
        if (Item->Height == 0)
            Item->Height = Height;
    }
    return Force;
}

void TVireldo::DeleteFromCatalogue(TImageItem*& Item)
{
    if (!Item)
        return;
    // The item leaves the view even when its rows stay; the user hears why.
    if (Db && Db->IsOpen())
        if (TStatus dropped = Db->DeleteImage(Item); !dropped)
            ReportFailure(dropped.Error().Reworded(
                QStringLiteral("The catalogue entry of %1 could not be removed.").arg(Item->Name)));
    if (Item == selection_.Focused())
        preview_->FreeGif();
    RemoveItems({Item});
    Item = nullptr;
}

TImageItem* TVireldo::Own(const TImageItem* Item, TCoreItemsKey) const { return pathIndex_->Held(Item); }

std::vector<TImageItem*> TVireldo::OwnItems(std::span<const TImageItem* const> Items, TCoreItemsKey) const
{
    std::vector<TImageItem*> own;
    own.reserve(Items.size());
    for (const TImageItem* item : Items)
        if (TImageItem* held = Own(item))
            own.push_back(held);
    return own;
}

const TImageItem* TVireldo::FindViewItem(const QString& FileName) const
{
    if (FileName.isEmpty())
        return nullptr;
    bool several = false;
    TImageItem* item = pathIndex_->Find(FileName, &several);
    if (!several)
        return item;
    // Which of the items sharing the path counts is the view's order.
    for (const auto& own : allItems_)
        if (own->FileName == FileName)
            return own.get();
    return nullptr;
}

void TVireldo::ItemPathChanged(TImageItem& Item, const QString& OldPath)
{
    const TCheckOnReturn checkOnReturn{*this};
    pathIndex_->Rename(&Item, OldPath);
    if (&Item == selection_.Focused() && events_.OnFocusedPathChanged)
        events_.OnFocusedPathChanged(Item);
}

TImageItem* TVireldo::ItemWithPath(const QString& Path) const
{
    bool several = false;
    TImageItem* item = pathIndex_->Find(Path, &several);
    if (!several)
        return item;
    // Items sharing a path (a query view): the one the view shows last.
    if (TImageItem* visible = LastWithPath(visibleItems_, Path))
        return visible;
    return LastWithPath(allItems_, Path);
}

void TVireldo::NoteThumbnailHeld(TImageItem& Item)
{
    if (!Item.Thumbnail) {
        ThumbResidency->Forget(&Item);
        return;
    }
    ThumbResidency->Touch(&Item, int64_t(Item.Thumbnail->Width()) * Item.Thumbnail->Height() * 4);
    TrimThumbnails();
}

void TVireldo::TrimThumbnails()
{
    if (ThumbResidency->UsedBytes() <= ThumbResidency->MaxBytes())
        return;
    // Only what the thumbnail database holds may go: a thumbnail not stored yet would be lost.
    const auto stored = [](const TImageItem* Item) { return Item->ImageID != 0 && !Item->ThumbModified; };
    // Freed off the window's thread: most were allocated by a worker, and freeing them here
    // would wait for that worker's allocator lock.
    std::vector<std::unique_ptr<TBitmap32>> gone;
    for (TImageItem* item : ThumbResidency->TakeOverflow(stored))
        if (item->Thumbnail)
            gone.push_back(std::move(item->Thumbnail));
    if (!gone.empty())
        disposer_->Free(std::make_shared<std::vector<std::unique_ptr<TBitmap32>>>(std::move(gone)));
}

void TVireldo::WriterReportReady() { workers_->WriterReportReady(); }

void TVireldo::ThumbnailsWritten(TWriterReport& Report) { workers_->ThumbnailsWritten(Report); }

TResult<int> TVireldo::EnsureFolderID(TImageItem& Item)
{
    // An item that has its folder keeps it.
    if (Item.FolderID != 0 || !Db || !Db->IsOpen())
        return Item.FolderID;
    // Always the item's own folder: the open folder of a view may not be where the item lies
    // (a query view keeps the last folder), and a row under the wrong folder would point at a
    // file that is not there. CurrentFolder is left alone: it names a folder the user opened.
    const QString own = Item.GetFolder();
    const QString folder = own.isEmpty() && !MixedFolders ? CurrentFolder : own;
    if (folder.isEmpty())
        return 0;
    // The writer is making this folder's row: it is taken from there, never made twice.
    if (folderLoad_->AwaitsFolder(folder))
        Db->AwaitWriter();
    TResult<int> id = Db->GetOrCreateFolderID(folder);
    if (!id)
        return id;
    Item.FolderID = id.Value();
    return Item.FolderID;
}
