// Separable Gaussian blur with mirrored edges (the edge sample is not repeated), all four
// channels, alpha included. Radius is the standard deviation in pixels.
#pragma once
#include "TColor32.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class TBitmap32;

// Weights -100..100 (stored at index j + 100); only -Size..Size are used, and they sum to 1.
struct TGaussianKernel {
    uint8_t Size = 1;
    std::array<float, 201> Weights{};
    float Weight(int j) const { return Weights[size_t(j + 100)]; }
};

// Normalised Gaussian weights with the tail cut where it no longer shows in data of MaxData
// levels of DataGranularity. A radius of 0 or less (or NaN) gives the identity kernel.
void MakeGaussianKernel(TGaussianKernel& Kernel, double Radius, double MaxData, double DataGranularity);
// Index reflected into Low..High without repeating the edge (-1 -> 1, High + 1 -> High - 1);
// with a single position (High <= Low) every index falls on Low.
[[nodiscard]] int MirrorIndex(int Low, int High, int Index);
// Blurs one row of pixels in place.
void BlurRow(std::vector<TColor32>& Row, const TGaussianKernel& Kernel);
// Blurs every row, then every column, each result rounded (halves to even) into 0..255.
void GaussianBlur(TBitmap32& Bitmap, double Radius);
// The same blur, each finished row handed to Sink(y, blurred row) instead of written: the sink
// may overwrite row y of Bitmap, and nothing else. Large pictures run in bands on several
// threads, so the sink is called from several threads at once (for different rows).
void GaussianBlurRows(TBitmap32& Bitmap, double Radius, const std::function<void(int, const TColor32*)>& Sink);
