// TIFF through libtiff: the first page as 8-bit RGBA (any photometric libtiff's RGBA interface
// handles), un-premultiplied; LZW-compressed RGB or RGBA writing. Errors are collected per handle
// and never printed.
#pragma once
#include "vdError.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TBitmap32;
class TCodecSource;
class TDecodeReservation;

// Refuses a size the data cannot hold for its compression, and a picture the shared decode
// budget cannot hold. With Keep, the picture's reservation passes to the caller on success.
[[nodiscard]] TStatus TiffDecode(const uint8_t* Data, size_t Size, TBitmap32& Out, bool& HasAlpha,
                                 TDecodeReservation* Keep = nullptr);
// The same from any source: a file is read as libtiff asks for its directories and strips, never
// whole, except an uncompressed tiled one (read whole from the budget, about the picture's size);
// DECODE_ABANDONED_ERROR when decodes were abandoned.
[[nodiscard]] TStatus TiffDecode(TCodecSource& Source, TBitmap32& Out, bool& HasAlpha,
                                 TDecodeReservation* Keep = nullptr);
[[nodiscard]] TStatus TiffEncode(const TBitmap32& Bitmap, std::vector<uint8_t>& Out);
