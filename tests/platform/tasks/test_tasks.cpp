#include "TGuiMailbox.h"
#include "TGuiPoster.h"
#include "TMessageQueue.h"
#include "TWorkerThread.h"
#include "ThreadName.h"
#include "ThreadPriority.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace {

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "tasks_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the event loop until done() or the deadline; false on timeout.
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

} // namespace

TEST(TMessageQueue, TakeIfLeavesOthersInOrder)
{
    TMessageQueue<int> q;
    for (int v : {1, 10, 2, 10, 3})
        q.Post(v);
    EXPECT_TRUE(q.Any([](int v) { return v == 10; }));
    EXPECT_EQ(q.TakeIf([](int v) { return v == 10; }), 10);
    EXPECT_FALSE(q.TakeIf([](int v) { return v == 99; }).has_value());
    std::vector<int> rest;
    while (auto v = q.TryTake())
        rest.push_back(*v);
    EXPECT_EQ(rest, (std::vector<int>{1, 2, 10, 3}));
    EXPECT_TRUE(q.Empty());
}

TEST(TWorkerThread, StopWakesABlockedWait)
{
    std::atomic<bool> returned{false};
    {
        TWorkerThread<int> w([&](std::stop_token st, TMessageQueue<int>& q) {
            while (q.Wait(st)) {}
            returned = true;
        });
        w.Post(1);
    } // destructor: stop + join; must not hang
    EXPECT_TRUE(returned);
}

TEST(TWorkerThread, ResultsArriveOnGuiThreadInOrder)
{
    App();
    TGuiPoster poster;
    const auto gui = QThread::currentThread();
    constexpr int kWorkers = 4, kPerWorker = 500;
    std::vector<std::vector<int>> got(kWorkers);
    std::atomic<int> wrongThread{0};
    int delivered = 0;
    std::vector<std::unique_ptr<TWorkerThread<int>>> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.push_back(std::make_unique<TWorkerThread<int>>([&, w](std::stop_token st, TMessageQueue<int>& q) {
            while (auto cmd = q.Wait(st)) {
                if (*cmd < 0)
                    return;
                for (int i = 0; i < *cmd; ++i)
                    poster.Post([&, w, i] {
                        if (QThread::currentThread() != gui)
                            ++wrongThread;
                        got[w].push_back(i);
                        ++delivered;
                    });
            }
        }));
    for (auto& w : workers)
        w->Post(kPerWorker);
    ASSERT_TRUE(PumpUntil([&] { return delivered == kWorkers * kPerWorker; }));
    for (auto& w : workers)
        w->Post(-1);
    workers.clear();
    EXPECT_EQ(wrongThread, 0);
    for (const auto& g : got) {
        ASSERT_EQ(int(g.size()), kPerWorker);
        for (int i = 0; i < kPerWorker; ++i)
            ASSERT_EQ(g[i], i);
    }
}

TEST(TGuiPoster, ShutdownDropsPendingAndLaterPosts)
{
    App();
    int ran = 0;
    auto poster = std::make_unique<TGuiPoster>();
    EXPECT_TRUE(poster->Post([&] { ++ran; }));
    poster->Shutdown();
    EXPECT_FALSE(poster->Post([&] { ++ran; }));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran, 0);
}

// Threads post (and wake the receiver outside the poster's lock) while the GUI thread runs
// their functions and then destroys the poster: every post before that either ran or was
// dropped, every later one is refused, and no wake-up reaches a receiver already gone (the
// sanitizer build checks the last).
TEST(TGuiPoster, ShutdownWhileThreadsPost)
{
    App();
    for (int round = 0; round < 20; ++round) {
        auto poster = std::make_unique<TGuiPoster>();
        std::atomic<int> accepted{0};
        std::atomic<int> refused{0};
        std::atomic<bool> stop{false};
        int ran = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, p = poster.get()] {
                while (!stop.load()) {
                    if (p->Post([&] { ++ran; }))
                        ++accepted;
                    else
                        ++refused;
                }
            });
        ASSERT_TRUE(PumpUntil([&] { return ran > 100; }));
        poster->Shutdown();
        const int ranAtShutdown = ran;
        ASSERT_TRUE(PumpUntil([&] { return refused.load() > 0; }));
        // Shut down: nothing more runs.
        QCoreApplication::processEvents();
        EXPECT_EQ(ran, ranAtShutdown);
        stop = true;
        for (auto& t : threads)
            t.join();
        EXPECT_LE(ran, accepted.load());
        poster.reset();
        QCoreApplication::processEvents();
    }
}

