#include "BmpCodec.h"

#include "CodecLimits.h"
#include "TBitmap32.h"
#include "TCodecSource.h"
#include "CodecText.h"
#include "TDecodeBudget.h"
#include "TDecodeReservation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// One channel of a bit-field mask, scaled to 0..255.
struct Field {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    void Set(uint32_t m)
    {
        mask = m;
        shift = m ? std::countr_zero(m) : 0;
        bits = m ? std::popcount(m >> shift) : 0;
        if (bits > 8) {
            shift += bits - 8;
            bits = 8;
        }
    }
    uint8_t Get(uint32_t v) const
    {
        if (!mask)
            return 0;
        const uint32_t x = (v & mask) >> shift & ((1u << bits) - 1);
        const uint32_t maxv = (1u << bits) - 1;
        return uint8_t((x * 255 + maxv / 2) / maxv);
    }
};

struct Dib {
    int width = 0;
    int height = 0; // rows of the colour image (halved for icons)
    bool topDown = false;
    int bpp = 0;
    uint32_t compression = 0;
    std::vector<TColor32> palette;
    Field r, g, b, a;
    bool hasMasks = false;
    size_t pixelOffset = 0; // from the start of the DIB header
};

enum : uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6 };

bool Fail(std::string& error, const char* text)
{
    error = text;
    return false;
}

// Parses the DIB header and palette at data[0..size). fileOffset: pixel offset from the file
// header (relative to the DIB), or 0 when the pixels follow the palette.
bool ParseHeader(const uint8_t* data, size_t size, size_t fileOffset, bool icon, Dib& d, std::string& error)
{
    if (size < 12)
        return Fail(error, "BMP header truncated");
    const uint32_t hs = Le32(data);
    int64_t w, h;
    size_t paletteEntry = 4;
    if (hs == 12) {
        w = Le16(data + 4);
        h = int16_t(Le16(data + 6));
        d.bpp = Le16(data + 10);
        paletteEntry = 3;
    } else if (hs >= 40 && hs <= 1024) {
        if (size < hs)
            return Fail(error, "BMP header truncated");
        w = int32_t(Le32(data + 4));
        h = int32_t(Le32(data + 8));
        d.bpp = Le16(data + 14);
        d.compression = Le32(data + 16);
    } else {
        return Fail(error, "Unknown BMP header");
    }
    if (icon)
        h /= 2;
    d.topDown = h < 0;
    if (h < 0)
        h = -h;
    if (!CodecSizeOk(w, h))
        return Fail(error, "BMP size out of range");
    d.width = int(w);
    d.height = int(h);
    switch (d.bpp) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return Fail(error, "Unsupported BMP bit depth");
    }
    const uint32_t c = d.compression;
    const bool rle = c == BI_RLE8 || c == BI_RLE4;
    if (c == BI_RLE8 && d.bpp != 8)
        return Fail(error, "Bad BMP compression");
    if (c == BI_RLE4 && d.bpp != 4)
        return Fail(error, "Bad BMP compression");
    if ((c == BI_BITFIELDS || c == BI_ALPHABITFIELDS) && d.bpp != 16 && d.bpp != 32)
        return Fail(error, "Bad BMP compression");
    if (c != BI_RGB && !rle && c != BI_BITFIELDS && c != BI_ALPHABITFIELDS)
        return Fail(error, "Unsupported BMP compression");
    if (rle && d.topDown)
        return Fail(error, "Top-down RLE bitmap");

    size_t pos = hs;
    if (c == BI_BITFIELDS || c == BI_ALPHABITFIELDS) {
        size_t count = c == BI_ALPHABITFIELDS ? 4 : 3;
        const uint8_t* masks;
        if (hs >= 52) {
            // Masks inside the header: only as many as the header is long. A 52-byte header
            // holds no alpha mask, whatever the compression asks for.
            masks = data + 40;
            count = hs >= 56 ? 4 : 3;
        } else {
            if (size < pos + count * 4)
                return Fail(error, "BMP masks truncated");
            masks = data + pos;
            pos += count * 4;
        }
        d.r.Set(Le32(masks));
        d.g.Set(Le32(masks + 4));
        d.b.Set(Le32(masks + 8));
        if (count == 4)
            d.a.Set(Le32(masks + 12));
        d.hasMasks = true;
    } else if (d.bpp == 16) {
        d.r.Set(0x7C00);
        d.g.Set(0x03E0);
        d.b.Set(0x001F);
        d.hasMasks = true;
    }
    if (d.bpp <= 8) {
        uint32_t n = hs >= 40 ? Le32(data + 32) : 0;
        const uint32_t maxN = 1u << d.bpp;
        if (n == 0 || n > maxN)
            n = maxN;
        // A palette cut short by the pixel offset keeps what is there.
        size_t avail = size > pos ? (size - pos) / paletteEntry : 0;
        if (fileOffset > pos)
            avail = std::min(avail, (fileOffset - pos) / paletteEntry);
        if (avail == 0)
            return Fail(error, "BMP palette missing");
        n = uint32_t(std::min<size_t>(n, avail));
        d.palette.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* p = data + pos + size_t(i) * paletteEntry;
            d.palette[i] = Color32(p[2], p[1], p[0]);
        }
        pos += size_t(n) * paletteEntry;
    }
    d.pixelOffset = fileOffset >= hs && fileOffset < size ? fileOffset : pos;
    return true;
}

