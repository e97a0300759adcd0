#include "Blend32.h"
#include "TBitmap32.h"
#include "Resample32.h"
#include "StretchRows.h"
#include "TCustomResampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

constexpr TResamplerCode kAll[] = {TResamplerCode::Nearest, TResamplerCode::Draft, TResamplerCode::Linear,
                                   TResamplerCode::Cosine, TResamplerCode::Lanczos};
constexpr TResamplerCode kFiltered[] = {TResamplerCode::Draft, TResamplerCode::Linear, TResamplerCode::Cosine,
                                        TResamplerCode::Lanczos};

std::string Name(TResamplerCode c) { return "resampler " + std::to_string(int(c)); }

TBitmap32 Source(int w, int h, TResamplerCode code)
{
    TBitmap32 b(w, h);
    b.SetResampler(MakeResampler(code));
    return b;
}

TBitmap32 Stretch(const TBitmap32& src, int w, int h)
{
    TBitmap32 dst(w, h);
    dst.Clear(0xFF123456u);
    dst.StretchDraw(dst.BoundsRect(), src);
    return dst;
}

struct Size {
    int w, h;
};
// Reductions by odd and even factors, enlargements, one axis each way, single pixels.
constexpr Size kTargets[] = {{7, 5}, {1, 1}, {40, 3}, {3, 40}, {31, 29}, {64, 48}, {101, 97}};

} // namespace

TEST(Resample32, ConstantImageStaysConstantAtEverySize)
{
    for (TResamplerCode code : kAll)
        for (TColor32 colour : {0xFF000000u, 0xFFFFFFFFu, 0xFF3C7FC8u, 0x80FF8040u}) {
            TBitmap32 src = Source(32, 24, code);
            src.Clear(colour);
            for (Size s : kTargets) {
                const TBitmap32 dst = Stretch(src, s.w, s.h);
                for (int y = 0; y < s.h; ++y)
                    for (int x = 0; x < s.w; ++x)
                        ASSERT_EQ(dst.Pixel(x, y), colour)
                            << Name(code) << " to " << s.w << "x" << s.h << " at " << x << "," << y;
            }
        }
}

TEST(Resample32, SameSizeStretchIsAPlainCopy)
{
    for (TResamplerCode code : kAll) {
        TBitmap32 src = Source(9, 7, code);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                src.SetPixel(x, y, Color32(uint8_t(x * 29), uint8_t(y * 37), uint8_t(x * y * 3), uint8_t(200 + x)));
        TBitmap32 dst(12, 10);
        dst.Clear(0xFF000000u);
        dst.Draw(TRect{2, 1, 11, 8}, src.BoundsRect(), src);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                ASSERT_EQ(dst.Pixel(x + 2, y + 1), src.Pixel(x, y)) << Name(code);
        EXPECT_EQ(dst.Pixel(1, 1), 0xFF000000u);
        EXPECT_EQ(dst.Pixel(11, 8), 0xFF000000u);
    }
}

TEST(Resample32, TwoColourSplitKeepsItsSidesAndEdgeStaysOrdered)
{
    // Left half black, right half white; 64x16 reduced to 16x4 and enlarged to 256x8.
    for (TResamplerCode code : kAll) {
        TBitmap32 src = Source(64, 16, code);
        src.Clear(clBlack32);
        src.FillRect(32, 0, 64, 16, clWhite32);
        for (Size s : {Size{16, 4}, Size{256, 8}, Size{21, 5}}) {
            const TBitmap32 dst = Stretch(src, s.w, s.h);
            for (int y = 0; y < s.h; ++y) {
                // Far from the edge the sides keep their colour exactly.
                EXPECT_EQ(dst.Pixel(0, y), clBlack32) << Name(code);
                EXPECT_EQ(dst.Pixel(s.w - 1, y), clWhite32) << Name(code);
                int prev = -1000;
                for (int x = 0; x < s.w; ++x) {
                    const TColor32 p = dst.Pixel(x, y);
                    ASSERT_EQ(AlphaComponent(p), 255);
                    ASSERT_EQ(RedComponent(p), BlueComponent(p)); // grey only
                    // Rows are identical; the ramp never falls by more than Lanczos ringing allows.
                    ASSERT_EQ(p, dst.Pixel(x, 0));
                    if (code != TResamplerCode::Lanczos) {
                        ASSERT_GE(int(RedComponent(p)), prev) << Name(code) << " at " << x;
                    }
                    prev = RedComponent(p);
                }
            }
            // The left quarter is dark and the right quarter light.
            EXPECT_LT(RedComponent(dst.Pixel(s.w / 4, 0)), 32) << Name(code);
            EXPECT_GT(RedComponent(dst.Pixel(s.w - 1 - s.w / 4, 0)), 223) << Name(code);
        }
    }
}

