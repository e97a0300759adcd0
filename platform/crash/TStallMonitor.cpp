/*
 * Dispatch wraps each event delivery and times the outermost one, the step. depth_ separates the
 * step (depth 0) from events delivered directly inside it (depth 1); deeper events pass straight
 * through. Scope guards restore depth_ and, for a step that reaches the threshold, log one line.
 * That line names the receiver and the longest named nested event, with CPU, system time, page
 * faults and run-queue wait taken as differences between ReadSchedStat readings. FromEnvironment
 * builds a monitor only on request.
 */
#include "TStallMonitor.h"

#include <QByteArray>
#include <QEvent>
#include <QMetaEnum>
#include <QObject>
#include <QPointer>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The calling thread's CPU time so far.
int64_t ThreadCpuNs()
{
    timespec ts{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0)
        return 0;
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace

TStallMonitor::TSchedStat TStallMonitor::ReadSchedStat()
{
    // The CPU time from the clock: the scheduler's file tells a running thread's time only as of
    // its last tick.
    TSchedStat stat;
    stat.CpuNs = ThreadCpuNs();
    rusage usage{};
    if (::getrusage(RUSAGE_THREAD, &usage) == 0) {
        // Microseconds are scaled to nanoseconds, and minor and major faults are added together.
        stat.SystemNs = int64_t(usage.ru_stime.tv_sec) * 1000000000 + int64_t(usage.ru_stime.tv_usec) * 1000;
        stat.PageFaults = int64_t(usage.ru_minflt) + int64_t(usage.ru_majflt);
    }
    // The scheduler's account of the time this thread was ready without a core. One read of a
    // file kept open (every step reads it).
    if (schedFd_ == -2)
        schedFd_ = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    // -2 marks a file not yet opened; a failed open leaves -1, so the open is not tried again.
    // pread at offset 0 reads the file from its start every time without seeking.
    if (schedFd_ >= 0) {
        char buf[96];
        const ssize_t n = ::pread(schedFd_, buf, sizeof buf - 1, 0);
        if (n > 0) {
            buf[n] = 0;
            char* end = nullptr;
            // The first field, the time spent running, is skipped and the second is the wait.
            // RunDelayNs keeps its default unless both fields parse, which end != buf and end2 !=
            // end check.
            std::strtoull(buf, &end, 10);
            char* end2 = nullptr;
            const unsigned long long waited = std::strtoull(end, &end2, 10);
            if (end != buf && end2 != end)
                stat.RunDelayNs = int64_t(waited);
        }
    }
    return stat;
}

TStallMonitor::TStallMonitor(int ThresholdMs, TLog Log) : threshold_(ThresholdMs), log_(std::move(Log))
{
    // Without a log, lines go to stderr and are flushed at once, so none is lost if the process
    // then dies.
    if (!log_)
        log_ = [](const QString& Line) {
            std::fprintf(stderr, "%s\n", Line.toLocal8Bit().constData());
            std::fflush(stderr);
        };
}

TStallMonitor::~TStallMonitor()
{
    if (schedFd_ >= 0)
        ::close(schedFd_);
}

std::unique_ptr<TStallMonitor> TStallMonitor::FromEnvironment(TLog Log)
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue(kVariable, &ok);
    // An unset, non-numeric, zero or negative value leaves monitoring off.
    if (!ok || ms <= 0)
        return nullptr;
    return std::make_unique<TStallMonitor>(ms, std::move(Log));
}

QString TStallMonitor::Describe(const QObject* Receiver, const QEvent* Event)
{
    QString what;
    if (Event) {
        const QMetaEnum types = QMetaEnum::fromType<QEvent::Type>();
        const char* name = types.valueToKey(int(Event->type()));
        // valueToKey gives null for a number the QEvent::Type enum does not name, such as a user
        // event type, and the number is printed instead.
        what = name ? QString::fromLatin1(name) : QStringLiteral("event %1").arg(int(Event->type()));
    }
    if (!Receiver)
        return what;
    what += QStringLiteral(" to ") + QString::fromLatin1(Receiver->metaObject()->className());
    if (!Receiver->objectName().isEmpty())
        what += QStringLiteral(" '%1'").arg(Receiver->objectName());
    // The nearest named parents say where in the window it is.
    int named = 0;
    // Unnamed parents are skipped and not counted; at most three named ones are added, nearest
    // first.
    for (const QObject* p = Receiver->parent(); p && named < 3; p = p->parent()) {
        if (p->objectName().isEmpty())
            continue;
        what += QStringLiteral(" in %1 '%2'").arg(QString::fromLatin1(p->metaObject()->className()), p->objectName());
        ++named;
    }
    return what;
}

