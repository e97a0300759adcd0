// Our BMP/DIB and ICO readers: every depth, RLE, bit fields, both row orders, bare DIBs, icons.
#include "CodecStatus.h"
#include "BmpCodec.h"
#include "IcoCodec.h"
#include "PngCodec.h"

#include "TBitmap32.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

// Four colours whose channels are 0 or 255, exact at every depth including 5-5-5 and 5-6-5.
constexpr TColor32 Pal[4] = {0xFF000000u, 0xFFFF0000u, 0xFF00FF00u, 0xFFFFFFFFu};
// Worked strides for this width: at 24 bits a row holds 15 bytes and is padded to 16; at 4 bits it
// holds 20 bits and is padded to 4 bytes; at 32 bits it holds exactly 20 bytes and needs no
// padding.
constexpr int W = 5, H = 3; // odd width: every depth needs row padding
// Palette index of each pixel. The pattern shifts by two per row, so, for example, (1, 1) gives 3
// and (4, 2) gives 0. Any five consecutive x values cover all four indices, so every row uses the
// whole palette.
int IndexAt(int x, int y) { return (x + 2 * y) % 4; }

// Little-endian byte builder. u8 keeps only the low 8 bits, which u16 relies on when it passes v
// >> 8; u32(0x01020304) appends 04 03 02 01.
struct Bytes {
    std::vector<uint8_t> d;
    void u8(int v) { d.push_back(uint8_t(v)); }
    void u16(int v)
    {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v)
    {
        u16(int(v & 0xFFFF));
        u16(int(v >> 16));
    }
};