TEST(Resample32, CheckerboardReducesToGrey)
{
    // One-pixel checkerboard, reduced by whole and fractional factors: every area-aware filter
    // averages it to mid grey; point sampling would give black or white.
    TBitmap32 board(120, 90);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x)
            board.SetPixel(x, y, (x + y) % 2 ? clWhite32 : clBlack32);
    for (TResamplerCode code : kFiltered) {
        board.SetResampler(MakeResampler(code));
        for (Size s : {Size{12, 9}, Size{30, 30}, Size{17, 11}, Size{7, 5}}) {
            const TBitmap32 dst = Stretch(board, s.w, s.h);
            for (int y = 0; y < s.h; ++y)
                for (int x = 0; x < s.w; ++x) {
                    const int v = RedComponent(dst.Pixel(x, y));
                    ASSERT_NEAR(v, 128, 12) << Name(code) << " to " << s.w << "x" << s.h << " at " << x << "," << y;
                }
        }
    }
    // Nearest keeps picking whole pixels.
    board.SetResampler(MakeResampler(TResamplerCode::Nearest));
    const TBitmap32 dst = Stretch(board, 12, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x) {
            const TColor32 p = dst.Pixel(x, y);
            ASSERT_TRUE(p == clBlack32 || p == clWhite32);
        }
}

TEST(Resample32, TransparentPixelsDoNotBleedTheirColour)
{
    // Opaque red beside fully transparent green: no green may appear, and the opaque side keeps
    // its colour while alpha falls off.
    for (TResamplerCode code : kFiltered) {
        TBitmap32 src = Source(40, 8, code);
        src.Clear(0x0000FF00u);
        src.FillRect(0, 0, 20, 8, 0xFFFF0000u);
        for (Size s : {Size{10, 2}, Size{160, 4}, Size{13, 3}}) {
            const TBitmap32 dst = Stretch(src, s.w, s.h);
            for (int x = 0; x < s.w; ++x) {
                const TColor32 p = dst.Pixel(x, 0);
                if (AlphaComponent(p) == 0) {
                    EXPECT_EQ(p, 0u);
                    continue;
                }
                EXPECT_EQ(GreenComponent(p), 0) << Name(code) << " at " << x;
                EXPECT_GE(RedComponent(p), 250) << Name(code) << " at " << x;
            }
            EXPECT_EQ(dst.Pixel(0, 0), 0xFFFF0000u);
            EXPECT_EQ(AlphaComponent(dst.Pixel(s.w - 1, 0)), 0);
        }
    }
}

TEST(Resample32, MirroredSourceGivesMirroredResult)
{
    // A filter placed half a pixel off, or a window cut short on one side, breaks the symmetry.
    TBitmap32 src(37, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x <= 18; ++x) {
            const TColor32 c = Color32(uint8_t((x * 97) % 256), uint8_t((x * x * 13) % 256), uint8_t(x % 3 ? 255 : 0));
            src.SetPixel(x, y, c);
            src.SetPixel(36 - x, y, c);
        }
    for (TResamplerCode code : kFiltered) {
        src.SetResampler(MakeResampler(code));
        for (int w : {5, 9, 12, 19, 36, 37, 50, 111}) {
            if (code == TResamplerCode::Draft && w < 37 && w % 2 == 0)
                continue; // whole-pixel spans of an odd source cannot split evenly
            const TBitmap32 dst = Stretch(src, w, 3);
            for (int x = 0; x < w / 2; ++x)
                for (int shift : {0, 8, 16}) {
                    const int a = int((dst.Pixel(x, 1) >> shift) & 0xFF);
                    const int b = int((dst.Pixel(w - 1 - x, 1) >> shift) & 0xFF);
                    ASSERT_NEAR(a, b, 1) << Name(code) << " to width " << w << " at " << x;
                }
        }
    }
}

