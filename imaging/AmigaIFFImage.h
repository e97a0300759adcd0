// TAmigaIFFImage: decoder of Amiga / Deluxe Paint pictures, IFF FORM files of type ILBM (bit planes)
// and PBM (chunky), raw or ByteRun1, palettes up to 256 colours, HAM6/HAM8, extra half-brite,
// 24-plane true colour, per-line palette changes (PCHG), mask plane and non-square pixels.
// The whole file is parsed in memory into a map of pixel values, then rendered into a TBitmap32.
// Reads only; malformed input gives False (or a null bitmap), never a partial or garbage image.
#pragma once
#include "vdError.h"
#include "TCardinalMap.h"
#include "TColor32.h"
#include "ByteReaders.h"
#include "TDecodeReservation.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QIODevice;
class QString;
class TBitmap32;

// Palette changes of one picture line: Colors[i] != 0 replaces register i from this line on.
struct TPaletteObject {
    std::array<TColor32, 256> Colors{};
    int First = -1;
    int Last = -1;
};

class TAmigaIFFImage {
public:
    TAmigaIFFImage();
    ~TAmigaIFFImage();
    TAmigaIFFImage(const TAmigaIFFImage&) = delete;
    TAmigaIFFImage& operator=(const TAmigaIFFImage&) = delete;

    // Reads the whole file, then Parse; a failure's message is the reader's or the parser's
    // reason (LastMessage).
    [[nodiscard]] TStatus LoadFromFile(const QString& FileName);
    // Reads the rest of the stream from its current position, then Parse; fails as LoadFromFile.
    [[nodiscard]] TStatus LoadFromStream(QIODevice& Stream);
    // Decodes Data from scratch (header, chunks, body) into Pixels.
    [[nodiscard]] bool Parse();
    // Pixel values to colours, then the aspect correction. A null Bitmap is created.
    void Render(std::unique_ptr<TBitmap32>& Bitmap);
    // Render into a new bitmap; null when nothing was parsed.
    [[nodiscard]] std::unique_ptr<TBitmap32> GetBitmap();
    // The colour of one pixel value; Previous is the colour of the pixel to its left.
    [[nodiscard]] TColor32 GetColor(uint32_t Value, TColor32 Previous) const;
    // Diagnostic sink: keeps the last sentence (why a load failed) in LastMessage.
    void Log(const char* Msg) const;
    mutable std::string LastMessage;
    // The failure LastMessage describes.
    [[nodiscard]] TError LoadFailure() const;

    int ColorBits = 0;
    int ColorCount = 0;
    std::array<TColor32, 256> Palette{};
    std::vector<std::unique_ptr<TPaletteObject>> LinePalettes;
    int OriginX = 0, OriginY = 0, Planes = 0, Masking = 0, Compression = 0, Pad1 = 0;
    int TransparentColor = 0, XAspect = 0, YAspect = 0, PageWidth = 0, PageHeight = 0;
    bool HasPCHG = false, IsPBM = false, HAM = false, EHB = false, HiRes = false, Lace = false;
    TByteString Data;
    int64_t DataSize = 0;
    int Width = 0;
    int Height = 0;
    // One value per pixel (Width x Height); empty until Parse succeeds.
    TCardinalMap Pixels;

private:
    bool Parsed = false;
    // What decoding and rendering this picture take, held from the shared decode budget.
    TDecodeReservation Memory;
    void ReadCMAP(int64_t Pos, uint32_t Size);
    void ApplyCAMG(uint32_t Mode);
    void ParsePCHG(int64_t Start, uint32_t Size);
    void ApplyLinePalette(int y);
    bool UnpackBody(int64_t Start, uint32_t Size);
    double AspectRatio() const;
    void Reset();
};

// Decodes an IFF picture file; null when it cannot be decoded.
[[nodiscard]] std::unique_ptr<TBitmap32> LoadIFFBitmap(const QString& FileName);
