// TFViewer: input: the key map, the wheel, the click zones, mouse buttons with the drag pan and
// the 1:1 right-button view, double clicks, pinch zoom, the viewer's cursors and the hiding of
// the resting pointer.
#include "Form.Viewer.h"
#include "vdInMemoryEdits.h"

#include "GifPlayback.h"
#include "TImgView32.h"
#include "ViewerCursors.h"
#include "vdImageItem.h"
#include "vdVireldo.h"

#include <QCursor>
#include <QDateTime>
#include <QGestureEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>

#include <cstdlib>

namespace {

// Keys the keypad sends that the key map tells apart from the main keys.
bool IsKey(int Key, bool Keypad, int Letter, int PadKey)
{
    // The letter counts only from the main keys and the pad key only from the keypad, so "4" on
    // the main row does not pan.
    return (Key == Letter && !Keypad) || (Keypad && Key == PadKey);
}

// "+" and "-" zoom from the main keyboard as from the keypad.
bool IsZoomKey(int Key, bool Keypad, int Letter, int Symbol)
{
    // The symbol also counts from the main keyboard, so a "+" typed beside Backspace zooms like
    // the keypad's.
    return IsKey(Key, Keypad, Letter, Symbol) || (!Keypad && Key == Symbol);
}

// A symbol's key code already says which character was typed ("+" is Shift with "=" on many
// keyboards), so the Shift that typed it is no Shift of the key map.
bool IsTypedSymbol(int Key)
{
    // Any printable code except space, digits and letters, for example Key_Plus or Key_Period;
    // Key_A is excluded.
    return Key > Qt::Key_Space && Key <= Qt::Key_AsciiTilde && !(Key >= Qt::Key_0 && Key <= Qt::Key_9) &&
           !(Key >= Qt::Key_A && Key <= Qt::Key_Z);
}

} // namespace

// --- Keys

