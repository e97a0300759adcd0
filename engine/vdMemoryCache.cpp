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
    bitmap = nullptr;
    for (size_t i = 0; i < Items.size(); ++i) {
        if (Items[i]->Item != item)
            continue;
        if (!Items[i]->Bitmap)
            return false;
        auto e = std::move(Items[i]);
        Items.erase(Items.begin() + i);
        bitmap = e->Bitmap.get();
        Items.insert(Items.begin(), std::move(e));
        return true;
    }
    return false;
}

bool TMemoryCache::Remove(const TImageItem* item)
{
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i]->Item == item) {
            UsedBytes -= Items[i]->Size;
            Items.erase(Items.begin() + i);
            if (UsedBytes < 0)
                UsedBytes = 0;
            return true;
        }
    return false;
}

bool TMemoryCache::Add(const TImageItem* item, const TBitmap32* bitmap)
{
    if (!item || !bitmap || Find(item))
        return false;
    const int64_t size = int64_t(bitmap->Width()) * bitmap->Height() * 4;
    while (!Items.empty() && UsedBytes + size > MaxBytes) {
        UsedBytes -= Items.back()->Size;
        Items.pop_back();
    }
    if (UsedBytes < 0)
        UsedBytes = 0;
    auto e = std::make_unique<TDecodedMemoryCacheItem>();
    e->Item = item;
    e->Bitmap = std::make_unique<TBitmap32>(*bitmap);
    e->Size = size;
    Items.insert(Items.begin(), std::move(e));
    UsedBytes += size;
    return true;
}