// A BMP of the W x H pattern. headerSize 12 (core) or 40; compression 0 or 3 (bit fields).
std::vector<uint8_t> MakeBmp(int bpp, int headerSize, bool topDown, bool fileHeader, uint32_t compression = 0,
                             uint32_t rMask = 0, uint32_t gMask = 0, uint32_t bMask = 0)
{
    // Sizes follow the BMP layout. A palette has 2^bpp entries up to 8 bits, with 3-byte entries
    // after a core header and 4-byte entries otherwise. The mask fields take 12 bytes after the
    // header for compression 3. Rows are rounded up to whole 32-bit words. For example, 8 bits
    // with a file header puts the pixels at 14 + 40 + 256 * 4 = 1078.
    Bytes b;
    const int paletteCount = bpp <= 8 ? (1 << bpp) : 0;
    const int entry = headerSize == 12 ? 3 : 4;
    const int masks = compression == 3 ? 12 : 0;
    const int stride = ((W * bpp + 31) / 32) * 4;
    const int offset = (fileHeader ? 14 : 0) + headerSize + masks + paletteCount * entry;
    if (fileHeader) {
        b.u8('B');
        b.u8('M');
        // The file-size field is the pixel offset plus H padded rows. It is followed by the
        // reserved field and then the pixel offset itself.
        b.u32(uint32_t(offset + stride * H));
        b.u32(0);
        b.u32(uint32_t(offset));
    }
    b.u32(uint32_t(headerSize));
    // The core header has 16-bit fields and no sign on the height. Rows below are still ordered by
    // topDown, so callers pair headerSize 12 with topDown false.
    if (headerSize == 12) {
        b.u16(W);
        b.u16(H);
        b.u16(1);
        b.u16(bpp);
    } else {
        b.u32(W);
        // A negative height marks top-down row order.
        b.u32(uint32_t(topDown ? -H : H));
        b.u16(1);
        b.u16(bpp);
        b.u32(compression);
        // Image size, then the two resolutions, colours used and colours important, all left at
        // zero.
        b.u32(uint32_t(stride * H));
        b.u32(0);
        b.u32(0);
        b.u32(0);
        b.u32(0);
    }
    if (masks) {
        b.u32(rMask);
        b.u32(gMask);
        b.u32(bMask);
    }
    // Palette entries cycle through Pal, so a 1-bit file gets Pal[0] and Pal[1], and 4 and 8 bits
    // repeat the four colours.
    for (int i = 0; i < paletteCount; ++i) {
        const TColor32 c = Pal[i % 4];
        b.u8(BlueComponent(c));
        b.u8(GreenComponent(c));
        b.u8(RedComponent(c));
        if (entry == 4)
            b.u8(0);
    }
    for (int r = 0; r < H; ++r) {
        // File order. Bottom-up files store the picture's last row first.
        const int y = topDown ? r : H - 1 - r;
        // Zero-filled, so padding bytes and unset bits stay 0 and the sub-byte depths can OR their
        // values in.
        std::vector<uint8_t> row(size_t(stride), 0);
        for (int x = 0; x < W; ++x) {
            const int i = IndexAt(x, y);
            const TColor32 c = Pal[i];
            switch (bpp) {
            case 1:
                // One bit per pixel, most significant bit first. Only the index's low bit fits, so
                // indices 2 and 3 come out as 0 and 1; Expected mirrors this.
                row[size_t(x / 8)] |= uint8_t((i & 1) << (7 - x % 8));
                break;
            case 4:
                // Two pixels per byte, with the even x in the high nibble.
                row[size_t(x / 2)] |= uint8_t(i << (x % 2 ? 0 : 4));
                break;
            case 8:
                row[size_t(x)] = uint8_t(i);
                break;
            case 16: {
                uint32_t v = 0;
                // Each channel is 0 or 255, so a non-zero channel sets its whole mask. Under the
                // default 5-5-5 layout, red becomes 0x7C00, stored as 00 7C.
                const uint32_t rm = compression == 3 ? rMask : 0x7C00, gm = compression == 3 ? gMask : 0x03E0,
                               bm = compression == 3 ? bMask : 0x001F;
                if (RedComponent(c))
                    v |= rm;
                if (GreenComponent(c))
                    v |= gm;
                if (BlueComponent(c))
                    v |= bm;
                row[size_t(2 * x)] = uint8_t(v);
                row[size_t(2 * x + 1)] = uint8_t(v >> 8);
                break;
            }
            case 24:
                row[size_t(3 * x)] = BlueComponent(c);
                row[size_t(3 * x + 1)] = GreenComponent(c);
                row[size_t(3 * x + 2)] = RedComponent(c);
                break;
            case 32:
                // With bit fields the channels land wherever the masks put them. In the 32-bit
                // case of the test, blue sits in the top byte and the low byte stays 0.
                if (compression == 3) {
                    uint32_t v = 0;
                    if (RedComponent(c))
                        v |= rMask;
                    if (GreenComponent(c))
                        v |= gMask;
                    if (BlueComponent(c))
                        v |= bMask;
                    for (int k = 0; k < 4; ++k)
                        row[size_t(4 * x + k)] = uint8_t(v >> (8 * k));
                } else {
                    row[size_t(4 * x)] = BlueComponent(c);
                    row[size_t(4 * x + 1)] = GreenComponent(c);
                    row[size_t(4 * x + 2)] = RedComponent(c);
                    // The fourth byte is left at 0; the test expects opaque pixels and alpha false
                    // from this.
                    row[size_t(4 * x + 3)] = 0;
                }
                break;
            }
        }
        b.d.insert(b.d.end(), row.begin(), row.end());
    }
    return b.d;
}

// The colour each decoded pixel must have, using the same 1-bit reduction as MakeBmp.
TColor32 Expected(int bpp, int x, int y)
{
    const int i = IndexAt(x, y);
    return Pal[bpp == 1 ? (i & 1) : i];
}

