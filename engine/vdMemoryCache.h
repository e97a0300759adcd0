// TMemoryCache: copies of decoded full-screen images, most recently used first, up to a byte
// limit, so that going back and forth in the viewer does not decode again. Keys are item
// identities; whoever frees an item removes its entry (the core does it in its one removal
// routine). GUI thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class TBitmap32;
class TImageItem;

struct TDecodedMemoryCacheItem {
    const TImageItem* Item = nullptr;
    std::unique_ptr<TBitmap32> Bitmap;
    int64_t Size = 0;
};

class TMemoryCache {
public:
    // MaxBytes is 64-bit, so limits of 2 GiB and more hold.
    explicit TMemoryCache(int64_t maxBytes);
    ~TMemoryCache();

    const int64_t MaxBytes;
    int64_t UsedBytes = 0;
    // Most recently used first.
    std::vector<std::unique_ptr<TDecodedMemoryCacheItem>> Items;

    void Clear();
    // The entry of item, or null; the order is not changed.
    TDecodedMemoryCacheItem* Find(const TImageItem* item) const;
    // On a hit, bitmap points at the entry's own bitmap (valid until the next change of the
    // cache) and the entry becomes the most recent.
    bool Get(const TImageItem* item, TBitmap32*& bitmap);
    // True when an entry was found and freed.
    bool Remove(const TImageItem* item);
    // Stores a copy; False for a null item or bitmap or an item that already has an entry.
    // Older entries are evicted until the copy fits; an image larger than the limit empties the
    // cache and is stored alone.
    bool Add(const TImageItem* item, const TBitmap32* bitmap);
};
