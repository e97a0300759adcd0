/*
 * Walks a JPEG's marker segments from the start marker to the first scan, collecting EXIF, XMP,
 * extended XMP, ICC chunks and Photoshop payloads into TJpegMetadata. The walk reads through a
 * byte-reader callback, so the same code serves a memory buffer and a file. InsertJpegMetadata
 * goes the other way: it puts those parts back as segments right after the start marker of a
 * freshly encoded JPEG, ahead of the encoder's own segments. On the way, the XMP text goes through
 * XmpWithOrientationReset and the EXIF block through RewriteExifForSave.
 */
#include "JpegMetadata.h"

#include "ExifRewrite.h"
#include "NativeFile.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

namespace {

// Marker codes that follow 0xFF: APP1 holds EXIF and XMP, APP2 the ICC chunks, APP13 the Photoshop
// block.
constexpr uint8_t kApp1 = 0xE1, kApp2 = 0xE2, kApp13 = 0xED;
constexpr char kExifSignature[] = "Exif\0";                            // + a second NUL: 6 bytes
constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/";       // + NUL: 29 bytes
constexpr char kXmpExtSignature[] = "http://ns.adobe.com/xmp/extension/"; // + NUL: 35 bytes
constexpr char kIccSignature[] = "ICC_PROFILE";                        // + NUL, sequence, count: 14
constexpr char kPhotoshopSignature[] = "Photoshop 3.0";                 // + NUL: 14 bytes
constexpr size_t kIccHeader = 14;
// A segment's 16-bit length counts its own two bytes, so one payload holds at most 65535 - 2
// bytes.
constexpr size_t kMaxSegmentPayload = 65533;
// The walk stops after 64 MiB, so a file whose scan never comes is not read to its end.
constexpr uint64_t kMaxHeaderBytes = uint64_t(64) << 20;

// Compares the payload's first Length bytes; a payload shorter than the signature never matches.
bool HasSignature(const std::vector<uint8_t>& Payload, const char* Signature, size_t Length)
{
    return Payload.size() >= Length && std::memcmp(Payload.data(), Signature, Length) == 0;
}

// Reads Length bytes at Position into Out; false when they are not all there.
using TByteSource = std::function<bool(uint64_t Position, size_t Length, uint8_t* Out)>;

// Returns false only when the first two bytes are not 0xFF 0xD8; after that it returns true
// whatever stopped the walk. Positions are absolute offsets from the source's start.
bool WalkSegments(const TByteSource& Read, TJpegMetadata& M)
{
    uint8_t Head[4];
    if (!Read(0, 2, Head) || Head[0] != 0xFF || Head[1] != 0xD8)
        return false;
    // ICC chunks are keyed by their 1-based sequence number, and the ordered map joins them in
    // that order whatever order the file has. IccCount is the count the first accepted chunk
    // declared, -1 before one.
    std::map<int, std::vector<uint8_t>> IccChunks;
    int IccCount = -1;
    bool IccBroken = false;
    bool ExifSeen = false;
    uint64_t Pos = 2;
    while (Pos < kMaxHeaderBytes) {
        uint8_t Byte;
        if (!Read(Pos, 1, &Byte))
            break;
        if (Byte != 0xFF)
            break; // no marker where one must be: what came before is kept
        // Fill bytes.
        uint8_t Marker = 0xFF;
        // Any run of 0xFF bytes may pad before the marker code; the first byte that is not 0xFF is
        // the code.
        while (Marker == 0xFF && Pos < kMaxHeaderBytes) {
            ++Pos;
            if (!Read(Pos, 1, &Marker))
                return true;
        }
        ++Pos;
        // EOI or SOS ends the header part; a 0x00 after 0xFF is no marker, so the walk stops there
        // too.
        if (Marker == 0xD9 || Marker == 0xDA || Marker == 0x00)
            break;
        // TEM and RST0..RST7 stand alone with no length field.
        if (Marker == 0x01 || (Marker >= 0xD0 && Marker <= 0xD7))
            continue; // no length
        if (!Read(Pos, 2, Head))
            break;
        // Big-endian length that includes its own two bytes: a length of 16 means 14 payload
        // bytes.
        const size_t Length = (size_t(Head[0]) << 8) | Head[1];
        if (Length < 2)
            break;
        const uint64_t PayloadAt = Pos + 2;
        // Pos moves past the segment before anything is read, so other segments are skipped
        // without reading their payload.
        Pos += Length;
        if (Marker != kApp1 && Marker != kApp2 && Marker != kApp13)
            continue;
        std::vector<uint8_t> Payload(Length - 2);
        if (!Payload.empty() && !Read(PayloadAt, Payload.size(), Payload.data()))
            break; // cut short: the segment is not taken
        // Only the first EXIF segment counts; its "Exif" and two NULs are cut off and the TIFF
        // block kept.
        if (Marker == kApp1 && HasSignature(Payload, kExifSignature, 6)) {
            if (!ExifSeen)
                M.Exif.assign(Payload.begin() + 6, Payload.end());
            ExifSeen = true;
        } else if (Marker == kApp1 && HasSignature(Payload, kXmpSignature, sizeof(kXmpSignature))) {
            // A packet is taken only while none is held; sizeof counts the signature's closing
            // NUL, which the file also stores, so the packet starts right after it.
            if (M.Xmp.empty())
                M.Xmp.assign(Payload.begin() + long(sizeof(kXmpSignature)), Payload.end());
        } else if (Marker == kApp1 && HasSignature(Payload, kXmpExtSignature, sizeof(kXmpExtSignature))) {
            // Extended XMP payloads are kept whole, signature included, so InsertJpegMetadata
            // writes them back with no signature of its own.
            M.XmpExtension.push_back(std::move(Payload));
        } else if (Marker == kApp2 && HasSignature(Payload, kIccSignature, sizeof(kIccSignature))) {
            // A chunk too short for its 14-byte header (signature, sequence, count) spoils the
            // whole profile.
            if (Payload.size() < kIccHeader) {
                IccBroken = true;
                continue;
            }
            // Sequence and count are one byte each after the 12-byte signature; a chunk numbered 0
            // or beyond its count, with a count other than the first chunk's, or repeated marks
            // the profile broken.
            const int Sequence = Payload[12], Count = Payload[13];
            if (Sequence < 1 || Count < 1 || Sequence > Count || (IccCount >= 0 && Count != IccCount) ||
                IccChunks.count(Sequence)) {
                IccBroken = true;
                continue;
            }
            IccCount = Count;
            // Example: count 3 with chunks arriving 2, 1, 3 ends with three entries and a profile
            // joined 1, 2, 3; chunks 1 and 3 alone leave two entries and no profile.
            IccChunks[Sequence].assign(Payload.begin() + long(kIccHeader), Payload.end());
        } else if (Marker == kApp13 && HasSignature(Payload, kPhotoshopSignature, sizeof(kPhotoshopSignature))) {
            // Photoshop payloads also keep their signature.
            M.Photoshop.push_back(std::move(Payload));
        }
    }
    // A profile is kept only whole: a chunk missing, doubled or of another count leaves none.
    if (!IccBroken && IccCount > 0 && int(IccChunks.size()) == IccCount)
        for (const auto& [Sequence, Chunk] : IccChunks)
            M.IccProfile.insert(M.IccProfile.end(), Chunk.begin(), Chunk.end());
    return true;
}

// The length written covers itself, the signature and the data, big-endian; a 6-byte signature
// with 100 data bytes gives 108.
void PutSegment(std::vector<uint8_t>& Out, uint8_t Marker, const uint8_t* Signature, size_t SignatureSize,
                const uint8_t* Data, size_t Size)
{
    const size_t Length = 2 + SignatureSize + Size;
    Out.push_back(0xFF);
    Out.push_back(Marker);
    Out.push_back(uint8_t(Length >> 8));
    Out.push_back(uint8_t(Length));
    Out.insert(Out.end(), Signature, Signature + SignatureSize);
    Out.insert(Out.end(), Data, Data + Size);
}

const uint8_t* U8(const char* S) { return reinterpret_cast<const uint8_t*>(S); }

} // namespace

