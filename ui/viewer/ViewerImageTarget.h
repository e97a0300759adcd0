// TViewerImageTarget: the viewer's image control View as the core's drawing target: the core
// draws the focused image into View's bitmap (screen-sized), View shows it at its scale.
// GUI thread only.
#pragma once
#include "vdImageTarget.h"

class TImgView32;

class TViewerImageTarget : public IImageTarget {
public:
    explicit TViewerImageTarget(TImgView32& View) : View(View) {}
    TBitmap32& Bitmap() override;
    TPoint ClientSize() const override;
    void Refresh() override;
    void Invalidate() override;

private:
    TImgView32& View;
};
