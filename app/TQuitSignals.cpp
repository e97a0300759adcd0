/*
 * Each quit signal's number is written as one byte into a global non-blocking pipe. A socket
 * notifier on the read end wakes the event loop, and ReadPipe hands every byte to the callback on
 * the GUI thread. Because the pipe is global, only an instance made while no pipe is open installs
 * the handlers.
 */
#include "TQuitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int GQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's two ends; the handler only writes the signal's number (async-signal-safe).
int GPipe[2] = {-1, -1};

extern "C" void OnQuitSignal(int Sig)
{
    // write may change errno, and the interrupted code could be about to read it.
    const int Saved = errno;
    const unsigned char Byte = static_cast<unsigned char>(Sig);
    // A full pipe already holds a request to close; dropping this one loses nothing.
    [[maybe_unused]] const ssize_t N = write(GPipe[1], &Byte, 1);
    errno = Saved;
}

} // namespace

TQuitSignals::TQuitSignals(std::function<void(int)> OnQuit, QObject* Parent)
    : QObject(Parent), FOnQuit(std::move(OnQuit))
{
    // An open pipe means another instance holds the handlers; a failed pipe2 leaves the signals at
    // their previous action, and Installed stays false.
    if (GPipe[0] >= 0 || pipe2(GPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    FNotifier = std::make_unique<QSocketNotifier>(GPipe[0], QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, [this] { ReadPipe(); });
    struct sigaction Action {};
    Action.sa_handler = OnQuitSignal;
    sigemptyset(&Action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
    Action.sa_flags = SA_RESTART;
    for (const int Sig : GQuitSignals)
        sigaction(Sig, &Action, nullptr);
    FInstalled = true;
}

TQuitSignals::~TQuitSignals()
{
    if (!FInstalled)
        return;
    for (const int Sig : GQuitSignals)
        std::signal(Sig, SIG_DFL);
    FNotifier.reset();
    close(GPipe[0]);
    close(GPipe[1]);
    GPipe[0] = GPipe[1] = -1;
}

void TQuitSignals::ReadPipe()
{
    unsigned char Bytes[16];
    for (;;) {
        // The read end is non-blocking, so the loop drains every pending byte and stops when read
        // returns 0 or fails, instead of waiting.
        const ssize_t N = read(GPipe[0], Bytes, sizeof Bytes);
        if (N <= 0)
            break;
        for (ssize_t i = 0; i < N; ++i)
            if (FOnQuit)
                FOnQuit(Bytes[i]);
    }
}
