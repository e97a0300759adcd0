/*
 * Repaints the crop overlay either whole or in patches. Paint compares its inputs with those of
 * the last call. When only the selection, handles or zones differ, it collects dirty rectangles:
 * the band where the undarkened selection changed, the old frame and the old handles. It repaints
 * the picture base into each of them with the new geometry, then draws the new frame and handles
 * over them. Every call that paints ends by storing its inputs for the next comparison.
 */
#include "CropOverlayPainter.h"

#include "CropSelection.h"

#include <algorithm>
#include <vector>

namespace {

// The part of the rendering shown undarkened: the selection when it has an area, else nothing.
TRect Bright(const TCropOverlayGeometry& G) { return G.S.IsEmpty() ? TRect{} : G.S; }

// Rectangles that together cover every pixel inside exactly one of A and B (and perhaps a few
// more, which is harmless: repainting a pixel gives it its right value again).
void AddDifference(const TRect& A, const TRect& B, std::vector<TRect>& Out)
{
    // Example: A {10,10,50,50} and B {10,10,60,50} sort to 10,10,50,50. Only the band 10..50 is
    // non-empty and it lies in both, so it yields the one strip {50,10,60,50} between the right
    // edges.
    int ys[4] = {A.Top, A.Bottom, B.Top, B.Bottom};
    std::sort(std::begin(ys), std::end(ys));
    for (int i = 0; i < 3; ++i) {
        const int y0 = ys[i], y1 = ys[i + 1];
        if (y0 >= y1)
            continue;
        // An empty rectangle's bounds still enter ys but it covers no band, so a selection that
        // appears or vanishes yields the other rectangle whole.
        const bool inA = !A.IsEmpty() && y0 >= A.Top && y0 < A.Bottom;
        const bool inB = !B.IsEmpty() && y0 >= B.Top && y0 < B.Bottom;
        if (inA != inB) {
            const TRect& R = inA ? A : B;
            Out.push_back(TRect{R.Left, y0, R.Right, y1});
        } else if (inA) {
            if (A.Left != B.Left)
                Out.push_back(TRect{std::min(A.Left, B.Left), y0, std::max(A.Left, B.Left), y1});
            if (A.Right != B.Right)
                Out.push_back(TRect{std::min(A.Right, B.Right), y0, std::max(A.Right, B.Right), y1});
        }
    }
}

// The four one-pixel sides of the frame drawn just inside S.
void AddFrame(const TRect& S, std::vector<TRect>& Out)
{
    if (S.IsEmpty())
        return;
    Out.push_back(TRect{S.Left, S.Top, S.Right, S.Top + 1});
    Out.push_back(TRect{S.Left, S.Bottom - 1, S.Right, S.Bottom});
    Out.push_back(TRect{S.Left, S.Top, S.Left + 1, S.Bottom});
    Out.push_back(TRect{S.Right - 1, S.Top, S.Right, S.Bottom});
}

} // namespace

void TCropOverlayPainter::Paint(TBitmap32& Buffer, const TBitmap32& Picture, uint64_t PictureStamp, const TRect& B,
                                const TRect& S, uint8_t Darkness, bool Handles, const std::array<TRect, 9>& Zones)
{
    const int W = Buffer.Width(), H = Buffer.Height();
    // A size mismatch or an empty buffer paints nothing and forces the next call to paint whole.
    if (W <= 0 || H <= 0 || Picture.Width() != W || Picture.Height() != H) {
        valid_ = false;
        return;
    }
    // A different bitmap, a new size, a changed stamp, rendering rectangle or darkness alters
    // pixels outside the selection, so any of these needs the whole paint.
    const bool same = valid_ && buffer_ == Buffer.Bits() && picture_ == Picture.Bits() && width_ == W &&
                      height_ == H && stamp_ == PictureStamp && b_ == B && darkness_ == Darkness;
    if (!same) {
        PaintCropOverlay(Buffer, Picture, B, S, Darkness, Handles, Zones);
    } else {
        std::vector<TRect> dirty;
        // Here b_ equals B, so both geometries share the rendering and differ only in the clamped
        // selection.
        AddDifference(Bright(CropOverlayGeometry(Buffer, b_, s_)), Bright(CropOverlayGeometry(Buffer, B, S)), dirty);
        // The old frame and handles were drawn over the base, so their pixels must be restored
        // from Picture before the new ones go on.
        AddFrame(s_, dirty);
        if (handles_)
            for (size_t i = 1; i < 9; ++i)
                dirty.push_back(zones_[i]);
        const TCropOverlayGeometry G = CropOverlayGeometry(Buffer, B, S);
        Buffer.BeginUpdate();
        // PaintCropBase reads only Picture, so rectangles that overlap or repeat give the same
        // pixels.
        for (const TRect& R : dirty)
            PaintCropBase(Buffer, Picture, G, Darkness, R);
        // Drawn after every base patch, so no patch covers the new frame or handles.
        PaintCropDecorations(Buffer, S, Handles, Zones);
        Buffer.EndUpdate();
    }
    valid_ = true;
    buffer_ = Buffer.Bits();
    picture_ = Picture.Bits();
    width_ = W;
    height_ = H;
    stamp_ = PictureStamp;
    b_ = B;
    s_ = S;
    darkness_ = Darkness;
    handles_ = Handles;
    zones_ = Zones;
}
