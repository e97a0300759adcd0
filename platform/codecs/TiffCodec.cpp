#include "TiffCodec.h"

#include "CodecLimits.h"
#include "TBitmap32.h"
#include "TCodecSource.h"
#include "CodecText.h"
#include "TDecodeBudget.h"
#include "TDecodeReservation.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A file for libtiff: reads from a codec source (in pieces, as libtiff asks) or writes into a
// growing buffer.
struct MemFile {
    TCodecSource* src = nullptr;
    std::vector<uint8_t>* out = nullptr;
    uint64_t size = 0;
    uint64_t pos = 0;
    std::string error;
    // libtiff reads the source's memory in place (only for a source in memory).
    bool map = false;
};

tmsize_t MemRead(thandle_t h, void* buf, tmsize_t n)
{
    auto* f = static_cast<MemFile*>(h);
    if (n <= 0 || f->pos >= f->size)
        return 0;
    if (f->src) {
        const size_t k = f->src->ReadAt(f->pos, buf, size_t(n));
        if (k == 0 && (f->src->WasAbandoned() || f->src->ReadFailed()))
            return -1;
        f->pos += k;
        return tmsize_t(k);
    }
    const uint64_t k = std::min<uint64_t>(uint64_t(n), f->size - f->pos);
    std::memcpy(buf, f->out->data() + f->pos, size_t(k));
    f->pos += k;
    return tmsize_t(k);
}

tmsize_t MemWrite(thandle_t h, void* buf, tmsize_t n)
{
    auto* f = static_cast<MemFile*>(h);
    if (!f->out || n < 0)
        return -1;
    const uint64_t end = f->pos + uint64_t(n);
    if (end > (uint64_t(1) << 32))
        return -1;
    if (end > f->out->size())
        f->out->resize(size_t(end));
    std::memcpy(f->out->data() + f->pos, buf, size_t(n));
    f->pos = end;
    f->size = std::max(f->size, end);
    return n;
}

toff_t MemSeek(thandle_t h, toff_t off, int whence)
{
    auto* f = static_cast<MemFile*>(h);
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(f->pos) : int64_t(f->size);
    const int64_t p = base + int64_t(off);
    if (p < 0)
        return toff_t(-1);
    f->pos = uint64_t(p);
    return toff_t(p);
}

int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemFile*>(h)->size; }
int MemMap(thandle_t h, void** base, toff_t* size)
{
    auto* f = static_cast<MemFile*>(h);
    if (!f->map || !f->src || !f->src->Memory())
        return 0;
    *base = const_cast<uint8_t*>(f->src->Memory());
    *size = f->size;
    return 1;
}
void MemUnmap(thandle_t, void*, toff_t) {}

// Keeps the first error of this handle; warnings are dropped. Returning 1 stops libtiff from
// calling its process-wide handlers (which print to stderr).
int OnError(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    auto* f = static_cast<MemFile*>(user);
    if (f && f->error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, fmt, ap);
        f->error = std::string(module ? module : "TIFF") + ": " + text;
    }
    return 1;
}

int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The most raw bytes one byte of compressed data can stand for, by compression scheme; 0 where
// there is no useful bound (the shared decode budget still bounds those).
uint64_t MaxExpansion(uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 64; // 2 bytes give at most 128
    case COMPRESSION_LZW:
        return 4096; // a 9-bit code gives at most 4096 bytes
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return 1032; // deflate's own limit
    case COMPRESSION_JPEG:
        return 4096; // an all-flat block costs a few bits
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
        return 8192; // a blank 65535-pixel row in one bit
    default:
        return 0;
    }
}

// True when the file is large enough to hold the pixels its first directory declares: a header
// claiming a huge picture over a few bytes of data is damage, refused before memory is taken.
bool DataCanHold(TIFF* t, uint32_t w, uint32_t h, size_t fileSize)
{
    uint16_t compression = COMPRESSION_NONE, bits = 1, samples = 1;
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const uint64_t ratio = MaxExpansion(compression);
    if (ratio == 0)
        return true;
    const uint64_t bitsPerPixel = uint64_t(std::max<uint16_t>(bits, 1)) * std::max<uint16_t>(samples, 1);
    const uint64_t rawBytes = uint64_t(w) * uint64_t(h) * bitsPerPixel / 8;
    return rawBytes / ratio <= uint64_t(fileSize) + 1024;
}

