// The NaN that stands for "no hue" in the HLS colour model, and the test for it.
#pragma once
#include <limits>

inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// True for any NaN (quiet or signalling, either sign).
[[nodiscard]] bool IsNaN(double Value);
