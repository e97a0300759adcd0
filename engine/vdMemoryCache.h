// TMemoryCache: decoded images, most recently used first, up to a byte limit, so that going back
// and forth in the viewer does not decode again. Keys are item identities; whoever frees an item
// removes its entry (the core does it in its one removal routine). Each entry says what it holds
// (a picture fitted to a box, a picture as the viewer displayed it on a screen, or the whole
// picture), so that no reader takes a reduced copy for the whole picture. GUI thread only.
#pragma once
#include "TRect.h"

#include <cstdint>
#include <memory>
#include <vector>

class TBitmap32;
class TImageItem;

// What an entry's bitmap is.
enum class TCachedImageKind : uint8_t {
    // Fitted into a box (the preview's decode): possibly smaller than the picture.
    Fitted,
    // The viewer's picture as displayed on a screen of ShownOn's size (shrunk or enlarged).
    Displayed,
    // The whole picture at its own size.
    Whole,
};

struct TDecodedMemoryCacheItem {
    const TImageItem* Item = nullptr;
    // Shared with whoever shows it; nobody changes its pixels once stored.
    std::shared_ptr<TBitmap32> Bitmap;
    int64_t Size = 0;
    TCachedImageKind Kind = TCachedImageKind::Fitted;
    // Displayed: the screen size it was displayed on.
    TPoint ShownOn{0, 0};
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
    // The same, giving the entry (null on a miss).
    TDecodedMemoryCacheItem* Use(const TImageItem* item);
    // True when an entry was found and freed.
    bool Remove(const TImageItem* item);
    // Stores a copy; False for a null item or bitmap or an item that already has an entry.
    // Older entries are evicted until the copy fits; an image larger than the limit empties the
    // cache and is stored alone.
    bool Add(const TImageItem* item, const TBitmap32* bitmap, TCachedImageKind Kind = TCachedImageKind::Fitted,
             TPoint ShownOn = {0, 0});
    // The same without a copy: the entry shares bitmap, whose pixels must not change afterwards.
    bool AddShared(const TImageItem* item, std::shared_ptr<TBitmap32> bitmap, TCachedImageKind Kind,
                   TPoint ShownOn = {0, 0});
};