// Turns a picture of orientation 5 to 8 upright after libtiff's flips for it: LEFTTOP and
// RIGHTBOT come out transposed, RIGHTTOP and LEFTBOT transposed along the other diagonal.
void StandUp(TBitmap32& Picture, uint16_t Orientation)
{
    const int w = Picture.Width(), h = Picture.Height();
    const bool mainDiagonal = Orientation == ORIENTATION_LEFTTOP || Orientation == ORIENTATION_RIGHTBOT;
    TBitmap32 upright(h, w);
    for (int y = 0; y < w; ++y) {
        TColor32* row = upright.ScanLine(y);
        for (int x = 0; x < h; ++x)
            row[x] = mainDiagonal ? Picture.Pixel(y, x) : Picture.Pixel(w - 1 - y, h - 1 - x);
    }
    std::swap(Picture, upright);
}

// Puts the unassociated alpha of an upright 8-bit CMYK picture into Picture: libtiff's RGBA
// reading leaves such pictures opaque. False when a strip or tile cannot be read.
bool ReadCmykAlpha(TIFF* t, TBitmap32& Picture, bool& HasAlpha)
{
    uint16_t photometric = 0, bits = 0, samples = 0, planar = PLANARCONFIG_CONTIG, extraCount = 0;
    uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(t, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    if (photometric != PHOTOMETRIC_SEPARATED || bits != 8 || planar != PLANARCONFIG_CONTIG ||
        !TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) || extraCount < 1 || !extra ||
        extra[0] != EXTRASAMPLE_UNASSALPHA || samples != 4 + extraCount)
        return true;
    const int w = Picture.Width(), h = Picture.Height();
    // Count pixels of a decoded row of the file, starting at column X0 of picture row Y.
    auto put = [&](int64_t y, int64_t x0, int64_t count, const uint8_t* line) {
        if (y >= h || x0 >= w)
            return;
        TColor32* row = Picture.ScanLine(int(y));
        for (int64_t x = x0; x < std::min<int64_t>(x0 + count, w); ++x) {
            const uint32_t a = line[size_t(x - x0) * samples + 4];
            row[x] = a == 0 ? 0 : (row[x] & 0x00FFFFFFu) | (a << 24);
            HasAlpha |= a != 255;
        }
    };
    if (TIFFIsTiled(t)) {
        uint32_t tileWidth = 0, tileHeight = 0;
        TIFFGetField(t, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(t, TIFFTAG_TILELENGTH, &tileHeight);
        const tmsize_t tileSize = TIFFTileSize(t);
        if (tileWidth == 0 || tileHeight == 0 || tileSize < tmsize_t(tileWidth) * tileHeight * samples)
            return false;
        std::vector<uint8_t> tile(static_cast<size_t>(tileSize));
        for (uint32_t ty = 0; ty < uint32_t(h); ty += tileHeight)
            for (uint32_t tx = 0; tx < uint32_t(w); tx += tileWidth) {
                if (TIFFReadEncodedTile(t, TIFFComputeTile(t, tx, ty, 0, 0), tile.data(), tileSize) < 0)
                    return false;
                for (uint32_t r = 0; r < tileHeight; ++r)
                    put(int64_t(ty) + r, tx, tileWidth, tile.data() + size_t(r) * tileWidth * samples);
            }
        return true;
    }
    const tmsize_t lineSize = TIFFScanlineSize(t), stripSize = TIFFStripSize(t);
    uint32_t rowsPerStrip = uint32_t(h);
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (lineSize < tmsize_t(w) * samples || stripSize < lineSize || rowsPerStrip == 0)
        return false;
    std::vector<uint8_t> strip(static_cast<size_t>(stripSize));
    for (uint32_t s = 0; s < TIFFNumberOfStrips(t); ++s) {
        const tmsize_t got = TIFFReadEncodedStrip(t, s, strip.data(), stripSize);
        if (got < 0)
            return false;
        for (tmsize_t r = 0; r < got / lineSize; ++r)
            put(int64_t(s) * rowsPerStrip + r, 0, w, strip.data() + r * lineSize);
    }
    return true;
}

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

std::unique_ptr<TIFF, TiffCloser> Open(MemFile& f, const char* mode)
{
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(opts, OnError, &f);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, OnWarning, &f);
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(CODEC_MAX_PIXELS) * 4);
    TIFF* t =
        TIFFClientOpenExt("memory", mode, &f, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap, opts);
    TIFFOpenOptionsFree(opts);
    return std::unique_ptr<TIFF, TiffCloser>(t);
}

} // namespace

