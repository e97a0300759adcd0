// The metadata a JPEG carries in its header segments (EXIF, XMP, ICC profile, IPTC), read from a
// file or from bytes, and put into a freshly encoded JPEG of the same photo. Any thread; each call
// works on its own data.
#pragma once
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TJpegMetadata {
    // The TIFF block of the first "Exif" APP1 (without "Exif\0\0"); empty when there is none.
    std::vector<uint8_t> Exif;
    // The main XMP packet (after its signature); empty when there is none.
    std::vector<uint8_t> Xmp;
    // Extended XMP APP1 segments, whole payloads, in file order.
    std::vector<std::vector<uint8_t>> XmpExtension;
    // The ICC profile joined from its APP2 chunks; empty when there is none or its chunks do not
    // make up one profile.
    std::vector<uint8_t> IccProfile;
    // Photoshop APP13 payloads (IPTC captions and keywords), in file order.
    std::vector<std::vector<uint8_t>> Photoshop;
    // A PNG source's text chunks (tEXt, zTXt, iTXt other than its XMP) as they were, each its
    // type then its data, in file order; only a PNG takes them.
    std::vector<std::vector<uint8_t>> PngText;
    // The pixels to be written are as the file stores them, not turned upright: the orientation
    // (EXIF and XMP) is kept as it was instead of set to 1.
    bool KeepOrientation = false;

    bool Empty() const
    {
        return Exif.empty() && Xmp.empty() && XmpExtension.empty() && IccProfile.empty() && Photoshop.empty() &&
               PngText.empty();
    }
};

// Reads the segments before the first scan of Data; false for no JPEG. Damaged segments are left
// out; what could be read is kept.
[[nodiscard]] bool ReadJpegMetadata(const uint8_t* Data, size_t Size, TJpegMetadata& Metadata);
// The same from a file, reading only its header segments (at most 64 MiB of them).
[[nodiscard]] bool ReadJpegMetadataFile(const QString& FileName, TJpegMetadata& Metadata);

// What of the source's metadata went into a written file.
struct TMetadataKept {
    bool Exif = false;
    bool Xmp = false;
    bool Icc = false;
    // The source had EXIF that could not be read: it was left out (the pixels are all written).
    bool ExifDropped = false;
};

// Jpeg (a whole encoded JPEG without metadata) with Metadata put in after its start: EXIF
// rewritten for an upright Width x Height picture (see ExifRewrite.h), XMP with its orientation
// set to 1, the ICC profile in chunks, IPTC as it was. The encoder's JFIF segment gives way to
// EXIF, which readers look for first. False (Out empty) when Jpeg is no JPEG.
[[nodiscard]] bool InsertJpegMetadata(const std::vector<uint8_t>& Jpeg, const TJpegMetadata& Metadata, int Width,
                                      int Height, std::vector<uint8_t>& Out, TMetadataKept& Kept);

// An XMP packet with its tiff:Orientation (attribute or element) set to 1.
[[nodiscard]] std::string XmpWithOrientationReset(std::string Packet);
