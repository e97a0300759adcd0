// Auto levels: red, green and blue each stretched on its own between its clipped darkest and
// brightest values, alpha kept.
#pragma once
#include <array>

class TBitmap32;

// A clip percentage limited to 0..9.99; a NaN gives 0.
[[nodiscard]] float BoundClipPercentage(float Value);

// Per channel (0 red, 1 green, 2 blue) the black point Low (the first value from 0 up at which
// Round(N x ShadowsClip %) pixels are counted) and white point High (likewise from 255 down).
// Low <= High always holds; clips of 0 give 0 and 255.
void LinearClipPoints(const TBitmap32& Bitmap, float ShadowsClip, float HighlightsClip, std::array<int, 3>& Low,
                      std::array<int, 3>& High);

class TgmLinearAutoLevel {
public:
    // Percentages of the pixels allowed below the new black point / above the new white point.
    float ShadowsClip() const { return ShadowsClip_; }
    float HighlightsClip() const { return HighlightsClip_; }
    // Stored limited to 0..9.99 (a NaN reads as 0).
    void SetShadowsClip(float Value);
    void SetHighlightsClip(float Value);

    // Stretches the bitmap in place; nothing for a null or empty bitmap, or when every channel's
    // black and white points meet.
    void Execute(TBitmap32* Bitmap) const;

private:
    float ShadowsClip_ = 0.1f;
    float HighlightsClip_ = 0.1f;
};
