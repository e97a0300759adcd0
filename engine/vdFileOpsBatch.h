// The file operations' batch record the core keeps (vdVireldo.FileOps.cpp; the operations are
// fileops/vdFileOps.h).
#pragma once
#include <vector>

class TImageItem;

// While Active the folder watch is stopped and items that left the disk (moved or deleted)
// wait in Removed; they leave the view when the batch ends. Removed holds only items of
// AllItems(). Outside a batch Active and Auto are False and Removed is empty. No nesting.
struct TFileOpsBatch {
    bool Auto = false; // opened by a single operation; closes with it
    std::vector<TImageItem*> Removed;
    bool Active = false;
};
