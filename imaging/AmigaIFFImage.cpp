#include "AmigaIFFImage.h"

#include "TBitmap32.h"
#include "TDecodeBudget.h"
#include "TCustomResampler.h"

#include <QFileInfo>
#include <QIODevice>
#include <QString>

#include <algorithm>
#include <array>

namespace {

// Limits that keep a hostile header from asking for absurd memory.
constexpr int64_t MaxFileSize = 256ll << 20;
constexpr int64_t MaxPixels = 1ll << 26; // also after the aspect stretch
constexpr int MaxChunks = 30;
constexpr int MaxPlanes = 32;             // bit planes in the body, the mask plane included
constexpr int64_t MaxBodySlack = 1 << 20; // body bytes a damaged file may lack beyond the 64:1 bound

// Bits of c shifted left by 8 - n, 8 - 2n, ... while the shift is not negative, ORed as a byte.
uint8_t ReplicateBits(uint8_t v, int n)
{
    uint32_t r = 0;
    for (int shift = 8 - n; shift >= 0; shift -= n)
        r |= uint32_t(v) << shift;
    return uint8_t(r);
}

// An n-bit component (0 < n < 8) over the whole byte, its top bits repeated below it, so the largest
// value is 255: 4 bits v give v * 17, 6 bits (v << 2) | (v >> 4).
uint8_t ExpandComponent(uint32_t v, int n)
{
    uint32_t r = (v & ((1u << n) - 1)) << (8 - n);
    for (int shift = n; shift < 8; shift += n)
        r |= r >> shift;
    return uint8_t(r);
}

// SpreadBits[v]: bit 7 - k of v as bit 0 of byte lane k (lane k = the k-th pixel of the byte).
constexpr std::array<uint64_t, 256> MakeSpreadBits()
{
    std::array<uint64_t, 256> t{};
    for (int v = 0; v < 256; ++v)
        for (int k = 0; k < 8; ++k)
            if (v & (0x80 >> k))
                t[size_t(v)] |= uint64_t(1) << (8 * k);
    return t;
}
constexpr std::array<uint64_t, 256> SpreadBits = MakeSpreadBits();

TColor32 ChangeWordColor(uint16_t w)
{
    return Color32(uint8_t(((w >> 8) & 0xF) * 17), uint8_t(((w >> 4) & 0xF) * 17), uint8_t((w & 0xF) * 17));
}

// Snaps the pixel aspect to 1/4, 1/2, 1, 2 or 4.
double SnapRatio(double r)
{
    if (r < 0.25)
        return 0.25;
    if (r <= 0.5)
        return 0.5;
    if (r < 1.5)
        return 1;
    if (r <= 3.5)
        return 2;
    return 4;
}

} // namespace

TAmigaIFFImage::TAmigaIFFImage() = default;
TAmigaIFFImage::~TAmigaIFFImage() = default;

void TAmigaIFFImage::Log(const char* Msg) const
{
    // Sentences say why a load failed; the others ("cmap_bits=") only trace the parse.
    const std::string text = Msg;
    if (!text.empty() && text.back() == '.')
        LastMessage = text;
}

void TAmigaIFFImage::Reset()
{
    ColorBits = ColorCount = 0;
    Palette.fill(0);
    LinePalettes.clear();
    OriginX = OriginY = Planes = Masking = Compression = Pad1 = 0;
    TransparentColor = XAspect = YAspect = PageWidth = PageHeight = 0;
    HasPCHG = IsPBM = HAM = EHB = HiRes = Lace = false;
    Width = Height = 0;
    Pixels.SetSize(0, 0);
    Parsed = false;
    Memory.Reset();
}

TError TAmigaIFFImage::LoadFailure() const
{
    return TError{QString::fromUtf8(LastMessage.empty() ? "IFF data damaged" : LastMessage.c_str()), {}, {}};
}

