#pragma once
#include <functional>

class TBitmap32;

// The pane the grid is drawn into (the window's paint box): Buffer is its buffer, of the pane's
// client size; Refresh shows the buffer at once. With no buffer nothing is painted. RequestFrame
// asks the pane for a paint at the screen's pace, which calls PaintChangedCells; without it,
// cells that change between repaints (thumbnails from the workers) wait for the next repaint.
struct TThumbPane {
    TBitmap32* Buffer = nullptr;
    std::function<void()> Refresh;
    std::function<void()> RequestFrame;
};
