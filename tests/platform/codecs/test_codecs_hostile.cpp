// Small files whose headers claim huge pictures: the decoders refuse them before they take the
// picture's memory. This program replaces operator new to watch the largest single allocation,
// so it is built as a program of its own.
#include "BmpCodec.h"
#include "GifCodec.h"
#include "IcoCodec.h"
#include "JpegCodec.h"
#include "PngCodec.h"
#include "TiffCodec.h"

#include "TBitmap32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include <jpeglib.h>

namespace {
std::atomic<size_t> g_largest{0};

void Note(size_t n)
{
    size_t seen = g_largest.load(std::memory_order_relaxed);
    while (n > seen && !g_largest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
    }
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
    void u16(int v) { u8(v); u8(v >> 8); }
    void u32(uint32_t v) { u16(int(v & 0xFFFF)); u16(int(v >> 16)); }
};

// A bare DIB header (40 bytes) with an 8-bit palette of two entries and `pixels` bytes of data.
std::vector<uint8_t> Dib(int w, int h, int bpp, size_t pixels)
{
    Bytes b;
    b.u32(40); b.u32(uint32_t(w)); b.u32(uint32_t(h)); b.u16(1); b.u16(bpp); b.u32(0);
    b.u32(0); b.u32(0); b.u32(0); b.u32(bpp <= 8 ? 2 : 0); b.u32(0);
    if (bpp <= 8) {
        b.u32(0); b.u32(0x00FFFFFF);
    }
    b.d.resize(b.d.size() + pixels, 0x5A);
    return b.d;
}

std::vector<uint8_t> WithFileHeader(const std::vector<uint8_t>& dib, uint32_t pixelOffset)
{
    Bytes b;
    b.u8('B'); b.u8('M'); b.u32(uint32_t(dib.size() + 14)); b.u32(0); b.u32(pixelOffset);
    b.d.insert(b.d.end(), dib.begin(), dib.end());
    return b.d;
}

std::vector<uint8_t> Icon(const std::vector<uint8_t>& dib, int side)
{
    Bytes b;
    b.u16(0); b.u16(1); b.u16(1);
    b.u8(side & 0xFF); b.u8(side & 0xFF); b.u8(0); b.u8(0); b.u16(1); b.u16(32);
    b.u32(uint32_t(dib.size())); b.u32(22);
    b.d.insert(b.d.end(), dib.begin(), dib.end());
    return b.d;
}

// A little-endian TIFF of one grey strip holding `strip` bytes.
std::vector<uint8_t> Tiff(uint32_t w, uint32_t h, int compression, size_t strip)
{
    Bytes b;
    b.u8('I'); b.u8('I'); b.u16(42); b.u32(8);
    struct Entry { int tag, type; uint32_t value; };
    const uint32_t dataAt = 8 + 2 + 9 * 12 + 4;
    const Entry entries[] = {{256, 4, w}, {257, 4, h}, {258, 3, 8}, {259, 3, uint32_t(compression)},
                             {262, 3, 1}, {273, 4, dataAt}, {277, 3, 1}, {278, 4, h},
                             {279, 4, uint32_t(strip)}};
    b.u16(9);
    for (const Entry& e : entries) {
        b.u16(e.tag); b.u16(e.type); b.u32(1);
        if (e.type == 3) {
            b.u16(int(e.value)); b.u16(0);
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
    if (!JpegEncode(small, 90, data, error))
        return {};
    for (size_t i = 0; i + 9 < data.size(); ++i)
        if (data[i] == 0xFF && data[i + 1] == 0xC0) {
            data[i + 5] = uint8_t(h >> 8); data[i + 6] = uint8_t(h);
            data[i + 7] = uint8_t(w >> 8); data[i + 8] = uint8_t(w);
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
    b.u16(16); b.u16(16); b.u8(0x80); b.u8(0); b.u8(0);
    b.u8(0); b.u8(0); b.u8(0); b.u8(255); b.u8(255); b.u8(255);
    b.u8(0x21); b.u8(0xFE);
    for (int block = 0; block < 24; ++block) {
        b.u8(255);
        for (int i = 0; i < 255; ++i)
            b.u8('c');
    }
    b.u8(0);
    b.u8(0x2C); b.u16(0); b.u16(0); b.u16(w); b.u16(h); b.u8(0);
    b.u8(2); b.u8(1); b.u8(0x44); b.u8(0);
    b.u8(0x3B);
    return b.d;
}

bool GifDecodeAsCodec(const uint8_t* data, size_t size, TBitmap32& out, bool& alpha, std::string& error)
{
    alpha = false;
    TGifImage gif;
    if (GifDecode(data, size, false, gif, error) && GifFirstFrameOnWhite(gif, out))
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

// Data whose first frame header (SOF0 or SOF9) is changed to claim w x h.
std::vector<uint8_t> ClaimSize(std::vector<uint8_t> data, int w, int h)
{
    for (size_t i = 0; i + 9 < data.size(); ++i)
        if (data[i] == 0xFF && (data[i + 1] == 0xC0 || data[i + 1] == 0xC9)) {
            data[i + 5] = uint8_t(h >> 8); data[i + 6] = uint8_t(h);
            data[i + 7] = uint8_t(w >> 8); data[i + 8] = uint8_t(w);
            return data;
        }
    return {};
}

bool JpegDecodeAsCodec(const uint8_t* data, size_t size, TBitmap32& out, bool& alpha, std::string& error)
{
    alpha = false;
    return JpegDecode(data, size, TJpegDecodeOptions{}, out, error);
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

using Decoder = bool (*)(const uint8_t*, size_t, TBitmap32&, bool&, std::string&);

TEST(HostileHeaders, RefusedBeforeThePictureIsAllocated)
{
    const struct {
        const char* name;
        Decoder decode;
        std::vector<uint8_t> data;
    } cases[] = {
        {"24-bit DIB 16000 x 16000, 100 bytes of pixels", BmpDecode, Dib(16000, 16000, 24, 100)},
        {"8-bit BMP 20000 x 13000, 3 rows", BmpDecode, WithFileHeader(Dib(20000, 13000, 8, 60000), 62)},
        {"1-bit DIB 65535 x 4096, one row short", BmpDecode, Dib(65535, 4096, 1, size_t(8192) * 4095)},
        {"icon of a 32-bit DIB 16000 x 32000", IcoDecode, Icon(Dib(16000, 32000, 32, 64), 0)},
        {"TIFF 16000 x 16000 uncompressed, 10-byte strip", TiffDecode, Tiff(16000, 16000, 1, 10)},
        {"TIFF 16000 x 16000 LZW, 40-byte strip", TiffDecode, Tiff(16000, 16000, 5, 40)},
        {"TIFF 16000 x 16000 PackBits, 3000-byte strip", TiffDecode, Tiff(16000, 16000, 32773, 3000)},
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
        EXPECT_FALSE(PngDecode(png.data(), png.size(), out, alpha, error)) << length;
        EXPECT_EQ(error, "PNG data truncated") << length;
    }
    for (const auto& c : cases) {
        TBitmap32 out;
        bool alpha = true;
        std::string error;
        g_largest = 0;
        EXPECT_FALSE(c.decode(c.data.data(), c.data.size(), out, alpha, error)) << c.name;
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
    ASSERT_TRUE(BmpDecode(dib.data(), dib.size(), out, alpha, error)) << error;
    EXPECT_EQ(out.Width(), 1000);
    EXPECT_EQ(out.Pixel(999, 2), 0xFF000000u);  // index 0x5A is past the palette: black

    // A flat JPEG costs a few bits a block.
    TBitmap32 flat(3000, 3000);
    flat.Clear(Color32(90, 90, 90));
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(JpegEncode(flat, 75, jpeg, error)) << error;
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
    ASSERT_TRUE(TiffDecode(tiff.data(), tiff.size(), out, alpha, error)) << error;
    EXPECT_EQ(out.Width(), 2048);
    EXPECT_EQ(out.Pixel(2047, 2047), Color32(0xC8, 0xC8, 0xC8));
}

} // namespace