TStatus TAmigaIFFImage::LoadFromFile(const QString& FileName)
{
    // A file larger than any picture is refused by its size, before a byte of it is read.
    const int64_t size = QFileInfo(FileName).size();
    if (size > MaxFileSize) {
        Data.clear();
        DataSize = 0;
        Log("File too large.");
        return LoadFailure();
    }
    try {
        ReadFileHead(FileName, MaxFileSize + 1, Data);
    } catch (const std::exception& e) {
        // The reader's reason (a missing or unreadable file) is the failure's.
        Data.clear();
        DataSize = 0;
        LastMessage = e.what();
        return LoadFailure();
    }
    DataSize = int64_t(Data.size());
    if (DataSize > MaxFileSize) {
        Log("File too large.");
        Data.clear();
        DataSize = 0;
    }
    return Parse() ? TStatus() : TStatus(LoadFailure());
}

TStatus TAmigaIFFImage::LoadFromStream(QIODevice& Stream)
{
    Data.clear();
    // Read in pieces, so a stream of unknown or huge size costs no more than the cap.
    char piece[65536];
    for (;;) {
        const qint64 n = Stream.read(piece, sizeof piece);
        if (n <= 0)
            break;
        if (int64_t(Data.size()) + n > MaxFileSize) {
            Log("File too large.");
            Data.clear();
            break;
        }
        Data.append(piece, size_t(n));
    }
    DataSize = int64_t(Data.size());
    return Parse() ? TStatus() : TStatus(LoadFailure());
}

void TAmigaIFFImage::ReadCMAP(int64_t Pos, uint32_t Size)
{
    ColorCount = int(Size / 3);
    Palette.fill(0);
    const int entries = std::min(ColorCount, 256);
    for (int i = 0; i < entries; ++i) {
        const uint8_t r = ReadByteAt(Data, Pos);
        const uint8_t g = ReadByteAt(Data, Pos);
        const uint8_t b = ReadByteAt(Data, Pos);
        Palette[size_t(i)] = Color32(r, g, b);
    }
    if (ColorCount > 256)
        return; // refused by Parse
    Log("cmap_length=");
    if (ColorCount > 8 && ColorCount < 16)
        ColorCount = 16;
    else if (ColorCount > 16 && ColorCount < 32)
        ColorCount = 32;
    else if (ColorCount > 32 && ColorCount < 64)
        ColorCount = 64;
    ColorBits = 0;
    while ((1 << ColorBits) < ColorCount)
        ++ColorBits;
    Log("cmap_bits=");
    // A palette written with fewer significant bits (0xF0 for full 4-bit intensity) is spread
    // over the whole byte. One entry has no bits to spread.
    if (ColorBits == 0)
        return;
    const uint32_t low = (1u << ColorBits) - 1;
    bool hasLowBits = false;
    for (int i = 0; i < ColorCount; ++i) {
        const TColor32 c = Palette[size_t(i)];
        if ((RedComponent(c) | GreenComponent(c) | BlueComponent(c)) & low)
            hasLowBits = true;
    }
    if (hasLowBits)
        return;
    Log("* ScaleCMAP()");
    const int shift = 8 - std::min(ColorBits, 8);
    for (int i = 0; i < ColorCount; ++i) {
        const TColor32 c = Palette[size_t(i)];
        Palette[size_t(i)] = Color32(ReplicateBits(uint8_t(RedComponent(c) >> shift), ColorBits),
                                     ReplicateBits(uint8_t(GreenComponent(c) >> shift), ColorBits),
                                     ReplicateBits(uint8_t(BlueComponent(c) >> shift), ColorBits));
    }
}

void TAmigaIFFImage::ApplyCAMG(uint32_t Mode)
{
    HiRes = Mode & 0x8000;
    HAM = Mode & 0x800;
    EHB = Mode & 0x80;
    Lace = Mode & 0x4;
    if (EHB && ColorBits == Planes && ColorBits > 0) {
        --ColorBits;
        ColorCount /= 2;
    }
    if (HAM && Planes - 2 < ColorBits) {
        const int d = ColorBits - Planes + 2;
        ColorBits -= d;
        ColorCount >>= d;
    }
}

