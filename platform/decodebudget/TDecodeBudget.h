// One process-wide count of the bytes that decodes hold at once, so that all workers decoding
// together stay under one limit. A decode reserves its bytes (through TDecodeReservation) before
// it allocates and gives up cleanly when they cannot be had. The budget also carries the switch
// that abandons every decode in progress (set while the program shuts down). Safe on any thread.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

class TDecodeAttempt;

// The error every decoder gives when it stopped because decodes were abandoned.
constexpr const char* DECODE_ABANDONED_ERROR = "Decode abandoned";

class TDecodeBudget {
public:
    explicit TDecodeBudget(int64_t Limit, std::chrono::milliseconds Wait = std::chrono::milliseconds(2000));
    TDecodeBudget(const TDecodeBudget&) = delete;
    TDecodeBudget& operator=(const TDecodeBudget&) = delete;

    // The budget every decoder draws from: a quarter of the physical memory, at least 256 MiB and
    // at most 1.5 GiB.
    static TDecodeBudget& Shared();

    // Takes Bytes. While others hold too much it waits up to the budget's wait time for them to
    // give back. False at once when Bytes alone exceed the limit, else when the wait runs out.
    [[nodiscard]] bool Reserve(int64_t Bytes);
    // Gives back bytes taken by Reserve and wakes waiting decodes.
    void Release(int64_t Bytes);
    // Waits until Bytes could be reserved now. False at once when Bytes alone exceed the limit or
    // decodes are abandoned, and as soon as Cancelled (asked every few milliseconds, without the
    // budget's lock; may be empty) says so. Waited tells whether it had to wait at all.
    [[nodiscard]] bool WaitForRoom(int64_t Bytes, const std::function<bool()>& Cancelled, bool& Waited);

    [[nodiscard]] int64_t Limit() const;
    // A lower limit affects only later reservations.
    void SetLimit(int64_t Limit);
    void SetWait(std::chrono::milliseconds Wait);
    [[nodiscard]] int64_t InUse() const;
    // The most held at once since construction or the last ResetPeak.
    [[nodiscard]] int64_t Peak() const;
    // The largest single request, granted or not, since the last ResetPeak.
    [[nodiscard]] int64_t LargestRequest() const;
    void ResetPeak();
    // How many reservations (of any budget) were refused on the calling thread so far: a decode
    // that failed while this grew was refused memory, which says nothing about its file.
    [[nodiscard]] static uint64_t RefusalsOnThisThread();

    // While set, decoders stop between rows (and reservations fail at once) with
    // DECODE_ABANDONED_ERROR; such a failure says nothing about the file. Cleared, decodes run again.
    void SetAbandoned(bool On);
    [[nodiscard]] bool Abandoned() const { return abandoned_.load(std::memory_order_relaxed); }

private:
    friend class TDecodeAttempt;
    // The attempts of the calling thread, innermost first (TDecodeAttempt.h).
    static TDecodeAttempt* EnterAttempt(TDecodeAttempt* Attempt);
    static void LeaveAttempt(TDecodeAttempt* Attempt, TDecodeAttempt* Outer);
    void NoteReserved(int64_t Bytes);
    void NoteRefused(int64_t Bytes);
    void NoteReleased(int64_t Bytes);

    std::atomic<bool> abandoned_{false};
    mutable std::mutex mutex_;
    std::condition_variable released_;
    int64_t limit_;
    std::chrono::milliseconds wait_;
    int64_t inUse_ = 0;
    int64_t peak_ = 0;
    int64_t largestRequest_ = 0;
};
