// Rewriting a photo's EXIF block (the TIFF structure that follows "Exif\0\0") for the same photo
// written again upright, at a new size. Any thread; no state.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// EXIF tags the rewrite touches.
constexpr uint16_t EXIF_TAG_ORIENTATION = 0x0112;
constexpr uint16_t EXIF_TAG_EXIF_IFD = 0x8769;
constexpr uint16_t EXIF_TAG_GPS_IFD = 0x8825;
constexpr uint16_t EXIF_TAG_INTEROP_IFD = 0xA005;
constexpr uint16_t EXIF_TAG_PIXEL_X = 0xA002;
constexpr uint16_t EXIF_TAG_PIXEL_Y = 0xA003;

// The largest TIFF block one APP1 segment can carry after its "Exif\0\0".
constexpr size_t EXIF_MAX_BLOCK = 65533 - 6;

// Out := the block with Orientation 1 (kept as it is with ResetOrientation false, for pixels
// written as stored), the pixel size Width x Height, the thumbnail (IFD1 and
// every byte only it referred to) gone, and only what the kept directories refer to left: every
// directory is kept in place (maker notes keep their offsets), an entry whose value or directory
// lies outside the block, overlaps a directory already seen or has an unknown type is dropped.
// False, Out empty, when the header or IFD0 cannot be read; then nothing of it should be written.
[[nodiscard]] bool RewriteExifForSave(const uint8_t* Data, size_t Size, int Width, int Height,
                                      std::vector<uint8_t>& Out, bool ResetOrientation = true);
