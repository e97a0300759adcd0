// Who allocates and frees the mailbox's memory: a worker's Post allocates nothing once the GUI
// thread's wake-up is on its way, and a turn frees nothing a worker's Post allocated (the GUI
// thread would wait for the worker's allocator lock). Counted by this binary's own operator new
// and delete, per thread.
#include "TGuiMailbox.h"
#include "TGuiPoster.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {

thread_local size_t tAllocations = 0;
// Blocks a worker allocated (kept without allocating: the operators below must not recurse); a
// free of one of them on another thread is counted.
thread_local bool tIsWorker = false;
std::mutex gBlocksMutex;
bool gTracking = false;
constexpr size_t kMaxBlocks = 4096;
void* gBlocks[kMaxBlocks];
size_t gBlockCount = 0;
size_t gFreedElsewhere = 0;

} // namespace

void* operator new(std::size_t Size)
{
    ++tAllocations;
    void* p = std::malloc(Size ? Size : 1);
    if (!p)
        throw std::bad_alloc();
    if (tIsWorker) {
        std::lock_guard lock(gBlocksMutex);
        if (gTracking && gBlockCount < kMaxBlocks)
            gBlocks[gBlockCount++] = p;
    }
    return p;
}

void operator delete(void* p) noexcept
{
    if (p && !tIsWorker) {
        std::lock_guard lock(gBlocksMutex);
        for (size_t i = 0; gTracking && i < gBlockCount; ++i)
            if (gBlocks[i] == p) {
                gBlocks[i] = gBlocks[--gBlockCount];
                ++gFreedElsewhere;
                break;
            }
    }
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "tasks_MailboxMemory";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

template <class F> bool PumpUntil(F done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A result large enough that a list of nodes would need one per result.
using TBig = std::array<int, 200>;

} // namespace

TEST(TGuiMailbox, AWorkersPostAllocatesNothingAndATurnFreesNothingAWorkerAllocated)
{
    App();
    {
        std::lock_guard lock(gBlocksMutex);
        gTracking = true;
        gBlockCount = 0;
        gFreedElsewhere = 0;
    }
    TGuiPoster poster;
    std::vector<int> got;
    TGuiMailbox<TBig> box(
        poster, [&](TBig& v) { got.push_back(v[0]); }, 16, std::chrono::milliseconds(50));
    constexpr int kRounds = 5;
    constexpr int kPerRound = 12;
    std::vector<size_t> allocationsAfterTheFirst;
    for (int round = 0; round < kRounds; ++round) {
        // The GUI thread does not turn meanwhile: the first post of a round wakes it, the others
        // only add to what waits.
        std::thread worker([&] {
            std::stop_source stop;
            TBig value{};
            value[0] = round * kPerRound;
            ASSERT_TRUE(box.Post(value, stop.get_token()));
            // From here on the worker's blocks are tracked.
            tIsWorker = true;
            const size_t before = tAllocations;
            for (int i = 1; i < kPerRound; ++i) {
                value[0] = round * kPerRound + i;
                ASSERT_TRUE(box.Post(value, stop.get_token()));
            }
            const size_t allocated = tAllocations - before;
            tIsWorker = false;
            allocationsAfterTheFirst.push_back(allocated);
        });
        worker.join();
        ASSERT_TRUE(PumpUntil([&] { return got.size() == size_t((round + 1) * kPerRound); }));
    }
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], int(i));
    EXPECT_EQ(allocationsAfterTheFirst, std::vector<size_t>(kRounds, 0));
    box.Shutdown();
    poster.Shutdown();
    size_t freedElsewhere = 0;
    {
        std::lock_guard lock(gBlocksMutex);
        freedElsewhere = gFreedElsewhere;
        gTracking = false;
    }
    EXPECT_EQ(freedElsewhere, 0u);
}
