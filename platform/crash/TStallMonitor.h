// TStallMonitor: names the steps that hold the window's thread. The application object hands it
// every event it dispatches; an outermost dispatch that takes at least the threshold is logged
// with the event, its receiver (class, object name and the names of its parents), the time it
// took, the thread's own CPU time in it (with the part the system spent for it and the page faults
// it met: a step that only waits on a loaded machine may still spend its time in the kernel), the
// time it was ready but had no core (the rest it waited for a lock, the disk or a sleep), and the
// longest of the events the step delivered
// itself (a window's update paints each widget so), so a report can say what held the window. Off unless VIRELDO_STALL_MS is set to a
// number of milliseconds. GUI thread only.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QEvent;
class QObject;

class TStallMonitor {
public:
    using TLog = std::function<void(const QString& Line)>;

    // Log gets each line; by default they go to standard error.
    explicit TStallMonitor(int ThresholdMs, TLog Log = {});
    ~TStallMonitor();
    TStallMonitor(const TStallMonitor&) = delete;
    TStallMonitor& operator=(const TStallMonitor&) = delete;
    // The monitor VIRELDO_STALL_MS asks for, or null when it is unset or not a positive number.
    static std::unique_ptr<TStallMonitor> FromEnvironment(TLog Log = {});
    static constexpr const char* kVariable = "VIRELDO_STALL_MS";

    int ThresholdMs() const { return threshold_; }
    // Runs Dispatch (the event's delivery) and logs it when it was an outermost step over the
    // threshold; returns what Dispatch returned. Exceptions pass through, the step still logged.
    bool Dispatch(QObject* Receiver, QEvent* Event, const std::function<bool()>& Deliver);
    // Steps logged so far.
    int Logged() const { return logged_; }
    // What ran: the event's type and its receiver.
    static QString Describe(const QObject* Receiver, const QEvent* Event);

private:
    int threshold_;
    TLog log_;
    int depth_ = 0;
    int logged_ = 0;
    QElapsedTimer step_;
    struct TSchedStat {
        int64_t CpuNs = 0;
        int64_t RunDelayNs = -1; // -1: not told
        int64_t SystemNs = 0;
        int64_t PageFaults = 0;
    };
    TSchedStat ReadSchedStat();
    TSchedStat stepStat_;
    // The events the step delivered itself, and the longest of them (named from 1 ms on).
    static constexpr int64_t kNamedNestedNs = 1000000;
    int nested_ = 0;
    int64_t longestNestedNs_ = 0;
    QString longestNested_;
    int schedFd_ = -2; // -2: not opened yet, -1: not there
};
