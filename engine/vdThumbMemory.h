// TThumbMemory: the thumbnails the view's items hold in memory. A cell's thumbnail is read from
// the thumbnail database when it is painted and not held; what is held stays within a byte
// limit, the least recently painted stored ones dropped first (a thumbnail not stored yet is
// never dropped) and freed off the GUI thread. Owned by the core (TVireldo::Thumbs()); GUI thread
// only.
#pragma once
#include <cstdint>
#include <memory>

class TImageItem;
class TThumbResidency;
class TVireldo;

class TThumbMemory {
public:
    // Thumbnail bitmaps held in memory at most (about 1,500 cells of the default size): many
    // screens' worth, while a folder of any size stays bounded.
    static constexpr int64_t kThumbMemoryBytes = int64_t(192) << 20;

    explicit TThumbMemory(TVireldo& Core);
    ~TThumbMemory();
    TThumbMemory(const TThumbMemory&) = delete;
    TThumbMemory& operator=(const TThumbMemory&) = delete;

    // Which items hold their thumbnail bitmap, least recently painted last (vdThumbResidency.h).
    TThumbResidency& Residency() const { return *residency_; }
    // Reads the stored thumbnail and hash; a missing or unreadable one counts as missing and
    // asks for the thumbnail to be made again. False, asking nothing, when no catalogue is open.
    bool LoadThumbFromDB(TImageItem& Item);
    // The same for an item of the view held read-only; False for one the core does not hold.
    bool LoadThumbFromDB(const TImageItem& Item);
    // Records that Item holds its thumbnail now, then drops the least recently used stored ones
    // beyond the limit.
    void NoteThumbnailHeld(TImageItem& Item);
    // Drops the least recently used stored thumbnails beyond the limit.
    void TrimThumbnails();

private:
    friend class TCoreTestHooks; // lowers the limit
    TVireldo& core_;
    std::unique_ptr<TThumbResidency> residency_;
};