namespace {

bool Decode(TCodecSource& Source, TBitmap32& Out, bool& HasAlpha, std::string& Error, TDecodeReservation* Keep,
            bool Mapped)
{
    HasAlpha = false;
    Out.SetSize(0, 0);
    MemFile f;
    f.src = &Source;
    f.size = Source.Size();
    f.map = Mapped;
    // A failure after a short read says why the data ran out (abandoned, read error, truncated).
    auto failure = [&](const std::string& own) {
        if (Source.WasAbandoned() || Source.ReadFailed())
            return Source.ShortReadError("");
        return own;
    };
    auto tif = Open(f, Mapped ? "r" : "rm");
    if (!tif) {
        Error = failure(f.error.empty() ? "Not a TIFF file" : f.error);
        return false;
    }
    uint32_t w = 0, h = 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h) ||
        !CodecSizeOk(w, h)) {
        Error = "TIFF size missing or out of range";
        return false;
    }
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
    if (!Mapped && TIFFIsTiled(tif.get()) && compression == COMPRESSION_NONE) {
        // libtiff refuses uncompressed tiles that it reads through its own buffer, and reads them
        // fine in place: such a file, about the picture's size, is read whole and mapped.
        tif.reset();
        if (Source.Memory())
            return Decode(Source, Out, HasAlpha, Error, Keep, true);
        if (Source.Size() > uint64_t(CODEC_MAX_PIXELS) * 8) {
            Error = "TIFF file too large";
            return false;
        }
        TDecodeReservation fileBytes(int64_t(Source.Size()));
        if (!fileBytes.Held()) {
            Error = TDecodeBudget::Shared().Abandoned() ? DECODE_ABANDONED_ERROR : CODEC_BUDGET_ERROR;
            return false;
        }
        std::vector<uint8_t> whole(size_t(Source.Size()));
        if (Source.ReadAt(0, whole.data(), whole.size()) != whole.size()) {
            Error = Source.ShortReadError("TIFF data truncated");
            return false;
        }
        TCodecSource memory(whole.data(), whole.size());
        return Decode(memory, Out, HasAlpha, Error, Keep, true);
    }
    if (!DataCanHold(tif.get(), w, h, size_t(Source.Size()))) {
        Error = "TIFF pixel data truncated";
        return false;
    }
    char emsg[1024] = "";
    if (!TIFFRGBAImageOK(tif.get(), emsg)) {
        Error = emsg;
        return false;
    }
    // The picture, and the strip or tile libtiff decodes into (one per plane when planes are
    // stored apart).
    uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    const uint64_t piece = TIFFIsTiled(tif.get()) ? TIFFTileSize64(tif.get()) : TIFFStripSize64(tif.get());
    const uint64_t pieces = piece * (planar == PLANARCONFIG_SEPARATE ? std::max<uint16_t>(samples, 1) : 1);
    if (pieces > uint64_t(CODEC_MAX_PIXELS) * 4) {
        Error = "TIFF strip or tile too large";
        return false;
    }
    // Orientations 5 to 8 store the picture turned on its side: libtiff only flips it, the
    // transposition that stands it up needs a second picture.
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
    const bool sideways = orientation >= ORIENTATION_LEFTTOP && orientation <= ORIENTATION_LEFTBOT;
    const int64_t pictureBytes = int64_t(w) * int64_t(h) * 4;
    TDecodeReservation memory(pictureBytes * (sideways ? 2 : 1) + int64_t(pieces));
    if (!memory.Held()) {
        Error = TDecodeBudget::Shared().Abandoned() ? DECODE_ABANDONED_ERROR : CODEC_BUDGET_ERROR;
        return false;
    }
    Out.SetSize(int(w), int(h));
    auto* raster = reinterpret_cast<uint32_t*>(Out.Bits());
    if (!TIFFReadRGBAImageOriented(tif.get(), w, h, raster, ORIENTATION_TOPLEFT, 1) || !f.error.empty()) {
        Error = failure(f.error.empty() ? "TIFF data damaged" : f.error);
        Out.SetSize(0, 0);
        return false;
    }
    // libtiff gives premultiplied A, B, G, R (R in the low byte); we keep straight ARGB.
    const size_t n = size_t(w) * size_t(h);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t v = raster[i];
        uint32_t r = TIFFGetR(v), g = TIFFGetG(v), b = TIFFGetB(v);
        const uint32_t a = TIFFGetA(v);
        if (a != 255) {
            HasAlpha = true;
            if (a == 0) {
                r = g = b = 0;
            } else {
                r = std::min(255u, (r * 255 + a / 2) / a);
                g = std::min(255u, (g * 255 + a / 2) / a);
                b = std::min(255u, (b * 255 + a / 2) / a);
            }
        }
        raster[i] = Color32(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a));
    }
    if (orientation == ORIENTATION_TOPLEFT && (!ReadCmykAlpha(tif.get(), Out, HasAlpha) || !f.error.empty())) {
        Error = failure(f.error.empty() ? "TIFF data damaged" : f.error);
        Out.SetSize(0, 0);
        return false;
    }
    if (sideways)
        StandUp(Out, orientation);
    if (Keep) {
        if (sideways)
            memory.ShrinkTo(memory.Bytes() - pictureBytes);
        *Keep = std::move(memory);
    }
    return true;
}

} // namespace

