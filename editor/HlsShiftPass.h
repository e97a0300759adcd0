// HlsShiftPass: the whole-picture hue/lightness/saturation shift behind AdjustHLS,
// AdjustSaturation and the colour panel's one-pass chain, table-driven and vectorised.
#pragma once
#include <array>
#include <cstdint>

class TBitmap32;

// Dst := Src with each pixel's R, G and B first mapped through Map[0..2] (when Map is given),
// then taken to integer HLS as Color32ToHLS does, shifted (hue clamped to 0..360, lightness to
// 0..255, saturation kept 1..255) and brought back as HLSToColor32 does; alpha kept. Gives
// exactly those routines' pixels. Src and Dst have the same size; Src may be Dst. Hue lies in
// -360..360, Lightness and Saturation in -255..255. Large pictures run in bands on several threads.
void HlsShiftPass(const TBitmap32& Src, TBitmap32& Dst, const std::array<uint8_t, 256>* Map, int Hue, int Lightness,
                  int Saturation);