TEST(Resample32, NearestPicksTheCoveringPixel)
{
    TBitmap32 src = Source(4, 1, TResamplerCode::Nearest);
    for (int x = 0; x < 4; ++x)
        src.SetPixel(x, 0, TColor32(0xFF000000u | uint32_t(x + 1)));
    const TBitmap32 up = Stretch(src, 8, 1);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(up.Pixel(x, 0) & 0xFF, uint32_t(x / 2 + 1));
    const TBitmap32 down = Stretch(src, 2, 1);
    EXPECT_EQ(down.Pixel(0, 0) & 0xFF, 2u); // centre of target 0 lies at source 1.0
    EXPECT_EQ(down.Pixel(1, 0) & 0xFF, 4u);
    // Without a resampler a bitmap stretches like nearest.
    TBitmap32 plain(src);
    plain.SetResampler(nullptr);
    const TBitmap32 p = Stretch(plain, 8, 1);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(p.Pixel(x, 0), up.Pixel(x, 0));
}

TEST(Resample32, StretchClipsToTheTargetAndMatchesTheUnclippedResult)
{
    // Drawing a stretch partly outside the target gives the same pixels where it lands as a full
    // draw would, for every kind.
    TBitmap32 src(50, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 50; ++x)
            src.SetPixel(x, y, Color32(uint8_t(x * 5), uint8_t(y * 8), uint8_t((x ^ y) * 4)));
    for (TResamplerCode code : kAll) {
        src.SetResampler(MakeResampler(code));
        TBitmap32 full(23, 17);
        full.StretchDraw(full.BoundsRect(), src);
        TBitmap32 part(10, 10);
        part.StretchDraw(TRect{-7, -4, 16, 13}, src);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                const TColor32 want = (x + 7 < 23 && y + 4 < 17) ? full.Pixel(x + 7, y + 4) : clBlack32;
                ASSERT_EQ(part.Pixel(x, y), want) << Name(code) << " at " << x << "," << y;
            }
    }
}

TEST(Resample32, BlendModeStretchBlendsWithMasterAlpha)
{
    TBitmap32 src = Source(10, 10, TResamplerCode::Lanczos);
    src.Clear(clWhite32);
    src.DrawMode = TDrawMode::dmBlend;
    src.MasterAlpha = 128;
    TBitmap32 dst(5, 5);
    dst.Clear(clBlack32);
    dst.StretchDraw(dst.BoundsRect(), src);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ(dst.Pixel(x, y), 0xFF808080u);
}

TEST(Resample32, SourceRectOutsideTheSourceIsClippedProportionally)
{
    TBitmap32 src = Source(4, 4, TResamplerCode::Linear);
    src.Clear(clWhite32);
    TBitmap32 dst(8, 8);
    dst.Clear(clBlack32);
    // The right half of srcRect does not exist: only the left half of dstRect is drawn.
    dst.Draw(TRect{0, 0, 8, 8}, TRect{0, 0, 8, 4}, src);
    EXPECT_EQ(dst.Pixel(3, 3), clWhite32);
    EXPECT_EQ(dst.Pixel(4, 3), clBlack32);
    EXPECT_EQ(dst.Pixel(0, 7), clWhite32);
}

namespace {

// A noisy picture with smooth parts, translucent where asked.
TBitmap32 Textured(int w, int h, bool translucent)
{
    TBitmap32 b(w, h);
    uint32_t seed = 2024;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const uint8_t a = translucent ? uint8_t(seed >> 24) : 255;
            b.SetPixel(x, y, Color32(uint8_t(x * 7 + (seed >> 29)), uint8_t(y * 3 + (seed >> 28)),
                                     uint8_t((x * y) / 5 + (seed >> 27)), a));
        }
    return b;
}

