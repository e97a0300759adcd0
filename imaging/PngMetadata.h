// The metadata a PNG carries (ICC profile, EXIF, XMP, text chunks), read from a file so that an
// edited or converted copy keeps it. Any thread; each call works on its own data.
#pragma once
#include "JpegMetadata.h"

#include <QString>

// Reads the iCCP, eXIf, XMP and other text chunks (before or after the pixel data, which is
// skipped) of the PNG at FileName (by the name's own bytes) into Metadata; false, Metadata empty,
// for no PNG. A damaged chunk is left out; what could be read is kept.
[[nodiscard]] bool ReadPngMetadataFile(const QString& FileName, TJpegMetadata& Metadata);
