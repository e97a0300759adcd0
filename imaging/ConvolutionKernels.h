// A 3x3 integer convolution and the table of named kernels (kernel 39 sharpens reduced
// thumbnails). Runs on the calling thread with no shared state.
#pragma once
#include <array>
#include <cstdint>

class TBitmap32;

// Nine weights in row order (top-left ... bottom-right), then the divisor (never 0 in the table).
struct TConvolutionKernel {
    int32_t Weights[9];
    int32_t Divisor;
};

constexpr int CONVOLUTION_KERNEL_COUNT = 43;
constexpr int KERNEL_SHARPEN = 39;

extern const std::array<TConvolutionKernel, CONVOLUTION_KERNEL_COUNT> ConvolutionKernels;
extern const std::array<const char*, CONVOLUTION_KERNEL_COUNT> ConvolutionKernelNames;

// Dest := Source, then every inner pixel recomputed from Source with the kernel (per channel,
// quotient truncated toward zero, clamped to 0..255, alpha 255). Border pixels and bitmaps
// narrower or lower than 3 pixels are copied unchanged. A zero divisor leaves Dest a plain copy.
void Convolve3x3(TBitmap32& Dest, const TBitmap32& Source, const TConvolutionKernel& Kernel);
// The same in place, through a temporary copy.
void ConvolveBitmap(TBitmap32& Bitmap, const TConvolutionKernel& Kernel);