TEST(TGuiMailbox, BoundedInOrderAndYieldsToTheEventLoop)
{
    App();
    TGuiPoster poster;
    std::vector<int> got;
    int maxBatchBetweenTimers = 0, sinceTimer = 0;
    TGuiMailbox<int> box(
        poster,
        [&](int& v) {
            got.push_back(v);
            ++sinceTimer;
            maxBatchBetweenTimers = std::max(maxBatchBetweenTimers, sinceTimer);
            QThread::usleep(500); // a slow consumer
        },
        8, std::chrono::milliseconds(5));
    std::atomic<size_t> maxPending{0};
    TWorkerThread<int> producer([&](std::stop_token st, TMessageQueue<int>& q) {
        while (auto n = q.Wait(st)) {
            for (int i = 0; i < *n; ++i) {
                if (!box.Post(i, st))
                    return;
                maxPending = std::max(maxPending.load(), box.Pending());
            }
        }
    });
    // A zero-interval heartbeat: other events must get turns while the backlog is taken in.
    QTimer beat;
    int beats = 0;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        ++beats;
        sinceTimer = 0;
    });
    beat.start(0);
    producer.Post(400);
    ASSERT_TRUE(PumpUntil([&] { return got.size() == 400; }, 20000));
    beat.stop();
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ(got[size_t(i)], i);
    EXPECT_LE(maxPending.load(), 8u);
    EXPECT_GT(beats, 10);
    // 5 ms budget at 0.5 ms a result: far fewer than the 400 results in one turn.
    EXPECT_LT(maxBatchBetweenTimers, 100);
}

// The results of each turn go to Retire once handled, together, on the GUI thread: every one of
// them, in order, each after its handler ran; the capacity still holds while a turn has results in
// hand, and a turn's leftovers (the budget spent) come first on the next.
TEST(TGuiMailbox, RetireGetsEachTurnsHandledResultsInOrder)
{
    App();
    TGuiPoster poster;
    std::vector<int> handled, retired;
    int turns = 0;
    size_t largestTurn = 0;
    bool retiredOffThread = false;
    const auto gui = std::this_thread::get_id();
    TGuiMailbox<std::unique_ptr<int>> box(
        poster,
        [&](std::unique_ptr<int>& v) {
            handled.push_back(*v);
            QThread::usleep(300);
        },
        8, std::chrono::milliseconds(2));
    box.SetRetire([&](std::vector<std::unique_ptr<int>>&& Done) {
        ++turns;
        largestTurn = std::max(largestTurn, Done.size());
        retiredOffThread = retiredOffThread || std::this_thread::get_id() != gui;
        for (const auto& v : Done) {
            // Handled before it is retired, and still whole.
            ASSERT_TRUE(v);
            EXPECT_EQ(handled[retired.size()], *v);
            retired.push_back(*v);
        }
    });
    std::atomic<size_t> maxPending{0};
    TWorkerThread<int> producer([&](std::stop_token st, TMessageQueue<int>& q) {
        while (auto n = q.Wait(st)) {
            for (int i = 0; i < *n; ++i) {
                if (!box.Post(std::make_unique<int>(i), st))
                    return;
                maxPending = std::max(maxPending.load(), box.Pending());
            }
        }
    });
    producer.Post(300);
    ASSERT_TRUE(PumpUntil([&] { return retired.size() == 300; }, 20000));
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(handled[size_t(i)], i);
        ASSERT_EQ(retired[size_t(i)], i);
    }
    EXPECT_FALSE(retiredOffThread);
    EXPECT_LE(maxPending.load(), 8u);
    EXPECT_GT(turns, 1) << "the budget ends turns";
    EXPECT_GT(largestTurn, 1u) << "the results of a turn are retired together";
}

