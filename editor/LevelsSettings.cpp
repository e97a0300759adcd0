/*
 * Keeps each channel's input range, gamma and output range in five parallel arrays, each access
 * guarded by Valid. Auto and ChannelAuto derive input ranges from a histogram, and AdjustByColors
 * derives them from a picked colour; both go through the setters. CalculateTransfers turns input
 * range and gamma into the 8-bit InputTables. LutFunc evaluates the full transfer, output range
 * included, for one value, chaining a colour table through the value channel's settings.
 */
#include "LevelsSettings.h"

#include "Clamping.h"
#include "ChannelHistogram.h"
#include "RealColor.h"

#include <algorithm>
#include <cmath>

TgmLevels::TgmLevels() { Init(); }

void TgmLevels::Init()
{
    for (int c = 0; c < LEVELS_CHANNELS; ++c)
        ChannelReset(c);
}

void TgmLevels::ChannelReset(int Channel)
{
    if (!Valid(Channel))
        return;
    Gamma_[size_t(Channel)] = 1.0;
    LowInput_[size_t(Channel)] = 0;
    HighInput_[size_t(Channel)] = 255;
    LowOutput_[size_t(Channel)] = 0;
    HighOutput_[size_t(Channel)] = 255;
}

double TgmLevels::GetGamma(int Channel) const { return Valid(Channel) ? Gamma_[size_t(Channel)] : 1.0; }
int TgmLevels::GetLowInput(int Channel) const { return Valid(Channel) ? LowInput_[size_t(Channel)] : 0; }
int TgmLevels::GetHighInput(int Channel) const { return Valid(Channel) ? HighInput_[size_t(Channel)] : 0; }
int TgmLevels::GetLowOutput(int Channel) const { return Valid(Channel) ? LowOutput_[size_t(Channel)] : 0; }
int TgmLevels::GetHighOutput(int Channel) const { return Valid(Channel) ? HighOutput_[size_t(Channel)] : 0; }

void TgmLevels::SetGamma(int Channel, double Value)
{
    if (Valid(Channel))
        Gamma_[size_t(Channel)] = Value;
}
void TgmLevels::SetLowInput(int Channel, int Value)
{
    if (Valid(Channel))
        LowInput_[size_t(Channel)] = Value;
}
void TgmLevels::SetHighInput(int Channel, int Value)
{
    if (Valid(Channel))
        HighInput_[size_t(Channel)] = Value;
}
void TgmLevels::SetLowOutput(int Channel, int Value)
{
    if (Valid(Channel))
        LowOutput_[size_t(Channel)] = Value;
}
void TgmLevels::SetHighOutput(int Channel, int Value)
{
    if (Valid(Channel))
        HighOutput_[size_t(Channel)] = Value;
}

void TgmLevels::Auto(const TgmGimpHistogram& Histogram, bool IsColor)
{
    if (IsColor) {
        // The value channel is reset rather than computed. At its defaults LutFunc's value-channel
        // step maps x to x, so only the red, green and blue ranges change colours.
        ChannelReset(0);
        for (int c = 1; c <= 3; ++c)
            ChannelAuto(Histogram, c);
    } else {
        ChannelAuto(Histogram, 0);
    }
}

void TgmLevels::ChannelAuto(const TgmGimpHistogram& Histogram, int Channel)
{
    SetGamma(Channel, 1.0);
    SetLowOutput(Channel, 0);
    SetHighOutput(Channel, 255);

    // The count of pixels in bins 0..255 is the divisor for every share below. With none, both
    // ends collapse to 0..0 instead of dividing by zero.
    const double count = Histogram.GetCount(Channel, 0, 255);
    if (count == 0) {
        SetLowInput(Channel, 0);
        SetHighInput(Channel, 0);
        return;
    }

    // Stop at the first cut whose share of the pixels is nearer 0.6 % than the next cut's.
    constexpr double share = 0.006;
    double sum = 0.0;
    // Walks up from the dark end. Say bin 0 holds 0.4 % and bins 0..1 hold 0.9 %. Then |0.004 -
    // 0.006| = 0.002 is below |0.009 - 0.006| = 0.003, so the low input becomes 1. If no step
    // qualifies, the low input keeps its old value.
    for (int i = 0; i < 255; ++i) {
        sum += Histogram.GetValue(Channel, i);
        const double p = sum / count;
        const double q = (sum + Histogram.GetValue(Channel, i + 1)) / count;
        if (std::fabs(p - share) < std::fabs(q - share)) {
            SetLowInput(Channel, i + 1);
            break;
        }
    }
    sum = 0.0;
    // Mirror of the low search, walking down from bin 255. The high input becomes the bin just
    // inside the cut. It stays unchanged if no step qualifies.
    for (int i = 255; i > 0; --i) {
        sum += Histogram.GetValue(Channel, i);
        const double p = sum / count;
        const double q = (sum + Histogram.GetValue(Channel, i - 1)) / count;
        if (std::fabs(p - share) < std::fabs(q - share)) {
            SetHighInput(Channel, i - 1);
            break;
        }
    }
}