void TAmigaIFFImage::ParsePCHG(int64_t Start, uint32_t Size)
{
    int64_t pos = Start + 4; // compression and flags are not looked at
    const int startLine = ReadWordBE(Data, pos);
    const int lineCount = ReadWordBE(Data, pos);
    pos += 12; // ChangedLines, MinReg, MaxReg, MaxChanges, TotalChanges
    LinePalettes.clear();
    LinePalettes.resize(size_t(Height));
    const int words = (lineCount + 31) / 32;
    for (int j = 0; j < words; ++j) {
        const uint32_t mask = ReadDWordBE(Data, pos);
        for (int k = 0; k < 32; ++k) {
            if (!(mask & (0x80000000u >> k)))
                continue;
            const int64_t line = int64_t(startLine) + 32 * j + k;
            if (line < Height && !LinePalettes[size_t(line)])
                LinePalettes[size_t(line)] = std::make_unique<TPaletteObject>();
        }
    }
    const auto setColor = [](TPaletteObject& p, uint16_t w, int group) {
        const int reg = (w >> 12) + group;
        if (reg > 255)
            return;
        p.First = p.First < 0 ? reg : std::min(p.First, reg);
        p.Last = std::max(p.Last, reg);
        p.Colors[size_t(reg)] = ChangeWordColor(w);
    };
    for (int y = 0; y < Height && pos - Start < int64_t(Size); ++y) {
        TPaletteObject* p = LinePalettes[size_t(y)].get();
        if (!p)
            continue;
        const int count16 = ReadByteAt(Data, pos);
        const int count32 = ReadByteAt(Data, pos);
        for (int i = 0; i < count16; ++i)
            setColor(*p, ReadWordBE(Data, pos), 0);
        for (int i = 0; i < count32; ++i)
            setColor(*p, ReadWordBE(Data, pos), 16);
    }
}

bool TAmigaIFFImage::UnpackBody(int64_t Start, uint32_t Size)
{
    const int bodyPlanes = IsPBM ? 1 : Planes + (Masking == 1 ? 1 : 0);
    int64_t rowBytes = (int64_t(Width) + 15) / 16 * 2;
    if (IsPBM)
        rowBytes *= 8;
    const int64_t bufferSize = int64_t(Height) * rowBytes * bodyPlanes;
    std::vector<uint8_t> buffer(size_t(bufferSize), 0);
    Pixels.SetSize(Width, Height);

    // The body ends at its declared size or at the end of the data, whichever comes first.
    const int64_t bodyEnd = std::min(Start + int64_t(Size), DataSize + 1);
    const auto byteAt = [&](int64_t p) { return uint8_t(Data[size_t(p - 1)]); };
    int64_t pos = Start;
    int64_t out = 0;
    if (Compression == 0) {
        const int64_t n = std::max<int64_t>(0, std::min(bodyEnd - pos, bufferSize));
        for (int64_t i = 0; i < n; ++i)
            buffer[size_t(i)] = byteAt(pos + i);
    } else {
        while (pos < bodyEnd && out < bufferSize) {
            const int n = int8_t(byteAt(pos++));
            if (n >= 0) {
                for (int i = 0; i <= n && pos < bodyEnd && out < bufferSize; ++i)
                    buffer[size_t(out++)] = byteAt(pos++);
            } else if (n != -128) {
                if (pos >= bodyEnd)
                    break;
                const uint8_t v = byteAt(pos++);
                for (int i = 0; i < -n + 1 && out < bufferSize; ++i)
                    buffer[size_t(out++)] = v;
            }
        }
    }

    for (int y = 0; y < Height; ++y) {
        if (TDecodeBudget::Shared().Abandoned())
            return false;
        uint32_t* line = Pixels.ScanLine(y);
        std::fill(line, line + Width, 0u);
        if (IsPBM) {
            const uint8_t* row = buffer.data() + size_t(y) * size_t(rowBytes);
            for (int x = 0; x < Width; ++x)
                line[x] = row[x];
            continue;
        }
        // Eight planes at a time: each plane byte spreads its bits over eight byte lanes (one
        // lane per pixel), so a lane collects that pixel's eight bits of the group.
        for (int group = 0; group < bodyPlanes; group += 8) {
            const int groupPlanes = std::min(8, bodyPlanes - group);
            for (int64_t b = 0; b < rowBytes; ++b) {
                uint64_t lanes = 0;
                for (int p = 0; p < groupPlanes; ++p) {
                    const size_t at =
                        (size_t(y) * size_t(bodyPlanes) + size_t(group + p)) * size_t(rowBytes) + size_t(b);
                    lanes |= SpreadBits[buffer[at]] << p;
                }
                if (!lanes)
                    continue;
                const int64_t x0 = 8 * b;
                const int n = int(std::min<int64_t>(8, Width - x0));
                for (int k = 0; k < n; ++k)
                    line[x0 + k] |= uint32_t((lanes >> (8 * k)) & 0xFF) << group;
            }
        }
    }
    return true;
}

