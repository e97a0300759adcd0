/*
 * Walks a PNG's chunks in file order after checking the 8-byte signature, reading only iCCP, eXIf
 * and the three text chunk types and seeking past every other body, the pixel data included. The
 * iCCP profile is inflated through zlib by Inflate, while the eXIf bytes and the first XMP packet
 * are copied as they stand. Other text chunks are kept whole, with their type in front. Two caps
 * bound the memory taken: one on a single chunk or inflated profile, and one on the sum of kept
 * text. A read that falls short stops the walk but keeps what was already found.
 */
#include "PngMetadata.h"

#include "NativeFile.h"

#include <QFile>

#include <zlib.h>

#include <cstring>

namespace {

uint32_t Be32(const uint8_t* P) { return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | P[3]; }

// A profile larger than this is no profile a camera or an editor writes.
constexpr size_t kMostProfileBytes = size_t(64) << 20;
// The text chunks kept in all: a file of nothing but text chunks must not fill the memory.
constexpr size_t kMostTextBytes = size_t(16) << 20;

// Inflates one whole zlib stream into Out; a stream that ends early, is corrupt or grows past
// kMostProfileBytes leaves Out empty and gives false.
bool Inflate(const uint8_t* Data, size_t Size, std::vector<uint8_t>& Out)
{
    z_stream Z{};
    if (inflateInit(&Z) != Z_OK)
        return false;
    Z.next_in = const_cast<Bytef*>(Data);
    Z.avail_in = uInt(Size);
    Out.clear();
    int Result = Z_OK;
    uint8_t Buffer[16384];
    while (Result == Z_OK) {
        Z.next_out = Buffer;
        Z.avail_out = sizeof Buffer;
        Result = inflate(&Z, Z_NO_FLUSH);
        if (Result != Z_OK && Result != Z_STREAM_END)
            break;
        Out.insert(Out.end(), Buffer, Buffer + (sizeof Buffer - Z.avail_out));
        // Forcing an error code both ends the loop and makes the result false, so an oversized
        // profile is dropped whole rather than cut short.
        if (Out.size() > kMostProfileBytes)
            Result = Z_MEM_ERROR;
    }
    inflateEnd(&Z);
    if (Result != Z_STREAM_END)
        Out.clear();
    return Result == Z_STREAM_END;
}

} // namespace

bool ReadPngMetadataFile(const QString& FileName, TJpegMetadata& Metadata)
{
    Metadata = TJpegMetadata();
    QFile File;
    if (FileName.isEmpty() || !OpenForRead(File, FileName))
        return false;
    static const uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const QByteArray Head = File.read(8);
    if (Head.size() != 8 || std::memcmp(Head.constData(), Signature, 8) != 0)
        return false;
    size_t TextBytes = 0;
    for (;;) {
        const QByteArray Header = File.read(8);
        if (Header.size() != 8)
            break;
        const auto* H = reinterpret_cast<const uint8_t*>(Header.constData());
        const uint32_t Length = Be32(H);
        const QByteArray Type = Header.mid(4, 4);
        // Text chunks may follow the pixels too: the pixel data is skipped, not read.
        if (Type == "IEND")
            break;
        const bool Text = Type == "iTXt" || Type == "tEXt" || Type == "zTXt";
        const bool Wanted = Type == "iCCP" || Type == "eXIf" || Text;
        // Past the text budget only an XMP packet is still read, and that once.
        const bool OverBudget = Text && TextBytes + Length > kMostTextBytes && !Metadata.Xmp.empty();
        if (!Wanted || Length > kMostProfileBytes || OverBudget) {
            // Skips the body and the 4-byte CRC that follows every chunk.
            if (!File.seek(File.pos() + qint64(Length) + 4))
                break;
            continue;
        }
        const QByteArray Body = File.read(qint64(Length));
        if (Body.size() != qint64(Length) || File.read(4).size() != 4)
            break;
        const auto* B = reinterpret_cast<const uint8_t*>(Body.constData());
        const size_t Size = size_t(Body.size());
        const uint8_t* Nul = static_cast<const uint8_t*>(std::memchr(B, 0, Size));
        // The XMP keyword is 17 characters, so its NUL must sit at offset 17.
        const bool IsXmp =
            Type == "iTXt" && Nul && size_t(Nul - B) == 17 && Body.startsWith(QByteArrayLiteral("XML:com.adobe.xmp"));
        if (Text && !IsXmp) {
            if (TextBytes + Size > kMostTextBytes)
                continue;
            TextBytes += Size;
            // Stored as type then body, e.g. "tEXt" followed by keyword, NUL and text, so the
            // chunk type travels with its bytes.
            std::vector<uint8_t> Chunk(Type.begin(), Type.end());
            Chunk.insert(Chunk.end(), B, B + Size);
            Metadata.PngText.push_back(std::move(Chunk));
        } else if (Type == "eXIf") {
            if (Metadata.Exif.empty())
                Metadata.Exif.assign(B, B + Size);
        } else if (!Nul) {
            continue;
        } else if (Type == "iCCP") {
            // Keyword, NUL, method 0 (deflate), the profile.
            const size_t At = size_t(Nul - B) + 2;
            std::vector<uint8_t> Profile;
            if (Metadata.IccProfile.empty() && At <= Size && Nul[1] == 0 && Inflate(B + At, Size - At, Profile))
                Metadata.IccProfile = std::move(Profile);
        } else if (IsXmp) {
            // Keyword, NUL, not compressed, method, language NUL, translated keyword NUL, text.
            size_t At = 18;
            // Offset 18 is the compression flag; a compressed XMP packet is not read.
            if (At + 2 > Size || B[At] != 0)
                continue;
            At += 2;
            for (int Field = 0; Field < 2 && At < Size; ++Field) {
                const void* End = std::memchr(B + At, 0, Size - At);
                // A field with no NUL sets At past Size, which the test below refuses.
                At = End ? size_t(static_cast<const uint8_t*>(End) - B) + 1 : Size + 1;
            }
            if (At <= Size && Metadata.Xmp.empty())
                Metadata.Xmp.assign(B + At, B + Size);
        }
    }
    return true;
}