// With a pace, a result that comes right after a turn waits for the paced turn instead of waking
// the GUI thread, and every result posted meanwhile comes in that one turn; once a paced turn
// found nothing, the next result comes at once again. The pace is long, so a busy machine's
// delays stay far below it.
TEST(TGuiMailbox, PacedTurnsGatherWhatComesMeanwhile)
{
    App();
    TGuiPoster poster;
    constexpr auto kPace = std::chrono::milliseconds(600);
    std::vector<int> handled;
    std::vector<size_t> turns;
    TGuiMailbox<int> box(
        poster, [&](int& v) { handled.push_back(v); }, 64, std::chrono::milliseconds(50), kPace);
    box.SetRetire([&](std::vector<int>&& Done) { turns.push_back(Done.size()); });
    TWorkerThread<int> producer([&](std::stop_token st, TMessageQueue<int>& q) {
        while (auto n = q.Wait(st))
            for (int i = 0; i < *n; ++i)
                if (!box.Post(i, st))
                    return;
    });
    QElapsedTimer clock;
    clock.start();
    producer.Post(1);
    ASSERT_TRUE(PumpUntil([&] { return handled.size() == 1; }));
    const qint64 firstTurn = clock.elapsed();
    // Three more right after the first turn: no turn of their own while the pace runs.
    producer.Post(3);
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(handled.size(), 1u) << "a result came before the paced turn";
    ASSERT_TRUE(PumpUntil([&] { return handled.size() == 4; }));
    EXPECT_GE(clock.elapsed() - firstTurn, 500) << "the paced turn came early";
    EXPECT_EQ(turns, (std::vector<size_t>{1, 3}));
    // The paced turn after that finds nothing: the mailbox rests, and the next result comes at once.
    PumpUntil([] { return false; }, int(kPace.count()) + 300);
    const qint64 posted = clock.elapsed();
    producer.Post(1);
    ASSERT_TRUE(PumpUntil([&] { return handled.size() == 5; }));
    EXPECT_LT(clock.elapsed() - posted, 300) << "a result after a quiet spell waited for a pace";
    EXPECT_EQ(turns, (std::vector<size_t>{1, 3, 1}));
}

// A paced turn still armed when its mailbox goes (the poster lives on) does nothing when its time
// comes, and a result posted meanwhile is neither handled nor leaked.
TEST(TGuiMailbox, APacedTurnOutlivedByItsPosterDoesNothing)
{
    App();
    TGuiPoster poster;
    int handled = 0;
    {
        auto box = std::make_unique<TGuiMailbox<std::unique_ptr<int>>>(
            poster, [&](std::unique_ptr<int>&) { ++handled; }, 8, std::chrono::milliseconds(20),
            std::chrono::milliseconds(30));
        std::stop_source stop;
        ASSERT_TRUE(box->Post(std::make_unique<int>(1), stop.get_token()));
        ASSERT_TRUE(PumpUntil([&] { return handled == 1; }));
        // The first turn armed a paced one; this result waits for it.
        ASSERT_TRUE(box->Post(std::make_unique<int>(2), stop.get_token()));
        box->Shutdown();
    }
    PumpUntil([] { return false; }, 150);
    EXPECT_EQ(handled, 1);
}

TEST(TGuiMailbox, StopWakesAWorkerWaitingForRoom)
{
    App();
    TGuiPoster poster;
    int handled = 0;
    TGuiMailbox<int> box(
        poster, [&](int&) { ++handled; }, 2, std::chrono::milliseconds(5));
    std::atomic<bool> refused{false};
    {
        TWorkerThread<int> producer([&](std::stop_token st, TMessageQueue<int>&) {
            // The GUI thread never drains: the third post waits until the stop.
            for (int i = 0; i < 3; ++i)
                if (!box.Post(i, st))
                    refused = true;
        });
        QThread::msleep(50);
    } // joins: must not hang
    EXPECT_TRUE(refused);
    box.Shutdown();
    QCoreApplication::processEvents();
    EXPECT_EQ(handled, 0);
}

// A background thread asks for less of the processor; the thread that started it keeps its share.
TEST(ThreadPriority, OnlyTheCallingThreadYields)
{
    const int before = ThisThreadsNiceness();
    if (before >= 10)
        GTEST_SKIP() << "this process runs at niceness " << before << " already";
    int inThread = before, again = before;
    std::thread background([&] {
        LowerThisThreadsPriority();
        inThread = ThisThreadsNiceness();
        LowerThisThreadsPriority(); // a second call changes nothing
        again = ThisThreadsNiceness();
    });
    background.join();
    EXPECT_EQ(inThread, 10);
    EXPECT_EQ(again, 10);
    EXPECT_EQ(ThisThreadsNiceness(), before);
}

// A thread's name is its own (the starting thread keeps its name), and a name longer than the
// system keeps is cut rather than refused.
TEST(ThreadName, NamesOnlyTheCallingThreadAndCutsLongNames)
{
    auto nameOf = [](pthread_t Thread) {
        char name[32] = {};
        EXPECT_EQ(pthread_getname_np(Thread, name, sizeof name), 0);
        return std::string(name);
    };
    const std::string before = nameOf(pthread_self());
    struct Case {
        const char* given;
        const char* shown;
    } cases[] = {
        {"thumbs 3", "thumbs 3"},
        {"a name far longer than fifteen", "a name far long"},
    };
    for (const Case& c : cases) {
        std::string inThread;
        std::thread named([&] {
            NameThisThread(c.given);
            inThread = nameOf(pthread_self());
        });
        named.join();
        EXPECT_EQ(inThread, c.shown);
    }
    EXPECT_EQ(nameOf(pthread_self()), before);
}