namespace CodecText {

bool TiffDecode(TCodecSource& Source, TBitmap32& Out, bool& HasAlpha, std::string& Error, TDecodeReservation* Keep)
{
    return Decode(Source, Out, HasAlpha, Error, Keep, false);
}

} // namespace CodecText

namespace CodecText {

bool TiffDecode(const uint8_t* Data, size_t Size, TBitmap32& Out, bool& HasAlpha, std::string& Error,
                TDecodeReservation* Keep)
{
    TCodecSource source(Data, Data ? Size : 0);
    return TiffDecode(source, Out, HasAlpha, Error, Keep);
}

} // namespace CodecText

namespace CodecText {

bool TiffEncode(const TBitmap32& Bitmap, std::vector<uint8_t>& Out, std::string& Error)
{
    Out.clear();
    if (Bitmap.Empty()) {
        Error = "Empty bitmap";
        return false;
    }
    const int w = Bitmap.Width(), h = Bitmap.Height();
    bool alpha = false;
    for (size_t i = 0, n = size_t(w) * size_t(h); i < n && !alpha; ++i)
        alpha = (Bitmap.Bits()[i] >> 24) != 255;
    const int spp = alpha ? 4 : 3;

    MemFile f;
    f.out = &Out;
    {
        auto tif = Open(f, "w");
        if (!tif) {
            Error = f.error.empty() ? "Cannot create TIFF" : f.error;
            Out.clear();
            return false;
        }
        TIFF* t = tif.get();
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        if (alpha) {
            const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
        std::vector<uint8_t> row(size_t(w) * size_t(spp));
        for (int y = 0; y < h; ++y) {
            const TColor32* src = Bitmap.ScanLine(y);
            for (int x = 0; x < w; ++x) {
                uint8_t* p = row.data() + size_t(x) * size_t(spp);
                p[0] = RedComponent(src[x]);
                p[1] = GreenComponent(src[x]);
                p[2] = BlueComponent(src[x]);
                if (alpha)
                    p[3] = AlphaComponent(src[x]);
            }
            if (TIFFWriteScanline(t, row.data(), uint32_t(y), 0) < 0) {
                Error = f.error.empty() ? "TIFF write failed" : f.error;
                tif.reset();
                Out.clear();
                return false;
            }
        }
        if (!TIFFWriteDirectory(t) || !f.error.empty()) {
            Error = f.error.empty() ? "TIFF write failed" : f.error;
            tif.reset();
            Out.clear();
            return false;
        }
    }
    Out.resize(size_t(f.size));
    if (!f.error.empty()) {
        Error = f.error;
        Out.clear();
        return false;
    }
    return true;
}

} // namespace CodecText

// --- The public faces: the message in a TStatus.

TStatus TiffDecode(const uint8_t* Data, size_t Size, TBitmap32& Out, bool& HasAlpha, TDecodeReservation* Keep)
{
    std::string error;
    const bool ok = CodecText::TiffDecode(Data, Size, Out, HasAlpha, error, Keep);
    return CodecText::Status(ok, error);
}

TStatus TiffDecode(TCodecSource& Source, TBitmap32& Out, bool& HasAlpha, TDecodeReservation* Keep)
{
    std::string error;
    const bool ok = CodecText::TiffDecode(Source, Out, HasAlpha, error, Keep);
    return CodecText::Status(ok, error);
}

TStatus TiffEncode(const TBitmap32& Bitmap, std::vector<uint8_t>& Out)
{
    std::string error;
    const bool ok = CodecText::TiffEncode(Bitmap, Out, error);
    return CodecText::Status(ok, error);
}
