/*
 * Unit tests for TBitmap32 and the Blend32 colour routines, run under gtest. Each test builds
 * small bitmaps, draws, blends, copies, moves or rotates them, and then checks exact pixel values.
 * Colours are written as 0xAARRGGBB literals. The worked numbers in the tables follow the
 * per-channel rule c = f*a/255 + b*(255-a)/255. Three helpers in the anonymous namespace make
 * bitmaps whose pixels differ (Numbered), compare bitmaps (SamePixels) and copy out one row (Row).
 */
#include "Blend32.h"
#include "TBitmap32.h"
#include "TCustomResampler.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// A bitmap whose every pixel is different: value encodes (x, y).
TBitmap32 Numbered(int w, int h)
{
    // Two channels take x and y truncated to a byte, so pixels differ only while both sizes stay
    // below 256; the tests use at most 16.
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x), uint8_t(y), uint8_t(x * 16 + y), 0xFF));
    return b;
}

bool SamePixels(const TBitmap32& a, const TBitmap32& b)
{
    // The sizes are compared first, so the loops below only read coordinates that exist in both
    // bitmaps.
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y))
                return false;
    return true;
}

std::vector<TColor32> Row(const TBitmap32& b, int y)
{
    // Copies Width pixels starting at ScanLine(y), which relies on each row being stored
    // contiguously.
    return std::vector<TColor32>(b.ScanLine(y), b.ScanLine(y) + b.Width());
}

} // namespace

// SetSize keeps pixels when the width and height are unchanged, and clears them when either one
// changes, even if the pixel count stays the same.
TEST(TBitmap32, SetSizeClearsOnlyWhenTheSizeChanges)
{
    TBitmap32 b;
    EXPECT_TRUE(b.Empty());
    b.SetSize(3, 2);
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Height(), 2);
    EXPECT_EQ(b.Pixel(2, 1), clBlack32);

    b.Clear(0x80112233u);
    b.SetSize(3, 2); // same size: pixels kept
    EXPECT_EQ(b.Pixel(1, 1), 0x80112233u);

    b.SetSize(2, 3); // same count, other shape: cleared
    EXPECT_EQ(b.Pixel(1, 2), clBlack32);

    // A zero in either dimension makes the whole bitmap empty, so Width also reports 0 here, not
    // 5.
    b.SetSize(5, 0);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.Height(), 0);
}

TEST(TBitmap32, MovedFromBitmapIsEmpty)
{
    TBitmap32 a = Numbered(3, 2);
    // Move construction takes the pixels and leaves the source empty; the move assignment below
    // also replaces the 5x5 size of its target.
    TBitmap32 b(std::move(a));
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Pixel(2, 1), Numbered(3, 2).Pixel(2, 1));
    EXPECT_TRUE(a.Empty()); // NOLINT(bugprone-use-after-move): the state after a move is the point
    EXPECT_EQ(a.Width(), 0);
    TBitmap32 c(5, 5);
    c = std::move(b);
    EXPECT_EQ(c.Width(), 3);
    EXPECT_TRUE(b.Empty()); // NOLINT(bugprone-use-after-move)
    a.SetSize(3, 2);        // a moved-from bitmap is usable again
    EXPECT_EQ(a.Pixel(2, 1), clBlack32);
}

// Outside an update, each drawing call raises OnChange once; between BeginUpdate and EndUpdate
// notices are held back, and EndUpdate raises a single one only if something was drawn.
TEST(TBitmap32, ChangedIsRaisedAndHeldBackDuringAnUpdate)
{
    TBitmap32 b(4, 4);
    int calls = 0;
    b.OnChange = [&] { ++calls; };
    b.FillRect(0, 0, 2, 2, clWhite32);
    EXPECT_EQ(calls, 1);
    b.BeginUpdate();
    b.FillRect(0, 0, 2, 2, clWhite32);
    b.FrameRectS(b.BoundsRect(), clWhite32);
    EXPECT_EQ(calls, 1);
    b.EndUpdate();
    EXPECT_EQ(calls, 2);
    b.BeginUpdate();
    b.EndUpdate(); // nothing drawn: no notice
    EXPECT_EQ(calls, 2);
}

