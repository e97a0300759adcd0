/*
 * Shows bitmap_ scaled inside a scroll area. Changed and Invalidate mark the picture stale, and
 * paintEvent calls Render, which draws the background and picture into picture_ or straight into
 * buffer_, runs the overlay handler and then blits buffer_ through ShowBitmapOpaque. Scale changes
 * run through KeepingPoint, which records a picture point, applies the change and scrolls back to
 * that point. It also keeps the point in pendingAnchor_, so the resizeEvent caused by scroll bars
 * appearing or hiding can restore it. Input events are forwarded to the TControlEvents
 * translators.
 */
#include "TImgView32.h"

#include "ShowBitmap.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMinScale = 1.0 / 1000;
constexpr double kMaxScale = 1000;
// Drawn sizes stay far inside int, whatever the scale.
constexpr int64_t kMaxDrawn = int64_t(1) << 28;

int ScaledLength(int Length, double Scale)
{
    const double V = std::nearbyint(double(Length) * Scale);
    return int(std::clamp<double>(V, 1, double(kMaxDrawn)));
}

// Floor division for picture coordinates left of or above the picture.
int FloorDiv(int64_t A, int64_t B) { return int(A >= 0 ? A / B : -((-A + B - 1) / B)); }

} // namespace

TImgView32::TImgView32(QWidget* Parent) : QAbstractScrollArea(Parent)
{
    setFrameShape(QFrame::NoFrame);
    // The view port is covered by buffer_, so Qt need not clear it first, and mouse tracking lets
    // OnMouseMove run with no button held.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_NoSystemBackground);
    viewport()->setMouseTracking(true);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The bitmap's drawing calls raise OnChange, and this hook turns that into Changed.
    bitmap_.OnChange = [this] { Changed(); };
}

// bitmap_ is destroyed after this body runs, so clearing the hook keeps an OnChange raised during
// that destruction from reaching the view.
TImgView32::~TImgView32() { bitmap_.OnChange = nullptr; }

void TImgView32::SetBitmap(TBitmap32&& Source)
{
    bitmap_ = std::move(Source);
    // The move replaced the hook with Source's, so it is set again before Changed runs.
    bitmap_.OnChange = [this] { Changed(); };
    Changed();
}

void TImgView32::Changed()
{
    // The scroll ranges are updated first, so the repaint and OnChange see the new layout.
    UpdateScrollBars();
    Invalidate();
    if (OnChange)
        OnChange();
}

void TImgView32::Invalidate()
{
    stale_ = true;
    viewport()->update();
}

TImgView32::TAnchor TImgView32::AnchorAt(std::optional<TPoint> At) const
{
    const QSize Vp = viewport()->size();
    const TRect R = GetBitmapRect();
    TAnchor A;
    A.At = At;
    // The middle of the view-port pixel, in picture pixels.
    const double Px = At ? At->X + 0.5 : Vp.width() / 2.0;
    const double Py = At ? At->Y + 0.5 : Vp.height() / 2.0;
    if (!R.IsEmpty()) {
        // Example: a 200-pixel-wide picture drawn 800 wide from R.Left -100 in a 400-wide view
        // puts the centre 200.0 at (200 + 100) * 200 / 800 = 75. An empty rect leaves X and Y at
        // 0.
        A.X = (Px - R.Left) * bitmap_.Width() / R.Width();
        A.Y = (Py - R.Top) * bitmap_.Height() / R.Height();
    }
    return A;
}

void TImgView32::ScrollToAnchor(const TAnchor& A)
{
    const QSize Vp = viewport()->size();
    const TRect R = GetBitmapRect();
    if (R.IsEmpty())
        return;
    // This is the inverse of AnchorAt: with the anchor at 75 and the picture now drawn 400 wide,
    // the bar is set to 75 * 400 / 200 - 200 = -50, which the scroll bar clamps to 0.
    const double Px = A.At ? A.At->X + 0.5 : Vp.width() / 2.0;
    const double Py = A.At ? A.At->Y + 0.5 : Vp.height() / 2.0;
    // The anchor in the drawn picture's own pixels, less its place in the view port.
    horizontalScrollBar()->setValue(int(std::lround(A.X * R.Width() / bitmap_.Width() - Px)));
    verticalScrollBar()->setValue(int(std::lround(A.Y * R.Height() / bitmap_.Height() - Py)));
}

