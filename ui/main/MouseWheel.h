// Sends the mouse wheel to the control under the pointer rather than to the focused one, so
// that a wheel over an unfocused list or tree scrolls it without moving the focus.
#pragma once

#include <QObject>

class QWheelEvent;
class QWidget;

// Gives the wheel event Source (its global position is the pointer) to the control under that
// point in Form: walking up from that control to Form, each one is offered the wheel until one
// takes it; the walk stops without a taker at Form or at the focused control, and then the
// focused control gets it. Returns the control that took it (nullptr when none did).
QWidget* RouteMouseWheel(QWidget* Form, const QWheelEvent& Source);

// Watches the wheel events the user turns over one window and routes them as above.
class TMouseWheelRouter : public QObject {
public:
    // Form must outlive the router; making the router a child of Form is the usual way.
    explicit TMouseWheelRouter(QWidget* Form);
    ~TMouseWheelRouter() override;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QWidget* form_;
};
