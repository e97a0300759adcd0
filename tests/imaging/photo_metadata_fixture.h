// A camera photo's metadata built by hand, for the tests of reading, rewriting and keeping it: an
// EXIF block as cameras lay it out (IFD0 with Make, Orientation and the Exif pointer, the Exif IFD
// with DateTimeOriginal and the pixel size, IFD1 with a JPEG thumbnail at the end), in either byte
// order; an ICC profile and an XMP packet; and a JPEG carrying them in their APP segments. Also a
// small reader of the same segments and tags, written apart from the program's own.
#pragma once
#include "../platform/codecs/CodecStatus.h"
#include "JpegCodec.h"
#include "TBitmap32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace photometa {

using Bytes = std::vector<uint8_t>;

inline const std::string kMake = "VireldoCam";
inline const std::string kDateTaken = "2024:05:17 14:03:22";
inline const std::string kXmpSignature = std::string("http://ns.adobe.com/xap/1.0/") + '\0';

// Where the parts of a built EXIF block lie (offsets from the TIFF header).
struct TExifLayout {
    uint32_t Ifd0 = 0, ExifIfd = 0, Ifd1 = 0, Thumb = 0, ThumbSize = 0, MakeValue = 0;
    // The entry offsets inside IFD0: Make, Orientation, Exif pointer.
    uint32_t MakeEntry = 0, OrientationEntry = 0, ExifPointerEntry = 0;
};

class TTiffBytes {
public:
    explicit TTiffBytes(bool BigEndian) : be_(BigEndian) {}
    Bytes B;
    void U16(uint16_t V)
    {
        if (be_) {
            B.push_back(uint8_t(V >> 8));
            B.push_back(uint8_t(V));
        } else {
            B.push_back(uint8_t(V));
            B.push_back(uint8_t(V >> 8));
        }
    }
    void U32(uint32_t V)
    {
        if (be_) {
            U16(uint16_t(V >> 16));
            U16(uint16_t(V));
        } else {
            U16(uint16_t(V));
            U16(uint16_t(V >> 16));
        }
    }
    void Put32(size_t At, uint32_t V)
    {
        for (int i = 0; i < 4; ++i)
            B[At + size_t(i)] = uint8_t(be_ ? V >> (24 - 8 * i) : V >> (8 * i));
    }
    void Entry(uint16_t Tag, uint16_t Type, uint32_t Count, uint32_t Value, bool ShortValue = false)
    {
        U16(Tag);
        U16(Type);
        U32(Count);
        if (ShortValue) {
            U16(uint16_t(Value));
            U16(0);
        } else {
            U32(Value);
        }
    }

private:
    bool be_;
};

// A tiny real JPEG (the thumbnail of the old pixels).
inline Bytes ThumbnailJpeg()
{
    TBitmap32 T(16, 12);
    T.Clear(0xFFFF0000u);
    Bytes Out;
    std::string Error;
    EXPECT_TRUE(Took(JpegEncode(T, 80, Out), Error)) << Error;
    return Out;
}

// The EXIF block (TIFF header on) of a camera photo.
inline Bytes CameraExif(bool BigEndian, uint16_t Orientation, TExifLayout* Layout = nullptr, int PixelW = 0,
                        int PixelH = 0)
{
    TExifLayout L;
    TTiffBytes T(BigEndian);
    T.B = BigEndian ? Bytes{'M', 'M'} : Bytes{'I', 'I'};
    T.U16(42);
    T.U32(8);
    // IFD0: Make (ASCII out of line), Orientation, Exif pointer; then IFD1's offset.
    L.Ifd0 = 8;
    const uint32_t Ifd0Size = 2 + 3 * 12 + 4;
    L.MakeValue = L.Ifd0 + Ifd0Size;
    const uint32_t MakeLen = uint32_t(kMake.size() + 1);
    L.ExifIfd = L.MakeValue + MakeLen + (MakeLen & 1);
    const uint32_t ExifSize = 2 + 3 * 12 + 4;
    const uint32_t DateValue = L.ExifIfd + ExifSize;
    L.Ifd1 = DateValue + 20;
    const uint32_t Ifd1Size = 2 + 2 * 12 + 4;
    const Bytes Thumb = ThumbnailJpeg();
    L.Thumb = L.Ifd1 + Ifd1Size;
    L.ThumbSize = uint32_t(Thumb.size());

    T.U16(3);
    L.MakeEntry = uint32_t(T.B.size());
    T.Entry(0x010F, 2, MakeLen, L.MakeValue);
    L.OrientationEntry = uint32_t(T.B.size());
    T.Entry(0x0112, 3, 1, Orientation, true);
    L.ExifPointerEntry = uint32_t(T.B.size());
    T.Entry(0x8769, 4, 1, L.ExifIfd);
    T.U32(L.Ifd1);
    T.B.insert(T.B.end(), kMake.begin(), kMake.end());
    T.B.push_back(0);
    if (MakeLen & 1)
        T.B.push_back(0);
    // The Exif IFD: DateTimeOriginal, PixelXDimension, PixelYDimension.
    T.U16(3);
    T.Entry(0x9003, 2, 20, DateValue);
    T.Entry(0xA002, 4, 1, uint32_t(PixelW));
    T.Entry(0xA003, 4, 1, uint32_t(PixelH));
    T.U32(0);
    T.B.insert(T.B.end(), kDateTaken.begin(), kDateTaken.end());
    T.B.push_back(0);
    // IFD1: the thumbnail.
    T.U16(2);
    T.Entry(0x0201, 4, 1, L.Thumb);
    T.Entry(0x0202, 4, 1, L.ThumbSize);
    T.U32(0);
    T.B.insert(T.B.end(), Thumb.begin(), Thumb.end());
    if (Layout)
        *Layout = L;
    return T.B;
}

