/*
 * Forwards target calls to the view: Refresh marks it changed and repaints its viewport now,
 * Invalidate only marks it changed.
 */
#include "ImgViewTarget.h"

#include "TImgView32.h"

TBitmap32& TImgViewTarget::Bitmap() { return View.Bitmap(); }

TPoint TImgViewTarget::ClientSize() const
{
    const QSize Size = View.contentsRect().size();
    return TPoint{Size.width(), Size.height()};
}

void TImgViewTarget::Refresh()
{
    View.Changed();
    View.viewport()->repaint();
}

void TImgViewTarget::Invalidate() { View.Changed(); }
