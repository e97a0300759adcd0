/*
 * A mutex guards the count of bytes in use against the limit, and a condition variable is
 * signalled on every release, limit change and abandon switch. Reserve and WaitForRoom block on
 * that variable. The calling thread's chain of attempts is told of each grant, refusal and
 * release, so DecodeWithinBudget can learn what a decode needs.
 */
#include "TDecodeBudget.h"
#include "TDecodeAttempt.h"

#include <algorithm>
#include <utility>
#include <unistd.h>

TDecodeBudget::TDecodeBudget(int64_t Limit, std::chrono::milliseconds Wait)
    : limit_(std::max<int64_t>(Limit, 0)), wait_(Wait)
{}

TDecodeBudget& TDecodeBudget::Shared()
{
    static TDecodeBudget budget([] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        // Falls back to 4 GiB when sysconf reports nothing usable.
        const int64_t physical = pages > 0 && pageSize > 0 ? int64_t(pages) * pageSize : int64_t(4) << 30;
        // Example: 16 GiB gives 4 GiB, clamped to 1.5 GiB; 2 GiB gives 512 MiB; 512 MiB gives 128
        // MiB, raised to 256 MiB.
        return std::clamp<int64_t>(physical / 4, int64_t(256) << 20, int64_t(3) << 29);
    }());
    return budget;
}

namespace {

thread_local uint64_t refusals = 0;
thread_local TDecodeAttempt* innermostAttempt = nullptr;

} // namespace

uint64_t TDecodeBudget::RefusalsOnThisThread() { return refusals; }

TDecodeAttempt* TDecodeBudget::EnterAttempt(TDecodeAttempt* Attempt)
{
    return std::exchange(innermostAttempt, Attempt);
}

void TDecodeBudget::LeaveAttempt(TDecodeAttempt* Attempt, TDecodeAttempt* Outer)
{
    // Only the innermost attempt restores its outer one; an attempt destroyed out of order leaves
    // the chain unchanged.
    if (innermostAttempt == Attempt)
        innermostAttempt = Outer;
}

void TDecodeBudget::NoteReserved(int64_t Bytes)
{
    // Every enclosing attempt that watches this budget is updated, so nested attempts each see the
    // bytes.
    for (TDecodeAttempt* a = innermostAttempt; a; a = a->outer_)
        if (a->budget_ == this)
            a->held_ += Bytes;
}

void TDecodeBudget::NoteRefused(int64_t Bytes)
{
    for (TDecodeAttempt* a = innermostAttempt; a; a = a->outer_)
        if (a->budget_ == this) {
            a->refused_ = true;
            // Example: 300 MiB held and a 200 MiB request refused give a need of 500 MiB, or more
            // if an earlier refusal asked for more.
            a->need_ = std::max(a->need_, a->held_ + Bytes);
        }
}

void TDecodeBudget::NoteReleased(int64_t Bytes)
{
    for (TDecodeAttempt* a = innermostAttempt; a; a = a->outer_)
        if (a->budget_ == this)
            a->held_ = std::max<int64_t>(0, a->held_ - Bytes);
}

bool TDecodeBudget::Reserve(int64_t Bytes)
{
    if (Bytes <= 0)
        return true;
    std::unique_lock lock(mutex_);
    // Recorded before any refusal, so LargestRequest counts refused requests too.
    largestRequest_ = std::max(largestRequest_, Bytes);
    if (Abandoned()) {
        ++refusals;
        return false;
    }
    // A request above the limit is refused without waiting. The wait's predicate includes
    // Abandoned, so SetAbandoned wakes it.
    if (Bytes > limit_ || !released_.wait_for(lock, wait_, [&] { return Abandoned() || inUse_ + Bytes <= limit_; }) ||
        Abandoned()) {
        ++refusals;
        if (!Abandoned())
            NoteRefused(Bytes);
        return false;
    }
    inUse_ += Bytes;
    peak_ = std::max(peak_, inUse_);
    NoteReserved(Bytes);
    return true;
}

bool TDecodeBudget::WaitForRoom(int64_t Bytes, const std::function<bool()>& Cancelled, bool& Waited)
{
    Waited = false;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (Abandoned() || Bytes > limit_)
            return false;
        if (inUse_ + Bytes <= limit_)
            return true;
        // Cancelled runs without the lock; the loop checks everything again after locking.
        if (Cancelled) {
            lock.unlock();
            const bool stop = Cancelled();
            lock.lock();
            if (stop)
                return false;
        }
        Waited = true;
        // A 20 ms bounded wait keeps polling Cancelled even when no release arrives.
        released_.wait_for(lock, std::chrono::milliseconds(20));
    }
}

void TDecodeBudget::Release(int64_t Bytes)
{
    if (Bytes <= 0)
        return;
    {
        std::lock_guard lock(mutex_);
        inUse_ = std::max<int64_t>(0, inUse_ - Bytes);
    }
    NoteReleased(Bytes);
    released_.notify_all();
}

int64_t TDecodeBudget::Limit() const
{
    std::lock_guard lock(mutex_);
    return limit_;
}

void TDecodeBudget::SetLimit(int64_t Limit)
{
    {
        std::lock_guard lock(mutex_);
        // A negative limit becomes zero; waiters are woken to compare against the new limit.
        limit_ = std::max<int64_t>(Limit, 0);
    }
    released_.notify_all();
}

void TDecodeBudget::SetWait(std::chrono::milliseconds Wait)
{
    std::lock_guard lock(mutex_);
    wait_ = Wait;
}

int64_t TDecodeBudget::InUse() const
{
    std::lock_guard lock(mutex_);
    return inUse_;
}

int64_t TDecodeBudget::Peak() const
{
    std::lock_guard lock(mutex_);
    return peak_;
}

int64_t TDecodeBudget::LargestRequest() const
{
    std::lock_guard lock(mutex_);
    return largestRequest_;
}

void TDecodeBudget::ResetPeak()
{
    std::lock_guard lock(mutex_);
    // Peak restarts from what is held now, not from zero.
    peak_ = inUse_;
    largestRequest_ = 0;
}

void TDecodeBudget::SetAbandoned(bool On)
{
    {
        // Under the lock, so a reservation about to wait sees the switch or is woken by it.
        std::lock_guard lock(mutex_);
        abandoned_.store(On, std::memory_order_relaxed);
    }
    released_.notify_all();
}