uint64_t Fnv(const TBitmap32& b)
{
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            h ^= b.Pixel(x, y);
            h *= 1099511628211ull;
        }
    return h;
}

} // namespace

// The stretches keep the pixels they had when these checksums were taken: reductions by whole
// and fractional factors (the fitted view's kind), enlargements, translucent sources, a clipped
// target and widths that are not a multiple of four.
TEST(Resample32, StretchesKeepTheirPixels)
{
    struct Case {
        TResamplerCode code;
        int srcW, srcH, dstW, dstH;
        bool translucent;
        uint64_t checksum;
    } cases[] = {
        {TResamplerCode::Linear, 600, 400, 150, 100, false, 813876563348376245u},
        {TResamplerCode::Linear, 601, 397, 157, 103, false, 14711545082566962142u},
        {TResamplerCode::Linear, 777, 333, 201, 91, true, 9311366824721805014u},
        {TResamplerCode::Linear, 90, 70, 301, 203, false, 7379833755224433075u},
        {TResamplerCode::Draft, 600, 400, 151, 99, false, 6089043712760949075u},
        // Draft reductions to less than half: spans of one and two pixels, opaque and translucent,
        // widths that fill and that do not fill a vector's eight pixels.
        {TResamplerCode::Draft, 200, 150, 152, 114, false, 10052055089365146604u},
        {TResamplerCode::Draft, 203, 151, 150, 101, false, 990667932364198592u},
        {TResamplerCode::Draft, 200, 150, 152, 114, true, 8448910230837060637u},
        {TResamplerCode::Draft, 37, 29, 23, 17, false, 11431953494020159989u},
        {TResamplerCode::Draft, 150, 260, 149, 131, false, 3442106110997581006u},
        {TResamplerCode::Cosine, 500, 300, 123, 77, false, 15697498223107760482u},
        {TResamplerCode::Lanczos, 500, 300, 123, 77, false, 3260014168527750067u},
        {TResamplerCode::Lanczos, 61, 43, 250, 170, true, 5232051265257173692u},
        {TResamplerCode::Linear, 1000, 20, 3, 19, false, 15640544401656140496u},
    };
    for (const Case& c : cases) {
        TBitmap32 src = Textured(c.srcW, c.srcH, c.translucent);
        src.SetResampler(MakeResampler(c.code));
        const TBitmap32 dst = Stretch(src, c.dstW, c.dstH);
        TBitmap32 clipped(c.dstW / 2 + 1, c.dstH / 2 + 1);
        clipped.StretchDraw(TRect{-c.dstW / 3, -c.dstH / 4, c.dstW - c.dstW / 3, c.dstH - c.dstH / 4}, src);
        EXPECT_EQ(Fnv(dst) ^ (Fnv(clipped) * 31), c.checksum)
            << Name(c.code) << " " << c.srcW << "x" << c.srcH << " to " << c.dstW << "x" << c.dstH;
    }
}

// A stretch fed a few source rows at a time, as a decoder finishes them, gives the whole stretch's
// pixels, and reads no row that is not final yet (those hold another colour until they are).
TEST(Resample32, StretchRowsFedInBatchesMatchTheWholeStretch)
{
    struct Case {
        TResamplerCode code;
        int srcW, srcH, dstW, dstH, batch;
        bool translucent;
    } cases[] = {
        {TResamplerCode::Linear, 600, 400, 150, 100, 2, false}, {TResamplerCode::Linear, 601, 397, 157, 103, 7, true},
        {TResamplerCode::Lanczos, 300, 200, 77, 51, 1, false},  {TResamplerCode::Cosine, 90, 70, 301, 203, 3, false},
        {TResamplerCode::Draft, 300, 200, 77, 51, 5, false},    {TResamplerCode::Nearest, 300, 200, 77, 51, 16, false},
    };
    for (const Case& c : cases) {
        const TBitmap32 picture = Textured(c.srcW, c.srcH, c.translucent);
        TBitmap32 whole(c.dstW, c.dstH);
        whole.Clear(0xFF101010u);
        StretchTransfer(whole, whole.BoundsRect(), picture, picture.BoundsRect(), c.code, TDrawMode::dmOpaque, 255);

        TBitmap32 source(c.srcW, c.srcH);
        source.Clear(0xFFFF00FFu);
        TBitmap32 fed(c.dstW, c.dstH);
        fed.Clear(0xFF101010u);
        TStretchRows rows(fed, fed.BoundsRect(), source, source.BoundsRect(), c.code, TDrawMode::dmOpaque, 255);
        for (int y = 0; y < c.srcH; y += c.batch) {
            const int end = std::min(y + c.batch, c.srcH);
            std::copy_n(picture.ScanLine(y), size_t(c.srcW) * size_t(end - y), source.ScanLine(y));
            EXPECT_FALSE(rows.Done());
            rows.Advance(end);
        }
        EXPECT_TRUE(rows.Done()) << Name(c.code);
        EXPECT_EQ(Fnv(fed), Fnv(whole)) << Name(c.code) << " " << c.srcW << "x" << c.srcH << " batch " << c.batch;
    }
}

