#include "vdDisposer.h"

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
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(Thing));
        ++handedIn_;
        if (!thread_.joinable())
            thread_ = std::jthread([this](std::stop_token Stop) { Run(Stop); });
    }
    wake_.notify_one();
}

size_t TDisposer::Drain()
{
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return freed_ == handedIn_; });
    return freed_;
}

void TDisposer::Run(std::stop_token Stop)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, Stop, [&] { return !waiting_.empty(); });
        if (waiting_.empty())
            return; // stopped
        std::shared_ptr<void> thing = std::move(waiting_.front());
        waiting_.pop_front();
        // Dropped outside the lock, so that Free never waits for a long free.
        lock.unlock();
        thing.reset();
        lock.lock();
        ++freed_;
        done_.notify_all();
    }
}
