#include "PngCodec.h"

#include "CodecLimits.h"
#include "TBitmap32.h"
#include "TDecodeReservation.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

uint32_t Be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Deflate packs at most 1032 bytes into one.
constexpr uint64_t DEFLATE_MAX_RATIO = 1032;
// Above this many pixels the image data is inflated once (into a small scratch buffer) to see
// that it really holds the picture before the picture's memory is taken.
constexpr int64_t INFLATE_CHECK_PIXELS = int64_t(1) << 24;

// What the chunks before the image data say, read from the bytes themselves.
struct PngLayout {
    uint64_t bitsPerPixel = 0;
    bool interlaced = false;
    // Bytes of all IDAT chunks (what the picture is inflated from).
    uint64_t idatBytes = 0;
    // False when a chunk before the image data claims more bytes than are left: libpng takes
    // memory for a header chunk's declared length before it reads it (up to 2 GB).
    bool headerChunksFit = true;
};

PngLayout ReadLayout(const uint8_t* data, size_t size)
{
    PngLayout l;
    if (size >= 33 && std::memcmp(data + 12, "IHDR", 4) == 0) {
        const int depth = data[24], colourType = data[25];
        const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
        l.bitsPerPixel = uint64_t(std::max(depth, 1)) * uint64_t(channels);
        l.interlaced = data[28] != 0;
    }
    size_t pos = 8;
    bool seenIdat = false;
    while (pos + 8 <= size) {
        const uint64_t length = Be32(data + pos);
        const bool idat = std::memcmp(data + pos + 4, "IDAT", 4) == 0;
        if (idat) {
            seenIdat = true;
            l.idatBytes += std::min<uint64_t>(length, size - pos - 8);
        } else if (!seenIdat && length + 12 > uint64_t(size - pos)) {
            l.headerChunksFit = false;
            return l;
        }
        if (length + 12 > uint64_t(size - pos))
            break;
        pos += size_t(length) + 12;
    }
    return l;
}

// The least number of bytes the image data must inflate to for a width x height picture.
uint64_t MinRawBytes(const PngLayout& l, uint64_t width, uint64_t height)
{
    const uint64_t bits = std::max<uint64_t>(l.bitsPerPixel, 1);
    if (l.interlaced)
        return width * height * bits / 8;
    return height * (1 + (width * bits + 7) / 8);
}

// Inflates the IDAT chunks into a scratch buffer until Need bytes came out; False when the
// stream ends or breaks before that.
bool ImageDataInflatesTo(const uint8_t* data, size_t size, uint64_t need)
{
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK)
        return false;
    std::vector<uint8_t> scratch(65536);
    uint64_t produced = 0;
    int rc = Z_OK;
    size_t pos = 8;
    while (pos + 8 <= size && produced < need && rc == Z_OK) {
        const uint64_t length = Be32(data + pos);
        const bool idat = std::memcmp(data + pos + 4, "IDAT", 4) == 0;
        const uint64_t avail = std::min<uint64_t>(length, size - pos - 8);
        if (idat) {
            z.next_in = const_cast<Bytef*>(data + pos + 8);
            z.avail_in = uInt(avail);
            while (z.avail_in > 0 && produced < need && rc == Z_OK) {
                z.next_out = scratch.data();
                z.avail_out = uInt(scratch.size());
                rc = inflate(&z, Z_NO_FLUSH);
                produced += scratch.size() - z.avail_out;
                if (rc == Z_BUF_ERROR)
                    rc = Z_OK;
            }
        }
        if (avail < length)
            break;
        pos += size_t(length) + 12;
    }
    inflateEnd(&z);
    return produced >= need;
}

} // namespace

