// TBitmap32: the 32-bit ARGB bitmap every image in memory lives in (thumbnails, previews,
// viewer and editor images). Rows are top-down, contiguous, Width pixels each, no padding,
// laid out like QImage::Format_ARGB32 so text can be drawn through a wrapping QImage.
#pragma once
#include "TColor32.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

enum class TDrawMode { dmOpaque, dmBlend };

class TCustomResampler;

class TBitmap32 {
public:
    TBitmap32();
    TBitmap32(int width, int height);
    ~TBitmap32();
    TBitmap32(const TBitmap32& other);            // copies pixels, draw mode and resampler kind
    TBitmap32& operator=(const TBitmap32& other);
    TBitmap32(TBitmap32&& other) noexcept;
    TBitmap32& operator=(TBitmap32&& other) noexcept;

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ <= 0 || height_ <= 0; }

    // Resizes; the pixels are cleared to opaque black only when the size changes
    // (a same-size call keeps the pixels). A size of 0 in either direction empties it.
    void SetSize(int width, int height);
    void Delete() { SetSize(0, 0); }

    TColor32* Bits() { return bits_.data(); }
    const TColor32* Bits() const { return bits_.data(); }
    TColor32* ScanLine(int y) { return bits_.data() + size_t(y) * size_t(width_); }
    const TColor32* ScanLine(int y) const { return bits_.data() + size_t(y) * size_t(width_); }
    TColor32 Pixel(int x, int y) const { return bits_[size_t(y) * size_t(width_) + size_t(x)]; }
    void SetPixel(int x, int y, TColor32 c) { bits_[size_t(y) * size_t(width_) + size_t(x)] = c; }

    // Copies size, pixels, draw mode and resampler of another bitmap.
    void Assign(const TBitmap32& source);
    void Clear(TColor32 color = clBlack32);

    TDrawMode DrawMode = TDrawMode::dmOpaque;
    uint8_t MasterAlpha = 255;

    // The resampler that governs every stretch draw from this bitmap (owned).
    TCustomResampler* Resampler() const { return resampler_.get(); }
    void SetResampler(std::unique_ptr<TCustomResampler> resampler);

    // Raised by Changed(); painting code calls Changed() after it writes pixels.
    std::function<void()> OnChange;
    void Changed() { if (OnChange) OnChange(); }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<TColor32> bits_;
    std::unique_ptr<TCustomResampler> resampler_;
};
