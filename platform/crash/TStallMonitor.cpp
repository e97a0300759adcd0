#include "TStallMonitor.h"

#include <QByteArray>
#include <QEvent>
#include <QMetaEnum>
#include <QObject>
#include <QPointer>

#include <cstdio>
#include <ctime>

namespace {

// The calling thread's CPU time so far.
int64_t ThreadCpuNs()
{
    timespec ts{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0)
        return 0;
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The time the calling thread has spent ready to run but without a core (the scheduler's
// run delay); -1 where the kernel does not tell it.
int64_t ThreadRunDelayNs()
{
    std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
    if (!f)
        return -1;
    unsigned long long onCpu = 0, waited = 0;
    const bool read = std::fscanf(f, "%llu %llu", &onCpu, &waited) == 2;
    std::fclose(f);
    return read ? int64_t(waited) : -1;
}

} // namespace

TStallMonitor::TStallMonitor(int ThresholdMs, TLog Log) : threshold_(ThresholdMs), log_(std::move(Log))
{
    if (!log_)
        log_ = [](const QString& Line) {
            std::fprintf(stderr, "%s\n", Line.toLocal8Bit().constData());
            std::fflush(stderr);
        };
}

std::unique_ptr<TStallMonitor> TStallMonitor::FromEnvironment(TLog Log)
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue(kVariable, &ok);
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
        what = name ? QString::fromLatin1(name) : QStringLiteral("event %1").arg(int(Event->type()));
    }
    if (!Receiver)
        return what;
    what += QStringLiteral(" to ") + QString::fromLatin1(Receiver->metaObject()->className());
    if (!Receiver->objectName().isEmpty())
        what += QStringLiteral(" '%1'").arg(Receiver->objectName());
    // The nearest named parents say where in the window it is.
    int named = 0;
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
    if (depth_ > 0) {
        ++depth_;
        struct TLeave {
            int& Depth;
            ~TLeave() { --Depth; }
        } leave{depth_};
        return Deliver();
    }
    // The event lives until its delivery returns; the receiver may delete itself meanwhile.
    const QPointer<QObject> receiver(Receiver);
    const int type = Event ? int(Event->type()) : 0;
    ++depth_;
    step_.start();
    stepCpuNs_ = ThreadCpuNs();
    stepRunDelayNs_ = ThreadRunDelayNs();
    struct TDone {
        TStallMonitor& Monitor;
        const QPointer<QObject>& Receiver;
        QEvent* Event;
        int Type;
        ~TDone()
        {
            --Monitor.depth_;
            const qint64 ms = Monitor.step_.elapsed();
            if (ms < Monitor.threshold_)
                return;
            ++Monitor.logged_;
            const QString what = Receiver ? Describe(Receiver.data(), Event)
                                          : QStringLiteral("event %1 to an object it deleted").arg(Type);
            const int64_t cpuMs = (ThreadCpuNs() - Monitor.stepCpuNs_) / 1000000;
            const int64_t delay = ThreadRunDelayNs();
            const QString waited = delay >= 0 && Monitor.stepRunDelayNs_ >= 0
                                       ? QStringLiteral(", waiting for a core %1 ms")
                                             .arg((delay - Monitor.stepRunDelayNs_) / 1000000)
                                       : QString();
            Monitor.log_(QStringLiteral("Vireldo: the window's thread was held %1 ms by %2 (its own CPU time %3 ms%4)")
                             .arg(ms)
                             .arg(what)
                             .arg(cpuMs)
                             .arg(waited));
        }
    } done{*this, receiver, Event, type};
    return Deliver();
}
