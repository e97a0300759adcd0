// The levels histogram: per-channel counts of a bitmap (0 value = max(R, G, B), 1 red,
// 2 green, 3 blue) and their picture, a 256 x 256 bar graph on a linear or logarithmic scale.
#pragma once
#include "TBitmap32.h"

#include <array>
#include <cstdint>
#include <vector>

class TgmGimpHistogram {
public:
    TgmGimpHistogram();

    // The picture, 256 x 256, repainted by Draw.
    TBitmap32 Graph;
    TColor32 BarColor = 0xFFBFBFBFu;
    TColor32 BackColor = 0xFFFFFFFFu;
    // 0 linear, 1 logarithmic.
    uint8_t ScaleType = 0;

    // Number of channel rows counted (0 before Calculate, 4 after).
    int ChannelCount() const { return int(Counts_.size()); }

    // Four channel rows, all zero, then every pixel of Bitmap counted.
    void Calculate(const TBitmap32& Bitmap);
    // The count of one bin; 0 for a missing channel or a bin outside 0..255.
    [[nodiscard]] double GetValue(int Channel, int Bin) const;
    // Sum of bins Start..End (both limited to 0..255); 0 without counts, for Start > End or a
    // missing channel. Channel 5 sums red, green and blue together.
    [[nodiscard]] double GetCount(int Channel, int Start, int End) const;
    // Largest count of one of the channels 0..3; 0 without counts or for a missing channel.
    [[nodiscard]] double GetMaximum(int Channel) const;
    // Repaints Graph with the bars of Channel.
    void Draw(int Channel);

private:
    std::vector<std::array<double, 256>> Counts_;
};
