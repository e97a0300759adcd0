// Unsharp mask: each pixel pushed away from its Gaussian-blurred value by Amount, in place.
#pragma once
#include <cstdint>

class TBitmap32;

// Amount is limited to 0.01..5, Radius to 0.1..250. A pixel changes only when the average size
// of its three channel changes reaches Threshold; each change then shrinks toward 0 by Threshold.
// Alpha is kept. A null or empty bitmap is left alone.
void UnsharpMask(TBitmap32* Bitmap, double Amount, double Radius, uint8_t Threshold);
