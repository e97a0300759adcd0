// ICO reader: the largest entry of the directory, stored as a DIB (with its AND mask) or a PNG.
#pragma once
#include "vdError.h"

#include <cstddef>
#include <cstdint>
#include <string>

class TBitmap32;
class TDecodeReservation;

// The entry is decoded by the BMP or PNG reader, with their bounds and budget; Keep as theirs.
[[nodiscard]] TStatus IcoDecode(const uint8_t* Data, size_t Size, TBitmap32& Out, bool& HasAlpha,
                                TDecodeReservation* Keep = nullptr);