template <class Change> void TImgView32::KeepingPoint(std::optional<TPoint> At, Change&& Fn)
{
    // The anchor is taken under the old scale, and the ranges are updated for the new scale before
    // scrolling, so the new value is not cut to the old range.
    const TAnchor Anchor = AnchorAt(At);
    Fn();
    UpdateScrollBars();
    ScrollToAnchor(Anchor);
    Invalidate();
    // Scroll bars that show or hide shrink or grow the view port a moment later (Qt lays them
    // out from a queued call); that resize puts this point back, and the next turn of the
    // event loop forgets it.
    pendingAnchor_ = Anchor;
    // Each call bumps the generation, so only the queued call of the latest change clears the
    // anchor; earlier calls see a newer number and do nothing.
    const uint64_t Generation = ++centreGeneration_;
    QMetaObject::invokeMethod(
        this,
        [this, Generation] {
            if (Generation == centreGeneration_)
                pendingAnchor_.reset();
        },
        Qt::QueuedConnection);
}

void TImgView32::SetScaleMode(TScaleMode Mode)
{
    if (Mode == scaleMode_)
        return;
    KeepingPoint(std::nullopt, [&] { scaleMode_ = Mode; });
}

void TImgView32::SetScale(double Value)
{
    // NaN, infinities, zero and negative values leave the scale as it was.
    if (!std::isfinite(Value) || Value <= 0)
        return;
    Value = std::clamp(Value, kMinScale, kMaxScale);
    if (Value == scale_)
        return;
    KeepingPoint(std::nullopt, [&] { scale_ = Value; });
}

void TImgView32::SetScaleAt(TScaleMode Mode, double Scale, TPoint At)
{
    // An unusable scale keeps the current one, while the mode still changes.
    if (std::isfinite(Scale) && Scale > 0)
        Scale = std::clamp(Scale, kMinScale, kMaxScale);
    else
        Scale = scale_;
    KeepingPoint(At, [&] {
        scaleMode_ = Mode;
        scale_ = Scale;
    });
}

double TImgView32::EffectiveScale() const
{
    // Example in smResize: a 1000 x 500 picture in a 400 x 300 view is drawn 400 x 200, which
    // gives min(0.4, 0.4) = 0.4.
    if (bitmap_.Empty())
        return 0;
    const QSize S = ScaledSize(viewport()->width(), viewport()->height());
    return std::min(double(S.width()) / bitmap_.Width(), double(S.height()) / bitmap_.Height());
}

void TImgView32::SetBitmapAlign(TBitmapAlign Align)
{
    align_ = Align;
    Invalidate();
}

void TImgView32::SetColor(TColor32 Color)
{
    color_ = Color;
    Invalidate();
}

QSize TImgView32::ScaledSize(int Width, int Height) const
{
    const int Bw = bitmap_.Width(), Bh = bitmap_.Height();
    if (bitmap_.Empty())
        return {0, 0};
    switch (scaleMode_) {
    case TScaleMode::smNormal:
        return {Bw, Bh};
    case TScaleMode::smScale:
        return {ScaledLength(Bw, scale_), ScaledLength(Bh, scale_)};
    case TScaleMode::smOptimal:
        // smOptimal stays at 1:1 while the picture fits the view and otherwise behaves as
        // smResize.
        if (Bw <= Width && Bh <= Height)
            return {Bw, Bh};
        [[fallthrough]];
    // Example: in a 400 x 300 view a 1000 x 500 picture gives 400 * 500 = 200000, which is at most
    // 300 * 1000 = 300000, so the width limits the fit and the result is 400 x 200. A view port
    // with no area gives an empty size.
    case TScaleMode::smResize:
        if (Width <= 0 || Height <= 0)
            return {0, 0};
        // The side that limits the fit gets the view's length; the other keeps the aspect.
        if (int64_t(Width) * Bh <= int64_t(Height) * Bw)
            return {Width, ScaledLength(Bh, double(Width) / Bw)};
        return {ScaledLength(Bw, double(Height) / Bh), Height};
    }
    return {Bw, Bh};
}

void TImgView32::UpdateScrollBars()
{
    const QSize Vp = viewport()->size();
    // The fit modes never need to scroll.
    const bool Fits = scaleMode_ == TScaleMode::smResize || scaleMode_ == TScaleMode::smOptimal;
    const QSize S = Fits ? QSize(0, 0) : ScaledSize(Vp.width(), Vp.height());
    QScrollBar* H = horizontalScrollBar();
    QScrollBar* V = verticalScrollBar();
    // The range is the overhang past the view port, so a 1000-wide picture in a 400-wide view
    // scrolls over 0 .. 600. Page steps stay at least 1 for an empty view port.
    H->setRange(0, std::max(0, S.width() - Vp.width()));
    H->setPageStep(std::max(1, Vp.width()));
    H->setSingleStep(16);
    V->setRange(0, std::max(0, S.height() - Vp.height()));
    V->setPageStep(std::max(1, Vp.height()));
    V->setSingleStep(16);
}

