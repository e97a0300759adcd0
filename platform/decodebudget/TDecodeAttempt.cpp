/*
 * Each TDecodeAttempt makes itself the calling thread's innermost attempt when built, keeping the
 * one it hid, and puts that one back when destroyed; the budget walks this chain to record
 * reservations, refusals and releases. DecodeWithinBudget runs the decode inside a fresh attempt
 * on each pass, sorts out why it failed, waits for room and tries again.
 */
#include "TDecodeAttempt.h"
#include "TDecodeBudget.h"

TDecodeAttempt::TDecodeAttempt() : TDecodeAttempt(TDecodeBudget::Shared()) {}

TDecodeAttempt::TDecodeAttempt(TDecodeBudget& Budget) : budget_(&Budget)
{
    outer_ = TDecodeBudget::EnterAttempt(this);
}

TDecodeAttempt::~TDecodeAttempt() { TDecodeBudget::LeaveAttempt(this, outer_); }

TBudgetedDecode DecodeWithinBudget(const std::function<bool()>& Decode, const std::function<bool()>& Cancelled)
{
    return DecodeWithinBudget(Decode, Cancelled, TDecodeBudget::Shared());
}

TBudgetedDecode DecodeWithinBudget(const std::function<bool()>& Decode, const std::function<bool()>& Cancelled,
                                   TDecodeBudget& Budget)
{
    // Refusals in a row although the budget had room when asked: the decode's own reservations
    // together do not fit, whatever others do, so waiting longer cannot help.
    constexpr int kMaxRefusalsWithRoom = 8;
    int refusalsWithRoom = 0;
    for (;;) {
        // A new attempt on every pass, so Refused and Need describe this run only; it is destroyed
        // before the next pass begins or as the function returns.
        TDecodeAttempt attempt(Budget);
        const bool ok = Decode();
        if (ok)
            return {TBudgetOutcome::Decoded, 0};
        // Checked before the refusal: a reservation refused because decodes were abandoned is not
        // noted as a refusal, so that failure would otherwise read as Failed.
        if (Budget.Abandoned() || (Cancelled && Cancelled()))
            return {TBudgetOutcome::Cancelled, 0};
        // No refusal while the attempt lived, so the decode failed for a reason of its own.
        if (!attempt.Refused())
            return {TBudgetOutcome::Failed, 0};
        const int64_t need = attempt.Need();
        if (need > Budget.Limit())
            return {TBudgetOutcome::TooLarge, need};
        bool waited = false;
        if (!Budget.WaitForRoom(need, Cancelled, waited))
            return {need > Budget.Limit() ? TBudgetOutcome::TooLarge : TBudgetOutcome::Cancelled, need};
        // Any real wait resets the count; eight passes in a row that found room already free at
        // once end as Refused.
        refusalsWithRoom = waited ? 0 : refusalsWithRoom + 1;
        if (refusalsWithRoom >= kMaxRefusalsWithRoom)
            return {TBudgetOutcome::Refused, need};
    }
}
