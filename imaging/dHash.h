// The 64-bit difference hash of a picture (the key of the similar-image search, stored with
// every thumbnail, so its sampling, grey formula and bit order are a stored format) and a 3x3
// integer convolution with a table of named kernels (kernel 39 sharpens reduced thumbnails).
// Both run on the calling thread with no shared state.
#pragma once
#include <array>
#include <cstdint>

class TBitmap32;

// 64-bit dHash; 0 also stands for "no hash".
using TImageHash = int64_t;

// Nine weights in row order (top-left ... bottom-right), then the divisor (never 0 in the table).
struct TConvolutionKernel {
    int32_t Weights[9];
    int32_t Divisor;
};

constexpr int CONVOLUTION_KERNEL_COUNT = 43;
constexpr int KERNEL_SHARPEN = 39;

extern const std::array<TConvolutionKernel, CONVOLUTION_KERNEL_COUNT> ConvolutionKernels;
extern const std::array<const char*, CONVOLUTION_KERNEL_COUNT> ConvolutionKernelNames;

// dHash of the picture: 9x8 cosine-resampled copy, grey I = (61R + 174G + 21B) >> 8, bit 63
// for the first pair of the top row down to bit 0 for the last pair of the bottom row; a bit
// is set where the left pixel is strictly darker. 0 for a null or empty bitmap.
// Side effect: the bitmap's resampler becomes the cosine resampler and stays so.
[[nodiscard]] TImageHash ComputeDHash(TBitmap32* Bitmap);

// Dest := Source, then every inner pixel recomputed from Source with the kernel (per channel,
// quotient truncated toward zero, clamped to 0..255, alpha 255). Border pixels and bitmaps
// narrower or lower than 3 pixels are copied unchanged. A zero divisor leaves Dest a plain copy.
void Convolve3x3(TBitmap32& Dest, const TBitmap32& Source, const TConvolutionKernel& Kernel);
// The same in place, through a temporary copy.
void ConvolveBitmap(TBitmap32& Bitmap, const TConvolutionKernel& Kernel);
