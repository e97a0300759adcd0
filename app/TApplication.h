// The application object: an exception thrown by any event handler is shown in an error box
// instead of crossing the event loop. It also counts the events being handled, so that a close
// can wait until no handler is on the stack.
#pragma once

#include <QApplication>

class TApplication : public QApplication {
public:
    TApplication(int& Argc, char** Argv);
    bool notify(QObject* Receiver, QEvent* Event) override;

    // The number of events being handled now, one inside another: 1 in a handler called from the
    // main loop, more inside a modal box or a loop that an event handler runs. GUI thread only.
    int EventDepth() const { return FDepth; }

private:
    int FDepth = 0;
};
