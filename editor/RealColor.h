// A colour with real-valued channels (0.0 .. 1.0) and the intensity weighting the levels
// tool's grey point picker uses.
#pragma once
#include <cstdint>

struct TGimpRGB {
    double R = 0.0;
    double G = 0.0;
    double B = 0.0;
    double A = 0.0;
};

// Sets red, green and blue; alpha is left as it is.
void GimpRGBSet(TGimpRGB& Color, double R, double G, double B);

// R x 0.30 + G x 0.59 + B x 0.11.
[[nodiscard]] double GimpRGBIntensity(uint8_t R, uint8_t G, uint8_t B);
