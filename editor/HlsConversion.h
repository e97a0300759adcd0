// RGB <-> HLS with real numbers: hue in degrees 0..360 (NaN for a grey, which has no hue),
// lightness and saturation 0..1, red, green and blue 0..1.
#pragma once
#include <stdexcept>

// A conversion asked for something the colour model cannot hold.
class EColorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One channel of an HLS colour at the given hue (taken once round the circle into 0..360).
[[nodiscard]] float HLSValue(float M1, float M2, float Hue);
// Throws EColorError when S = 0 and H is a number: a grey has no hue.
void HLStoRGB(float H, float L, float S, float& R, float& G, float& B);
// A grey (R = G = B) gives S = 0 and H = NaN.
void RGBtoHLS(float R, float G, float B, float& H, float& L, float& S);
