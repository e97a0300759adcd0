// TCropSelection: the crop panel's rubber-band selection over the fitted rendering of the image,
// without any widget: the rectangle in view-bitmap pixels and in working-bitmap pixels, hit
// zones and drag modes, one drag step, the aspect-ratio rule, and the overlay painter (outside
// darkened, stippled frame, eight handles). What always holds after Update: 0 <= Left < Right
// <= view width and 0 <= Top < Bottom <= view height for a non-empty view bitmap, and CropRect
// lies inside the working bitmap. GUI thread only.
#pragma once
#include "TBitmap32.h"
#include "TRect.h"

#include <array>

// Drag modes: 0 none, 1 move, 2 left, 3 top, 4 right, 5 bottom edge, 6 top-left, 7 top-right,
// 8 bottom-left, 9 bottom-right corner.
enum TCropDragMode : int {
    cdNone,
    cdMove,
    cdLeft,
    cdTop,
    cdRight,
    cdBottom,
    cdTopLeft,
    cdTopRight,
    cdBottomLeft,
    cdBottomRight
};
// What the pointer shows over a zone.
enum class TCropCursor { Cross, SizeAll, SizeNWSE, SizeNESW, SizeNS, SizeWE };

struct TCropSelection {
    TPoint DragOffset;
    TPoint ImageOrigin; // where the rendering starts in the view's client area
    TPoint StartSize;
    TPoint Anchor{-1, -1}; // fixed corner of a selection drawn anew (image-relative)
    TRect Rect;            // in view-bitmap pixels, image-relative, right/bottom exclusive
    TRect CropRect;        // the same in working-bitmap pixels
    TPoint LastPos{-1, -1};
    TPoint ImageArea; // size of the rendering in the view
    float Ratio = 0;  // height per width; 0 = free
    bool Shown = true;
    bool HandlesShown = true;
    TPoint MinSize{1, 1};
    bool Changed = false;
    bool Moved = false;
    bool Drawing = false;
    bool Dragging = false;
    std::array<TRect, 9> Zones{}; // view client coordinates: 0 the selection, 1..8 the handles
    int DragMode = cdNone;
    int HandleSize = 5; // half the side of a handle square

    // Hit zones from Rect, ImageOrigin and HandleSize (what the painter draws).
    void ComputeZones();
    // The drag mode under P (view client coordinates) and the cursor to show; mode 0 with the
    // cross outside every zone. Only while Drawing, or Shown and not Dragging; otherwise mode 0
    // and Cursor is left as it is.
    int HitTest(TPoint P, TCropCursor& Cursor) const;
    bool HitTestAllowed() const { return Drawing || (Shown && !Dragging); }
    // One drag step to P (view client coordinates).
    void Drag(TPoint P);
    // Clamps Rect to the view bitmap (View x ViewH), applies the ratio, and computes CropRect
    // for a working bitmap of Work.
    void Update(TPoint View, TPoint Work);
    // A view-bitmap point in working-bitmap pixels (rounded, halves to even).
    static TPoint ViewToImage(TPoint P, TPoint View, TPoint Work);
};

// The selection painted over the view: Buffer receives Picture with the bands around S (within
// B, the rectangle of the rendering) darkened by black at alpha Darkness, a one-pixel stippled
// frame (white, white, black, black) just inside S and, with Handles, eight white squares framed
// black (Zones 1..8). S and B are view client rectangles. Buffer must be Picture's size; every
// pixel of it is written.
void PaintCropOverlay(TBitmap32& Buffer, const TBitmap32& Picture, const TRect& B, const TRect& S, uint8_t Darkness,
                      bool Handles, const std::array<TRect, 9>& Zones);
// The parts of the overlay that PaintCropOverlay works out: the rendering B and the selection S
// within it, both clamped to the buffer.
struct TCropOverlayGeometry {
    TRect B, S;
};
[[nodiscard]] TCropOverlayGeometry CropOverlayGeometry(const TBitmap32& Buffer, const TRect& B, const TRect& S);
// The picture with its darkened bands, into the pixels of R (clipped to the buffer) only.
void PaintCropBase(TBitmap32& Buffer, const TBitmap32& Picture, const TCropOverlayGeometry& G, uint8_t Darkness,
                   const TRect& R);
// The stippled frame just inside S and, with Handles, the eight handles.
void PaintCropDecorations(TBitmap32& Buffer, const TRect& S, bool Handles, const std::array<TRect, 9>& Zones);
// Black at alpha A over C, exactly as the blend primitives do it, for whole spans.
void DarkenSpan(TColor32* Dst, const TColor32* Src, int Count, uint8_t A);
