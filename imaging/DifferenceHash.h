// The 64-bit difference hash of a picture: the key of the similar-image search, stored with
// every thumbnail, so its sampling, grey formula and bit order are a stored format.
// Runs on the calling thread with no shared state.
#pragma once
#include <cstdint>

class TBitmap32;

// 64-bit dHash; 0 also stands for "no hash".
using TImageHash = int64_t;

// dHash of the picture: 9x8 cosine-resampled copy, grey I = (61R + 174G + 21B) >> 8, bit 63
// for the first pair of the top row down to bit 0 for the last pair of the bottom row; a bit
// is set where the left pixel is strictly darker. 0 for a null or empty bitmap.
// Side effect: the bitmap's resampler becomes the cosine resampler and stays so.
[[nodiscard]] TImageHash ComputeDHash(TBitmap32* Bitmap);