void TFViewer::FormKeyDown(int& Key, TShiftState Shift, bool Keypad)
{
    // Shift is dropped only for main-keyboard symbols. That way a "+" typed as Shift with "="
    // zooms instead of falling into the Shift branch.
    if (!Keypad && IsTypedSymbol(Key))
        Shift &= ~ssShift;
    const bool shift = Shift & ssShift;
    TAniGIF32* gif = Gif();
    const bool gifPlaying = gif && FCore.Selection().Focused() && FCore.Selection().Focused()->Animated;
    const int key = Key;
    // Key is zeroed so the caller sees the key as handled, whichever branch runs.
    Key = 0;

    // Reset keys are R, Backspace, or the keypad's period or comma. With Shift they reset the GIF
    // speed to 100; otherwise they zoom to fit, unless an animation is running.
    if (IsKey(key, Keypad, Qt::Key_R, Qt::Key_Period) || (key == Qt::Key_Backspace && !Keypad) ||
        (Keypad && key == Qt::Key_Comma)) {
        if (shift) {
            if (gifPlaying)
                gif->SetSpeed(100);
        } else if (FAccelerated) {
            if (!FAnimating)
                ZoomTo(0);
        } else {
            FView->SetScale(1.0);
        }
        return;
    }
    if (shift) {
        if (key == Qt::Key_Left)
            Browse(-1);
        else if (key == Qt::Key_Right)
            Browse(1);
        else if (gifPlaying && IsZoomKey(key, Keypad, Qt::Key_E, Qt::Key_Plus)) {
            // GIF speed moves in steps of 5 and stops past 1000 or at 5.
            if (gif->GetSpeed() < 1000)
                gif->SetSpeed(gif->GetSpeed() + 5);
        } else if (gifPlaying && IsZoomKey(key, Keypad, Qt::Key_Q, Qt::Key_Minus)) {
            if (gif->GetSpeed() > 5)
                gif->SetSpeed(gif->GetSpeed() - 5);
        }
        // Any other key with Shift is swallowed.
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        CloseViewer();
    } else if (key == Qt::Key_Space && !Keypad) {
        if (const TImageItem* item = FCore.Selection().Focused()) {
            // Space toggles the Tagged mark; SetItem then redraws the item's info with the new
            // mark.
            FCore.InMemory().SetItemMark(*item, TItemMark::Tagged, item->Tagged ? 0 : 1);
            SetItem(item);
        }
    } else if (key == Qt::Key_Delete) {
        // Also the keypad's decimal point without Num Lock, as the keypad sends Delete then.
        bDeleteClick();
    } else if (IsKey(key, Keypad, Qt::Key_A, Qt::Key_4)) {
        StartPan(0);
    } else if (IsKey(key, Keypad, Qt::Key_D, Qt::Key_6)) {
        StartPan(1);
    } else if (IsKey(key, Keypad, Qt::Key_S, Qt::Key_2)) {
        StartPan(2);
    } else if (IsKey(key, Keypad, Qt::Key_W, Qt::Key_8)) {
        StartPan(3);
    } else if (IsZoomKey(key, Keypad, Qt::Key_E, Qt::Key_Plus)) {
        if (FAccelerated)
            StartZoom(true, true);
        else
            FView->SetScale(FView->Scale() * 1.2);
    } else if (IsZoomKey(key, Keypad, Qt::Key_Q, Qt::Key_Minus)) {
        if (FAccelerated)
            StartZoom(false, true);
        else
            FView->SetScale(FView->Scale() * 0.8);
    } else if (!Keypad && (key == Qt::Key_C || key == Qt::Key_M || key == Qt::Key_F2)) {
        // C, M and F2 go to the thumbnail key handler, with the viewer suspended around the call;
        // the item info is then refreshed.
        Suspend();
        int k = key;
        if (Hooks.HandleThumbKey)
            Hooks.HandleThumbKey(k, Shift);
        Resume();
        ShowItemInfo();
    } else {
        // Keys the viewer does not use go to the core handler through a copy, so Key stays zero.
        int k = key;
        if (Hooks.CoreKeyDown)
            Hooks.CoreKeyDown(k, Shift);
    }
}

void TFViewer::FormKeyUp(int& Key, TShiftState)
{
    Key = 0;
    // Releasing a key ends a key pan or zoom, but a ZoomTo animation runs to its end. Stopping the
    // timer also pauses the idle count.
    if (FAnimating && FAnimKind != vaZoomTo) {
        FAnimating = false;
        FTimer->stop();
    }
}

void TFViewer::keyPressEvent(QKeyEvent* Event)
{
    int key = Event->key();
    const bool keypad = Event->modifiers() & Qt::KeypadModifier;
    Guard([&] { FormKeyDown(key, ShiftStateOf(Event->modifiers(), Qt::NoButton), keypad); });
    Event->accept();
}

void TFViewer::keyReleaseEvent(QKeyEvent* Event)
{
    // The window system repeats a held key as press and release pairs; only the real release
    // ends a key zoom or pan.
    if (!Event->isAutoRepeat()) {
        int key = Event->key();
        Guard([&] { FormKeyUp(key, ShiftStateOf(Event->modifiers(), Qt::NoButton)); });
    }
    Event->accept();
}

// --- Mouse

void TFViewer::FormMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    // Button codes 1, 2 and 3 are what AnimationTick, FormMouseMove, FormMouseUp and
    // FormMouseWheel test.
    switch (Button) {
    case TMouseButton::Left:
        FMouseButton = 1;
        break;
    case TMouseButton::Right:
        FMouseButton = 2;
        break;
    case TMouseButton::Middle:
        FMouseButton = 3;
        break;
    }
    ViewMouseDown(Button, Shift, X, Y);
}

