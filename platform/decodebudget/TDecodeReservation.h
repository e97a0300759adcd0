// Bytes held from a TDecodeBudget for as long as this object lives (or until moved away): the
// memory one decode may use. Grows in steps for decoders that learn their needs as they go.
#pragma once
#include <cstdint>

class TDecodeBudget;

class TDecodeReservation {
public:
    // Holds nothing.
    TDecodeReservation() = default;
    // Tries to take Bytes from Budget (the shared one by default); Held() tells whether it did.
    explicit TDecodeReservation(int64_t Bytes);
    TDecodeReservation(int64_t Bytes, TDecodeBudget& Budget);
    ~TDecodeReservation();
    TDecodeReservation(TDecodeReservation&& Other) noexcept;
    TDecodeReservation& operator=(TDecodeReservation&& Other) noexcept;
    TDecodeReservation(const TDecodeReservation&) = delete;
    TDecodeReservation& operator=(const TDecodeReservation&) = delete;

    // False when the constructor's request or a later Grow was refused.
    [[nodiscard]] bool Held() const { return held_; }
    [[nodiscard]] int64_t Bytes() const { return bytes_; }
    // Takes More bytes on top; False (keeping what is held) when they cannot be had.
    [[nodiscard]] bool Grow(int64_t More);
    // Gives back all but Bytes (when more are held).
    void ShrinkTo(int64_t Bytes);
    // Gives everything back now.
    void Reset();

private:
    TDecodeBudget* budget_ = nullptr;
    int64_t bytes_ = 0;
    bool held_ = false;
};
