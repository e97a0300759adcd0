// TImgView32: a scrolling view of a TBitmap32 at a scale: actual size, a set scale, or fitted to
// the view (always, or only when larger). A picture smaller than the view is centred (or put at
// the top left) on the background colour; a larger one gets scroll bars. Scaling goes through
// the bitmap's own resampler (TBitmap32::Resampler), never through QPainter. Changes to the
// bitmap repaint the view (Changed, raised by the bitmap's drawing calls). Mouse, wheel, key,
// enter/leave and resize input reach the TControlEvents handlers in view-port pixels; a
// subclass may override MouseDown/MouseMove/MouseUp (hand panning). GUI thread only.
#pragma once
#include "TBitmap32.h"
#include "TControlEvents.h"

#include <QAbstractScrollArea>

#include <optional>

class QScrollBar;

enum class TScaleMode {
    smNormal,  // actual size (1:1), whatever Scale says
    smScale,   // drawn at Scale
    smResize,  // fitted to the view, enlarged or reduced, aspect kept
    smOptimal, // fitted to the view only when larger than it, otherwise 1:1
};

enum class TBitmapAlign { baTopLeft, baCenter };

class TImgView32 : public QAbstractScrollArea, public TControlEvents {
public:
    explicit TImgView32(QWidget* Parent = nullptr);
    ~TImgView32() override;

    // The picture. Its OnChange belongs to the view (it calls Changed): draw into it or Assign
    // to it, but hand a whole bitmap over with SetBitmap (a move-assignment would replace the hook).
    TBitmap32& Bitmap() { return bitmap_; }
    const TBitmap32& Bitmap() const { return bitmap_; }
    // Takes over Source's pixels, draw mode and resampler without a copy (Source is left empty)
    // and shows them.
    void SetBitmap(TBitmap32&& Source);
    // The picture changed (pixels or size): lay out again, repaint, raise OnChange. The bitmap's
    // drawing calls raise it themselves; call it after changing the bitmap's resampler, draw mode
    // or master alpha, which do not.
    void Changed();
    std::function<void()> OnChange;

    TScaleMode ScaleMode() const { return scaleMode_; }
    void SetScaleMode(TScaleMode Mode);
    // The scale used by smScale; values that are not finite or not above 0 are ignored, the
    // rest kept within 1/1000 .. 1000.
    double Scale() const { return scale_; }
    void SetScale(double Value);
    // The scale the picture is drawn at now (the fitted one in the fit modes); 0 when empty.
    double EffectiveScale() const;

    TBitmapAlign BitmapAlign() const { return align_; }
    void SetBitmapAlign(TBitmapAlign Align);
    // The colour around the picture (and under its transparent pixels when it blends).
    TColor32 Color() const { return color_; }
    void SetColor(TColor32 Color);

    // Where the whole picture lies, in view-port pixels (it may reach past the view port).
    TRect GetBitmapRect() const;
    // View-port pixel to picture pixel (rounded down; may lie outside the picture), and back
    // (the view-port position of the picture pixel's top-left corner).
    TPoint ControlToBitmap(TPoint P) const;
    TPoint BitmapToControl(TPoint P) const;

    // Scrolls by (Dx, Dy) view-port pixels; positive values show more of the right / bottom.
    void Scroll(int Dx, int Dy);
    // Scrolls so that picture pixel (X, Y) lies at the view port's centre, as far as it can.
    void ScrollToCenter(int X, int Y);
    // Changes the scale mode and the scale so that the picture point under view-port point At
    // stays under it, as far as the scroll range allows (also once scroll bars that show or hide
    // have resized the view port).
    void SetScaleAt(TScaleMode Mode, double Scale, TPoint At);

    QScrollBar* ScrollbarX() const;
    QScrollBar* ScrollbarY() const;
    // Whether scroll bars may show at all (a full-screen view has none; it still scrolls).
    void SetScrollBarsVisible(bool Visible);

    // The view's paint buffer: what the view port shows now (background, picture, overlay), of
    // the view port's size. Valid after a paint; Render() brings it up to date at once.
    const TBitmap32& Buffer() const { return buffer_; }
    // Brings the paint buffer up to date now (picture only when it is stale, then the overlay).
    void Render();

    // --- Overlay: something drawn over the rendered picture (a selection frame, a magnifier).
    // OnPaintOverlay runs at every paint after the picture is rendered; Buffer is the paint
    // buffer, Picture the rendered background and picture without any overlay (both of the view
    // port's size). By default Buffer already holds a copy of Picture and the handler draws over
    // it. With OverlayFillsBuffer the copy is left out and the handler must write every pixel of
    // Buffer itself (to compose both in one pass). The handler must not change the view.
    std::function<void(TBitmap32& Buffer, const TBitmap32& Picture)> OnPaintOverlay;
    bool OverlayFillsBuffer = false;
    // Changes whenever the view itself rewrites the picture or the buffer: an overlay that repaints
    // only what it changed must paint in full when this differs from its last paint.
    uint64_t BufferStamp() const { return bufferStamp_; }
    // Repaints the overlay over the picture as rendered, without rendering the picture again.
    void InvalidateOverlay();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void scrollContentsBy(int Dx, int Dy) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;

private:
    // The drawn picture's size for a view port of (Width, Height).
    QSize ScaledSize(int Width, int Height) const;
    void UpdateScrollBars();
    // A picture point (in picture pixels, fractional) held at a view-port point (its centre when
    // unset) through a change of scale.
    struct TAnchor {
        double X = 0, Y = 0;
        std::optional<TPoint> At;
    };
    TAnchor AnchorAt(std::optional<TPoint> At) const;
    void ScrollToAnchor(const TAnchor& A);
    // Keeps the picture point under At (the view's centre when unset) in place through a change
    // of scale.
    template <class Change> void KeepingPoint(std::optional<TPoint> At, Change&& Fn);
    void Invalidate();
    void RenderPicture(TBitmap32& Target);

    TBitmap32 bitmap_;
    // What the view port shows: background, the scaled picture and the overlay.
    TBitmap32 buffer_;
    // Background and picture without the overlay; kept only while an overlay handler is set.
    TBitmap32 picture_;
    bool stale_ = true;
    bool overlayStale_ = true;
    uint64_t bufferStamp_ = 0;
    TScaleMode scaleMode_ = TScaleMode::smNormal;
    double scale_ = 1.0;
    TBitmapAlign align_ = TBitmapAlign::baCenter;
    TColor32 color_ = clBlack32;
    QSize lastViewport_;
    // The picture point a change of scale keeps in place until the scroll bars settled.
    std::optional<TAnchor> pendingAnchor_;
    uint64_t centreGeneration_ = 0;
};
