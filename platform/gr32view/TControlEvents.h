// TControlEvents: the input handlers a gr32view control offers (mouse, wheel, keys, enter/leave,
// resize) and the translation of Qt's events into them. The controls derive from it beside
// QWidget. Handlers run on the GUI thread, inside the Qt event that caused them.
#pragma once
#include "TRect.h"
#include "TShiftState.h"

#include <QtCore/qnamespace.h>

#include <functional>

class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

// The shift state of Qt's modifiers and held mouse buttons.
TShiftState ShiftStateOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons);

class TControlEvents {
public:
    virtual ~TControlEvents() = default;

    // X, Y are in the control's (or its view port's) pixels. Shift holds the buttons held after
    // the press, before the release.
    std::function<void(TMouseButton Button, TShiftState Shift, int X, int Y)> OnMouseDown;
    std::function<void(TMouseButton Button, TShiftState Shift, int X, int Y)> OnMouseUp;
    // Also without a button held (the controls track the mouse).
    std::function<void(TShiftState Shift, int X, int Y)> OnMouseMove;
    // Raised on the second press of a double click, before its OnMouseDown (which carries ssDouble).
    std::function<void()> OnDblClick;
    std::function<void()> OnMouseEnter;
    std::function<void()> OnMouseLeave;
    // WheelDelta: 120 a notch, positive away from the user. True: handled; otherwise the
    // event goes on to the parent widget.
    std::function<bool(TShiftState Shift, int WheelDelta, TPoint MousePos)> OnMouseWheel;
    // Key: a Qt::Key code. Setting it to 0 marks the key handled; otherwise it goes on to the
    // parent widget (as it does with no handler).
    std::function<void(int& Key, TShiftState Shift)> OnKeyDown;
    std::function<void(int& Key, TShiftState Shift)> OnKeyUp;
    // After the control (and its buffer, where it has one) took its new size.
    std::function<void()> OnResize;

protected:
    // What a subclass overrides to act before the handlers; the defaults only raise them.
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);

    // Called by the widget's Qt event functions.
    void TranslateMousePress(QMouseEvent* Event, bool DoubleClick);
    void TranslateMouseMove(QMouseEvent* Event);
    void TranslateMouseRelease(QMouseEvent* Event);
    void TranslateWheel(QWheelEvent* Event);
    void TranslateKey(QKeyEvent* Event, bool Down);
    void RaiseEnter();
    void RaiseLeave();
    void RaiseResize();
};
