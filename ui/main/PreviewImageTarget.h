// TPreviewImageTarget: the preview pane as the core's drawing target. The core draws the focused
// image into the pane's bitmap; the pane fits it to its size. GUI thread only.
#pragma once
#include "vdImageTarget.h"

class TImgView32;

class TPreviewImageTarget : public IImageTarget {
public:
    explicit TPreviewImageTarget(TImgView32& View) : View(View) {}
    TBitmap32& Bitmap() override;
    TPoint ClientSize() const override;
    void Refresh() override;
    void Invalidate() override;

private:
    TImgView32& View;
};
