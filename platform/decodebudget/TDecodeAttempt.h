// TDecodeAttempt: what one decode on this thread asked of a decode budget, and DecodeWithinBudget,
// which runs a decode again when the budget refused it memory that others held. A refusal says
// nothing about the file: the picture is decoded once the memory is free, and only a picture that
// needs more than the whole budget is given up (TooLarge). Thread-bound: the attempt lives on the
// decoding thread's stack and sees the reservations that thread makes while it lives.
#pragma once
#include <cstdint>
#include <functional>

class TDecodeBudget;

class TDecodeAttempt {
public:
    // Watches Budget (the shared one by default) on the calling thread; attempts nest.
    TDecodeAttempt();
    explicit TDecodeAttempt(TDecodeBudget& Budget);
    ~TDecodeAttempt();
    TDecodeAttempt(const TDecodeAttempt&) = delete;
    TDecodeAttempt& operator=(const TDecodeAttempt&) = delete;

    // A reservation was refused while this attempt lived (an abandoned decode is no refusal).
    [[nodiscard]] bool Refused() const { return refused_; }
    // What the decode needs at least: the most it held at once plus the request that was refused.
    [[nodiscard]] int64_t Need() const { return need_; }

private:
    friend class TDecodeBudget;
    TDecodeAttempt* outer_ = nullptr;
    TDecodeBudget* budget_ = nullptr;
    int64_t held_ = 0;
    int64_t need_ = 0;
    bool refused_ = false;
};

// How DecodeWithinBudget ended.
enum class TBudgetOutcome {
    Decoded,   // the decode made its picture
    Failed,    // it failed for a reason of its own (the file)
    TooLarge,  // the picture needs more than the whole budget: refused for good
    Cancelled, // Cancelled said so, or decodes were abandoned, while it waited or decoded
    Refused,   // refused memory again and again although room was there: no verdict on the file
};

struct TBudgetedDecode {
    TBudgetOutcome Outcome = TBudgetOutcome::Failed;
    // For TooLarge (and Refused): what the decode needed, in bytes.
    int64_t Need = 0;
};

// Runs Decode (True when it made its picture). When it failed because Budget refused memory, waits
// until that much is free (others give back as their decodes end) and runs it again, as often as
// that happens. Cancelled is asked while waiting (it must be cheap and may be empty).
[[nodiscard]] TBudgetedDecode DecodeWithinBudget(const std::function<bool()>& Decode,
                                                 const std::function<bool()>& Cancelled);
[[nodiscard]] TBudgetedDecode DecodeWithinBudget(const std::function<bool()>& Decode,
                                                 const std::function<bool()>& Cancelled, TDecodeBudget& Budget);
