/*
 * Implements TBitmap32's pixel storage, update notices and drawing primitives on a flat row-major
 * buffer of width_ * height_ pixels. Drawing routines clip through Intersect, FillSpan, Transfer
 * or per-pixel bounds tests, write bits_, then call Changed(), which fires OnChange or records a
 * held notice while BeginUpdate nesting is open. 1:1 bitmap draws go through Transfer. Stretched
 * draws clip the source, map it to a matching destination rectangle and hand it to StretchTransfer
 * with the source's resampler code. Resize, Assign and the quarter turns build new storage before
 * swapping it in.
 */
#include "TBitmap32.h"
#include "Blend32.h"
#include "Resample32.h"
#include "TCustomResampler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Inputs are not normalised: disjoint rectangles give one whose right edge lies left of its left
// edge (or bottom above top), and every caller tests IsEmpty before using it.
TRect Intersect(const TRect& a, const TRect& b)
{
    return TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                 std::min(a.Bottom, b.Bottom)};
}

} // namespace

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

// A moved-from bitmap is left empty (0 x 0), never with a size that its pixels do not have.
TBitmap32::TBitmap32(TBitmap32&& other) noexcept
    : DrawMode(other.DrawMode), MasterAlpha(other.MasterAlpha), OnChange(std::move(other.OnChange)),
      width_(std::exchange(other.width_, 0)), height_(std::exchange(other.height_, 0)), bits_(std::move(other.bits_)),
      resampler_(std::move(other.resampler_))
{
    // A moved-from vector is valid but unspecified, so clearing it keeps its size matching the
    // zeroed width_ and height_.
    other.bits_.clear();
}

TBitmap32& TBitmap32::operator=(TBitmap32&& other) noexcept
{
    if (this != &other) {
        DrawMode = other.DrawMode;
        MasterAlpha = other.MasterAlpha;
        OnChange = std::move(other.OnChange);
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
        bits_ = std::move(other.bits_);
        // Same reason as in the move constructor: other's size is already 0 x 0, so its storage
        // must be empty too.
        other.bits_.clear();
        resampler_ = std::move(other.resampler_);
    }
    return *this;
}

void TBitmap32::SetSize(int width, int height) { Resize(width, height, true); }

void TBitmap32::SetSizeForOverwrite(int width, int height) { Resize(width, height, false); }

void TBitmap32::Resize(int width, int height, bool clear)
{
    // Either dimension non-positive collapses both, so (0, 5) and (5, 0) both become 0 x 0 and
    // then match an already empty bitmap below.
    if (width <= 0 || height <= 0) {
        width = 0;
        height = 0;
    }
    // A same-size call allocates nothing, keeps the pixels and raises no Changed().
    if (width == width_ && height == height_)
        return;
    // Allocate first: on failure the bitmap keeps its old size and pixels.
    const size_t count = size_t(width) * size_t(height);
    // TPixels(count) goes through TUnsetAllocator's no-argument construct and leaves values unset;
    // the clBlack32 form fills each one.
    TPixels bits = clear ? TPixels(count, clBlack32) : TPixels(count);
    bits_.swap(bits);
    width_ = width;
    height_ = height;
    Changed();
}

TColor32 TBitmap32::PixelS(int x, int y) const
{
    return (x >= 0 && y >= 0 && x < width_ && y < height_) ? Pixel(x, y) : 0;
}

// Like PixelS and SetPixelTS, this raises no Changed(), unlike the drawing calls below.
void TBitmap32::SetPixelS(int x, int y, TColor32 c)
{
    if (x >= 0 && y >= 0 && x < width_ && y < height_)
        SetPixel(x, y, c);
}

void TBitmap32::SetPixelTS(int x, int y, TColor32 c)
{
    if (x >= 0 && y >= 0 && x < width_ && y < height_)
        SetPixel(x, y, BlendReg(c, Pixel(x, y)));
}

void TBitmap32::Assign(const TBitmap32& source)
{
    if (this == &source)
        return;
    // Pixels and resampler clone are both made before anything is changed, so a throwing copy
    // leaves this bitmap untouched; OnChange is not copied.
    TPixels bits = source.bits_;
    auto resampler = source.resampler_ ? source.resampler_->Clone() : nullptr;
    bits_.swap(bits);
    width_ = source.width_;
    height_ = source.height_;
    DrawMode = source.DrawMode;
    MasterAlpha = source.MasterAlpha;
    resampler_ = std::move(resampler);
    Changed();
}

void TBitmap32::Clear(TColor32 color)
{
    // On an empty bitmap nothing is filled but Changed() is still raised.
    std::fill(bits_.begin(), bits_.end(), color);
    Changed();
}

