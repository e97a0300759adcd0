/*
 * Decodes GIF data through giflib into stored frames, composites the first frame for still
 * viewing, and writes one bitmap as a single-frame GIF. Decoding feeds giflib through ReadFn,
 * which serves bytes from a 64 KB window over the codec source. GifDecode walks the records,
 * decoding each frame or only skipping past frames after the first when FirstFrameOnly is set, and
 * gives each image the graphics control block read just before it. It then checks the logical
 * screen against the frames. GifEncode quantises with libimagequant and writes through WriteFn
 * into a byte vector; the public functions at the end turn the CodecText message into a TStatus.
 */
#include "GifCodec.h"

#include "CodecLimits.h"
#include "TBitmap32.h"
#include "TCodecSource.h"
#include "CodecText.h"
#include "TDecodeBudget.h"

#include <gif_lib.h>
#include <libimagequant.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// giflib reads a few bytes at a time; they come from the source through a small window, so a
// file is read in pieces and never whole.
struct Reader {
    TCodecSource* src;
    // Size of the whole source; no read goes past it.
    uint64_t size;
    // Offset of the next byte giflib receives; GifDecode also uses it to judge how much data is
    // still unread.
    uint64_t pos;
    std::vector<uint8_t> window;
    // Source offset of window[0], with windowSize valid bytes; a size of 0 makes the first call
    // always refill.
    uint64_t windowStart = 0;
    size_t windowSize = 0;
};

// Copies up to n bytes, refilling the window at pos whenever pos lies outside it, and returns the
// count copied; that count is short at the end of the source or when a refill reads nothing.
// Example: with bytes 0..65535 in the window, n = 10 at pos 65530 copies 6, refills at 65536, then
// copies 4.
int ReadFn(GifFileType* g, GifByteType* buf, int n)
{
    auto* r = static_cast<Reader*>(g->UserData);
    if (n <= 0)
        return 0;
    size_t done = 0;
    while (done < size_t(n) && r->pos < r->size) {
        if (r->pos < r->windowStart || r->pos >= r->windowStart + r->windowSize) {
            r->windowStart = r->pos;
            // ReadAt may fill less than the window near the end of the source, so windowSize, not
            // the buffer size, bounds the copy.
            r->windowSize = r->src->ReadAt(r->pos, r->window.data(), r->window.size());
            if (r->windowSize == 0)
                break;
        }
        // After the check above, pos lies inside [windowStart, windowStart + windowSize), so off
        // and k stay inside the window.
        const size_t off = size_t(r->pos - r->windowStart);
        const size_t k = std::min(size_t(n) - done, r->windowSize - off);
        std::memcpy(buf + done, r->window.data() + off, k);
        done += k;
        r->pos += k;
    }
    return int(done);
}

// Appends every byte giflib writes to the vector given to EGifOpen as UserData, and always reports
// all n bytes written.
int WriteFn(GifFileType* g, const GifByteType* buf, int n)
{
    auto* out = static_cast<std::vector<uint8_t>*>(g->UserData);
    out->insert(out->end(), buf, buf + n);
    return n;
}

// Lets the unique_ptr close the decoder on every return path of GifDecode; the close error is
// ignored.
struct DecoderCloser {
    void operator()(GifFileType* g) const
    {
        int err = 0;
        DGifCloseFile(g, &err);
    }
};

// Converts a giflib colour map into TColor32 entries; a missing map gives an empty palette, which
// GifDecode refuses.
std::vector<TColor32> Palette(const ColorMapObject* map)
{
    std::vector<TColor32> p;
    if (!map || !map->Colors)
        return p;
    p.reserve(size_t(std::max(0, map->ColorCount)));
    for (int i = 0; i < map->ColorCount; ++i)
        p.push_back(Color32(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue));
    return p;
}

// Stores the message and returns false, so callers can write return Fail(...).
bool Fail(std::string& error, const char* text)
{
    error = text;
    return false;
}

// A screen this many times larger than all its frames together is not what the data describes.
constexpr int64_t SCREEN_MAX_PER_FRAME_PIXEL = 64;

} // namespace

