// Loading a picture shrunk into a box for thumbnails and previews (the cheapest decoder that
// serves: JPEGs at a reduced DCT scale), the box rule FitSize, the EXIF orientation reader and
// the centred wallpaper picture. Runs on worker threads and the GUI thread at once; each call
// touches only its own file, bitmaps and info.
#pragma once
#include "TColor32.h"
#include "TRect.h"
#include "ImageFiles.h"

#include <QString>
#include <memory>

class QByteArray;
class QIODevice;
class TBitmap32;

// What the fitted loader learns about the file (the fields it writes into a catalogue item).
struct TFittedImageInfo {
    TImageFormat Format = 0;
    bool ExtensionMatches = false;
    bool Animated = false;
    int Width = 0;
    int Height = 0;
    // The decode stopped because decodes were abandoned (shutdown): no verdict on the file.
    bool Abandoned = false;
};

// EXIF orientation 1..8, or -1 (none found), -2 (no JPEG).
using TExifOrientation = int;

// Loads FileName shrunk to fit Width x Height (a value below 1 means no box; never enlarged) into
// Bitmap (created when null and sized; a transparent picture is blended onto opaque black).
// KnownWidth x KnownHeight is the full size when the caller knows it (0 otherwise). A JPEG is
// decoded at the DCT scale that still covers the box; without a known size that size comes from
// its header. Resampler and Sharpen apply only when the picture is reduced. On success Width and
// Height are the image size: the full size (turned by the EXIF orientation), except for a JPEG
// with a known size, which gives the decoded size. With Info, format and extension check are
// recorded even when decoding then fails; animation flag and size only on success. Fails (Bitmap
// untouched) for a missing, short (< 100 bytes), unknown or damaged file, with the system's or the
// decoder's words as the error's message.
[[nodiscard]] TStatus LoadImageFitted(const QString& FileName, std::unique_ptr<TBitmap32>& Bitmap,
                                      TFittedImageInfo* Info, TResamplerKind Resampler, int& Width, int& Height,
                                      int KnownWidth, int KnownHeight, bool Sharpen, bool UseEXIFRotation);

// Size fitted to Box: MaxMultiple 0 shrinks only, 1 scales up or down, 2+ takes the largest whole
// multiple up to MaxMultiple that fits (else shrinks).
void FitSize(const TPoint& Size, const TPoint& Box, int MaxMultiple, TPoint& Result);
[[nodiscard]] TPoint FitSize(const TPoint& Size, const TPoint& Box, int MaxMultiple);

// The orientation tag of a JPEG's first 64 KiB (Head), without touching any bitmap.
[[nodiscard]] TExifOrientation ReadExifOrientation(const QByteArray& Head);
// Turns the bitmap upright by the file's EXIF orientation; the orientation found. -1 for a null or
// empty bitmap, an empty name or an unreadable file.
TExifOrientation ApplyExifOrientation(const QString& FileName, TBitmap32* Bitmap);
// The same from a stream, which is rewound first.
TExifOrientation ApplyExifOrientationFromStream(QIODevice* Stream, TBitmap32* Bitmap);
// Applies orientation 2..8 to the bitmap in place; other values do nothing.
void ApplyOrientation(TBitmap32& Bitmap, TExifOrientation Orientation);

// A Width x Height picture filled with Background and FileName's picture centred on it: fitted
// (up or down) with Stretch, else 1:1 after the fitted load. Null for an empty file name; a file
// that cannot be loaded leaves the plain background.
[[nodiscard]] std::unique_ptr<TBitmap32> CreateCenteredBitmap(const QString& FileName, TFittedImageInfo* Info,
                                                              int Width, int Height, bool Stretch, TColor32 Background,
                                                              bool UseEXIFRotation);
