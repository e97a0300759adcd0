// TWorkerThread: one long-lived std::jthread that runs a loop over its own command queue.
// The body runs on the worker thread; it returns when it reads its quit command or when the
// stop token is set. The destructor requests a stop and joins: a thread is never killed, so an
// owner that must not wait long asks the body to return first (post quit, then destroy).
#pragma once
#include "TMessageQueue.h"

#include <functional>
#include <thread>

template <class Command> class TWorkerThread {
public:
    using Body = std::function<void(std::stop_token, TMessageQueue<Command>&)>;

    explicit TWorkerThread(Body body)
        : thread_([this, body = std::move(body)](std::stop_token st) { body(st, queue_); })
    {}
    ~TWorkerThread() { Join(); }
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;

    // Any thread.
    void Post(Command c) { queue_.Post(std::move(c)); }
    TMessageQueue<Command>& Queue() { return queue_; }

    // Sets the stop token; a blocking wait of the body returns at once.
    void RequestStop() { thread_.request_stop(); }
    // Requests a stop and waits for the body to return.
    void Join()
    {
        if (thread_.joinable()) {
            thread_.request_stop();
            thread_.join();
        }
    }
    bool Joinable() const { return thread_.joinable(); }

private:
    // Declared before the thread, so it exists when the body starts.
    TMessageQueue<Command> queue_;
    std::jthread thread_;
};
