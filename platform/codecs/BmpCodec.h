// Our own BMP/DIB reader (1, 4, 8, 16, 24 and 32 bits, RLE4/RLE8, bit fields, top-down and
// bottom-up, core and info headers, bare DIBs without file header) and the plain 32-bit writer.
#pragma once
#include "vdError.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TBitmap32;
class TCodecSource;
class TDecodeReservation;

// A "BM" file, or a bare DIB (first dword 40 or 12, or a later info header size).
// HasAlpha: some pixel is not opaque. Fails, with the reason as the message, for damaged or
// truncated data, or when the shared decode budget cannot give the picture's memory. With Keep, the picture's reservation
// passes to the caller on success (held while the caller keeps the bitmap); else it ends here.
[[nodiscard]] TStatus BmpDecode(const uint8_t* Data, size_t Size, TBitmap32& Out, bool& HasAlpha,
                                TDecodeReservation* Keep = nullptr);
// The same from any source: an uncompressed "BM" file is read a row at a time, never whole; other
// layouts are read whole, their bytes from the decode budget.
[[nodiscard]] TStatus BmpDecode(TCodecSource& Source, TBitmap32& Out, bool& HasAlpha,
                                TDecodeReservation* Keep = nullptr);
// A DIB as stored in an icon: doubled height, colour image then the 1-bit AND mask.
[[nodiscard]] TStatus BmpDecodeIconDib(const uint8_t* Data, size_t Size, TBitmap32& Out, bool& HasAlpha,
                                       TDecodeReservation* Keep = nullptr);
// 54-byte header, top-down rows, 32 bits per pixel, no compression, pixels as stored (B, G, R, A).
[[nodiscard]] bool BmpEncode(const TBitmap32& Bitmap, std::vector<uint8_t>& Out);
