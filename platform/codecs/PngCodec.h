// PNG through libpng's simplified API: exact 8-bit BGRA rows in, straight (not premultiplied)
// alpha out; writing keeps alpha only when some pixel is not opaque.
#pragma once
#include "vdError.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TBitmap32;
class TCodecSource;
class TDecodeReservation;

// Refuses a size the image data cannot inflate to, and a picture the shared decode budget cannot
// hold. With Keep, the picture's reservation passes to the caller on success.
[[nodiscard]] TStatus PngDecode(const uint8_t* Data, size_t Size, TBitmap32& Out, bool& HasAlpha,
                                TDecodeReservation* Keep = nullptr);
// The same from any source (a file is read in pieces, never whole); DECODE_ABANDONED_ERROR when
// decodes were abandoned, "PNG data truncated" when the data ends early.
[[nodiscard]] TStatus PngDecode(TCodecSource& Source, TBitmap32& Out, bool& HasAlpha,
                                TDecodeReservation* Keep = nullptr);
// The picture's size from its header; False when Source holds no PNG header.
[[nodiscard]] bool PngImageSize(TCodecSource& Source, int& Width, int& Height);
// The picture reduced by a whole Factor across and down, read row by row so that only the reduced
// picture and a row are held: each pixel is the mean of a Factor x Factor block (fewer at the
// right and bottom edges), its colour weighted by alpha. The pixels of PngDecode for Factor 1. An
// interlaced picture is decoded whole first. HasAlpha as PngDecode; Keep holds the reduced
// picture's reservation. Fails as PngDecode does.
[[nodiscard]] TStatus PngDecodeReduced(TCodecSource& Source, int Factor, TBitmap32& Out, bool& HasAlpha,
                                       TDecodeReservation* Keep = nullptr);
[[nodiscard]] TStatus PngEncode(const TBitmap32& Bitmap, std::vector<uint8_t>& Out);
