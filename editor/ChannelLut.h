// Per-channel 256-entry byte tables and the routine that maps a bitmap through them
// (table 0 red, 1 green, 2 blue).
#pragma once
#include <array>
#include <cstdint>
#include <vector>

class TBitmap32;

struct TgmGimpLut {
    std::vector<std::array<uint8_t, 256>> Luts;
    int ChannelCount = 0;
};

// Which channels GimpLutProcess maps; flags to combine.
enum TgmChannelFlag : unsigned {
    cfRed = 1,
    cfGreen = 2,
    cfBlue = 4,
    // Blue through table 2, written to all three channels (a grey result).
    cfGrayscale = 8,
};

// Empties the tables.
void GimpLutInit(TgmGimpLut& Lut);

// Dst := Src mapped through the tables, alpha kept; Dst is sized to Src and may be Src itself.
// With cfGrayscale the mapped blue becomes red, green and blue; otherwise each flagged channel
// goes through its table and the others stay. A channel without a table stays as it is.
void GimpLutProcess(const TgmGimpLut& Lut, const TBitmap32& Src, TBitmap32& Dst, unsigned Channels);