TColor32 PaletteColor(const Dib& d, uint32_t index) { return index < d.palette.size() ? d.palette[index] : clBlack32; }

int64_t PlainStride(const Dib& d) { return ((int64_t(d.width) * d.bpp + 31) / 32) * 4; }

// True when data[0..size) holds every row of an uncompressed picture.
bool PlainFits(size_t size, const Dib& d)
{
    return int64_t(d.pixelOffset) + PlainStride(d) * d.height <= int64_t(size);
}

// Where the rows of an uncompressed picture come from: the bytes in memory, or a file read one
// row at a time (Base: the DIB's position in the file).
struct PlainRows {
    const uint8_t* data = nullptr;
    TCodecSource* file = nullptr;
    uint64_t base = 0;
    std::vector<uint8_t> row;
    // Row number `row` as stored (file order); null when the file ends early or a read fails.
    const uint8_t* At(const Dib& d, int64_t stride, int r)
    {
        const uint64_t at = d.pixelOffset + uint64_t(r) * uint64_t(stride);
        if (!file)
            return data + at;
        row.resize(size_t(stride));
        return file->ReadAt(base + at, row.data(), row.size()) == row.size() ? row.data() : nullptr;
    }
};

// Rows of uncompressed pixels; the caller has checked PlainFits. False when decodes were
// abandoned on the way or a row could not be read (Error says which).
bool ReadPlain(PlainRows& rows, const Dib& d, TBitmap32& out, bool& anyAlpha, std::string& error)
{
    const int64_t stride = PlainStride(d);
    anyAlpha = false;
    for (int row = 0; row < d.height; ++row) {
        if (TDecodeBudget::Shared().Abandoned())
            return Fail(error, DECODE_ABANDONED_ERROR);
        const uint8_t* src = rows.At(d, stride, row);
        if (!src)
            return Fail(error, rows.file->ShortReadError("BMP pixel data truncated").c_str());
        TColor32* dst = out.ScanLine(d.topDown ? row : d.height - 1 - row);
        switch (d.bpp) {
        case 1:
            for (int x = 0; x < d.width; ++x)
                dst[x] = PaletteColor(d, (src[x >> 3] >> (7 - (x & 7))) & 1);
            break;
        case 4:
            for (int x = 0; x < d.width; ++x)
                dst[x] = PaletteColor(d, (x & 1) ? (src[x >> 1] & 15) : (src[x >> 1] >> 4));
            break;
        case 8:
            for (int x = 0; x < d.width; ++x)
                dst[x] = PaletteColor(d, src[x]);
            break;
        case 16:
            for (int x = 0; x < d.width; ++x) {
                const uint32_t v = Le16(src + 2 * x);
                const uint8_t a = d.a.mask ? d.a.Get(v) : 255;
                dst[x] = Color32(d.r.Get(v), d.g.Get(v), d.b.Get(v), a);
                anyAlpha |= a != 0;
            }
            break;
        case 24:
            for (int x = 0; x < d.width; ++x) {
                const uint8_t* p = src + 3 * x;
                dst[x] = Color32(p[2], p[1], p[0]);
            }
            break;
        case 32:
            if (d.hasMasks) {
                for (int x = 0; x < d.width; ++x) {
                    const uint32_t v = Le32(src + 4 * x);
                    const uint8_t a = d.a.mask ? d.a.Get(v) : 255;
                    dst[x] = Color32(d.r.Get(v), d.g.Get(v), d.b.Get(v), a);
                    anyAlpha |= a != 0;
                }
            } else {
                // B, G, R and a fourth byte that is alpha when any pixel sets it.
                for (int x = 0; x < d.width; ++x) {
                    const uint8_t* p = src + 4 * x;
                    dst[x] = Color32(p[2], p[1], p[0], p[3]);
                    anyAlpha |= p[3] != 0;
                }
            }
            break;
        }
    }
    // Writers that leave the fourth byte (or the alpha bits) zero everywhere mean an opaque
    // picture, as browsers take it, not an invisible one.
    if ((d.bpp == 32 || (d.bpp == 16 && d.hasMasks && d.a.mask)) && !anyAlpha) {
        TColor32* bits = out.Bits();
        const size_t n = size_t(d.width) * size_t(d.height);
        for (size_t i = 0; i < n; ++i)
            bits[i] |= 0xFF000000u;
    }
    return true;
}