void TBitmap32::SetResampler(std::unique_ptr<TCustomResampler> resampler) { resampler_ = std::move(resampler); }

void TBitmap32::Changed()
{
    // Notices are held while any BeginUpdate is open; only the fact that one happened is kept.
    if (updateCount_ > 0) {
        changedWhileLocked_ = true;
        return;
    }
    if (OnChange)
        OnChange();
}

void TBitmap32::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored, so the count never goes negative.
    if (updateCount_ <= 0)
        return;
    // Only the outermost EndUpdate fires, and once however many notices were held; updateCount_ is
    // already 0 so the nested Changed() reaches OnChange.
    if (--updateCount_ == 0 && changedWhileLocked_) {
        changedWhileLocked_ = false;
        Changed();
    }
}

// ---- Bitmap transfers

void TBitmap32::Transfer(int dstX, int dstY, const TRect& srcRect, const TBitmap32& src, TDrawMode mode, uint8_t master)
{
    // Drawing a bitmap onto itself is refused: source and target rows would be the same memory.
    TRect s = Intersect(srcRect, src.BoundsRect());
    if (s.IsEmpty() || &src == this)
        return;
    // Shift the target with the clipped source, then clip against this bitmap.
    dstX += s.Left - srcRect.Left;
    // Example: srcRect.Left = -3 and dstX = 5 give s.Left = 0 and dstX = 8, so source column 0
    // lands where it would have unclipped.
    dstY += s.Top - srcRect.Top;
    const TRect d = Intersect(TRect{dstX, dstY, dstX + s.Width(), dstY + s.Height()}, BoundsRect());
    if (d.IsEmpty())
        return;
    // Clipping against this bitmap moves the source start too: dstX = -4 clipped to d.Left = 0
    // reads from s.Left + 4.
    const int sx = s.Left + (d.Left - dstX);
    const int sy = s.Top + (d.Top - dstY);
    const int w = d.Width();
    for (int y = 0; y < d.Height(); ++y) {
        const TColor32* sp = src.ScanLine(sy + y) + sx;
        TColor32* dp = ScanLine(d.Top + y) + d.Left;
        if (mode == TDrawMode::dmOpaque) {
            // Opaque copies whole rows, alpha included.
            std::memcpy(dp, sp, size_t(w) * sizeof(TColor32));
        } else {
            for (int x = 0; x < w; ++x)
                dp[x] = BlendRegEx(sp[x], dp[x], master);
        }
    }
}

// Goes through the rectangle overload so the source's DrawMode and MasterAlpha apply.
void TBitmap32::Draw(int dstX, int dstY, const TBitmap32& src) { Draw(dstX, dstY, src.BoundsRect(), src); }

void TBitmap32::Draw(int dstX, int dstY, const TRect& srcRect, const TBitmap32& src)
{
    Transfer(dstX, dstY, srcRect, src, src.DrawMode, src.MasterAlpha);
    Changed();
}

// Unlike Draw, the mode and alpha come from the arguments, not from src.
void TBitmap32::BlockTransfer(int dstX, int dstY, const TBitmap32& src, const TRect& srcRect, TDrawMode mode,
                              uint8_t masterAlpha)
{
    Transfer(dstX, dstY, srcRect, src, mode, masterAlpha);
    Changed();
}

void TBitmap32::Draw(const TRect& dstRect, const TRect& srcRect, const TBitmap32& src)
{
    if (&src == this || dstRect.IsEmpty() || srcRect.IsEmpty() || src.Empty())
        return;
    TRect s = Intersect(srcRect, src.BoundsRect());
    if (s.IsEmpty())
        return;
    TRect d = dstRect;
    if (!(s == srcRect)) {
        // Part of srcRect lies outside the source: keep the matching part of dstRect.
        const double kx = double(dstRect.Width()) / srcRect.Width();
        const double ky = double(dstRect.Height()) / srcRect.Height();
        d.Left = dstRect.Left + int(std::lround((s.Left - srcRect.Left) * kx));
        d.Right = dstRect.Left + int(std::lround((s.Right - srcRect.Left) * kx));
        d.Top = dstRect.Top + int(std::lround((s.Top - srcRect.Top) * ky));
        d.Bottom = dstRect.Top + int(std::lround((s.Bottom - srcRect.Top) * ky));
        if (d.IsEmpty())
            return;
    }
    // Equal sizes need no resampling; Transfer also clips d against this bitmap.
    if (d.Width() == s.Width() && d.Height() == s.Height()) {
        Transfer(d.Left, d.Top, s, src, src.DrawMode, src.MasterAlpha);
    } else {
        // The resampler comes from the source; without one the stretch samples the nearest pixel.
        const TResamplerCode code = src.Resampler() ? src.Resampler()->Code() : TResamplerCode::Nearest;
        StretchTransfer(*this, d, src, s, code, src.DrawMode, src.MasterAlpha);
    }
    Changed();
}