TRect TImgView32::GetBitmapRect() const
{
    const QSize Vp = viewport()->size();
    const QSize S = ScaledSize(Vp.width(), Vp.height());
    if (S.isEmpty())
        return {};
    // A side longer than the view follows its scroll bar, and a shorter one is centred or put at
    // 0; for example, 200 drawn in a 400-wide view with centring starts at 100.
    auto Origin = [&](int Drawn, int View, const QScrollBar* Bar) {
        if (Drawn > View)
            return -Bar->value();
        return align_ == TBitmapAlign::baCenter ? (View - Drawn) / 2 : 0;
    };
    const int X = Origin(S.width(), Vp.width(), horizontalScrollBar());
    const int Y = Origin(S.height(), Vp.height(), verticalScrollBar());
    return TRect{X, Y, X + S.width(), Y + S.height()};
}

TPoint TImgView32::ControlToBitmap(TPoint P) const
{
    const TRect R = GetBitmapRect();
    if (R.IsEmpty())
        return {};
    // Each coordinate is scaled by picture size over drawn size and floored: with R.Left 100, a
    // drawn width of 800 and a 200-pixel picture, view x 99 gives FloorDiv(-200, 800) = -1, not 0.
    return TPoint{FloorDiv(int64_t(P.X - R.Left) * bitmap_.Width(), R.Width()),
                  FloorDiv(int64_t(P.Y - R.Top) * bitmap_.Height(), R.Height())};
}

TPoint TImgView32::BitmapToControl(TPoint P) const
{
    const TRect R = GetBitmapRect();
    if (R.IsEmpty())
        return {};
    // Continuing that example, picture x 75 lies at 100 + 75 * 800 / 200 = 400.
    return TPoint{R.Left + FloorDiv(int64_t(P.X) * R.Width(), bitmap_.Width()),
                  R.Top + FloorDiv(int64_t(P.Y) * R.Height(), bitmap_.Height())};
}

void TImgView32::Scroll(int Dx, int Dy)
{
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + Dx);
    verticalScrollBar()->setValue(verticalScrollBar()->value() + Dy);
}

void TImgView32::ScrollToCenter(int X, int Y)
{
    const QSize Vp = viewport()->size();
    const TRect R = GetBitmapRect();
    if (R.IsEmpty())
        return;
    // Picture pixel (X, Y)'s centre, in the drawn picture's own pixels.
    const double Cx = (X + 0.5) * R.Width() / bitmap_.Width();
    const double Cy = (Y + 0.5) * R.Height() / bitmap_.Height();
    // Example: the centre of pixel 75 in a 200-wide picture drawn 800 wide is at 302, so a
    // 400-wide view port scrolls to 102.
    horizontalScrollBar()->setValue(int(std::lround(Cx - Vp.width() / 2.0)));
    verticalScrollBar()->setValue(int(std::lround(Cy - Vp.height() / 2.0)));
}

QScrollBar* TImgView32::ScrollbarX() const { return horizontalScrollBar(); }
QScrollBar* TImgView32::ScrollbarY() const { return verticalScrollBar(); }

void TImgView32::SetScrollBarsVisible(bool Visible)
{
    // Bars that are always off still hold their ranges, so Scroll and the anchors go on working.
    const auto Policy = Visible ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    setHorizontalScrollBarPolicy(Policy);
    setVerticalScrollBarPolicy(Policy);
}

void TImgView32::RenderPicture(TBitmap32& Target)
{
    const QSize Vp = viewport()->size();
    // A negative view-port size becomes 0, which leaves Target empty and ends the call.
    Target.SetSize(std::max(Vp.width(), 0), std::max(Vp.height(), 0));
    if (Target.Empty())
        return;
    Target.Clear(color_);
    const TRect R = GetBitmapRect();
    // The full picture onto its full place: the transfer works out only the visible part.
    if (!R.IsEmpty())
        Target.Draw(R, bitmap_.BoundsRect(), bitmap_);
}

