// TMessageQueue: the command queue of one worker thread. Any thread posts; the worker waits
// (blocking, woken by a stop request) or looks without waiting.
#pragma once
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>

template <class T> class TMessageQueue {
public:
    void Post(T message)
    {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(message));
        }
        cv_.notify_all();
    }

    // Blocks until a message comes; empty when a stop was requested first.
    std::optional<T> Wait(std::stop_token stop)
    {
        std::unique_lock lock(mutex_);
        if (!cv_.wait(lock, stop, [&] { return !items_.empty(); }))
            return std::nullopt;
        T m = std::move(items_.front());
        items_.pop_front();
        return m;
    }

    // Takes the first message when there is one, without waiting.
    std::optional<T> TryTake()
    {
        std::lock_guard lock(mutex_);
        if (items_.empty())
            return std::nullopt;
        T m = std::move(items_.front());
        items_.pop_front();
        return m;
    }

    // Takes the first waiting message for which pred is true, leaving the others in order.
    template <class Pred> std::optional<T> TakeIf(Pred pred)
    {
        std::lock_guard lock(mutex_);
        for (auto it = items_.begin(); it != items_.end(); ++it)
            if (pred(*it)) {
                T m = std::move(*it);
                items_.erase(it);
                return m;
            }
        return std::nullopt;
    }

    // True when a waiting message satisfies pred (nothing is taken).
    template <class Pred> bool Any(Pred pred) const
    {
        std::lock_guard lock(mutex_);
        for (const T& m : items_)
            if (pred(m))
                return true;
        return false;
    }

    bool Empty() const
    {
        std::lock_guard lock(mutex_);
        return items_.empty();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable_any cv_;
    std::deque<T> items_;
};