namespace CodecText {

bool GifDecode(const uint8_t* Data, size_t Size, bool FirstFrameOnly, TGifImage& Gif, std::string& Error)
{
    // A null pointer is read as an empty source, which then fails the size check as truncated
    // data.
    TCodecSource source(Data, Data ? Size : 0);
    return GifDecode(source, FirstFrameOnly, Gif, Error);
}

} // namespace CodecText

namespace CodecText {

bool GifDecode(TCodecSource& Source, bool FirstFrameOnly, TGifImage& Gif, std::string& Error)
{
    // Starts from an empty image; every later failure resets Gif again, because frames and memory
    // may already have been added.
    Gif = TGifImage{};
    if (Source.Size() < 13)
        return Fail(Error, "GIF data truncated");
    Reader reader{&Source, Source.Size(), 0, std::vector<uint8_t>(65536)};
    // Every failure after a short read says why the data ran out (abandoned, read error).
    auto Fail = [&](std::string& error, const char* text) {
        // Shadows the free Fail inside this function, so short-read causes reach the message.
        error = Source.ShortReadError(text);
        return false;
    };
    int err = 0;
    // DGifOpen reads the header and screen descriptor at once; null means the data is not a
    // readable GIF.
    std::unique_ptr<GifFileType, DecoderCloser> g(DGifOpen(&reader, ReadFn, &err));
    if (!g)
        return Fail(Error, "Not a GIF file");
    const std::vector<TColor32> global = Palette(g->SColorMap);
    Gif.Width = g->SWidth;
    Gif.Height = g->SHeight;
    Gif.BackgroundIndex = g->SBackGroundColor;

    // The control block seen since the last image. It is reset after each image, so a frame's
    // transparency, disposal and delay come only from the extension directly before it.
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    int64_t totalBytes = 0;
    // Every frame's rectangle, decoded or only counted, ties the screen to the data.
    int64_t framePixels = 0;
    bool done = false;
    while (!done) {
        GifRecordType type;
        if (DGifGetRecordType(g.get(), &type) == GIF_ERROR) {
            // A file that ends at a record boundary after whole frames lacks only its trailer.
            if (Gif.FrameCount > 0 && reader.pos >= reader.size)
                break;
            Gif = TGifImage{};
            return Fail(Error, "GIF data damaged or truncated");
        }
        switch (type) {
        case IMAGE_DESC_RECORD_TYPE: {
            if (DGifGetImageDesc(g.get()) == GIF_ERROR) {
                Gif = TGifImage{};
                return Fail(Error, "GIF frame header damaged");
            }
            const GifImageDesc& d = g->Image;
            // A 12-bit LZW code stands for at most 4096 pixels, so a frame cannot hold more than
            // about 2731 pixels per byte of the data still unread; larger claims are damage,
            // refused before the frame's memory is taken.
            const int64_t unread = int64_t(reader.size - reader.pos);
            // Example: 1000 unread bytes allow 1000 × 2731 + 4096 = 2,735,096 pixels, so a 2000 x
            // 2000 frame (4,000,000) is refused.
            if (!CodecSizeOk(d.Width, d.Height) || int64_t(d.Width) * d.Height > unread * 2731 + 4096) {
                Gif = TGifImage{};
                return Fail(Error, "GIF frame size out of range");
            }
            // Counts every frame, skipped ones too; framePixels likewise includes skipped frames.
            ++Gif.FrameCount;
            framePixels += int64_t(d.Width) * d.Height;
            if (!FirstFrameOnly || Gif.FrameCount == 1) {
                // Only decoded frames count toward the byte limit, at one index byte per pixel.
                totalBytes += int64_t(d.Width) * d.Height;
                if (totalBytes > CODEC_MAX_GIF_BYTES) {
                    Gif = TGifImage{};
                    return Fail(Error, "GIF too large");
                }
                // The frame's index bytes are taken from the shared budget before Indices is
                // sized.
                if (!Gif.Memory.Grow(int64_t(d.Width) * d.Height)) {
                    Gif = TGifImage{};
                    return Fail(Error, TDecodeBudget::Shared().Abandoned() ? DECODE_ABANDONED_ERROR
                                                                           : CODEC_BUDGET_ERROR);
                }
                TGifFrame f;
                f.Left = d.Left;
                f.Top = d.Top;
                f.Width = d.Width;
                f.Height = d.Height;
                // A frame's own colour table wins over the global one.
                f.Palette = d.ColorMap ? Palette(d.ColorMap) : global;
                if (f.Palette.empty()) {
                    Gif = TGifImage{};
                    return Fail(Error, "GIF has no colour table");
                }
                f.TransparentIndex = gcb.TransparentColor;
                f.Disposal = gcb.DisposalMode;
                f.Delay = gcb.DelayTime;
                f.Indices.resize(size_t(d.Width) * size_t(d.Height));
                // Interlaced rows arrive as rows 0, 8, 16…, then 4, 12…, then 2, 6…, then the odd
                // rows. Each is written at its own place, so Indices end up top to bottom. Example
                // for height 5: pass 0 gives row 0, pass 1 row 4, pass 2 row 2, pass 3 rows 1 and
                // 3.
                static const int offsets[4] = {0, 4, 2, 1};
                static const int jumps[4] = {8, 8, 4, 2};
                const int passes = d.Interlace ? 4 : 1;
                for (int pass = 0; pass < passes; ++pass) {
                    const int start = d.Interlace ? offsets[pass] : 0;
                    const int step = d.Interlace ? jumps[pass] : 1;
                    for (int y = start; y < d.Height; y += step) {
                        // Checked for each row, so that abandoning decodes stops a large frame
                        // promptly.
                        if (TDecodeBudget::Shared().Abandoned()) {
                            Gif = TGifImage{};
                            Error = DECODE_ABANDONED_ERROR;
                            return false;
                        }
                        if (DGifGetLine(g.get(), f.Indices.data() + size_t(y) * size_t(d.Width), d.Width) ==
                            GIF_ERROR) {
                            Gif = TGifImage{};
                            return Fail(Error, "GIF image data damaged or truncated");
                        }
                    }
                }
                Gif.Frames.push_back(std::move(f));
            } else {
                // Frames after the first are only stepped over block by block, without decoding,
                // so they take no memory.
                int codeSize = 0;
                GifByteType* block = nullptr;
                if (DGifGetCode(g.get(), &codeSize, &block) == GIF_ERROR) {
                    Gif = TGifImage{};
                    return Fail(Error, "GIF image data damaged or truncated");
                }
                while (block) {
                    if (DGifGetCodeNext(g.get(), &block) == GIF_ERROR) {
                        Gif = TGifImage{};
                        return Fail(Error, "GIF image data damaged or truncated");
                    }
                }
            }
            gcb = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
            break;
        }
        case EXTENSION_RECORD_TYPE: {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(g.get(), &code, &ext) == GIF_ERROR) {
                Gif = TGifImage{};
                return Fail(Error, "GIF extension damaged");
            }
            bool netscape = false;
            // The first byte is the block length; a control block needs at least 4 data bytes.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4)
                DGifExtensionToGCB(ext[0], ext + 1, &gcb);
            // The loop extension is recognised by its 11-byte application identifier; its count is
            // read from the first later sub-block whose id byte is 1.
            if (code == APPLICATION_EXT_FUNC_CODE && ext && ext[0] == 11 &&
                (std::memcmp(ext + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(ext + 1, "ANIMEXTS1.0", 11) == 0))
                netscape = true;
            // Every sub-block is read so giflib stays at the next record.
            while (ext) {
                if (DGifGetExtensionNext(g.get(), &ext) == GIF_ERROR) {
                    Gif = TGifImage{};
                    return Fail(Error, "GIF extension damaged");
                }
                if (netscape && ext && ext[0] >= 3 && ext[1] == 1) {
                    // Little-endian count; only the first matching sub-block is taken, because
                    // netscape is cleared.
                    Gif.LoopCount = ext[2] | (ext[3] << 8);
                    netscape = false;
                }
            }
            break;
        }
        case TERMINATE_RECORD_TYPE:
            done = true;
            break;
        default:
            break;
        }
    }
    if (Gif.FrameCount == 0) {
        Gif = TGifImage{};
        return Fail(Error, "GIF has no frame");
    }
    // A screen of 0 x 0 takes the first frame's extent.
    if (Gif.Width <= 0 || Gif.Height <= 0) {
        // Example: a first frame at (10, 5) of 20 x 30 gives a 30 x 35 screen.
        Gif.Width = Gif.Frames[0].Left + Gif.Frames[0].Width;
        Gif.Height = Gif.Frames[0].Top + Gif.Frames[0].Height;
    }
    // A large screen far larger than all its frames together is not what the data describes: it
    // is refused before a screen's memory is ever taken.
    const int64_t screen = int64_t(Gif.Width) * Gif.Height;
    // Example: frames totalling 100,000 pixels allow a screen of at most 6,400,000 pixels, so 4000
    // x 4000 (16,000,000, above the 4,194,304 slack) is refused.
    if (screen > CODEC_SIZE_SLACK_PIXELS && screen > framePixels * SCREEN_MAX_PER_FRAME_PIXEL) {
        Gif = TGifImage{};
        return Fail(Error, "GIF screen too large for its frames");
    }
    // Checked last, because the screen size may have come from the first frame.
    if (!CodecSizeOk(Gif.Width, Gif.Height)) {
        Gif = TGifImage{};
        return Fail(Error, "GIF size out of range");
    }
    return true;
}

} // namespace CodecText

