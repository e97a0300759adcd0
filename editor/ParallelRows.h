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
