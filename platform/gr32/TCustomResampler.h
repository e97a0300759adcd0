// TCustomResampler: the way a bitmap is sampled when it is stretch-drawn at another size.
// The five kinds match the resampler codes kept in the settings (0 nearest ... 4 Lanczos).
// The sampling itself lives in Resample32 and is chosen by Code().
#pragma once
#include <cstdint>
#include <memory>

enum class TResamplerCode : uint8_t { Nearest = 0, Draft = 1, Linear = 2, Cosine = 3, Lanczos = 4 };

class TCustomResampler {
public:
    explicit TCustomResampler(TResamplerCode code) : code_(code) {}
    virtual ~TCustomResampler() = default;
    TResamplerCode Code() const { return code_; }
    virtual std::unique_ptr<TCustomResampler> Clone() const { return std::make_unique<TCustomResampler>(code_); }

private:
    TResamplerCode code_;
};

// A new resampler of the given kind; codes above 4 are the caller's to filter out (nullptr here).
std::unique_ptr<TCustomResampler> MakeResampler(TResamplerCode code);
