// Small files whose headers claim huge pictures: the decoders refuse them before they take the
// picture's memory. This program replaces operator new to watch the largest single allocation,
// so it is built as a program of its own.
#include "CodecStatus.h"
#include "BmpCodec.h"
#include "GifCodec.h"
#include "IcoCodec.h"
#include "JpegCodec.h"
#include "PngCodec.h"
#include "TiffCodec.h"

#include "TBitmap32.h"
#include "TCodecSource.h"
#include "TDecodeBudget.h"
#include "TDecodeReservation.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include <jpeglib.h>

namespace {
std::atomic<size_t> g_largest{0};

void Note(size_t n)
{
    size_t seen = g_largest.load(std::memory_order_relaxed);
    while (n > seen && !g_largest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {}
}
} // namespace

void* operator new(size_t n)
{
    Note(n);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

constexpr size_t SMALL_ALLOCATION = 4u << 20;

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

// A bare DIB header (40 bytes) with an 8-bit palette of two entries and `pixels` bytes of data.
std::vector<uint8_t> Dib(int w, int h, int bpp, size_t pixels)
{
    Bytes b;
    b.u32(40);
    b.u32(uint32_t(w));
    b.u32(uint32_t(h));
    b.u16(1);
    b.u16(bpp);
    b.u32(0);
    b.u32(0);
    b.u32(0);
    b.u32(0);
    b.u32(bpp <= 8 ? 2 : 0);
    b.u32(0);
    if (bpp <= 8) {
        b.u32(0);
        b.u32(0x00FFFFFF);
    }
    b.d.resize(b.d.size() + pixels, 0x5A);
    return b.d;
}

std::vector<uint8_t> WithFileHeader(const std::vector<uint8_t>& dib, uint32_t pixelOffset)
{
    Bytes b;
    b.u8('B');
    b.u8('M');
    b.u32(uint32_t(dib.size() + 14));
    b.u32(0);
    b.u32(pixelOffset);
    b.d.insert(b.d.end(), dib.begin(), dib.end());
    return b.d;
}

std::vector<uint8_t> Icon(const std::vector<uint8_t>& dib, int side)
{
    Bytes b;
    b.u16(0);
    b.u16(1);
    b.u16(1);
    b.u8(side & 0xFF);
    b.u8(side & 0xFF);
    b.u8(0);
    b.u8(0);
    b.u16(1);
    b.u16(32);
    b.u32(uint32_t(dib.size()));
    b.u32(22);
    b.d.insert(b.d.end(), dib.begin(), dib.end());
    return b.d;
}

// A little-endian TIFF of one grey strip holding `strip` bytes.
std::vector<uint8_t> Tiff(uint32_t w, uint32_t h, int compression, size_t strip)
{
    Bytes b;
    b.u8('I');
    b.u8('I');
    b.u16(42);
    b.u32(8);
    struct Entry {
        int tag, type;
        uint32_t value;
    };
    const uint32_t dataAt = 8 + 2 + 9 * 12 + 4;
    const Entry entries[] = {{256, 4, w},      {257, 4, h}, {258, 3, 8}, {259, 3, uint32_t(compression)}, {262, 3, 1},
                             {273, 4, dataAt}, {277, 3, 1}, {278, 4, h}, {279, 4, uint32_t(strip)}};
    b.u16(9);
    for (const Entry& e : entries) {
        b.u16(e.tag);
        b.u16(e.type);
        b.u32(1);
        if (e.type == 3) {
            b.u16(int(e.value));
            b.u16(0);
        } else {
            b.u32(e.value);
        }
    }
    b.u32(0);
    b.d.resize(b.d.size() + strip, 0x11);
    return b.d;
}

// A real 16 x 16 baseline JPEG whose frame header then claims w x h.
std::vector<uint8_t> JpegClaiming(int w, int h)
{
    TBitmap32 small(16, 16);
    small.Clear(Color32(200, 30, 90));
    std::vector<uint8_t> data;
    std::string error;
    if (!Took(JpegEncode(small, 90, data), error))
        return {};
    for (size_t i = 0; i + 9 < data.size(); ++i)
        if (data[i] == 0xFF && data[i + 1] == 0xC0) {
            data[i + 5] = uint8_t(h >> 8);
            data[i + 6] = uint8_t(h);
            data[i + 7] = uint8_t(w >> 8);
            data[i + 8] = uint8_t(w);
            return data;
        }
    return {};
}

// A GIF whose 6 KB comment comes first, then a frame claiming w x h with no pixel data.
std::vector<uint8_t> GifPaddedFrame(int w, int h)
{
    Bytes b;
    for (char c : std::string("GIF89a"))
        b.u8(c);
    b.u16(16);
    b.u16(16);
    b.u8(0x80);
    b.u8(0);
    b.u8(0);
    b.u8(0);
    b.u8(0);
    b.u8(0);
    b.u8(255);
    b.u8(255);
    b.u8(255);
    b.u8(0x21);
    b.u8(0xFE);
    for (int block = 0; block < 24; ++block) {
        b.u8(255);
        for (int i = 0; i < 255; ++i)
            b.u8('c');
    }
    b.u8(0);
    b.u8(0x2C);
    b.u16(0);
    b.u16(0);
    b.u16(w);
    b.u16(h);
    b.u8(0);
    b.u8(2);
    b.u8(1);
    b.u8(0x44);
    b.u8(0);
    b.u8(0x3B);
    return b.d;
}

// The decoders in the one shape the tables below take.
bool PngDecodeAsCodec(const uint8_t* data, size_t size, TBitmap32& out, bool& alpha, std::string& error,
                      TDecodeReservation* keep)
{
    return Took(PngDecode(data, size, out, alpha, keep), error);
}

bool BmpDecodeAsCodec(const uint8_t* data, size_t size, TBitmap32& out, bool& alpha, std::string& error,
                      TDecodeReservation* keep)
{
    return Took(BmpDecode(data, size, out, alpha, keep), error);
}

bool TiffDecodeAsCodec(const uint8_t* data, size_t size, TBitmap32& out, bool& alpha, std::string& error,
                      TDecodeReservation* keep)
{
    return Took(TiffDecode(data, size, out, alpha, keep), error);
}

bool IcoDecodeAsCodec(const uint8_t* data, size_t size, TBitmap32& out, bool& alpha, std::string& error,
                      TDecodeReservation* keep)
{
    return Took(IcoDecode(data, size, out, alpha, keep), error);
}

bool GifDecodeAsCodec(const uint8_t* data, size_t size, TBitmap32& out, bool& alpha, std::string& error,
                      TDecodeReservation*)
{
    alpha = false;
    TGifImage gif;
    if (Took(GifDecode(data, size, false, gif), error) && GifFirstFrameOnWhite(gif, out))
        return true;
    out.SetSize(0, 0);
    return false;
}

// A flat grey w x h JPEG with arithmetic coding (our encoder writes Huffman only).
std::vector<uint8_t> ArithmeticJpeg(int w, int h)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    c.arith_code = TRUE;
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(size_t(w), 128);
    JSAMPROW rows[1] = {row.data()};
    while (c.next_scanline < c.image_height)
        jpeg_write_scanlines(&c, rows, 1);
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Data whose first frame header (SOF0, SOF2 or SOF9) is changed to claim w x h.
std::vector<uint8_t> ClaimSize(std::vector<uint8_t> data, int w, int h)
{
    for (size_t i = 0; i + 9 < data.size(); ++i)
        if (data[i] == 0xFF && (data[i + 1] == 0xC0 || data[i + 1] == 0xC2 || data[i + 1] == 0xC9)) {
            data[i + 5] = uint8_t(h >> 8);
            data[i + 6] = uint8_t(h);
            data[i + 7] = uint8_t(w >> 8);
            data[i + 8] = uint8_t(w);
            return data;
        }
    return {};
}

bool JpegDecodeAsCodec(const uint8_t* data, size_t size, TBitmap32& out, bool& alpha, std::string& error,
                       TDecodeReservation* = nullptr)
{
    alpha = false;
    return Took(JpegDecode(data, size, TJpegDecodeOptions{}, out), error);
}

uint32_t Crc32(const uint8_t* p, size_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// A PNG signature and a valid 4 x 2 grey IHDR, then a text chunk declaring `length` bytes of
// which only 16 follow.
std::vector<uint8_t> PngWithLongChunk(uint32_t length)
{
    std::vector<uint8_t> d = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    auto be32 = [&](uint32_t v) {
        for (int i = 3; i >= 0; --i)
            d.push_back(uint8_t(v >> (8 * i)));
    };
    be32(13);
    const size_t typeAt = d.size();
    for (int c : {int('I'), int('H'), int('D'), int('R'), 0, 0, 0, 4, 0, 0, 0, 2, 8, 0, 0, 0, 0})
        d.push_back(uint8_t(c));
    be32(Crc32(d.data() + typeAt, d.size() - typeAt));
    be32(length);
    for (char c : std::string("tEXtComment\0aaaaaaaaaaa"))
        d.push_back(uint8_t(c));
    return d;
}

using Decoder = bool (*)(const uint8_t*, size_t, TBitmap32&, bool&, std::string&, TDecodeReservation*);

TEST(HostileHeaders, RefusedBeforeThePictureIsAllocated)
{
    const struct {
        const char* name;
        Decoder decode;
        std::vector<uint8_t> data;
    } cases[] = {
        {"24-bit DIB 16000 x 16000, 100 bytes of pixels", BmpDecodeAsCodec, Dib(16000, 16000, 24, 100)},
        {"8-bit BMP 20000 x 13000, 3 rows", BmpDecodeAsCodec, WithFileHeader(Dib(20000, 13000, 8, 60000), 62)},
        {"1-bit DIB 65535 x 4096, one row short", BmpDecodeAsCodec, Dib(65535, 4096, 1, size_t(8192) * 4095)},
        {"icon of a 32-bit DIB 16000 x 32000", IcoDecodeAsCodec, Icon(Dib(16000, 32000, 32, 64), 0)},
        {"TIFF 16000 x 16000 uncompressed, 10-byte strip", TiffDecodeAsCodec, Tiff(16000, 16000, 1, 10)},
        {"TIFF 16000 x 16000 LZW, 40-byte strip", TiffDecodeAsCodec, Tiff(16000, 16000, 5, 40)},
        {"TIFF 16000 x 16000 PackBits, 3000-byte strip", TiffDecodeAsCodec, Tiff(16000, 16000, 32773, 3000)},
        {"JPEG of 16 x 16 claiming 16000 x 16000", JpegDecodeAsCodec, JpegClaiming(16000, 16000)},
        {"arithmetic JPEG of 16 x 16 claiming 16000 x 16000", JpegDecodeAsCodec,
         ClaimSize(ArithmeticJpeg(16, 16), 16000, 16000)},
        {"GIF frame of 4000 x 4000 after a long comment", GifDecodeAsCodec, GifPaddedFrame(4000, 4000)},
    };
    // libpng takes a header chunk's memory with malloc, out of this watcher's sight: the early
    // refusal shows in the error.
    for (uint32_t length : {0x7FFFFFF0u, 0x01000000u, 17u}) {
        const std::vector<uint8_t> png = PngWithLongChunk(length);
        TBitmap32 out;
        bool alpha = false;
        std::string error;
        EXPECT_FALSE(Took(PngDecode(png.data(), png.size(), out, alpha), error)) << length;
        EXPECT_EQ(error, "PNG data truncated") << length;
    }
    for (const auto& c : cases) {
        TBitmap32 out;
        bool alpha = true;
        std::string error;
        g_largest = 0;
        EXPECT_FALSE(c.decode(c.data.data(), c.data.size(), out, alpha, error, nullptr)) << c.name;
        EXPECT_TRUE(out.Empty()) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_LT(g_largest.load(), SMALL_ALLOCATION) << c.name;
    }
}

TEST(HostileHeaders, WholeDataStillDecodes)
{
    // The bounds must not refuse honest files: a full-size plain DIB, flat JPEGs (Huffman and
    // arithmetic) and a PackBits TIFF at its best ratio.
    TBitmap32 out;
    bool alpha = false;
    std::string error;
    const std::vector<uint8_t> dib = Dib(1000, 3, 8, 1000 * 3);
    ASSERT_TRUE(Took(BmpDecode(dib.data(), dib.size(), out, alpha), error)) << error;
    EXPECT_EQ(out.Width(), 1000);
    EXPECT_EQ(out.Pixel(999, 2), 0xFF000000u); // index 0x5A is past the palette: black

    // A flat JPEG costs a few bits a block.
    TBitmap32 flat(3000, 3000);
    flat.Clear(Color32(90, 90, 90));
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(Took(JpegEncode(flat, 75, jpeg), error)) << error;
    ASSERT_TRUE(JpegDecodeAsCodec(jpeg.data(), jpeg.size(), out, alpha, error)) << error;
    EXPECT_EQ(out.Width(), 3000);
    const std::vector<uint8_t> arithmetic = ArithmeticJpeg(3000, 3000);
    ASSERT_TRUE(JpegDecodeAsCodec(arithmetic.data(), arithmetic.size(), out, alpha, error)) << error;
    EXPECT_EQ(out.Height(), 3000);
    EXPECT_EQ(out.Pixel(2999, 2999), Color32(128, 128, 128));

    // PackBits at its best (every 2 bytes give 128 pixels): exactly the ratio the bound allows.
    std::vector<uint8_t> tiff = Tiff(2048, 2048, 32773, 0);
    for (int run = 0; run < 2048 * 2048 / 128; ++run) {
        tiff.push_back(0x81);
        tiff.push_back(0xC8);
    }
    // The strip byte count is the last value of the directory, just before the next-IFD link.
    const size_t countAt = 8 + 2 + 8 * 12 + 8;
    const uint32_t strip = 2048 * 2048 / 64;
    for (int i = 0; i < 4; ++i)
        tiff[countAt + size_t(i)] = uint8_t(strip >> (8 * i));
    ASSERT_TRUE(Took(TiffDecode(tiff.data(), tiff.size(), out, alpha), error)) << error;
    EXPECT_EQ(out.Width(), 2048);
    EXPECT_EQ(out.Pixel(2047, 2047), Color32(0xC8, 0xC8, 0xC8));
}

// An RLE BMP (file header, 40-byte info header, two palette entries) whose stream is `codes`.
std::vector<uint8_t> RleBmp(int w, int h, int bpp, const std::vector<uint8_t>& codes)
{
    Bytes b;
    b.u32(40);
    b.u32(uint32_t(w));
    b.u32(uint32_t(h));
    b.u16(1);
    b.u16(bpp);
    b.u32(bpp == 8 ? 1 : 2);
    b.u32(uint32_t(codes.size()));
    b.u32(0);
    b.u32(0);
    b.u32(2);
    b.u32(0);
    b.u32(0x00FF0000);
    b.u32(0x0000FF00);
    b.d.insert(b.d.end(), codes.begin(), codes.end());
    return WithFileHeader(b.d, 14 + 40 + 8);
}

// GIF89a with a w x h screen, a two-colour table and one 1 x 1 frame at (left, top).
std::vector<uint8_t> GifOneDot(int w, int h, int left, int top)
{
    Bytes b;
    for (char c : std::string("GIF89a"))
        b.u8(c);
    b.u16(w);
    b.u16(h);
    b.u8(0x80);
    b.u8(0);
    b.u8(0);
    b.u8(0);
    b.u8(0);
    b.u8(0);
    b.u8(255);
    b.u8(255);
    b.u8(255);
    b.u8(0x2C);
    b.u16(left);
    b.u16(top);
    b.u16(1);
    b.u16(1);
    b.u8(0);
    // LZW minimum code size 2: clear, index 1, end.
    b.u8(2);
    b.u8(2);
    b.u8(0x4C);
    b.u8(0x01);
    b.u8(0);
    b.u8(0x3B);
    return b.d;
}

std::vector<uint8_t> PngChunk(const char* type, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> c;
    auto be32 = [&](uint32_t v) {
        for (int i = 3; i >= 0; --i)
            c.push_back(uint8_t(v >> (8 * i)));
    };
    be32(uint32_t(body.size()));
    c.insert(c.end(), type, type + 4);
    c.insert(c.end(), body.begin(), body.end());
    be32(Crc32(c.data() + 4, c.size() - 4));
    return c;
}

// A w x h PNG of the given bit depth and colour type whose image data is `idat` as it stands.
std::vector<uint8_t> PngWithData(uint32_t w, uint32_t h, int depth, int colourType, const std::vector<uint8_t>& idat)
{
    std::vector<uint8_t> d = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    for (uint32_t v : {w, h})
        for (int i = 3; i >= 0; --i)
            ihdr.push_back(uint8_t(v >> (8 * i)));
    for (int v : {depth, colourType, 0, 0, 0})
        ihdr.push_back(uint8_t(v));
    for (const auto& c : {PngChunk("IHDR", ihdr), PngChunk("IDAT", idat), PngChunk("IEND", {})})
        d.insert(d.end(), c.begin(), c.end());
    return d;
}

// zlib data of n zero bytes (deflate at its best: about 1 KB of output a megabyte).
std::vector<uint8_t> DeflatedZeros(size_t n)
{
    std::vector<uint8_t> zeros(n, 0);
    uLongf size = compressBound(uLong(n));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, zeros.data(), uLong(n), 9) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

// Runs one decode against the shared budget cut to `limit` and reports what it asked for.
struct BudgetRun {
    bool ok = false;
    std::string error;
    int64_t largestRequest = 0;
    int64_t peak = 0;
    size_t largestNew = 0;
    int width = 0;
    int height = 0;
};

BudgetRun RunWithBudget(Decoder decode, const std::vector<uint8_t>& data, int64_t limit)
{
    TDecodeBudget& budget = TDecodeBudget::Shared();
    const int64_t oldLimit = budget.Limit();
    budget.SetLimit(limit);
    budget.ResetPeak();
    g_largest = 0;
    BudgetRun r;
    TBitmap32 out;
    bool alpha = false;
    r.ok = decode(data.data(), data.size(), out, alpha, r.error, nullptr);
    r.largestRequest = budget.LargestRequest();
    r.peak = budget.Peak();
    r.largestNew = g_largest.load();
    r.width = out.Width();
    r.height = out.Height();
    EXPECT_EQ(budget.InUse(), 0);
    budget.SetLimit(oldLimit);
    return r;
}

constexpr int64_t MB = int64_t(1) << 20;

TEST(HostileHeaders, RleBmpClaimingAGiantPictureTakesNothing)
{
    // 124 bytes: headers, a palette and 8 bytes of RLE (a run, end of line, end of bitmap) for a
    // picture of 16384 x 16384 (1 GB of pixels before).
    const std::vector<uint8_t> codes = {4, 1, 0, 0, 0, 1, 0, 0};
    for (int bpp : {8, 4}) {
        std::vector<uint8_t> bmp = RleBmp(16384, 16384, bpp, codes);
        bmp.resize(124, 0);
        const BudgetRun r = RunWithBudget(BmpDecodeAsCodec, bmp, 2048 * MB);
        EXPECT_FALSE(r.ok) << bpp;
        EXPECT_EQ(r.error, "BMP RLE data too short for its size") << bpp;
        EXPECT_EQ(r.largestRequest, 0) << bpp;
        EXPECT_LT(r.largestNew, SMALL_ALLOCATION) << bpp;
        // The same stream inside an icon.
        const BudgetRun icon = RunWithBudget(IcoDecodeAsCodec, Icon(RleBmp(16384, 32768, bpp, codes), 0), 2048 * MB);
        EXPECT_FALSE(icon.ok) << bpp;
        EXPECT_LT(icon.largestNew, SMALL_ALLOCATION) << bpp;
    }
    // An honest small RLE picture still decodes, and holds only its own bytes.
    const BudgetRun small = RunWithBudget(BmpDecodeAsCodec, RleBmp(300, 200, 8, codes), 2048 * MB);
    ASSERT_TRUE(small.ok) << small.error;
    EXPECT_EQ(small.width, 300);
    EXPECT_EQ(small.largestRequest, 300 * 200 * 4);
}

TEST(HostileHeaders, GifScreenIsTiedToItsFrames)
{
    // A 16384 x 16384 screen around one 1 x 1 frame (1 GB of screen before): refused before any
    // screen is taken, wherever the frame lies.
    for (int at : {0, 16000}) {
        const std::vector<uint8_t> dot = GifOneDot(16384, 16384, at, at);
        EXPECT_LT(dot.size(), 140u);
        const BudgetRun r = RunWithBudget(GifDecodeAsCodec, dot, 2048 * MB);
        EXPECT_FALSE(r.ok) << at;
        EXPECT_EQ(r.error, "GIF screen too large for its frames") << at;
        EXPECT_LE(r.largestRequest, 1) << at;
        EXPECT_LT(r.largestNew, SMALL_ALLOCATION) << at;
    }
    // A 1000 x 1000 frame on a 3000 x 3000 screen is honest (white around it); on 8192 x 8192
    // the screen is 67 times the frame and refused.
    TBitmap32 frame(1000, 1000);
    frame.Clear(Color32(10, 200, 30));
    std::vector<uint8_t> gif;
    std::string error;
    ASSERT_TRUE(Took(GifEncode(frame, gif), error)) << error;
    for (int side : {3000, 8192}) {
        gif[6] = gif[8] = uint8_t(side);
        gif[7] = gif[9] = uint8_t(side >> 8);
        const BudgetRun r = RunWithBudget(GifDecodeAsCodec, gif, 2048 * MB);
        EXPECT_EQ(r.ok, side == 3000) << side << " " << r.error;
        EXPECT_EQ(r.width, side == 3000 ? 3000 : 0);
    }
    // A modest screen around a small frame keeps its size (background shows).
    const BudgetRun modest = RunWithBudget(GifDecodeAsCodec, GifOneDot(640, 480, 10, 10), 2048 * MB);
    ASSERT_TRUE(modest.ok) << modest.error;
    EXPECT_EQ(modest.width, 640);
    EXPECT_EQ(modest.height, 480);
}

TEST(HostileHeaders, PngSizeIsTiedToItsImageData)
{
    // An 8-bit RGBA 4096 x 4096 header over 4 KB of data: 64 MB of pixels cannot come out of it
    // (the old bound counted 1 bit a pixel and let it through).
    std::vector<uint8_t> junk(4096, 0x78);
    const BudgetRun rgba = RunWithBudget(PngDecodeAsCodec, PngWithData(4096, 4096, 8, 6, junk), 2048 * MB);
    EXPECT_FALSE(rgba.ok);
    EXPECT_EQ(rgba.error, "PNG size out of range");
    EXPECT_EQ(rgba.largestRequest, 0);
    // A 1-bit 16384 x 16384 header over 32 KB that does not inflate to its rows.
    std::vector<uint8_t> noise(32768);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t(i * 2654435761u >> 13);
    noise[0] = 0x78;
    noise[1] = 0xDA;
    const BudgetRun bogus = RunWithBudget(PngDecodeAsCodec, PngWithData(16384, 16384, 1, 0, noise), 2048 * MB);
    EXPECT_FALSE(bogus.ok);
    EXPECT_EQ(bogus.error, "PNG image data too short for its size");
    EXPECT_EQ(bogus.largestRequest, 0);
    // A true 1-bit 16384 x 16384 blank page (32 KB): the 1 GB picture must come from the budget,
    // which here holds 256 MB, so the decode is refused before the picture is taken.
    const std::vector<uint8_t> blank = PngWithData(16384, 16384, 1, 0, DeflatedZeros(size_t(16384) * 2049));
    EXPECT_LT(blank.size(), 40000u);
    const BudgetRun page = RunWithBudget(PngDecodeAsCodec, blank, 256 * MB);
    EXPECT_FALSE(page.ok);
    EXPECT_EQ(page.error, "Picture too large for the decode memory budget");
    EXPECT_GE(page.largestRequest, 1024 * MB);
    EXPECT_EQ(page.peak, 0);
    // The same page at 2048 x 2048 decodes, holding exactly its picture and row buffer.
    const BudgetRun fine =
        RunWithBudget(PngDecodeAsCodec, PngWithData(2048, 2048, 1, 0, DeflatedZeros(size_t(2048) * 257)), 256 * MB);
    ASSERT_TRUE(fine.ok) << fine.error;
    EXPECT_EQ(fine.width, 2048);
    EXPECT_EQ(fine.peak, 2048 * 2048 * 4 + 2048 * 16);
}

TEST(HostileHeaders, PngHeaderBehindAnotherChunkIsRefused)
{
    // libpng reads past a first chunk that is not the header; the size bound then judged the
    // data by one bit a pixel. An 8-bit RGBA 4096 x 4096 header after such a chunk, over 4 KB.
    std::vector<uint8_t> png = PngWithData(4096, 4096, 8, 6, std::vector<uint8_t>(4096, 0x78));
    const std::vector<uint8_t> first = PngChunk("teXt", {'a', 0, 'b'});
    png.insert(png.begin() + 8, first.begin(), first.end());
    const BudgetRun whole = RunWithBudget(PngDecodeAsCodec, png, 2048 * MB);
    EXPECT_FALSE(whole.ok);
    EXPECT_EQ(whole.error, "PNG header is not the first chunk");
    EXPECT_EQ(whole.largestRequest, 0);
    // The row-by-row reader that makes thumbnails refuses it the same way.
    for (int factor : {1, 8}) {
        TCodecSource source(png.data(), png.size());
        TBitmap32 out;
        bool alpha = false;
        const TStatus reduced = PngDecodeReduced(source, factor, out, alpha);
        EXPECT_FALSE(reduced.Ok()) << factor;
        EXPECT_TRUE(out.Empty()) << factor;
        int w = 0, h = 0;
        EXPECT_FALSE(PngImageSize(source, w, h));
    }
    // A small picture laid out the same way is refused too, not shown by one reader only.
    std::vector<uint8_t> small = PngWithData(8, 8, 1, 0, DeflatedZeros(8 * 2));
    small.insert(small.begin() + 8, first.begin(), first.end());
    TBitmap32 out;
    bool alpha = false;
    EXPECT_FALSE(PngDecode(small.data(), small.size(), out, alpha).Ok());
}

TEST(HostileHeaders, TiffAndIconTakeTheirPictureFromTheBudget)
{
    // A PackBits TIFF of 4096 x 4096 whose data really holds it (256 KB): 64 MB of pixels, more
    // than a 32 MB budget gives.
    std::vector<uint8_t> tiff = Tiff(4096, 4096, 32773, 0);
    for (int run = 0; run < 4096 * 4096 / 128; ++run) {
        tiff.push_back(0x81);
        tiff.push_back(0x40);
    }
    const size_t countAt = 8 + 2 + 8 * 12 + 8;
    const uint32_t strip = 4096 * 4096 / 64;
    for (int i = 0; i < 4; ++i)
        tiff[countAt + size_t(i)] = uint8_t(strip >> (8 * i));
    const BudgetRun refused = RunWithBudget(TiffDecodeAsCodec, tiff, 32 * MB);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "Picture too large for the decode memory budget");
    EXPECT_LT(refused.largestNew, SMALL_ALLOCATION);
    const BudgetRun decoded = RunWithBudget(TiffDecodeAsCodec, tiff, 256 * MB);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_GE(decoded.peak, 64 * MB);
    EXPECT_LE(decoded.peak, 64 * MB + 16 * MB + 1);

    // An icon whose 32-bit DIB of 2048 x 2048 is whole: 16 MB, refused by an 8 MB budget.
    const std::vector<uint8_t> icon = Icon(Dib(2048, 4096, 32, size_t(2048) * 2048 * 4 + 2048 * 256), 0);
    const BudgetRun ico = RunWithBudget(IcoDecodeAsCodec, icon, 8 * MB);
    EXPECT_FALSE(ico.ok);
    EXPECT_EQ(ico.error, "Picture too large for the decode memory budget");
    EXPECT_LT(ico.largestNew, SMALL_ALLOCATION);
}

// A progressive 3-component JPEG of noise, w x h.
std::vector<uint8_t> ProgressiveNoise(int w, int h)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(size_t(w) * 3);
    uint32_t seed = 12345;
    while (c.next_scanline < c.image_height) {
        for (auto& v : row) {
            seed = seed * 1103515245u + 12345u;
            v = JSAMPLE(seed >> 24);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

bool JpegEighth(const uint8_t* data, size_t size, TBitmap32& out, bool& alpha, std::string& error, TDecodeReservation*)
{
    alpha = false;
    TJpegDecodeOptions options;
    options.ScaleDenom = 8;
    return Took(JpegDecode(data, size, options, out), error);
}

TEST(HostileHeaders, ProgressiveJpegCountsItsCoefficientsEvenWhenScaled)
{
    // A progressive JPEG whose header claims 16000 x 16000 over enough bytes to pass the data
    // bound: at 1/8 the picture is only 2000 x 2000, but libjpeg would keep every coefficient of
    // the full picture (hundreds of MB). That is asked of the budget first and refused.
    const std::vector<uint8_t> claim = ClaimSize(ProgressiveNoise(512, 512), 16000, 16000);
    ASSERT_FALSE(claim.empty());
    ASSERT_GT(int64_t(claim.size()) * 8192 + (int64_t(1) << 22), int64_t(16000) * 16000);
    const BudgetRun r = RunWithBudget(JpegEighth, claim, 256 * MB);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Picture too large for the decode memory budget");
    EXPECT_GE(r.largestRequest, int64_t(16000 / 8) * (16000 / 8) * 128 * 3 / 2);
    EXPECT_EQ(r.peak, 0);
    EXPECT_LT(r.largestNew, SMALL_ALLOCATION);

    // The honest file decodes at 1/8, holding its coefficients and picture while it runs.
    const std::vector<uint8_t> honest = ProgressiveNoise(512, 512);
    const BudgetRun ok = RunWithBudget(JpegEighth, honest, 256 * MB);
    ASSERT_TRUE(ok.ok) << ok.error;
    EXPECT_EQ(ok.width, 64);
    EXPECT_GE(ok.peak, int64_t(64) * 64 * 128 * 3 / 2 + 64 * 64 * 4);

    // libjpeg is held to what was reserved for it: honest progressive files of odd sizes decode
    // at every scale, on the fast road and with block smoothing and fancy upsampling.
    for (const auto& [w, h] : {std::pair{1001, 777}, std::pair{17, 3000}, std::pair{2500, 9}}) {
        const std::vector<uint8_t> data = ProgressiveNoise(w, h);
        for (int denom : {1, 2, 4, 8})
            for (bool fast : {true, false}) {
                TJpegDecodeOptions options;
                options.ScaleDenom = denom;
                options.Fast = fast;
                TBitmap32 out;
                std::string error;
                EXPECT_TRUE(Took(JpegDecode(data.data(), data.size(), options, out), error))
                    << w << "x" << h << " 1/" << denom << " " << fast << ": " << error;
                EXPECT_EQ(out.Width(), (w + denom - 1) / denom);
            }
    }
}

} // namespace
