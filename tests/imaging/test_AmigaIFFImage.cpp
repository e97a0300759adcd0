// IFF ILBM/PBM decoder on small files built here, and on hostile ones.
#include "AmigaIFFImage.h"
#include "TBitmap32.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::string;

// Two big-endian bytes, keeping only the low 16 bits of v; for example, BE16(21) gives {0x00,
// 0x15}.
Bytes BE16(int v) { return Bytes{char(v >> 8), char(v)}; }
Bytes BE32(uint32_t v) { return Bytes{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// The 4-byte id, then the data's size as big-endian, then the data, with a zero pad byte when the
// size is odd. The size field leaves out the pad, so Chunk("TEXT", "x") is 10 bytes but its size
// field says 1.
Bytes Chunk(const Bytes& id, const Bytes& data)
{
    Bytes c = id + BE32(uint32_t(data.size())) + data;
    if (data.size() & 1)
        c.push_back('\0');
    return c;
}

Bytes Form(const Bytes& type, const Bytes& chunks)
{
    // The FORM size counts the 4-byte type and the chunks, but not the "FORM" id or the size field
    // itself.
    return "FORM" + BE32(uint32_t(4 + chunks.size())) + type + chunks;
}

// Aggregate order is w, h, planes, masking, compression, xAspect, yAspect, so Header{21, 5, 4}
// keeps the later defaults: no mask, no compression, aspect 1:1.
struct Header {
    int w = 4, h = 2, planes = 2, masking = 0, compression = 0, xAspect = 1, yAspect = 1;
};

Bytes BMHD(const Header& h)
{
    // 20 bytes: width, height, a zero origin, planes, masking, compression, a pad byte, a zero
    // transparent colour, the two aspect bytes, then a page size equal to the picture size.
    return Chunk("BMHD", BE16(h.w) + BE16(h.h) + BE16(0) + BE16(0) + char(h.planes) + char(h.masking) +
                             char(h.compression) + char(0) + BE16(0) + char(h.xAspect) + char(h.yAspect) + BE16(h.w) +
                             BE16(h.h));
}

Bytes CMAP(const std::vector<TColor32>& colours)
{
    // Three bytes per colour (red, green, blue); any other bits of TColor32 are dropped.
    Bytes d;
    for (TColor32 c : colours)
        d += Bytes{char(RedComponent(c)), char(GreenComponent(c)), char(BlueComponent(c))};
    return Chunk("CMAP", d);
}

// One big-endian mode word. The tests below use 0x800 for HAM pictures and 0x80 for half-brite;
// per the aspect cases, 0x4 is interlace and 0x8000 hi-res.
Bytes CAMG(uint32_t mode) { return Chunk("CAMG", BE32(mode)); }

using Values = std::vector<std::vector<uint32_t>>; // [y][x]

// Interleaved bit planes: for each row, plane 0 .. planes-1, each padded to 16 pixels.
Bytes Planar(const Values& v, int planes)
{
    // The width comes from the first row, so v must not be empty and every row must be that long.
    const int w = int(v[0].size());
    // Each plane row is rounded up to whole 16-bit words; for example, 21 pixels take (21+15)/16*2
    // = 4 bytes, leaving 11 padding bits.
    const int rowBytes = (w + 15) / 16 * 2;
    Bytes out;
    for (const auto& row : v)
        for (int p = 0; p < planes; ++p) {
            Bytes plane(size_t(rowBytes), '\0');
            for (int x = 0; x < w; ++x)
                if (row[size_t(x)] >> p & 1)
                    plane[size_t(x / 8)] = char(uint8_t(plane[size_t(x / 8)]) | (0x80 >> (x % 8)));
            out += plane;
        }
    return out;
}

// ByteRun1: repeats of 3 or more become repeat runs, the rest literal runs; noOps adds a 0x80
// control byte before every run.
Bytes ByteRun1(const Bytes& raw, bool noOps = false)
{
    Bytes out;
    size_t i = 0;
    while (i < raw.size()) {
        // 0x80 is the control byte that the "ByteRun1 with 0x80" case expects the decoder to pass
        // over with no output.
        if (noOps)
            out.push_back(char(0x80));
        // Counts the equal bytes starting at i, capped at 128 so that the count fits one control
        // byte.
        size_t run = 1;
        while (i + run < raw.size() && raw[i + run] == raw[i] && run < 128)
            ++run;
        if (run >= 3) {
            // A repeat run's control is 1 - run as a signed byte; for example, a run of 5 writes
            // 0xFC, which stands for the next byte repeated 5 times.
            out.push_back(char(1 - int(run)));
            out.push_back(raw[i]);
            i += run;
            continue;
        }
        // A literal run grows until three equal bytes begin (worth a repeat run instead) or it
        // reaches 128 bytes. Because the run at i was shorter than 3, lit is always at least 1.
        size_t lit = 0;
        while (i + lit < raw.size() && lit < 128) {
            size_t r = 1;
            while (i + lit + r < raw.size() && raw[i + lit + r] == raw[i + lit] && r < 3)
                ++r;
            if (r >= 3)
                break;
            ++lit;
        }
        // The control lit - 1 (0 to 127) is followed by the lit bytes unchanged.
        out.push_back(char(lit - 1));
        out.append(raw, i, lit);
        i += lit;
    }
    return out;
}

std::unique_ptr<TBitmap32> Decode(const Bytes& file, bool* ok = nullptr)
{
    TAmigaIFFImage img;
    QByteArray bytes(file.data(), qsizetype(file.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const bool parsed = img.LoadFromStream(buffer).Ok();
    if (ok)
        *ok = parsed;
    // No bitmap unless the load status was Ok.
    return parsed ? img.GetBitmap() : nullptr;
}

std::vector<TColor32> Palette16()
{
    std::vector<TColor32> p;
    // 16 distinct colours, so a wrong index shows up as a wrong pixel.
    for (int i = 0; i < 16; ++i)
        p.push_back(Color32(uint8_t(i * 16 + 1), uint8_t(255 - i * 16), uint8_t(i * 7 + 3)));
    return p;
}

Values Ramp(int w, int h, int modulo)
{
    // Value (x + 3y) mod modulo; for example, x = 2, y = 1, modulo 16 gives 5. Over a few rows
    // this reaches every index below modulo.
    Values v(size_t(h), std::vector<uint32_t>(size_t(w), 0u));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            v[size_t(y)][size_t(x)] = uint32_t((x + 3 * y) % modulo);
    return v;
}

void ExpectPixels(const TBitmap32& b, const Values& v, const std::function<TColor32(uint32_t)>& colour)
{
    // The size checks come first, so the loop below never indexes v out of range. ASSERT stops at
    // the first wrong pixel and reports its x,y.
    ASSERT_EQ(b.Height(), int(v.size()));
    ASSERT_EQ(b.Width(), int(v[0].size()));
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            ASSERT_EQ(b.Pixel(x, y), colour(v[size_t(y)][size_t(x)])) << x << "," << y;
}

} // namespace

TEST(IFFDecoder, PalettedRawAndByteRun1)
{
    const auto pal = Palette16();
    // With 21 pixels, each plane row has 11 padding bits that the decoder must skip at the end of
    // every row.
    const Header h{21, 5, 4, 0, 0, 1, 1}; // 21 pixels: rows padded to 32
    const Values v = Ramp(h.w, h.h, 16);
    const Bytes raw = Planar(v, 4);
    Header packed = h;
    packed.compression = 1;
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"raw", Form("ILBM", BMHD(h) + CMAP(pal) + Chunk("BODY", raw))},
        {"ByteRun1", Form("ILBM", BMHD(packed) + CMAP(pal) + Chunk("BODY", ByteRun1(raw)))},
        {"ByteRun1 with 0x80", Form("ILBM", BMHD(packed) + CMAP(pal) + Chunk("BODY", ByteRun1(raw, true)))},
        {"other chunks first",
         Form("ILBM", Chunk("ANNO", "odd") + BMHD(h) + Chunk("DPI ", BE32(0)) + CMAP(pal) + Chunk("BODY", raw))},
    };
    // Each file version must give the same pixels: raw, packed, packed with no-op bytes, and with
    // unknown chunks (one of odd size) around BMHD and CMAP.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto b = Decode(c.file);
        ASSERT_NE(b, nullptr);
        ExpectPixels(*b, v, [&](uint32_t i) { return pal[i]; });
    }
}