TEST(BmpReader, EveryDepthAndLayout)
{
    struct Case {
        const char* what;
        int bpp, header;
        bool topDown, fileHeader;
        uint32_t comp, r, g, b;
    };
    // Compression 3 selects bit fields. Bare DIBs drop the 14-byte file header, so the reader must
    // find the pixels right after the header and palette.
    const Case cases[] = {
        {"1-bit", 1, 40, false, true, 0, 0, 0, 0},
        {"4-bit", 4, 40, false, true, 0, 0, 0, 0},
        {"8-bit", 8, 40, false, true, 0, 0, 0, 0},
        {"8-bit top-down", 8, 40, true, true, 0, 0, 0, 0},
        {"16-bit 555", 16, 40, false, true, 0, 0, 0, 0},
        {"16-bit 565 fields", 16, 40, false, true, 3, 0xF800, 0x07E0, 0x001F},
        {"24-bit", 24, 40, false, true, 0, 0, 0, 0},
        {"24-bit top-down", 24, 40, true, true, 0, 0, 0, 0},
        {"32-bit", 32, 40, false, true, 0, 0, 0, 0},
        {"32-bit fields", 32, 40, true, true, 3, 0x0000FF00, 0x00FF0000, 0xFF000000},
        {"core 8-bit", 8, 12, false, true, 0, 0, 0, 0},
        {"core 24-bit", 24, 12, false, true, 0, 0, 0, 0},
        {"bare DIB 8-bit", 8, 40, false, false, 0, 0, 0, 0},
        {"bare DIB 24-bit top-down", 24, 40, true, false, 0, 0, 0, 0},
        {"bare core DIB 4-bit", 4, 12, false, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto data = MakeBmp(c.bpp, c.header, c.topDown, c.fileHeader, c.comp, c.r, c.g, c.b);
        TBitmap32 out;
        // Starts true so the check below proves the decoder clears it.
        bool alpha = true;
        std::string error;
        ASSERT_TRUE(Took(BmpDecode(data.data(), data.size(), out, alpha), error)) << c.what << ": " << error;
        ASSERT_EQ(out.Width(), W) << c.what;
        ASSERT_EQ(out.Height(), H) << c.what;
        EXPECT_FALSE(alpha) << c.what;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                EXPECT_EQ(out.Pixel(x, y), Expected(c.bpp, x, y)) << c.what << " at " << x << "," << y;
        // Every cut inside the pixel data fails and leaves nothing.
        const std::vector<uint8_t> cut(data.begin(), data.end() - 1);
        // Dropping only the final byte must fail too. At most depths that byte is only row
        // padding; at 32 bits it is part of the last pixel.
        EXPECT_FALSE(Took(BmpDecode(cut.data(), cut.size(), out, alpha), error)) << c.what;
        EXPECT_TRUE(out.Empty()) << c.what;
    }
}

TEST(BmpReader, RunLengthEncoded)
{
    // 4 x 3, bottom-up RLE8: bottom row an absolute run 1, 2, 3, 0; end of line; middle row a run
    // of four 2s; end of line; a delta of (2, 0) on the top row; index 3 once; end of bitmap.
    Bytes b;
    b.u32(40);
    b.u32(4);
    b.u32(3);
    b.u16(1);
    b.u16(8);
    b.u32(1);
    b.u32(0);
    b.u32(0);
    b.u32(0);
    // Colours used is 4, so only four palette entries follow and the RLE stream starts right after
    // them.
    b.u32(4);
    b.u32(0);
    for (int i = 0; i < 4; ++i) {
        const TColor32 c = Pal[i];
        b.u8(BlueComponent(c));
        b.u8(GreenComponent(c));
        b.u8(RedComponent(c));
        b.u8(0);
    }
    // The absolute run of four has an even length, so no pad byte follows it. The delta moves
    // right by two without writing anything.
    const uint8_t rle8[] = {0, 4, 1, 2, 3, 0, 0, 0, 4, 2, 0, 0, 0, 2, 2, 0, 1, 3, 0, 1};
    b.d.insert(b.d.end(), std::begin(rle8), std::end(rle8));
    TBitmap32 out;
    bool alpha = false;
    std::string error;
    ASSERT_TRUE(Took(BmpDecode(b.d.data(), b.d.size(), out, alpha), error)) << error;
    // Listed top row first, whereas the RLE stream fills rows from the bottom, so the first
    // encoded row is the last one here.
    const TColor32 expect8[3][4] = {
        {Pal[0], Pal[0], Pal[3], Pal[0]}, // top row: skipped pixels keep colour 0
        {Pal[2], Pal[2], Pal[2], Pal[2]},
        {Pal[1], Pal[2], Pal[3], Pal[0]},
    };
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(out.Pixel(x, y), expect8[y][x]) << x << "," << y;

    // The same frame as RLE4: a run of 3 alternating 1,2 and an absolute run of 1 pixel (index 3).
    Bytes c;
    c.u32(40);
    c.u32(4);
    c.u32(1);
    c.u16(1);
    c.u16(4);
    // A height of one and compression 2, RLE4.
    c.u32(2);
    c.u32(0);
    c.u32(0);
    c.u32(0);
    c.u32(4);
    c.u32(0);
    for (int i = 0; i < 4; ++i) {
        const TColor32 k = Pal[i];
        c.u8(BlueComponent(k));
        c.u8(GreenComponent(k));
        c.u8(RedComponent(k));
        c.u8(0);
    }
    // The leading pair is an encoded run. A count of 3 with byte 0x12 gives 1, 2, 1, taking the
    // high nibble first. The stream ends with 0, 1, end of bitmap.
    const uint8_t rle4[] = {3, 0x12, 0, 3, 0x30, 0x00, 0, 1};
    c.d.insert(c.d.end(), std::begin(rle4), std::end(rle4));
    ASSERT_TRUE(Took(BmpDecode(c.d.data(), c.d.size(), out, alpha), error)) << error;
    EXPECT_EQ(out.Pixel(0, 0), Pal[1]);
    EXPECT_EQ(out.Pixel(1, 0), Pal[2]);
    EXPECT_EQ(out.Pixel(2, 0), Pal[1]);
    EXPECT_EQ(out.Pixel(3, 0), Pal[3]);

    // Cut before the end of the picture: failure.
    std::vector<uint8_t> cut(b.d.begin(), b.d.end() - 6);
    // The last six bytes start inside the delta, so the cut stream ends after 0, 2, 2, with the
    // end-of-bitmap marker gone.
    EXPECT_FALSE(Took(BmpDecode(cut.data(), cut.size(), out, alpha), error));
    EXPECT_TRUE(out.Empty());
}

// Bit-field masks inside a longer header: a 52-byte header holds three, a 56-byte one four. The
// alpha mask is never read past the end of a header too short to hold it, even when the
// compression asks for one and the file ends there.
TEST(BmpReader, MasksInTheHeaderGoNoFurtherThanTheHeader)
{
    for (const uint32_t hs : {52u, 54u, 56u}) {
        for (const uint32_t comp : {3u, 6u}) {
            Bytes b;
            b.u32(hs);
            b.u32(1);
            b.u32(1);
            b.u16(1);
            b.u16(32);
            b.u32(comp);
            // Image size through colours important, bringing the header to 40 bytes so the three
            // masks sit at bytes 40 to 51.
            for (int i = 0; i < 5; ++i)
                b.u32(0);
            b.u32(0x00FF0000);
            b.u32(0x0000FF00);
            b.u32(0x000000FF);
            while (b.d.size() < hs)
                b.u8(hs >= 56 && b.d.size() < 56 ? (b.d.size() == 55 ? 0xFF : 0) : 0);
            const std::vector<uint8_t> headerOnly = b.d;
            // The single 1 x 1 pixel: alpha 0x80, red 0x11, green 0x22, blue 0x33 under these
            // masks.
            b.u32(0x80112233);
            const std::string what = "header " + std::to_string(hs) + ", compression " + std::to_string(comp);
            TBitmap32 out;
            bool alpha = false;
            std::string error;
            ASSERT_TRUE(Took(BmpDecode(b.d.data(), b.d.size(), out, alpha), error)) << what << ": " << error;
            EXPECT_EQ(RedComponent(out.Pixel(0, 0)), 0x11) << what;
            EXPECT_EQ(GreenComponent(out.Pixel(0, 0)), 0x22) << what;
            EXPECT_EQ(BlueComponent(out.Pixel(0, 0)), 0x33) << what;
            EXPECT_EQ(alpha, hs >= 56) << what;
            // The header alone has no room for the 4-byte pixel.
            EXPECT_FALSE(Took(BmpDecode(headerOnly.data(), headerOnly.size(), out, alpha), error)) << what;
            EXPECT_TRUE(out.Empty()) << what;
        }
    }
}

TEST(BmpReader, RefusesNonsense)
{
    std::string error;
    TBitmap32 out;
    bool alpha = false;
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
    };
    // A 40-byte header followed by 64 zero bytes. Each case differs from a readable file in one
    // field, so the refusal comes from that field.
    auto header = [](int w, int h, int bpp, int comp) {
        Bytes b;
        b.u32(40);
        b.u32(uint32_t(w));
        b.u32(uint32_t(h));
        b.u16(1);
        b.u16(bpp);
        b.u32(uint32_t(comp));
        for (int i = 0; i < 5; ++i)
            b.u32(0);
        b.d.resize(b.d.size() + 64, 0);
        return b.d;
    };
    const Case cases[] = {
        {"zero width", header(0, 4, 24, 0)},
        {"huge", header(100000, 100000, 24, 0)},
        {"bit depth 7", header(4, 4, 7, 0)},
        {"RLE8 on 24 bits", header(4, 4, 24, 1)},
        {"JPEG inside", header(4, 4, 24, 4)},
        {"top-down RLE", header(4, -4, 8, 1)},
        {"short", {'B', 'M', 0, 0}},
        {"unknown header", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 99, 0, 0, 0, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Took(BmpDecode(c.data.data(), c.data.size(), out, alpha), error)) << c.what;
        EXPECT_TRUE(out.Empty()) << c.what;
    }
}

