// TPaintBox32: a widget that owns a TBitmap32 buffer of its own size and shows it 1:1 (alpha
// ignored, as a plain blit would). The owner paints into Buffer(): on request (OnPaintBuffer,
// raised before a paint when the buffer is stale: after a resize or Invalidate) or whenever it
// likes, followed by Refresh(). Mouse, wheel, key, enter/leave and resize input reach the
// TControlEvents handlers. GUI thread only.
#pragma once
#include "TBitmap32.h"
#include "TControlEvents.h"

#include <QElapsedTimer>
#include <QWidget>

class TPaintBox32 : public QWidget, public TControlEvents {
public:
    explicit TPaintBox32(QWidget* Parent = nullptr);
    ~TPaintBox32() override;

    // The buffer, always of the widget's size (0 x 0 while the widget has none). Its pixels
    // survive until the size changes; a new size clears them to opaque black.
    TBitmap32& Buffer() { return buffer_; }
    const TBitmap32& Buffer() const { return buffer_; }

    // Asked to fill the buffer: before the next paint after a size change or Invalidate().
    std::function<void(TPaintBox32& Sender)> OnPaintBuffer;

    // Marks the buffer stale and schedules a paint, which raises OnPaintBuffer first.
    void Invalidate();
    // Shows the buffer as it is now, at once (no OnPaintBuffer).
    void Refresh();
    // True while the buffer waits for OnPaintBuffer.
    bool BufferStale() const { return stale_; }

    // Asks for a paint at the screen's pace: at once when the last paint is a frame ago, else
    // a frame after it; requests until then join it. That paint raises OnFrame before it shows
    // the buffer, so the owner brings the buffer up to date there.
    void UpdateSoon();
    std::function<void(TPaintBox32& Sender)> OnFrame;
    static constexpr int kFrameMs = 16;
    // A paced paint is asked for and has not come yet.
    bool FramePending() const { return framePending_; }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void timerEvent(QTimerEvent* Event) override;

private:
    TBitmap32 buffer_;
    bool stale_ = true;
    bool framePending_ = false;
    int frameTimer_ = 0;
    QElapsedTimer lastPaint_;
};
