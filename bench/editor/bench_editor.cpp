// The editor's whole-image algorithms on a 6000 x 4000 photo-sized bitmap.
#include "GaussianBlur.h"
#include "AutoLevels.h"
#include "UnsharpMask.h"
#include "ColorAdjustments.h"
#include "TBitmap32.h"
#include "ChannelHistogram.h"
#include "LevelsTool.h"

#include <benchmark/benchmark.h>

namespace {

const TBitmap32& Photo()
{
    static const TBitmap32 photo = [] {
        TBitmap32 b(6000, 4000);
        uint32_t seed = 12345;
        for (int y = 0; y < b.Height(); ++y) {
            TColor32* row = b.ScanLine(y);
            for (int x = 0; x < b.Width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                // Smooth gradients with a little noise, like a photo.
                row[x] = Color32(uint8_t(x / 24 + (seed >> 29)), uint8_t(y / 16 + (seed >> 30)),
                                 uint8_t((x + y) / 40 + (seed >> 28)));
            }
        }
        return b;
    }();
    return photo;
}

void BM_LevelsExecute(benchmark::State& state)
{
    TgmLevelsTool tool(Photo());
    tool.Levels.SetLowInput(1, 20);
    tool.Levels.SetHighInput(1, 230);
    tool.Levels.SetGamma(0, 1.4);
    TBitmap32 out;
    for (auto _ : state) {
        tool.Execute(out, cfRed | cfGreen | cfBlue);
        benchmark::DoNotOptimize(out.Bits());
    }
}
BENCHMARK(BM_LevelsExecute)->Unit(benchmark::kMillisecond);

void BM_HistogramCalculate(benchmark::State& state)
{
    TgmGimpHistogram h;
    for (auto _ : state) {
        h.Calculate(Photo());
        benchmark::DoNotOptimize(h.GetMaximum(0));
    }
}
BENCHMARK(BM_HistogramCalculate)->Unit(benchmark::kMillisecond);

void BM_UnsharpMask(benchmark::State& state)
{
    const double radius = double(state.range(0)) / 100;
    for (auto _ : state) {
        state.PauseTiming();
        TBitmap32 b = Photo();
        state.ResumeTiming();
        UnsharpMask(&b, 3.0, radius, 0);
        benchmark::DoNotOptimize(b.Bits());
    }
}
// The panel's default radius 0.40 and its largest, 1.00; then a wide one.
BENCHMARK(BM_UnsharpMask)->Arg(40)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_AutoLevels(benchmark::State& state)
{
    TgmLinearAutoLevel levels;
    for (auto _ : state) {
        state.PauseTiming();
        TBitmap32 b = Photo();
        state.ResumeTiming();
        levels.Execute(&b);
        benchmark::DoNotOptimize(b.Bits());
    }
}
BENCHMARK(BM_AutoLevels)->Unit(benchmark::kMillisecond);

void BM_AdjustHLS(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        TBitmap32 b = Photo();
        state.ResumeTiming();
        AdjustHLS(b, b, 20, 10, 30);
        benchmark::DoNotOptimize(b.Bits());
    }
}
BENCHMARK(BM_AdjustHLS)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
