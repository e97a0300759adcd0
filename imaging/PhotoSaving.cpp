/*
 * Encodes a bitmap to JPEG or PNG in memory, puts the source file's metadata into the encoded
 * bytes, and writes the result with SaveFileBytes. Without metadata, or for any other extension,
 * the save goes to SaveImageFile as it is. For PNG, InsertPngMetadata rebuilds the chunk list:
 * first the signature and IHDR, then new iCCP, eXIf, iTXt and stored text chunks, then the
 * encoder's remaining chunks. Chunks are framed by PutChunk with zlib's CRC, and the ICC profile
 * is compressed with zlib.
 */
#include "PhotoSaving.h"

#include "ExifRewrite.h"
#include "FileOperations.h"
#include "ImageFiles.h"
#include "JpegCodec.h"
#include "PngCodec.h"
#include "TBitmap32.h"

#include <zlib.h>

#include <cstring>
#include <exception>
#include <string>

namespace {

// Reads a big-endian 32-bit value, the byte order of PNG lengths.
uint32_t Be32(const uint8_t* P) { return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | P[3]; }

void PutBe32(std::vector<uint8_t>& Out, uint32_t V)
{
    for (int Shift : {24, 16, 8, 0})
        Out.push_back(uint8_t(V >> Shift));
}

// PNG framing: the 4-byte data length, the type, the data, then a CRC over type and data only, not
// the length.
void PutChunk(std::vector<uint8_t>& Out, const char Type[4], const std::vector<uint8_t>& Data)
{
    PutBe32(Out, uint32_t(Data.size()));
    const size_t TypeAt = Out.size();
    Out.insert(Out.end(), Type, Type + 4);
    Out.insert(Out.end(), Data.begin(), Data.end());
    // crc32(0, Z_NULL, 0) yields zlib's initial CRC value.
    const uLong Crc = crc32(crc32(0L, Z_NULL, 0), Out.data() + TypeAt, uInt(4 + Data.size()));
    PutBe32(Out, uint32_t(Crc));
}

// Keyword, NUL, then the rest; the start of a PNG text-like chunk.
std::vector<uint8_t> Keyword(const char* Word) { return std::vector<uint8_t>(Word, Word + std::strlen(Word) + 1); }

// Produces a zlib-format stream at the highest level into a buffer sized by compressBound, then
// trims it to the bytes written; returns false when zlib reports an error.
bool Deflate(const std::vector<uint8_t>& In, std::vector<uint8_t>& Out)
{
    uLongf Size = compressBound(uLong(In.size()));
    Out.resize(Size);
    if (compress2(Out.data(), &Size, In.data(), uLong(In.size()), Z_BEST_COMPRESSION) != Z_OK)
        return false;
    Out.resize(Size);
    return true;
}

// An empty result is refused before anything reaches the file.
TStatus WriteBytes(const QString& FileName, const std::vector<uint8_t>& Bytes)
{
    if (Bytes.empty())
        return TError{QStringLiteral("Nothing to write"), {}, {}};
    return SaveFileBytes(FileName, reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
}

} // namespace

bool InsertPngMetadata(const std::vector<uint8_t>& Png, const TJpegMetadata& Source, int Width, int Height,
                       std::vector<uint8_t>& Out, TMetadataKept& Kept)
{
    Out.clear();
    Kept = TMetadataKept();
    // At least 33 bytes are needed: the 8-byte signature plus IHDR as length, type, 13 data bytes
    // and CRC (4 + 4 + 13 + 4 = 25); IHDR's length must read 13.
    static const uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The signature and a whole IHDR chunk first.
    if (Png.size() < 8 + 25 || std::memcmp(Png.data(), Signature, 8) != 0 || std::memcmp(&Png[12], "IHDR", 4) != 0 ||
        Be32(&Png[8]) != 13)
        return false;
    std::vector<uint8_t> Chunks;
    // Profiles of 1 GiB or more are left out, and so is one that fails to deflate; Kept.Icc then
    // stays false.
    if (!Source.IccProfile.empty() && Source.IccProfile.size() < (size_t(1) << 30)) {
        std::vector<uint8_t> Packed;
        if (Deflate(Source.IccProfile, Packed)) {
            // iCCP data is the keyword with its NUL, compression method 0, then the zlib stream.
            std::vector<uint8_t> Data = Keyword("ICC profile");
            Data.push_back(0); // deflate
            Data.insert(Data.end(), Packed.begin(), Packed.end());
            PutChunk(Chunks, "iCCP", Data);
            Kept.Icc = true;
        }
    }
    if (!Source.Exif.empty()) {
        std::vector<uint8_t> Exif;
        // EXIF is rewritten as for a JPEG and stored raw in eXIf, without the "Exif" prefix a JPEG
        // segment has.
        Kept.Exif =
            RewriteExifForSave(Source.Exif.data(), Source.Exif.size(), Width, Height, Exif, !Source.KeepOrientation);
        Kept.ExifDropped = !Kept.Exif;
        if (Kept.Exif)
            PutChunk(Chunks, "eXIf", Exif);
    }
    if (!Source.Xmp.empty()) {
        std::string Packet(Source.Xmp.begin(), Source.Xmp.end());
        if (!Source.KeepOrientation)
            Packet = XmpWithOrientationReset(std::move(Packet));
        // The four zeros are the compression flag, the compression method, and the NULs ending an
        // empty language tag and an empty translated keyword.
        std::vector<uint8_t> Data = Keyword("XML:com.adobe.xmp");
        // Not compressed, no language, no translated keyword.
        Data.insert(Data.end(), {0, 0, 0, 0});
        Data.insert(Data.end(), Packet.begin(), Packet.end());
        PutChunk(Chunks, "iTXt", Data);
        Kept.Xmp = true;
    }
    // Each stored text entry is its 4-byte type followed by its data; entries shorter than 4 bytes
    // are skipped.
    for (const std::vector<uint8_t>& Text : Source.PngText)
        if (Text.size() >= 4)
            PutChunk(Chunks, reinterpret_cast<const char*>(Text.data()),
                     std::vector<uint8_t>(Text.begin() + 4, Text.end()));
    // The new chunks follow IHDR directly.
    Out.assign(Png.begin(), Png.begin() + 33);
    Out.insert(Out.end(), Chunks.begin(), Chunks.end());
    // The encoder's chunks; with a profile the colour-space chunks it stands for go.
    size_t P = 33;
    // Walks the encoder's chunks after IHDR; a length running past the data fails the whole
    // insertion, with Out empty and Kept reset.
    while (P + 12 <= Png.size()) {
        const uint64_t Length = Be32(&Png[P]);
        if (Length > Png.size() - P - 12) {
            Out.clear();
            Kept = TMetadataKept();
            return false;
        }
        const size_t End = P + 12 + size_t(Length);
        const char* Type = reinterpret_cast<const char*>(&Png[P + 4]);
        // sRGB, gAMA and cHRM are dropped only when an iCCP chunk went in.
        const bool ColourSpace =
            std::memcmp(Type, "sRGB", 4) == 0 || std::memcmp(Type, "gAMA", 4) == 0 || std::memcmp(Type, "cHRM", 4) == 0;
        if (!(Kept.Icc && ColourSpace))
            Out.insert(Out.end(), Png.begin() + long(P), Png.begin() + long(End));
        P = End;
    }
    return true;
}

TStatus SaveImageFileWithMetadata(const TBitmap32& Bitmap, const QString& FileName, const TJpegMetadata& Source,
                                  TMetadataKept& Kept)
{
    Kept = TMetadataKept();
    if (Bitmap.Empty())
        return TError{QStringLiteral("The picture is empty"), {}, {}};
    const TImageFormat Format = ImageTypeFromExt(FileName);
    // Without metadata, or for formats other than JPEG and PNG, nothing is carried and Kept stays
    // all false.
    if (Source.Empty() || (Format != ifJPEG && Format != ifPNG))
        return SaveImageFile(&Bitmap, FileName);
    std::vector<uint8_t> Plain, Bytes;
    // Returned when the encoded bytes are not a JPEG or PNG that the insert step accepts.
    const TError Unfit{QStringLiteral("The encoded picture could not take the metadata"), {}, {}};
    try {
        if (Format == ifJPEG) {
            if (const TStatus encoded = JpegEncode(Bitmap, PHOTO_JPEG_QUALITY, Plain); !encoded)
                return encoded.Error();
            if (!InsertJpegMetadata(Plain, Source, Bitmap.Width(), Bitmap.Height(), Bytes, Kept))
                return Unfit;
        } else {
            if (const TStatus encoded = PngEncode(Bitmap, Plain); !encoded)
                return encoded.Error();
            if (!InsertPngMetadata(Plain, Source, Bitmap.Width(), Bitmap.Height(), Bytes, Kept))
                return Unfit;
        }
    } catch (...) {
        // Exceptions thrown while encoding or inserting become the returned error instead of
        // leaving this function.
        return TError::FromCurrentException();
    }
    return WriteBytes(FileName, Bytes);
}
