// The editor's per-pixel colour routines. They work in place on a TBitmap32 (AdjustHLS from
// one bitmap into another), keep every pixel's alpha and clamp every result channel to 0..255.
// A neutral amount or an empty bitmap leaves the pixels alone. Pixel HLS values are integers:
// hue in degrees (0 for a grey), lightness and saturation 0..255.
#pragma once
#include "TColor32.h"

#include <cstdint>

class TBitmap32;

// HLS -> colour with the given alpha; each channel Round(255 x value) into 0..255. Throws
// EColorError for S = 0, where a hue makes no sense.
[[nodiscard]] TColor32 HLSToColor32(uint8_t Alpha, int H, int L, int S);
// Colour -> HLS, each rounded (halves to even); a grey gets hue 0.
void Color32ToHLS(TColor32 Color, int& H, int& L, int& S);

// c + (255 - c) x Amount div 255 for R, G and B (Amount -255..255).
void AdjustBrightness(TBitmap32& Bitmap, int Amount);
// Moves each channel away from (Amount > 0) or toward (Amount < 0) the middle by
// |127 - c| x Amount div 255.
void AdjustContrast(TBitmap32& Bitmap, int Amount);
// Dst := Src with hue, lightness and saturation shifted (hue and lightness clamped, saturation
// kept at least 1); nothing unless the two have the same size. Dst may be Src.
void AdjustHLS(const TBitmap32& Src, TBitmap32& Dst, int Hue, int Lightness, int Saturation);
// Saturation shifted by Amount, kept at least 1 (a grey takes on a red tint).
void AdjustSaturation(TBitmap32& Bitmap, int Amount);
// The colour panel's settings, neutral as they stand.
struct TColorSettings {
    int Brightness = 0, Contrast = 0;
    float Gamma = 1.0f;
    int Red = 0, Green = 0, Blue = 0;
    int Hue = 0, Lightness = 0, Saturation = 0;
};
// Dst := Src through the whole chain in one pass, with exactly the pixels of AdjustBrightness,
// AdjustContrast, ApplyGamma, OffsetRGB and then AdjustHLS (when Hue or Lightness is not 0) or
// else AdjustSaturation, run one after the other. Nothing unless the two have the same size; Dst
// may be Src.
void ApplyColorSettings(const TBitmap32& Src, TBitmap32& Dst, const TColorSettings& Settings);
// Mask flags: 1 red, 2 green, 4 blue inverted; 8 sets R, G and B to the inverted blue.
void InvertChannels(TBitmap32& Bitmap, unsigned Mask);
// Round(0.299 R + 0.587 G + 0.114 B) into all three; transparent and grey pixels left alone.
void ConvertToGrayscale(TBitmap32& Bitmap);
// Which way MirrorBitmap turns a picture over (the numbers are the design's).
enum class TMirrorKind { Horizontal = 1, Vertical = 2 };
// Horizontal reverses every row, Vertical the order of the rows; any other value does nothing.
void MirrorBitmap(TBitmap32& Bitmap, TMirrorKind Kind);
// R, G, B through Round(255 x (c / 255) ^ Gamma); nothing for Gamma 1 (or a NaN).
void ApplyGamma(TBitmap32& Bitmap, float Gamma);
// Adds the offsets to R, G and B.
void OffsetRGB(TBitmap32& Bitmap, int Red, int Green, int Blue);
// One cumulative histogram of all R, G and B samples maps the three channels.
void EqualizeHistogram(TBitmap32* Bitmap);