bool TAmigaIFFImage::Parse()
{
    Reset();
    DataSize = int64_t(Data.size());
    TByteString id;
    int64_t pos = 1;
    ReadCountedString(Data, pos, 4, 0, id);
    if (id != "FORM") {
        Log("Not a valid IFF file.");
        return false;
    }
    if (int64_t(ReadDWordBE(Data, pos)) + 8 != DataSize)
        Log("Invalid filesize in IFF header.");
    ReadCountedString(Data, pos, 4, 0, id);
    while (!id.empty() && id.back() == ' ')
        id.pop_back();
    IsPBM = id == "PBM";
    if (!IsPBM && id != "ILBM") {
        Log("Not an image file.");
        return false;
    }

    bool haveBMHD = false;
    bool cmapTooLarge = false;
    int64_t bodyStart = 0;
    uint32_t bodySize = 0;
    bool haveBody = false;
    for (int chunks = 0; chunks < MaxChunks && !haveBody && pos <= DataSize; ++chunks) {
        if ((pos - 1) & 1)
            ++pos;
        ReadCountedString(Data, pos, 4, 0, id);
        const uint32_t size = ReadDWordBE(Data, pos);
        const int64_t start = pos;
        // Every chunk is left by its declared size, so a longer or shorter chunk than its
        // fields keeps the next chunk header in place.
        const int64_t next = start + int64_t(size) + (size & 1);
        if (id == "BMHD") {
            if (size < 20) {
                Log("Invalid BMHD.");
                return false;
            }
            haveBMHD = true;
            int64_t p = start;
            Width = ReadWordBE(Data, p);
            Height = ReadWordBE(Data, p);
            OriginX = ReadWordBE(Data, p);
            OriginY = ReadWordBE(Data, p);
            Planes = ReadByteAt(Data, p);
            Masking = ReadByteAt(Data, p);
            Compression = ReadByteAt(Data, p);
            Pad1 = ReadByteAt(Data, p);
            TransparentColor = ReadWordBE(Data, p);
            XAspect = ReadByteAt(Data, p);
            YAspect = ReadByteAt(Data, p);
            PageWidth = ReadWordBE(Data, p);
            PageHeight = ReadWordBE(Data, p);
        } else if (id == "CMAP") {
            ReadCMAP(start, size);
            cmapTooLarge = size / 3 > 256;
        } else if (id == "CAMG") {
            int64_t p = start;
            ApplyCAMG(ReadDWordBE(Data, p));
        } else if (id == "PCHG") {
            HasPCHG = true;
            ParsePCHG(start, size);
        } else if (id == "BODY") {
            haveBody = true;
            bodyStart = start;
            bodySize = size;
        }
        pos = next;
    }

    if (!haveBody) {
        Log("No BODY chunk.");
        return false;
    }
    if (!haveBMHD || Width < 1 || Height < 1) {
        Log("Invalid size");
        return false;
    }
    if (cmapTooLarge) {
        Log("CMAP with more than 256 entries.");
        return false;
    }
    if (Masking & 1)
        Log("stencil=1");
    if (IsPBM) {
        Planes = 1;
    } else if (Planes < 1 || Planes + (Masking == 1 ? 1 : 0) > MaxPlanes) {
        Log("Invalid number of planes.");
        return false;
    }
    if (HAM && (IsPBM || Planes < 5 || Planes > 8)) {
        Log("Invalid HAM picture.");
        return false;
    }
    // Everything but true colour takes its colours from the palette.
    if (Planes != 24 && ColorCount < 1) {
        Log("No palette.");
        return false;
    }
    if (HasPCHG && LinePalettes.size() != size_t(Height))
        LinePalettes.resize(size_t(Height));

    int64_t outW = Width, outH = Height;
    const double ratio = AspectRatio();
    if (ratio > 1)
        outW = int64_t(Width * ratio);
    else if (ratio < 1)
        outH = int64_t(Height / ratio);
    if (int64_t(Width) * Height > MaxPixels || outW * outH > MaxPixels) {
        Log("Picture too large.");
        return false;
    }

    // ByteRun1 turns two bytes into at most 128: a body far shorter than that needs is no
    // picture, and would only make a tiny file claim a huge amount of memory.
    {
        const int bodyPlanes = IsPBM ? 1 : Planes + (Masking == 1 ? 1 : 0);
        const int64_t rowBytes = (int64_t(Width) + 15) / 16 * 2 * (IsPBM ? 8 : 1);
        const int64_t needed = int64_t(Height) * rowBytes * bodyPlanes;
        const int64_t available = std::max<int64_t>(0, std::min<int64_t>(bodySize, DataSize + 1 - bodyStart));
        if (needed > available * 64 + MaxBodySlack) {
            Log("BODY too short for the picture.");
            return false;
        }
        // The unpacked planes, the pixel values, and the rendered and stretched bitmaps, all
        // from the shared decode budget before any of them is taken.
        Memory.Reset();
        Memory = TDecodeReservation(needed + int64_t(Width) * Height * 8 + outW * outH * 4);
        if (!Memory.Held()) {
            Log("Picture too large for the decode memory budget.");
            return false;
        }
    }
    try {
        if (!UnpackBody(bodyStart, bodySize)) {
            Log("Decode abandoned.");
            Pixels.SetSize(0, 0);
            return false;
        }
    } catch (const std::bad_alloc&) {
        Log("Out of memory.");
        Pixels.SetSize(0, 0);
        return false;
    }
    Parsed = true;
    return true;
}

