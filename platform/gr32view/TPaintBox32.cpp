/*
 * Shows an owner-painted TBitmap32 at the widget's size and decides when the owner is asked to
 * refill it. Two flags drive each paint: stale_, set by a resize or Invalidate, raises
 * OnPaintBuffer, and framePending_, set by UpdateSoon, raises OnFrame, both before the blit. A
 * timer only delays a paced paint until a frame interval has passed.
 */
#include "TPaintBox32.h"

#include "ShowBitmap.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimerEvent>

#include <utility>

TPaintBox32::TPaintBox32(QWidget* Parent) : QWidget(Parent)
{
    // Every pixel comes from the buffer: no background fill underneath.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

TPaintBox32::~TPaintBox32() = default;

void TPaintBox32::Invalidate()
{
    stale_ = true;
    update();
}

void TPaintBox32::Refresh() { repaint(); }

void TPaintBox32::UpdateSoon()
{
    if (framePending_)
        return;
    framePending_ = true;
    // A box never painted counts as a frame ago. Example: if the last paint was 10 ms ago, a timer
    // fires in 6 ms; if it was 20 ms ago, the paint is asked for at once.
    const qint64 since = lastPaint_.isValid() ? lastPaint_.elapsed() : kFrameMs;
    if (since >= kFrameMs)
        update();
    else
        frameTimer_ = startTimer(int(kFrameMs - since), Qt::PreciseTimer);
}

void TPaintBox32::timerEvent(QTimerEvent* Event)
{
    if (Event->timerId() != frameTimer_) {
        QWidget::timerEvent(Event);
        return;
    }
    // Zeroing frameTimer_ tells paintEvent there is no timer left to kill.
    killTimer(std::exchange(frameTimer_, 0));
    update();
}

void TPaintBox32::paintEvent(QPaintEvent* Event)
{
    // Keeps the buffer at the widget's size even when no resize event has set it; a new size
    // always counts as stale.
    if (buffer_.Width() != width() || buffer_.Height() != height()) {
        buffer_.SetSize(std::max(width(), 0), std::max(height(), 0));
        stale_ = true;
    }
    lastPaint_.start();
    if (stale_) {
        stale_ = false;
        if (OnPaintBuffer)
            OnPaintBuffer(*this);
    }
    if (framePending_) {
        // Any paint answers the paced request, so a timer still waiting is stopped and the next
        // UpdateSoon can ask again.
        framePending_ = false;
        if (frameTimer_)
            killTimer(std::exchange(frameTimer_, 0));
        if (OnFrame)
            OnFrame(*this);
    }
    if (buffer_.Empty())
        return;
    QPainter Painter(this);
    // Only the damaged rectangle is copied.
    ShowBitmapOpaque(Painter, buffer_, Event->rect());
}

void TPaintBox32::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    buffer_.SetSize(std::max(width(), 0), std::max(height(), 0));
    stale_ = true;
    RaiseResize();
}

void TPaintBox32::mousePressEvent(QMouseEvent* Event) { TranslateMousePress(Event, false); }
void TPaintBox32::mouseDoubleClickEvent(QMouseEvent* Event) { TranslateMousePress(Event, true); }
void TPaintBox32::mouseMoveEvent(QMouseEvent* Event) { TranslateMouseMove(Event); }
void TPaintBox32::mouseReleaseEvent(QMouseEvent* Event) { TranslateMouseRelease(Event); }
void TPaintBox32::wheelEvent(QWheelEvent* Event) { TranslateWheel(Event); }
void TPaintBox32::keyPressEvent(QKeyEvent* Event) { TranslateKey(Event, true); }
void TPaintBox32::keyReleaseEvent(QKeyEvent* Event) { TranslateKey(Event, false); }

void TPaintBox32::enterEvent(QEnterEvent* Event)
{
    QWidget::enterEvent(Event);
    RaiseEnter();
}

void TPaintBox32::leaveEvent(QEvent* Event)
{
    QWidget::leaveEvent(Event);
    RaiseLeave();
}
