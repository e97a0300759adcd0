// TDisposer: frees on a thread of its own what the GUI thread is done with but would take long to
// free (the listings of a large folder: a hundred thousand names and their index), so that no
// step of the GUI thread grows with the folder.
//
// The GUI thread hands things in often (a turn's worker reports, evicted thumbnails): the thread
// is woken by the first thing after a quiet spell and then takes what gathers for a moment, so a
// hand-in seldom wakes it (each wake-up may take the GUI thread's core from it).
//
// Threads: Free and Drain from any thread. The thing handed in must not be used by anyone once
// its last reference is dropped there; other references may stay (then only the count drops on
// the disposer's thread). The destructor frees what still waits and joins the thread.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class TDisposer {
public:
    TDisposer() = default;
    ~TDisposer();
    TDisposer(const TDisposer&) = delete;
    TDisposer& operator=(const TDisposer&) = delete;

    // Drops Thing on the disposer's thread (started with the first call); null is ignored.
    void Free(std::shared_ptr<void> Thing);
    // Waits until everything handed in so far was dropped; how many things were dropped there in all.
    size_t Drain();

private:
    void Run(std::stop_token Stop);

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::condition_variable done_;
    std::deque<std::shared_ptr<void>> waiting_;
    size_t handedIn_ = 0;
    size_t freed_ = 0;
    int hurry_ = 0; // Drain calls waiting: no gathering
    // How long the thread lets things gather once woken, and how many wake it at once.
    static constexpr int kGatherMs = 20;
    static constexpr size_t kGatherCount = 256;
    // Declared last: it starts after the fields it uses and is joined before they go.
    std::jthread thread_;
};
