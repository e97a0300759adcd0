// TStretchRows: a stretch (as StretchTransfer draws it, the same pixels) taken a few target rows at
// a time as the source's rows become final from the top down, so a picture can be drawn while it
// is still being decoded. Nearest and the box reduction are drawn in one go at the end.
#pragma once
#include "TBitmap32.h"
#include "TCustomResampler.h"

#include <memory>

class TStretchRows {
public:
    // The arguments are StretchTransfer's; dst and src must outlive this object, and src keeps
    // its size and memory while it lives.
    TStretchRows(TBitmap32& dst, const TRect& dstRect, const TBitmap32& src, const TRect& srcRect,
                 TResamplerCode code, TDrawMode mode, uint8_t masterAlpha);
    ~TStretchRows();
    TStretchRows(const TStretchRows&) = delete;
    TStretchRows& operator=(const TStretchRows&) = delete;

    // Rows 0 .. SourceRowsReady - 1 of src are final: draws every target row they are enough for.
    // Reads no source row at or below SourceRowsReady.
    void Advance(int SourceRowsReady);
    // Every target row is drawn.
    bool Done() const { return done_; }

private:
    struct TFilter;
    TBitmap32& dst_;
    TRect dstRect_;
    const TBitmap32& src_;
    TRect srcRect_;
    TResamplerCode code_;
    TDrawMode mode_;
    uint8_t master_;
    std::unique_ptr<TFilter> filter_;
    bool done_ = false;
};
