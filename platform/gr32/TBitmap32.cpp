#include "TBitmap32.h"
#include "TCustomResampler.h"

#include <algorithm>

TBitmap32::TBitmap32() = default;

TBitmap32::TBitmap32(int width, int height) { SetSize(width, height); }

TBitmap32::~TBitmap32() = default;

TBitmap32::TBitmap32(const TBitmap32& other) { Assign(other); }

TBitmap32& TBitmap32::operator=(const TBitmap32& other)
{
    if (this != &other)
        Assign(other);
    return *this;
}

TBitmap32::TBitmap32(TBitmap32&& other) noexcept = default;
TBitmap32& TBitmap32::operator=(TBitmap32&& other) noexcept = default;

void TBitmap32::SetSize(int width, int height)
{
    if (width <= 0 || height <= 0) {
        width = 0;
        height = 0;
    }
    if (width == width_ && height == height_)
        return;
    width_ = width;
    height_ = height;
    bits_.assign(size_t(width) * size_t(height), clBlack32);
}

void TBitmap32::Assign(const TBitmap32& source)
{
    if (this == &source)
        return;
    width_ = source.width_;
    height_ = source.height_;
    bits_ = source.bits_;
    DrawMode = source.DrawMode;
    MasterAlpha = source.MasterAlpha;
    resampler_ = source.resampler_ ? source.resampler_->Clone() : nullptr;
}

void TBitmap32::Clear(TColor32 color) { std::fill(bits_.begin(), bits_.end(), color); }

void TBitmap32::SetResampler(std::unique_ptr<TCustomResampler> resampler) { resampler_ = std::move(resampler); }
