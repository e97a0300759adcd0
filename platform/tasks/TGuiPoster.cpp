#include "TGuiPoster.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <cxxabi.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <typeinfo>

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

// A type's readable name: a lambda's names the function that made it.
QString TypeName(const std::type_info& Type)
{
    int status = 0;
    char* plain = abi::__cxa_demangle(Type.name(), nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && plain ? plain : Type.name());
    std::free(plain);
    return name;
}

// A turn that takes at least this long names its longest function on the receiver, where a
// stall report reads it.
constexpr auto kNamedTurn = std::chrono::milliseconds(1);

} // namespace

struct TGuiPoster::State {
    std::mutex mutex;
    std::deque<std::function<void()>> pending;
    std::unique_ptr<TReceiver> receiver;
    bool wakePosted = false;
    // Posts whose wake-up event is being posted outside the lock; Shutdown waits for them before
    // it deletes the receiver.
    int waking = 0;
    std::condition_variable woken;

    // GUI thread: runs what was waiting when the wake-up came; what is posted meanwhile waits
    // for the next turn of the event loop, so other events get theirs in between.
    void Run()
    {
        using Clock = std::chrono::steady_clock;
        // From before the lock: a turn that waited for it is told as long as it was.
        const Clock::time_point start = Clock::now();
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard lock(mutex);
            if (!receiver) {
                wakePosted = false;
                return;
            }
            batch.swap(pending);
        }
        Clock::duration longest{};
        const std::type_info* longestType = nullptr;
        for (auto& fn : batch) {
            const Clock::time_point begin = Clock::now();
            try {
                fn();
            } catch (...) {
                // The posted functions handle their own errors; none may end the loop.
            }
            const Clock::duration took = Clock::now() - begin;
            if (!longestType || took > longest) {
                longest = took;
                longestType = &fn.target_type();
            }
        }
        const Clock::duration turn = Clock::now() - start;
        if (turn >= kNamedTurn && longestType && receiver) {
            using std::chrono::duration_cast;
            using std::chrono::milliseconds;
            QString name = TypeName(*longestType) +
                           QStringLiteral(" %1 ms").arg(duration_cast<milliseconds>(longest).count());
            if (batch.size() > 1)
                name += QStringLiteral(" (the longest of %1 posted functions, %2 ms)")
                            .arg(batch.size())
                            .arg(duration_cast<milliseconds>(turn).count());
            receiver->setObjectName(name);
        } else if (receiver && !receiver->objectName().isEmpty()) {
            // A short turn names nothing: a stall report must not read an earlier turn's name.
            receiver->setObjectName(QString());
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
        std::unique_lock lock(state_->mutex);
        gone = std::move(state_->receiver);
        dropped.swap(state_->pending);
        // A post still waking the receiver has it until its postEvent returns.
        state_->woken.wait(lock, [this] { return state_->waking == 0; });
    }
    // Deleting the receiver also removes its pending wake-up event.
}

bool TGuiPoster::Post(std::function<void()> fn) const
{
    State& s = *state_;
    TReceiver* receiver = nullptr;
    {
        std::lock_guard lock(s.mutex);
        if (!s.receiver)
            return false;
        s.pending.push_back(std::move(fn));
        if (s.wakePosted)
            return true;
        s.wakePosted = true;
        receiver = s.receiver.get();
        ++s.waking;
    }
    // Woken outside the lock: the GUI thread may take this thread's core as soon as it is woken,
    // and a worker of low priority holding the lock meanwhile would keep it waiting for the
    // lock until the worker gets a core again.
    QCoreApplication::postEvent(receiver, new QEvent(QEvent::User));
    std::lock_guard lock(s.mutex);
    if (--s.waking == 0)
        s.woken.notify_all();
    return true;
}

bool TGuiPoster::PostAfter(std::chrono::milliseconds Delay, std::function<void()> fn) const
{
    TReceiver* receiver = nullptr;
    {
        std::lock_guard lock(state_->mutex);
        receiver = state_->receiver.get();
    }
    if (!receiver)
        return false;
    // The receiver is the timer's context: Shutdown deletes it, and the timer with it.
    QTimer::singleShot(Delay, receiver, [fn = std::move(fn)] {
        try {
            fn();
        } catch (...) {
            // As a posted function: none may end the loop.
        }
    });
    return true;
}
