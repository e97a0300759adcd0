// The application object: an exception thrown by any event handler is shown in an error box
// instead of crossing the event loop. It also counts the events being handled, so that a close
// can wait until no handler is on the stack. With VIRELDO_STALL_MS set, every step of the
// window's thread that takes at least that many milliseconds is logged with what ran
// (TStallMonitor).
#pragma once

#include <QApplication>

#include <memory>

class TStallMonitor;

class TApplication : public QApplication {
public:
    TApplication(int& Argc, char** Argv);
    ~TApplication() override;
    bool notify(QObject* Receiver, QEvent* Event) override;

    // The number of events being handled now, one inside another: 1 in a handler called from the
    // main loop, more inside a modal box or a loop that an event handler runs. GUI thread only.
    int EventDepth() const { return FDepth; }
    // The stall monitor, null when it is off.
    TStallMonitor* StallMonitor() const { return stall_.get(); }

private:
    bool Deliver(QObject* Receiver, QEvent* Event);
    int FDepth = 0;
    std::unique_ptr<TStallMonitor> stall_;
};
