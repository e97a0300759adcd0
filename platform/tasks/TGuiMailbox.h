// TGuiMailbox: results from worker threads to the GUI thread, with two bounds. A worker's Post
// waits while the mailbox is full (so memory stays bounded when the GUI thread is slower than
// the workers), and the GUI thread takes results for at most a time budget per turn of its event
// loop before it lets other events in (so a backlog never freezes the window).
//
// The GUI thread takes what waits under one lock per turn and makes room once per turn (not per
// result: each time a worker wakes it may take the GUI thread's core). The results it handled go
// to Retire together, when set, so that what workers allocated is not freed on the GUI thread
// (freeing memory of another thread's allocator arena waits for that arena's lock, which a
// worker may hold while it waits for a core). For the same reason the results wait in slots made
// once, on the GUI thread, with the mailbox: a Post allocates nothing and a turn frees nothing a
// worker allocated.
//
// With a pace, a turn that handled results arms the next one that much later instead of letting
// the next result wake the GUI thread at once: while results keep coming the GUI thread wakes once
// a pace and takes all that waits (a wake-up per result costs both threads more than the result
// itself), and the first result after a quiet spell still comes at once.
//
// Threads: Post on any thread; the handler runs on the poster's thread (the GUI thread), one
// result at a time, in the order they were posted (each worker's results in its own order), and
// so does Retire. Shutdown (GUI thread) drops what is pending and wakes waiting workers; call it
// before the mailbox and the objects its handler uses are destroyed.
#pragma once
#include "TGuiPoster.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

template <class T> class TGuiMailbox {
public:
    using Handler = std::function<void(T&)>;
    using Retirer = std::function<void(std::vector<T>&& Handled)>;

    TGuiMailbox(TGuiPoster& Poster, Handler OnResult, size_t Capacity, std::chrono::milliseconds Budget,
                std::chrono::milliseconds Pace = std::chrono::milliseconds(0))
        : poster_(Poster), handler_(std::move(OnResult)), capacity_(Capacity ? Capacity : 1), budget_(Budget),
          pace_(Pace), slots_(capacity_)
    {}
    ~TGuiMailbox() { Shutdown(); }
    TGuiMailbox(const TGuiMailbox&) = delete;
    TGuiMailbox& operator=(const TGuiMailbox&) = delete;

    // GUI thread, before the first Post: gets the results of each turn once handled (they are
    // dropped where Retire puts them); unset, they are dropped on the GUI thread.
    void SetRetire(Retirer Retire) { retire_ = std::move(Retire); }

    // Any thread. Waits while the mailbox is full; False (the value dropped) when Stop was
    // requested or the mailbox was shut down first.
    bool Post(T Value, std::stop_token Stop)
    {
        bool postDrain = false;
        {
            std::unique_lock lock(mutex_);
            if (!room_.wait(lock, Stop, [&] { return shut_ || waiting_ + inHand_ < capacity_; }))
                return false;
            if (shut_)
                return false;
            // The slot after the last waiting one is free: the ones in hand lie before the first.
            slots_[(first_ + waiting_) % capacity_].emplace(std::move(Value));
            ++waiting_;
            if (!drainPosted_) {
                drainPosted_ = true;
                postDrain = true;
            }
        }
        if (postDrain && !poster_.Post(DrainLater())) {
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
            // The results in hand (Shutdown called by the handler) are the turn's to drop.
            for (size_t i = 0; i < waiting_; ++i)
                slots_[(first_ + i) % capacity_].reset();
            waiting_ = 0;
        }
        room_.notify_all();
    }

    // Results posted and not yet handled (at most the capacity).
    size_t Pending() const
    {
        std::lock_guard lock(mutex_);
        return waiting_ + inHand_;
    }

private:
    // A turn posted for later: it does nothing once the mailbox is gone (a paced turn may still be
    // armed then). Run on the GUI thread, where the mailbox also dies.
    std::function<void()> DrainLater()
    {
        return [alive = std::weak_ptr<TGuiMailbox*>(self_)] {
            if (const auto box = alive.lock())
                (*box)->Drain();
        };
    }

    void Drain()
    {
        const auto start = std::chrono::steady_clock::now();
        size_t first = 0;
        size_t count = 0;
        {
            std::lock_guard lock(mutex_);
            if (shut_ || waiting_ == 0) {
                drainPosted_ = false;
                return;
            }
            // Taken in hand, they still count against the capacity until the turn ends; workers
            // fill only the slots after them.
            first = first_;
            count = waiting_;
            first_ = (first_ + count) % capacity_;
            waiting_ = 0;
            inHand_ = count;
        }
        std::vector<T> handled;
        handled.reserve(count);
        size_t next = 0;
        // The turn ends however the handler leaves: what was not handled goes back in front.
        struct TEndTurn {
            TGuiMailbox& Box;
            size_t Count;
            size_t& Next;
            ~TEndTurn() { Box.EndTurn(Count, Next); }
        } endTurn{*this, count, next};
        // Shutdown is called on this thread too (perhaps by the handler): shut_ needs no lock here.
        while (next < count && !shut_) {
            // Let other events in once the budget is spent; the rest comes on the next turn.
            if (next > 0 && std::chrono::steady_clock::now() - start >= budget_)
                break;
            std::optional<T>& slot = slots_[(first + next++) % capacity_];
            // Emptied however the handler leaves.
            struct TEmpty {
                std::optional<T>& Slot;
                ~TEmpty() { Slot.reset(); }
            } empty{slot};
            handler_(*slot);
            handled.push_back(std::move(*slot));
        }
        if (retire_ && !handled.empty())
            retire_(std::move(handled));
    }

    // Count results were taken in hand; the first Next of them were handled.
    void EndTurn(size_t Count, size_t Next)
    {
        bool more = false;
        bool paced = false;
        {
            std::lock_guard lock(mutex_);
            inHand_ = 0;
            // The ones not handled lie just before the first waiting one, in order: they become
            // the first again.
            const size_t left = Count - Next;
            if (shut_) {
                for (size_t i = 1; i <= left; ++i)
                    slots_[(first_ + capacity_ - i) % capacity_].reset();
            } else {
                first_ = (first_ + capacity_ - left) % capacity_;
                waiting_ += left;
                more = waiting_ > 0;
                // Results came: the next turn is paced, and what is posted meanwhile waits for it.
                paced = !more && Next > 0 && pace_.count() > 0;
            }
            if (!more && !paced)
                drainPosted_ = false;
        }
        room_.notify_all();
        const bool posted = more ? poster_.Post(DrainLater()) : paced ? poster_.PostAfter(pace_, DrainLater()) : true;
        if (!posted) {
            std::lock_guard lock(mutex_);
            drainPosted_ = false;
        }
    }

    TGuiPoster& poster_;
    Handler handler_;
    Retirer retire_;
    const size_t capacity_;
    const std::chrono::milliseconds budget_;
    const std::chrono::milliseconds pace_;
    mutable std::mutex mutex_;
    std::condition_variable_any room_;
    // A ring of capacity_ slots: waiting_ results from first_ on, the inHand_ ones of the current
    // turn just before first_.
    std::vector<std::optional<T>> slots_;
    size_t first_ = 0;
    size_t waiting_ = 0;
    size_t inHand_ = 0; // taken by the current turn, not yet handled
    bool drainPosted_ = false;
    bool shut_ = false;
    const std::shared_ptr<TGuiMailbox*> self_ = std::make_shared<TGuiMailbox*>(this);
};