TEST(IFFDecoder, FormSizeMismatchStillDecodes)
{
    const auto pal = Palette16();
    const Header h{8, 2, 4};
    const Values v = Ramp(8, 2, 16);
    Bytes file = Form("ILBM", BMHD(h) + CMAP(pal) + Chunk("BODY", Planar(v, 4)));
    // The FORM size is overwritten with 99999, far more than the file holds; the picture must
    // still decode.
    file.replace(4, 4, BE32(99999));
    const auto b = Decode(file);
    ASSERT_NE(b, nullptr);
    ExpectPixels(*b, v, [&](uint32_t i) { return pal[i]; });
}

TEST(IFFDecoder, PBMRowsPaddedTo16Pixels)
{
    std::vector<TColor32> pal;
    for (int i = 0; i < 256; ++i)
        pal.push_back(Color32(uint8_t(i), uint8_t(255 - i), uint8_t(i ^ 0x55)));
    const int w = 100, h = 3;
    Values v(h, std::vector<uint32_t>(w));
    Bytes body;
    for (int y = 0; y < h; ++y) {
        // PBM is one byte per pixel. Rows are written 112 bytes long (100 rounded up to 16
        // pixels), and the padding is 0xEE, a real palette index, so reading it as a pixel would
        // show.
        for (int x = 0; x < 112; ++x) {
            const uint32_t value = uint32_t((x * 7 + y * 31) % 256);
            if (x < w)
                v[size_t(y)][size_t(x)] = value;
            body.push_back(char(x < w ? value : 0xEE)); // padding must be skipped
        }
    }
    const Header hd{w, h, 8};
    const auto b = Decode(Form("PBM ", BMHD(hd) + CMAP(pal) + Chunk("BODY", body)));
    ASSERT_NE(b, nullptr);
    ExpectPixels(*b, v, [&](uint32_t i) { return pal[i]; });
}

