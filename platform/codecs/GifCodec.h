// GIF through giflib: the raw frames (rectangle, palette, transparency, disposal, delay) and the
// loop count for playback, the first frame composited on opaque white for still loading, and
// writing one frame with a palette made by libimagequant.
#pragma once
#include "vdError.h"

#include "TColor32.h"
#include "TDecodeReservation.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TBitmap32;
class TCodecSource;

// One frame as stored: Indices are Width x Height palette indices of the frame's rectangle,
// which lies inside the logical screen.
struct TGifFrame {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Indices;
    // The frame's own colour table, or the global one (opaque colours).
    std::vector<TColor32> Palette;
    // -1 for none.
    int TransparentIndex = -1;
    // 0 unspecified, 1 leave, 2 restore to background, 3 restore to previous.
    int Disposal = 0;
    // Hundredths of a second.
    int Delay = 0;
};

struct TGifImage {
    int Width = 0;
    int Height = 0;
    int BackgroundIndex = 0;
    // -1 when the file has no loop extension, 0 for endless, else the repeat count.
    int LoopCount = -1;
    // Number of frames in the file (also when only the first one was decoded).
    int FrameCount = 0;
    std::vector<TGifFrame> Frames;
    // The frames' bytes, held from the shared decode budget while the frames live.
    TDecodeReservation Memory;
};

// Reads the GIF. FirstFrameOnly decodes the first frame and only counts the rest. A logical
// screen above 4 megapixels and 64 times all frames together is refused, and so are frames the
// decode budget cannot hold.
[[nodiscard]] TStatus GifDecode(const uint8_t* Data, size_t Size, bool FirstFrameOnly, TGifImage& Gif);
// The same from any source: a file is read in pieces as giflib asks, never whole;
// DECODE_ABANDONED_ERROR when decodes were abandoned.
[[nodiscard]] TStatus GifDecode(TCodecSource& Source, bool FirstFrameOnly, TGifImage& Gif);
// The first frame drawn on an opaque white screen; every pixel opaque. False when the decode
// budget cannot hold the screen; with Keep, its reservation passes to the caller on success.
[[nodiscard]] bool GifFirstFrameOnWhite(const TGifImage& Gif, TBitmap32& Out, TDecodeReservation* Keep = nullptr);
// One frame, at most 256 colours chosen by libimagequant; pixels with alpha below 128 become the
// transparent colour.
[[nodiscard]] TStatus GifEncode(const TBitmap32& Bitmap, std::vector<uint8_t>& Out);