bool ReadJpegMetadata(const uint8_t* Data, size_t Size, TJpegMetadata& Metadata)
{
    // Reset first, so a false result leaves Metadata empty.
    Metadata = TJpegMetadata();
    if (!Data)
        return false;
    return WalkSegments(
        [&](uint64_t Position, size_t Length, uint8_t* Out) {
            // Written as Length > Size - Position so Position + Length never overflows: with Size
            // 100, Position 98 and Length 4, 4 > 2 fails the read.
            if (Position > Size || Length > Size - Position)
                return false;
            std::memcpy(Out, Data + Position, Length);
            return true;
        },
        Metadata);
}

bool ReadJpegMetadataFile(const QString& FileName, TJpegMetadata& Metadata)
{
    Metadata = TJpegMetadata();
    // By the name's own bytes: a name that is not UTF-8 must not lose the photo's metadata.
    QFile File;
    if (FileName.isEmpty() || !OpenForRead(File, FileName))
        return false;
    // A negative size counts as 0, so the first read fails and the walk returns false.
    const uint64_t FileSize = uint64_t(std::max<qint64>(File.size(), 0));
    return WalkSegments(
        [&](uint64_t Position, size_t Length, uint8_t* Out) {
            if (Position > FileSize || Length > FileSize - Position)
                return false;
            // Seeks only when the last read did not end at Position, so consecutive reads go on
            // without a seek.
            if (File.pos() != qint64(Position) && !File.seek(qint64(Position)))
                return false;
            return File.read(reinterpret_cast<char*>(Out), qint64(Length)) == qint64(Length);
        },
        Metadata);
}

