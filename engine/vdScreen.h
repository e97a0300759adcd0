// IScreen: the size of the screen the viewer fills, behind a seam so tests choose it. The real
// one asks the primary screen. GUI thread only.
#pragma once
#include "TRect.h"

class IScreen {
public:
    virtual ~IScreen() = default;
    // Width and height in the pixels the windows draw in; (0, 0) when no screen is known.
    virtual TPoint ScreenSize() const = 0;
};

// The primary screen of the running application.
class TQtScreen : public IScreen {
public:
    TPoint ScreenSize() const override;
};

// A screen of a fixed size, for tests.
class TFixedScreen : public IScreen {
public:
    explicit TFixedScreen(TPoint Size) : Size(Size) {}
    TPoint Size;
    TPoint ScreenSize() const override { return Size; }
};
