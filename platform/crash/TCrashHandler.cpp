#include "TCrashHandler.h"

#include "CrashReport.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>
#include <unistd.h>

namespace {

// The path is kept in a fixed buffer so the signal handler reads it without allocating.
char GReportPath[4096];
std::atomic<bool> GInstalled{false};
std::atomic<bool> GReporting{false};
alignas(16) char GAltStack[64 * 1024];

constexpr int GSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS};

const char* SignalName(int Sig)
{
    switch (Sig) {
    case SIGSEGV:
        return "SIGSEGV (invalid memory access)";
    case SIGABRT:
        return "SIGABRT (abort)";
    case SIGFPE:
        return "SIGFPE (arithmetic fault)";
    case SIGILL:
        return "SIGILL (illegal instruction)";
    case SIGBUS:
        return "SIGBUS (bus error)";
    default:
        return "fatal signal";
    }
}

void Die(int Sig)
{
    std::signal(Sig, SIG_DFL);
    // The handler runs with Sig blocked; unblock it so the default action happens now.
    sigset_t Set;
    sigemptyset(&Set);
    sigaddset(&Set, Sig);
    sigprocmask(SIG_UNBLOCK, &Set, nullptr);
    ::raise(Sig);
    ::_exit(128 + Sig);
}

void OnFatalSignal(int Sig, siginfo_t* Info, void*)
{
    // A fault while writing the report, or in a second thread at the same time: die plainly.
    if (GReporting.exchange(true))
        Die(Sig);
    const int Fd = CrashReport::Open(GReportPath);
    if (Fd >= 0) {
        CrashReport::WriteHeader(Fd, SignalName(Sig));
        if (Info && (Sig == SIGSEGV || Sig == SIGBUS || Sig == SIGFPE || Sig == SIGILL)) {
            CrashReport::WriteText(Fd, "Address: ");
            CrashReport::WriteHex(Fd, reinterpret_cast<unsigned long long>(Info->si_addr));
            CrashReport::WriteText(Fd, "\n");
        }
        CrashReport::WriteBacktrace(Fd);
        CrashReport::Close(Fd);
    }
    Die(Sig);
}

void OnTerminate()
{
    if (GReporting.exchange(true))
        std::_Exit(EXIT_FAILURE);
    std::string Reason = "std::terminate";
    if (std::exception_ptr E = std::current_exception()) {
        try {
            std::rethrow_exception(E);
        } catch (const std::exception& Ex) {
            Reason += std::string(" after an uncaught exception (") + typeid(Ex).name() + "): " + Ex.what();
        } catch (...) {
            Reason += " after an uncaught exception of unknown type";
        }
    }
    const int Fd = CrashReport::Open(GReportPath);
    if (Fd >= 0) {
        CrashReport::WriteHeader(Fd, Reason.c_str());
        CrashReport::WriteBacktrace(Fd);
        CrashReport::Close(Fd);
    }
    // The report is written; abort() must not write a second one.
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

} // namespace

void TCrashHandler::Install(const std::string& Folder)
{
    const std::string Path = CrashReport::ReportPath(Folder);
    std::strncpy(GReportPath, Path.c_str(), sizeof(GReportPath) - 1);
    GReportPath[sizeof(GReportPath) - 1] = '\0';
    if (GInstalled.exchange(true))
        return;

    CrashReport::Prepare();

    // A stack overflow leaves no stack for the handler; give it its own.
    stack_t Alt{};
    Alt.ss_sp = GAltStack;
    Alt.ss_size = sizeof(GAltStack);
    sigaltstack(&Alt, nullptr);

    struct sigaction Action {};
    Action.sa_sigaction = OnFatalSignal;
    Action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&Action.sa_mask);
    for (int Sig : GSignals)
        sigaction(Sig, &Action, nullptr);

    std::set_terminate(OnTerminate);
}

std::string TCrashHandler::ReportPath() { return GInstalled ? std::string(GReportPath) : std::string(); }