TEST(BmpWriter, PlainTopDownThirtyTwoBits)
{
    TBitmap32 src(3, 2);
    src.SetPixel(0, 0, 0x80102030u);
    src.SetPixel(2, 1, 0xFFA0B0C0u);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(BmpEncode(src, bytes));
    // 14-byte file header plus 40-byte info header, then 3 x 2 pixels of 4 bytes each with no row
    // padding.
    ASSERT_EQ(bytes.size(), 54u + 24u);
    EXPECT_EQ(bytes[54], 0x30); // B G R A of the first pixel, top row first
    EXPECT_EQ(bytes[57], 0x80);
    TBitmap32 back;
    bool alpha = false;
    std::string error;
    ASSERT_TRUE(Took(BmpDecode(bytes.data(), bytes.size(), back, alpha), error));
    // True because one written pixel has alpha 0x80.
    EXPECT_TRUE(alpha);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(back.Pixel(x, y), src.Pixel(x, y));
    TBitmap32 empty;
    EXPECT_FALSE(BmpEncode(empty, bytes));
}

// An icon file from (width, height, entry bytes) triples.
std::vector<uint8_t> MakeIco(const std::vector<std::tuple<int, int, int, std::vector<uint8_t>>>& entries)
{
    Bytes b;
    b.u16(0);
    b.u16(1);
    b.u16(int(entries.size()));
    // The 6-byte directory header, then 16 bytes per entry, gives the offset of the first entry's
    // data.
    uint32_t offset = 6 + 16 * uint32_t(entries.size());
    for (const auto& [w, h, bpp, data] : entries) {
        // Width and height are single bytes, so 256 would be stored as 0.
        b.u8(w & 255);
        b.u8(h & 255);
        b.u8(0);
        b.u8(0);
        b.u16(1);
        b.u16(bpp);
        b.u32(uint32_t(data.size()));
        b.u32(offset);
        offset += uint32_t(data.size());
    }
    for (const auto& e : entries)
        b.d.insert(b.d.end(), std::get<3>(e).begin(), std::get<3>(e).end());
    return b.d;
}