// A made-up ICC profile of Size bytes (the keeping is byte for byte; its content is not read).
inline Bytes IccProfile(size_t Size)
{
    Bytes P(Size);
    for (size_t i = 0; i < Size; ++i)
        P[i] = uint8_t(i * 7 + (i >> 8));
    P[0] = uint8_t(Size >> 24);
    P[1] = uint8_t(Size >> 16);
    P[2] = uint8_t(Size >> 8);
    P[3] = uint8_t(Size);
    std::memcpy(&P[36], "acsp", 4);
    return P;
}

inline std::string XmpPacket(int Orientation)
{
    return "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
           "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
           "xmlns:tiff='http://ns.adobe.com/tiff/1.0/' xmlns:dc='http://purl.org/dc/elements/1.1/' tiff:Orientation=\"" +
           std::to_string(Orientation) +
           "\"><dc:subject><rdf:Bag><rdf:li>harbour</rdf:li></rdf:Bag></dc:subject></rdf:Description></rdf:RDF>"
           "</x:xmpmeta><?xpacket end='w'?>";
}

inline void Segment(Bytes& Out, uint8_t Marker, const Bytes& Payload)
{
    const size_t Len = Payload.size() + 2;
    Out.push_back(0xFF);
    Out.push_back(Marker);
    Out.push_back(uint8_t(Len >> 8));
    Out.push_back(uint8_t(Len));
    Out.insert(Out.end(), Payload.begin(), Payload.end());
}

// Bitmap as a JPEG whose header holds Exif (TIFF block, may be empty), the ICC profile in APP2
// chunks of at most ChunkSize bytes, and the XMP packet (may be empty), after the encoder's own
// header.
inline Bytes PhotoJpeg(const TBitmap32& Bitmap, const Bytes& Exif, const Bytes& Icc, const std::string& Xmp,
                       size_t ChunkSize = 60000)
{
    Bytes Encoded;
    std::string Error;
    EXPECT_TRUE(Took(JpegEncode(Bitmap, 90, Encoded), Error)) << Error;
    Bytes Out(Encoded.begin(), Encoded.begin() + 2);
    if (!Exif.empty()) {
        Bytes P{'E', 'x', 'i', 'f', 0, 0};
        P.insert(P.end(), Exif.begin(), Exif.end());
        Segment(Out, 0xE1, P);
    }
    if (!Xmp.empty()) {
        Bytes P(kXmpSignature.begin(), kXmpSignature.end());
        P.insert(P.end(), Xmp.begin(), Xmp.end());
        Segment(Out, 0xE1, P);
    }
    const size_t Chunks = (Icc.size() + ChunkSize - 1) / ChunkSize;
    for (size_t i = 0; i < Chunks; ++i) {
        const char Sig[] = "ICC_PROFILE";
        Bytes P(Sig, Sig + sizeof(Sig));
        P.push_back(uint8_t(i + 1));
        P.push_back(uint8_t(Chunks));
        const size_t From = i * ChunkSize, To = std::min(Icc.size(), From + ChunkSize);
        P.insert(P.end(), Icc.begin() + long(From), Icc.begin() + long(To));
        Segment(Out, 0xE2, P);
    }
    Out.insert(Out.end(), Encoded.begin() + 2, Encoded.end());
    return Out;
}