namespace {

// The box reduction as it was first written, one 64-bit division per channel and target pixel:
// the reference the faster one must match bit for bit.
namespace reference {

int64_t SpanStart(int64_t i, int64_t len, int64_t n)
{
    if (2 * i <= n)
        return (2 * i * len + n) / (2 * n);
    return len - (2 * (n - i) * len + n) / (2 * n);
}

TColor32 Premultiply(TColor32 c)
{
    const uint32_t a = c >> 24;
    if (a == 255)
        return c;
    if (a == 0)
        return 0;
    return (a << 24) | (Div255(((c >> 16) & 0xFF) * a) << 16) | (Div255(((c >> 8) & 0xFF) * a) << 8) |
           Div255((c & 0xFF) * a);
}

TColor32 Unpremultiply(uint32_t b, uint32_t g, uint32_t r, uint32_t a)
{
    if (a == 255)
        return 0xFF000000u | (r << 16) | (g << 8) | b;
    if (a == 0)
        return 0;
    b = (std::min(b, a) * 255 + a / 2) / a;
    g = (std::min(g, a) * 255 + a / 2) / a;
    r = (std::min(r, a) * 255 + a / 2) / a;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// dstRect of dst from srcRect of src, clipped to dst.
void StretchBox(TBitmap32& dst, const TRect& dstRect, const TBitmap32& src, const TRect& srcRect, TDrawMode mode,
                uint8_t master)
{
    const TRect clip{std::max(dstRect.Left, 0), std::max(dstRect.Top, 0), std::min(dstRect.Right, dst.Width()),
                     std::min(dstRect.Bottom, dst.Height())};
    const int64_t sw = srcRect.Width(), sh = srcRect.Height();
    const int64_t dw = dstRect.Width(), dh = dstRect.Height();
    for (int y = clip.Top; y < clip.Bottom; ++y) {
        const int y0 = srcRect.Top + int(SpanStart(y - dstRect.Top, sh, dh));
        const int y1 = srcRect.Top + int(SpanStart(y - dstRect.Top + 1, sh, dh));
        for (int x = clip.Left; x < clip.Right; ++x) {
            const int x0 = srcRect.Left + int(SpanStart(x - dstRect.Left, sw, dw));
            const int x1 = srcRect.Left + int(SpanStart(x - dstRect.Left + 1, sw, dw));
            uint64_t sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx) {
                    const TColor32 p = Premultiply(src.Pixel(sx, sy));
                    for (int ch = 0; ch < 4; ++ch)
                        sum[ch] += (p >> (8 * ch)) & 0xFF;
                }
            const uint64_t n = uint64_t(x1 - x0) * uint64_t(y1 - y0);
            uint32_t c[4];
            for (int ch = 0; ch < 4; ++ch)
                c[ch] = uint32_t((sum[ch] + n / 2) / n);
            const TColor32 v = Unpremultiply(c[0], c[1], c[2], c[3]);
            TColor32* d = dst.ScanLine(y) + x;
            *d = mode == TDrawMode::dmOpaque ? v : BlendRegEx(v, *d, master);
        }
    }
}

} // namespace reference

// Every channel value, so each rounding boundary of the averages is met somewhere.
TBitmap32 Noise(int w, int h, bool translucent, uint32_t seed)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y) {
        TColor32* p = b.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            p[x] = translucent ? seed : (seed | 0xFF000000u);
        }
    }
    return b;
}

} // namespace

