/*
 * Wraps one budget reservation in an object: the constructor reserves, Grow adds, ShrinkTo and
 * Reset give back, and the destructor resets. A move hands over the budget, the bytes and the held
 * flag and empties the source, so only one object releases them.
 */
#include "TDecodeReservation.h"

#include "TDecodeBudget.h"

#include <utility>

TDecodeReservation::TDecodeReservation(int64_t Bytes) : TDecodeReservation(Bytes, TDecodeBudget::Shared()) {}

TDecodeReservation::TDecodeReservation(int64_t Bytes, TDecodeBudget& Budget) : budget_(&Budget)
{
    // Negative sizes are never reserved; zero counts as held with no bytes, since Reserve grants
    // it.
    held_ = Bytes >= 0 && Budget.Reserve(Bytes);
    if (held_)
        bytes_ = Bytes;
}

TDecodeReservation::~TDecodeReservation() { Reset(); }

TDecodeReservation::TDecodeReservation(TDecodeReservation&& Other) noexcept
    : budget_(std::exchange(Other.budget_, nullptr)), bytes_(std::exchange(Other.bytes_, 0)),
      held_(std::exchange(Other.held_, false))
{}

TDecodeReservation& TDecodeReservation::operator=(TDecodeReservation&& Other) noexcept
{
    if (this != &Other) {
        // Gives back its own bytes before taking over Other's.
        Reset();
        budget_ = std::exchange(Other.budget_, nullptr);
        bytes_ = std::exchange(Other.bytes_, 0);
        held_ = std::exchange(Other.held_, false);
    }
    return *this;
}

bool TDecodeReservation::Grow(int64_t More)
{
    if (More <= 0)
        return held_;
    // A default-constructed reservation uses the shared budget from its first Grow.
    if (!budget_)
        budget_ = &TDecodeBudget::Shared();
    if (!budget_->Reserve(More))
        return false;
    bytes_ += More;
    // A Grow after a refused constructor leaves the reservation held.
    held_ = true;
    return true;
}

void TDecodeReservation::ShrinkTo(int64_t Bytes)
{
    if (!budget_ || Bytes < 0 || Bytes >= bytes_)
        return;
    budget_->Release(bytes_ - Bytes);
    bytes_ = Bytes;
}

void TDecodeReservation::Reset()
{
    if (budget_ && bytes_ > 0)
        budget_->Release(bytes_);
    bytes_ = 0;
    held_ = false;
}
