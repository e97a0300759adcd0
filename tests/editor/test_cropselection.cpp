// The crop selection without a window: the whole picture at first, aspect locks with and without
// Flip, edges that push each other, the one-pixel minimum, handles that win over the body, and
// selections dragged or drawn past the picture that stay on it; the overlay's darkening matches
// the blend primitives exactly.
#include "Blend32.h"
#include "CropOverlayPainter.h"
#include "CropSelection.h"

#include <gtest/gtest.h>

namespace {

constexpr TPoint kView{400, 300};
constexpr TPoint kWork{4000, 3000};

TCropSelection Whole()
{
    TCropSelection S;
    S.ImageOrigin = TPoint{10, 20};
    S.ImageArea = kView;
    S.Rect = TRect{0, 0, kView.X, kView.Y};
    S.Update(kView, kWork);
    return S;
}

TEST(CropSelection, StartsWithTheWholePictureInBothCoordinateSystems)
{
    const TCropSelection S = Whole();
    EXPECT_EQ(S.Rect, (TRect{0, 0, 400, 300}));
    EXPECT_EQ(S.CropRect, (TRect{0, 0, 4000, 3000}));
    // Zones are in view client coordinates: the body and the top-left handle around its corner.
    EXPECT_EQ(S.Zones[0], (TRect{10, 20, 410, 320}));
    EXPECT_EQ(S.Zones[1], (TRect{5, 15, 15, 25}));
    EXPECT_EQ(S.Zones[8], (TRect{205, 315, 215, 325}));
}

TEST(CropSelection, AspectLockKeepsTheHeightAtTheRoundedRatioAndPushesUpAtTheBottom)
{
    struct TCase {
        TRect Start;
        float Ratio;
        TRect Expected;
    };
    const std::vector<TCase> Cases = {
        {{0, 0, 400, 300}, 0.5625f, {0, 0, 400, 225}},     // 16:9 landscape
        {{0, 0, 101, 300}, 0.5625f, {0, 0, 101, 57}},      // Round(101 x 0.5625) = 57
        {{50, 250, 250, 290}, 0.75f, {50, 150, 250, 300}}, // pushed up, not shortened
        {{0, 0, 100, 10}, 1.0f, {0, 0, 100, 100}},         // 1:1
        // Taller than the picture for its width: the width shrinks instead (16:9 flipped).
        {{0, 0, 400, 300}, 16.0f / 9.0f, {0, 0, 169, 300}},
    };
    for (const auto& C : Cases) {
        TCropSelection S = Whole();
        S.Ratio = C.Ratio;
        S.Rect = C.Start;
        S.Update(kView, kWork);
        EXPECT_EQ(S.Rect, C.Expected) << C.Start.Left << "," << C.Start.Top << " ratio " << C.Ratio;
        EXPECT_GE(S.Rect.Top, 0);
        EXPECT_LE(S.Rect.Bottom, kView.Y);
    }
}

TEST(CropSelection, EdgesPushEachOtherAndNeverGoBelowOnePixel)
{
    TCropSelection S = Whole();
    S.Rect = TRect{100, 100, 200, 200};
    S.DragMode = cdLeft;
    S.Drag(TPoint{10 + 260, 20 + 150}); // the left edge far past the right one
    S.Update(kView, kWork);
    EXPECT_EQ(S.Rect.Left, 260);
    EXPECT_EQ(S.Rect.Right, 261);
    S.DragMode = cdBottom;
    S.Drag(TPoint{10 + 150, 20 + 5}); // the bottom edge above the top one
    S.Update(kView, kWork);
    EXPECT_EQ(S.Rect.Height(), 1);
    EXPECT_TRUE(S.Changed);
}

TEST(CropSelection, MovedOrDrawnSelectionsStayOnThePicture)
{
    TCropSelection S = Whole();
    S.Rect = TRect{100, 100, 200, 150};
    S.DragMode = cdMove;
    S.StartSize = TPoint{100, 50};
    S.DragOffset = TPoint{10, 10};
    S.Drag(TPoint{10 + 1000, 20 + 1000});
    S.Update(kView, kWork);
    EXPECT_EQ(S.Rect, (TRect{300, 250, 400, 300}));
    S.Drag(TPoint{-500, -500});
    S.Update(kView, kWork);
    EXPECT_EQ(S.Rect, (TRect{0, 0, 100, 50}));
    // A rectangle spanned beyond every edge (drawn with the pointer outside the view).
    S.Rect = TRect{-40, -30, 900, 700};
    S.Update(kView, kWork);
    EXPECT_EQ(S.Rect, (TRect{0, 0, 400, 300}));
    EXPECT_EQ(S.CropRect, (TRect{0, 0, 4000, 3000}));
    // Entirely right of the picture: a one-pixel column at its edge, never an inverted rectangle.
    S.Rect = TRect{500, 10, 600, 20};
    S.Update(kView, kWork);
    EXPECT_EQ(S.Rect, (TRect{399, 10, 400, 20}));
    EXPECT_GT(S.CropRect.Width(), 0);
    EXPECT_LE(S.CropRect.Right, kWork.X);
}

TEST(CropSelection, AHandleWinsOverTheBodyItOverlaps)
{
    TCropSelection S = Whole();
    S.Rect = TRect{100, 100, 200, 200};
    S.ComputeZones();
    TCropCursor C = TCropCursor::Cross;
    // Inside the body, within the top-left handle.
    EXPECT_EQ(S.HitTest(TPoint{10 + 102, 20 + 102}, C), cdTopLeft);
    EXPECT_EQ(C, TCropCursor::SizeNWSE);
    EXPECT_EQ(S.HitTest(TPoint{10 + 150, 20 + 150}, C), cdMove);
    EXPECT_EQ(C, TCropCursor::SizeAll);
    EXPECT_EQ(S.HitTest(TPoint{10 + 150, 20 + 199}, C), cdBottom);
    EXPECT_EQ(S.HitTest(TPoint{10 + 300, 20 + 250}, C), cdNone);
    EXPECT_EQ(C, TCropCursor::Cross);
    S.HandlesShown = false;
    EXPECT_EQ(S.HitTest(TPoint{10 + 102, 20 + 102}, C), cdMove);
    // While dragging nothing is hit (and the cursor stays).
    S.Dragging = true;
    C = TCropCursor::SizeNS;
    EXPECT_EQ(S.HitTest(TPoint{10 + 150, 20 + 150}, C), cdNone);
    EXPECT_EQ(C, TCropCursor::SizeNS);
}

TEST(CropSelection, ViewToImageRoundsHalvesToEven)
{
    // 10 / 4 x 1 = 2.5 -> 2; x 3 = 7.5 -> 8.
    EXPECT_EQ(TCropSelection::ViewToImage({1, 3}, {4, 4}, {10, 10}), (TPoint{2, 8}));
    EXPECT_EQ(TCropSelection::ViewToImage({1, 1}, {0, 4}, {10, 10}), (TPoint{0, 0}));
}

TEST(CropOverlay, DarkeningIsExactlyBlackBlendedOverEveryValue)
{
    std::vector<TColor32> Src(256), Dst(256);
    for (int A : {0, 1, 100, 150, 254, 255}) {
        for (int c = 0; c < 256; ++c)
            for (int k = 0; k < 256; ++k)
                Src[size_t(k)] = Color32(uint8_t(c), uint8_t(k), uint8_t(255 - k), uint8_t((c + k) & 255));
        for (int c = 0; c < 256; ++c) {
            for (int k = 0; k < 256; ++k)
                Src[size_t(k)] = Color32(uint8_t(c), uint8_t(k), uint8_t(255 - k), uint8_t((c * 7 + k) & 255));
            DarkenSpan(Dst.data(), Src.data(), 256, uint8_t(A));
            for (int k = 0; k < 256; ++k)
                ASSERT_EQ(Dst[size_t(k)], BlendReg(SetAlpha(clBlack32, uint8_t(A)), Src[size_t(k)]))
                    << "alpha " << A << " c " << c << " k " << k;
        }
    }
}

TEST(CropOverlay, OutsideDarkenedInsideKeptFrameAndHandlesDrawn)
{
    TBitmap32 Picture(60, 40), Buffer(60, 40);
    Picture.Clear(Color32(200, 100, 50));
    TCropSelection S;
    S.ImageOrigin = {5, 5};
    S.Rect = TRect{10, 10, 30, 20};
    S.HandleSize = 2;
    S.ComputeZones();
    const TRect B{5, 5, 55, 35};
    PaintCropOverlay(Buffer, Picture, B, S.Zones[0], 255, true, S.Zones);
    EXPECT_EQ(Buffer.Pixel(0, 0), Picture.Pixel(0, 0));     // outside the rendering: untouched
    EXPECT_EQ(Buffer.Pixel(6, 6), clBlack32);               // darkness 255: black
    EXPECT_EQ(Buffer.Pixel(25, 20), Picture.Pixel(25, 20)); // inside the selection
    // The frame's pattern from the corner: white, white, black, black, white, white, black ...
    EXPECT_EQ(Buffer.Pixel(19, 15), clWhite32);
    EXPECT_EQ(Buffer.Pixel(20, 15), clWhite32);
    EXPECT_EQ(Buffer.Pixel(21, 15), clBlack32);
    EXPECT_EQ(Buffer.Pixel(22, 15), clBlack32);
    EXPECT_EQ(Buffer.Pixel(15, 15), clWhite32); // the corner handle: white inside
    EXPECT_EQ(Buffer.Pixel(13, 13), clBlack32); // framed black
    PaintCropOverlay(Buffer, Picture, B, S.Zones[0], 0, false, S.Zones);
    EXPECT_EQ(Buffer.Pixel(6, 6), Picture.Pixel(6, 6)); // darkness 0: not darkened
}

// A drag repainted piece by piece ends with the same buffer as a whole paint of the last
// selection, step after step: moves, grows, shrinks, jumps, selections past the rendering or
// empty, handles switched, the darkness or the rendering changed in between.
TEST(CropOverlay, RepaintingWhatChangedMatchesAWholePaint)
{
    const int W = 97, H = 61;
    TBitmap32 Picture(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            Picture.SetPixel(x, y, Color32(uint8_t(x * 7 + y), uint8_t(y * 5), uint8_t(x ^ y), uint8_t(200 + x % 50)));
    TBitmap32 Buffer(W, H), Expected(W, H);
    struct Step {
        const char* what;
        TRect sel;
        TRect b;
        uint8_t darkness;
        bool handles;
        uint64_t stamp;
    } steps[] = {
        {"first paint", {10, 8, 40, 30}, {3, 2, 90, 58}, 150, true, 1},
        {"moved right and down", {13, 10, 43, 32}, {3, 2, 90, 58}, 150, true, 1},
        {"moved left and up", {2, 1, 32, 23}, {3, 2, 90, 58}, 150, true, 1},
        {"grown past the rendering", {-20, -5, 120, 70}, {3, 2, 90, 58}, 150, true, 1},
        {"shrunk to one pixel", {50, 30, 51, 31}, {3, 2, 90, 58}, 150, true, 1},
        {"jumped far, no overlap", {60, 40, 85, 55}, {3, 2, 90, 58}, 150, true, 1},
        {"handles hidden", {61, 41, 84, 54}, {3, 2, 90, 58}, 150, false, 1},
        {"handles shown again", {20, 20, 30, 25}, {3, 2, 90, 58}, 150, true, 1},
        {"empty selection", {30, 30, 30, 40}, {3, 2, 90, 58}, 150, true, 1},
        {"darkness changed", {30, 30, 60, 40}, {3, 2, 90, 58}, 60, true, 1},
        {"rendering moved", {30, 30, 60, 40}, {0, 0, 97, 61}, 60, true, 1},
        {"picture rendered anew", {31, 30, 61, 40}, {0, 0, 97, 61}, 60, true, 2},
        {"wide thin band", {0, 5, 97, 7}, {0, 0, 97, 61}, 60, true, 2},
        {"tall thin band", {45, 0, 47, 61}, {0, 0, 97, 61}, 60, true, 2},
    };
    TCropOverlayPainter Painter;
    for (const Step& st : steps) {
        TCropSelection S;
        S.ImageOrigin = {st.b.Left, st.b.Top};
        S.Rect = TRect{st.sel.Left - st.b.Left, st.sel.Top - st.b.Top, st.sel.Right - st.b.Left,
                       st.sel.Bottom - st.b.Top};
        S.HandleSize = 3;
        S.ComputeZones();
        if (st.stamp == 2 && st.sel.Left == 31) {
            // A new rendering under the overlay: the painter must not trust the buffer.
            Picture.SetPixel(5, 5, clWhite32);
            Buffer.Clear(clBlack32);
        }
        Painter.Paint(Buffer, Picture, st.stamp, st.b, S.Zones[0], st.darkness, st.handles, S.Zones);
        PaintCropOverlay(Expected, Picture, st.b, S.Zones[0], st.darkness, st.handles, S.Zones);
        int Differences = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                Differences += Buffer.Pixel(x, y) != Expected.Pixel(x, y);
        EXPECT_EQ(Differences, 0) << st.what;
    }
}

} // namespace

#include "ParallelRows.h"
#include "TCustomResampler.h"
#include "ImageFiles.h"

namespace {

// The editor's banded rendering of a large picture gives exactly the pixels of one stretch draw,
// also for a source that blends over what the target holds.
TEST(BandedStretch, SamePixelsAsOneDraw)
{
    TBitmap32 Source(2400, 1800);
    for (int y = 0; y < 1800; ++y)
        for (int x = 0; x < 2400; ++x)
            Source.SetPixel(x, y, Color32(uint8_t(x * 7), uint8_t(y * 3), uint8_t(x ^ y), uint8_t(200 + (x + y) % 56)));
    for (TResamplerKind Kind : {TResamplerKind(0), TResamplerKind(2), TResamplerKind(4)})
        for (TDrawMode Mode : {TDrawMode::dmOpaque, TDrawMode::dmBlend}) {
            SetBitmapResampler(&Source, Kind);
            Source.DrawMode = Mode;
            TBitmap32 One(701, 523), Banded(701, 523);
            One.Clear(Color32(10, 20, 30));
            Banded.Clear(Color32(10, 20, 30));
            One.Draw(One.BoundsRect(), Source.BoundsRect(), Source);
            StretchOverBanded(Banded, Source);
            int Differences = 0;
            for (int y = 0; y < 523; ++y)
                for (int x = 0; x < 701; ++x)
                    Differences += One.Pixel(x, y) != Banded.Pixel(x, y);
            EXPECT_EQ(Differences, 0) << int(Kind) << " " << int(Mode);
        }
}

} // namespace
