/*
 * Wraps every event delivery. On the GUI thread, each event raises a nesting count while it runs
 * and is timed by the stall monitor when that is on. On every thread, an exception from a handler
 * becomes an error box and a false result.
 */
#include "TApplication.h"

#include "IPrompter.h"
#include "Seams.h"
#include "TStallMonitor.h"

#include <QThread>

#include <exception>

TApplication::TApplication(int& Argc, char** Argv) : QApplication(Argc, Argv), stall_(TStallMonitor::FromEnvironment())
{}

TApplication::~TApplication() = default;

bool TApplication::notify(QObject* Receiver, QEvent* Event)
{
    // Events of other threads are delivered there; only the GUI thread's nest.
    const bool Counted = QThread::currentThread() == thread();
    // The guard lowers the count on every way out of notify, so the depth always returns to its
    // value before this event.
    struct TDepth {
        int* Depth;
        ~TDepth()
        {
            if (Depth)
                --*Depth;
        }
    } Depth{Counted ? &FDepth : nullptr};
    // The count rises before dispatch, so a handler running now reads a depth of at least 1.
    if (Counted)
        ++FDepth;
    // Only the window's own thread is watched for stalls.
    if (stall_ && Counted)
        return stall_->Dispatch(Receiver, Event, [&] { return Deliver(Receiver, Event); });
    return Deliver(Receiver, Event);
}

bool TApplication::Deliver(QObject* Receiver, QEvent* Event)
{
    QString Text;
    try {
        return QApplication::notify(Receiver, Event);
    } catch (const std::exception& E) {
        Text = QString::fromUtf8(E.what());
    } catch (...) {
        Text = QStringLiteral("An unknown error occurred.");
    }
    // A failure to show the box is swallowed so that nothing escapes notify; the event is then
    // reported as not handled.
    try {
        Prompter().MessageBox(QStringLiteral("Error"), Text, TMsgIcon::Error, mbOK);
    } catch (...) {}
    return false;
}
