// Writing an edited photo with the metadata of the file it came from: EXIF (upright, without the
// old thumbnail), XMP, ICC profile and IPTC into a JPEG; ICC profile, EXIF, XMP and a PNG source's
// text chunks into a PNG.
// Other formats are written as SaveImageFile writes them. Any thread; each call works on its own
// data.
#pragma once
#include "JpegMetadata.h"
#include "vdError.h"

#include <QString>

#include <cstdint>
#include <vector>

class TBitmap32;

// The quality an edited JPEG is written at (the editor's saves).
constexpr int PHOTO_JPEG_QUALITY = 100;

// Writes Bitmap to FileName in the format of its extension (through a temp file renamed over it,
// as SaveImageFile does), carrying Source's metadata where the format can hold it; Kept says what
// went in. EXIF that cannot be read is left out (Kept.ExifDropped) and the rest still written:
// metadata never fails a save. Fails only when the picture could not be encoded or written, the
// encoder's or the system's reason as the error's message.
[[nodiscard]] TStatus SaveImageFileWithMetadata(const TBitmap32& Bitmap, const QString& FileName,
                                                const TJpegMetadata& Source, TMetadataKept& Kept);

// Png (a whole encoded PNG) with Source's ICC profile (replacing the sRGB, gamma and chromaticity
// chunks), EXIF (rewritten as for a JPEG), XMP packet and text chunks put in after its header chunk. False (Out
// empty) when Png is no PNG.
[[nodiscard]] bool InsertPngMetadata(const std::vector<uint8_t>& Png, const TJpegMetadata& Source, int Width,
                                     int Height, std::vector<uint8_t>& Out, TMetadataKept& Kept);