void TFViewer::ViewMouseDown(TMouseButton Button, TShiftState, int X, int Y)
{
    switch (Button) {
    case TMouseButton::Left: {
        int zone = -1;
        if (ZoneAt(X, Y, zone))
            ZoneClick(zone);
        break;
    }
    case TMouseButton::Right:
        // The right button shows the picture at 1:1 under the pointer. The zoom and the screen
        // position are saved so the release can restore them.
        if (FAccelerated) {
            FSavedZoom = FZoom;
            FZoom = 1.0;
            FSavedCursorPos = mapToGlobal(QPoint(X, Y));
            DragPan(X, Y);
        }
        break;
    case TMouseButton::Middle:
        CloseViewer();
        break;
    }
}

void TFViewer::FormMouseUp(TMouseButton, TShiftState, int, int)
{
    // The saved zoom and pointer position are restored on any release while the right button is
    // recorded. Releasing also ends a wheel or key zoom.
    if (FAccelerated && FMouseButton == 2) {
        SetZoom(FSavedZoom);
        QCursor::setPos(FSavedCursorPos);
    }
    FMouseButton = 0;
    if (FAccelerated && (FAnimKind == vaZoomIn || FAnimKind == vaZoomOut))
        StopAnimation();
}

void TFViewer::FormMouseMove(TShiftState Shift, int X, int Y)
{
    if (!FAccelerated)
        return;
    // Dragging with the left or right button, or moving with Ctrl held, pans the picture.
    if (FMouseButton == 1 || FMouseButton == 2 || (Shift & ssCtrl)) {
        DragPan(X, Y);
        return;
    }
    if (FMouseMovesConnected)
        ViewMouseMove(Shift, X, Y);
}

void TFViewer::ViewMouseMove(TShiftState, int X, int Y)
{
    // Moves under 8 pixels on both axes are ignored. FLastMouse is not updated then, so small
    // moves add up; for example, from (100,100) the move to (105,107) is ignored but (109,107) is
    // taken.
    if (std::abs(X - FLastMouse.X) < 8 && std::abs(Y - FLastMouse.Y) < 8)
        return;
    FLastMouse = TPoint{X, Y};
    FIdleTicks = 0;
    const int barHeight = FToolbarTop->sizeHint().height();
    // The top toolbar shows only while the pointer is within its hinted height from the top.
    const bool overBar = Y <= barHeight;
    FToolbarTop->setVisible(overBar);
    if (overBar)
        FToolbarTop->raise();
    if (!overBar) {
        static constexpr int zoneCursors[4] = {crViewerLeft, crViewerRight, crViewerDown, crViewerUp};
        int zone = -1;
        // Zone indexes 0 to 3 map to the four arrow cursors; outside every zone the cross is used.
        const int number = ZoneAt(X, Y, zone) ? zoneCursors[zone] : crViewerCross;
        SetFormCursor(number);
        // The timer is restarted because the idle count on it is what hides the pointer again.
        if (!FTimer->isActive())
            FTimer->start();
    }
}

// Stopping the timer keeps the idle count from hiding the pointer over the toolbar.
void TFViewer::ToolbarTopMouseMove() { FTimer->stop(); }

bool TFViewer::ViewDblClick(int X, int Y)
{
    int zone = -1;
    // Inside a click zone the double click does nothing here. The press that follows then acts as
    // a zone click.
    if (ZoneAt(X, Y, zone))
        return false;
    CloseViewer();
    return true;
}

void TFViewer::FormMouseWheel(TShiftState Shift, int WheelDelta)
{
    // Ctrl, or a held left or right button, turns the wheel into a zoom: away from the user zooms
    // in.
    if ((Shift & ssCtrl) || FMouseButton == 1 || FMouseButton == 2) {
        StartZoom(WheelDelta > 0, false);
        return;
    }
    // A notch away from the user goes back, towards the user forward; with Shift within the
    // selection, as the Left and Right keys do.
    const int delta = WheelDelta > 0 ? -1 : 1;
    if (Shift & ssShift)
        Browse(delta);
    else if (delta < 0)
        actPreviousExecute();
    else
        actNextExecute();
}