// RLE4 / RLE8, bottom-up. Pixels the stream skips keep palette colour 0.
bool ReadRle(const uint8_t* data, size_t size, const Dib& d, TBitmap32& out, std::string& error)
{
    out.Clear(PaletteColor(d, 0));
    const bool four = d.compression == BI_RLE4;
    size_t p = d.pixelOffset;
    int x = 0, y = 0; // y counts from the bottom row
    auto put = [&](uint32_t index) {
        if (x < d.width && y < d.height)
            out.SetPixel(x, d.height - 1 - y, PaletteColor(d, index));
        ++x;
    };
    while (true) {
        if (p + 2 > size) {
            if (y >= d.height)
                return true;
            return Fail(error, "BMP RLE data truncated");
        }
        const uint8_t n = data[p], v = data[p + 1];
        p += 2;
        if (n > 0) {
            for (int i = 0; i < n; ++i)
                put(four ? ((i & 1) ? (v & 15) : (v >> 4)) : v);
            continue;
        }
        if (v == 0) { // end of line
            if (TDecodeBudget::Shared().Abandoned())
                return Fail(error, DECODE_ABANDONED_ERROR);
            x = 0;
            ++y;
        } else if (v == 1) { // end of bitmap
            return true;
        } else if (v == 2) { // delta
            if (p + 2 > size)
                return Fail(error, "BMP RLE data truncated");
            x += data[p];
            y += data[p + 1];
            p += 2;
        } else { // absolute run of v pixels, padded to a word
            const size_t bytes = four ? (size_t(v) + 1) / 2 : v;
            if (p + bytes > size)
                return Fail(error, "BMP RLE data truncated");
            for (int i = 0; i < v; ++i)
                put(four ? ((i & 1) ? (data[p + i / 2] & 15) : (data[p + i / 2] >> 4)) : data[p + i]);
            p += (bytes + 1) & ~size_t(1);
        }
        if (y > d.height + 1)
            return true;
    }
}

// An RLE code spends 2 bytes on at most 255 pixels, and the escapes that skip pixels (end of
// line, delta, end of bitmap) are what encoders write for background: more than this many pixels
// a byte of RLE data is a header that does not belong to its data.
constexpr int64_t RLE_MAX_PIXELS_PER_BYTE = 1024;

