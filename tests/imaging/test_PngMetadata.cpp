// Reading a PNG's metadata chunks from files that lie about them.
#include <gtest/gtest.h>

#include "JpegMetadata.h"
#include "PngMetadata.h"

#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

#include <string>
#include <vector>

namespace {

using TBytes = std::string;

// Writes V most significant byte first, the byte order PNG uses for chunk lengths and image sizes;
// 13 becomes 00 00 00 0D.
TBytes Be32(uint32_t V)
{
    return {char(V >> 24), char(V >> 16), char(V >> 8), char(V)};
}

// A chunk as the reader sees it: its length field may be given apart from its body, and the CRC
// is not checked.
TBytes Chunk(const char* Type, const TBytes& Body, int64_t Length = -1)
{
    // A negative Length takes the body's size; any other value is written as given, so
    // Chunk("tEXt", "abc", 1u << 30) claims 1073741824 bytes while only 3 follow. The four CRC
    // bytes are always zero.
    return Be32(uint32_t(Length < 0 ? int64_t(Body.size()) : Length)) + Type + Body + Be32(0);
}

TBytes Deflated(const TBytes& Plain)
{
    uLongf Size = compressBound(uLong(Plain.size()));
    TBytes Out(Size, '\0');
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the enclosing function
    // and cannot be used in one that returns a value. compress2 lowers Size from the compressBound
    // worst case to the bytes it wrote, which the resize then keeps.
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(Out.data()), &Size, reinterpret_cast<const Bytef*>(Plain.data()),
                        uLong(Plain.size()), 9),
              Z_OK);
    Out.resize(Size);
    return Out;
}

const TBytes Signature("\x89PNG\r\n\x1A\n", 8);
// A 1 by 1 header: width and height, then bit depth 8, colour type 2 and zero compression, filter
// and interlace bytes, 13 bytes in all.
const TBytes Header = Chunk("IHDR", Be32(1) + Be32(1) + TBytes("\x08\x02\x00\x00\x00", 5));
const TBytes End = Chunk("IEND", "");
// The 22 bytes are the 17-byte keyword and its NUL, the compression flag and method (both 0), and
// the empty language tag and translated keyword, each ended by a NUL; the packet text follows.
const TBytes Xmp = Chunk("iTXt", TBytes("XML:com.adobe.xmp\0\0\0\0\0", 22) + "<x:xmpmeta/>");

} // namespace

TEST(PngMetadata, ChunksThatLieAreLeftOutAndTheRestIsKept)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    // Bytes that do not compress, so that a stream cut short misses part of them.
    TBytes Profile(3000, '\0');
    // A fixed seed makes the profile the same on every run.
    uint32_t Seed = 12345;
    for (char& B : Profile) {
        Seed = Seed * 1103515245u + 12345u;
        B = char(Seed >> 24);
    }
    // 100 MiB of zeros deflates to a small stream, so the file stays small while the profile would
    // inflate to 100 MiB; the case expects no profile but still the XMP chunk placed after it.
    const TBytes Bomb = Deflated(TBytes(size_t(100) << 20, '\0'));
    // Each case lists what the reader is expected to return: whether the file is a PNG, how many
    // text chunks it kept, whether it found XMP, and the inflated profile size.
    struct TCase {
        const char* What;
        TBytes File;
        bool IsPng;
        size_t Texts;
        bool HasXmp;
        size_t ProfileSize;
    } Cases[] = {
        {"no PNG", "GIF89a and more", false, 0, false, 0},
        {"a whole file", Signature + Header + Chunk("tEXt", TBytes("Title\0Sea", 9)) + Xmp +
                             Chunk("iCCP", TBytes("icc\0\0", 5) + Deflated(Profile)) + End,
         true, 1, true, Profile.size()},
        {"a chunk longer than the file", Signature + Header + Chunk("tEXt", TBytes("Title\0Sea", 9)) +
                                             Chunk("tEXt", "abc", 1u << 30),
         true, 1, false, 0},
        {"a length past the largest kept", Signature + Header + Chunk("iCCP", "x", 0xFFFFFFF0u) + Xmp, true, 0, false,
         0},
        {"a profile whose keyword ends the chunk", Signature + Header + Chunk("iCCP", TBytes("icc\0", 4)) + Xmp + End,
         true, 0, true, 0},
        {"a profile that inflates past any real one",
         Signature + Header + Chunk("iCCP", TBytes("icc\0\0", 5) + Bomb) + Xmp + End, true, 0, true, 0},
        {"a profile whose stream is cut short",
         Signature + Header + Chunk("iCCP", TBytes("icc\0\0", 5) + Deflated(Profile).substr(0, 40)) + End, true, 0,
         false, 0},
        {"an XMP packet without its fields", Signature + Header + Chunk("iTXt", TBytes("XML:com.adobe.xmp\0\0", 19)) + End,
         true, 0, false, 0},
        {"text after the pixels", Signature + Header + Chunk("IDAT", TBytes(500, 'd')) + Chunk("zTXt", TBytes("C\0\0zz", 5)) + End,
         true, 1, false, 0},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        const QString Path = Dir.filePath(QStringLiteral("case.png"));
        QFile F(Path);
        // Truncate matters because every case reuses one path: a shorter file must not keep the
        // tail of the one written before it.
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(F.write(C.File.data(), qint64(C.File.size())), qint64(C.File.size()));
        F.close();
        // A fresh M for each case keeps the counts of one case from adding to the next.
        TJpegMetadata M;
        EXPECT_EQ(ReadPngMetadataFile(Path, M), C.IsPng);
        EXPECT_EQ(M.PngText.size(), C.Texts);
        EXPECT_EQ(!M.Xmp.empty(), C.HasXmp);
        EXPECT_EQ(M.IccProfile.size(), C.ProfileSize);
    }
}

// A file of nothing but text chunks keeps a bounded part of them, and still finds its XMP packet.
TEST(PngMetadata, TheTextKeptIsBoundedWhateverTheFileHolds)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Path = Dir.filePath(QStringLiteral("texts.png"));
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    ASSERT_TRUE(F.write(Signature.data(), qint64(Signature.size())) > 0);
    ASSERT_TRUE(F.write(Header.data(), qint64(Header.size())) > 0);
    // Each chunk carries the keyword and 1 MiB of text, so the 64 of them hold about 64 MiB.
    const TBytes Text = Chunk("tEXt", TBytes("Note\0", 5) + TBytes(size_t(1) << 20, 'n'));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(F.write(Text.data(), qint64(Text.size())), qint64(Text.size()));
    ASSERT_TRUE(F.write(Xmp.data(), qint64(Xmp.size())) > 0);
    ASSERT_TRUE(F.write(End.data(), qint64(End.size())) > 0);
    F.close();
    TJpegMetadata M;
    ASSERT_TRUE(ReadPngMetadataFile(Path, M));
    size_t Kept = 0;
    for (const auto& T : M.PngText)
        Kept += T.size();
    EXPECT_GT(M.PngText.size(), 0u);
    // At most 17 MiB of text and fewer than 64 chunks are expected to be kept, yet the XMP chunk
    // written after them must still be read, so the reader goes on past the text it drops.
    EXPECT_LE(Kept, size_t(17) << 20);
    EXPECT_LT(M.PngText.size(), 64u);
    EXPECT_FALSE(M.Xmp.empty());
}