// --- An independent reader of what a saved JPEG carries.

struct TFoundMetadata {
    std::optional<Bytes> Exif; // the TIFF block of the first "Exif" APP1
    Bytes Icc;                 // the APP2 chunks joined in their order
    std::optional<std::string> Xmp;
    int IccChunks = 0;
};

inline TFoundMetadata FindMetadata(const Bytes& J)
{
    TFoundMetadata F;
    size_t P = 2;
    while (P + 4 <= J.size() && J[P] == 0xFF) {
        const uint8_t M = J[P + 1];
        if (M == 0xDA || M == 0xD9)
            break;
        const size_t Len = size_t(J[P + 2]) << 8 | J[P + 3];
        if (Len < 2 || P + 2 + Len > J.size())
            break;
        const Bytes Payload(J.begin() + long(P + 4), J.begin() + long(P + 2 + Len));
        if (M == 0xE1 && Payload.size() >= 6 && std::memcmp(Payload.data(), "Exif\0\0", 6) == 0 && !F.Exif)
            F.Exif = Bytes(Payload.begin() + 6, Payload.end());
        else if (M == 0xE1 && Payload.size() >= kXmpSignature.size() &&
                 std::memcmp(Payload.data(), kXmpSignature.data(), kXmpSignature.size()) == 0)
            F.Xmp = std::string(Payload.begin() + long(kXmpSignature.size()), Payload.end());
        else if (M == 0xE2 && Payload.size() >= 14 && std::memcmp(Payload.data(), "ICC_PROFILE\0", 12) == 0) {
            F.Icc.insert(F.Icc.end(), Payload.begin() + 14, Payload.end());
            ++F.IccChunks;
        }
        P += 2 + Len;
    }
    return F;
}

// A tag of one IFD of a TIFF block, read plainly (no checks beyond the block's bounds).
struct TFoundTag {
    uint16_t Type = 0;
    uint32_t Count = 0;
    uint32_t Value = 0; // the inline value (a SHORT's or LONG's number) or the offset
    Bytes Data;         // the value's bytes
};

class TTiffReader {
public:
    explicit TTiffReader(const Bytes& B) : b_(B), le_(B.size() >= 2 && B[0] == 'I') {}
    uint16_t U16(size_t P) const
    {
        if (P + 2 > b_.size())
            return 0;
        return le_ ? uint16_t(b_[P] | b_[P + 1] << 8) : uint16_t(b_[P] << 8 | b_[P + 1]);
    }
    uint32_t U32(size_t P) const
    {
        if (P + 4 > b_.size())
            return 0;
        return le_ ? uint32_t(U16(P)) | uint32_t(U16(P + 2)) << 16 : uint32_t(U16(P)) << 16 | U16(P + 2);
    }
    uint32_t Ifd0() const { return U32(4); }
    uint32_t NextIfd(uint32_t Ifd) const { return U32(Ifd + 2 + 12 * size_t(U16(Ifd))); }
    std::optional<TFoundTag> Tag(uint32_t Ifd, uint16_t Wanted) const
    {
        const uint16_t N = U16(Ifd);
        for (uint16_t i = 0; i < N; ++i) {
            const size_t E = Ifd + 2 + 12 * size_t(i);
            if (U16(E) != Wanted)
                continue;
            TFoundTag T;
            T.Type = U16(E + 2);
            T.Count = U32(E + 4);
            const size_t Unit = T.Type == 3 ? 2 : T.Type == 4 ? 4 : 1;
            const size_t Size = Unit * T.Count;
            T.Value = T.Type == 3 ? U16(E + 8) : U32(E + 8);
            const size_t At = Size <= 4 ? E + 8 : U32(E + 8);
            if (At + Size <= b_.size())
                T.Data.assign(b_.begin() + long(At), b_.begin() + long(At + Size));
            return T;
        }
        return std::nullopt;
    }
    std::string Text(uint32_t Ifd, uint16_t Wanted) const
    {
        const auto T = Tag(Ifd, Wanted);
        if (!T)
            return {};
        std::string S(T->Data.begin(), T->Data.end());
        return S.substr(0, S.find('\0'));
    }

private:
    const Bytes& b_;
    bool le_;
};

} // namespace photometa
