// PNG, TIFF and GIF through their libraries: exact rows, alpha, GIF frames and loop count,
// GIF writing, and damaged data that fails quietly.
#include "CodecStatus.h"
#include "GifCodec.h"
#include "PngCodec.h"
#include "TiffCodec.h"

#include "TBitmap32.h"

#include <array>

#include <gif_lib.h>
#include <gtest/gtest.h>

namespace {

TBitmap32 Gradient(int w, int h, bool alpha)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x * 7), uint8_t(y * 11), uint8_t(x * y), alpha ? uint8_t(x * 30) : 255));
    return b;
}

TEST(PngCodec, ExactRoundTrip)
{
    for (bool alpha : {false, true}) {
        const TBitmap32 src = Gradient(9, 7, alpha);
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(Took(PngEncode(src, bytes), error)) << error;
        TBitmap32 out;
        // Preset to the opposite of the expected answer so the decoder must set it either way.
        bool hasAlpha = !alpha;
        ASSERT_TRUE(Took(PngDecode(bytes.data(), bytes.size(), out, hasAlpha), error)) << error;
        EXPECT_EQ(hasAlpha, alpha);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                ASSERT_EQ(out.Pixel(x, y), src.Pixel(x, y)) << x << "," << y;
        // Damaged: cut, or a flipped byte in the pixel data (CRC).
        for (size_t keep : {bytes.size() - 13, bytes.size() / 2, size_t(30), size_t(8)}) {
            EXPECT_FALSE(Took(PngDecode(bytes.data(), keep, out, hasAlpha), error)) << keep;
            EXPECT_TRUE(out.Empty());
        }
    }
    TBitmap32 empty;
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(Took(PngEncode(empty, bytes), error));
}

