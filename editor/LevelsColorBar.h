// The colour ramp drawn under the levels histogram: 256 colours, one per input value,
// painted across a bitmap horizontally (left = 0) or vertically (top = 255).
#pragma once
#include "RealColor.h"

#include <array>
#include <cstdint>

class TBitmap32;

// One ramp entry; stored blue, green, red.
struct TgmBarColor {
    uint8_t B = 0;
    uint8_t G = 0;
    uint8_t R = 0;
    friend bool operator==(const TgmBarColor&, const TgmBarColor&) = default;
};

class TgmGimpColorBar {
public:
    // Horizontal draws after the first renew only the top half of the bar (see Draw).
    bool DrawHalf = false;
    // 0 horizontal, 1 vertical.
    uint8_t Orientation = 0;
    std::array<TgmBarColor, 256> BarColors{};

    // Ramp from black to the channel's colour: red for 1, green for 2, blue for 3, white for
    // any other channel (0 value, 4 alpha, 5 RGB).
    void SetChannel(int Channel);
    // BarColors[i] := i x the colour, each channel rounded (halves to even) into 0..255.
    void SetColor(const TGimpRGB& Color);
    // BarColors[i] := (Blue[i], Green[i], Red[i]).
    void SetBuffers(const std::array<uint8_t, 256>& Red, const std::array<uint8_t, 256>& Green,
                    const std::array<uint8_t, 256>& Blue);
    // Paints the ramp into Bitmap; every written pixel keeps its own alpha. Horizontal: column x
    // takes entry x*256/width, over all rows, or only the top height/2 rows once DrawHalf is set;
    // a horizontal draw then sets DrawHalf. Vertical: row y takes entry 255 - y*256/height.
    // An empty bitmap is left alone.
    void Draw(TBitmap32& Bitmap);
};
