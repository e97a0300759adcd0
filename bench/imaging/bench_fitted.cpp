// LoadImageFitted into the thumbnail box 152 x 114 (Lanczos, sharpened) for a baseline
// 6000 x 4000 JPEG, a 24-bit 3000 x 2000 PNG and a 2000 x 1500 TIFF, and the dHash of a
// thumbnail. The files are made once in a temp folder.
#include "JpegCodec.h"
#include "PngCodec.h"
#include "TBitmap32.h"
#include "TiffCodec.h"
#include "DifferenceHash.h"
#include "ImageFiles.h"
#include "FittedLoading.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Photo-like content: smooth shapes plus fine noise, so the DCT has real work.
TBitmap32 Picture(int w, int h)
{
    // The fixed seed gives the same picture on every run; seed >> 27 is 0 to 31, so the noise n
    // runs from -16 to 15.
    TBitmap32 b(w, h);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
        TColor32* row = b.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 27) - 16;
            const double fx = double(x) / w, fy = double(y) / h;
            const int r = int(128 + 100 * std::sin(fx * 9 + fy * 3)) + n;
            const int g = int(128 + 100 * std::cos(fy * 7 - fx * 2)) + n;
            const int bl = int(128 + 100 * std::sin((fx + fy) * 5)) + n;
            row[x] = Color32(uint8_t(std::clamp(r, 0, 255)), uint8_t(std::clamp(g, 0, 255)),
                             uint8_t(std::clamp(bl, 0, 255)));
        }
    }
    return b;
}

// The three files are encoded once into one reused byte buffer. Any failed encode or write aborts,
// since no benchmark can run without its file.
struct Files {
    QTemporaryDir dir;
    QString jpeg, png, tiff;
    Files()
    {
        // JPEG support is set up before the first encode.
        InitJpegSupport();
        std::vector<uint8_t> bytes;
        auto save = [&](const char* name) {
            const QString path = dir.filePath(name);
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) ||
                f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()))
                std::abort();
            return path;
        };
        if (!JpegEncode(Picture(6000, 4000), 90, bytes))
            std::abort();
        jpeg = save("big.jpg");
        if (!PngEncode(Picture(3000, 2000), bytes).Ok())
            std::abort();
        png = save("big.png");
        if (!TiffEncode(Picture(2000, 1500), bytes).Ok())
            std::abort();
        tiff = save("big.tif");
    }
};

// A function-local static, so the files are made on first use, only once for all four benchmarks,
// and the temp folder goes at exit.
Files& TheFiles()
{
    static Files files;
    return files;
}

void Fitted(benchmark::State& state, const QString& path)
{
    for (auto _ : state) {
        std::unique_ptr<TBitmap32> bitmap;
        // The box is set afresh on every iteration.
        int w = 152, h = 114;
        // Resampler code 4, with sharpening and EXIF rotation on, and no info is asked for.
        if (!LoadImageFitted(path, bitmap, nullptr, 4, w, h, 0, 0, true, true))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(bitmap);
    }
}

void BM_FittedJpeg6000x4000(benchmark::State& s) { Fitted(s, TheFiles().jpeg); }
void BM_FittedPng3000x2000(benchmark::State& s) { Fitted(s, TheFiles().png); }
void BM_FittedTiff2000x1500(benchmark::State& s) { Fitted(s, TheFiles().tiff); }

void BM_DHashOfThumbnail(benchmark::State& state)
{
    std::unique_ptr<TBitmap32> thumb;
    int w = 152, h = 114;
    // The thumbnail is made once from the PNG outside the timing, so only the hash is measured.
    if (!LoadImageFitted(TheFiles().png, thumb, nullptr, 4, w, h, 0, 0, true, true))
        state.SkipWithError("load failed");
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputeDHash(thumb.get()));
}

BENCHMARK(BM_FittedJpeg6000x4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FittedPng3000x2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FittedTiff2000x1500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DHashOfThumbnail)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