std::string XmpWithOrientationReset(std::string Packet)
{
    const std::string Name = "tiff:Orientation";
    size_t From = 0;
    while ((From = Packet.find(Name, From)) != std::string::npos) {
        size_t P = From + Name.size();
        // The next search starts right after the name, which lies before any digits replaced
        // below, so a shortened packet is still searched correctly.
        From = P;
        // tiff:Orientation="6" (or '6'), or <tiff:Orientation>6</tiff:Orientation>.
        while (P < Packet.size() && (Packet[P] == ' ' || Packet[P] == '\t' || Packet[P] == '\r' || Packet[P] == '\n'))
            ++P;
        // Attribute form: '=', optional spaces or tabs, then a quote; an '=' without a quote is
        // left unedited.
        if (P < Packet.size() && Packet[P] == '=') {
            ++P;
            while (P < Packet.size() && (Packet[P] == ' ' || Packet[P] == '\t'))
                ++P;
            if (P >= Packet.size() || (Packet[P] != '"' && Packet[P] != '\''))
                continue;
            ++P;
        } else if (P < Packet.size() && Packet[P] == '>') {
            // Element form: the value follows the '>'.
            ++P;
        } else {
            continue;
        }
        size_t End = P;
        // Only the leading run of digits is the value: "16" becomes "1", and a value with no
        // digits stays as it is.
        while (End < Packet.size() && Packet[End] >= '0' && Packet[End] <= '9')
            ++End;
        if (End > P)
            Packet.replace(P, End - P, "1");
    }
    return Packet;
}

