// A photo's metadata through an edit: read from the JPEG's header segments, the EXIF block
// rewritten (upright, the new size, the old thumbnail gone) in both byte orders, hostile EXIF
// blocks (a table) that must neither crash nor give a block that points outside itself, and the
// metadata put into a new JPEG and PNG that the real decoders still read.
#include "photo_metadata_fixture.h"

#include "ExifRewrite.h"
#include "FileNameCodec.h"
#include "FileOperations.h"
#include "FittedLoading.h"
#include "ImageFiles.h"
#include "JpegMetadata.h"
#include "PhotoSaving.h"
#include "TBitmap32.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <unistd.h>
#include <zlib.h>

using namespace photometa;

namespace {

TBitmap32 Picture(int W, int H)
{
    // With the sizes used here (at most 40), x × 4 and y × 4 stay below 256.
    TBitmap32 B(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            B.SetPixel(x, y, Color32(uint8_t(x * 4), uint8_t(y * 4), 0x80));
    return B;
}

bool Contains(const Bytes& Hay, const Bytes& Needle)
{
    return std::search(Hay.begin(), Hay.end(), Needle.begin(), Needle.end()) != Hay.end();
}

Bytes ReadAll(const QString& Path)
{
    QFile F(Path);
    // EXPECT rather than ASSERT, so a file that won't open records a failure and gives an empty
    // result.
    EXPECT_TRUE(F.open(QIODevice::ReadOnly)) << Path.toStdString();
    const QByteArray A = F.readAll();
    return Bytes(A.begin(), A.end());
}

// Every directory reachable from IFD0 (and its sub-directories) and every out-of-line value lies
// inside the block: what a reader of the rewritten block can rely on.
void ExpectSound(const Bytes& B)
{
    // 8 bytes is the TIFF header: byte order, magic and the IFD0 offset.
    ASSERT_GE(B.size(), 8u);
    TTiffReader R(B);
    // A worklist of directory offsets; sub-directories are appended as their pointers are found.
    // Indexing by k keeps the loop valid while the vector grows.
    std::vector<uint32_t> Ifds{R.Ifd0()};
    for (size_t k = 0; k < Ifds.size(); ++k) {
        const uint32_t Ifd = Ifds[k];
        ASSERT_LE(uint64_t(Ifd) + 2, B.size());
        const uint16_t N = R.U16(Ifd);
        // The table is a 2-byte count, 12 bytes per entry and a 4-byte next offset. In 64 bits,
        // even 65535 entries cannot wrap.
        ASSERT_LE(uint64_t(Ifd) + 2 + 12 * uint64_t(N) + 4, B.size());
        // No directory may link to another; IFD1 in particular must be gone.
        EXPECT_EQ(R.NextIfd(Ifd), 0u);
        for (uint16_t i = 0; i < N; ++i) {
            const size_t E = Ifd + 2 + 12 * size_t(i);
            const uint16_t Tag = R.U16(E), Type = R.U16(E + 2);
            // TIFF type sizes: BYTE, ASCII, SBYTE and UNDEFINED take 1 byte; SHORT and SSHORT take
            // 2; LONG, SLONG, FLOAT and IFD take 4; RATIONAL, SRATIONAL and DOUBLE take 8. Any
            // other type gives 0 and fails below.
            const uint64_t Unit = (Type == 1 || Type == 2 || Type == 6 || Type == 7) ? 1
                                  : (Type == 3 || Type == 8)                         ? 2
                                  : (Type == 4 || Type == 9 || Type == 11 || Type == 13) ? 4
                                  : (Type == 5 || Type == 10 || Type == 12)              ? 8
                                                                                         : 0;
            ASSERT_NE(Unit, 0u) << "tag " << Tag;
            // The unit times the count fits in 64 bits even for a count of 0xFFFFFFFF. Values of 4
            // bytes or fewer sit in the entry itself; larger ones live at the offset in the
            // entry's last 4 bytes.
            const uint64_t Size = Unit * R.U32(E + 4);
            if (Size > 4) {
                ASSERT_LE(uint64_t(R.U32(E + 8)) + Size, B.size()) << "tag " << Tag;
            }
            if (Tag == EXIF_TAG_EXIF_IFD || Tag == EXIF_TAG_GPS_IFD || Tag == EXIF_TAG_INTEROP_IFD) {
                // Caps the walk at 8 directories, so pointers that loop back cannot make it run
                // forever.
                ASSERT_LT(Ifds.size(), 8u);
                Ifds.push_back(R.U32(E + 8));
            }
            // Only IFD0's orientation is checked: it must be a SHORT holding 1 inline.
            if (Tag == EXIF_TAG_ORIENTATION && k == 0) {
                EXPECT_EQ(Type, 3);
                EXPECT_EQ(R.U16(E + 8), 1);
            }
        }
    }
}

} // namespace

TEST(PhotoMetadata, TheExifRewriteKeepsTheCameraDataAndDropsTheThumbnailInBothByteOrders)
{
    // The camera block is written with orientation 6 for a 4000×3000 picture and rewritten for the
    // 3000×4000 pixels as saved upright.
    for (const bool BigEndian : {false, true}) {
        SCOPED_TRACE(BigEndian ? "big endian" : "little endian");
        TExifLayout L;
        const Bytes In = CameraExif(BigEndian, 6, &L, 4000, 3000);
        // The thumbnail's bytes are kept aside to check below that they no longer appear anywhere
        // in the output.
        const Bytes Thumb(In.begin() + L.Thumb, In.begin() + L.Thumb + L.ThumbSize);
        Bytes Out;
        ASSERT_TRUE(RewriteExifForSave(In.data(), In.size(), 3000, 4000, Out));
        ExpectSound(Out);
        TTiffReader R(Out);
        // 'M' starts the big-endian "MM" header and 'I' the little-endian "II" header.
        EXPECT_EQ(Out[0], BigEndian ? 'M' : 'I');
        EXPECT_EQ(R.Text(R.Ifd0(), 0x010F), kMake);
        EXPECT_EQ(R.Tag(R.Ifd0(), EXIF_TAG_ORIENTATION)->Value, 1u);
        const auto ExifIfd = R.Tag(R.Ifd0(), EXIF_TAG_EXIF_IFD);
        ASSERT_TRUE(ExifIfd.has_value());
        EXPECT_EQ(R.Text(ExifIfd->Value, 0x9003), kDateTaken);
        EXPECT_EQ(R.Tag(ExifIfd->Value, EXIF_TAG_PIXEL_X)->Value, 3000u);
        EXPECT_EQ(R.Tag(ExifIfd->Value, EXIF_TAG_PIXEL_Y)->Value, 4000u);
        // IFD1 and its picture are gone, not merely unlinked.
        EXPECT_EQ(R.NextIfd(R.Ifd0()), 0u);
        EXPECT_FALSE(Contains(Out, Thumb));
        // Nothing from IFD1 onward survives, so the output is no longer than the input's offset of
        // IFD1.
        EXPECT_LE(Out.size(), size_t(L.Ifd1));
        // Pixels written as stored keep the orientation.
        Bytes Kept;
        // The extra false asks for the pixels as stored, with their 4000×3000 size, so orientation
        // 6 stays.
        ASSERT_TRUE(RewriteExifForSave(In.data(), In.size(), 4000, 3000, Kept, false));
        // Kept is read at Out's IFD0 offset, so both rewrites must place IFD0 at the same offset.
        EXPECT_EQ(TTiffReader(Kept).Tag(R.Ifd0(), EXIF_TAG_ORIENTATION)->Value, 6u);
        // The thumbnail-free block rewrites to itself.
        Bytes Again;
        // Rewriting the output again with the same size must give back the same bytes.
        ASSERT_TRUE(RewriteExifForSave(Out.data(), Out.size(), 3000, 4000, Again));
        EXPECT_EQ(Again, Out);
    }
}

TEST(PhotoMetadata, HostileExifBlocksNeitherCrashNorGiveABlockThatPointsOutside)
{
    TExifLayout L;
    // A little-endian block with orientation 6, whose layout gives the offsets patched below.
    const Bytes Good = CameraExif(false, 6, &L);
    // Works on a copy and writes little-endian to match Good; a write that would not fit is
    // silently skipped.
    auto Put16 = [](Bytes B, size_t At, uint16_t V) {
        if (At + 2 <= B.size()) {
            B[At] = uint8_t(V);
            B[At + 1] = uint8_t(V >> 8);
        }
        return B;
    };
    // Writes the low half at At and the high half at At + 2, giving a little-endian 32-bit value.
    auto Put32 = [&](Bytes B, size_t At, uint32_t V) { return Put16(Put16(B, At, uint16_t(V)), At + 2, uint16_t(V >> 16)); };
    // The next-IFD pointer follows IFD0's 2-byte count and its three 12-byte entries.
    const uint32_t Ifd0Next = L.Ifd0 + 2 + 3 * 12;
    struct Case {
        const char* Name;
        Bytes Block;
        bool Readable;
        bool MakeKept;
        bool DateKept;
    };
    // Damage to the header or to IFD0 makes the block unreadable. A bad Exif pointer loses only
    // the date and a bad Make entry loses only Make. Damage to the orientation, IFD1 or the
    // thumbnail loses neither.
    const Case Cases[] = {
        {"empty", {}, false, false, false},
        {"seven bytes", Bytes(Good.begin(), Good.begin() + 7), false, false, false},
        {"header only", Bytes(Good.begin(), Good.begin() + 8), false, false, false},
        {"no byte order", Put16(Good, 0, 0x5858), false, false, false},
        {"mixed byte order", Put16(Good, 0, 0x4D49), false, false, false},
        {"wrong magic", Put16(Good, 2, 43), false, false, false},
        {"IFD0 past the end", Put32(Good, 4, 0xFFFFFFF0u), false, false, false},
        {"IFD0 inside the header", Put32(Good, 4, 2), false, false, false},
        {"IFD0 cut in its table", Bytes(Good.begin(), Good.begin() + L.Ifd0 + 20), false, false, false},
        {"IFD0 claims 65535 entries", Put16(Good, L.Ifd0, 0xFFFF), false, false, false},
        {"Exif pointer past the end", Put32(Good, L.ExifPointerEntry + 8, 0x7FFFFFF0u), true, true, false},
        {"Exif pointer back to IFD0", Put32(Good, L.ExifPointerEntry + 8, L.Ifd0), true, true, false},
        {"Exif pointer into IFD0's table", Put32(Good, L.ExifPointerEntry + 8, L.Ifd0 + 6), true, true, false},
        {"Exif pointer as a SHORT", Put16(Good, L.ExifPointerEntry + 2, 3), true, true, false},
        {"Exif pointer with count 2", Put32(Good, L.ExifPointerEntry + 4, 2), true, true, false},
        {"Exif IFD claims 65535 entries", Put16(Good, L.ExifIfd, 0xFFFF), true, true, false},
        {"Make's value past the end", Put32(Good, L.MakeEntry + 8, 0xFFFFFFFFu), true, false, true},
        {"Make's count overflows", Put32(Good, L.MakeEntry + 4, 0xFFFFFFFFu), true, false, true},
        {"Make of type 0", Put16(Good, L.MakeEntry + 2, 0), true, false, true},
        {"Make of type 99", Put16(Good, L.MakeEntry + 2, 99), true, false, true},
        {"Make as DOUBLE of a huge count", Put32(Put16(Good, L.MakeEntry + 2, 12), L.MakeEntry + 4, 0x20000000u),
         true, false, true},
        {"Orientation as LONG", Put16(Good, L.OrientationEntry + 2, 4), true, true, true},
        {"Orientation as ASCII out of line", Put32(Put16(Good, L.OrientationEntry + 2, 2), L.OrientationEntry + 4, 9),
         true, true, true},
        {"Orientation of type 0", Put16(Good, L.OrientationEntry + 2, 0), true, true, true},
        {"IFD1 back to IFD0", Put32(Good, Ifd0Next, L.Ifd0), true, true, true},
        {"IFD1 past the end", Put32(Good, Ifd0Next, 0xFFFFFF00u), true, true, true},
        {"thumbnail past the end", Put32(Good, L.Ifd1 + 2 + 8, 0xFFFFFF00u), true, true, true},
        {"thumbnail length overflows", Put32(Good, L.Ifd1 + 2 + 12 + 8, 0xFFFFFFFFu), true, true, true},
        {"cut in the thumbnail", Bytes(Good.begin(), Good.begin() + L.Thumb + 10), true, true, true},
        {"cut in the date", Bytes(Good.begin(), Good.begin() + L.Ifd1 - 5), true, true, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Starts non-empty, so a failed rewrite must clear it.
        Bytes Out{1, 2, 3};
        const bool Ok = RewriteExifForSave(C.Block.data(), C.Block.size(), 10, 20, Out);
        ASSERT_EQ(Ok, C.Readable);
        if (!Ok) {
            EXPECT_TRUE(Out.empty());
            continue;
        }
        ExpectSound(Out);
        TTiffReader R(Out);
        EXPECT_EQ(R.Text(R.Ifd0(), 0x010F) == kMake, C.MakeKept);
        const auto ExifIfd = R.Tag(R.Ifd0(), EXIF_TAG_EXIF_IFD);
        EXPECT_EQ(ExifIfd.has_value() && R.Text(ExifIfd->Value, 0x9003) == kDateTaken, C.DateKept);
        // Whatever happened, no orientation other than 1 survives.
        const auto O = R.Tag(R.Ifd0(), EXIF_TAG_ORIENTATION);
        EXPECT_TRUE(!O || O->Value == 1);
    }
    // Every cut of a big-endian block.
    const Bytes Be = CameraExif(true, 8);
    for (size_t Cut = 0; Cut <= Be.size(); ++Cut) {
        Bytes Out;
        if (RewriteExifForSave(Be.data(), Cut, 1, 1, Out))
            ExpectSound(Out);
    }
}

TEST(PhotoMetadata, TheHeaderSegmentsAreReadFromBytesAndFromAFile)
{
    QTemporaryDir Dir;
    // 150000 bytes cannot fit in one APP2 segment, so the profile is split into several chunks.
    const Bytes Icc = IccProfile(150000);
    const Bytes Exif = CameraExif(false, 6);
    const Bytes Jpeg = PhotoJpeg(Picture(40, 30), Exif, Icc, XmpPacket(6));
    TJpegMetadata M;
    ASSERT_TRUE(ReadJpegMetadata(Jpeg.data(), Jpeg.size(), M));
    EXPECT_EQ(M.Exif, Exif);
    EXPECT_EQ(M.IccProfile, Icc);
    EXPECT_EQ(std::string(M.Xmp.begin(), M.Xmp.end()), XmpPacket(6));
    const QString Path = Dir.filePath("p.jpg");
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(reinterpret_cast<const char*>(Jpeg.data()), qint64(Jpeg.size()));
    F.close();
    TJpegMetadata FromFile;
    ASSERT_TRUE(ReadJpegMetadataFile(Path, FromFile));
    EXPECT_EQ(FromFile.Exif, M.Exif);
    EXPECT_EQ(FromFile.IccProfile, M.IccProfile);
    EXPECT_EQ(FromFile.Xmp, M.Xmp);
    // A name that is not UTF-8, by its own bytes.
    const QString Odd = Dir.filePath("p") + DecodeFileName("\xff\xfe", 2) + ".jpg";
    ASSERT_TRUE(SaveFileBytes(Odd, reinterpret_cast<const char*>(Jpeg.data()), Jpeg.size()));
    TJpegMetadata FromOdd;
    EXPECT_TRUE(ReadJpegMetadataFile(Odd, FromOdd));
    EXPECT_EQ(FromOdd.Exif, M.Exif);
    EXPECT_EQ(FromOdd.IccProfile, M.IccProfile);
    // Removed through its native byte path.
    ASSERT_EQ(::unlink(NativePath(Odd).c_str()), 0);
    // No JPEG, a missing file.
    const Bytes Png{0x89, 'P', 'N', 'G'};
    EXPECT_FALSE(ReadJpegMetadata(Png.data(), Png.size(), M));
    EXPECT_FALSE(ReadJpegMetadataFile(Dir.filePath("none.jpg"), M));
}

TEST(PhotoMetadata, BrokenSegmentsLeaveOutOnlyWhatTheyBreak)
{
    const Bytes Icc = IccProfile(150000);
    const Bytes Whole = PhotoJpeg(Picture(40, 30), CameraExif(true, 3), Icc, XmpPacket(3), 60000);
    // Where the second ICC chunk starts: a doubled, missing or miscounted chunk leaves no profile.
    size_t Second = 0;
    // Walks the segments from just after the start marker: each starts with FF and a marker byte,
    // then a big-endian length that counts itself, so the next segment is 2 + length further on.
    for (size_t P = 2, Seen = 0; P + 4 < Whole.size();) {
        if (Whole[P + 1] == 0xE2 && ++Seen == 2) {
            Second = P;
            break;
        }
        P += 2 + (size_t(Whole[P + 2]) << 8 | Whole[P + 3]);
    }
    ASSERT_GT(Second, 0u);
    struct Case {
        const char* Name;
        Bytes Jpeg;
        bool Exif, Xmp, Icc;
    };
    // Ends 100 bytes into the second ICC chunk.
    Bytes Doubled = Whole, Miscounted = Whole, CutInIcc(Whole.begin(), Whole.begin() + long(Second) + 100);
    // A chunk's payload starts 4 bytes past its marker, after "ICC_PROFILE" and its NUL (12
    // bytes). The sequence number is at +12 and the chunk count at +13; setting the sequence to 1
    // repeats the first chunk's number.
    Doubled[Second + 4 + 12] = 1;   // sequence 1 twice
    Miscounted[Second + 4 + 13] = 4; // count 4 beside count 3
    Bytes RunsPast = Whole;
    // A high length byte of 0xFF makes the chunk's length at least 0xFF00, so it runs over the
    // later segments. The resize then cuts the file short of that length.
    RunsPast[Second + 2] = 0xFF; // the chunk's length runs into the next segments
    RunsPast.resize(Second + 1000);
    const Case Cases[] = {
        {"whole", Whole, true, true, true},
        {"a chunk twice", Doubled, true, true, false},
        {"counts differ", Miscounted, true, true, false},
        {"cut in a chunk", CutInIcc, true, true, false},
        {"a length past the end", RunsPast, true, true, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TJpegMetadata M;
        // Each file still reads. EXIF and XMP come through every time, and the profile is either
        // whole or empty, never partial.
        ASSERT_TRUE(ReadJpegMetadata(C.Jpeg.data(), C.Jpeg.size(), M));
        EXPECT_EQ(!M.Exif.empty(), C.Exif);
        EXPECT_EQ(!M.Xmp.empty(), C.Xmp);
        EXPECT_EQ(M.IccProfile == Icc, C.Icc);
        if (!C.Icc) {
            EXPECT_TRUE(M.IccProfile.empty());
        }
    }
}

TEST(PhotoMetadata, ASavedJpegCarriesTheMetadataUprightAndStillDecodes)
{
    InitJpegSupport();
    QTemporaryDir Dir;
    const Bytes Icc = IccProfile(150000);
    TExifLayout L;
    const Bytes Exif = CameraExif(true, 6, &L);
    // The source is a 40×30 picture with orientation 6; the 30×40 saved below is that picture
    // turned upright.
    const Bytes Source = PhotoJpeg(Picture(40, 30), Exif, Icc, XmpPacket(6));
    TJpegMetadata M;
    ASSERT_TRUE(ReadJpegMetadata(Source.data(), Source.size(), M));
    const QString Path = Dir.filePath("upright.jpg");
    TMetadataKept Kept;
    ASSERT_TRUE(SaveImageFileWithMetadata(Picture(30, 40), Path, M, Kept));
    EXPECT_TRUE(Kept.Exif && Kept.Xmp && Kept.Icc);
    EXPECT_FALSE(Kept.ExifDropped);
    const Bytes Saved = ReadAll(Path);
    const TFoundMetadata Found = FindMetadata(Saved);
    ASSERT_TRUE(Found.Exif.has_value());
    TTiffReader R(*Found.Exif);
    EXPECT_EQ(R.Text(R.Ifd0(), 0x010F), kMake);
    EXPECT_EQ(R.Tag(R.Ifd0(), EXIF_TAG_ORIENTATION)->Value, 1u);
    EXPECT_EQ(Found.Icc, Icc);
    // The 150000-byte profile needs three chunks, since each APP2 chunk carries at most 65535 − 2
    // − 14 = 65519 profile bytes.
    EXPECT_EQ(Found.IccChunks, 3);
    ASSERT_TRUE(Found.Xmp.has_value());
    // The XMP's orientation is reset to 1 and its other text ("harbour") is kept.
    EXPECT_NE(Found.Xmp->find("tiff:Orientation=\"1\""), std::string::npos);
    EXPECT_NE(Found.Xmp->find("harbour"), std::string::npos);
    // The program's own readers: upright, full size, the pixels there.
    EXPECT_EQ(ReadExifOrientation(QByteArray(reinterpret_cast<const char*>(Saved.data()), qsizetype(Saved.size()))),
              1);
    auto BackLoaded = LoadImageFile(Path, ifJPEG);
    ASSERT_TRUE(BackLoaded.Ok()) << BackLoaded.Error().FullText().toStdString();
    const std::unique_ptr<TBitmap32> Back = std::move(BackLoaded).Value();
    EXPECT_EQ(Back->Width(), 30);
    EXPECT_EQ(Back->Height(), 40);

    // Unreadable EXIF: left out, the rest and the pixels written all the same.
    TJpegMetadata Bad = M;
    // The first byte is the byte order, so 'X' makes the block unreadable.
    Bad.Exif[0] = 'X';
    ASSERT_TRUE(SaveImageFileWithMetadata(Picture(30, 40), Path, Bad, Kept));
    EXPECT_TRUE(Kept.ExifDropped);
    EXPECT_FALSE(Kept.Exif);
    const TFoundMetadata Rest = FindMetadata(ReadAll(Path));
    EXPECT_FALSE(Rest.Exif.has_value());
    EXPECT_EQ(Rest.Icc, Icc);
    EXPECT_TRUE(Rest.Xmp.has_value());
    ASSERT_TRUE(LoadImageFile(Path, ifJPEG).Ok());
}

TEST(PhotoMetadata, APngSavedFromAPhotoCarriesItsProfileExifAndXmp)
{
    QTemporaryDir Dir;
    const Bytes Icc = IccProfile(3000);
    const Bytes Source = PhotoJpeg(Picture(40, 30), CameraExif(false, 6), Icc, XmpPacket(6));
    TJpegMetadata M;
    ASSERT_TRUE(ReadJpegMetadata(Source.data(), Source.size(), M));
    const QString Path = Dir.filePath("photo.png");
    TMetadataKept Kept;
    ASSERT_TRUE(SaveImageFileWithMetadata(Picture(30, 40), Path, M, Kept));
    EXPECT_TRUE(Kept.Exif && Kept.Xmp && Kept.Icc);
    const Bytes Png = ReadAll(Path);
    // The chunks, each with a sound CRC; the profile stands alone (no sRGB beside it).
    std::map<std::string, Bytes> Chunks;
    // The walk starts past the 8-byte signature. Each chunk is a 4-byte big-endian length, a
    // 4-byte type, the data and a 4-byte CRC, 12 bytes plus the data. The map keeps the last chunk
    // of each type.
    for (size_t P = 8; P + 12 <= Png.size();) {
        const uint32_t Len = uint32_t(Png[P]) << 24 | uint32_t(Png[P + 1]) << 16 | uint32_t(Png[P + 2]) << 8 | Png[P + 3];
        ASSERT_LE(P + 12 + Len, Png.size());
        const uint32_t Crc = uint32_t(Png[P + 8 + Len]) << 24 | uint32_t(Png[P + 9 + Len]) << 16 |
                             uint32_t(Png[P + 10 + Len]) << 8 | Png[P + 11 + Len];
        // The CRC covers the type and the data, not the length.
        EXPECT_EQ(Crc, uint32_t(crc32(0, &Png[P + 4], uInt(4 + Len))));
        Chunks[std::string(Png.begin() + long(P + 4), Png.begin() + long(P + 8))] =
            Bytes(Png.begin() + long(P + 8), Png.begin() + long(P + 8 + Len));
        P += 12 + Len;
    }
    EXPECT_FALSE(Chunks.count("sRGB"));
    ASSERT_TRUE(Chunks.count("iCCP"));
    const Bytes& Iccp = Chunks["iCCP"];
    // iCCP holds the name "ICC profile", its NUL and a compression-method byte (11 + 2 = 13 bytes)
    // before the zlib stream.
    const size_t Packed = std::string("ICC profile").size() + 2;
    // The buffer is exactly the profile's size, so a longer inflated profile fails with a non-OK
    // code.
    Bytes Unpacked(Icc.size());
    uLongf Size = uLongf(Unpacked.size());
    ASSERT_EQ(uncompress(Unpacked.data(), &Size, &Iccp[Packed], uLong(Iccp.size() - Packed)), Z_OK);
    EXPECT_EQ(Unpacked, Icc);
    ASSERT_TRUE(Chunks.count("eXIf"));
    // The eXIf chunk holds a raw TIFF block, read with the same reader as the JPEG's EXIF.
    TTiffReader R(Chunks["eXIf"]);
    EXPECT_EQ(R.Text(R.Ifd0(), 0x010F), kMake);
    EXPECT_EQ(R.Tag(R.Ifd0(), EXIF_TAG_ORIENTATION)->Value, 1u);
    ASSERT_TRUE(Chunks.count("iTXt"));
    EXPECT_NE(std::string(Chunks["iTXt"].begin(), Chunks["iTXt"].end()).find("tiff:Orientation=\"1\""),
              std::string::npos);
    auto BackLoaded = LoadImageFile(Path, ifPNG);
    ASSERT_TRUE(BackLoaded.Ok()) << BackLoaded.Error().FullText().toStdString();
    const std::unique_ptr<TBitmap32> Back = std::move(BackLoaded).Value();
    EXPECT_EQ(Back->Width(), 30);
    EXPECT_EQ(Back->Height(), 40);
}

TEST(PhotoMetadata, TheXmpOrientationIsSetToOneInEveryForm)
{
    // The reset covers the attribute form with either quote and with spaces around '=', and the
    // element form with one or two digits. A longer name, a text without an orientation and an
    // orientation with no value stay unchanged.
    const struct {
        const char* In;
        const char* Out;
    } Cases[] = {
        {"a tiff:Orientation=\"6\" b", "a tiff:Orientation=\"1\" b"},
        {"tiff:Orientation='8'", "tiff:Orientation='1'"},
        {"tiff:Orientation = \"3\"", "tiff:Orientation = \"1\""},
        {"<tiff:Orientation>6</tiff:Orientation>", "<tiff:Orientation>1</tiff:Orientation>"},
        {"<tiff:Orientation>16</tiff:Orientation>", "<tiff:Orientation>1</tiff:Orientation>"},
        {"tiff:OrientationX=\"6\"", "tiff:OrientationX=\"6\""},
        {"no orientation", "no orientation"},
        {"tiff:Orientation", "tiff:Orientation"},
        {"tiff:Orientation=\"", "tiff:Orientation=\""},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(XmpWithOrientationReset(C.In), C.Out) << C.In;
}