// An icon DIB of w x w at 8 bits with the AND mask set on the left column.
std::vector<uint8_t> IconDib(int w, TColor32 colour)
{
    Bytes b;
    b.u32(40);
    b.u32(uint32_t(w));
    // The height counts the colour rows and the AND-mask rows together, so it is twice the width.
    b.u32(uint32_t(2 * w));
    b.u16(1);
    b.u16(8);
    b.u32(0);
    for (int i = 0; i < 5; ++i)
        b.u32(0);
    for (int i = 0; i < 256; ++i) {
        // Only index 1 carries the colour, and every pixel below uses it.
        const TColor32 c = i == 1 ? colour : 0;
        b.u8(BlueComponent(c));
        b.u8(GreenComponent(c));
        b.u8(RedComponent(c));
        b.u8(0);
    }
    // 8-bit rows padded to a multiple of four bytes; for the widths used (16 and 24) this adds
    // nothing.
    const int stride = (w + 3) & ~3;
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < stride; ++x)
            b.u8(x < w ? 1 : 0);
    // Mask rows are 1 bit per pixel, padded to 32 bits. 0x80 sets only the leftmost pixel of each
    // row.
    const int maskStride = ((w + 31) / 32) * 4;
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < maskStride; ++x)
            b.u8(x == 0 ? 0x80 : 0);
    return b.d;
}

