/*
 * Adds fit and actual-size switching and left-button panning to TImgView32 by wrapping MouseDown,
 * MouseMove and MouseUp: each does the pan first, then calls the base so the handlers still run. A
 * press sets dragging_ and pushes one application override cursor, tracked by overrideSet_. Each
 * way a pan ends (release, a move without the left button, hiding, SetPanning(false), destruction)
 * goes through EndPan, which pops that cursor once.
 */
#include "TPanningImgView32.h"

#include "ImageViewCursors.h"

#include <QGuiApplication>

TPanningImgView32::TPanningImgView32(QWidget* Parent) : TImgView32(Parent), savedCursor_(Qt::ArrowCursor)
{
    // The cursors are loaded before the first one is used.
    LoadImageViewCursors();
    viewport()->setCursor(ImageViewCursor(crHand1));
}

TPanningImgView32::~TPanningImgView32() { EndPan(); }

void TPanningImgView32::SetEnableScaling(bool Value)
{
    enableScaling_ = Value;
    if (Value) {
        viewport()->setCursor(savedCursor_);
        if (ScaleMode() != TScaleMode::smResize)
            SetScaleMode(TScaleMode::smResize);
    } else {
        viewport()->setCursor(ImageViewCursor(crHand1));
        if (ScaleMode() != TScaleMode::smNormal)
            SetScaleMode(TScaleMode::smNormal);
        // Leaving fit mode also resets any zoom to 1.0, even when the scale mode was already
        // smNormal.
        SetScale(1.0);
    }
}

void TPanningImgView32::SetSavedCursor(const QCursor& Cursor)
{
    savedCursor_ = Cursor;
    // During a drag the grabbing hand stays; FinishPan applies the new cursor when the pan ends.
    if (enableScaling_ && !dragging_)
        viewport()->setCursor(savedCursor_);
}

void TPanningImgView32::SetPanning(bool Value)
{
    panning_ = Value;
    // Ends a running drag without FinishPan: only the override cursor is popped, and the scale and
    // the view's cursor stay as the press left them.
    if (!Value && dragging_) {
        dragging_ = false;
        EndPan();
    }
}

void TPanningImgView32::hideEvent(QHideEvent* Event)
{
    TImgView32::hideEvent(Event);
    if (dragging_)
        FinishPan();
}

void TPanningImgView32::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    // Nothing shown, nothing to pan.
    if (Button == TMouseButton::Left && panning_ && !Bitmap().Empty()) {
        // The picture jumps to actual size with the point under the pointer kept under it.
        if (enableScaling_)
            SetScaleAt(TScaleMode::smNormal, 1.0, TPoint{X, Y});
        dragging_ = true;
        lastX_ = X;
        lastY_ = Y;
        viewport()->setCursor(ImageViewCursor(crHand2));
        if (!overrideSet_) {
            QGuiApplication::setOverrideCursor(ImageViewCursor(crHand2));
            overrideSet_ = true;
        }
    }
    TImgView32::MouseDown(Button, Shift, X, Y);
}

void TPanningImgView32::MouseMove(TShiftState Shift, int X, int Y)
{
    if (dragging_ && !(Shift & ssLeft)) {
        // The release went elsewhere (a popup or another window took the mouse): the pan ends
        // as a release would end it, or the grabbing hand would stay on the whole screen.
        FinishPan();
        TImgView32::MouseUp(TMouseButton::Left, Shift, X, Y);
    } else if (dragging_) {
        // Scrolls by the opposite of the pointer's step; a move from x 100 to 105 scrolls by -5.
        Scroll(lastX_ - X, lastY_ - Y);
        lastX_ = X;
        lastY_ = Y;
    }
    TImgView32::MouseMove(Shift, X, Y);
}

void TPanningImgView32::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == TMouseButton::Left && (panning_ || dragging_)) {
        FinishPan();
        setFocus(Qt::MouseFocusReason);
    }
    TImgView32::MouseUp(Button, Shift, X, Y);
}

void TPanningImgView32::FinishPan()
{
    dragging_ = false;
    // Re-applying the current mode refits the picture and brings back the mode's cursor, undoing
    // the jump to actual size and the grabbing hand that the press set.
    SetEnableScaling(enableScaling_);
    EndPan();
}

void TPanningImgView32::EndPan()
{
    if (overrideSet_) {
        overrideSet_ = false;
        QGuiApplication::restoreOverrideCursor();
    }
}