double TAmigaIFFImage::AspectRatio() const
{
    // An aspect of 0 on either side carries no information (and would stretch 4 times).
    double r = (YAspect == 0 || XAspect == 0) ? 1.0 : SnapRatio(double(XAspect) / YAspect);
    if (r == 1.0 && Lace && !HiRes)
        r = 2.0;
    return r;
}

TColor32 TAmigaIFFImage::GetColor(uint32_t Value, TColor32 Previous) const
{
    if (HAM && Planes >= 3 && Planes <= 8) {
        // The mask plane is no colour information.
        Value &= (1u << Planes) - 1;
        const uint32_t m = (Value >> (Planes - 2)) & 3;
        // The data bits are the component's top bits; the low bits repeat them, so that full
        // intensity is 255 and not 240 (HAM6) or 252 (HAM8).
        const uint8_t d = ExpandComponent(Value, Planes - 2);
        switch (m) {
        case 0:
            return Palette[Value];
        case 1:
            return (Previous & 0xFFFFFF00u) | d;
        case 2:
            return (Previous & 0xFF00FFFFu) | (uint32_t(d) << 16);
        default:
            return (Previous & 0xFFFF00FFu) | (uint32_t(d) << 8);
        }
    }
    if (Value < uint32_t(ColorCount))
        return Palette[Value];
    if (EHB && ColorCount > 0) {
        if (!IsPBM && Planes < 32)
            Value &= (1u << Planes) - 1; // the mask plane is no colour information
        const TColor32 c = Palette[Value % uint32_t(ColorCount)];
        return Color32(RedComponent(c) >> 1, GreenComponent(c) >> 1, BlueComponent(c) >> 1, AlphaComponent(c));
    }
    if (Value - uint32_t(ColorCount) < uint32_t(ColorCount))
        return Palette[Value - uint32_t(ColorCount)];
    return Previous;
}