TEST(TBitmap32, AssignCopiesPixelsModeAndResamplerKind)
{
    TBitmap32 a = Numbered(4, 3);
    a.DrawMode = TDrawMode::dmBlend;
    a.MasterAlpha = 77;
    a.SetResampler(MakeResampler(TResamplerCode::Lanczos));
    TBitmap32 b;
    // Assign copies pixels, DrawMode and MasterAlpha, and gives b its own resampler object with
    // the same code, as checked by the pointer inequality below.
    b.Assign(a);
    EXPECT_TRUE(SamePixels(a, b));
    EXPECT_EQ(b.DrawMode, TDrawMode::dmBlend);
    EXPECT_EQ(b.MasterAlpha, 77);
    ASSERT_NE(b.Resampler(), nullptr);
    EXPECT_NE(b.Resampler(), a.Resampler());
    EXPECT_EQ(b.Resampler()->Code(), TResamplerCode::Lanczos);
    // A code that MakeResampler has no resampler for yields nullptr instead of a default.
    EXPECT_EQ(MakeResampler(TResamplerCode(9)), nullptr);
}

// One row of the blend table: foreground f drawn over background b with master alpha master, and
// the expected result want.
struct BlendCase {
    TColor32 f, b;
    uint8_t master;
    TColor32 want;
};

TEST(Blend32, BlendRegExTable)
{
    // Worked example for the third row: red 255*128/255 = 128 = 0x80 and blue 255*127/255 = 127 =
    // 0x7F, while the background alpha stays 0xFF.
    const BlendCase cases[] = {
        {0x00FFFFFFu, 0xFF102030u, 255, 0xFF102030u}, // transparent: background stays
        {0xFFFFFFFFu, 0xFF102030u, 255, 0xFFFFFFFFu}, // opaque: foreground
        {0x80FF0000u, 0xFF0000FFu, 255, 0xFF80007Fu}, // 128/255 red over blue
        {0x80FFFFFFu, 0xFF000000u, 255, 0xFF808080u}, // 255*128/255 = 128
        {0xFFFFFFFFu, 0xFF000000u, 128, 0xFF808080u}, // master alpha halves an opaque colour
        {0xFFFFFFFFu, 0xFF000000u, 0, 0xFF000000u},   // master 0: nothing
        {0x80FFFFFFu, 0xFF000000u, 128, 0xFF404040u}, // 128*128/255 = 64
        {0x80FFFFFFu, 0x00000000u, 255, 0x80808080u}, // over transparent: alpha of F, colour darkened
        {0x80000000u, 0x80FFFFFFu, 255, 0xC07F7F7Fu}, // alpha 128 + 128*127/255 = 192
    };
    for (const BlendCase& c : cases)
        EXPECT_EQ(BlendRegEx(c.f, c.b, c.master), c.want) << std::hex << c.f << " over " << c.b;
}

TEST(Blend32, MergeRegWeighsTheBackgroundByItsAlpha)
{
    EXPECT_EQ(MergeReg(0x80FFFFFFu, 0x00000000u), 0x80FFFFFFu); // transparent back adds no colour
    // A fully transparent foreground returns the background untouched, and a fully opaque one
    // returns itself.
    EXPECT_EQ(MergeReg(0x00123456u, 0x80FF0000u), 0x80FF0000u);
    EXPECT_EQ(MergeReg(0xFF123456u, 0x80FF0000u), 0xFF123456u);
    // Half white over half black: alpha 192, white weighs 2:1 -> 170.
    EXPECT_EQ(MergeReg(0x80FFFFFFu, 0x80000000u), 0xC0AAAAAAu);
    // Over an opaque background it agrees with BlendReg.
    for (TColor32 f : {0x40FF8000u, 0xC0123456u, 0x01FFFFFFu})
        EXPECT_EQ(MergeReg(f, 0xFF336699u), BlendReg(f, 0xFF336699u));
    // CombineReg mixes all four channels linearly, alpha included: white weighted 128 against
    // transparent black gives 255*128/255 = 0x80 in every channel.
    EXPECT_EQ(CombineReg(0xFFFFFFFFu, 0x00000000u, 128), 0x80808080u);
}

