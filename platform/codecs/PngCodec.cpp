#include "PngCodec.h"

#include "CodecLimits.h"
#include "TBitmap32.h"
#include "TCodecSource.h"
#include "TDecodeBudget.h"
#include "TDecodeReservation.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

uint32_t Be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Chunk types are four ASCII letters; anything else is not PNG data and ends the walk through
// the chunks (a large file of zeros behind a PNG signature is not walked to its end).
bool ChunkTypeOk(const uint8_t* type)
{
    for (int i = 0; i < 4; ++i) {
        const uint8_t c = type[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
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

PngLayout ReadLayout(TCodecSource& src)
{
    PngLayout l;
    const uint64_t size = src.Size();
    uint8_t head[33];
    if (src.ReadAt(0, head, sizeof head) == sizeof head && std::memcmp(head + 12, "IHDR", 4) == 0) {
        const int depth = head[24], colourType = head[25];
        const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
        l.bitsPerPixel = uint64_t(std::max(depth, 1)) * uint64_t(channels);
        l.interlaced = head[28] != 0;
    }
    // Only the chunk headers are read; a file on disk is walked with one small read per chunk.
    uint64_t pos = 8;
    bool seenIdat = false;
    uint8_t chunk[8];
    while (pos + 8 <= size && src.ReadAt(pos, chunk, 8) == 8) {
        const uint64_t length = Be32(chunk);
        const bool idat = std::memcmp(chunk + 4, "IDAT", 4) == 0;
        // Whatever follows the end chunk is no part of the picture and is never read.
        if (std::memcmp(chunk + 4, "IEND", 4) == 0 || !ChunkTypeOk(chunk + 4))
            break;
        if (idat) {
            seenIdat = true;
            l.idatBytes += std::min<uint64_t>(length, size - pos - 8);
        } else if (!seenIdat && length + 12 > size - pos) {
            l.headerChunksFit = false;
            return l;
        }
        if (length + 12 > size - pos)
            break;
        pos += length + 12;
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
// stream ends or breaks before that. The compressed data is read in pieces.
bool ImageDataInflatesTo(TCodecSource& src, uint64_t need)
{
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK)
        return false;
    std::vector<uint8_t> scratch(65536), input(65536);
    uint64_t produced = 0;
    int rc = Z_OK;
    uint64_t pos = 8;
    const uint64_t size = src.Size();
    uint8_t chunk[8];
    while (pos + 8 <= size && produced < need && rc == Z_OK && src.ReadAt(pos, chunk, 8) == 8) {
        const uint64_t length = Be32(chunk);
        const bool idat = std::memcmp(chunk + 4, "IDAT", 4) == 0;
        if (std::memcmp(chunk + 4, "IEND", 4) == 0 || !ChunkTypeOk(chunk + 4))
            break;
        const uint64_t avail = std::min<uint64_t>(length, size - pos - 8);
        for (uint64_t at = 0; idat && at < avail && produced < need && rc == Z_OK;) {
            const size_t n = src.ReadAt(pos + 8 + at, input.data(), size_t(std::min<uint64_t>(input.size(), avail - at)));
            if (n == 0) {
                rc = Z_DATA_ERROR;
                break;
            }
            at += n;
            z.next_in = input.data();
            z.avail_in = uInt(n);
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
        pos += length + 12;
    }
    inflateEnd(&z);
    return produced >= need;
}

// A stdio stream over a codec source for libpng's simplified reader, so the picture is read in
// pieces (and a decode stops at its next read once decodes are abandoned).
struct StreamCursor {
    TCodecSource* src;
    uint64_t pos;
};

ssize_t CursorRead(void* cookie, char* buf, size_t n)
{
    auto* c = static_cast<StreamCursor*>(cookie);
    const size_t k = c->src->ReadAt(c->pos, buf, n);
    if (k == 0 && n > 0 && (c->src->WasAbandoned() || c->src->ReadFailed()))
        return -1;
    c->pos += k;
    return ssize_t(k);
}

int CursorClose(void*) { return 0; }

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

} // namespace

bool PngDecode(TCodecSource& Source, TBitmap32& Out, bool& HasAlpha, std::string& Error, TDecodeReservation* Keep)
{
    HasAlpha = false;
    Out.SetSize(0, 0);
    const PngLayout layout = ReadLayout(Source);
    if (Source.WasAbandoned() || Source.ReadFailed()) {
        Error = Source.ShortReadError("PNG data truncated");
        return false;
    }
    if (!layout.headerChunksFit) {
        Error = "PNG data truncated";
        return false;
    }
    StreamCursor cursor{&Source, 0};
    std::unique_ptr<FILE, FileCloser> stream(
        fopencookie(&cursor, "r", cookie_io_functions_t{CursorRead, nullptr, nullptr, CursorClose}));
    if (!stream) {
        Error = "Out of memory";
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // A read that came back short (the file ends early, a read error, decodes abandoned) says so
    // plainly instead of libpng's "Read Error".
    auto failure = [&](const char* libpngMessage) {
        if (Source.WasAbandoned() || Source.ReadFailed())
            return Source.ShortReadError("");
        if (cursor.pos >= Source.Size() || std::feof(stream.get()))
            return std::string("PNG data truncated");
        return std::string(libpngMessage);
    };
    if (!png_image_begin_read_from_stdio(&image, stream.get())) {
        Error = Source.Size() == 0 ? std::string("No PNG data") : failure(image.message);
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
    if (pixels > INFLATE_CHECK_PIXELS && !ImageDataInflatesTo(Source, minRaw)) {
        Error = Source.WasAbandoned() ? std::string(DECODE_ABANDONED_ERROR) : "PNG image data too short for its size";
        png_image_free(&image);
        return false;
    }
    // The picture and libpng's row buffers (a 16-bit row at most).
    TDecodeReservation memory(pixels * 4 + int64_t(image.width) * 16);
    if (!memory.Held()) {
        Error = TDecodeBudget::Shared().Abandoned() ? DECODE_ABANDONED_ERROR : CODEC_BUDGET_ERROR;
        png_image_free(&image);
        return false;
    }
    HasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_BGRA;
    Out.SetSize(int(image.width), int(image.height));
    if (!png_image_finish_read(&image, nullptr, Out.Bits(), int(image.width) * 4, nullptr)) {
        Error = failure(image.message);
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

bool PngDecode(const uint8_t* Data, size_t Size, TBitmap32& Out, bool& HasAlpha, std::string& Error,
               TDecodeReservation* Keep)
{
    if (!Data) {
        HasAlpha = false;
        Out.SetSize(0, 0);
        Error = "No PNG data";
        return false;
    }
    TCodecSource source(Data, Size);
    return PngDecode(source, Out, HasAlpha, Error, Keep);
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