// The draft reduction gives the pixels of its first, dividing form: reductions by whole, odd and
// fractional factors, one axis only, one-pixel targets and sources, translucent sources, blended
// and clipped targets, and spans so large that their averages divide.
// The averages round as the division does where it matters most: sums whose quotient lies just
// below a whole number and exactly on one, for span sizes up to the largest averaged in floats,
// along one row and over several rows.
TEST(Resample32, DraftAveragesRoundAsTheDivisionAtEveryBoundary)
{
    struct Span {
        int w, h;
    } spans[] = {{2, 1}, {3, 1}, {7, 1}, {255, 1}, {4095, 1}, {1, 3}, {2, 2}, {3, 5}, {63, 65}, {64, 63}, {64, 64}};
    for (const Span& span : spans) {
        const int n = span.w * span.h;
        for (const int base : {0, 1, 127, 254}) {
            // n - 1 - n / 2 extra ones put the quotient (sum + n / 2) / n at base + (n - 1) / n; one
            // more puts it at base + 1.
            for (const int extra : {n - 1 - n / 2, n - n / 2}) {
                TBitmap32 src(span.w, span.h);
                for (int i = 0; i < n; ++i) {
                    const uint8_t v = uint8_t(base + (i < extra ? 1 : 0));
                    src.SetPixel(i % span.w, i / span.w, Color32(v, v, v));
                }
                TBitmap32 fast(1, 1), slow(1, 1);
                StretchTransfer(fast, fast.BoundsRect(), src, src.BoundsRect(), TResamplerCode::Draft,
                                TDrawMode::dmOpaque, 255);
                reference::StretchBox(slow, slow.BoundsRect(), src, src.BoundsRect(), TDrawMode::dmOpaque, 255);
                EXPECT_EQ(fast.Pixel(0, 0), slow.Pixel(0, 0)) << span.w << "x" << span.h << " base " << base;
            }
        }
    }
}

