/*
 * Holds the crop selection's geometry and paints its overlay. Drag moves or resizes Rect in
 * image-relative view pixels. Update then clamps Rect to the view bitmap, applies the aspect
 * ratio, derives CropRect in working-bitmap pixels and rebuilds Zones, which HitTest reads to pick
 * the drag mode and cursor under the pointer. PaintCropOverlay works out the clamped geometry,
 * copies Picture into the buffer with the bands around the selection darkened, then draws the
 * frame and the handles.
 */
#include "CropSelection.h"

#include "ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Indexed by zone as ComputeZones orders Zones: 0 the selection body, 1..4 the corners top-left,
// top-right, bottom-left, bottom-right, 5..8 the midpoints of the top, left, right and bottom
// edges. Both tables must keep that order.
constexpr TCropCursor kZoneCursor[9] = {TCropCursor::SizeAll,  TCropCursor::SizeNWSE, TCropCursor::SizeNESW,
                                        TCropCursor::SizeNESW, TCropCursor::SizeNWSE, TCropCursor::SizeNS,
                                        TCropCursor::SizeWE,   TCropCursor::SizeWE,   TCropCursor::SizeNS};
constexpr int kZoneMode[9] = {cdMove, cdTopLeft, cdTopRight, cdBottomLeft, cdBottomRight,
                              cdTop,  cdLeft,    cdRight,    cdBottom};

// A square of side 2H centred on (X, Y); with HandleSize 5 a handle spans X-5..X+5.
TRect Square(int X, int Y, int H) { return TRect{X - H, Y - H, X + H, Y + H}; }

} // namespace

void TCropSelection::ComputeZones()
{
    // Rect is image-relative, so adding ImageOrigin puts the zones in view client coordinates, the
    // ones HitTest receives.
    const TRect S{Rect.Left + ImageOrigin.X, Rect.Top + ImageOrigin.Y, Rect.Right + ImageOrigin.X,
                  Rect.Bottom + ImageOrigin.Y};
    // Integer midpoints: Left 10 and Right 31 give Mx 20.
    const int Mx = (S.Left + S.Right) / 2, My = (S.Top + S.Bottom) / 2;
    Zones = {S,
             Square(S.Left, S.Top, HandleSize),
             Square(S.Right, S.Top, HandleSize),
             Square(S.Left, S.Bottom, HandleSize),
             Square(S.Right, S.Bottom, HandleSize),
             Square(Mx, S.Top, HandleSize),
             Square(S.Left, My, HandleSize),
             Square(S.Right, My, HandleSize),
             Square(Mx, S.Bottom, HandleSize)};
}

int TCropSelection::HitTest(TPoint P, TCropCursor& Cursor) const
{
    if (!HitTestAllowed())
        return cdNone;
    int Zone = -1;
    const int Last = HandlesShown ? 8 : 0;
    // Later zones overwrite earlier ones, so a handle wins over the body, and where handles
    // overlap on a small selection the higher index wins. Without handles only zone 0 is tested.
    for (int i = 0; i <= Last; ++i)
        if (Zones[size_t(i)].Contains(P))
            Zone = i;
    if (Zone < 0) {
        Cursor = TCropCursor::Cross;
        return cdNone;
    }
    Cursor = kZoneCursor[Zone];
    return kZoneMode[Zone];
}