TEST(IFFDecoder, HAM6AndHAM8)
{
    // Each row: palette colour, then blue, red and green changed in turn.
    struct Case {
        const char* what;
        int planes;
        int paletteSize;
        std::vector<uint32_t> row;
        std::vector<TColor32> expected;
    };
    std::vector<TColor32> pal64;
    for (int i = 0; i < 64; ++i)
        pal64.push_back(Color32(uint8_t(i * 4 + 1), uint8_t(i * 2 + 1), uint8_t(255 - i)));
    const std::vector<TColor32> pal16(pal64.begin(), pal64.begin() + 16);
    // The top two bits of each value choose the action: 0 takes a palette colour, 1 sets blue, 2
    // sets red, 3 sets green. The remaining bits are the new component. In HAM6, 0xA becomes 0xAA;
    // in HAM8, 0x20 becomes (0x20<<2)|(0x20>>4) = 0x82. The masks show blue in the low byte and
    // red in the third.
    const Case cases[] = {
        {"HAM6",
         6,
         16,
         {3, 0x10 | 0xA, 0x20 | 0x5, 0x30 | 0xF, 0x00 | 7},
         {pal16[3], (pal16[3] & 0xFFFFFF00u) | 0xAA, (pal16[3] & 0xFF00FF00u) | 0x550000 | 0xAA,
          Color32(0x55, 0xFF, 0xAA), pal16[7]}},
        {"HAM8",
         8,
         64,
         {40, 0x40 | 0x3F, 0x80 | 0x01, 0xC0 | 0x20, 63},
         {pal64[40], (pal64[40] & 0xFFFFFF00u) | 0xFF, (pal64[40] & 0xFF00FF00u) | 0x040000 | 0xFF,
          Color32(0x04, 0x82, 0xFF), pal64[63]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Values v{c.row, c.row};
        const Header h{int(c.row.size()), 2, c.planes};
        // HAM8 needs 64 entries because its 6 data bits index palette colours up to 63.
        const auto& pal = c.planes == 6 ? pal16 : pal64;
        const auto b = Decode(Form("ILBM", BMHD(h) + CMAP(pal) + CAMG(0x800) + Chunk("BODY", Planar(v, c.planes))));
        ASSERT_NE(b, nullptr);
        for (int y = 0; y < 2; ++y)
            for (size_t x = 0; x < c.row.size(); ++x)
                EXPECT_EQ(b->Pixel(int(x), y), c.expected[x]) << x << "," << y;
    }
}

TEST(IFFDecoder, HAMRowStartsFromColourZero)
{
    std::vector<TColor32> pal = Palette16();
    // Row 0 sets red to 0x99 and row 1 sets blue to 0x11. Each change starts from palette colour
    // 0, not from the previous row's last pixel.
    const Values v{{0x20 | 0x9}, {0x10 | 0x1}};
    const Header h{1, 2, 6};
    const auto b = Decode(Form("ILBM", BMHD(h) + CMAP(pal) + CAMG(0x800) + Chunk("BODY", Planar(v, 6))));
    ASSERT_NE(b, nullptr);
    // 0xFF00FFFF clears only red, so this shows red changed on pal[0].
    EXPECT_EQ(b->Pixel(0, 0), (pal[0] & 0xFF00FFFFu) | 0x990000u);
    EXPECT_EQ(b->Pixel(0, 1), (pal[0] & 0xFFFFFF00u) | 0x11u);
}

TEST(IFFDecoder, HAMComponentsSpanTheWholeByte)
{
    // Every data value of each mode, written as blue, red and green changes of a black pixel: the
    // largest is 255, not 240 or 252, and each value's top bits repeat in its low bits. The base
    // colours of a 4-bit-per-gun palette (0xF0 for full intensity) are spread over the byte too.
    struct Case {
        const char* what;
        int planes;
        std::function<uint8_t(uint32_t)> expand;
    } cases[] = {
        {"HAM6", 6, [](uint32_t v) { return uint8_t(v * 17); }},
        {"HAM8", 8, [](uint32_t v) { return uint8_t((v << 2) | (v >> 4)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // HAM6 has 4 data bits (16 values) and HAM8 has 6 (64 values).
        const int bits = c.planes - 2;
        const uint32_t values = 1u << bits;
        std::vector<TColor32> pal(values, Color32(0, 0, 0));
        pal[1] = Color32(0xF0, 0xF0, 0xF0);
        pal[2] = Color32(0x70, 0x00, 0x30);
        Values v;
        for (uint32_t d = 0; d < values; ++d)
            v.push_back({0, (1u << bits) | d, (2u << bits) | d, (3u << bits) | d, 1, 2});
        const Header h{6, int(values), c.planes};
        const auto b = Decode(Form("ILBM", BMHD(h) + CMAP(pal) + CAMG(0x800) + Chunk("BODY", Planar(v, c.planes))));
        ASSERT_NE(b, nullptr);
        for (uint32_t d = 0; d < values; ++d) {
            // For example, HAM6 gives 0xA*17 = 0xAA, and HAM8 gives 0x3F to 0xFF.
            const uint8_t e = c.expand(d);
            EXPECT_EQ(b->Pixel(1, int(d)), Color32(0, 0, e)) << d;
            EXPECT_EQ(b->Pixel(2, int(d)), Color32(e, 0, e)) << d;
            EXPECT_EQ(b->Pixel(3, int(d)), Color32(e, e, e)) << d;
        }
        EXPECT_EQ(b->Pixel(3, int(values - 1)), Color32(255, 255, 255));
        // Only the HAM6 palette is checked for being spread over the byte: 0xF0 to 0xFF, and 0x70,
        // 0x30 to 0x77, 0x33.
        if (c.planes == 6) {
            EXPECT_EQ(b->Pixel(4, 0), Color32(0xFF, 0xFF, 0xFF));
            EXPECT_EQ(b->Pixel(5, 0), Color32(0x77, 0x00, 0x33));
        }
    }
}

TEST(IFFDecoder, ExtraHalfBrite)
{
    std::vector<TColor32> pal;
    for (int i = 0; i < 64; ++i)
        pal.push_back(Color32(uint8_t(i * 3 + 1), uint8_t(200 - i), uint8_t(i * 2 + 9)));
    Values v(2, std::vector<uint32_t>(64));
    // Row 0 runs through indices 0 to 63, and row 1 through them backwards.
    for (int x = 0; x < 64; ++x) {
        v[0][size_t(x)] = uint32_t(x);
        v[1][size_t(x)] = uint32_t(63 - x);
    }
    const Header h{64, 2, 6};
    // CAMG 0x80 without HAM. The expected pixels ignore the palette's own entries 32 to 63 and
    // halve entries 0 to 31 instead.
    const auto b = Decode(Form("ILBM", BMHD(h) + CMAP(pal) + CAMG(0x80) + Chunk("BODY", Planar(v, 6))));
    ASSERT_NE(b, nullptr);
    ExpectPixels(*b, v, [&](uint32_t i) {
        if (i < 32)
            return pal[i];
        const TColor32 c = pal[i - 32];
        return Color32(RedComponent(c) / 2, GreenComponent(c) / 2, BlueComponent(c) / 2);
    });
}

TEST(IFFDecoder, MaskPlaneIsReadAndIgnored)
{
    const std::vector<TColor32> pal{Color32(1, 2, 3), Color32(40, 50, 60), Color32(70, 80, 90), Color32(200, 210, 220)};
    const Values v = Ramp(19, 4, 4);
    Values withMask = v;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 19; ++x)
            withMask[size_t(y)][size_t(x)] |= uint32_t((x + y) % 2) << 2; // mask plane as bit 2
    // Two planes with masking 1, so each row holds one plane more than the colour depth.
    Header h{19, 4, 2, 1};
    const Bytes body = Planar(withMask, 3);
    for (int compression : {0, 1}) {
        h.compression = compression;
        const auto b = Decode(Form("ILBM", BMHD(h) + CMAP(pal) + Chunk("BODY", compression ? ByteRun1(body) : body)));
        ASSERT_NE(b, nullptr);
        ExpectPixels(*b, v, [&](uint32_t i) { return pal[i]; });
    }
}

TEST(IFFDecoder, PCHGChangesColoursFromItsLineOn)
{
    const std::vector<TColor32> pal{Color32(0, 0, 0), Color32(0x11, 0x22, 0x33), Color32(9, 9, 9), Color32(5, 5, 5)};
    Values v(6, std::vector<uint32_t>(3, 1));
    // Lines 2 and 4 change register 1; line 4 also register 2 (first group) and 17 (second).
    Bytes pchg = BE16(0) + BE16(1) + BE16(0) + BE16(6) + BE16(2) + BE16(1) + BE16(17) + BE16(3) + BE32(4);
    pchg += BE32(0x80000000u >> 2 | 0x80000000u >> 4);
    // Each marked line holds two counts (changes to registers 0 to 15, then 16 to 31) and one word
    // per change: the register within its group, then 4-bit red, green and blue. For example,
    // 0x1F84 sets register 1 to 0xFF, 0x88, 0x44.
    pchg += Bytes{char(1), char(0)} + BE16(0x1F84);                               // line 2: reg 1 := F,8,4
    // 0x1A0C and 0x2123 are in the first group (registers 1 and 2); 0x1777 is in the second, so it
    // sets register 17.
    pchg += Bytes{char(2), char(1)} + BE16(0x1A0C) + BE16(0x2123) + BE16(0x1777); // line 4
    const Header h{3, 6, 2};
    const auto b = Decode(Form("ILBM", BMHD(h) + CMAP(pal) + Chunk("PCHG", pchg) + Chunk("BODY", Planar(v, 2))));
    ASSERT_NE(b, nullptr);
    const TColor32 expected[6] = {pal[1],
                                  pal[1],
                                  Color32(0xFF, 0x88, 0x44),
                                  Color32(0xFF, 0x88, 0x44),
                                  Color32(0xAA, 0x00, 0xCC),
                                  Color32(0xAA, 0x00, 0xCC)};
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(b->Pixel(x, y), expected[y]) << x << "," << y;

    // Register 2 changed on line 4 too.
    Values v2(6, std::vector<uint32_t>(1, 2));
    const Header h2{1, 6, 2};
    const auto b2 = Decode(Form("ILBM", BMHD(h2) + CMAP(pal) + Chunk("PCHG", pchg) + Chunk("BODY", Planar(v2, 2))));
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(b2->Pixel(0, 3), pal[2]);
    EXPECT_EQ(b2->Pixel(0, 4), Color32(0x11, 0x22, 0x33));
    EXPECT_EQ(b2->Pixel(0, 5), Color32(0x11, 0x22, 0x33));
}

TEST(IFFDecoder, TrueColour24Planes)
{
    Values v(3, std::vector<uint32_t>(5));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            v[size_t(y)][size_t(x)] = uint32_t(x * 50) | uint32_t(y * 100) << 8 | uint32_t(255 - x * 40) << 16;
    // 24 planes, packed, and no CMAP: true colour needs no palette.
    const Header h{5, 3, 24, 0, 1};
    const auto b = Decode(Form("ILBM", BMHD(h) + Chunk("BODY", ByteRun1(Planar(v, 24)))));
    ASSERT_NE(b, nullptr);
    ExpectPixels(*b, v, [](uint32_t i) { return Color32(uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16)); });
}

TEST(IFFDecoder, FourBitPaletteIsScaled)
{
    std::vector<TColor32> pal;
    for (int i = 0; i < 16; ++i)
        pal.push_back(Color32(uint8_t(i << 4), uint8_t((15 - i) << 4), 0xF0));
    const Values v{{0, 15, 7}};
    const Header h{3, 1, 4};
    const auto b = Decode(Form("ILBM", BMHD(h) + CMAP(pal) + Chunk("BODY", Planar(v, 4))));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Pixel(0, 0), Color32(0x00, 0xFF, 0xFF));
    EXPECT_EQ(b->Pixel(1, 0), Color32(0xFF, 0x00, 0xFF));
    EXPECT_EQ(b->Pixel(2, 0), Color32(0x77, 0x88, 0xFF));
}

TEST(IFFDecoder, AspectCorrection)
{
    struct Case {
        int w, h, xAspect, yAspect;
        uint32_t camg;
        int outW, outH;
    };
    // For example, 10:11 stays as it is; 5:11 doubles the height (64x20 to 64x40); 20:11 doubles
    // the width. Interlace without hi-res doubles the width. Ratios beyond 4 are held at 4: 1:9
    // gives 4x the height and 9:1 gives 4x the width.
    const Case cases[] = {
        {32, 20, 10, 11, 0, 32, 20},    {64, 20, 5, 11, 0, 64, 40},
        {32, 40, 20, 11, 0, 64, 40},    {16, 10, 1, 1, 0x4, 32, 10}, // interlaced, not hi-res
        {16, 10, 1, 1, 0x8004, 16, 10},                              // hi-res interlaced
        {16, 10, 0, 0, 0, 16, 10},      {16, 10, 0, 7, 0, 16, 10},   // no horizontal aspect: not stretched
        {16, 10, 1, 9, 0, 16, 40},                                   // below 1/4 snaps to 1/4
        {16, 10, 9, 1, 0, 64, 10},
    };
    const std::vector<TColor32> pal{Color32(11, 21, 31), Color32(201, 101, 51)};
    for (const Case& c : cases) {
        Values v(size_t(c.h), std::vector<uint32_t>(size_t(c.w)));
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                v[size_t(y)][size_t(x)] = uint32_t((x / 2 + y) % 2);
        Header h{c.w, c.h, 1};
        h.xAspect = c.xAspect;
        h.yAspect = c.yAspect;
        const auto b =
            Decode(Form("ILBM", BMHD(h) + CMAP(pal) + (c.camg ? CAMG(c.camg) : Bytes()) + Chunk("BODY", Planar(v, 1))));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->Width(), c.outW) << c.w << "x" << c.h << " " << c.xAspect << ":" << c.yAspect;
        EXPECT_EQ(b->Height(), c.outH) << c.w << "x" << c.h << " " << c.xAspect << ":" << c.yAspect;
        // Whole pixels repeated: every output pixel is one of the source colours at its place.
        const int sx = c.outW / c.w, sy = c.outH / c.h;
        for (int y = 0; y < b->Height(); ++y)
            for (int x = 0; x < b->Width(); ++x)
                ASSERT_EQ(b->Pixel(x, y), pal[v[size_t(y / sy)][size_t(x / sx)]]) << x << "," << y;
    }
}

TEST(IFFDecoder, LoadFromFileMatchesStream)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto pal = Palette16();
    const Values v = Ramp(9, 7, 16);
    const Header h{9, 7, 4};
    const Bytes file = Form("ILBM", BMHD(h) + CMAP(pal) + Chunk("BODY", Planar(v, 4)));
    const QString path = dir.filePath(QStringLiteral("pic.iff"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(file.data(), qint64(file.size())), qint64(file.size()));
    f.close();
    // Goes through the path-based loader rather than Decode's buffer; a missing path gives null.
    const auto b = LoadIFFBitmap(path);
    ASSERT_NE(b, nullptr);
    ExpectPixels(*b, v, [&](uint32_t i) { return pal[i]; });
    EXPECT_EQ(LoadIFFBitmap(dir.filePath(QStringLiteral("missing.iff"))), nullptr);
    // A file that cannot be read fails with the reader's reason, not a parse complaint.
    TAmigaIFFImage missing;
    const TStatus loaded = missing.LoadFromFile(dir.filePath(QStringLiteral("missing.iff")));
    ASSERT_FALSE(loaded.Ok());
    EXPECT_NE(loaded.Error().Message, "IFF data damaged");
    EXPECT_FALSE(loaded.Error().Message.isEmpty());
}

TEST(IFFDecoder, BodyAsThirtiethChunkButNoLater)
{
    const auto pal = Palette16();
    const Values v = Ramp(4, 2, 16);
    const Header h{4, 2, 4};
    Bytes filler;
    // 27 odd-sized TEXT chunks, so with BMHD, CMAP and BODY there are 30 chunks. One more TEXT
    // puts BODY 31st, and the file is refused.
    for (int i = 0; i < 27; ++i)
        filler += Chunk("TEXT", "x");
    bool ok = false;
    EXPECT_NE(Decode(Form("ILBM", BMHD(h) + CMAP(pal) + filler + Chunk("BODY", Planar(v, 4))), &ok), nullptr);
    EXPECT_TRUE(ok);
    EXPECT_EQ(
        Decode(Form("ILBM", BMHD(h) + CMAP(pal) + filler + Chunk("TEXT", "y") + Chunk("BODY", Planar(v, 4))), &ok),
        nullptr);
    EXPECT_FALSE(ok);
}

TEST(IFFDecoder, HostileFilesFailCleanly)
{
    const auto pal = Palette16();
    const Values v = Ramp(8, 2, 16);
    const Bytes body = Chunk("BODY", Planar(v, 4));
    // 257 entries, one more than 8 planes can index.
    std::vector<TColor32> big(257, Color32(1, 2, 3));
    const auto hdr = [](int w, int hgt, int planes) { return BMHD(Header{w, hgt, planes}); };
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"empty", ""},
        {"not FORM", "RIFF" + BE32(4) + "ILBM"},
        {"sound", Form("8SVX", Chunk("VHDR", Bytes(20, '\0')) + Chunk("BODY", "abcd"))},
        {"no BODY", Form("ILBM", hdr(8, 2, 4) + CMAP(pal))},
        {"no BMHD", Form("ILBM", CMAP(pal) + body)},
        {"zero width", Form("ILBM", hdr(0, 2, 4) + CMAP(pal) + body)},
        {"zero height", Form("ILBM", hdr(8, 0, 4) + CMAP(pal) + body)},
        {"short BMHD", Form("ILBM", Chunk("BMHD", BE16(8) + BE16(2) + Bytes(6, '\x04')) + CMAP(pal) + body)},
        {"zero planes", Form("ILBM", hdr(8, 2, 0) + CMAP(pal) + body)},
        {"33 planes", Form("ILBM", hdr(8, 2, 33) + CMAP(pal) + body)},
        {"32 planes and a mask", Form("ILBM", BMHD(Header{8, 2, 32, 1}) + CMAP(pal) + body)},
        {"HAM with 4 planes", Form("ILBM", hdr(8, 2, 4) + CMAP(pal) + CAMG(0x800) + body)},
        {"HAM with 9 planes", Form("ILBM", hdr(8, 2, 9) + CMAP(pal) + CAMG(0x800) + body)},
        {"HAM without palette", Form("ILBM", hdr(8, 2, 6) + CAMG(0x800) + body)},
        {"EHB without palette", Form("ILBM", hdr(8, 2, 6) + CAMG(0x80) + body)},
        {"palette picture without palette", Form("ILBM", hdr(8, 2, 4) + body)},
        {"empty CMAP", Form("ILBM", hdr(8, 2, 4) + Chunk("CMAP", "\x01\x02") + body)},
        {"CMAP of 257 entries", Form("ILBM", hdr(8, 2, 8) + CMAP(big) + body)},
        {"huge picture", Form("ILBM", hdr(65535, 65535, 24) + body)},
        {"huge after aspect", Form("ILBM", BMHD(Header{16000, 4000, 24, 0, 1, 1, 9}) + body)},
        {"body far too short", Form("ILBM", BMHD(Header{4000, 4000, 24, 0, 1}) + Chunk("BODY", Bytes(100, '\x81')))},
        {"PBM HAM", Form("PBM ", hdr(8, 2, 8) + CMAP(pal) + CAMG(0x800) + body)},
        {"chunk size past the end", Form("ILBM", hdr(8, 2, 4) + CMAP(pal) + "JUNK" + BE32(0xFFFFFFF0u) + body)},
    };
    for (const auto& c : cases) {
        // ok starts true, so a Decode that never sets it would fail the check.
        bool ok = true;
        EXPECT_EQ(Decode(c.file, &ok), nullptr) << c.what;
        EXPECT_FALSE(ok) << c.what;
    }
}

