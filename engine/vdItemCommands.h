// TItemCommands: commands that change items of the view for the windows, the scripts and the
// editor, which hold the items read-only: a file written over in place, thumbnails made again.
// Each keeps the item, the memory cache and the grid in step as the core's own commands do.
// Owned by the core (TVireldo::ItemCommands()); GUI thread only. An item the core does not hold is
// left alone.
#pragma once

#include <span>

class TImageItem;
class TVireldo;

class TItemCommands {
public:
    explicit TItemCommands(TVireldo& Core);
    TItemCommands(const TItemCommands&) = delete;
    TItemCommands& operator=(const TItemCommands&) = delete;

    // Item's file was written over (the editor saved it): its size, dates and dimensions are
    // read again, its decoded pictures leave the memory cache and its thumbnail is made again.
    // False when the core does not hold Item.
    bool FileRewritten(const TImageItem& Item, int Width, int Height);
    // The thumbnails of Items made again on the workers; one repaint.
    void RemakeThumbnails(std::span<const TImageItem* const> Items);

private:
    TVireldo& core_;
};
