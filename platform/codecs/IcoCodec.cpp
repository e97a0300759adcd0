/*
 * Reads an icon or cursor file, type 1 or 2. It picks the largest directory entry whose data range
 * lies inside the buffer and passes those bytes to the PNG reader when they start with the PNG
 * signature, or else to the icon DIB reader. That reader's bounds, budget, alpha and reservation
 * handling apply unchanged.
 */
#include "IcoCodec.h"
#include "CodecText.h"

#include "BmpCodec.h"
#include "PngCodec.h"
#include "TBitmap32.h"

#include <algorithm>

namespace {
// Little-endian reads; callers check that the bytes lie inside Data.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
} // namespace

namespace CodecText {

bool IcoDecode(const uint8_t* Data, size_t Size, TBitmap32& Out, bool& HasAlpha, std::string& Error,
               TDecodeReservation* Keep)
{
    HasAlpha = false;
    Out.SetSize(0, 0);
    // The 6-byte header: a zero reserved word, the type, then the entry count.
    if (!Data || Size < 6 || Le16(Data) != 0 || (Le16(Data + 2) != 1 && Le16(Data + 2) != 2)) {
        Error = "Not an icon file";
        return false;
    }
    const int count = Le16(Data + 4);
    // Each entry is 16 bytes after the header; the whole directory must fit.
    if (count == 0 || 6 + size_t(count) * 16 > Size) {
        Error = "Icon directory truncated";
        return false;
    }
    // The largest entry; among equal sizes the deepest colour.
    int best = -1;
    int64_t bestArea = -1;
    int bestBits = -1;
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = Data + 6 + size_t(i) * 16;
        // A stored 0 means 256, so a 256 x 256 entry (area 65536) beats a 48 x 48 one.
        const int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
        const int bits = Le16(e + 6);
        const uint32_t bytes = Le32(e + 8), offset = Le32(e + 12);
        // Entries whose data fall outside the buffer are skipped instead of failing the file.
        if (offset >= Size || bytes == 0 || uint64_t(offset) + bytes > Size)
            continue;
        const int64_t area = int64_t(w) * h;
        // Ties in area go to more bits per pixel; on a full tie the earlier entry stays.
        if (area > bestArea || (area == bestArea && bits > bestBits)) {
            best = i;
            bestArea = area;
            bestBits = bits;
        }
    }
    if (best < 0) {
        Error = "Icon has no readable entry";
        return false;
    }
    const uint8_t* e = Data + 6 + size_t(best) * 16;
    const uint8_t* img = Data + Le32(e + 12);
    const size_t len = Le32(e + 8);
    static const uint8_t pngSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (len >= 8 && std::equal(pngSig, pngSig + 8, img))
        return PngDecode(img, len, Out, HasAlpha, Error, Keep);
    return BmpDecodeIconDib(img, len, Out, HasAlpha, Error, Keep);
}

} // namespace CodecText

// --- The public face: the message in a TStatus.

TStatus IcoDecode(const uint8_t* Data, size_t Size, TBitmap32& Out, bool& HasAlpha, TDecodeReservation* Keep)
{
    std::string error;
    const bool ok = CodecText::IcoDecode(Data, Size, Out, HasAlpha, error, Keep);
    return CodecText::Status(ok, error);
}
