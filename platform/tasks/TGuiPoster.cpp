#include "TGuiPoster.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <deque>
#include <mutex>

namespace {

// Lives on the GUI thread; only the poster sends it events, and any event means "run what is
// waiting" (the event itself is not read: it was built on another thread and Qt hands it over
// under locks the thread checkers cannot see). The functions pass through the poster's own
// mutex-guarded queue.
class TReceiver : public QObject {
public:
    std::function<void()> OnWake;
    bool event(QEvent*) override
    {
        if (OnWake)
            OnWake();
        return true;
    }
};

} // namespace

struct TGuiPoster::State {
    std::mutex mutex;
    std::deque<std::function<void()>> pending;
    std::unique_ptr<TReceiver> receiver;
    bool wakePosted = false;

    // GUI thread: runs what was waiting when the wake-up came; what is posted meanwhile waits
    // for the next turn of the event loop, so other events get theirs in between.
    void Run()
    {
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard lock(mutex);
            if (!receiver) {
                wakePosted = false;
                return;
            }
            batch.swap(pending);
        }
        for (auto& fn : batch) {
            try {
                fn();
            } catch (...) {
                // The posted functions handle their own errors; none may end the loop.
            }
        }
        std::lock_guard lock(mutex);
        if (receiver && !pending.empty())
            QCoreApplication::postEvent(receiver.get(), new QEvent(QEvent::User));
        else
            wakePosted = false;
    }
};

TGuiPoster::TGuiPoster() : state_(std::make_shared<State>())
{
    state_->receiver = std::make_unique<TReceiver>();
    State* s = state_.get();
    state_->receiver->OnWake = [s] { s->Run(); };
}

TGuiPoster::~TGuiPoster() { Shutdown(); }

void TGuiPoster::Shutdown()
{
    std::unique_ptr<TReceiver> gone;
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(state_->mutex);
        gone = std::move(state_->receiver);
        dropped.swap(state_->pending);
    }
    // Deleting the receiver also removes its pending wake-up event.
}

bool TGuiPoster::Post(std::function<void()> fn) const
{
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver)
        return false;
    state_->pending.push_back(std::move(fn));
    if (!state_->wakePosted) {
        state_->wakePosted = true;
        QCoreApplication::postEvent(state_->receiver.get(), new QEvent(QEvent::User));
    }
    return true;
}