TEST(IFFDecoder, SinglePaletteEntryDoesNotHang)
{
    const std::vector<TColor32> pal{Color32(0x40, 0, 0)};
    const Values v{{0, 0, 0}};
    // One plane with a palette of a single entry; every pixel is index 0.
    const auto b = Decode(Form("ILBM", BMHD(Header{3, 1, 1}) + CMAP(pal) + Chunk("BODY", Planar(v, 1))));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Pixel(2, 0), Color32(0x40, 0, 0));
}

TEST(IFFDecoder, DamagedBodiesDecodeWithinBounds)
{
    const auto pal = Palette16();
    const Values v = Ramp(40, 9, 16);
    Header h{40, 9, 4, 0, 1};
    const Bytes packed = ByteRun1(Planar(v, 4));
    // Runs that ask for more than the picture holds; a body cut short; a repeat byte missing.
    const Bytes overlong = Bytes(20, char(0x81)) + Bytes(5000, '\x7F');
    const Bytes file = Form("ILBM", BMHD(h) + CMAP(pal) + Chunk("BODY", packed));
    bool ok = false;
    EXPECT_NE(Decode(Form("ILBM", BMHD(h) + CMAP(pal) + Chunk("BODY", overlong)), &ok), nullptr);
    EXPECT_TRUE(ok);
    // A lone repeat control (0xF0, 17 copies) with no byte after it still decodes.
    EXPECT_NE(Decode(Form("ILBM", BMHD(h) + CMAP(pal) + Chunk("BODY", Bytes(1, char(0xF0)))), &ok), nullptr);
    // Every cut of a valid file: decodes or fails, never reads or writes out of bounds.
    for (size_t n = 0; n <= file.size(); ++n)
        Decode(file.substr(0, n));
    // A truncated body reads as zeros: the first rows are intact.
    const auto cut = Decode(file.substr(0, file.size() - packed.size() / 2));
    ASSERT_NE(cut, nullptr);
    for (int x = 0; x < 40; ++x)
        EXPECT_EQ(cut->Pixel(x, 0), pal[v[0][size_t(x)]]);
}