// Needs a decoded TGifImage. Out is emptied on failure. The screen's 4 bytes per pixel are
// reserved first and released on return unless Keep takes them.
bool GifFirstFrameOnWhite(const TGifImage& Gif, TBitmap32& Out, TDecodeReservation* Keep)
{
    if (Gif.Frames.empty() || !CodecSizeOk(Gif.Width, Gif.Height)) {
        Out.SetSize(0, 0);
        return false;
    }
    TDecodeReservation memory(int64_t(Gif.Width) * Gif.Height * int64_t(sizeof(TColor32)));
    if (!memory.Held()) {
        Out.SetSize(0, 0);
        return false;
    }
    Out.SetSize(Gif.Width, Gif.Height);
    Out.Clear(clWhite32);
    const TGifFrame& f = Gif.Frames[0];
    // Clips the frame to the screen. Example: screen width 100 and a frame at Left 90 of width 20
    // draws columns 90 to 99.
    const int x0 = std::max(0, f.Left), y0 = std::max(0, f.Top);
    const int x1 = std::min(Gif.Width, f.Left + f.Width), y1 = std::min(Gif.Height, f.Top + f.Height);
    for (int y = y0; y < y1; ++y) {
        const uint8_t* src = f.Indices.data() + size_t(y - f.Top) * size_t(f.Width);
        TColor32* dst = Out.ScanLine(y);
        for (int x = x0; x < x1; ++x) {
            const int i = src[x - f.Left];
            // Transparent pixels leave the white background showing; indices past the palette are
            // drawn black.
            if (i == f.TransparentIndex)
                continue;
            dst[x] = size_t(i) < f.Palette.size() ? f.Palette[size_t(i)] : clBlack32;
        }
    }
    if (Keep)
        *Keep = std::move(memory);
    return true;
}