void TCropSelection::Drag(TPoint P)
{
    // Back to image-relative coordinates, the ones Rect uses.
    P = TPoint{P.X - ImageOrigin.X, P.Y - ImageOrigin.Y};
    // A repeated position leaves Rect and Changed as they are.
    if (P == LastPos)
        return;
    LastPos = P;
    if (DragMode == cdMove) {
        // The size taken at the drag's start is kept: the rectangle is stopped at 0 on the left
        // and top, then pushed back from the right and bottom edges of ImageArea.
        Rect.Left = std::max(P.X - DragOffset.X, 0);
        Rect.Top = std::max(P.Y - DragOffset.Y, 0);
        Rect.Right = Rect.Left + StartSize.X;
        Rect.Bottom = Rect.Top + StartSize.Y;
        if (Rect.Right > ImageArea.X) {
            Rect.Right = ImageArea.X;
            Rect.Left = Rect.Right - StartSize.X;
        }
        if (Rect.Bottom > ImageArea.Y) {
            Rect.Bottom = ImageArea.Y;
            Rect.Top = Rect.Bottom - StartSize.Y;
        }
    } else {
        const int M = DragMode;
        // Each corner mode moves two edges and each edge mode one; only the left and top are
        // clamped here, and the right and bottom are left to Update.
        if (M == cdLeft || M == cdTopLeft || M == cdBottomLeft)
            Rect.Left = P.X;
        if (M == cdRight || M == cdTopRight || M == cdBottomRight)
            Rect.Right = P.X;
        if (M == cdTop || M == cdTopLeft || M == cdTopRight)
            Rect.Top = P.Y;
        if (M == cdBottom || M == cdBottomLeft || M == cdBottomRight)
            Rect.Bottom = P.Y;
        Rect.Left = std::max(Rect.Left, 0);
        Rect.Top = std::max(Rect.Top, 0);
        // An edge dragged past the opposite one pushes that edge along.
        if (Rect.Right - Rect.Left < MinSize.X)
            Rect.Right = Rect.Left + MinSize.X;
        // Example: Top dragged to 80 with Bottom at 50 and MinSize.Y 1 gives Bottom 81.
        if (Rect.Bottom - Rect.Top < MinSize.Y)
            Rect.Bottom = Rect.Top + MinSize.Y;
    }
    // Set on every step that moved the pointer, even when the clamps left Rect as it was.
    Changed = true;
}

TPoint TCropSelection::ViewToImage(TPoint P, TPoint View, TPoint Work)
{
    // A view with no area maps every point to (0, 0).
    if (View.X <= 0 || View.Y <= 0)
        return {};
    // std::nearbyint rounds in the current rounding mode, by default halves to even: View 400,
    // Work 1000 and P.X 101 give 252.5, so 252.
    return TPoint{int(std::nearbyint(double(Work.X) / View.X * P.X)),
                  int(std::nearbyint(double(Work.Y) / View.Y * P.Y))};
}

void TCropSelection::Update(TPoint View, TPoint Work)
{
    // No view bitmap: both rectangles become empty.
    if (View.X <= 0 || View.Y <= 0) {
        Rect = CropRect = TRect{};
        return;
    }
    // The selection stays on the picture, at least one pixel in each direction.
    Rect.Left = std::clamp(Rect.Left, 0, View.X - 1);
    Rect.Top = std::clamp(Rect.Top, 0, View.Y - 1);
    // Left is at most View.X - 1, so the lower bound Left + 1 never passes View.X, as std::clamp
    // requires.
    Rect.Right = std::clamp(Rect.Right, Rect.Left + 1, View.X);
    Rect.Bottom = std::clamp(Rect.Bottom, Rect.Top + 1, View.Y);
    if (Ratio > 0) {
        // The height follows the width; a selection too tall for the picture gets narrower.
        int H = int(std::nearbyint(double(Rect.Right - Rect.Left) * Ratio));
        // Example: view 400 x 300, Ratio 1, Left 90, Right 400: H is 310, capped to 300, W 300, so
        // Right becomes 390.
        if (H > View.Y) {
            H = View.Y;
            // Width from the capped height, at least 1; Right is capped by View.X and Left follows
            // so the width stays W.
            const int W = std::max(1, int(std::nearbyint(double(H) / Ratio)));
            Rect.Right = std::min(Rect.Left + W, View.X);
            Rect.Left = Rect.Right - W;
        }
        // A ratio small enough to round the height to 0 still leaves one row.
        H = std::max(H, 1);
        Rect.Bottom = Rect.Top + H;
        // A selection running off the bottom is moved up, not cut, so it keeps the ratio; H is at
        // most View.Y here, so Top stays at least 0.
        if (Rect.Bottom >= View.Y) {
            Rect.Bottom = View.Y;
            Rect.Top = Rect.Bottom - H;
        }
    }
    const TPoint A = ViewToImage(TPoint{Rect.Left, Rect.Top}, View, Work);
    const TPoint B = ViewToImage(TPoint{Rect.Right, Rect.Bottom}, View, Work);
    // Both corners are mapped on their own and then clamped into the working bitmap.
    CropRect = TRect{std::clamp(A.X, 0, Work.X), std::clamp(A.Y, 0, Work.Y), std::clamp(B.X, 0, Work.X),
                     std::clamp(B.Y, 0, Work.Y)};
    // Last, so the zones follow the final Rect.
    ComputeZones();
}

