// What a quit signal (logout, Ctrl+C, kill) does: the program closes as closing its main window
// does, but never under an action that waits on a modal box. The boxes and dialogs open now are
// closed as cancelled, later ones answer at once (the prompter is abandoned), a running script and
// a reverse search are stopped, and the window closes once no event handler is on the stack.
// GUI thread only.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

struct TForms;

class TProgramCloser : public QObject {
public:
    // Forms may still be empty when a signal comes (during the start-up); Closed runs once the
    // main window has closed, or at once when there is none.
    TProgramCloser(TForms& Forms, std::function<void()> Closed, QObject* Parent = nullptr);

    // A quit signal arrived (once per signal).
    void Request();
    bool Requested() const { return FRequested; }
    bool Closed() const { return FClosed; }

private:
    void Try();

    TForms& FForms;
    std::function<void()> FOnClosed;
    QTimer FRetry;
    bool FRequested = false;
    bool FClosed = false;
};
