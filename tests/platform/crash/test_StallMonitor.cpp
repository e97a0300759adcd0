// The stall monitor inside a real event loop: a step of the thread that takes longer than the
// threshold is logged with its event, its receiver, its own CPU time (the system's part and its page
// faults) and its wait for a core; a
// short one is not, a step's nested deliveries count as part of it, and the threshold comes from
// VIRELDO_STALL_MS.
#include "TGuiPoster.h"
#include "TStallMonitor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// An application that hands every event to the monitor, as the program's does.
class TMonitoredApp : public QCoreApplication {
public:
    TMonitoredApp(int& Argc, char** Argv) : QCoreApplication(Argc, Argv) {}
    TStallMonitor* Monitor = nullptr;
    bool notify(QObject* Receiver, QEvent* Event) override
    {
        if (!Monitor)
            return QCoreApplication::notify(Receiver, Event);
        return Monitor->Dispatch(Receiver, Event, [&] { return QCoreApplication::notify(Receiver, Event); });
    }
};

TMonitoredApp& App()
{
    static int Argc = 1;
    static char Name[] = "crash_StallMonitor";
    static char* Argv[] = {Name, nullptr};
    static TMonitoredApp* A = new TMonitoredApp(Argc, Argv);
    return *A;
}

// An object that takes Ms milliseconds over each custom event it gets, and can pass one on at
// once to another object (a nested delivery).
class TWorkload : public QObject {
public:
    int Ms = 0;
    int SpinCpuMs = 0; // works until the thread has spent this much CPU time
    int TouchPages = 0; // touches this many pages of memory mapped for it
    QObject* Forward = nullptr;
    bool event(QEvent* E) override
    {
        if (E->type() != QEvent::User)
            return QObject::event(E);
        std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
        if (SpinCpuMs > 0) {
            auto cpuNs = [] {
                timespec Ts{};
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Ts);
                return int64_t(Ts.tv_sec) * 1000000000 + Ts.tv_nsec;
            };
            const int64_t Start = cpuNs();
            volatile unsigned Sink = 0;
            // The clock is a system call: read it seldom, so the work is the program's own.
            while (cpuNs() - Start < int64_t(SpinCpuMs + 1) * 1000000)
                for (int i = 0; i < 100000; ++i)
                    Sink = Sink + 1;
        }
        if (TouchPages > 0) {
            const size_t Page = size_t(sysconf(_SC_PAGESIZE));
            const size_t Size = Page * size_t(TouchPages);
            void* Mem = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (Mem != MAP_FAILED) {
                // Where the system backs anonymous memory with huge pages by default, one fault
                // would bring in 512 pages: ask for small ones so each touch is a fault.
                ::madvise(Mem, Size, MADV_NOHUGEPAGE);
                for (size_t i = 0; i < Size; i += Page)
                    static_cast<volatile char*>(Mem)[i] = 1;
                munmap(Mem, Size);
            }
        }
        if (Forward) {
            QEvent Inner(QEvent::User);
            QCoreApplication::sendEvent(Forward, &Inner);
        }
        return true;
    }
};

void RunPosted()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

