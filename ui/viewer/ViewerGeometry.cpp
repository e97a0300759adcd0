/*
 * These are stateless geometry helpers for the viewer. They choose a picture's display size, clamp
 * and derive pan offsets, place the drawn rectangle, pick an interpolation mode and lay out and
 * hit-test the four edge click zones. All values are in widget pixels.
 */
#include "ViewerGeometry.h"

#include "FittedLoading.h"

#include <algorithm>
#include <cmath>

TPoint ViewerDisplaySize(TPoint Natural, TPoint Client, bool Placeholder, int PlaceholderScale, int MaxScale)
{
    // For example, a 4000 by 3000 picture on a 1920 by 1080 client is larger, so it is fitted with
    // scale 0. A placeholder is scaled only when it is larger and PlaceholderScale is positive. A
    // smaller picture keeps its natural size unless MaxScale exceeds 1. A size below 1 in either
    // dimension is returned unchanged.
    const bool larger = Client.X < Natural.X || Client.Y < Natural.Y;
    if (Natural.X < 1 || Natural.Y < 1)
        return Natural;
    if (Placeholder)
        return PlaceholderScale > 0 && larger ? FitSize(Natural, Client, PlaceholderScale) : Natural;
    if (larger)
        return FitSize(Natural, Client, 0);
    if (MaxScale <= 1)
        return Natural;
    return FitSize(Natural, Client, MaxScale);
}

float ClampPan(float Pan, double Drawn, int ClientSize)
{
    // A drawn size that does not exceed the client, or a NaN size, allows no pan.
    if (!(Drawn > ClientSize))
        return 0.0f;
    // Round is ties-to-even; the drawn size is bounded by the zoom limits, so it fits an int64.
    const int64_t excess = int64_t(std::nearbyint(Drawn - ClientSize));
    // The odd pixel of the excess goes to the positive side. For example, drawn 2001 on a 1920
    // client gives an excess of 81, so the pan lies in -40 to 41.
    const int64_t lo = -(excess / 2);
    const int64_t hi = excess - excess / 2;
    if (!std::isfinite(Pan))
        return 0.0f;
    return float(std::clamp<double>(Pan, double(lo), double(hi)));
}

TViewerRectF ViewerDestRect(double DrawnWidth, double DrawnHeight, int ClientWidth, int ClientHeight, float PanX,
                            float PanY)
{
    const float hw = float(DrawnWidth / 2);
    const float hh = float(DrawnHeight / 2);
    const int cx = ClientWidth / 2;
    const int cy = ClientHeight / 2;
    // Qt's widget pixels are device-independent already: no DPI factor here.
    TViewerRectF r;
    // Each edge is truncated toward zero, and a positive pan moves the picture left or up. For
    // example, 2000 drawn on a 1920 client with pan 0 gives Left -40 and Right 1960.
    r.Left = std::trunc(cx - hw - PanX);
    r.Right = std::trunc(cx + hw - PanX);
    r.Top = std::trunc(cy - hh - PanY);
    r.Bottom = std::trunc(cy + hh - PanY);
    return r;
}

int ViewerInterpolation(bool Placeholder, bool Enlarged, double Zoom, int DisplayWidth, int DisplayHeight,
                        double DrawnWidth, double DrawnHeight, const TViewerQuality& Quality)
{
    // The order of checks matters. Placeholders come first, then enlarged pictures, then a zoom
    // within 0.05 of 1, for example 1.04, which gets mode 0. After that, a drawn width above the
    // display width gets Upscale, a display height that covers the drawn height gets Downscale,
    // and anything else gets Upscale.
    if (Placeholder)
        return 1;
    if (Enlarged)
        return Zoom < 1.9 ? Quality.Downscale : Quality.Doubling;
    if (std::fabs(Zoom - 1.0) <= 0.05)
        return 0;
    if (DisplayWidth < DrawnWidth)
        return Quality.Upscale;
    if (DisplayHeight >= DrawnHeight)
        return Quality.Downscale;
    return Quality.Upscale;
}

float DragPanOffset(double Drawn, int ClientSize, int Pos)
{
    // The pointer's position across the client maps linearly onto the pan range. For example, 2400
    // drawn on a 1920 client gives a range of 480: position 0 maps to -240, 960 to 0 and 1920 to
    // 240.
    if (!(Drawn > ClientSize) || ClientSize < 1)
        return 0.0f;
    const double range = Drawn - ClientSize;
    return float(std::nearbyint(range * (double(Pos) / ClientSize) - range / 2));
}

TClickZones ComputeClickZones(int Width, int Height, bool AutoRotate, bool RotateRight)
{
    // The side strips are 9 percent of the width and the top and bottom strips 9 percent of the
    // height, rounded. For example, 1920 by 1080 gives c 173 and d 97. The top and bottom strips
    // lie between the side strips.
    const int c = int(std::nearbyint(Width * 0.09));
    const int d = int(std::nearbyint(Height * 0.09));
    TClickZones z;
    z[0].Rect = Rect(0, 0, c, Height);
    z[1].Rect = Rect(Width - c, 0, Width, Height);
    z[2].Rect = Rect(c, Height - d, Width - c, Height);
    z[3].Rect = Rect(c, 0, Width - c, d);
    // Without auto-rotation each zone's action equals its index. With auto-rotation the four zones
    // share only actions 0 and 1, swapped by RotateRight.
    if (!AutoRotate) {
        z[0].Action = 0;
        z[1].Action = 1;
        z[2].Action = 2;
        z[3].Action = 3;
    } else if (RotateRight) {
        z[0].Action = 1;
        z[1].Action = 0;
        z[2].Action = 1;
        z[3].Action = 0;
    } else {
        z[0].Action = 0;
        z[1].Action = 1;
        z[2].Action = 0;
        z[3].Action = 1;
    }
    return z;
}

int ZoneAt(const TClickZones& Zones, int X, int Y)
{
    // Zones are tested in index order, and the first one containing the point wins. A point in no
    // zone gives -1.
    for (int i = 0; i < int(Zones.size()); ++i)
        if (Zones[size_t(i)].Rect.Contains(X, Y))
            return i;
    return -1;
}
