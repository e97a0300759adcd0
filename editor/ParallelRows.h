// ParallelRows: runs a per-row kernel over rows [0, Rows) in a few bands at once, for the
// whole-picture loops of the editor whose rows are independent. Small jobs (below MinPixels)
// run on the calling thread. Every band runs to its end before the call returns; the kernel must
// only write its own rows. Any thread may call it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

template <class F> void ParallelRows(int Rows, int64_t PixelsPerRow, F&& Kernel, int64_t MinPixels = int64_t(1) << 20)
{
    if (Rows <= 0)
        return;
    const int64_t Pixels = int64_t(Rows) * std::max<int64_t>(PixelsPerRow, 1);
    int Bands = Pixels < MinPixels ? 1 : int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    Bands = std::min(Bands, Rows);
    if (Bands <= 1) {
        Kernel(0, Rows);
        return;
    }
    std::vector<std::thread> Threads;
    Threads.reserve(size_t(Bands - 1));
    for (int b = 1; b < Bands; ++b)
        Threads.emplace_back([&, b] { Kernel(int(int64_t(Rows) * b / Bands), int(int64_t(Rows) * (b + 1) / Bands)); });
    Kernel(0, int(int64_t(Rows) / Bands));
    for (std::thread& T : Threads)
        T.join();
}

#include "TBitmap32.h"

#include <cstring>

// Source stretched over the whole of Target through Source's resampler, as Target.Draw(bounds,
// Source bounds, Source) does and with the same pixels; a large Source is drawn in bands of
// Target's rows at once (each band computes only its own rows).
inline void StretchOverBanded(TBitmap32& Target, const TBitmap32& Source)
{
    const int W = Target.Width(), H = Target.Height();
    if (W <= 0 || H <= 0 || Source.Empty())
        return;
    const int64_t SourcePixels = int64_t(Source.Width()) * Source.Height();
    if (SourcePixels < (int64_t(1) << 22) || H < 16) {
        Target.Draw(Target.BoundsRect(), Source.BoundsRect(), Source);
        return;
    }
    ParallelRows(H, SourcePixels / H, [&](int y0, int y1) {
        // The band starts as Target's rows, so a blending source blends over the same pixels.
        TBitmap32 Band(W, y1 - y0);
        std::memcpy(Band.Bits(), Target.ScanLine(y0), size_t(W) * size_t(y1 - y0) * sizeof(TColor32));
        Band.Draw(TRect{0, -y0, W, H - y0}, Source.BoundsRect(), Source);
        std::memcpy(Target.ScanLine(y0), Band.Bits(), size_t(W) * size_t(y1 - y0) * sizeof(TColor32));
    });
    Target.Changed();
}
