// Decodes run within a small budget on real threads: a decode refused memory that others hold
// waits and runs again until it succeeds, one that needs more than the whole budget is given up at
// once with what it needed, and a cancel or an abandon ends a wait.
#include "TDecodeAttempt.h"
#include "TDecodeBudget.h"
#include "TDecodeReservation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A decode that holds Steps reservations of Bytes each (as a decoder growing its memory does),
// yields while holding them, and fails when one is refused.
bool FakeDecode(TDecodeBudget& budget, int64_t bytes, int steps)
{
    std::vector<TDecodeReservation> held;
    for (int k = 0; k < steps; ++k) {
        held.emplace_back(bytes, budget);
        if (!held.back().Held())
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

TEST(DecodeAttempt, RefusedDecodesWaitForTheMemoryAndAllSucceed)
{
    // Room for two decodes at a time; reservations give up waiting at once, so many are refused.
    TDecodeBudget budget(2 * 300, 0ms);
    std::atomic<int> runs{0};
    std::vector<TBudgetedDecode> outcomes(16);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < outcomes.size(); ++t)
        threads.emplace_back([&, t] {
            outcomes[t] = DecodeWithinBudget(
                [&] {
                    ++runs;
                    return FakeDecode(budget, 100, 3);
                },
                {}, budget);
        });
    for (auto& t : threads)
        t.join();
    for (size_t t = 0; t < outcomes.size(); ++t)
        EXPECT_EQ(outcomes[t].Outcome, TBudgetOutcome::Decoded) << t;
    EXPECT_GE(runs.load(), 16);
    EXPECT_LE(budget.Peak(), budget.Limit());
    EXPECT_EQ(budget.InUse(), 0);
}

TEST(DecodeAttempt, OutcomesOfOneDecode)
{
    struct Case {
        const char* what;
        int64_t bytes;
        int steps;
        bool failsOnItsOwn;
        TBudgetOutcome outcome;
        int64_t need;
    } cases[] = {
        {"fits", 100, 2, false, TBudgetOutcome::Decoded, 0},
        {"one request larger than the budget", 1500, 1, false, TBudgetOutcome::TooLarge, 1500},
        {"its steps together larger than the budget", 400, 3, false, TBudgetOutcome::TooLarge, 1200},
        {"a damaged file", 100, 1, true, TBudgetOutcome::Failed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDecodeBudget budget(1000, 0ms);
        int runs = 0;
        const TBudgetedDecode d = DecodeWithinBudget(
            [&] {
                ++runs;
                return FakeDecode(budget, c.bytes, c.steps) && !c.failsOnItsOwn;
            },
            {}, budget);
        EXPECT_EQ(d.Outcome, c.outcome);
        EXPECT_EQ(d.Need, c.need);
        EXPECT_EQ(runs, 1) << "only a refusal that waiting can mend is run again";
        EXPECT_EQ(budget.InUse(), 0);
    }
}

TEST(DecodeAttempt, ACancelOrAnAbandonEndsTheWait)
{
    for (const bool abandon : {false, true}) {
        SCOPED_TRACE(abandon ? "abandoned" : "cancelled");
        TDecodeBudget budget(1000, 0ms);
        // Someone else holds most of the budget for as long as the test wants.
        TDecodeReservation other(900, budget);
        ASSERT_TRUE(other.Held());
        std::atomic<bool> cancel{false};
        std::atomic<int> runs{0};
        TBudgetedDecode d;
        std::thread worker([&] {
            d = DecodeWithinBudget(
                [&] {
                    ++runs;
                    return FakeDecode(budget, 500, 1);
                },
                [&] { return cancel.load(); }, budget);
        });
        while (runs.load() == 0)
            std::this_thread::yield();
        if (abandon)
            budget.SetAbandoned(true);
        else
            cancel = true;
        worker.join();
        EXPECT_EQ(d.Outcome, TBudgetOutcome::Cancelled);
        EXPECT_EQ(runs.load(), 1);
        budget.SetAbandoned(false);
    }
}

TEST(DecodeAttempt, AttemptsSeeOnlyTheirOwnThreadAndBudget)
{
    TDecodeBudget budget(1000, 0ms);
    TDecodeBudget otherBudget(1000, 0ms);
    TDecodeAttempt outer(budget);
    {
        TDecodeReservation a(600, budget);
        TDecodeAttempt inner(budget);
        TDecodeReservation b(300, budget);
        TDecodeReservation elsewhere(5000, otherBudget); // refused by another budget
        std::thread([&] { TDecodeReservation c(5000, budget); }).join(); // refused on another thread
        EXPECT_FALSE(inner.Refused());
        TDecodeReservation d(200, budget); // 600 + 300 + 200 > 1000
        EXPECT_FALSE(d.Held());
        EXPECT_TRUE(inner.Refused());
        EXPECT_EQ(inner.Need(), 500);
        EXPECT_TRUE(outer.Refused());
        EXPECT_EQ(outer.Need(), 1100);
    }
}
