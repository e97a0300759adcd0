/*
 * Passes the core's drawing-target calls to the view: its bitmap, its viewport's size, and change
 * notices.
 */
#include "PreviewImageTarget.h"

#include "TImgView32.h"

TBitmap32& TPreviewImageTarget::Bitmap() { return View.Bitmap(); }

TPoint TPreviewImageTarget::ClientSize() const
{
    const QWidget* Area = View.viewport();
    return TPoint{Area->width(), Area->height()};
}

void TPreviewImageTarget::Refresh()
{
    View.Changed();
    View.viewport()->repaint();
}

void TPreviewImageTarget::Invalidate() { View.Changed(); }
