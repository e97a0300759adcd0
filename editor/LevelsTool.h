// The levels tool behind the levels dialog: a copy of the image to adjust, the levels settings
// and the lookup tables built from them, the active channel, slider and point picker, and the
// geometry and drawing of the five slider handles. Runs on the GUI thread.
#pragma once
#include "TBitmap32.h"
#include "ChannelLut.h"
#include "LevelsSettings.h"

#include <array>
#include <cstdint>

class TgmGimpHistogram;

class TgmLevelsTool {
public:
    // SourceBitmap becomes a copy of Bitmap; levels at their defaults, value channel active.
    explicit TgmLevelsTool(const TBitmap32& Bitmap);

    TgmGimpLut Lut;
    bool IsColor = true;
    // 0 value, 1 red, 2 green, 3 blue.
    int ActiveChannel = 0;
    TBitmap32 SourceBitmap;
    // 0 low input, 1 gamma, 2 high input, 3 low output, 4 high output.
    int ActiveSlider = 0;
    // 0 none, 1 black point, 2 grey point, 3 white point.
    uint8_t ActivePicker = 0;
    TgmLevels Levels;
    // x positions of the five handles, indexed like ActiveSlider.
    std::array<int, 5> SliderPos{};

    // The settings of the active channel.
    [[nodiscard]] double GetGamma() const { return Levels.GetGamma(ActiveChannel); }
    [[nodiscard]] int GetLowInput() const { return Levels.GetLowInput(ActiveChannel); }
    [[nodiscard]] int GetHighInput() const { return Levels.GetHighInput(ActiveChannel); }
    [[nodiscard]] int GetLowOutput() const { return Levels.GetLowOutput(ActiveChannel); }
    [[nodiscard]] int GetHighOutput() const { return Levels.GetHighOutput(ActiveChannel); }
    void SetGamma(double Value) { Levels.SetGamma(ActiveChannel, Value); }
    void SetLowInput(int Value) { Levels.SetLowInput(ActiveChannel, Value); }
    void SetHighInput(int Value) { Levels.SetHighInput(ActiveChannel, Value); }
    void SetLowOutput(int Value) { Levels.SetLowOutput(ActiveChannel, Value); }
    void SetHighOutput(int Value) { Levels.SetHighOutput(ActiveChannel, Value); }

    // Lut := n tables (0 red, 1 green, 2 blue, ...), each entry the transfer of j / 255 x 255
    // rounded half up into 0..255.
    void BuildLut(int ChannelCount);
    // Dest := SourceBitmap through freshly built tables (see GimpLutProcess for Channels).
    void Execute(TBitmap32& Dest, unsigned Channels);
    // Every channel back to its defaults.
    void ResetAll();
    // Automatic levels from the histogram (see TgmLevels::Auto).
    void Auto(const TgmGimpHistogram& Histogram);
    // Sets the point of ActivePicker from Color on red, green and blue after resetting that
    // point on the value channel; nothing without an active picker.
    void PickColor(TColor32 Color);
    void CalculateTransfers() { Levels.CalculateTransfers(); }

    // Compute SliderPos for the active channel over Canvas's width less Border on each side and
    // draw the handles: black, grey and white for the input row, black and white for the output.
    void DrawInputSliders(TBitmap32& Canvas, int Border);
    void DrawOutputSliders(TBitmap32& Canvas, int Border);
    // SliderPos[Index]; 0 outside 0..4.
    [[nodiscard]] int GetSliderPos(int Index) const;

private:
    // One triangular handle with its tip at (x, 12).
    static void DrawSlider(TBitmap32& Canvas, int x, TColor32 Color);
};
