#include "PngCodec.h"

#include "CodecLimits.h"
#include "TBitmap32.h"
#include "TCodecSource.h"
#include "CodecText.h"
#include "TDecodeBudget.h"
#include "TDecodeReservation.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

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
    // The file ends inside a chunk or before the end chunk: it was cut short.
    bool cutShort = false;
    // A PNG whose first chunk is not its header: libpng reads on to a later one, but the checks
    // above would then judge the data by a depth and interlacing they never saw.
    bool headerMisplaced = false;
};

PngLayout ReadLayout(TCodecSource& src)
{
    PngLayout l;
    const uint64_t size = src.Size();
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t head[33];
    const bool headRead = src.ReadAt(0, head, sizeof head) == sizeof head;
    // (Zeros after the signature are left to read as what they are: a file never written out.)
    l.headerMisplaced = headRead && std::memcmp(head, signature, 8) == 0 && ChunkTypeOk(head + 12) &&
                        std::memcmp(head + 12, "IHDR", 4) != 0;
    if (headRead && std::memcmp(head + 12, "IHDR", 4) == 0) {
        const int depth = head[24], colourType = head[25];
        const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
        l.bitsPerPixel = uint64_t(std::max(depth, 1)) * uint64_t(channels);
        l.interlaced = head[28] != 0;
    }
    // Only the chunk headers are read; a file on disk is walked with one small read per chunk.
    uint64_t pos = 8;
    bool seenIdat = false;
    uint8_t chunk[8];
    bool ended = false;
    while (pos + 8 <= size && src.ReadAt(pos, chunk, 8) == 8) {
        const uint64_t length = Be32(chunk);
        const bool idat = std::memcmp(chunk + 4, "IDAT", 4) == 0;
        // Whatever follows the end chunk is no part of the picture and is never read.
        if (std::memcmp(chunk + 4, "IEND", 4) == 0 || !ChunkTypeOk(chunk + 4)) {
            ended = true;
            break;
        }
        if (idat) {
            seenIdat = true;
            l.idatBytes += std::min<uint64_t>(length, size - pos - 8);
        } else if (!seenIdat && length + 12 > size - pos) {
            l.headerChunksFit = false;
            l.cutShort = true;
            return l;
        }
        if (length + 12 > size - pos)
            break;
        pos += length + 12;
    }
    l.cutShort = !ended;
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

namespace CodecText {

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
    if (layout.headerMisplaced) {
        Error = "PNG header is not the first chunk";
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
        // Too little image data for the size is what a file cut short looks like, too.
        Error = layout.cutShort && CodecSizeOk(image.width, image.height) ? "PNG data truncated" : "PNG size out of range";
        png_image_free(&image);
        return false;
    }
    const int64_t pixels = int64_t(image.width) * int64_t(image.height);
    if (pixels > INFLATE_CHECK_PIXELS && !ImageDataInflatesTo(Source, minRaw)) {
        Error = Source.WasAbandoned() ? std::string(DECODE_ABANDONED_ERROR)
                : layout.cutShort     ? "PNG data truncated"
                                      : "PNG image data too short for its size";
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

} // namespace CodecText

namespace {

// Sums Factor x Factor blocks of BGRA rows (colours weighted by alpha) into a reduced picture,
// one band of rows at a time.
class TBlockMean {
public:
    TBlockMean(int Width, int Height, int Factor)
        : width_(Width), height_(Height), factor_(Factor), outWidth_((Width + Factor - 1) / Factor),
          outHeight_((Height + Factor - 1) / Factor)
    {
    }
    int OutWidth() const { return outWidth_; }
    int OutHeight() const { return outHeight_; }
    // The sums of one band row.
    int64_t ScratchBytes() const { return int64_t(outWidth_) * 4 * int64_t(sizeof(uint64_t)); }
    bool Translucent() const { return translucent_; }

    // Out must be OutWidth x OutHeight.
    void Start(TBitmap32& Out)
    {
        out_ = &Out;
        sums_.assign(size_t(outWidth_) * 4, 0);
        row_ = 0;
    }

    // The next row of Width BGRA pixels (straight alpha).
    void Add(const uint8_t* Bgra)
    {
        uint8_t translucent = 0;
        if (factor_ == 1) {
            std::memcpy(out_->ScanLine(row_), Bgra, size_t(width_) * 4);
            for (int x = 0; x < width_; ++x)
                translucent |= uint8_t(~Bgra[x * 4 + 3]);
        } else {
            uint64_t* s = sums_.data();
            for (int x = 0, inBlock = 0; x < width_; ++x, Bgra += 4) {
                const uint32_t a = Bgra[3];
                translucent |= uint8_t(~a);
                s[0] += uint64_t(Bgra[0] * a);
                s[1] += uint64_t(Bgra[1] * a);
                s[2] += uint64_t(Bgra[2] * a);
                s[3] += a;
                if (++inBlock == factor_) {
                    inBlock = 0;
                    s += 4;
                }
            }
        }
        translucent_ = translucent_ || translucent != 0;
        ++row_;
        if (factor_ > 1 && (row_ % factor_ == 0 || row_ == height_))
            Flush();
    }

private:
    void Flush()
    {
        const int outRow = (row_ - 1) / factor_;
        const uint64_t rows = uint64_t(row_ - outRow * factor_);
        TColor32* dst = out_->ScanLine(outRow);
        uint64_t* s = sums_.data();
        for (int x = 0; x < outWidth_; ++x, s += 4) {
            const uint64_t n = rows * uint64_t(std::min(factor_, width_ - x * factor_));
            const uint64_t a = s[3];
            if (a == 0) {
                // No part of the block shows.
                dst[x] = 0;
            } else {
                dst[x] = Color32(uint8_t((s[2] + a / 2) / a), uint8_t((s[1] + a / 2) / a), uint8_t((s[0] + a / 2) / a),
                                 uint8_t((a + n / 2) / n));
            }
            s[0] = s[1] = s[2] = s[3] = 0;
        }
    }

    int width_, height_, factor_, outWidth_, outHeight_;
    TBitmap32* out_ = nullptr;
    std::vector<uint64_t> sums_;
    int row_ = 0;
    bool translucent_ = false;
};

// libpng's own reader (the simplified one has no rows of its own) over a codec source; its
// errors come back through a long jump to the function that set it up.
struct TRowReader {
    TCodecSource* Source = nullptr;
    uint64_t Pos = 0;
    bool ShortRead = false;
    char Message[200] = {};
};

void RowReaderRead(png_structp Png, png_bytep Data, size_t N)
{
    auto* r = static_cast<TRowReader*>(png_get_io_ptr(Png));
    size_t got = 0;
    while (got < N) {
        const size_t k = r->Source->ReadAt(r->Pos, Data + got, N - got);
        if (k == 0)
            break;
        got += k;
        r->Pos += k;
    }
    if (got < N) {
        r->ShortRead = true;
        png_error(Png, "PNG data truncated");
    }
}

void RowReaderError(png_structp Png, png_const_charp Message)
{
    auto* r = static_cast<TRowReader*>(png_get_error_ptr(Png));
    if (!r->Message[0])
        std::snprintf(r->Message, sizeof r->Message, "%s", Message ? Message : "PNG error");
    png_longjmp(Png, 1);
}

void RowReaderWarning(png_structp, png_const_charp) {}

// Reads the header and sets the transforms the simplified reader sets for 8-bit BGRA with
// straight alpha, so that the rows are the pixels PngDecode gives.
void ReadHeaderAsBgra(png_structp Png, png_infop Info, png_uint_32& Width, png_uint_32& Height)
{
    png_set_benign_errors(Png, 1);
    png_read_info(Png, Info);
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(Png, Info, &Width, &Height, &depth, &colourType, &interlace, nullptr, nullptr);
    const bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(Png, Info, PNG_INFO_tRNS) != 0;
    png_set_expand(Png);
    if ((colourType & PNG_COLOR_MASK_COLOR) == 0)
        png_set_gray_to_rgb(Png);
    // 16-bit data counts as linear unless the file says otherwise, 8-bit data as sRGB.
    png_set_alpha_mode_fixed(Png, PNG_ALPHA_PNG, depth == 16 ? PNG_GAMMA_LINEAR : PNG_DEFAULT_sRGB);
    if (depth == 16)
        png_set_scale_16(Png);
    if (!alpha)
        png_set_add_alpha(Png, 0xFF, PNG_FILLER_AFTER);
    png_set_alpha_mode_fixed(Png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
    png_set_bgr(Png);
    png_read_update_info(Png, Info);
}

void ReadRows(png_structp Png, png_uint_32 Height, uint8_t* Row, TBlockMean& Mean)
{
    for (png_uint_32 y = 0; y < Height; ++y) {
        png_read_row(Png, Row, nullptr);
        Mean.Add(Row);
    }
}

// The reduced picture of a decoded one.
bool ReduceWhole(const TBitmap32& Whole, int Factor, TBitmap32& Out, TDecodeReservation& Memory)
{
    TBlockMean mean(Whole.Width(), Whole.Height(), Factor);
    Memory = TDecodeReservation(int64_t(mean.OutWidth()) * mean.OutHeight() * 4 + mean.ScratchBytes());
    if (!Memory.Held())
        return false;
    Out.SetSize(mean.OutWidth(), mean.OutHeight());
    mean.Start(Out);
    for (int y = 0; y < Whole.Height(); ++y)
        mean.Add(reinterpret_cast<const uint8_t*>(Whole.ScanLine(y)));
    return true;
}

// What a row-by-row read works on.
struct TReducedRead {
    const PngLayout* Layout = nullptr;
    int Factor = 1;
    TBitmap32* Out = nullptr;
    std::unique_ptr<TBlockMean> Mean;
    std::vector<uint8_t> Row;
    TDecodeReservation Memory;
    std::string Error;
};

// libpng's errors jump back here; everything they leave behind is in Job.
bool ReadReduced(png_structp Png, png_infop Info, TRowReader& Reader, TReducedRead& Job)
{
    if (setjmp(png_jmpbuf(Png))) {
        Job.Error = Reader.Message;
        return false;
    }
    try {
        png_uint_32 width = 0, height = 0;
        ReadHeaderAsBgra(Png, Info, width, height);
        // A size the image data cannot inflate to is damage, refused before memory is taken.
        if (!CodecSizeOk(width, height) ||
            MinRawBytes(*Job.Layout, width, height) > Job.Layout->idatBytes * DEFLATE_MAX_RATIO + 1024) {
            Job.Error = Job.Layout->cutShort && CodecSizeOk(width, height) ? "PNG data truncated" : "PNG size out of range";
            return false;
        }
        if (png_get_rowbytes(Png, Info) != size_t(width) * 4) {
            Job.Error = "PNG format not supported";
            return false;
        }
        Job.Mean = std::make_unique<TBlockMean>(int(width), int(height), Job.Factor);
        Job.Memory = TDecodeReservation(int64_t(Job.Mean->OutWidth()) * Job.Mean->OutHeight() * 4 +
                                        int64_t(width) * 4 + Job.Mean->ScratchBytes());
        if (!Job.Memory.Held()) {
            Job.Error = TDecodeBudget::Shared().Abandoned() ? DECODE_ABANDONED_ERROR : CODEC_BUDGET_ERROR;
            return false;
        }
        Job.Row.resize(size_t(width) * 4);
        Job.Out->SetSize(Job.Mean->OutWidth(), Job.Mean->OutHeight());
        Job.Mean->Start(*Job.Out);
        ReadRows(Png, height, Job.Row.data(), *Job.Mean);
    } catch (const std::exception& e) {
        Job.Error = e.what();
        return false;
    }
    return true;
}

} // namespace

bool PngImageSize(TCodecSource& Source, int& Width, int& Height)
{
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t head[24];
    if (Source.ReadAt(0, head, sizeof head) != sizeof head || std::memcmp(head, signature, 8) != 0 ||
        std::memcmp(head + 12, "IHDR", 4) != 0)
        return false;
    const uint32_t w = Be32(head + 16), h = Be32(head + 20);
    if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu)
        return false;
    Width = int(w);
    Height = int(h);
    return true;
}

namespace {

bool DecodeReduced(TCodecSource& Source, int Factor, TBitmap32& Out, bool& HasAlpha, std::string& Error,
                   TDecodeReservation* Keep)
{
    HasAlpha = false;
    Out.SetSize(0, 0);
    Factor = std::max(Factor, 1);
    if (Source.Size() == 0) {
        Error = "No PNG data";
        return false;
    }
    const PngLayout layout = ReadLayout(Source);
    if (Source.WasAbandoned() || Source.ReadFailed()) {
        Error = Source.ShortReadError("PNG data truncated");
        return false;
    }
    if (!layout.headerChunksFit) {
        Error = "PNG data truncated";
        return false;
    }
    if (layout.headerMisplaced) {
        Error = "PNG header is not the first chunk";
        return false;
    }
    if (layout.interlaced) {
        // Its rows come in seven passes over the whole picture.
        TBitmap32 whole;
        TDecodeReservation wholeMemory, memory;
        if (!CodecText::PngDecode(Source, whole, HasAlpha, Error, &wholeMemory))
            return false;
        if (!ReduceWhole(whole, Factor, Out, memory)) {
            Error = TDecodeBudget::Shared().Abandoned() ? DECODE_ABANDONED_ERROR : CODEC_BUDGET_ERROR;
            HasAlpha = false;
            return false;
        }
        if (Keep)
            *Keep = std::move(memory);
        return true;
    }

    TRowReader reader;
    reader.Source = &Source;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, RowReaderError, RowReaderWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        Error = "Out of memory";
        return false;
    }
    png_set_read_fn(png, &reader, RowReaderRead);
    TReducedRead job;
    job.Layout = &layout;
    job.Factor = Factor;
    job.Out = &Out;
    const bool ok = ReadReduced(png, info, reader, job);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        Out.SetSize(0, 0);
        if (Source.WasAbandoned() || Source.ReadFailed())
            Error = Source.ShortReadError("");
        else if (reader.ShortRead)
            Error = "PNG data truncated";
        else
            Error = job.Error;
        return false;
    }
    HasAlpha = job.Mean->Translucent();
    job.Memory.ShrinkTo(int64_t(Out.Width()) * Out.Height() * 4);
    if (Keep)
        *Keep = std::move(job.Memory);
    return true;
}

} // namespace

