// Crash reports: children that die of each fatal signal, of a stack overflow and of an
// uncaught exception leave one report each; the freeze watch reports a frozen thread once.
#include "CrashReport.h"
#include "TCrashHandler.h"
#include "TFreezeWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

// Named, exported functions so that the backtrace can be checked for them.
extern "C" __attribute__((noinline)) void CrashHereForTheTest(int Sig)
{
    // Each case gets its signal a different way: a null write (which puts address 0x0 in the
    // report), an integer division by zero, a trap instruction, abort, and, for any other signal
    // such as SIGBUS, raise.
    switch (Sig) {
    case SIGSEGV: {
        volatile int* P = nullptr;
        *P = 1;
        break;
    }
    case SIGFPE: {
        volatile int Zero = 0;
        // The volatile divisor keeps the division at run time, so it traps where integer division
        // by zero traps instead of being folded away.
        volatile int X = 7 / Zero;
        (void)X;
        break;
    }
    // No break is needed: neither the trap nor abort returns.
    case SIGILL:
        __builtin_trap();
    case SIGABRT:
        std::abort();
    default:
        ::raise(Sig);
    }
}

// Each frame holds a 4096-byte buffer, and adding Pad[0] after the call keeps the call from
// becoming a jump, so each level uses fresh stack and a deep enough Limit overflows it.
extern "C" __attribute__((noinline)) int RecurseForTheTest(int Depth, int Limit)
{
    volatile char Pad[4096];
    Pad[0] = static_cast<char>(Depth);
    if (Depth == Limit)
        return Pad[0];
    return RecurseForTheTest(Depth + 1, Limit) + Pad[0];
}

extern "C" __attribute__((noinline)) void FrozenForTheTest(std::chrono::milliseconds For)
{
    std::this_thread::sleep_for(For);
}

namespace {

class CrashReports : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep separate runs and tests from sharing one report
        // file; removing the folder first drops reports left by an earlier run.
        Dir = fs::temp_directory_path() / ("vireldo-crash-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override
    {
        // Setting KEEP_CRASH_DIR leaves the reports on disk to be read by hand.
        if (!getenv("KEEP_CRASH_DIR"))
            fs::remove_all(Dir);
    }

    std::string Report() const
    {
        std::ifstream F(Dir / CrashReport::FileName);
        std::stringstream S;
        S << F.rdbuf();
        return S.str();
    }

    // Runs Body in a child process and returns its wait status.
    template <class F> int InChild(F Body)
    {
        // The child ends through _exit, so no test-runner teardown or exit handler runs twice: 0
        // if Body returns, 3 if it throws, and a signal status if it crashes.
        const pid_t Pid = fork();
        if (Pid == 0) {
            // The child never returns into the test runner.
            try {
                Body();
            } catch (...) {
                _exit(3);
            }
            _exit(0);
        }
        int Status = 0;
        waitpid(Pid, &Status, 0);
        return Status;
    }

    static int Count(const std::string& Text, const std::string& What)
    {
        int N = 0;
        // The next search starts one past the last match, so overlapping matches count: "aa" is
        // found twice in "aaa".
        for (size_t P = Text.find(What); P != std::string::npos; P = Text.find(What, P + 1))
            ++N;
        return N;
    }

    fs::path Dir;
};

} // namespace

TEST_F(CrashReports, EachFatalSignalWritesAReportAndStillKillsTheProcess)
{
    struct TCase {
        int Sig;
        const char* Name;
    };
    const TCase Cases[] = {
        {SIGSEGV, "SIGSEGV"}, {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"}, {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"}};
    // All children write to the same file, so after the k-th case k report headers are expected.
    int Written = 0;
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const int Status = InChild([&] {
            TCrashHandler::Install(Dir.string());
            CrashHereForTheTest(C.Sig);
        });
        // The handler must let the signal go on to kill the child with that same signal.
        ASSERT_TRUE(WIFSIGNALED(Status));
        EXPECT_EQ(WTERMSIG(Status), C.Sig);
        ++Written;
        const std::string R = Report();
        EXPECT_EQ(Count(R, "==== Vireldo crash report ===="), Written);
        EXPECT_NE(R.find(std::string("Reason: ") + C.Name), std::string::npos);
    }
    const std::string R = Report();
    EXPECT_EQ(Count(R, "Backtrace:"), Written);
    // The faulting function is named in the reports of the two real faults (the others end in a
    // tail call or a cold section, which have no symbol of their own).
    EXPECT_GE(Count(R, "CrashHereForTheTest"), 2);
    // The child was forked inside the test body, so each backtrace passes through TestBody.
    EXPECT_GE(Count(R, "TestBody"), Written);
    EXPECT_NE(R.find("Address: 0x0"), std::string::npos); // the null write
    EXPECT_NE(R.find(" UTC\nProcess: "), std::string::npos);
}

