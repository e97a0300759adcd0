// Auto contrast: red, green and blue stretched together by one mapping, from the darkest of
// the three clipped black points to the brightest of the white points, so the colour balance
// stays; alpha kept.
#pragma once

class TBitmap32;

class TgmLinearAutoContrast {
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
