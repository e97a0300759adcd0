// The arithmetic of the full-screen viewer, free of widgets: the display size of a picture, the
// clamped pan, the destination rectangle, the sampling mode, the drag pan and the click zones
// along the screen edges. Pure functions; any thread.
#pragma once
#include "TRect.h"

#include <array>
#include <cstdint>

// A destination rectangle in widget pixels (fractions kept, as the canvas takes them).
struct TViewerRectF {
    float Left = 0;
    float Top = 0;
    float Right = 0;
    float Bottom = 0;
};

// One strip along a screen edge and what a left click there does:
// 0 previous image, 1 next image, 2 one grid row down, 3 one grid row up.
struct TClickZone {
    TRect Rect;
    uint8_t Action = 0;
};
// In this order: 0 left, 1 right, 2 bottom, 3 top.
using TClickZones = std::array<TClickZone, 4>;

// The display size of a picture of natural size Natural on a client of size Client. A placeholder
// (the thumbnail standing in) is enlarged only when the full image does not fit, by up to
// PlaceholderScale; a full image is shrunk to fit, or enlarged by whole multiples up to MaxScale.
[[nodiscard]] TPoint ViewerDisplaySize(TPoint Natural, TPoint Client, bool Placeholder, int PlaceholderScale,
                                       int MaxScale);

// Keeps an offset within the range the drawn size allows on a client of ClientSize: 0 when the
// picture fits, else within [-(excess div 2), excess - excess div 2] with excess = Round(Drawn - Client).
[[nodiscard]] float ClampPan(float Pan, double Drawn, int ClientSize);

// Where the picture is drawn: centred on the client and moved by the pan (a positive pan shows
// more of the right / bottom side).
[[nodiscard]] TViewerRectF ViewerDestRect(double DrawnWidth, double DrawnHeight, int ClientWidth, int ClientHeight,
                                          float PanX, float PanY);

// The quality settings that choose how the canvas samples (0 nearest, 1 linear).
struct TViewerQuality {
    int Upscale = 1;
    int Downscale = 1;
    int Doubling = 0;
};
// The sampling mode for one paint.
[[nodiscard]] int ViewerInterpolation(bool Placeholder, bool Enlarged, double Zoom, int DisplayWidth, int DisplayHeight,
                                      double DrawnWidth, double DrawnHeight, const TViewerQuality& Quality);

// The pan that maps the pointer at Pos (0 .. Client) linearly onto the whole range: the left
// edge shows the picture's left edge, the right edge its right edge; 0 when the picture fits.
[[nodiscard]] float DragPanOffset(double Drawn, int ClientSize, int Pos);

// The four strips for a client of Width x Height (9 percent of each side), with their actions
// turned for a screen that turns its images (AutoRotate; RotateRight: turned clockwise).
[[nodiscard]] TClickZones ComputeClickZones(int Width, int Height, bool AutoRotate, bool RotateRight);
// The first zone holding the point, in the order 0 to 3 (the side strips take the corners); -1 none.
[[nodiscard]] int ZoneAt(const TClickZones& Zones, int X, int Y);