void TAmigaIFFImage::ApplyLinePalette(int y)
{
    if (y < 0 || size_t(y) >= LinePalettes.size() || !LinePalettes[size_t(y)])
        return;
    const TPaletteObject& p = *LinePalettes[size_t(y)];
    if (p.First < 0 || p.First > 255 || p.Last < p.First || p.Last > 255)
        return;
    for (int i = p.First; i <= p.Last; ++i)
        if (p.Colors[size_t(i)] != 0)
            Palette[size_t(i)] = p.Colors[size_t(i)];
}

void TAmigaIFFImage::Render(std::unique_ptr<TBitmap32>& Bitmap)
{
    if (!Bitmap)
        Bitmap = std::make_unique<TBitmap32>();
    if (!Parsed) {
        Bitmap->SetSize(0, 0);
        return;
    }
    Bitmap->SetSize(Width, Height);
    if (Planes == 24) {
        for (int y = 0; y < Height; ++y) {
            const uint32_t* values = Pixels.ScanLine(y);
            TColor32* out = Bitmap->ScanLine(y);
            for (int x = 0; x < Width; ++x) {
                const uint32_t v = values[x];
                out[x] = Color32(uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16));
            }
        }
    } else {
        // Line palette changes act on a copy, so rendering twice gives the same picture.
        const auto savedPalette = Palette;
        for (int y = 0; y < Height; ++y) {
            if (TDecodeBudget::Shared().Abandoned()) {
                Palette = savedPalette;
                Bitmap->SetSize(0, 0);
                return;
            }
            if (HasPCHG)
                ApplyLinePalette(y);
            const uint32_t* values = Pixels.ScanLine(y);
            TColor32* out = Bitmap->ScanLine(y);
            TColor32 previous = Palette[0];
            for (int x = 0; x < Width; ++x) {
                previous = GetColor(values[x], previous);
                out[x] = previous;
            }
        }
        Palette = savedPalette;
    }

    const double ratio = AspectRatio();
    if (ratio == 1.0)
        return;
    Log("Final ratio: ");
    const int newW = ratio > 1 ? int(Width * ratio) : Width;
    const int newH = ratio < 1 ? int(Height / ratio) : Height;
    auto stretched = std::make_unique<TBitmap32>(newW, newH);
    // Whole pixels are repeated: the nearest-pixel sampler of a bitmap without a resampler.
    Bitmap->SetResampler(nullptr);
    stretched->StretchDraw(stretched->BoundsRect(), *Bitmap);
    Bitmap = std::move(stretched);
}

std::unique_ptr<TBitmap32> TAmigaIFFImage::GetBitmap()
{
    if (!Parsed)
        return nullptr;
    std::unique_ptr<TBitmap32> bitmap;
    Render(bitmap);
    return bitmap;
}

std::unique_ptr<TBitmap32> LoadIFFBitmap(const QString& FileName)
{
    TAmigaIFFImage image;
    if (!image.LoadFromFile(FileName))
        return nullptr;
    return image.GetBitmap();
}
