/*
 * Gives every editor panel a framed look and shared slider handling. InitDefaults runs once: it
 * hooks each slider's press and records the slider's default in its Tag. ResetAll and a right or
 * middle press restore positions from that Tag. Wheel events over the panel go to the slider under
 * the cursor, and that slider's release handler runs afterwards. ClosePanel calls the panel's own
 * FormClose before the editor hides it.
 */
#include "Form.Editor.FXForm.h"

#include "Form.Editor.h"

#include "TControlEvents.h"

#include <QApplication>
#include <QWheelEvent>

TFXForm::TFXForm(TFEditor& Owner, const QString& Caption, QWidget* Parent)
    : QFrame(Parent), Editor(Owner), caption_(Caption)
{
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    setWindowTitle(Caption);
}

void TFXForm::ViewResized(TPoint) {}

void TFXForm::InitDefaults()
{
    if (Initialized)
        return;
    Updating = true;
    // A logical DPI above 96 counts as a high-density screen.
    const bool Large = logicalDpiX() > 96;
    ForEachScrollbar(this, [this, Large](TLabeledScrollbar& S) {
        S.OnMouseDown = [this](TLabeledScrollbar& Sender, TMouseButton B, TShiftState Shift) {
            ScrollbarMouseDown(Sender, B, Shift);
        };
        // A Tag of 0 means no default was given, so the current position becomes the default.
        if (S.Tag == 0)
            S.Tag = S.Position();
        // A larger slider for high-density screens.
        if (Large)
            S.setMinimumHeight(S.sizeHint().height() + 6);
    });
    Updating = false;
    Initialized = true;
}

void TFXForm::ResetAll()
{
    Updating = true;
    // Updating is raised so that panels can ignore the position changes this causes.
    ForEachScrollbar(this, [](TLabeledScrollbar& S) { S.SetPosition(S.Tag); });
    Updating = false;
}

void TFXForm::ScrollbarMouseDown(TLabeledScrollbar& Sender, TMouseButton Button, TShiftState)
{
    // A left press is left to the slider itself.
    if (Button == TMouseButton::Right || Button == TMouseButton::Middle)
        Sender.SetPosition(Sender.Tag);
}

bool TFXForm::PanelMouseWheel(TShiftState Shift, int WheelDelta, const QPoint& GlobalPos)
{
    if (WheelDelta == 0)
        return false;
    TLabeledScrollbar* Slider = nullptr;
    // The search walks up from the widget under the cursor, because that widget may be a child of
    // the slider.
    for (QWidget* W = QApplication::widgetAt(GlobalPos); W && !Slider; W = W->parentWidget())
        Slider = dynamic_cast<TLabeledScrollbar*>(W);
    // isAncestorOf limits the wheel to this panel's own sliders.
    if (!Slider || !isAncestorOf(Slider))
        return false;
    const bool Handled = Slider->DoMouseWheel(Shift, WheelDelta);
    // Every wheel step recomputes exactly as a release of the slider does.
    if (Slider->OnMouseUp) {
        Slider->update();
        Slider->OnMouseUp(*Slider, TMouseButton::Left, Shift);
    }
    return Handled;
}

void TFXForm::ClosePanel()
{
    // The panel cleans up before the editor takes its view back.
    FormClose();
    Editor.HideEditor(this);
}

void TFXForm::resizeEvent(QResizeEvent* Event)
{
    QFrame::resizeEvent(Event);
    // The FormResize hook runs after the frame has handled the resize.
    FormResize();
}

void TFXForm::wheelEvent(QWheelEvent* Event)
{
    const int Delta = Event->angleDelta().y();
    const TShiftState Shift = ShiftStateOf(Event->modifiers(), Event->buttons());
    // An ignored wheel event is passed on to the parent widget by Qt.
    if (PanelMouseWheel(Shift, Delta, Event->globalPosition().toPoint()))
        Event->accept();
    else
        Event->ignore();
}