TEST(Resample32, DraftReductionMatchesTheDividingBoxFilter)
{
    struct Case {
        int srcW, srcH;
        TRect srcRect, dstRect;
        int dstW, dstH;
        bool translucent;
        TDrawMode mode;
    } cases[] = {
        {200, 150, {0, 0, 200, 150}, {0, 0, 160, 120}, 160, 120, false, TDrawMode::dmOpaque},
        {320, 240, {0, 0, 320, 240}, {0, 0, 160, 120}, 160, 120, false, TDrawMode::dmOpaque},
        {601, 397, {0, 0, 601, 397}, {0, 0, 157, 103}, 157, 103, true, TDrawMode::dmOpaque},
        {97, 89, {0, 0, 97, 89}, {0, 0, 13, 7}, 13, 7, false, TDrawMode::dmOpaque},
        {97, 89, {0, 0, 97, 89}, {0, 0, 96, 88}, 96, 88, true, TDrawMode::dmOpaque},
        {1000, 20, {0, 0, 1000, 20}, {0, 0, 3, 20}, 3, 20, false, TDrawMode::dmOpaque},
        {20, 1000, {0, 0, 20, 1000}, {0, 0, 20, 7}, 20, 7, true, TDrawMode::dmOpaque},
        {1, 500, {0, 0, 1, 500}, {0, 0, 1, 3}, 1, 3, false, TDrawMode::dmOpaque},
        {500, 1, {0, 0, 500, 1}, {0, 0, 1, 1}, 1, 1, true, TDrawMode::dmOpaque},
        {300, 200, {17, 9, 281, 190}, {0, 0, 50, 33}, 50, 33, false, TDrawMode::dmOpaque},
        {300, 200, {0, 0, 300, 200}, {-20, -7, 60, 40}, 45, 30, true, TDrawMode::dmBlend},
        {300, 200, {0, 0, 300, 200}, {5, 3, 104, 70}, 120, 80, false, TDrawMode::dmBlend},
        {3000, 2000, {0, 0, 3000, 2000}, {0, 0, 1, 1}, 1, 1, false, TDrawMode::dmOpaque},
        {3000, 2000, {0, 0, 3000, 2000}, {0, 0, 2, 3}, 2, 3, true, TDrawMode::dmOpaque},
        {4096, 4097, {0, 0, 4096, 4097}, {0, 0, 1, 1}, 1, 1, false, TDrawMode::dmOpaque},
        // Sources less than twice the target (a JPEG decoded at a reduced scale), spans near the
        // largest averaged in floats and just past it.
        {160, 120, {0, 0, 160, 120}, {0, 0, 152, 114}, 152, 114, false, TDrawMode::dmOpaque},
        {160, 120, {0, 0, 160, 120}, {0, 0, 152, 114}, 152, 114, true, TDrawMode::dmBlend},
        {200, 150, {0, 0, 200, 150}, {0, 0, 152, 114}, 152, 114, false, TDrawMode::dmOpaque},
        {200, 150, {0, 0, 200, 150}, {0, 0, 152, 114}, 152, 114, false, TDrawMode::dmBlend},
        {200, 150, {0, 0, 200, 150}, {0, 0, 152, 114}, 152, 114, true, TDrawMode::dmOpaque},
        {303, 227, {0, 0, 303, 227}, {0, 0, 152, 114}, 152, 114, false, TDrawMode::dmOpaque},
        {250, 150, {3, 1, 249, 150}, {-9, 0, 190, 114}, 152, 114, false, TDrawMode::dmOpaque},
        {4095, 3, {0, 0, 4095, 3}, {0, 0, 1, 3}, 1, 3, false, TDrawMode::dmOpaque},
        {63, 65, {0, 0, 63, 65}, {0, 0, 1, 1}, 1, 1, false, TDrawMode::dmOpaque},
        {64, 64, {0, 0, 64, 64}, {0, 0, 1, 1}, 1, 1, false, TDrawMode::dmOpaque},
    };
    uint32_t seed = 7;
    for (const Case& c : cases) {
        const TBitmap32 src = Noise(c.srcW, c.srcH, c.translucent, ++seed);
        const TBitmap32 under = Noise(c.dstW, c.dstH, true, ++seed);
        TBitmap32 fast = under, slow = under;
        StretchTransfer(fast, c.dstRect, src, c.srcRect, TResamplerCode::Draft, c.mode, 200);
        reference::StretchBox(slow, c.dstRect, src, c.srcRect, c.mode, 200);
        int differ = 0;
        for (int y = 0; y < c.dstH; ++y)
            for (int x = 0; x < c.dstW; ++x)
                differ += fast.Pixel(x, y) != slow.Pixel(x, y);
        EXPECT_EQ(differ, 0) << c.srcW << "x" << c.srcH << " to " << c.dstRect.Width() << "x" << c.dstRect.Height()
                             << (c.translucent ? " translucent" : "");
    }
    // Opaque rows between translucent ones: each target row takes its own road.
    TBitmap32 mixed = Noise(200, 150, false, 99);
    const TBitmap32 see = Noise(200, 150, true, 100);
    for (int y = 0; y < 150; y += 3)
        std::copy_n(see.ScanLine(y), 200, mixed.ScanLine(y));
    TBitmap32 fast(152, 114), slow(152, 114);
    StretchTransfer(fast, fast.BoundsRect(), mixed, mixed.BoundsRect(), TResamplerCode::Draft, TDrawMode::dmOpaque, 255);
    reference::StretchBox(slow, slow.BoundsRect(), mixed, mixed.BoundsRect(), TDrawMode::dmOpaque, 255);
    int differ = 0;
    for (int y = 0; y < 114; ++y)
        for (int x = 0; x < 152; ++x)
            differ += fast.Pixel(x, y) != slow.Pixel(x, y);
    EXPECT_EQ(differ, 0) << "rows opaque and translucent by turns";
}
