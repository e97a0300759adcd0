// TImgViewTarget: an image view (TImgView32) as the core's drawing target: the core draws the
// focused image into the view's bitmap, and the view shows it at its own scale (the main window's
// preview fits it, the viewer's View shows it at its zoom). GUI thread only.
#pragma once
#include "vdImageTarget.h"

class TImgView32;

class TImgViewTarget : public IImageTarget {
public:
    explicit TImgViewTarget(TImgView32& View) : View(View) {}
    TBitmap32& Bitmap() override;
    // The view's size inside its frame; right also while the view is hidden and not laid out yet.
    TPoint ClientSize() const override;
    void Refresh() override;
    void Invalidate() override;

private:
    TImgView32& View;
};
