#include "TPanningImgView32.h"

#include "ImageViewCursors.h"

#include <QGuiApplication>

TPanningImgView32::TPanningImgView32(QWidget* Parent) : TImgView32(Parent), savedCursor_(Qt::ArrowCursor)
{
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
        SetScale(1.0);
    }
}

void TPanningImgView32::SetSavedCursor(const QCursor& Cursor)
{
    savedCursor_ = Cursor;
    if (enableScaling_ && !dragging_)
        viewport()->setCursor(savedCursor_);
}

void TPanningImgView32::SetPanning(bool Value)
{
    panning_ = Value;
    if (!Value && dragging_) {
        dragging_ = false;
        EndPan();
    }
}

void TPanningImgView32::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == TMouseButton::mbLeft && panning_) {
        if (enableScaling_) {
            // The picture jumps to actual size around the pixel under the pointer.
            const TPoint P = ControlToBitmap(TPoint{X, Y});
            SetScaleMode(TScaleMode::smNormal);
            SetScale(1.0);
            ScrollToCenter(P.X, P.Y);
            // ... then moved so that the same pixel stays under the pointer.
            Scroll(viewport()->width() / 2 - X, viewport()->height() / 2 - Y);
        }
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
    if (dragging_) {
        Scroll(lastX_ - X, lastY_ - Y);
        lastX_ = X;
        lastY_ = Y;
    }
    TImgView32::MouseMove(Shift, X, Y);
}

void TPanningImgView32::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == TMouseButton::mbLeft && (panning_ || dragging_)) {
        dragging_ = false;
        SetEnableScaling(enableScaling_);
        EndPan();
        setFocus(Qt::MouseFocusReason);
    }
    TImgView32::MouseUp(Button, Shift, X, Y);
}

void TPanningImgView32::EndPan()
{
    if (overrideSet_) {
        overrideSet_ = false;
        QGuiApplication::restoreOverrideCursor();
    }
}
