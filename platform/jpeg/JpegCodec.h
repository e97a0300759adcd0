// libjpeg-turbo linked directly: header reading, decoding at a DCT scale of 1/1, 1/2, 1/4 or 1/8
// straight into TBitmap32 rows (JCS_EXT_BGRA; grayscale, CMYK and YCCK converted too) and 24-bit
// encoding. Reentrant: every call has its own decoder; the library keeps no state between calls.
//
// Errors: libjpeg reports fatal errors by calling our error_exit, which longjmps. setjmp lives
// only in small C-style functions that hold no C++ objects, and everything between setjmp and the
// library calls is libjpeg's own C code, so a longjmp never crosses a C++ frame. Truncated data
// (libjpeg's "premature end" warnings) is a fatal error: no partial picture comes back. Every
// entry point returns a TStatus whose message is libjpeg's own (or the system's, for a file that
// cannot be opened or read).
#pragma once
#include "vdError.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TBitmap32;
class TDecodeReservation;

// Bounds on what any decoder will allocate.
constexpr int64_t JPEG_MAX_INPUT_PIXELS = int64_t(1) << 30;
constexpr int64_t JPEG_MAX_OUTPUT_PIXELS = int64_t(1) << 28;

struct TJpegInfo {
    int Width = 0;
    int Height = 0;
    int Components = 0;
    bool Progressive = false;
};

struct TJpegDecodeOptions {
    // 1, 2, 4 or 8.
    int ScaleDenom = 1;
    // Fast integer DCT, no fancy upsampling, no block smoothing (the thumbnail and viewer road).
    bool Fast = true;
    // When set, told on the decoding thread how many rows from the top are final (BGRA, in Out,
    // which is sized before the first call), after each piece of the decode; and -1 when the
    // decode then fails, before Out is emptied.
    std::function<void(int Rows)> RowsDone;
    // When set, told the picture's size once the header is read (on the decoding thread), and
    // gives the scale to decode at instead of ScaleDenom (1, 2, 4 or 8; any other value fails the
    // decode): one decoder reads the header once for both.
    std::function<int(int Width, int Height)> ChooseScale;
};

// Reads the headers up to the first frame's size. Fails for no or a damaged JPEG.
[[nodiscard]] TStatus JpegReadInfo(const uint8_t* Data, size_t Size, TJpegInfo& Info);
// The same from a file, read only as far as the headers go (metadata segments are skipped).
[[nodiscard]] TStatus JpegReadInfoFile(const std::string& Path, TJpegInfo& Info);

// Decodes the whole picture at 1/ScaleDenom into Out (resized, opaque). The picture and libjpeg's
// working memory (all coefficients of a progressive file, whatever the scale) are reserved from the
// shared decode budget first, and libjpeg is held to its share. On failure Out is emptied and
// the error says why. With Keep, the picture's reservation passes to the caller on success.
[[nodiscard]] TStatus JpegDecode(const uint8_t* Data, size_t Size, const TJpegDecodeOptions& Options, TBitmap32& Out,
                                 TDecodeReservation* Keep = nullptr);
// The same from a file (path in the file system's encoding), read in pieces as the decode goes,
// never whole; the data bound counts the file's size.
// A file that cannot be opened fails with "Cannot open file: " and the system's reason.
[[nodiscard]] TStatus JpegDecodeFile(const std::string& Path, const TJpegDecodeOptions& Options, TBitmap32& Out,
                                     TDecodeReservation* Keep = nullptr);

// 24-bit baseline JPEG of the bitmap (alpha ignored) at Quality 1..100.
[[nodiscard]] TStatus JpegEncode(const TBitmap32& Bitmap, int Quality, std::vector<uint8_t>& Out);

// Reads a whole file (at most MaxBytes; more is an error). Fails with the reason on any failure.
[[nodiscard]] TStatus JpegReadWholeFile(const std::string& Path, std::vector<uint8_t>& Data, int64_t MaxBytes);