void TBitmap32::StretchDraw(const TRect& dstRect, const TBitmap32& src) { Draw(dstRect, src.BoundsRect(), src); }

// ---- Rectangles and lines

template <bool Blend> void TBitmap32::FillSpan(TRect r, TColor32 c)
{
    r = Intersect(r, BoundsRect());
    if (r.IsEmpty())
        return;
    // A blended colour whose top (alpha) byte is 0 returns before any row is touched.
    if (Blend && (c >> 24) == 0)
        return;
    for (int y = r.Top; y < r.Bottom; ++y) {
        TColor32* p = ScanLine(y) + r.Left;
        if constexpr (Blend) {
            for (int x = 0; x < r.Width(); ++x)
                p[x] = BlendReg(c, p[x]);
        } else {
            std::fill(p, p + r.Width(), c);
        }
    }
}

void TBitmap32::FillRect(int x1, int y1, int x2, int y2, TColor32 c)
{
    FillSpan<false>(TRect{x1, y1, x2, y2}, c);
    Changed();
}

void TBitmap32::FillRectS(const TRect& r, TColor32 c) { FillRect(r.Left, r.Top, r.Right, r.Bottom, c); }

void TBitmap32::FillRectT(int x1, int y1, int x2, int y2, TColor32 c)
{
    FillSpan<true>(TRect{x1, y1, x2, y2}, c);
    Changed();
}

void TBitmap32::FillRectTS(const TRect& r, TColor32 c) { FillRectT(r.Left, r.Top, r.Right, r.Bottom, c); }

// Rows and columns of the frame: each pixel of the ring is written once, corners included.
template <bool Blend> void TBitmap32::FrameImpl(const TRect& r, TColor32 c)
{
    if (r.IsEmpty())
        return;
    // Each span is written once so a blended frame never darkens a pixel twice: bottom row only
    // for height > 1, side columns only between the top and bottom rows, right column only when it
    // differs from the left one.
    FillSpan<Blend>(TRect{r.Left, r.Top, r.Right, r.Top + 1}, c);
    if (r.Height() > 1)
        FillSpan<Blend>(TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom}, c);
    if (r.Height() > 2) {
        FillSpan<Blend>(TRect{r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1}, c);
        if (r.Width() > 1)
            FillSpan<Blend>(TRect{r.Right - 1, r.Top + 1, r.Right, r.Bottom - 1}, c);
    }
}

void TBitmap32::FrameRectS(const TRect& r, TColor32 c)
{
    FrameImpl<false>(r, c);
    Changed();
}

void TBitmap32::FrameRectTS(const TRect& r, TColor32 c)
{
    FrameImpl<true>(r, c);
    Changed();
}

void TBitmap32::RaiseRectTS(const TRect& r, int contrast)
{
    if (r.IsEmpty() || contrast == 0)
        return;
    // The magnitude is taken in 64 bits so INT_MIN does not overflow, then capped at 100. Example:
    // contrast 30 gives light alpha 153 and dark alpha 76; contrast 60 gives light 307 capped to
    // 255 and dark 153.
    const int amount = int(std::min<int64_t>(std::llabs(int64_t(contrast)), 100));
    const TColor32 light = SetAlpha(clWhite32, uint8_t(std::min(255, amount * 512 / 100)));
    const TColor32 dark = SetAlpha(clBlack32, uint8_t(std::min(255, amount * 255 / 100)));
    const TColor32 topLeft = contrast > 0 ? light : dark;
    const TColor32 bottomRight = contrast > 0 ? dark : light;
    // Top and left take the corners they share with the other edges; bottom and right the rest.
    FillSpan<true>(TRect{r.Left, r.Top, r.Right, r.Top + 1}, topLeft);
    FillSpan<true>(TRect{r.Left, r.Top + 1, r.Left + 1, r.Bottom}, topLeft);
    if (r.Width() > 1) {
        FillSpan<true>(TRect{r.Left + 1, r.Bottom - 1, r.Right, r.Bottom}, bottomRight);
        FillSpan<true>(TRect{r.Right - 1, r.Top + 1, r.Right, r.Bottom - 1}, bottomRight);
    }
    Changed();
}