TEST(TBitmap32, DrawCopiesOrBlendsByTheSourceDrawMode)
{
    TBitmap32 dst(4, 4);
    dst.Clear(0xFF0000FFu);
    TBitmap32 src(2, 2);
    src.Clear(0x80FF0000u);

    // src has not set DrawMode, and its default copies pixels as they are, so the 0x80 alpha lands
    // in dst unblended.
    dst.Draw(1, 1, src); // opaque: copied as is, alpha included
    EXPECT_EQ(dst.Pixel(1, 1), 0x80FF0000u);
    EXPECT_EQ(dst.Pixel(2, 2), 0x80FF0000u);
    EXPECT_EQ(dst.Pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(dst.Pixel(3, 3), 0xFF0000FFu);

    dst.Clear(0xFF0000FFu);
    src.DrawMode = TDrawMode::dmBlend;
    src.MasterAlpha = 255;
    // At (-1, 3) the 2x2 source overlaps dst only at (0, 3), which receives source pixel (1, 0);
    // the blend gives the same 0xFF80007F as the table row.
    dst.Draw(-1, 3, src); // clipped at the left and bottom edges
    EXPECT_EQ(dst.Pixel(0, 3), 0xFF80007Fu);
    EXPECT_EQ(dst.Pixel(1, 3), 0xFF0000FFu);
    EXPECT_EQ(dst.Pixel(0, 2), 0xFF0000FFu);

    dst.Clear(0xFF000000u);
    src.Clear(0xFFFFFFFFu);
    src.MasterAlpha = 128;
    // Of srcRect {1,1,5,5} only source pixel (1,1) exists; white at master 128 over black gives
    // 255*128/255 = 0x80.
    dst.Draw(0, 0, TRect{1, 1, 5, 5}, src); // srcRect clipped to the 1x1 part that exists
    EXPECT_EQ(dst.Pixel(0, 0), 0xFF808080u);
    EXPECT_EQ(dst.Pixel(1, 0), 0xFF000000u);
    EXPECT_EQ(dst.Pixel(0, 1), 0xFF000000u);

    dst.Draw(0, 0, dst); // drawing onto itself does nothing
    EXPECT_EQ(dst.Pixel(0, 0), 0xFF808080u);

    // A block transfer takes its mode from the call, not from the source.
    dst.Clear(0xFF000000u);
    // The explicit dmOpaque overrides src.DrawMode, which is still dmBlend here, so the pixels
    // come through unblended.
    dst.BlockTransfer(2, 2, src, src.BoundsRect(), TDrawMode::dmOpaque);
    EXPECT_EQ(dst.Pixel(3, 3), 0xFFFFFFFFu);
    src.DrawMode = TDrawMode::dmOpaque;
    // The rect spans one column and two rows; dmBlend with master 64 overrides src's dmOpaque,
    // giving 255*64/255 = 0x40 over black.
    dst.BlockTransfer(0, 0, src, TRect{0, 0, 1, 2}, TDrawMode::dmBlend, 64);
    EXPECT_EQ(dst.Pixel(0, 1), 0xFF404040u);
    EXPECT_EQ(dst.Pixel(1, 1), 0xFF000000u);
}

TEST(TBitmap32, FillFrameAndLinesStayInsideAndClip)
{
    TBitmap32 b(5, 4);
    b.Clear(clBlack32);
    // FillRect treats the right and bottom as exclusive, so (-3,-3)-(2,2) clips to columns 0-1 and
    // rows 0-1; row 2 stays black.
    b.FillRect(-3, -3, 2, 2, clWhite32);
    EXPECT_EQ(Row(b, 0), (std::vector<TColor32>{clWhite32, clWhite32, clBlack32, clBlack32, clBlack32}));
    EXPECT_EQ(b.Pixel(1, 2), clBlack32);

    b.Clear(clBlack32);
    // The far corner at 99 is clipped to the bitmap, and the half-white fill over black gives 0x80
    // in each colour channel.
    b.FillRectTS(TRect{3, 2, 99, 99}, 0x80FFFFFFu);
    EXPECT_EQ(b.Pixel(4, 3), 0xFF808080u);
    EXPECT_EQ(b.Pixel(2, 3), clBlack32);
    b.FillRectT(0, 0, 5, 4, 0x00FFFFFFu); // transparent fill changes nothing
    EXPECT_EQ(b.Pixel(0, 0), clBlack32);

    b.Clear(clBlack32);
    // With right and bottom exclusive, the frame's outer ring is columns 0 and 4 and rows 0 and 3.
    b.FrameRectS(TRect{0, 0, 5, 4}, clWhite32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool edge = x == 0 || y == 0 || x == 4 || y == 3;
            EXPECT_EQ(b.Pixel(x, y), edge ? clWhite32 : clBlack32) << x << "," << y;
        }

    // A blended frame touches every ring pixel exactly once (corners not doubled).
    b.Clear(clBlack32);
    // A corner blended twice would reach 128 + 127*128/255 = 192 (0xC0), so 0x80 at the corners
    // proves each pixel is touched once.
    b.FrameRectTS(TRect{1, 1, 4, 4}, 0x80FFFFFFu);
    EXPECT_EQ(b.Pixel(1, 1), 0xFF808080u);
    EXPECT_EQ(b.Pixel(3, 3), 0xFF808080u);
    EXPECT_EQ(b.Pixel(3, 1), 0xFF808080u);
    EXPECT_EQ(b.Pixel(2, 2), clBlack32);
    EXPECT_EQ(b.Pixel(0, 0), clBlack32);

    b.Clear(clBlack32);
    // The arguments are x1 = 3, y = 1, x2 = -10; clipping keeps x 0..3, and the end at 3 is drawn.
    b.HorzLineS(3, 1, -10, clWhite32); // ends given either way round, both included
    EXPECT_EQ(Row(b, 1), (std::vector<TColor32>{clWhite32, clWhite32, clWhite32, clWhite32, clBlack32}));
    // A vertical line includes both ends, y 0 and y 3, unlike FillRect's exclusive edges.
    b.VertLineTS(4, 0, 3, 0x80FFFFFFu);
    EXPECT_EQ(b.Pixel(4, 0), 0xFF808080u);
    EXPECT_EQ(b.Pixel(4, 3), 0xFF808080u);

    // Diagonals of the whole bitmap reach all four corners.
    b.Clear(clBlack32);
    // Both diagonals are drawn inclusive of their end points, so together they cover all four
    // corners.
    b.LineS(0, 0, 4, 3, 0xFFFF0000u);
    b.LineS(4, 0, 0, 3, 0xFFFF0000u);
    EXPECT_EQ(b.Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(b.Pixel(4, 3), 0xFFFF0000u);
    EXPECT_EQ(b.Pixel(4, 0), 0xFFFF0000u);
    EXPECT_EQ(b.Pixel(0, 3), 0xFFFF0000u);
    // These calls pass only if they do not write outside the buffer; the second line lies wholly
    // outside the bitmap.
    b.LineS(-100, -50, 200, 100, clWhite32); // far outside ends are clipped, not written
    b.LineS(-5, -5, -1, -9, clWhite32);
}

TEST(TBitmap32, RaiseRectLightensTopLeftAndDarkensBottomRight)
{
    TBitmap32 b(4, 4);
    b.Clear(0xFF808080u);
    // A positive amount lightens the top and left edges and darkens the right and bottom ones,
    // leaving the interior alone; a negative amount swaps the two shades.
    b.RaiseRectTS(b.BoundsRect(), 50);
    const TColor32 light = b.Pixel(1, 0);
    const TColor32 dark = b.Pixel(3, 2);
    EXPECT_GT(RedComponent(light), 0x80);
    EXPECT_LT(RedComponent(dark), 0x80);
    EXPECT_EQ(b.Pixel(0, 2), light);
    EXPECT_EQ(b.Pixel(0, 3), light); // the corner shared by left and bottom belongs to the left edge
    EXPECT_EQ(b.Pixel(2, 3), dark);
    EXPECT_EQ(b.Pixel(1, 1), 0xFF808080u);
    b.Clear(0xFF808080u);
    b.RaiseRectTS(b.BoundsRect(), -50);
    EXPECT_EQ(b.Pixel(1, 0), dark);
    EXPECT_EQ(b.Pixel(3, 2), light);
}

TEST(TBitmap32, RotationsMoveEachPixelWhereExpected)
{
    // 3 x 2:   a b c
    //          d e f
    const TColor32 a = 1, bb = 2, c = 3, d = 4, e = 5, f = 6;
    TBitmap32 src(3, 2);
    const TColor32 px[2][3] = {{a, bb, c}, {d, e, f}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            src.SetPixel(x, y, px[y][x]);

    struct Case {
        const char* name;
        // A pointer to a member function lets one loop run all five transforms on a fresh copy of
        // src.
        void (TBitmap32::*op)();
        int w, h;
        std::vector<TColor32> want; // row by row
    };
    const Case cases[] = {
        {"Rotate90", &TBitmap32::Rotate90, 2, 3, {d, a, e, bb, f, c}},
        {"Rotate180", &TBitmap32::Rotate180, 3, 2, {f, e, d, c, bb, a}},
        {"Rotate270", &TBitmap32::Rotate270, 2, 3, {c, f, bb, e, a, d}},
        {"FlipHorz", &TBitmap32::FlipHorz, 3, 2, {c, bb, a, f, e, d}},
        {"FlipVert", &TBitmap32::FlipVert, 3, 2, {d, e, f, a, bb, c}},
    };
    for (const Case& k : cases) {
        TBitmap32 b(src);
        (b.*k.op)();
        ASSERT_EQ(b.Width(), k.w) << k.name;
        ASSERT_EQ(b.Height(), k.h) << k.name;
        // Bits is read as a single buffer of Width*Height pixels stored row after row.
        std::vector<TColor32> got(b.Bits(), b.Bits() + size_t(b.Width() * b.Height()));
        EXPECT_EQ(got, k.want) << k.name;
    }
}

TEST(TBitmap32, FourQuarterTurnsAndTwoFlipsGiveTheOriginal)
{
    // The non-square sizes check that the width and height swap back correctly; 1x1 is the
    // degenerate case.
    for (auto [w, h] : {std::pair{1, 1}, {7, 3}, {4, 9}, {16, 16}}) {
        const TBitmap32 orig = Numbered(w, h);
        TBitmap32 b(orig);
        for (int i = 0; i < 4; ++i)
            b.Rotate90();
        EXPECT_TRUE(SamePixels(b, orig)) << w << "x" << h;
        for (int i = 0; i < 4; ++i)
            b.Rotate270();
        EXPECT_TRUE(SamePixels(b, orig));
        b.Rotate90();
        b.Rotate270();
        EXPECT_TRUE(SamePixels(b, orig));
        b.Rotate180();
        b.Rotate180();
        EXPECT_TRUE(SamePixels(b, orig));
        b.FlipHorz();
        // Because Numbered makes every pixel distinct, a horizontal flip changes the bitmap unless
        // the width is 1.
        EXPECT_EQ(w == 1, SamePixels(b, orig));
        b.FlipHorz();
        EXPECT_TRUE(SamePixels(b, orig));
        b.FlipVert();
        b.FlipVert();
        EXPECT_TRUE(SamePixels(b, orig));
        // Two flips make a half turn.
        TBitmap32 half(orig);
        half.Rotate180();
        b.FlipHorz();
        b.FlipVert();
        EXPECT_TRUE(SamePixels(b, half));
    }
    TBitmap32 empty;
    // Rotating an empty bitmap is allowed and leaves it empty.
    empty.Rotate90();
    EXPECT_TRUE(empty.Empty());
}