void TFViewer::mousePressEvent(QMouseEvent* Event)
{
    const QPoint p = Event->position().toPoint();
    const TShiftState shift = ShiftStateOf(Event->modifiers(), Event->buttons());
    TMouseButton button;
    switch (Event->button()) {
    case Qt::LeftButton:
        button = TMouseButton::Left;
        break;
    case Qt::RightButton:
        button = TMouseButton::Right;
        break;
    case Qt::MiddleButton:
        button = TMouseButton::Middle;
        break;
    default:
        // Other buttons are ignored, so the event can pass on to the parent.
        Event->ignore();
        return;
    }
    Guard([&] { FormMouseDown(button, shift, p.x(), p.y()); });
    Event->accept();
}

void TFViewer::mouseDoubleClickEvent(QMouseEvent* Event)
{
    // The second press of a double click: the double click first, then a press as any other.
    const QPoint p = Event->position().toPoint();
    if (Event->button() == Qt::LeftButton) {
        bool closed = false;
        Guard([&] { closed = ViewDblClick(p.x(), p.y()); });
        if (closed) {
            Event->accept();
            return;
        }
    }
    mousePressEvent(Event);
}

void TFViewer::mouseMoveEvent(QMouseEvent* Event)
{
    const QPoint p = Event->position().toPoint();
    Guard([&] { FormMouseMove(ShiftStateOf(Event->modifiers(), Event->buttons()), p.x(), p.y()); });
    Event->accept();
}

void TFViewer::mouseReleaseEvent(QMouseEvent* Event)
{
    const QPoint p = Event->position().toPoint();
    const TShiftState shift = ShiftStateOf(Event->modifiers(), Event->buttons());
    // Any button other than right or middle is treated as left on release.
    TMouseButton button = TMouseButton::Left;
    if (Event->button() == Qt::RightButton)
        button = TMouseButton::Right;
    else if (Event->button() == Qt::MiddleButton)
        button = TMouseButton::Middle;
    Guard([&] { FormMouseUp(button, shift, p.x(), p.y()); });
    Event->accept();
}

void TFViewer::wheelEvent(QWheelEvent* Event)
{
    // Only vertical wheel movement is used; a purely horizontal scroll gives 0 and is skipped.
    const int delta = Event->angleDelta().y();
    if (delta != 0)
        Guard([&] { FormMouseWheel(ShiftStateOf(Event->modifiers(), Event->buttons()), delta); });
    Event->accept();
}

// --- Click zones

void TFViewer::UpdateClickZones()
{
    // Zones are rebuilt from the form's size and the tablet rotation settings, so this must run
    // after a resize or a change to those settings.
    FClickZones = ComputeClickZones(width(), height(), FCore.Tablet.AutoRotate, FCore.Tablet.RotateRight);
}

bool TFViewer::ZoneAt(int X, int Y, int& Zone) const
{
    Zone = ::ZoneAt(FClickZones, X, Y);
    return Zone >= 0;
}

void TFViewer::ZoneClick(int Zone)
{
    if (Zone < 0 || Zone > 3)
        return;
    // A click that lands in the same millisecond as the last pinch or drag is ignored.
    if (FAccelerated && FLastGestureTime != 0 && QDateTime::currentMSecsSinceEpoch() - FLastGestureTime < 1)
        return;
    const uint8_t action = FClickZones[size_t(Zone)].Action;
    // Without auto-rotation, actions 0 and 1 go to the previous and next item, and 2 and 3 move
    // the focus by plus or minus the grid's column count. With auto-rotation, actions 0 and 2 go
    // back and 1 and 3 go forward.
    if (!FCore.Tablet.AutoRotate) {
        switch (action) {
        case 0:
            actPreviousExecute();
            break;
        case 1:
            actNextExecute();
            break;
        case 2:
            FCore.Selection().MoveFocus(FCore.Grid().Layout().Columns(), FCore.Viewer.Wraparound, false, false);
            break;
        case 3:
            FCore.Selection().MoveFocus(-FCore.Grid().Layout().Columns(), FCore.Viewer.Wraparound, false, false);
            break;
        }
    } else if (action == 0 || action == 2) {
        actPreviousExecute();
    } else {
        actNextExecute();
    }
}