namespace CodecText {

// Converts to RGBA, quantises to at most 256 colours, redirects every index whose entry is
// translucent to one transparent index, then writes a single frame at the origin. Out is left
// empty on failure.
bool GifEncode(const TBitmap32& Bitmap, std::vector<uint8_t>& Out, std::string& Error)
{
    Out.clear();
    if (Bitmap.Empty())
        return Fail(Error, "Empty bitmap");
    const int w = Bitmap.Width(), h = Bitmap.Height();
    // GIF stores each side in 16 bits.
    if (w > 65535 || h > 65535)
        return Fail(Error, "Picture too large for GIF");
    const size_t n = size_t(w) * size_t(h);
    std::vector<uint8_t> rgba(n * 4);
    for (size_t i = 0; i < n; ++i) {
        const TColor32 c = Bitmap.Bits()[i];
        rgba[i * 4] = RedComponent(c);
        rgba[i * 4 + 1] = GreenComponent(c);
        rgba[i * 4 + 2] = BlueComponent(c);
        // Alpha is reduced to fully clear or fully opaque before quantising, since GIF has only
        // one transparent index.
        rgba[i * 4 + 3] = AlphaComponent(c) < 128 ? 0 : 255;
    }
    std::vector<uint8_t> indices(n);
    std::vector<GifColorType> colors;
    int transparent = -1;
    {
        liq_attr* attr = liq_attr_create();
        if (!attr)
            return Fail(Error, "Out of memory");
        liq_image* img = liq_image_create_rgba(attr, rgba.data(), w, h, 0);
        liq_result* res = nullptr;
        bool ok = img && liq_image_quantize(img, attr, &res) == LIQ_OK;
        if (ok) {
            // Dithering is set on the result before remapping, which is where it applies.
            liq_set_dithering_level(res, 1.0f);
            ok = liq_write_remapped_image(res, img, indices.data(), indices.size()) == LIQ_OK;
        }
        if (ok) {
            const liq_palette* pal = liq_get_palette(res);
            for (unsigned i = 0; i < pal->count; ++i) {
                colors.push_back(GifColorType{pal->entries[i].r, pal->entries[i].g, pal->entries[i].b});
                // The first translucent palette entry becomes the single transparent index.
                if (pal->entries[i].a < 128 && transparent < 0)
                    transparent = int(i);
            }
            // Indices of any other translucent entry are sent to that one index, so every clear
            // pixel stays clear.
            if (transparent >= 0) {
                std::vector<uint8_t> clear(pal->count, 0);
                for (unsigned i = 0; i < pal->count; ++i)
                    clear[i] = pal->entries[i].a < 128;
                for (auto& idx : indices)
                    if (clear[idx])
                        idx = uint8_t(transparent);
            }
        }
        // The libimagequant objects are freed on success and failure alike before returning.
        if (res)
            liq_result_destroy(res);
        if (img)
            liq_image_destroy(img);
        liq_attr_destroy(attr);
        if (!ok || colors.empty())
            return Fail(Error, "Colour quantisation failed");
    }
    // GIF colour tables have a power-of-two size of at least 2; for example, 5 colours give a
    // table of 8, padded with black.
    int mapSize = 2;
    while (mapSize < int(colors.size()))
        mapSize *= 2;
    colors.resize(size_t(mapSize), GifColorType{0, 0, 0});
    ColorMapObject* map = GifMakeMapObject(mapSize, colors.data());
    if (!map)
        return Fail(Error, "Out of memory");

    int err = 0;
    GifFileType* g = EGifOpen(&Out, WriteFn, &err);
    if (!g) {
        GifFreeMapObject(map);
        return Fail(Error, "Cannot start GIF writer");
    }
    // Marks the file as GIF89a, the version that carries the graphics control extension.
    EGifSetGifVersion(g, true);
    bool ok = EGifPutScreenDesc(g, w, h, 8, 0, map) != GIF_ERROR;
    if (ok && transparent >= 0) {
        // Carries only the transparent index; there is no delay or disposal for a still picture.
        GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, transparent};
        GifByteType ext[4];
        const size_t len = EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, int(len), ext) != GIF_ERROR;
    }
    ok = ok && EGifPutImageDesc(g, 0, 0, w, h, false, nullptr) != GIF_ERROR;
    for (int y = 0; ok && y < h; ++y)
        ok = EGifPutLine(g, indices.data() + size_t(y) * size_t(w), w) != GIF_ERROR;
    // Always closed, which writes the trailer and frees g; a failed close also discards the
    // output.
    const bool closed = EGifCloseFile(g, &err) != GIF_ERROR;
    GifFreeMapObject(map);
    if (!ok || !closed) {
        Out.clear();
        return Fail(Error, "GIF write failed");
    }
    return true;
}

} // namespace CodecText

// --- The public faces: the message in a TStatus.

TStatus GifDecode(const uint8_t* Data, size_t Size, bool FirstFrameOnly, TGifImage& Gif)
{
    // This and the wrappers that follow behave like their CodecText versions; the message, or a
    // plain one, becomes the TStatus error.
    std::string error;
    const bool ok = CodecText::GifDecode(Data, Size, FirstFrameOnly, Gif, error);
    return CodecText::Status(ok, error);
}

TStatus GifDecode(TCodecSource& Source, bool FirstFrameOnly, TGifImage& Gif)
{
    std::string error;
    const bool ok = CodecText::GifDecode(Source, FirstFrameOnly, Gif, error);
    return CodecText::Status(ok, error);
}

TStatus GifEncode(const TBitmap32& Bitmap, std::vector<uint8_t>& Out)
{
    std::string error;
    const bool ok = CodecText::GifEncode(Bitmap, Out, error);
    return CodecText::Status(ok, error);
}
