// TBitmap32: the 32-bit ARGB bitmap every image in memory lives in (thumbnails, previews,
// viewer and editor images). Rows are top-down, contiguous, Width pixels each, no padding,
// laid out like QImage::Format_ARGB32 so text can be drawn through a wrapping QImage.
//
// Drawing conventions: rectangles exclude their right and bottom edges; every drawing call clips
// to the bitmap (nothing is ever written outside it); the "T" variants blend the colour over the
// pixels (BlendReg of Blend32.h), the others write it as it is; a drawing call raises Changed().
// A bitmap is used by one thread at a time.
#pragma once
#include "TColor32.h"
#include "TRect.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

enum class TDrawMode { dmOpaque, dmBlend };

class TCustomResampler;

class TBitmap32 {
public:
    TBitmap32();
    TBitmap32(int width, int height);
    ~TBitmap32();
    TBitmap32(const TBitmap32& other); // copies pixels, draw mode and resampler kind
    TBitmap32& operator=(const TBitmap32& other);
    TBitmap32(TBitmap32&& other) noexcept;
    TBitmap32& operator=(TBitmap32&& other) noexcept;

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ <= 0 || height_ <= 0; }
    TRect BoundsRect() const { return TRect{0, 0, width_, height_}; }

    // Resizes; the pixels are cleared to opaque black only when the size changes
    // (a same-size call keeps the pixels). A size of 0 in either direction empties it.
    void SetSize(int width, int height);
    // The same for a caller that writes every pixel before any is read (a decoder, a stretch onto
    // the whole bitmap): a new size leaves the pixels unset instead of clearing them.
    void SetSizeForOverwrite(int width, int height);
    void Delete() { SetSize(0, 0); }

    TColor32* Bits() { return bits_.data(); }
    const TColor32* Bits() const { return bits_.data(); }
    TColor32* ScanLine(int y) { return bits_.data() + size_t(y) * size_t(width_); }
    const TColor32* ScanLine(int y) const { return bits_.data() + size_t(y) * size_t(width_); }
    TColor32 Pixel(int x, int y) const { return bits_[size_t(y) * size_t(width_) + size_t(x)]; }
    void SetPixel(int x, int y, TColor32 c) { bits_[size_t(y) * size_t(width_) + size_t(x)] = c; }
    // Checked access: outside the bitmap PixelS gives 0 and SetPixelS does nothing.
    TColor32 PixelS(int x, int y) const;
    void SetPixelS(int x, int y, TColor32 c);
    // Blends c over the pixel, when it lies inside.
    void SetPixelTS(int x, int y, TColor32 c);

    // Copies size, pixels, draw mode and resampler of another bitmap.
    void Assign(const TBitmap32& source);
    void Clear(TColor32 color = clBlack32);

    TDrawMode DrawMode = TDrawMode::dmOpaque;
    uint8_t MasterAlpha = 255;

    // The resampler that governs every stretch draw from this bitmap (owned). Without one a
    // stretch draw samples the nearest pixel.
    TCustomResampler* Resampler() const { return resampler_.get(); }
    void SetResampler(std::unique_ptr<TCustomResampler> resampler);

    // Raised by Changed(); painting code calls Changed() after it writes pixels. Between
    // BeginUpdate and the matching EndUpdate the notices are held back; EndUpdate raises one
    // when any was held.
    std::function<void()> OnChange;
    void Changed();
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();

    // --- Drawing another bitmap onto this one. The source's DrawMode decides: dmOpaque copies its
    // pixels, dmBlend blends them (BlendRegEx with the source's MasterAlpha). The source may not
    // be this bitmap.

    // The whole source, 1:1, its top-left corner at (dstX, dstY).
    void Draw(int dstX, int dstY, const TBitmap32& src);
    // Part of the source, 1:1; srcRect is clipped to the source.
    void Draw(int dstX, int dstY, const TRect& srcRect, const TBitmap32& src);
    // srcRect of the source stretched onto dstRect through the SOURCE's resampler; a same-size
    // draw is a plain 1:1 transfer.
    void Draw(const TRect& dstRect, const TRect& srcRect, const TBitmap32& src);
    // The whole source stretched onto dstRect.
    void StretchDraw(const TRect& dstRect, const TBitmap32& src);
    // 1:1 block transfer of srcRect with the given mode, whatever the source's own DrawMode:
    // dmOpaque copies, dmBlend blends with BlendRegEx and masterAlpha.
    void BlockTransfer(int dstX, int dstY, const TBitmap32& src, const TRect& srcRect, TDrawMode mode,
                       uint8_t masterAlpha = 255);

    // --- Filled and framed rectangles, lines.
    void FillRect(int x1, int y1, int x2, int y2, TColor32 c);  // opaque
    void FillRectS(const TRect& r, TColor32 c);                 // opaque
    void FillRectT(int x1, int y1, int x2, int y2, TColor32 c); // blended
    void FillRectTS(const TRect& r, TColor32 c);                // blended
    // One-pixel frame along the inside of r.
    void FrameRectS(const TRect& r, TColor32 c);
    void FrameRectTS(const TRect& r, TColor32 c);
    // One-pixel 3D ring along the inside of r, contrast in percent (-100 .. 100): contrast > 0 lightens the top and left edges and
    // darkens the bottom and right ones (white with alpha contrast * 512 / 100, black with
    // alpha contrast * 255 / 100, both capped at 255); contrast < 0 the reverse; 0 draws nothing.
    void RaiseRectTS(const TRect& r, int contrast);
    // Horizontal line from x1 to x2 and vertical line from y1 to y2, both ends included.
    void HorzLineS(int x1, int y, int x2, TColor32 c);
    void HorzLineTS(int x1, int y, int x2, TColor32 c);
    void VertLineS(int x, int y1, int y2, TColor32 c);
    void VertLineTS(int x, int y1, int y2, TColor32 c);
    // Straight line from (x1, y1) to (x2, y2), both ends included (Bresenham).
    void LineS(int x1, int y1, int x2, int y2, TColor32 c);
    void LineTS(int x1, int y1, int x2, int y2, TColor32 c);

    // --- Turning in place.
    void FlipHorz(); // mirror left-right
    void FlipVert(); // mirror top-bottom
    // A quarter turn clockwise: new width = old height, the pixel at (x, y) goes to (H - 1 - y, x).
    void Rotate90();
    void Rotate180();
    // A quarter turn counter-clockwise: the pixel at (x, y) goes to (y, W - 1 - x).
    void Rotate270();

private:
    // Pixel storage whose new elements stay unset unless a value is given: clearing is asked for
    // where it is needed, and the paths that write every pixel skip it.
    template <class T> struct TUnsetAllocator : std::allocator<T> {
        template <class U> struct rebind {
            using other = TUnsetAllocator<U>;
        };
        TUnsetAllocator() = default;
        template <class U> TUnsetAllocator(const TUnsetAllocator<U>&) noexcept {}
        template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
        template <class U, class... A> void construct(U* p, A&&... a)
        {
            ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
        }
    };
    using TPixels = std::vector<TColor32, TUnsetAllocator<TColor32>>;

    void Resize(int width, int height, bool clear);
    template <bool Blend> void FillSpan(TRect r, TColor32 c);
    template <bool Blend> void FrameImpl(const TRect& r, TColor32 c);
    template <bool Blend> void LineImpl(int x1, int y1, int x2, int y2, TColor32 c);
    void Transfer(int dstX, int dstY, const TRect& srcRect, const TBitmap32& src, TDrawMode mode, uint8_t master);

    int width_ = 0;
    int height_ = 0;
    TPixels bits_;
    std::unique_ptr<TCustomResampler> resampler_;
    int updateCount_ = 0;
    bool changedWhileLocked_ = false;
};
