// The shared decode budget: reservations within the limit, refusal beyond it, waiting for others
// to give back, and a peak that never passes the limit with many threads at once.
#include "TDecodeBudget.h"
#include "TDecodeReservation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

TEST(DecodeBudget, ReservationsHoldAndGiveBack)
{
    TDecodeBudget budget(1000, 0ms);
    {
        TDecodeReservation a(600, budget);
        EXPECT_TRUE(a.Held());
        EXPECT_EQ(budget.InUse(), 600);
        TDecodeReservation b(500, budget);
        EXPECT_FALSE(b.Held());
        EXPECT_EQ(b.Bytes(), 0);
        EXPECT_TRUE(a.Grow(400));
        EXPECT_FALSE(a.Grow(1));
        EXPECT_EQ(a.Bytes(), 1000);
        a.ShrinkTo(100);
        EXPECT_EQ(budget.InUse(), 100);
        // Moving hands the bytes over without counting them twice.
        TDecodeReservation kept;
        kept = std::move(a);
        EXPECT_EQ(kept.Bytes(), 100);
        EXPECT_EQ(a.Bytes(), 0);
        EXPECT_EQ(budget.InUse(), 100);
    }
    EXPECT_EQ(budget.InUse(), 0);
    EXPECT_EQ(budget.Peak(), 1000);
    EXPECT_EQ(budget.LargestRequest(), 600);
    // More than the whole limit is refused at once, whatever the wait.
    budget.SetWait(10s);
    TDecodeReservation huge(1001, budget);
    EXPECT_FALSE(huge.Held());
    EXPECT_EQ(budget.LargestRequest(), 1001);
}

// Refusals are counted for the thread that asked only, so a worker can tell that its own decode
// was refused memory.
TEST(DecodeBudget, RefusalsAreCountedPerThread)
{
    TDecodeBudget budget(1000, 0ms);
    const uint64_t before = TDecodeBudget::RefusalsOnThisThread();
    {
        TDecodeReservation fits(1000, budget);
        ASSERT_TRUE(fits.Held());
    }
    EXPECT_EQ(TDecodeBudget::RefusalsOnThisThread(), before);
    TDecodeReservation tooBig(1001, budget);
    EXPECT_FALSE(tooBig.Held());
    EXPECT_EQ(TDecodeBudget::RefusalsOnThisThread(), before + 1);
    TDecodeReservation held(900, budget);
    ASSERT_TRUE(held.Held());
    TDecodeReservation crowded(200, budget); // no room and no wait
    EXPECT_FALSE(crowded.Held());
    EXPECT_EQ(TDecodeBudget::RefusalsOnThisThread(), before + 2);
    uint64_t other = 1;
    std::thread([&] {
        other = TDecodeBudget::RefusalsOnThisThread();
        TDecodeReservation fine(50, budget);
        EXPECT_TRUE(fine.Held());
        other += TDecodeBudget::RefusalsOnThisThread();
    }).join();
    EXPECT_EQ(other, 0u);
}

TEST(DecodeBudget, AWaitingReservationGetsWhatAnotherGivesBack)
{
    TDecodeBudget budget(1000, 60s);
    auto first = std::make_unique<TDecodeReservation>(800, budget);
    ASSERT_TRUE(first->Held());
    std::atomic<bool> started{false}, got{false};
    std::thread waiter([&] {
        started = true;
        TDecodeReservation second(500, budget);
        got = second.Held();
    });
    while (!started)
        std::this_thread::yield();
    first.reset();
    waiter.join();
    EXPECT_TRUE(got);
    EXPECT_LE(budget.Peak(), 1000);
}

TEST(DecodeBudget, AWaitThatRunsOutFailsCleanly)
{
    TDecodeBudget budget(1000, 20ms);
    TDecodeReservation held(900, budget);
    TDecodeReservation refused(200, budget);
    EXPECT_FALSE(refused.Held());
    EXPECT_EQ(budget.InUse(), 900);
}

TEST(DecodeBudget, ManyThreadsNeverPassTheLimit)
{
    TDecodeBudget budget(10000, 5s);
    std::vector<std::thread> threads;
    std::atomic<int> held{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                TDecodeReservation r(1000 + (t * 397 + i * 131) % 3000, budget);
                if (r.Held()) {
                    ++held;
                    if (!r.Grow(500))
                        r.ShrinkTo(10);
                }
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_GT(held.load(), 0);
    EXPECT_LE(budget.Peak(), 10000);
    EXPECT_EQ(budget.InUse(), 0);
}
