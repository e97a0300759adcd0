/*
 * Keeps decoded bitmaps in a vector ordered most recently used first, with UsedBytes counted at 4
 * bytes per pixel against MaxBytes. Every lookup scans the vector by item pointer. Use and Get
 * move a hit to the front; Find leaves the order alone. AddShared evicts entries from the back
 * until the new one fits or the cache is empty, then inserts at the front. Add copies the bitmap
 * and passes the copy to AddShared.
 */
#include "vdMemoryCache.h"

#include "TBitmap32.h"

TMemoryCache::TMemoryCache(int64_t maxBytes) : MaxBytes(maxBytes) {}

TMemoryCache::~TMemoryCache() = default;

void TMemoryCache::Clear()
{
    Items.clear();
    UsedBytes = 0;
}

TDecodedMemoryCacheItem* TMemoryCache::Find(const TImageItem* item) const
{
    for (const auto& e : Items)
        if (e->Item == item)
            return e.get();
    return nullptr;
}

bool TMemoryCache::Get(const TImageItem* item, TBitmap32*& bitmap)
{
    TDecodedMemoryCacheItem* e = Use(item);
    bitmap = e ? e->Bitmap.get() : nullptr;
    return bitmap != nullptr;
}

TDecodedMemoryCacheItem* TMemoryCache::Use(const TImageItem* item)
{
    for (size_t i = 0; i < Items.size(); ++i) {
        if (Items[i]->Item != item)
            continue;
        // An entry without a bitmap counts as a miss and keeps its place.
        if (!Items[i]->Bitmap)
            return nullptr;
        // The hit moves to the front by erase and insert, so the back always holds the least
        // recently used entry, which is evicted first.
        auto e = std::move(Items[i]);
        Items.erase(Items.begin() + i);
        Items.insert(Items.begin(), std::move(e));
        return Items.front().get();
    }
    return nullptr;
}

bool TMemoryCache::Remove(const TImageItem* item)
{
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i]->Item == item) {
            UsedBytes -= Items[i]->Size;
            Items.erase(Items.begin() + i);
            // The clamp keeps UsedBytes from going below zero.
            if (UsedBytes < 0)
                UsedBytes = 0;
            return true;
        }
    return false;
}

bool TMemoryCache::Add(const TImageItem* item, const TBitmap32* bitmap, TCachedImageKind Kind, TPoint ShownOn)
{
    // Checking for an existing entry before copying avoids copying a bitmap that AddShared would
    // refuse.
    if (!item || !bitmap || Find(item))
        return false;
    return AddShared(item, std::make_shared<TBitmap32>(*bitmap), Kind, ShownOn);
}

bool TMemoryCache::AddShared(const TImageItem* item, std::shared_ptr<TBitmap32> bitmap, TCachedImageKind Kind,
                             TPoint ShownOn)
{
    if (!item || !bitmap || Find(item))
        return false;
    // The product is taken in 64 bits: 40000x40000x4 is 6.4e9, which is beyond 32 bits. A
    // 1920x1080 bitmap counts 8,294,400 bytes.
    const int64_t size = int64_t(bitmap->Width()) * bitmap->Height() * 4;
    // With MaxBytes 100 MB, 95 MB used and 8 MB new, entries are dropped from the back until at
    // most 92 MB is used. A bitmap larger than MaxBytes empties the cache and is stored alone.
    while (!Items.empty() && UsedBytes + size > MaxBytes) {
        UsedBytes -= Items.back()->Size;
        Items.pop_back();
    }
    if (UsedBytes < 0)
        UsedBytes = 0;
    auto e = std::make_unique<TDecodedMemoryCacheItem>();
    e->Item = item;
    e->Bitmap = std::move(bitmap);
    e->Size = size;
    e->Kind = Kind;
    e->ShownOn = ShownOn;
    Items.insert(Items.begin(), std::move(e));
    UsedBytes += size;
    return true;
}
