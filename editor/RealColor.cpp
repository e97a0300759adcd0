/*
 * Sets a real colour's channels and weights byte channels into an intensity.
 */
#include "RealColor.h"

void GimpRGBSet(TGimpRGB& Color, double R, double G, double B)
{
    Color.R = R;
    Color.G = G;
    Color.B = B;
}

double GimpRGBIntensity(uint8_t R, uint8_t G, uint8_t B)
{
    return double(R) * 0.30 + double(G) * 0.59 + double(B) * 0.11;
}