// With File, data[0..size) is the head of a DIB that starts at Base in the file, and the rows of
// an uncompressed picture are read from the file one at a time.
bool DecodeDib(const uint8_t* data, size_t size, size_t fileOffset, bool icon, TBitmap32& out, bool& hasAlpha,
               std::string& error, TDecodeReservation* keep, TCodecSource* file = nullptr, uint64_t base = 0)
{
    Dib d;
    hasAlpha = false;
    if (!ParseHeader(data, size, fileOffset, icon, d, error)) {
        out.SetSize(0, 0);
        return false;
    }
    const bool rle = d.compression == BI_RLE8 || d.compression == BI_RLE4;
    // A header that claims more rows than the data holds is refused before the picture's
    // memory is taken.
    if (!rle && !PlainFits(file ? size_t(file->Size() - base) : size, d)) {
        out.SetSize(0, 0);
        return Fail(error, "BMP pixel data truncated");
    }
    const int64_t pixels = int64_t(d.width) * d.height;
    if (rle) {
        const int64_t rleBytes = int64_t(size) - int64_t(std::min(d.pixelOffset, size));
        if (pixels > rleBytes * RLE_MAX_PIXELS_PER_BYTE + CODEC_SIZE_SLACK_PIXELS) {
            out.SetSize(0, 0);
            return Fail(error, "BMP RLE data too short for its size");
        }
    }
    TDecodeReservation memory(pixels * int64_t(sizeof(TColor32)));
    if (!memory.Held()) {
        out.SetSize(0, 0);
        return Fail(error, TDecodeBudget::Shared().Abandoned() ? DECODE_ABANDONED_ERROR : CODEC_BUDGET_ERROR);
    }
    out.SetSize(d.width, d.height);
    bool ok = true;
    bool anyAlpha = false;
    if (rle)
        ok = ReadRle(data, size, d, out, error);
    else {
        PlainRows rows{data, file, base, {}};
        ok = ReadPlain(rows, d, out, anyAlpha, error);
    }
    if (!ok) {
        out.SetSize(0, 0);
        return false;
    }
    if (icon && !anyAlpha) {
        // The AND mask after the colour rows: a set bit is a transparent pixel. A missing mask
        // leaves the icon opaque.
        const int64_t colourStride = PlainStride(d);
        const int64_t maskStride = ((int64_t(d.width) + 31) / 32) * 4;
        const int64_t maskStart = int64_t(d.pixelOffset) + colourStride * d.height;
        if (d.compression == BI_RGB && maskStart + maskStride * d.height <= int64_t(size)) {
            for (int row = 0; row < d.height; ++row) {
                const uint8_t* m = data + maskStart + row * maskStride;
                TColor32* dst = out.ScanLine(d.topDown ? row : d.height - 1 - row);
                for (int x = 0; x < d.width; ++x)
                    if ((m[x >> 3] >> (7 - (x & 7))) & 1)
                        dst[x] &= 0x00FFFFFFu;
            }
        }
    }
    const TColor32* bits = out.Bits();
    const size_t n = size_t(d.width) * size_t(d.height);
    for (size_t i = 0; i < n && !hasAlpha; ++i)
        hasAlpha = (bits[i] >> 24) != 255;
    if (keep)
        *keep = std::move(memory);
    return true;
}

} // namespace

namespace CodecText {

bool BmpDecode(const uint8_t* Data, size_t Size, TBitmap32& Out, bool& HasAlpha, std::string& Error,
               TDecodeReservation* Keep)
{
    HasAlpha = false;
    if (!Data || Size < 16) {
        Out.SetSize(0, 0);
        return Fail(Error, "BMP data truncated");
    }
    if (Data[0] == 'B' && Data[1] == 'M') {
        const uint32_t off = Le32(Data + 10);
        const size_t rel = off >= 14 ? off - 14 : 0;
        return DecodeDib(Data + 14, Size - 14, rel, false, Out, HasAlpha, Error, Keep);
    }
    return DecodeDib(Data, Size, 0, false, Out, HasAlpha, Error, Keep);
}

} // namespace CodecText