TStatus PngDecodeReduced(TCodecSource& Source, int Factor, TBitmap32& Out, bool& HasAlpha, TDecodeReservation* Keep)
{
    std::string error;
    const bool ok = DecodeReduced(Source, Factor, Out, HasAlpha, error, Keep);
    return CodecText::Status(ok, error);
}

namespace CodecText {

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

} // namespace CodecText

namespace CodecText {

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
    // Written once into room for the largest stream the picture can make: asking for the size
    // first would compress the whole picture twice. The room is left uninitialised, so only the
    // pages the stream fills are ever touched.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    std::unique_ptr<uint8_t[]> room(new (std::nothrow) uint8_t[size]);
    if (!room) {
        Error = "Not enough memory for the PNG data";
        return false;
    }
    if (!png_image_write_to_memory(&image, room.get(), &size, 0, buffer, stride, nullptr)) {
        Error = image.message;
        png_image_free(&image);
        return false;
    }
    png_image_free(&image);
    Out.assign(room.get(), room.get() + size);
    return true;
}

} // namespace CodecText

// --- The public faces: the message in a TStatus.

TStatus PngDecode(const uint8_t* Data, size_t Size, TBitmap32& Out, bool& HasAlpha, TDecodeReservation* Keep)
{
    std::string error;
    const bool ok = CodecText::PngDecode(Data, Size, Out, HasAlpha, error, Keep);
    return CodecText::Status(ok, error);
}

TStatus PngDecode(TCodecSource& Source, TBitmap32& Out, bool& HasAlpha, TDecodeReservation* Keep)
{
    std::string error;
    const bool ok = CodecText::PngDecode(Source, Out, HasAlpha, error, Keep);
    return CodecText::Status(ok, error);
}

TStatus PngEncode(const TBitmap32& Bitmap, std::vector<uint8_t>& Out)
{
    std::string error;
    const bool ok = CodecText::PngEncode(Bitmap, Out, error);
    return CodecText::Status(ok, error);
}