bool TStallMonitor::Dispatch(QObject* Receiver, QEvent* Event, const std::function<bool()>& Deliver)
{
    // Events more than one level below the step are neither timed nor counted; the guard restores
    // depth_ when Deliver returns or throws.
    if (depth_ > 1) {
        ++depth_;
        struct TLeave {
            int& Depth;
            ~TLeave() { --Depth; }
        } leave{depth_};
        return Deliver();
    }
    if (depth_ == 1) {
        // An event the step delivers itself (the paint of each widget in a window's update, say):
        // the longest is named, so a report says which part of the step held the thread.
        ++depth_;
        ++nested_;
        // QPointer becomes null if delivery deletes the receiver, and the type is copied first, so
        // the description built afterwards does not touch a deleted object.
        const QPointer<QObject> receiver(Receiver);
        const int type = Event ? int(Event->type()) : 0;
        QElapsedTimer took;
        took.start();
        struct TNestedDone {
            TStallMonitor& Monitor;
            const QPointer<QObject>& Receiver;
            QEvent* Event;
            int Type;
            QElapsedTimer& Took;
            ~TNestedDone()
            {
                --Monitor.depth_;
                const qint64 ns = Took.nsecsElapsed();
                // A nested event replaces the longest only if it takes at least kNamedNestedNs and
                // more than the longest so far. nested_ still counts every depth-1 event.
                if (ns <= Monitor.longestNestedNs_ || ns < kNamedNestedNs)
                    return;
                Monitor.longestNestedNs_ = ns;
                Monitor.longestNested_ = Receiver ? Describe(Receiver.data(), Event)
                                                  : QStringLiteral("event %1 to an object it deleted").arg(Type);
            }
        } done{*this, receiver, Event, type, took};
        return Deliver();
    }
    // The event lives until its delivery returns; the receiver may delete itself meanwhile.
    const QPointer<QObject> receiver(Receiver);
    const int type = Event ? int(Event->type()) : 0;
    ++depth_;
    // The per-step counters are reset before the clock and the first reading start.
    nested_ = 0;
    longestNestedNs_ = 0;
    longestNested_.clear();
    step_.start();
    stepStat_ = ReadSchedStat();
    struct TDone {
        TStallMonitor& Monitor;
        const QPointer<QObject>& Receiver;
        QEvent* Event;
        int Type;
        ~TDone()
        {
            --Monitor.depth_;
            const qint64 ms = Monitor.step_.elapsed();
            // A fast step returns here without a second ReadSchedStat, so it costs only the first
            // reading.
            if (ms < Monitor.threshold_)
                return;
            ++Monitor.logged_;
            const QString what = Receiver ? Describe(Receiver.data(), Event)
                                          : QStringLiteral("event %1 to an object it deleted").arg(Type);
            const TSchedStat now = Monitor.ReadSchedStat();
            // Differences truncate to whole milliseconds. CpuNs going from 1000000000 to
            // 1300000000 shows 300 ms; with 350 ms elapsed, about 50 ms were spent off the CPU.
            const int64_t cpuMs = (now.CpuNs - Monitor.stepStat_.CpuNs) / 1000000;
            const int64_t systemMs = (now.SystemNs - Monitor.stepStat_.SystemNs) / 1000000;
            const int64_t faults = now.PageFaults - Monitor.stepStat_.PageFaults;
            // The wait is shown only when both readings have a non-negative RunDelayNs.
            const QString waited = now.RunDelayNs >= 0 && Monitor.stepStat_.RunDelayNs >= 0
                                       ? QStringLiteral(", waiting for a core %1 ms")
                                             .arg((now.RunDelayNs - Monitor.stepStat_.RunDelayNs) / 1000000)
                                       : QString();
            const QString inside = Monitor.longestNested_.isEmpty()
                                       ? QString()
                                       : QStringLiteral(", the longest of its %1 nested events %2 ms: %3")
                                             .arg(Monitor.nested_)
                                             .arg(Monitor.longestNestedNs_ / 1000000)
                                             .arg(Monitor.longestNested_);
            Monitor.log_(QStringLiteral("Vireldo: the window's thread was held %1 ms by %2%3 (its own CPU time %4 ms, "
                                        "in the system %5 ms with %6 page faults%7)")
                             .arg(ms)
                             .arg(what, inside)
                             .arg(cpuMs)
                             .arg(systemMs)
                             .arg(faults)
                             .arg(waited));
        }
    } done{*this, receiver, Event, type};
    return Deliver();
}