int TgmLevels::InputFromColor(int Channel, TColor32 Color)
{
    const int r = RedComponent(Color);
    const int g = GreenComponent(Color);
    const int b = BlueComponent(Color);
    switch (Channel) {
    case 0:
        return std::max({r, g, b});
    case 1:
        return r;
    case 2:
        return g;
    case 3:
        return b;
    case 4:
        return AlphaComponent(Color);
    case 5:
        return std::min({r, g, b});
    default:
        return 0;
    }
}

void TgmLevels::AdjustByColors(int Channel, int Picker, TColor32 Color)
{
    if (!Valid(Channel))
        return;
    switch (Picker) {
    case 1:
        SetLowInput(Channel, InputFromColor(Channel, Color));
        break;
    case 3:
        SetHighInput(Channel, InputFromColor(Channel, Color));
        break;
    case 2: {
        // The colour's weighted intensity, rounded into 0..255, is the level the picked value
        // should reach after gamma.
        const int lightness =
            RoundClamp(0, 255, GimpRGBIntensity(RedComponent(Color), GreenComponent(Color), BlueComponent(Color)));
        const int input = InputFromColor(Channel, Color);
        const int low = GetLowInput(Channel);
        const int range = GetHighInput(Channel) - low;
        if (range <= 0 || input - low < 0)
            return;
        // Both values are taken over the input range's width. Take range 0..255, input 64 and
        // intensity 128: log(0.251) / log(0.502) is about 2.0, which becomes the gamma.
        const double inten = double(input - low) / range;
        const double light = double(lightness) / range;
        // A non-positive argument has no logarithm, and light exactly 1 would give a zero divisor.
        // In either case the gamma is left as it was.
        if (light <= 0 || inten <= 0 || std::log(light) == 0)
            return;
        SetGamma(Channel, std::log(inten) / std::log(light));
        break;
    }
    default:
        break;
    }
}

void TgmLevels::CalculateTransfers()
{
    for (int c = 0; c < LEVELS_CHANNELS; ++c) {
        const int low = LowInput_[size_t(c)];
        const int high = HighInput_[size_t(c)];
        const double gamma = Gamma_[size_t(c)];
        for (int j = 0; j < 256; ++j) {
            // When low equals high, the offset j - low is used unscaled. After clamping, entries
            // below low give 0, entry low gives 0 and every entry above gives 1.
            double x = high != low ? double(j - low) / double(high - low) : double(j - low);
            x = ClampFloat(x, 0.0, 1.0);
            // The curve applies only above 0, so pow never meets 0 with a negative exponent. With
            // gamma 2 and range 0..255, j = 64 gives x = 0.251, then 0.501, then 127.75 + 0.5,
            // truncated to 128.
            if (x > 0 && gamma != 0)
                x = std::pow(x, 1.0 / gamma);
            // Rounded half up; a NaN (gamma NaN) reads as 0.
            const double v = std::isnan(x) ? 0.0 : ClampFloat(x * 255.0 + 0.5, 0.0, 255.0);
            InputTables[size_t(c)][size_t(j)] = uint8_t(v);
        }
    }
}

long double TgmLevels::LutFunc(int ChannelCount, int Channel, long double Value) const
{
    // A negative channel would never leave the loop below (its step would be 0).
    if (Channel < 0)
        return Value;
    long double x = Value;
    // Colour images start at settings channel Channel + 1 and step down by Channel + 1, which
    // lands on 0, the value channel, then ends. Table 0 (red) thus uses k = 1 and then k = 0,
    // while table 2 uses k = 3 and then 0. Other images start at Channel itself, so a grey table 0
    // uses only k = 0.
    for (int k = ChannelCount > 2 ? Channel + 1 : Channel; k >= 0; k -= Channel + 1) {
        // The value channel's settings never apply to alpha.
        if (k == 0 && (ChannelCount == 2 || ChannelCount == 4) && Channel == ChannelCount - 1)
            return x;
        const long double low = GetLowInput(k);
        const long double high = GetHighInput(k);
        // Value goes back to the 0..255 scale and into the input range, without clamping. Range
        // 0..255 leaves 0.5 as 0.5, and range 64..191 turns 0.5 into about 0.502.
        x = high != low ? (255.0L * x - low) / (high - low) : 255.0L * x - low;

        const long double gamma = GetGamma(k);
        if (gamma != 0) {
            if (x > 0)
                x = std::pow(x, 1.0L / gamma);
            else if (x < 0)
                x = -std::pow(-x, 1.0L / gamma);
        }

        const long double lowOut = GetLowOutput(k);
        const long double highOut = GetHighOutput(k);
        // An empty output range is that one value, whatever x is (x may be infinite after an
        // extreme gamma, and infinity x 0 is not a number).
        if (lowOut == highOut)
            x = lowOut;
        else if (lowOut < highOut)
            x = x * (highOut - lowOut) + lowOut;
        else
            x = lowOut - x * (lowOut - highOut);
        // Dividing back to a 0..1 fraction lets the next k, or the caller, see the same scale as
        // Value.
        x /= 255.0L;
    }
    return x;
}