namespace CodecText {

bool BmpDecode(TCodecSource& Source, TBitmap32& Out, bool& HasAlpha, std::string& Error, TDecodeReservation* Keep)
{
    if (Source.Memory())
        return BmpDecode(Source.Memory(), size_t(Source.Size()), Out, HasAlpha, Error, Keep);
    HasAlpha = false;
    Out.SetSize(0, 0);
    // The headers, the palette and usually the pixel offset lie in the first 64 KiB.
    std::vector<uint8_t> head(size_t(std::min<uint64_t>(Source.Size(), 65536)));
    if (Source.ReadAt(0, head.data(), head.size()) != head.size())
        return Fail(Error, Source.ShortReadError("BMP data truncated").c_str());
    if (head.size() >= 34 && head[0] == 'B' && head[1] == 'M') {
        const uint32_t off = Le32(head.data() + 10);
        const uint32_t compression = Le32(head.data() + 30);
        // An uncompressed picture is read a row at a time; RLE data is read whole (it is what
        // the picture is made from, smaller than the picture).
        if (off >= 14 && off < head.size() && compression != BI_RLE8 && compression != BI_RLE4)
            return DecodeDib(head.data() + 14, head.size() - 14, off - 14, false, Out, HasAlpha, Error, Keep, &Source,
                             14);
    }
    if (Source.Size() > uint64_t(CODEC_MAX_PIXELS) * 4)
        return Fail(Error, "BMP file too large");
    TDecodeReservation fileBytes(int64_t(Source.Size()));
    if (!fileBytes.Held())
        return Fail(Error, TDecodeBudget::Shared().Abandoned() ? DECODE_ABANDONED_ERROR : CODEC_BUDGET_ERROR);
    std::vector<uint8_t> whole(size_t(Source.Size()));
    if (Source.ReadAt(0, whole.data(), whole.size()) != whole.size())
        return Fail(Error, Source.ShortReadError("BMP data truncated").c_str());
    return BmpDecode(whole.data(), whole.size(), Out, HasAlpha, Error, Keep);
}

} // namespace CodecText

namespace CodecText {

bool BmpDecodeIconDib(const uint8_t* Data, size_t Size, TBitmap32& Out, bool& HasAlpha, std::string& Error,
                      TDecodeReservation* Keep)
{
    return DecodeDib(Data, Size, 0, true, Out, HasAlpha, Error, Keep);
}

} // namespace CodecText

bool BmpEncode(const TBitmap32& Bitmap, std::vector<uint8_t>& Out)
{
    Out.clear();
    if (Bitmap.Empty())
        return false;
    const uint64_t image = uint64_t(Bitmap.Width()) * uint64_t(Bitmap.Height()) * 4;
    if (image + 54 > 0xFFFFFFFFull)
        return false;
    Out.resize(size_t(image) + 54);
    uint8_t* h = Out.data();
    auto put16 = [&](size_t at, uint16_t v) {
        h[at] = uint8_t(v);
        h[at + 1] = uint8_t(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            h[at + i] = uint8_t(v >> (8 * i));
    };
    h[0] = 'B';
    h[1] = 'M';
    put32(2, uint32_t(image + 54));
    put32(6, 0);
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(Bitmap.Width()));
    put32(22, uint32_t(-Bitmap.Height()));
    put16(26, 1);
    put16(28, 32);
    put32(30, 0);
    put32(34, uint32_t(image));
    std::memset(h + 38, 0, 16);
    const TColor32* bits = Bitmap.Bits();
    for (size_t i = 0, n = size_t(image / 4); i < n; ++i) {
        const TColor32 c = bits[i];
        uint8_t* p = h + 54 + i * 4;
        p[0] = uint8_t(c);
        p[1] = uint8_t(c >> 8);
        p[2] = uint8_t(c >> 16);
        p[3] = uint8_t(c >> 24);
    }
    return true;
}

// --- The public faces: the message in a TStatus.

TStatus BmpDecode(const uint8_t* Data, size_t Size, TBitmap32& Out, bool& HasAlpha, TDecodeReservation* Keep)
{
    std::string error;
    const bool ok = CodecText::BmpDecode(Data, Size, Out, HasAlpha, error, Keep);
    return CodecText::Status(ok, error);
}

TStatus BmpDecode(TCodecSource& Source, TBitmap32& Out, bool& HasAlpha, TDecodeReservation* Keep)
{
    std::string error;
    const bool ok = CodecText::BmpDecode(Source, Out, HasAlpha, error, Keep);
    return CodecText::Status(ok, error);
}

TStatus BmpDecodeIconDib(const uint8_t* Data, size_t Size, TBitmap32& Out, bool& HasAlpha, TDecodeReservation* Keep)
{
    std::string error;
    const bool ok = CodecText::BmpDecodeIconDib(Data, Size, Out, HasAlpha, error, Keep);
    return CodecText::Status(ok, error);
}