void DarkenSpan(TColor32* Dst, const TColor32* Src, int Count, uint8_t A)
{
    // Black over C at alpha A: each channel round(C x (255 - A) / 255); alpha A + round(Ca x
    // (255 - A) / 255). Two channels a word, so the loop vectorises.
    const uint32_t Ia = 255u - A;
    const uint32_t Alpha = uint32_t(A) << 24;
    for (int i = 0; i < Count; ++i) {
        const uint32_t P = Src[i];
        // Rb holds red and blue, Ag green and alpha, each in its own 16-bit lane; a byte times Ia
        // is at most 65025, and with 128 added it stays under 65536, so no lane carries into the
        // next.
        uint32_t Rb = (P & 0x00FF00FFu) * Ia + 0x00800080u;
        uint32_t Ag = ((P >> 8) & 0x00FF00FFu) * Ia + 0x00800080u;
        // (x + (x >> 8)) >> 8 divides each lane by 255, rounding through the 128 added above: A
        // 128 (Ia 127) and a channel of 200 give 25528, then 25627, then 100, which is round(200 x
        // 127 / 255).
        Rb = ((Rb + ((Rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
        Ag = ((Ag + ((Ag >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
        // Ag's alpha lane goes back to bits 24..31; adding A there cannot overflow, since A +
        // round(Ca x (255 - A) / 255) is at most 255.
        Dst[i] = (Rb | (Ag << 8)) + Alpha;
    }
}

TCropOverlayGeometry CropOverlayGeometry(const TBitmap32& Buffer, const TRect& B0, const TRect& S0)
{
    const int W = Buffer.Width(), H = Buffer.Height();
    TCropOverlayGeometry G;
    // B is clamped to the buffer, then S into B, so a selection outside the rendering becomes an
    // empty rectangle on its border.
    G.B = TRect{std::clamp(B0.Left, 0, W), std::clamp(B0.Top, 0, H), std::clamp(B0.Right, 0, W),
                std::clamp(B0.Bottom, 0, H)};
    // The selection within the rendering.
    G.S = TRect{std::clamp(S0.Left, G.B.Left, G.B.Right), std::clamp(S0.Top, G.B.Top, G.B.Bottom),
                std::clamp(S0.Right, G.B.Left, G.B.Right), std::clamp(S0.Bottom, G.B.Top, G.B.Bottom)};
    return G;
}

void PaintCropBase(TBitmap32& Buffer, const TBitmap32& Picture, const TCropOverlayGeometry& G, uint8_t Darkness,
                   const TRect& R)
{
    const int W = Buffer.Width();
    const TRect& B = G.B;
    const TRect& S = G.S;
    // R clipped to the buffer; an empty result paints nothing.
    const int X0 = std::max(R.Left, 0), X1 = std::min(R.Right, W);
    const int Y0 = std::max(R.Top, 0), Y1 = std::min(R.Bottom, Buffer.Height());
    if (X0 >= X1 || Y0 >= Y1)
        return;
    auto paintRows = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const TColor32* Src = Picture.ScanLine(y);
            TColor32* Dst = Buffer.ScanLine(y);
            // [a, b) within [X0, X1): the picture darkened or as it is.
            auto span = [&](int a, int b, bool dark) {
                a = std::max(a, X0);
                b = std::min(b, X1);
                if (a >= b)
                    return;
                if (dark)
                    DarkenSpan(Dst + a, Src + a, b - a, Darkness);
                else
                    std::memcpy(Dst + a, Src + a, size_t(b - a) * sizeof(TColor32));
            };
            // Rows outside the rendering, zero darkness or an empty rendering get the picture
            // unchanged.
            if (y < B.Top || y >= B.Bottom || Darkness == 0 || B.IsEmpty()) {
                span(X0, X1, false);
                continue;
            }
            span(X0, B.Left, false);
            // Rows that cross a selection with width get dark, clear, dark bands inside B; other
            // rows of B are dark throughout. Each band is cut to R by span.
            if (y >= S.Top && y < S.Bottom && S.Right > S.Left) {
                span(B.Left, S.Left, true);
                span(S.Left, S.Right, false);
                span(S.Right, B.Right, true);
            } else {
                span(B.Left, B.Right, true);
            }
            span(B.Right, X1, false);
        }
    };
    // Rows are independent: a 4K view is composed in a few bands at once.
    ParallelRows(Y1 - Y0, X1 - X0, [&](int y0, int y1) { paintRows(Y0 + y0, Y0 + y1); }, int64_t(1) << 21);
}

void PaintCropDecorations(TBitmap32& Buffer, const TRect& S0, bool Handles, const std::array<TRect, 9>& Zones)
{
    // The stippled frame just inside the selection, the pattern running round it clockwise.
    const TRect F = S0;
    if (F.Right > F.Left && F.Bottom > F.Top) {
        static constexpr TColor32 Pattern[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF000000u, 0xFF000000u};
        // Counts the dots around the frame, so the four-dot pattern carries on across the corners.
        unsigned Counter = 0;
        auto Dot = [&](int X, int Y) { Buffer.SetPixelS(X, Y, Pattern[Counter++ & 3u]); };
        for (int x = F.Left; x < F.Right; ++x)
            Dot(x, F.Top);
        // The right column starts on the second row, so the top-right corner is not dotted twice.
        for (int y = F.Top + 1; y < F.Bottom; ++y)
            Dot(F.Right - 1, y);
        // The bottom row is drawn only when the frame is taller than one pixel, and the left
        // column only when it is wider, so a one-pixel-thin frame is not dotted twice.
        for (int x = F.Right - 2; x >= F.Left && F.Bottom - 1 > F.Top; --x)
            Dot(x, F.Bottom - 1);
        for (int y = F.Bottom - 2; y > F.Top && F.Right - 1 > F.Left; --y)
            Dot(F.Left, y);
    }
    // Zone 0, the selection itself, gets no square.
    if (Handles)
        for (size_t i = 1; i < 9; ++i) {
            Buffer.FillRectS(Zones[i], clWhite32);
            Buffer.FrameRectS(Zones[i], clBlack32);
        }
}

void PaintCropOverlay(TBitmap32& Buffer, const TBitmap32& Picture, const TRect& B0, const TRect& S0, uint8_t Darkness,
                      bool Handles, const std::array<TRect, 9>& Zones)
{
    const int W = Buffer.Width(), H = Buffer.Height();
    // A size mismatch or an empty buffer returns without writing anything.
    if (W <= 0 || H <= 0 || Picture.Width() != W || Picture.Height() != H)
        return;
    Buffer.BeginUpdate();
    // The whole buffer as the base, then the decorations over it.
    PaintCropBase(Buffer, Picture, CropOverlayGeometry(Buffer, B0, S0), Darkness, TRect{0, 0, W, H});
    PaintCropDecorations(Buffer, S0, Handles, Zones);
    Buffer.EndUpdate();
}
