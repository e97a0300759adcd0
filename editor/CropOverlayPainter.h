// TCropOverlayPainter: paints the crop overlay (PaintCropOverlay) into a view's buffer and, while
// the picture under it stays the same, repaints only what a new selection changed: the bands
// between the old and the new selection, the old frame and the old handles. GUI thread only.
#pragma once
#include "TBitmap32.h"
#include "TRect.h"

#include <array>
#include <cstdint>

class TCropOverlayPainter {
public:
    // The same pixels as PaintCropOverlay(Buffer, Picture, B, S, Darkness, Handles, Zones).
    // PictureStamp must change whenever Buffer or Picture were written by anyone else since the
    // last call (a new rendering, a copy); then, and after Reset, the whole buffer is painted.
    void Paint(TBitmap32& Buffer, const TBitmap32& Picture, uint64_t PictureStamp, const TRect& B, const TRect& S,
               uint8_t Darkness, bool Handles, const std::array<TRect, 9>& Zones);
    // The next paint is a whole one.
    void Reset() { valid_ = false; }

private:
    bool valid_ = false;
    const TColor32* buffer_ = nullptr;
    const TColor32* picture_ = nullptr;
    int width_ = 0, height_ = 0;
    uint64_t stamp_ = 0;
    TRect b_, s_;
    uint8_t darkness_ = 0;
    bool handles_ = false;
    std::array<TRect, 9> zones_{};
};