TEST(IFFDecoder, HostilePCHG)
{
    const auto pal = Palette16();
    const Values v = Ramp(4, 3, 16);
    const Header h{4, 3, 4};
    // Every line marked, 65535 lines, change counts of 255 with no data behind them.
    Bytes pchg = BE16(0) + BE16(0) + BE16(0) + BE16(65535) + Bytes(12, '\0');
    pchg += Bytes(4 * 2048, '\xFF');
    // Only 64 bytes of change data follow, each count being 255, far more changes than there are
    // bytes.
    pchg += Bytes(64, '\xFF');
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"all lines", Form("ILBM", BMHD(h) + CMAP(pal) + Chunk("PCHG", pchg) + Chunk("BODY", Planar(v, 4)))},
        {"before BMHD", Form("ILBM", Chunk("PCHG", pchg) + BMHD(h) + CMAP(pal) + Chunk("BODY", Planar(v, 4)))},
        {"empty", Form("ILBM", BMHD(h) + CMAP(pal) + Chunk("PCHG", "") + Chunk("BODY", Planar(v, 4)))},
    };
    // PCHG, whether hostile, placed before BMHD or empty, must not stop the picture decoding at
    // its own 4x3 size.
    for (const auto& c : cases) {
        bool ok = false;
        const auto b = Decode(c.file, &ok);
        EXPECT_TRUE(ok) << c.what;
        ASSERT_NE(b, nullptr) << c.what;
        EXPECT_EQ(b->Width(), 4);
        EXPECT_EQ(b->Height(), 3);
    }
}
