// Bounds every decoder checks before it allocates: a picture larger than this is refused.
#pragma once
#include <cstdint>

constexpr int64_t CODEC_MAX_PIXELS = int64_t(1) << 28;
constexpr int CODEC_MAX_SIDE = 65535;
// All frames of one animated GIF together.
constexpr int64_t CODEC_MAX_GIF_BYTES = int64_t(1) << 30;
// Pixels a header may claim beyond what its data can hold, so that tiny honest files (and
// streams that end early by design) still decode: 16 MB of picture at most.
constexpr int64_t CODEC_SIZE_SLACK_PIXELS = int64_t(1) << 22;
// The error of a decode whose memory the shared decode budget cannot give.
constexpr const char* CODEC_BUDGET_ERROR = "Picture too large for the decode memory budget";

// True when width x height is a picture the decoders will allocate.
constexpr bool CodecSizeOk(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= CODEC_MAX_SIDE && height <= CODEC_MAX_SIDE &&
           width * height <= CODEC_MAX_PIXELS;
}
