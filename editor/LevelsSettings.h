// The levels settings of the five channels (0 value, 1 red, 2 green, 3 blue, 4 alpha): input
// range, gamma and output range; their transfer function, the input tables drawn by the dialog,
// the automatic 0.6 % levels and the black, grey and white point pickers.
//
// Values are not limited: a low input above the high input, or a low output above the high
// output, is allowed and handled by the transfer function. Channel numbers outside 0..4 read as
// neutral (gamma 1.0, the others 0) and are ignored by the setters.
#pragma once
#include "TColor32.h"

#include <array>
#include <cstdint>

class TgmGimpHistogram;

class TgmLevels {
public:
    static constexpr int LEVELS_CHANNELS = 5;

    TgmLevels();

    // Defaults of all five channels / of one: gamma 1.0, input and output 0..255.
    void Init();
    void ChannelReset(int Channel);

    [[nodiscard]] double GetGamma(int Channel) const;
    [[nodiscard]] int GetLowInput(int Channel) const;
    [[nodiscard]] int GetHighInput(int Channel) const;
    [[nodiscard]] int GetLowOutput(int Channel) const;
    [[nodiscard]] int GetHighOutput(int Channel) const;
    void SetGamma(int Channel, double Value);
    void SetLowInput(int Channel, int Value);
    void SetHighInput(int Channel, int Value);
    void SetLowOutput(int Channel, int Value);
    void SetHighOutput(int Channel, int Value);

    // Colour images: the value channel reset, red, green and blue set automatically;
    // grey images: the value channel set automatically.
    void Auto(const TgmGimpHistogram& Histogram, bool IsColor);
    // Gamma 1, output 0..255 and the input range where the share of the pixels cut off at each
    // end comes closest to 0.6 %; an empty channel gets the input range 0..0.
    void ChannelAuto(const TgmGimpHistogram& Histogram, int Channel);

    // The value of Color that a picker sets for Channel: 0 max(R, G, B), 1 R, 2 G, 3 B,
    // 4 alpha, 5 min(R, G, B), 0 for any other channel.
    [[nodiscard]] static int InputFromColor(int Channel, TColor32 Color);
    // Picker 1 (black) sets the low input, 3 (white) the high input, 2 (grey) the gamma that
    // brings the picked value to the colour's intensity; a grey pick whose logarithms would be
    // undefined leaves the gamma alone.
    void AdjustByColors(int Channel, int Picker, TColor32 Color);

    // Fills InputTables: the input range and gamma of each channel, clamped to 0..1, x 255.
    void CalculateTransfers();
    // The transfer of Value (0..1) for table Channel of a ChannelCount-channel image: the
    // channel's own settings, then the value channel's (colour images; an alpha table skips the
    // value channel). Not clamped: values beyond the input range are extended.
    [[nodiscard]] long double LutFunc(int ChannelCount, int Channel, long double Value) const;

    std::array<std::array<uint8_t, 256>, LEVELS_CHANNELS> InputTables{};

private:
    static bool Valid(int Channel) { return Channel >= 0 && Channel < LEVELS_CHANNELS; }

    std::array<double, LEVELS_CHANNELS> Gamma_{};
    std::array<int, LEVELS_CHANNELS> LowInput_{};
    std::array<int, LEVELS_CHANNELS> HighInput_{};
    std::array<int, LEVELS_CHANNELS> LowOutput_{};
    std::array<int, LEVELS_CHANNELS> HighOutput_{};
};