void TImgView32::Render()
{
    const QSize Vp = viewport()->size();
    const bool Resized = buffer_.Width() != Vp.width() || buffer_.Height() != Vp.height();
    if (!OnPaintOverlay) {
        // An overlay just taken away: the buffer still shows it.
        if (!picture_.Empty()) {
            // Dropping picture_ frees its memory and marks the picture stale, so buffer_ is drawn
            // again without the overlay.
            picture_.Delete();
            stale_ = true;
        }
        if (stale_ || Resized) {
            // Without an overlay, the picture is rendered straight into buffer_ and no second
            // bitmap is needed.
            RenderPicture(buffer_);
            ++bufferStamp_;
        }
        stale_ = overlayStale_ = false;
        return;
    }
    // With an overlay, the picture is rendered into picture_, also when only picture_ has the
    // wrong size, as happens just after an overlay is set; a fresh picture makes the overlay
    // stale.
    if (stale_ || Resized || picture_.Width() != Vp.width() || picture_.Height() != Vp.height()) {
        RenderPicture(picture_);
        overlayStale_ = true;
        ++bufferStamp_;
    }
    stale_ = false;
    // buffer_ still holds the picture and overlay from the last paint, so there is nothing to
    // redo.
    if (!overlayStale_ && !Resized)
        return;
    overlayStale_ = false;
    // Same-size copies reuse the buffer's memory: a fresh allocation costs more than the copy.
    if (buffer_.Width() != picture_.Width() || buffer_.Height() != picture_.Height()) {
        // Every rewrite of buffer_ bumps bufferStamp_, so an overlay that paints incrementally
        // knows to paint in full.
        buffer_.SetSize(picture_.Width(), picture_.Height());
        ++bufferStamp_;
    }
    if (!OverlayFillsBuffer && !buffer_.Empty()) {
        std::copy_n(picture_.Bits(), size_t(picture_.Width()) * size_t(picture_.Height()), buffer_.Bits());
        ++bufferStamp_;
    }
    if (!buffer_.Empty())
        OnPaintOverlay(buffer_, picture_);
}

void TImgView32::InvalidateOverlay()
{
    // stale_ is left alone, so Render reuses picture_ and only copies it and runs the overlay
    // again.
    overlayStale_ = true;
    viewport()->update();
}

void TImgView32::paintEvent(QPaintEvent* Event)
{
    // Render brings buffer_ up to date first, and then only the exposed rectangle is blitted.
    Render();
    QPainter Painter(viewport());
    ShowBitmapOpaque(Painter, buffer_, Event->rect());
}

void TImgView32::resizeEvent(QResizeEvent* Event)
{
    QAbstractScrollArea::resizeEvent(Event);
    UpdateScrollBars();
    // Within the event-loop turn after a scale change, the kept point is restored against the view
    // port that the scroll bars resized.
    if (pendingAnchor_)
        ScrollToAnchor(*pendingAnchor_);
    Invalidate();
    // OnResize runs only when the view-port size really changed.
    if (viewport()->size() != lastViewport_) {
        lastViewport_ = viewport()->size();
        RaiseResize();
    }
}

// The picture's place follows the scroll bars through GetBitmapRect, so a scroll renders the whole
// view port again instead of shifting pixels.
void TImgView32::scrollContentsBy(int, int) { Invalidate(); }

void TImgView32::mousePressEvent(QMouseEvent* Event) { TranslateMousePress(Event, false); }
void TImgView32::mouseDoubleClickEvent(QMouseEvent* Event) { TranslateMousePress(Event, true); }
void TImgView32::mouseMoveEvent(QMouseEvent* Event) { TranslateMouseMove(Event); }
void TImgView32::mouseReleaseEvent(QMouseEvent* Event) { TranslateMouseRelease(Event); }

void TImgView32::wheelEvent(QWheelEvent* Event)
{
    // A handler that takes the wheel wins; otherwise the view scrolls as any scroll area does.
    TranslateWheel(Event);
    // The scroll area scrolls by its own wheel handling only when no handler accepted the event.
    if (!Event->isAccepted())
        QAbstractScrollArea::wheelEvent(Event);
}

void TImgView32::keyPressEvent(QKeyEvent* Event) { TranslateKey(Event, true); }
void TImgView32::keyReleaseEvent(QKeyEvent* Event) { TranslateKey(Event, false); }

void TImgView32::enterEvent(QEnterEvent* Event)
{
    QAbstractScrollArea::enterEvent(Event);
    RaiseEnter();
}

void TImgView32::leaveEvent(QEvent* Event)
{
    QAbstractScrollArea::leaveEvent(Event);
    RaiseLeave();
}