// --- Cursors

void TFViewer::SetFormCursor(int Number)
{
    // The cursor is rebuilt only when its number changes or it is hidden. The View and its
    // viewport are given the form's cursor on every call.
    if (Number != FCursorNumber || cursor().shape() == Qt::BlankCursor) {
        setCursor(ViewerCursor(Number));
        FCursorNumber = Number;
    }
    FView->setCursor(cursor());
    FView->viewport()->setCursor(cursor());
}

void TFViewer::HideViewerCursor()
{
    setCursor(ViewerCursor(crViewerNone));
    FView->setCursor(ViewerCursor(crViewerNone));
    FView->viewport()->setCursor(ViewerCursor(crViewerNone));
    FCursorNumber = crViewerNone;
}

void TFViewer::SetScreenAutoRotation(bool) {}

// --- Touch

void TFViewer::FormGesture(QGestureEvent* Event)
{
    auto* pinch = static_cast<QPinchGesture*>(Event->gesture(Qt::PinchGesture));
    if (!pinch)
        return;
    FLastGestureTime = QDateTime::currentMSecsSinceEpoch();
    // The fingers' distance, as a multiple of where the gesture began.
    const double distance = pinch->totalScaleFactor();
    const Qt::GestureState state = pinch->state();
    // Only updates in mid-gesture zoom, by the ratio to the previous update. For example, a scale
    // going from 1.2 to 1.5 multiplies the zoom by 1.25.
    if (state != Qt::GestureStarted && state != Qt::GestureFinished && state != Qt::GestureCanceled &&
        distance != FGestureDistance && FGestureDistance > 0)
        SetZoom(FZoom * distance / FGestureDistance);
    // The end of a gesture does not store its scale; the next gesture's start stores a new one.
    if (state != Qt::GestureFinished && state != Qt::GestureCanceled)
        FGestureDistance = distance;
    FLastGestureTime = QDateTime::currentMSecsSinceEpoch();
    Event->accept(pinch);
}

bool TFViewer::event(QEvent* Event)
{
    // Gestures sent to the form itself are always handled and consumed, without the Gestures
    // setting that the View's filter checks.
    if (Event->type() == QEvent::Gesture) {
        Guard([&] { FormGesture(static_cast<QGestureEvent*>(Event)); });
        return true;
    }
    return QWidget::event(Event);
}

bool TFViewer::eventFilter(QObject* Watched, QEvent* Event)
{
    const QEvent::Type type = Event->type();
    if (Watched == FView || Watched == FView->viewport()) {
        if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
            // The key map needs the keypad flag, which the control's own key event drops.
            if (type == QEvent::KeyPress)
                keyPressEvent(static_cast<QKeyEvent*>(Event));
            else
                keyReleaseEvent(static_cast<QKeyEvent*>(Event));
            // Returning true keeps the View from also handling the key.
            return true;
        }
        // Gestures on the View are taken only when tablet gestures are turned on; otherwise they
        // pass through.
        if (type == QEvent::Gesture && FCore.Tablet.Gestures) {
            Guard([&] { FormGesture(static_cast<QGestureEvent*>(Event)); });
            return true;
        }
        return false;
    }
    if (Watched == FToolbarTop && (type == QEvent::Enter || type == QEvent::MouseMove)) {
        ToolbarTopMouseMove();
        // Returning false lets the toolbar still handle its own enter and move events.
        return false;
    }
    // A click on the file name calls the Explore hook, with the viewer suspended around it, and
    // the click is consumed.
    if (Watched == FFilename && type == QEvent::MouseButtonPress) {
        Guard([this] {
            if (!Hooks.Explore)
                return;
            Suspend();
            Hooks.Explore();
            Resume();
        });
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}
