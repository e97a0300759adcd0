/*
 * The constructor records the calling thread, installs a handler for a real-time sample signal and
 * starts a watchdog thread. Run wakes each step, measures the time since the last Ping, and calls
 * WriteReport once for each silence longer than the limit. WriteReport signals the watched thread,
 * whose handler fills the shared frame globals, then waits briefly for that answer. GWatchActive
 * allows one watch at a time.
 */
#include "TFreezeWatch.h"

#include "CrashReport.h"

#include <cassert>
#include <csignal>
#include <execinfo.h>
#include <string>

namespace {

// The watched thread answers this signal by recording its own stack.
const int GSampleSignal = SIGRTMIN + 5;
void* GFrames[128];
std::atomic<int> GFrameCount{0};
std::atomic<bool> GSampled{false};
std::atomic<bool> GWatchActive{false};

void OnSample(int)
{
    // The count is stored before the flag, so once the watchdog sees GSampled it reads a complete
    // count.
    GFrameCount = backtrace(GFrames, 128);
    GSampled = true;
}

long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

TFreezeWatch::TFreezeWatch(const std::string& Folder, std::chrono::milliseconds Limit)
    : FPath(CrashReport::ReportPath(Folder)), FLimit(Limit), FWatched(pthread_self()), FLastPing(NowMs())
{
    [[maybe_unused]] const bool WasActive = GWatchActive.exchange(true);
    assert(!WasActive && "one freeze watch at a time");
    CrashReport::Prepare();
    struct sigaction Action {};
    Action.sa_handler = OnSample;
    Action.sa_flags = SA_RESTART;
    sigemptyset(&Action.sa_mask);
    sigaction(GSampleSignal, &Action, nullptr);
    // The thread starts last, after the handler and every member it reads are set up.
    FThread = std::jthread([this](std::stop_token Stop) { Run(Stop); });
}

TFreezeWatch::~TFreezeWatch()
{
    FThread.request_stop();
    FWake.notify_all();
    if (FThread.joinable())
        FThread.join();
    GWatchActive = false;
}

void TFreezeWatch::Ping() { FLastPing = NowMs(); }

void TFreezeWatch::Run(std::stop_token Stop)
{
    // The default of 30 s gives a 3750 ms step, so a freeze is noticed up to one step after the
    // limit passes.
    const auto Step = std::max(std::chrono::milliseconds(5), FLimit / 8);
    bool Reported = false;
    long long ReportedPing = 0;
    std::unique_lock Lock(FMutex);
    while (!Stop.stop_requested()) {
        // The predicate is always false, so only the timeout or a stop request ends the wait.
        FWake.wait_for(Lock, Stop, Step, [] { return false; });
        if (Stop.stop_requested())
            break;
        const long long Last = FLastPing.load();
        // A ping newer than the one before the report re-arms the watch; without a new ping, a
        // continuing freeze is reported only once.
        if (Reported && Last != ReportedPing)
            Reported = false;
        const long long Silence = NowMs() - Last;
        if (!Reported && Silence > FLimit.count()) {
            WriteReport(std::chrono::milliseconds(Silence));
            Reported = true;
            ReportedPing = Last;
        }
    }
}

void TFreezeWatch::WriteReport(std::chrono::milliseconds Silence)
{
    const int Fd = CrashReport::Open(FPath.c_str());
    if (Fd < 0)
        return;
    const std::string Reason = "the main thread has not answered for " + std::to_string(Silence.count()) +
                               " ms (limit " + std::to_string(FLimit.count()) + " ms)";
    CrashReport::WriteHeader(Fd, Reason.c_str());

    // Ask the frozen thread for its stack; it answers unless it is stuck in the kernel.
    GSampled = false;
    GFrameCount = 0;
    bool Got = false;
    if (pthread_kill(FWatched, GSampleSignal) == 0) {
        // Polls up to 400 times at 5 ms each, about two seconds, for the handler's answer.
        for (int I = 0; I < 400 && !(Got = GSampled.load()); ++I)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    CrashReport::WriteText(Fd, "Main thread:\n");
    if (Got)
        CrashReport::WriteFrames(Fd, GFrames, GFrameCount.load());
    else
        CrashReport::WriteText(Fd, "(the main thread's stack could not be read)\n\n");
    CrashReport::Close(Fd);
    ++FReports;
}
