// TThumbMemory: stored thumbnails read into items, and the byte limit of those held.
#include "vdThumbMemory.h"
#include "vdCoreParts.h"

#include "vdDisposer.h"
#include "vdThumbWorkers.h"
#include "vdVireldo.h"

#include "TBitmap32.h"
#include "vdDatabase.h"
#include "vdThumbResidency.h"

TThumbMemory::TThumbMemory(TVireldo& Core)
    : core_(Core), residency_(std::make_unique<TThumbResidency>(kThumbMemoryBytes))
{}

TThumbMemory::~TThumbMemory() = default;

bool TThumbMemory::LoadThumbFromDB(const TImageItem& Item)
{
    TImageItem* own = core_.Own(&Item, {});
    return own && LoadThumbFromDB(*own);
}

bool TThumbMemory::LoadThumbFromDB(TImageItem& Item)
{
    if (!core_.Db || !core_.Db->IsOpen())
        return false;
    const TResult<bool> read = core_.Db->ReadStoredThumbnail(Item);
    if (!read)
        core_.Errors().NoteError(read.Error().Reworded(QStringLiteral("Reading the stored thumbnail failed")));
    const bool ok = read && read.Value();
    // A missing or unreadable stored thumbnail is made again from the file.
    if (!ok && Item.ImageID != 0)
        core_.Workers().RequestRegenerate(&Item);
    return ok;
}

void TThumbMemory::NoteThumbnailHeld(TImageItem& Item)
{
    if (!Item.Thumbnail) {
        residency_->Forget(&Item);
        return;
    }
    residency_->Touch(&Item, int64_t(Item.Thumbnail->Width()) * Item.Thumbnail->Height() * 4);
    TrimThumbnails();
}

void TThumbMemory::TrimThumbnails()
{
    if (residency_->UsedBytes() <= residency_->MaxBytes())
        return;
    // Only what the thumbnail database holds may go: a thumbnail not stored yet would be lost.
    const auto stored = [](const TImageItem* Item) { return Item->ImageID != 0 && !Item->ThumbModified; };
    // Freed off the window's thread: most were allocated by a worker, and freeing them here
    // would wait for that worker's allocator lock.
    std::vector<std::unique_ptr<TBitmap32>> gone;
    for (TImageItem* item : residency_->TakeOverflow(stored))
        if (item->Thumbnail)
            gone.push_back(std::move(item->Thumbnail));
    if (!gone.empty())
        core_.parts_->disposer_->Free(std::make_shared<std::vector<std::unique_ptr<TBitmap32>>>(std::move(gone)));
}