TEST(StallMonitor, LogsTheStepsOverTheThresholdWithWhatRan)
{
    App();
    QStringList Lines;
    TStallMonitor Monitor(50, [&](const QString& L) { Lines << L; });
    App().Monitor = &Monitor;

    QObject Window;
    Window.setObjectName("window");
    TWorkload Slow;
    Slow.setObjectName("grid");
    Slow.setParent(&Window);
    Slow.Ms = 100;
    TWorkload Quick;
    Quick.setObjectName("status");
    Quick.Ms = 1;

    QCoreApplication::postEvent(&Quick, new QEvent(QEvent::User));
    RunPosted();
    EXPECT_TRUE(Lines.isEmpty());

    QCoreApplication::postEvent(&Slow, new QEvent(QEvent::User));
    RunPosted();
    ASSERT_EQ(Lines.size(), 1);
    EXPECT_TRUE(Lines[0].contains("User to QObject 'grid' in QObject 'window'")) << Lines[0].toStdString();
    // It delivered nothing itself: nothing inside it is named.
    EXPECT_FALSE(Lines[0].contains("nested")) << Lines[0].toStdString();
    const QRegularExpression Held("held (\\d+) ms");
    const auto Match = Held.match(Lines[0]);
    ASSERT_TRUE(Match.hasMatch()) << Lines[0].toStdString();
    EXPECT_GE(Match.captured(1).toInt(), 100);
    // It slept: the thread's own CPU time in it is small.
    const QRegularExpression Cpu("\\(its own CPU time (\\d+) ms, in the system (\\d+) ms with (\\d+) page faults, "
                                 "waiting for a core (\\d+) ms\\)$");
    const auto SleptCpu = Cpu.match(Lines[0]);
    ASSERT_TRUE(SleptCpu.hasMatch()) << Lines[0].toStdString();
    EXPECT_LT(SleptCpu.captured(1).toInt(), 50) << Lines[0].toStdString();
    // Nor is the sleep counted as waiting for a core; on a busy machine the wake-up may wait a while.
    EXPECT_LE(SleptCpu.captured(4).toInt(), Match.captured(1).toInt() - Slow.Ms + 10) << Lines[0].toStdString();

    // A step that works is told apart from one that waited: its CPU time is there.
    Lines.clear();
    Slow.Ms = 0;
    Slow.SpinCpuMs = 80;
    QCoreApplication::postEvent(&Slow, new QEvent(QEvent::User));
    RunPosted();
    ASSERT_EQ(Lines.size(), 1);
    const auto WorkedCpu = Cpu.match(Lines[0]);
    ASSERT_TRUE(WorkedCpu.hasMatch()) << Lines[0].toStdString();
    EXPECT_GE(WorkedCpu.captured(1).toInt(), 80) << Lines[0].toStdString();
    // It worked in the program, not in the kernel.
    EXPECT_LT(WorkedCpu.captured(2).toInt(), 40) << Lines[0].toStdString();

    // A step that touches fresh memory is told with its page faults (each first touch of a page
    // the system has not yet given the process is one).
    Lines.clear();
    Slow.SpinCpuMs = 0;
    Slow.Ms = 60;
    Slow.TouchPages = 4096;
    QCoreApplication::postEvent(&Slow, new QEvent(QEvent::User));
    RunPosted();
    ASSERT_EQ(Lines.size(), 1);
    const auto Faulted = Cpu.match(Lines[0]);
    ASSERT_TRUE(Faulted.hasMatch()) << Lines[0].toStdString();
    // Some kernels still map a few small pages per fault; a count far above the sleeping step's
    // shows the faults are the step's own.
    EXPECT_GE(Faulted.captured(3).toInt(), 4096 / 16) << Lines[0].toStdString();
    Slow.TouchPages = 0;
    Slow.Ms = 0;
    Slow.SpinCpuMs = 80;

    // A step that wanted to work while another thread held its only core waited for it.
    cpu_set_t Before;
    ASSERT_EQ(sched_getaffinity(0, sizeof Before, &Before), 0);
    cpu_set_t One;
    CPU_ZERO(&One);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &Before)) {
            CPU_SET(c, &One);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof One, &One), 0);
    std::atomic<bool> Stop{false};
    std::thread Rival([&] {
        sched_setaffinity(0, sizeof One, &One);
        volatile unsigned Sink = 0;
        while (!Stop.load())
            Sink = Sink + 1;
    });
    Lines.clear();
    QCoreApplication::postEvent(&Slow, new QEvent(QEvent::User));
    RunPosted();
    Stop = true;
    Rival.join();
    ASSERT_EQ(sched_setaffinity(0, sizeof Before, &Before), 0);
    ASSERT_EQ(Lines.size(), 1);
    const auto SharedCpu = Cpu.match(Lines[0]);
    ASSERT_TRUE(SharedCpu.hasMatch()) << Lines[0].toStdString();
    EXPECT_GE(SharedCpu.captured(1).toInt(), 80) << Lines[0].toStdString();
    EXPECT_GE(SharedCpu.captured(4).toInt(), 20) << Lines[0].toStdString();
    Slow.SpinCpuMs = 0;
    Slow.Ms = 100;

    // A slow nested delivery is part of the step that made it: one line, for the outer event,
    // naming the nested delivery that took longest (as a window's update names the widget whose
    // paint held it).
    Lines.clear();
    Quick.Forward = &Slow;
    QCoreApplication::postEvent(&Quick, new QEvent(QEvent::User));
    RunPosted();
    ASSERT_EQ(Lines.size(), 1);
    EXPECT_TRUE(Lines[0].contains("by User to QObject 'status', the longest of its 1 nested events"))
        << Lines[0].toStdString();
    const QRegularExpression Nested("nested events (\\d+) ms: User to QObject 'grid' in QObject 'window' \\(");
    const auto NestedMatch = Nested.match(Lines[0]);
    ASSERT_TRUE(NestedMatch.hasMatch()) << Lines[0].toStdString();
    EXPECT_GE(NestedMatch.captured(1).toInt(), 100);
    Quick.Forward = nullptr;

    // A timer's step is named by its timer.
    Lines.clear();
    QTimer Timer;
    Timer.setObjectName("frame");
    Timer.setSingleShot(true);
    QObject::connect(&Timer, &QTimer::timeout, [] { std::this_thread::sleep_for(std::chrono::milliseconds(80)); });
    Timer.start(0);
    QElapsedTimer Wait;
    Wait.start();
    while (Lines.isEmpty() && Wait.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(Lines.size(), 1);
    EXPECT_TRUE(Lines[0].contains("Timer to QTimer 'frame'")) << Lines[0].toStdString();
    EXPECT_EQ(Monitor.Logged(), 6);
    App().Monitor = nullptr;
}

