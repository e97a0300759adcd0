#include "vdDisposer.h"

#include <chrono>

TDisposer::~TDisposer()
{
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}

void TDisposer::Free(std::shared_ptr<void> Thing)
{
    if (!Thing)
        return;
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(Thing));
        ++handedIn_;
        if (!thread_.joinable())
            thread_ = std::jthread([this](std::stop_token Stop) { Run(Stop); });
        // The first after a quiet spell wakes the thread; then only a full gathering does.
        wake = waiting_.size() == 1 || waiting_.size() == kGatherCount;
    }
    if (wake)
        wake_.notify_one();
}

size_t TDisposer::Drain()
{
    std::unique_lock lock(mutex_);
    ++hurry_;
    wake_.notify_all();
    done_.wait(lock, [&] { return freed_ == handedIn_; });
    --hurry_;
    return freed_;
}

void TDisposer::Run(std::stop_token Stop)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, Stop, [&] { return !waiting_.empty(); });
        if (waiting_.empty())
            return; // stopped
        // Let more gather: the hand-ins of the next moments come along without waking us.
        wake_.wait_for(lock, Stop, std::chrono::milliseconds(kGatherMs),
                       [&] { return hurry_ > 0 || waiting_.size() >= kGatherCount; });
        std::deque<std::shared_ptr<void>> batch;
        batch.swap(waiting_);
        // Dropped outside the lock, so that Free never waits for a long free.
        lock.unlock();
        const size_t count = batch.size();
        batch.clear();
        lock.lock();
        freed_ += count;
        done_.notify_all();
    }
}
