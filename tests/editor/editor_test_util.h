// Small bitmaps for the editor's algorithm tests.
#pragma once
#include "TBitmap32.h"

#include <cstring>
#include <functional>

namespace edtest {

// A w x h bitmap whose pixel (x, y) is f(x, y).
inline TBitmap32 Make(int w, int h, const std::function<TColor32(int, int)>& f)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, f(x, y));
    return b;
}

// A busy picture with every alpha from opaque to transparent somewhere.
inline TBitmap32 Pattern(int w, int h)
{
    return Make(w, h, [](int x, int y) {
        return Color32(uint8_t(x * 53 + y * 17), uint8_t(x * 11 + y * 71), uint8_t(x * y * 29 + 7),
                       uint8_t(x * 37 + y * 5));
    });
}

// A one-pixel bitmap.
inline TBitmap32 One(TColor32 c)
{
    TBitmap32 b(1, 1);
    b.SetPixel(0, 0, c);
    return b;
}

inline bool SamePixels(const TBitmap32& a, const TBitmap32& b)
{
    return a.Width() == b.Width() && a.Height() == b.Height() &&
           (a.Empty() || std::memcmp(a.Bits(), b.Bits(), size_t(a.Width()) * size_t(a.Height()) * 4) == 0);
}

} // namespace edtest