bool InsertJpegMetadata(const std::vector<uint8_t>& Jpeg, const TJpegMetadata& Metadata, int Width, int Height,
                        std::vector<uint8_t>& Out, TMetadataKept& Kept)
{
    Out.clear();
    Kept = TMetadataKept();
    if (Jpeg.size() < 4 || Jpeg[0] != 0xFF || Jpeg[1] != 0xD8)
        return false;
    std::vector<uint8_t> Exif;
    if (!Metadata.Exif.empty()) {
        // The rewrite's result decides whether EXIF goes in, and its last argument is true unless
        // KeepOrientation is set; EXIF it refuses shows up as ExifDropped.
        Kept.Exif = RewriteExifForSave(Metadata.Exif.data(), Metadata.Exif.size(), Width, Height, Exif,
                                       !Metadata.KeepOrientation);
        Kept.ExifDropped = !Kept.Exif;
    }
    // The encoder's own segments after the start: its JFIF APP0 goes when EXIF comes.
    size_t Rest = 2;
    // An APP0 directly after the start is dropped only when EXIF goes in and its length fits
    // inside the data; a length of 16 makes Rest 2 + 2 + 16 = 20.
    if (Kept.Exif && Jpeg.size() >= 6 && Jpeg[2] == 0xFF && Jpeg[3] == 0xE0) {
        const size_t Length = (size_t(Jpeg[4]) << 8) | Jpeg[5];
        if (Length >= 2 && 4 + Length <= Jpeg.size())
            Rest = 2 + 2 + Length;
    }
    // The 1024 extra bytes allow for marker, length and signature headers.
    Out.reserve(Jpeg.size() + Exif.size() + Metadata.Xmp.size() + Metadata.IccProfile.size() + 1024);
    // The start marker comes first, then each metadata segment, then the encoder's bytes from Rest
    // on.
    Out.insert(Out.end(), Jpeg.begin(), Jpeg.begin() + 2);
    if (Kept.Exif)
        PutSegment(Out, kApp1, U8("Exif\0\0"), 6, Exif.data(), Exif.size());
    if (!Metadata.Xmp.empty()) {
        std::string Packet(Metadata.Xmp.begin(), Metadata.Xmp.end());
        if (!Metadata.KeepOrientation)
            Packet = XmpWithOrientationReset(std::move(Packet));
        // A packet too big for one segment is left out, and Kept.Xmp stays false.
        if (sizeof(kXmpSignature) + Packet.size() <= kMaxSegmentPayload) {
            PutSegment(Out, kApp1, U8(kXmpSignature), sizeof(kXmpSignature), U8(Packet.data()), Packet.size());
            Kept.Xmp = true;
        }
    }
    // Extension segments go in only alongside the main packet, each as the whole payload that was
    // read.
    for (const auto& Segment : Metadata.XmpExtension)
        if (Kept.Xmp && Segment.size() <= kMaxSegmentPayload)
            PutSegment(Out, kApp1, nullptr, 0, Segment.data(), Segment.size());
    if (!Metadata.IccProfile.empty()) {
        // Each APP2 chunk has room for 65533 - 14 = 65519 profile bytes; 140000 bytes need 3
        // chunks, the last holding 140000 - 131038 = 8962.
        constexpr size_t Piece = kMaxSegmentPayload - kIccHeader;
        const size_t Chunks = (Metadata.IccProfile.size() + Piece - 1) / Piece;
        // Sequence and count are single bytes, so a profile needing more than 255 chunks is left
        // out.
        if (Chunks <= 255) {
            for (size_t i = 0; i < Chunks; ++i) {
                uint8_t Header[kIccHeader];
                // Copies the signature with its NUL, 12 bytes, leaving bytes 12 and 13 for
                // sequence and count.
                std::memcpy(Header, kIccSignature, sizeof(kIccSignature));
                Header[12] = uint8_t(i + 1);
                Header[13] = uint8_t(Chunks);
                const size_t From = i * Piece;
                const size_t Size = std::min(Piece, Metadata.IccProfile.size() - From);
                PutSegment(Out, kApp2, Header, kIccHeader, Metadata.IccProfile.data() + From, Size);
            }
            Kept.Icc = true;
        }
    }
    // Photoshop payloads already carry their signature; any larger than one segment holds are left
    // out.
    for (const auto& Segment : Metadata.Photoshop)
        if (Segment.size() <= kMaxSegmentPayload)
            PutSegment(Out, kApp13, nullptr, 0, Segment.data(), Segment.size());
    // The encoder's remaining segments and image data follow, from after the start marker or after
    // its dropped APP0.
    Out.insert(Out.end(), Jpeg.begin() + long(Rest), Jpeg.end());
    return true;
}