TEST(IcoReader, LargestEntryWithMaskOrPng)
{
    TBitmap32 png32(32, 32);
    png32.Clear(0xFF00FF00u);
    png32.SetPixel(5, 5, 0x40FF0000u);
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(Took(PngEncode(png32, png), error));

    const auto ico =
        MakeIco({{16, 16, 8, IconDib(16, 0xFF0000FFu)}, {32, 32, 32, png}, {24, 24, 8, IconDib(24, 0xFFFF0000u)}});
    TBitmap32 out;
    bool alpha = false;
    // The 32 x 32 PNG entry is the largest, so it is the one read, with its own alpha intact.
    ASSERT_TRUE(Took(IcoDecode(ico.data(), ico.size(), out, alpha), error)) << error;
    EXPECT_EQ(out.Width(), 32);
    EXPECT_TRUE(alpha);
    EXPECT_EQ(out.Pixel(5, 5), 0x40FF0000u);
    EXPECT_EQ(out.Pixel(6, 5), 0xFF00FF00u);

    const auto dibOnly = MakeIco({{16, 16, 8, IconDib(16, 0xFF0000FFu)}, {24, 24, 8, IconDib(24, 0xFFFF0000u)}});
    ASSERT_TRUE(Took(IcoDecode(dibOnly.data(), dibOnly.size(), out, alpha), error)) << error;
    EXPECT_EQ(out.Width(), 24);
    EXPECT_EQ(out.Height(), 24);
    // The AND mask gives a DIB icon alpha even though its 8-bit pixels have none.
    EXPECT_TRUE(alpha);
    EXPECT_EQ(out.Pixel(0, 3) >> 24, 0u); // masked column
    EXPECT_EQ(out.Pixel(1, 3), 0xFFFF0000u);

    // An entry pointing past the file is skipped; none readable fails.
    auto broken = dibOnly;
    // Keeps the 38-byte directory and 100 bytes, while each DIB entry is over a thousand bytes
    // long, so neither entry fits.
    broken.resize(6 + 32 + 100);
    EXPECT_FALSE(Took(IcoDecode(broken.data(), broken.size(), out, alpha), error));
    EXPECT_TRUE(out.Empty());
    // Reserved 0, a type field of 3 and a count of 1.
    const std::vector<uint8_t> notIcon = {0, 0, 3, 0, 1, 0};
    EXPECT_FALSE(Took(IcoDecode(notIcon.data(), notIcon.size(), out, alpha), error));
}

} // namespace
