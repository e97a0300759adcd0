// TGuiMailbox: results from worker threads to the GUI thread, with two bounds. A worker's Post
// waits while the mailbox is full (so memory stays bounded when the GUI thread is slower than
// the workers), and the GUI thread takes results for at most a time budget per turn of its event
// loop before it lets other events in (so a backlog never freezes the window).
//
// Threads: Post on any thread; the handler runs on the poster's thread (the GUI thread), one
// result at a time, in the order they were posted (each worker's results in its own order).
// Shutdown (GUI thread) drops what is pending and wakes waiting workers; call it before the
// mailbox and the objects its handler uses are destroyed.
#pragma once
#include "TGuiPoster.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>

template <class T> class TGuiMailbox {
public:
    using Handler = std::function<void(T&)>;

    TGuiMailbox(TGuiPoster& Poster, Handler OnResult, size_t Capacity, std::chrono::milliseconds Budget)
        : poster_(Poster), handler_(std::move(OnResult)), capacity_(Capacity ? Capacity : 1), budget_(Budget)
    {}
    ~TGuiMailbox() { Shutdown(); }
    TGuiMailbox(const TGuiMailbox&) = delete;
    TGuiMailbox& operator=(const TGuiMailbox&) = delete;

    // Any thread. Waits while the mailbox is full; False (the value dropped) when Stop was
    // requested or the mailbox was shut down first.
    bool Post(T Value, std::stop_token Stop)
    {
        bool postDrain = false;
        {
            std::unique_lock lock(mutex_);
            if (!room_.wait(lock, Stop, [&] { return shut_ || items_.size() < capacity_; }))
                return false;
            if (shut_)
                return false;
            items_.push_back(std::move(Value));
            if (!drainPosted_) {
                drainPosted_ = true;
                postDrain = true;
            }
        }
        if (postDrain && !poster_.Post([this] { Drain(); })) {
            std::lock_guard lock(mutex_);
            drainPosted_ = false;
        }
        return true;
    }

    // GUI thread.
    void Shutdown()
    {
        {
            std::lock_guard lock(mutex_);
            shut_ = true;
            items_.clear();
        }
        room_.notify_all();
    }

    size_t Pending() const
    {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

private:
    void Drain()
    {
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            T value;
            {
                std::lock_guard lock(mutex_);
                if (shut_ || items_.empty()) {
                    drainPosted_ = false;
                    return;
                }
                if (std::chrono::steady_clock::now() - start >= budget_) {
                    // Let other events in; the rest comes on the next turn.
                    if (!poster_.Post([this] { Drain(); }))
                        drainPosted_ = false;
                    return;
                }
                value = std::move(items_.front());
                items_.pop_front();
            }
            room_.notify_all();
            handler_(value);
        }
    }

    TGuiPoster& poster_;
    Handler handler_;
    const size_t capacity_;
    const std::chrono::milliseconds budget_;
    mutable std::mutex mutex_;
    std::condition_variable_any room_;
    std::deque<T> items_;
    bool drainPosted_ = false;
    bool shut_ = false;
};
