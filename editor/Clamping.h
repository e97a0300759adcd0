// Clamp routines shared by the levels engine and the blur: limit a value to a range, or round
// it to the nearest integer (halves to even) and limit that. Inline: the blur calls them for
// every channel of every pixel.
#pragma once
#include <cmath>

// Low when Value < Low, High when Value > High, else Value.
[[nodiscard]] inline int ClampInt(int Value, int Low, int High)
{
    return Value < Low ? Low : (Value > High ? High : Value);
}
[[nodiscard]] inline double ClampFloat(double Value, double Low, double High)
{
    return Value < Low ? Low : (Value > High ? High : Value);
}

// Round to nearest, halves to even, for |Value| < 2^31: adding and taking away 2^52 leaves
// the double rounded by the FPU's default mode, without a library call.
[[nodiscard]] inline int RoundHalfEven(double Value)
{
    constexpr double shift = 4503599627370496.0; // 2^52
    const double magnitude = (std::fabs(Value) + shift) - shift;
    return int(Value < 0 ? -magnitude : magnitude);
}

// Round(Value) (nearest, halves to even) limited to Low..High. A NaN gives Low; values far
// outside the int range are limited before rounding, so the result is always defined.
[[nodiscard]] inline int RoundClamp(int Low, int High, double Value)
{
    if (std::isnan(Value) || Value < double(Low))
        return Low;
    if (Value > double(High))
        return High;
    // The bounds are integers, so rounding a limited value equals limiting the rounded one.
    return RoundHalfEven(Value);
}
