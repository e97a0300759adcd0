// TThumbResidency: which items hold their thumbnail bitmap in memory, least recently painted
// last, within a byte limit. Thumbnails that are stored in the thumbnail database may be dropped
// and read back when a cell needs them again, so a folder of any size keeps a bounded set in
// memory. GUI thread only.
//
// Holds: UsedBytes is the sum of the sizes of the entries; every entry is in both the list and
// the index. An item that leaves the core must be forgotten (the core's one removal routine).
#pragma once
#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

class TImageItem;

class TThumbResidency {
public:
    explicit TThumbResidency(int64_t MaxBytes) : maxBytes_(MaxBytes) {}

    int64_t MaxBytes() const { return maxBytes_; }
    int64_t UsedBytes() const { return usedBytes_; }
    size_t Count() const { return index_.size(); }
    bool Contains(const TImageItem* Item) const { return index_.count(Item) != 0; }

    // Records that Item holds a thumbnail of Bytes bytes and was just used (painted or made).
    void Touch(const TImageItem* Item, int64_t Bytes);
    // Item no longer holds its thumbnail, or leaves the core.
    void Forget(const TImageItem* Item);
    void Clear();

    // The least recently used items to drop, oldest first, until the rest fits the limit. An item
    // for which CanDrop says no (its thumbnail is not stored yet, it is on screen) is passed over
    // and stays. The returned items are forgotten already; the caller frees their thumbnails.
    template <typename CanDrop> std::vector<TImageItem*> TakeOverflow(CanDrop&& Check)
    {
        std::vector<TImageItem*> out;
        for (auto it = order_.end(); usedBytes_ > maxBytes_ && it != order_.begin();) {
            --it;
            if (!Check(static_cast<const TImageItem*>(it->Item)))
                continue;
            out.push_back(const_cast<TImageItem*>(it->Item));
            usedBytes_ -= it->Bytes;
            index_.erase(it->Item);
            it = order_.erase(it);
        }
        return out;
    }

private:
    struct TEntry {
        const TImageItem* Item;
        int64_t Bytes;
    };
    int64_t maxBytes_;
    int64_t usedBytes_ = 0;
    std::list<TEntry> order_; // most recent first
    std::unordered_map<const TImageItem*, std::list<TEntry>::iterator> index_;
};