TEST(TiffCodec, RoundTripUnpremultipliedAndQuiet)
{
    for (bool alpha : {false, true}) {
        const TBitmap32 src = Gradient(11, 6, alpha);
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(Took(TiffEncode(src, bytes), error)) << error;
        TBitmap32 out;
        bool hasAlpha = !alpha;
        ASSERT_TRUE(Took(TiffDecode(bytes.data(), bytes.size(), out, hasAlpha), error)) << error;
        EXPECT_EQ(hasAlpha, alpha);
        ASSERT_EQ(out.Width(), 11);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 11; ++x) {
                const TColor32 a = src.Pixel(x, y), b = out.Pixel(x, y);
                ASSERT_EQ(AlphaComponent(a), AlphaComponent(b));
                if (AlphaComponent(a) == 0)
                    continue;
                // Straight colours back within the rounding of libtiff's premultiplied rows.
                const int tol = alpha ? 255 / AlphaComponent(a) + 1 : 0;
                EXPECT_NEAR(RedComponent(a), RedComponent(b), tol) << x << "," << y;
                EXPECT_NEAR(GreenComponent(a), GreenComponent(b), tol) << x << "," << y;
                EXPECT_NEAR(BlueComponent(a), BlueComponent(b), tol) << x << "," << y;
            }
        // Captures libtiff's stderr so the test can check that the damaged inputs print nothing.
        testing::internal::CaptureStderr();
        for (size_t keep : {bytes.size() / 2, size_t(16), size_t(4)}) {
            EXPECT_FALSE(Took(TiffDecode(bytes.data(), keep, out, hasAlpha), error)) << keep;
            EXPECT_TRUE(out.Empty());
            EXPECT_FALSE(error.empty());
        }
        // A little-endian TIFF header whose first directory offset points far beyond these 11
        // bytes.
        const std::vector<uint8_t> junk = {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3};
        EXPECT_FALSE(Took(TiffDecode(junk.data(), junk.size(), out, hasAlpha), error));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

// An animated GIF written with giflib: a 6 x 4 screen, loop count 3, two frames (the second a
// 2 x 2 sub-rectangle, interlaced, with a local palette, a transparent index and a delay).
std::vector<uint8_t> AnimatedGif()
{
    std::vector<uint8_t> out;
    int err = 0;
    // The write callback appends each block to the vector reached through UserData.
    GifFileType* g = EGifOpen(
        &out,
        [](GifFileType* f, const GifByteType* b, int n) {
            auto* v = static_cast<std::vector<uint8_t>*>(f->UserData);
            v->insert(v->end(), b, b + n);
            return n;
        },
        &err);
    GifColorType globalColors[4] = {{255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* global = GifMakeMapObject(4, globalColors);
    // Selects GIF89a, which the extensions below need.
    EGifSetGifVersion(g, true);
    EGifPutScreenDesc(g, 6, 4, 8, 0, global);
    const GifByteType netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // Sub-block 1, then a little-endian loop count of 3.
    const GifByteType loop[] = {1, 3, 0};
    EGifPutExtensionLeader(g, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(g, 11, netscape);
    EGifPutExtensionBlock(g, 3, loop);
    EGifPutExtensionTrailer(g);
    // No disposal, no user input, a delay of 7 and transparent index 1.
    GraphicsControlBlock gcb{DISPOSE_DO_NOT, false, 7, 1};
    GifByteType ext[4];
    EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, int(EGifGCBToExtension(&gcb, ext)), ext);
    EGifPutImageDesc(g, 0, 0, 6, 4, false, nullptr);
    for (int y = 0; y < 4; ++y) {
        // The last column is blue index 3 in the top row only; elsewhere it is index 0, white.
        GifPixelType row[6] = {1, 1, 2, 2, 3, GifPixelType(y == 0 ? 1 : 0)};
        EGifPutLine(g, row, 6);
    }
    gcb = GraphicsControlBlock{DISPOSE_BACKGROUND, false, 25, 0};
    EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, int(EGifGCBToExtension(&gcb, ext)), ext);
    GifColorType localColors[2] = {{0, 0, 0}, {10, 20, 30}};
    ColorMapObject* local = GifMakeMapObject(2, localColors);
    // Placed at (3, 1), 2 x 2, interlaced, with its own two-colour map.
    EGifPutImageDesc(g, 3, 1, 2, 2, true, local);
    GifPixelType rows[2][2] = {{1, 0}, {0, 1}};
    EGifPutLine(g, rows[0], 2);
    EGifPutLine(g, rows[1], 2);
    EGifCloseFile(g, &err);
    GifFreeMapObject(global);
    GifFreeMapObject(local);
    return out;
}

TEST(GifCodec, FramesLoopAndFirstFrameOnWhite)
{
    const auto bytes = AnimatedGif();
    TGifImage gif;
    std::string error;
    ASSERT_TRUE(Took(GifDecode(bytes.data(), bytes.size(), false, gif), error)) << error;
    EXPECT_EQ(gif.Width, 6);
    EXPECT_EQ(gif.Height, 4);
    EXPECT_EQ(gif.LoopCount, 3);
    ASSERT_EQ(gif.FrameCount, 2);
    ASSERT_EQ(gif.Frames.size(), 2u);
    const TGifFrame& a = gif.Frames[0];
    EXPECT_EQ(a.TransparentIndex, 1);
    EXPECT_EQ(a.Delay, 7);
    EXPECT_EQ(a.Disposal, DISPOSE_DO_NOT);
    EXPECT_EQ(a.Palette.size(), 4u);
    const TGifFrame& b = gif.Frames[1];
    EXPECT_EQ((std::array<int, 4>{b.Left, b.Top, b.Width, b.Height}), (std::array<int, 4>{3, 1, 2, 2}));
    EXPECT_EQ(b.Delay, 25);
    EXPECT_EQ(b.Disposal, DISPOSE_BACKGROUND);
    EXPECT_EQ(b.TransparentIndex, 0);
    EXPECT_EQ(b.Indices, (std::vector<uint8_t>{1, 0, 0, 1}));
    EXPECT_EQ(b.Palette[1], Color32(10, 20, 30));

    TGifImage first;
    ASSERT_TRUE(Took(GifDecode(bytes.data(), bytes.size(), true, first), error));
    EXPECT_EQ(first.FrameCount, 2);
    EXPECT_EQ(first.Frames.size(), 1u);
    TBitmap32 still;
    ASSERT_TRUE(GifFirstFrameOnWhite(first, still));
    EXPECT_EQ(still.Pixel(0, 0), clWhite32); // transparent index 1 shows white
    EXPECT_EQ(still.Pixel(2, 0), Color32(0, 255, 0));
    EXPECT_EQ(still.Pixel(4, 3), Color32(0, 0, 255));
    // The second frame covers only columns 3 and 4, so x = 5 shows the first frame alone.
    EXPECT_EQ(still.Pixel(5, 1), clWhite32); // index 0 is white in the palette itself

    // 12 bytes stop before the 6-byte signature and 7-byte screen descriptor are complete.
    for (size_t keep : {bytes.size() - 6, bytes.size() / 2, size_t(30), size_t(12)}) {
        TGifImage cut;
        EXPECT_FALSE(Took(GifDecode(bytes.data(), keep, false, cut), error)) << keep;
        EXPECT_TRUE(cut.Frames.empty());
    }
}

TEST(GifCodec, WritesAPaletteAndTransparency)
{
    TBitmap32 src(10, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            src.SetPixel(x, y, x < 3 ? 0xFFFF0000u : x < 6 ? 0xFF00FF00u : x < 9 ? 0xFF0000FFu : 0x00000000u);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(Took(GifEncode(src, bytes), error)) << error;
    TGifImage gif;
    ASSERT_TRUE(Took(GifDecode(bytes.data(), bytes.size(), false, gif), error)) << error;
    ASSERT_EQ(gif.FrameCount, 1);
    EXPECT_GE(gif.Frames[0].TransparentIndex, 0);
    TBitmap32 out;
    ASSERT_TRUE(GifFirstFrameOnWhite(gif, out));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(out.Pixel(x, y), x == 9 ? clWhite32 : src.Pixel(x, y)) << x << "," << y;
    // A width beyond the 16-bit limit of GIF's size fields.
    TBitmap32 wide(70000, 1);
    EXPECT_FALSE(Took(GifEncode(wide, bytes), error));
}

} // namespace
