// Randomly damaged files of every readable format: a decoder either fails with an empty bitmap
// and its reason or gives a picture within the size bounds; it never crashes or reads outside its
// data (run under AddressSanitizer to see the latter).
#include "../platform/codecs/CodecStatus.h"
#include "ImageFiles.h"

#include "BmpCodec.h"
#include "GifCodec.h"
#include "JpegCodec.h"
#include "PngCodec.h"
#include "TBitmap32.h"
#include "TiffCodec.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TBitmap32 Sample()
{
    // Each channel stays below 256 without wrapping: red reaches 36 × 6 = 216, green 22 × 9 = 198,
    // blue at most 63 × 4 = 252 and alpha 200 + 36 = 236.
    TBitmap32 b(37, 23);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x * 6), uint8_t(y * 9), uint8_t((x ^ y) * 4), uint8_t(200 + x)));
    return b;
}

// Wraps the PNG in an ICO container: a 6-byte header (reserved 0, type 1, one image), then one
// 16-byte directory entry for a 37×23, 32-bit image whose data is the whole PNG.
std::vector<uint8_t> IconOf(const std::vector<uint8_t>& png)
{
    std::vector<uint8_t> ico = {0, 0, 1, 0, 1, 0, 37, 23, 0, 0, 1, 0, 32, 0};
    // The offset is 22 because the PNG starts right after the 6-byte header and the 16-byte entry.
    const uint32_t size = uint32_t(png.size()), offset = 22;
    // Both the size and the offset are written as little-endian 32-bit values, low byte first.
    for (int i = 0; i < 4; ++i)
        ico.push_back(uint8_t(size >> (8 * i)));
    for (int i = 0; i < 4; ++i)
        ico.push_back(uint8_t(offset >> (8 * i)));
    ico.insert(ico.end(), png.begin(), png.end());
    return ico;
}

TEST(DamagedInput, NeverCrashesNeverGarbageSizes)
{
    const TBitmap32 src = Sample();
    std::string error;
    std::vector<std::pair<const char*, std::vector<uint8_t>>> samples;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(BmpEncode(src, bytes));
    samples.emplace_back("bmp", bytes);
    ASSERT_TRUE(PngEncode(src, bytes).Ok());
    samples.emplace_back("png", bytes);
    // Built from the PNG bytes now in the buffer, before the TIFF encode reuses it.
    samples.emplace_back("ico", IconOf(bytes));
    ASSERT_TRUE(TiffEncode(src, bytes).Ok());
    samples.emplace_back("tiff", bytes);
    ASSERT_TRUE(GifEncode(src, bytes).Ok());
    samples.emplace_back("gif", bytes);
    ASSERT_TRUE(Took(JpegEncode(src, 80, bytes), error));
    samples.emplace_back("jpeg", bytes);

    // A fixed seed gives the same damage on every run, so any failing round can be repeated.
    std::mt19937 rng(20261212);
    for (const auto& [name, good] : samples) {
        TBitmap32 out;
        // The undamaged sample must decode, so a later failure comes from the damage and not from
        // the encoder.
        ASSERT_TRUE(DecodeImageBytes(good.data(), good.size(), out)) << name;
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> bad = good;
            // Between 1 and 8 edits per round.
            const int edits = 1 + int(rng() % 8);
            for (int e = 0; e < edits; ++e) {
                const size_t at = rng() % bad.size();
                switch (rng() % 3) {
                case 0:
                    bad[at] = uint8_t(rng());
                    break;
                case 1:
                    bad[at] ^= uint8_t(1u << (rng() % 8));
                    break;
                default:
                    // A cut keeps at least one byte, so the next rng() % bad.size() never divides
                    // by zero.
                    bad.resize(std::max<size_t>(1, at));
                    break;
                }
            }
            // Starts non-empty, so a failing decoder must clear it for the check below to pass.
            TBitmap32 result(2, 2);
            const TStatus decoded = DecodeImageBytes(bad.data(), bad.size(), result);
            if (decoded) {
                EXPECT_FALSE(result.Empty()) << name << " round " << round;
                // At most 2^28 pixels, multiplied in 64 bits so a huge width times height cannot
                // overflow int.
                EXPECT_LE(int64_t(result.Width()) * result.Height(), int64_t(1) << 28) << name;
            } else {
                EXPECT_TRUE(result.Empty()) << name << " round " << round;
                // Every failure says what went wrong.
                EXPECT_FALSE(decoded.Error().Message.isEmpty()) << name << " round " << round;
            }
        }
    }
}

} // namespace
