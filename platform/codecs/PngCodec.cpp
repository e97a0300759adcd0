#include "PngCodec.h"

#include "CodecLimits.h"
#include "TBitmap32.h"

#include <png.h>

#include <cstring>

namespace {

// libpng takes memory for a header chunk's declared length before it reads the chunk, so a chunk
// before the image data that claims more bytes than are left is refused here (libpng would fail
// on it anyway, after taking up to 2 GB).
bool HeaderChunksFit(const uint8_t* data, size_t size)
{
    size_t pos = 8;
    while (pos + 8 <= size) {
        const uint64_t length = (uint64_t(data[pos]) << 24) | (uint64_t(data[pos + 1]) << 16) |
                                (uint64_t(data[pos + 2]) << 8) | uint64_t(data[pos + 3]);
        if (std::memcmp(data + pos + 4, "IDAT", 4) == 0)
            return true;
        if (length + 12 > uint64_t(size - pos))
            return false;
        pos += size_t(length) + 12;
    }
    return true;
}

} // namespace

bool PngDecode(const uint8_t* Data, size_t Size, TBitmap32& Out, bool& HasAlpha, std::string& Error)
{
    HasAlpha = false;
    Out.SetSize(0, 0);
    if (Data && !HeaderChunksFit(Data, Size)) {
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
    // Deflate packs at most 1032 bytes into one, and every row holds at least its filter byte and
    // one bit a pixel: a size the data cannot hold is damage, refused before memory is taken.
    const uint64_t minRaw = uint64_t(image.height) * (1 + (uint64_t(image.width) + 7) / 8);
    if (!CodecSizeOk(image.width, image.height) || minRaw > uint64_t(Size) * 1032 + 1024) {
        Error = "PNG size out of range";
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