void TBitmap32::HorzLineS(int x1, int y, int x2, TColor32 c)
{
    // min and max accept either order; the + 1 includes both ends.
    FillSpan<false>(TRect{std::min(x1, x2), y, std::max(x1, x2) + 1, y + 1}, c);
    Changed();
}

void TBitmap32::HorzLineTS(int x1, int y, int x2, TColor32 c)
{
    FillSpan<true>(TRect{std::min(x1, x2), y, std::max(x1, x2) + 1, y + 1}, c);
    Changed();
}

void TBitmap32::VertLineS(int x, int y1, int y2, TColor32 c)
{
    FillSpan<false>(TRect{x, std::min(y1, y2), x + 1, std::max(y1, y2) + 1}, c);
    Changed();
}

void TBitmap32::VertLineTS(int x, int y1, int y2, TColor32 c)
{
    FillSpan<true>(TRect{x, std::min(y1, y2), x + 1, std::max(y1, y2) + 1}, c);
    Changed();
}

template <bool Blend> void TBitmap32::LineImpl(int x1, int y1, int x2, int y2, TColor32 c)
{
    // Bresenham over 64-bit error terms; points outside the bitmap are skipped.
    const int64_t dx = std::llabs(int64_t(x2) - x1), dy = -std::llabs(int64_t(y2) - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    // Both ends beyond the same edge: nothing to draw.
    if ((x1 < 0 && x2 < 0) || (y1 < 0 && y2 < 0) || (x1 >= width_ && x2 >= width_) || (y1 >= height_ && y2 >= height_))
        return;
    int64_t err = dx + dy;
    int64_t x = x1, y = y1;
    for (;;) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) {
            TColor32& p = bits_[size_t(y) * size_t(width_) + size_t(x)];
            p = Blend ? BlendReg(c, p) : c;
        }
        // The walk stops on the exact end point, so both ends are drawn.
        if (x == x2 && y == y2)
            break;
        const int64_t e2 = 2 * err;
        // Both tests can pass in one step, giving a diagonal move. Example (0, 0) to (3, 1): dx 3,
        // dy -1, err 2; points (0, 0), (1, 0), (2, 1), (3, 1).
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void TBitmap32::LineS(int x1, int y1, int x2, int y2, TColor32 c)
{
    LineImpl<false>(x1, y1, x2, y2, c);
    Changed();
}

void TBitmap32::LineTS(int x1, int y1, int x2, int y2, TColor32 c)
{
    LineImpl<true>(x1, y1, x2, y2, c);
    Changed();
}

// ---- Flips and turns

void TBitmap32::FlipHorz()
{
    for (int y = 0; y < height_; ++y) {
        TColor32* row = ScanLine(y);
        std::reverse(row, row + width_);
    }
    Changed();
}

void TBitmap32::FlipVert()
{
    // Rows are swapped in pairs; the middle row of an odd height stays put.
    for (int y = 0; y < height_ / 2; ++y)
        std::swap_ranges(ScanLine(y), ScanLine(y) + width_, ScanLine(height_ - 1 - y));
    Changed();
}

void TBitmap32::Rotate180()
{
    // Reversing the flat buffer reverses each row and the row order at once, which is the half
    // turn.
    std::reverse(bits_.begin(), bits_.end());
    Changed();
}

void TBitmap32::Rotate90()
{
    if (Empty())
        return;
    const int w = width_, h = height_;
    TPixels out(bits_.size()); // every pixel is written below
    // New size h x w; (x, y) goes to (h - 1 - y, x).
    for (int y = 0; y < h; ++y) {
        const TColor32* s = ScanLine(y);
        // Example for a 3 x 2 bitmap: (2, 0) goes to column 1, row 2 of the 2 x 3 result, index 2
        // * 2 + 1 = 5.
        const size_t nx = size_t(h - 1 - y);
        for (int x = 0; x < w; ++x)
            out[size_t(x) * size_t(h) + nx] = s[x];
    }
    bits_.swap(out);
    // Dimensions swap only after the new buffer is in place, so the row stride always matches
    // bits_.
    width_ = h;
    height_ = w;
    Changed();
}

void TBitmap32::Rotate270()
{
    if (Empty())
        return;
    const int w = width_, h = height_;
    TPixels out(bits_.size()); // every pixel is written below
    // New size h x w; (x, y) goes to (y, w - 1 - x).
    for (int y = 0; y < h; ++y) {
        const TColor32* s = ScanLine(y);
        for (int x = 0; x < w; ++x)
            out[size_t(w - 1 - x) * size_t(h) + size_t(y)] = s[x];
    }
    bits_.swap(out);
    width_ = h;
    height_ = w;
    Changed();
}
