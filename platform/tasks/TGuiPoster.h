// TGuiPoster: hands functions from any thread to the thread that created the poster (the GUI
// thread), which runs them from its event loop, one by one, in the order they were posted. The
// functions wait in a mutex-guarded queue; a Qt event posted to a QObject living on the GUI
// thread wakes it, and each wake-up runs what was waiting then, so functions posted meanwhile
// run on a later turn of the event loop. A function must not throw (what escapes is dropped).
// After Shutdown or destruction, functions still pending are dropped and later posts ignored.
// A turn of 1 ms or more names its longest function (its type: a lambda's names the function
// that posted it) as the receiver's object name, so a stall report says what ran.
#pragma once
#include <chrono>
#include <functional>
#include <memory>

class TGuiPoster {
public:
    // Call on the thread that is to run the functions; it needs a Qt event loop.
    TGuiPoster();
    ~TGuiPoster();
    TGuiPoster(const TGuiPoster&) = delete;
    TGuiPoster& operator=(const TGuiPoster&) = delete;

    // Any thread. False when the poster is already shut down.
    bool Post(std::function<void()> fn) const;
    // GUI thread: runs fn from the event loop once Delay has passed; Shutdown drops it as it drops
    // what is posted. False when the poster is already shut down.
    bool PostAfter(std::chrono::milliseconds Delay, std::function<void()> fn) const;

    // GUI thread: stops delivery now (pending functions are dropped); other threads may
    // still call Post, which then does nothing.
    void Shutdown();

private:
    struct State;
    std::shared_ptr<State> state_;
};
