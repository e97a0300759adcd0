/*
 * Passes each drawing-target call on to the image control View, whose bitmap the core draws into.
 */
#include "ViewerImageTarget.h"

#include "TImgView32.h"

TBitmap32& TViewerImageTarget::Bitmap() { return View.Bitmap(); }

TPoint TViewerImageTarget::ClientSize() const { return TPoint{View.width(), View.height()}; }

void TViewerImageTarget::Refresh()
{
    View.Changed();
    // Unlike Invalidate, this repaints the viewport at once rather than only marking the bitmap
    // changed.
    View.viewport()->repaint();
}

void TViewerImageTarget::Invalidate() { View.Changed(); }
