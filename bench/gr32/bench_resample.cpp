// Stretch speed of the five resamplers on the thumbnail path: 6000x4000 -> 152x114, opaque.
// Also a 1000x750 -> 152x114 run (a JPEG decoded at 1/8 scale), a 160x120 -> 152x114 run (a small
// JPEG decoded at 1/2, the common thumbnail of a folder of small pictures), a 200x150 -> 152x114 run
// (a small JPEG too small to decode scaled) and an enlargement to a screen.
#include "TBitmap32.h"
#include "TCustomResampler.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// Smooth gradients with a little pseudo-random texture, so no pass can skip work.
const TBitmap32& Photo(int w, int h)
{
    static TBitmap32 big, small, mid, tiny;
    static TBitmap32 camera;
    TBitmap32& b = w == 6000 ? big : (w == 1000 ? small : (w == 160 ? tiny : (w == 200 ? camera : mid)));
    if (b.Width() != w) {
        b.SetSize(w, h);
        uint32_t seed = 12345;
        for (int y = 0; y < h; ++y) {
            TColor32* row = b.ScanLine(y);
            for (int x = 0; x < w; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const uint8_t n = uint8_t(seed >> 28);
                row[x] = Color32(uint8_t(x * 255 / w + n), uint8_t(y * 255 / h), uint8_t((x + y) / 32 + n));
            }
        }
    }
    return b;
}

void Stretch(benchmark::State& state, int sw, int sh, int dw, int dh)
{
    TBitmap32 src(Photo(sw, sh));
    src.SetResampler(MakeResampler(TResamplerCode(state.range(0))));
    TBitmap32 dst(dw, dh);
    for (auto _ : state) {
        dst.StretchDraw(dst.BoundsRect(), src);
        benchmark::DoNotOptimize(dst.Bits());
    }
    state.SetLabel("code " + std::to_string(state.range(0)));
}

void BM_Thumb6000x4000(benchmark::State& state) { Stretch(state, 6000, 4000, 152, 114); }
void BM_Thumb1000x750(benchmark::State& state) { Stretch(state, 1000, 750, 152, 114); }
void BM_Thumb160x120(benchmark::State& state) { Stretch(state, 160, 120, 152, 114); }
void BM_Thumb200x150(benchmark::State& state) { Stretch(state, 200, 150, 152, 114); }
void BM_Enlarge800x600To1920x1440(benchmark::State& state) { Stretch(state, 800, 600, 1920, 1440); }

} // namespace

BENCHMARK(BM_Thumb6000x4000)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thumb1000x750)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thumb160x120)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Thumb200x150)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Enlarge800x600To1920x1440)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
