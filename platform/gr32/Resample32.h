// Resample32: the stretch transfer behind TBitmap32's scaled draws; one routine for the five
// resampler kinds, separable (rows, then columns) with 14-bit fixed-point weights.
#pragma once
#include "TBitmap32.h"
#include "TCustomResampler.h"

// Stretches srcRect of src onto dstRect of dst; only the part of dstRect inside dst is written.
// srcRect must lie inside src and both rectangles must be non-empty (the caller clips).
// Pixels are written (dmOpaque) or blended with BlendRegEx and masterAlpha (dmBlend).
//
// Nearest samples one pixel. The others weigh a kernel over the source: draft a box (exact area
// coverage) when reducing and a tent when enlarging, linear a tent, cosine (1 + cos(pi x)) / 2
// read from a linearly interpolated table, Lanczos-3. When reducing, the kernel is widened by the
// reduction factor, so every source pixel under the target pixel's footprint counts. Taps that
// fall outside srcRect are dropped and the rest renormalised, so edges get no bias. When srcRect
// holds any pixel with alpha below 255, colours are weighted by alpha (premultiplied while
// filtering, divided back afterwards), so transparent pixels do not bleed their colour.
void StretchTransfer(TBitmap32& dst, const TRect& dstRect, const TBitmap32& src, const TRect& srcRect,
                     TResamplerCode code, TDrawMode mode, uint8_t masterAlpha);