bool PngDecode(const uint8_t* Data, size_t Size, TBitmap32& Out, bool& HasAlpha, std::string& Error,
               TDecodeReservation* Keep)
{
    HasAlpha = false;
    Out.SetSize(0, 0);
    const PngLayout layout = Data ? ReadLayout(Data, Size) : PngLayout{};
    if (Data && !layout.headerChunksFit) {
        Error = "PNG data truncated";
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!Data || !png_image_begin_read_from_memory(&image, Data, Size)) {
        Error = Data ? image.message : "No PNG data";
        png_image_free(&image);
        return false;
    }
    // The image data must be able to inflate to every row's filter byte and pixels at the file's
    // own bit depth: a size the data cannot hold is damage, refused before memory is taken.
    const uint64_t minRaw = MinRawBytes(layout, image.width, image.height);
    if (!CodecSizeOk(image.width, image.height) || minRaw > layout.idatBytes * DEFLATE_MAX_RATIO + 1024) {
        Error = "PNG size out of range";
        png_image_free(&image);
        return false;
    }
    const int64_t pixels = int64_t(image.width) * int64_t(image.height);
    if (pixels > INFLATE_CHECK_PIXELS && !ImageDataInflatesTo(Data, Size, minRaw)) {
        Error = "PNG image data too short for its size";
        png_image_free(&image);
        return false;
    }
    // The picture and libpng's row buffers (a 16-bit row at most).
    TDecodeReservation memory(pixels * 4 + int64_t(image.width) * 16);
    if (!memory.Held()) {
        Error = CODEC_BUDGET_ERROR;
        png_image_free(&image);
        return false;
    }
    HasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_BGRA;
    Out.SetSize(int(image.width), int(image.height));
    if (!png_image_finish_read(&image, nullptr, Out.Bits(), int(image.width) * 4, nullptr)) {
        Error = image.message;
        png_image_free(&image);
        Out.SetSize(0, 0);
        HasAlpha = false;
        return false;
    }
    png_image_free(&image);
    if (HasAlpha) {
        // Only pixels that are actually not opaque count.
        HasAlpha = false;
        const TColor32* bits = Out.Bits();
        const size_t n = size_t(Out.Width()) * size_t(Out.Height());
        for (size_t i = 0; i < n && !HasAlpha; ++i)
            HasAlpha = (bits[i] >> 24) != 255;
    }
    if (Keep)
        *Keep = std::move(memory);
    return true;
}

bool PngEncode(const TBitmap32& Bitmap, std::vector<uint8_t>& Out, std::string& Error)
{
    Out.clear();
    if (Bitmap.Empty()) {
        Error = "Empty bitmap";
        return false;
    }
    const size_t n = size_t(Bitmap.Width()) * size_t(Bitmap.Height());
    const TColor32* bits = Bitmap.Bits();
    bool alpha = false;
    for (size_t i = 0; i < n && !alpha; ++i)
        alpha = (bits[i] >> 24) != 255;

    std::vector<uint8_t> bgr;
    const void* buffer = bits;
    int stride = Bitmap.Width() * 4;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(Bitmap.Width());
    image.height = png_uint_32(Bitmap.Height());
    image.format = PNG_FORMAT_BGRA;
    if (!alpha) {
        bgr.resize(n * 3);
        for (size_t i = 0; i < n; ++i) {
            bgr[i * 3] = uint8_t(bits[i]);
            bgr[i * 3 + 1] = uint8_t(bits[i] >> 8);
            bgr[i * 3 + 2] = uint8_t(bits[i] >> 16);
        }
        buffer = bgr.data();
        stride = Bitmap.Width() * 3;
        image.format = PNG_FORMAT_BGR;
    }
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, buffer, stride, nullptr)) {
        Error = image.message;
        png_image_free(&image);
        return false;
    }
    Out.resize(size);
    if (!png_image_write_to_memory(&image, Out.data(), &size, 0, buffer, stride, nullptr)) {
        Error = image.message;
        png_image_free(&image);
        Out.clear();
        return false;
    }
    Out.resize(size);
    png_image_free(&image);
    return true;
}
