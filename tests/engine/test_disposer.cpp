// The disposer drops what it is handed on a thread of its own, waits for that on request and
// drops what still waits when it goes.
#include "vdDisposer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Records on which thread each thing was dropped; each drop takes a while, as a big listing does.
struct TDrops {
    std::mutex Mutex;
    std::vector<std::thread::id> Threads;

    std::shared_ptr<void> Thing(int DropMs)
    {
        return std::shared_ptr<void>(new int(0), [this, DropMs](void* P) {
            std::this_thread::sleep_for(std::chrono::milliseconds(DropMs));
            delete static_cast<int*>(P);
            std::lock_guard lock(Mutex);
            Threads.push_back(std::this_thread::get_id());
        });
    }
    size_t Count()
    {
        std::lock_guard lock(Mutex);
        return Threads.size();
    }
};

} // namespace

TEST(Disposer, DropsOnItsOwnThreadAndDrainWaitsForEverything)
{
    TDrops drops;
    TDisposer disposer;
    EXPECT_EQ(disposer.Drain(), 0u); // nothing handed in: no wait, no thread
    for (int i = 0; i < 3; ++i)
        disposer.Free(drops.Thing(30));
    disposer.Free(nullptr);
    EXPECT_EQ(disposer.Drain(), 3u);
    ASSERT_EQ(drops.Count(), 3u);
    for (const std::thread::id id : drops.Threads)
        EXPECT_NE(id, std::this_thread::get_id());
}

TEST(Disposer, AThingStillHeldElsewhereLivesOn)
{
    TDrops drops;
    TDisposer disposer;
    std::shared_ptr<void> kept = drops.Thing(0);
    disposer.Free(kept);
    EXPECT_EQ(disposer.Drain(), 1u);
    EXPECT_EQ(drops.Count(), 0u);
    EXPECT_EQ(kept.use_count(), 1);
    kept.reset();
    EXPECT_EQ(drops.Count(), 1u);
}

TEST(Disposer, WhatStillWaitsIsDroppedWhenItGoes)
{
    TDrops drops;
    {
        TDisposer disposer;
        for (int i = 0; i < 5; ++i)
            disposer.Free(drops.Thing(20));
    }
    EXPECT_EQ(drops.Count(), 5u);
}
