// IImageTarget: a control that shows one focused image (the main window's preview pane, the
// viewer's image control). The core draws into its bitmap and asks it to show the result; the
// window implements it over its widget, tests over a plain bitmap. GUI thread only.
#pragma once
#include "TRect.h"

class TBitmap32;

class IImageTarget {
public:
    virtual ~IImageTarget() = default;
    // The bitmap the control shows. The core sizes, clears and draws it; how the control scales
    // it on screen is the control's business (the preview fits it, the viewer shows it 1:1).
    virtual TBitmap32& Bitmap() = 0;
    // The control's client size in pixels.
    virtual TPoint ClientSize() const = 0;
    // Shows the bitmap now, without waiting for the event loop.
    virtual void Refresh() = 0;
    // Shows the bitmap at the next paint.
    virtual void Invalidate() = 0;
};