TEST_F(CrashReports, StackOverflowIsReported)
{
    const int Status = InChild([&] {
        TCrashHandler::Install(Dir.string());
        // A depth of 2 to the 30th, at 4 KB a frame, is far beyond any stack, so the child dies of
        // SIGSEGV with its stack used up and must still leave a report.
        RecurseForTheTest(0, 1 << 30);
    });
    ASSERT_TRUE(WIFSIGNALED(Status));
    EXPECT_EQ(WTERMSIG(Status), SIGSEGV);
    EXPECT_NE(Report().find("Reason: SIGSEGV"), std::string::npos);
}

TEST_F(CrashReports, UncaughtExceptionWritesOneReport)
{
    const int Status = InChild([&] {
        TCrashHandler::Install(Dir.string());
        // Nobody catches an exception that leaves a thread's function.
        std::thread([] { throw std::runtime_error("boom 42"); }).join();
    });
    ASSERT_TRUE(WIFSIGNALED(Status));
    EXPECT_EQ(WTERMSIG(Status), SIGABRT);
    const std::string R = Report();
    EXPECT_EQ(Count(R, "==== Vireldo crash report ===="), 1);
    EXPECT_NE(R.find("std::terminate"), std::string::npos);
    EXPECT_NE(R.find("boom 42"), std::string::npos);
}

TEST_F(CrashReports, AnUnwritableFolderDoesNotHangTheCrash)
{
    const int Status = InChild([&] {
        TCrashHandler::Install((Dir / "missing" / "deeper").string());
        CrashHereForTheTest(SIGSEGV);
    });
    ASSERT_TRUE(WIFSIGNALED(Status));
    EXPECT_EQ(WTERMSIG(Status), SIGSEGV);
    // The handler writes nothing and creates no folder when its target is missing.
    EXPECT_FALSE(fs::exists(Dir / "missing"));
}

TEST_F(CrashReports, FreezeWatchReportsTheFrozenThreadOncePerFreeze)
{
    using namespace std::chrono_literals;
    // The main thread sleeps 900 ms without a ping, several times the 200 ms threshold, yet
    // exactly one report is expected.
    TFreezeWatch Watch(Dir.string(), 200ms);
    FrozenForTheTest(900ms);
    EXPECT_EQ(Watch.ReportCount(), 1);
    const std::string R = Report();
    EXPECT_NE(R.find("the main thread has not answered for"), std::string::npos);
    EXPECT_NE(R.find("Main thread:\nBacktrace:"), std::string::npos);
    EXPECT_NE(R.find("FrozenForTheTest"), std::string::npos);

    // Pings re-arm it; a second freeze gives a second report.
    Watch.Ping();
    // Pings every 10 ms, well under 200 ms, keep the count at one until the next 600 ms freeze.
    for (int I = 0; I < 20; ++I) {
        std::this_thread::sleep_for(10ms);
        Watch.Ping();
    }
    EXPECT_EQ(Watch.ReportCount(), 1);
    FrozenForTheTest(600ms);
    EXPECT_EQ(Watch.ReportCount(), 2);
}

TEST_F(CrashReports, FreezeWatchStaysQuietWhilePinged)
{
    using namespace std::chrono_literals;
    {
        TFreezeWatch Watch(Dir.string(), 400ms);
        // Sixty pings 10 ms apart span about 600 ms, with no gap near the 400 ms threshold.
        for (int I = 0; I < 60; ++I) {
            std::this_thread::sleep_for(10ms);
            Watch.Ping();
        }
        EXPECT_EQ(Watch.ReportCount(), 0);
    }
    // With nothing reported, no report file may be created.
    EXPECT_FALSE(fs::exists(Dir / CrashReport::FileName));
}
