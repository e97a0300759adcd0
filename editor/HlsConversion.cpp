/*
 * Converts colours between RGB and HLS in real numbers. HLStoRGB derives two levels, M1 and M2,
 * from lightness and saturation, then asks HLSValue for each channel at the hue plus 120, 0 and
 * minus 120 degrees. RGBtoHLS works back from the largest and smallest channel, and a grey carries
 * NaN as its hue.
 */
#include "HlsConversion.h"

#include "HuelessNaN.h"

#include <algorithm>

float HLSValue(float M1, float M2, float Hue)
{
    double hue = Hue;
    // A single turn is added or taken away, enough for the plus or minus 120 offsets on a hue in
    // 0..360.
    if (hue > 360)
        hue -= 360;
    else if (hue < 0)
        hue += 360;
    // Rising edge, e.g. M1 = 0.2, M2 = 0.8, hue 30 gives 0.2 + 0.6 x 30 / 60 = 0.5.
    if (hue < 60)
        return float(M1 + (double(M2) - M1) * hue / 60);
    if (hue < 180)
        return M2;
    if (hue < 240)
        return float(M1 + (double(M2) - M1) * (240 - hue) / 60);
    return M1;
}

void HLStoRGB(float H, float L, float S, float& R, float& G, float& B)
{
    const float m2 = L <= 0.5f ? float(double(L) * (1.0 + S)) : float(double(L) + S - double(L) * S);
    const float m1 = float(2.0 * L - m2);
    if (S != 0) {
        R = HLSValue(m1, m2, float(double(H) + 120));
        G = HLSValue(m1, m2, H);
        B = HLSValue(m1, m2, float(double(H) - 120));
        return;
    }
    if (!IsNaN(H))
        throw EColorError("HLStoRGB:  S = 0 and H has a value");
    R = G = B = L;
}

void RGBtoHLS(float R, float G, float B, float& H, float& L, float& S)
{
    const double max = std::max({double(R), double(G), double(B)});
    const double min = std::min({double(R), double(G), double(B)});
    L = float((max + min) / 2);
    if (max == min) {
        S = 0;
        H = float(NaN);
        return;
    }
    const double delta = max - min;
    S = float(L <= 0.5f ? delta / (max + min) : delta / (2 - max - min));
    double h;
    // Red is tested first, so when two channels tie for the largest, the earlier sector's formula
    // is used.
    if (R == max)
        h = (double(G) - B) * 60 / delta;
    else if (G == max)
        h = (double(B) - R) * 60 / delta + 120;
    else
        h = (double(R) - G) * 60 / delta + 240;
    // E.g. R = 1, G = 0, B = 0.5 gives h = -30, taken round to 330.
    if (h < 0)
        h += 360;
    H = float(h);
}
