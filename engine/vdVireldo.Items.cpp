// TVireldo: single items of the view: made from catalogue rows, stored thumbnails, adding,
// dropping one from the catalogue, re-reading its file data and the folder IDs of items.
#include "vdVireldo.h"
#include "vdCoreParts.h"
#include "vdViewItems.h"
#include "vdViewSort.h"
#include "TBitmap32.h"
#include "vdThumbWorkers.h"
#include "vdThumbMemory.h"
#include "vdDisposer.h"
#include "vdFolderLoad.h"

#include "DifferenceHash.h"
#include "FileQueries.h"
#include "vdDatabase.h"
#include "vdPathIndex.h"
#include "vdPreviewLoader.h"

std::unique_ptr<TImageItem> TVireldo::ItemByID(int ImageID)
{
    if (!Db)
        return nullptr;
    TResult<std::unique_ptr<TImageItem>> read = Db->LoadImageItemByID(ImageID, false);
    if (!read) {
        parts_->errors_->NoteError(read.Error());
        return nullptr;
    }
    std::unique_ptr<TImageItem> item = std::move(read).Value();
    if (!item)
        return nullptr;
    // A stored thumbnail that is missing, unreadable or older than the file is made again.
    item->NeedsThumb = !parts_->thumbs_->LoadThumbFromDB(*item) || Db->CheckFileChanged(*item);
    return item;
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
            parts_->errors_->ReportFailure(dropped.Error().Reworded(
                QStringLiteral("The catalogue entry of %1 could not be removed.").arg(Item->Name)));
    if (Item == parts_->selection_.Focused())
        parts_->preview_->FreeGif();
    parts_->viewItems_->RemoveItems(std::vector<TImageItem*>{Item});
    Item = nullptr;
}

TImageItem* TVireldo::Own(const TImageItem* Item, TCoreItemsKey) const
{
    return parts_->viewItems_->PathIndex().Held(Item);
}

std::vector<TImageItem*> TVireldo::OwnItems(std::span<const TImageItem* const> Items, TCoreItemsKey) const
{
    std::vector<TImageItem*> own;
    own.reserve(Items.size());
    for (const TImageItem* item : Items)
        if (TImageItem* held = Own(item, {}))
            own.push_back(held);
    return own;
}

TResult<int> TVireldo::EnsureFolderID(TImageItem& Item)
{
    // An item that has its folder keeps it.
    if (Item.FolderID != 0 || !Db || !Db->IsOpen())
        return Item.FolderID;
    // Always the item's own folder: the open folder of a view may not be where the item lies
    // (a query view keeps the last folder), and a row under the wrong folder would point at a
    // file that is not there. CurrentFolder is left alone: it names a folder the user opened.
    const QString own = Item.GetFolder();
    const QString folder =
        own.isEmpty() && !parts_->openFolder_.MixedFolders() ? parts_->openFolder_.CurrentFolder() : own;
    if (folder.isEmpty())
        return 0;
    // The writer is making this folder's row: it is taken from there, never made twice.
    if (parts_->folderLoad_->AwaitsFolder(folder))
        Db->AwaitWriter();
    TResult<int> id = Db->GetOrCreateFolderID(folder);
    if (!id)
        return id;
    Item.FolderID = id.Value();
    return Item.FolderID;
}