namespace {

// Posts its work as the core's objects do, from a member function.
struct TPosterUser {
    TGuiPoster& Poster;
    int Ms = 0;
    void PostSlowStep()
    {
        Poster.Post([this] { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); });
        Poster.Post([] {});
    }
};

} // namespace

// Work posted from a worker's side runs as one anonymous event on the window's thread: the
// report names the function that posted the longest piece, how long it took and how many ran.
TEST(StallMonitor, NamesThePostedFunctionThatHeldTheThread)
{
    App();
    QStringList Lines;
    TStallMonitor Monitor(50, [&](const QString& L) { Lines << L; });
    App().Monitor = &Monitor;
    TGuiPoster Poster;
    TPosterUser User{Poster, 80};
    User.PostSlowStep();
    QElapsedTimer Wait;
    Wait.start();
    while (Lines.isEmpty() && Wait.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(Lines.size(), 1);
    EXPECT_TRUE(Lines[0].contains("TPosterUser::PostSlowStep()")) << Lines[0].toStdString();
    EXPECT_TRUE(Lines[0].contains("the longest of 2 posted functions")) << Lines[0].toStdString();
    const QRegularExpression Took("PostSlowStep\\(\\)::\\{lambda\\(\\)#1\\} (\\d+) ms");
    const auto Match = Took.match(Lines[0]);
    ASSERT_TRUE(Match.hasMatch()) << Lines[0].toStdString();
    EXPECT_GE(Match.captured(1).toInt(), 80);

    // A short turn is not logged.
    Lines.clear();
    User.Ms = 0;
    User.PostSlowStep();
    RunPosted();
    EXPECT_TRUE(Lines.isEmpty());
    App().Monitor = nullptr;
}

TEST(StallMonitor, ThresholdComesFromTheEnvironment)
{
    struct TCase {
        const char* Value;
        int Threshold; // 0: no monitor
    } Cases[] = {{"50", 50}, {"1", 1}, {"0", 0}, {"-5", 0}, {"abc", 0}, {"", 0}, {nullptr, 0}};
    for (const TCase& C : Cases) {
        if (C.Value)
            qputenv(TStallMonitor::kVariable, C.Value);
        else
            qunsetenv(TStallMonitor::kVariable);
        const auto Monitor = TStallMonitor::FromEnvironment();
        EXPECT_EQ(Monitor ? Monitor->ThresholdMs() : 0, C.Threshold) << (C.Value ? C.Value : "unset");
    }
    qunsetenv(TStallMonitor::kVariable);
}
