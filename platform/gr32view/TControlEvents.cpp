/*
 * Turns Qt mouse, wheel and key events into the TControlEvents handlers. Press, move and release
 * pass through the virtual MouseDown, MouseMove and MouseUp, so a subclass can act before the
 * handlers, and each carries a shift state that ShiftStateOf builds from Qt's modifiers and held
 * buttons. Events that no handler took are ignored, so Qt passes them on to the parent widget.
 */
#include "TControlEvents.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <optional>

namespace {

// Only the left, right and middle buttons map; any other button gives no value, and its press and
// release are ignored.
std::optional<TMouseButton> ButtonOf(Qt::MouseButton Button)
{
    switch (Button) {
    case Qt::LeftButton:
        return TMouseButton::Left;
    case Qt::RightButton:
        return TMouseButton::Right;
    case Qt::MiddleButton:
        return TMouseButton::Middle;
    default:
        return std::nullopt;
    }
}

} // namespace

TShiftState ShiftStateOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons)
{
    TShiftState S = 0;
    if (Modifiers & Qt::ShiftModifier)
        S |= ssShift;
    if (Modifiers & Qt::AltModifier)
        S |= ssAlt;
    if (Modifiers & Qt::ControlModifier)
        S |= ssCtrl;
    if (Buttons & Qt::LeftButton)
        S |= ssLeft;
    if (Buttons & Qt::RightButton)
        S |= ssRight;
    if (Buttons & Qt::MiddleButton)
        S |= ssMiddle;
    return S;
}

void TControlEvents::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (OnMouseDown)
        OnMouseDown(Button, Shift, X, Y);
}

void TControlEvents::MouseMove(TShiftState Shift, int X, int Y)
{
    if (OnMouseMove)
        OnMouseMove(Shift, X, Y);
}

void TControlEvents::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (OnMouseUp)
        OnMouseUp(Button, Shift, X, Y);
}

void TControlEvents::TranslateMousePress(QMouseEvent* Event, bool DoubleClick)
{
    const auto Button = ButtonOf(Event->button());
    if (!Button) {
        Event->ignore();
        return;
    }
    TShiftState Shift = ShiftStateOf(Event->modifiers(), Event->buttons());
    if (DoubleClick) {
        Shift |= ssDouble;
        if (OnDblClick)
            OnDblClick();
    }
    const QPoint P = Event->position().toPoint();
    MouseDown(*Button, Shift, P.x(), P.y());
    Event->accept();
}

void TControlEvents::TranslateMouseMove(QMouseEvent* Event)
{
    const QPoint P = Event->position().toPoint();
    MouseMove(ShiftStateOf(Event->modifiers(), Event->buttons()), P.x(), P.y());
    Event->accept();
}

void TControlEvents::TranslateMouseRelease(QMouseEvent* Event)
{
    const auto Button = ButtonOf(Event->button());
    if (!Button) {
        Event->ignore();
        return;
    }
    const QPoint P = Event->position().toPoint();
    MouseUp(*Button, ShiftStateOf(Event->modifiers(), Event->buttons()), P.x(), P.y());
    Event->accept();
}

void TControlEvents::TranslateWheel(QWheelEvent* Event)
{
    // Only the vertical wheel counts, so a purely horizontal turn gives a Delta of 0 and the event
    // is ignored.
    const int Delta = Event->angleDelta().y();
    const QPoint P = Event->position().toPoint();
    // The event is accepted only when a handler exists and returns true.
    if (Delta != 0 && OnMouseWheel &&
        OnMouseWheel(ShiftStateOf(Event->modifiers(), Event->buttons()), Delta, TPoint{P.x(), P.y()}))
        Event->accept();
    else
        Event->ignore();
}

void TControlEvents::TranslateKey(QKeyEvent* Event, bool Down)
{
    // Key is a local copy that the handler may set to 0, which is how it reports the key as
    // handled.
    int Key = Event->key();
    const auto& Handler = Down ? OnKeyDown : OnKeyUp;
    // Key events carry no mouse buttons here, so Shift holds only the modifiers.
    if (Handler)
        Handler(Key, ShiftStateOf(Event->modifiers(), Qt::NoButton));
    if (Handler && Key == 0)
        Event->accept();
    else
        Event->ignore();
}

void TControlEvents::RaiseEnter()
{
    if (OnMouseEnter)
        OnMouseEnter();
}

void TControlEvents::RaiseLeave()
{
    if (OnMouseLeave)
        OnMouseLeave();
}

void TControlEvents::RaiseResize()
{
    if (OnResize)
        OnResize();
}
