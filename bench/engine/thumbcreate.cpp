// thumbcreate FOLDER [--files N] [--threads T]: the per-file thumbnail work of a folder load
// (CreateThumbnail with the default settings: decode, fit, dHash, the stored JPEG) next to a full
// libjpeg decode of the same files (the floor decodefloor measures), in CPU time per file. With T
// threads both run on T plain threads at once (every core busy, as in a folder load, but without
// the workers' queues, reports and databases): what a file costs the workers beyond that is the
// pool's own. Run it under perf to see where the thumbnail path spends what the floor does not.
#include "DifferenceHash.h"
#include "FloorJpegDecode.h"
#include "FittedLoading.h"
#include "ImageFiles.h"
#include "JpegCodec.h"
#include "TBitmap32.h"
#include "ThreadName.h"
#include "vdThumbCreator.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

double ThreadCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// As decodefloor decodes: the file read whole, then decoded to BGRA at full size.
bool FloorDecode(const QString& Path, std::vector<unsigned char>& Pixels)
{
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = f.readAll();
    return floorjpeg::Decode(reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()), Pixels);
}

// Runs Work(file) over Files on Threads threads at once (file i on thread i % Threads); the CPU
// time of all of them and the wall time, in seconds, and how many files failed.
struct TParallelRun {
    double Cpu = 0, Wall = 0;
    int Failed = 0;
};

TParallelRun RunOnThreads(const char* Name, const QStringList& Files, int Threads,
                          const std::function<bool(const QString&)>& Work)
{
    std::vector<double> cpu(size_t(Threads), 0);
    std::vector<int> failed(size_t(Threads), 0);
    timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            // Named as the folder load's workers are, so one perf filter takes either.
            NameThisThread((Name + std::string(" ") + std::to_string(t)).c_str());
            const double t0 = ThreadCpuSeconds();
            for (qsizetype i = t; i < Files.size(); i += Threads)
                failed[size_t(t)] += Work(Files[i]) ? 0 : 1;
            cpu[size_t(t)] = ThreadCpuSeconds() - t0;
        });
    for (std::thread& t : threads)
        t.join();
    clock_gettime(CLOCK_MONOTONIC, &end);
    TParallelRun r;
    for (int t = 0; t < Threads; ++t) {
        r.Cpu += cpu[size_t(t)];
        r.Failed += failed[size_t(t)];
    }
    r.Wall = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QString folder;
    int limit = 2000;
    int threads = 1;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--files") && i + 1 < argc)
            limit = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc)
            threads = std::atoi(argv[++i]);
        else
            folder = QString::fromLocal8Bit(argv[i]);
    }
    if (folder.isEmpty() || limit < 1 || threads < 1) {
        std::fprintf(stderr, "usage: thumbcreate FOLDER [--files N] [--threads T]\n");
        return 2;
    }
    InitJpegSupport();
    QStringList files = QDir(folder).entryList({"*.jpg", "*.jpeg", "*.JPG"}, QDir::Files, QDir::Name);
    if (files.size() > limit)
        files.resize(limit);
    if (files.isEmpty()) {
        std::fprintf(stderr, "no JPEGs in %s\n", qPrintable(folder));
        return 1;
    }
    for (QString& f : files)
        f = QDir(folder).filePath(f);

    // Once over every file first, so both passes read from the page cache.
    std::vector<unsigned char> pixels;
    for (const QString& f : files)
        (void)FloorDecode(f, pixels);

    const TThumbParams params;
    if (threads > 1) {
        const TParallelRun floor = RunOnThreads("floor", files, threads, [](const QString& f) {
            std::vector<unsigned char> pixels;
            return FloorDecode(f, pixels);
        });
        const TParallelRun thumbs = RunOnThreads("thumbs", files, threads, [&params](const QString& f) {
            TThumbResult result;
            return CreateThumbnail(f, params, result);
        });
        const double n = double(files.size());
        std::printf("files %lld on %d threads: full decode %.1f us CPU a file (%.3f s wall)%s, thumbnail %.1f us CPU a "
                    "file (%.3f s wall)%s, ratio %.2f\n",
                    static_cast<long long>(files.size()), threads, floor.Cpu / n * 1e6, floor.Wall,
                    floor.Failed ? " (some failed)" : "", thumbs.Cpu / n * 1e6, thumbs.Wall,
                    thumbs.Failed ? " (some failed)" : "", thumbs.Cpu / floor.Cpu);
        return floor.Failed || thumbs.Failed ? 1 : 0;
    }

    double t0 = ThreadCpuSeconds();
    int floorFailed = 0;
    for (const QString& f : files)
        floorFailed += FloorDecode(f, pixels) ? 0 : 1;
    const double floor = ThreadCpuSeconds() - t0;

    TThumbResult result;
    int failed = 0;
    t0 = ThreadCpuSeconds();
    for (const QString& f : files)
        failed += CreateThumbnail(f, params, result) ? 0 : 1;
    const double thumbs = ThreadCpuSeconds() - t0;

    // The creator's stages one by one: the fitted decode, the hash, the stored JPEG.
    double fit = 0, hash = 0, encode = 0;
    std::vector<uint8_t> jpeg;
    for (const QString& f : files) {
        std::unique_ptr<TBitmap32> bitmap;
        TFittedImageInfo info;
        int w = params.Thumbnail.BoxWidth(), h = params.Thumbnail.BoxHeight();
        double t = ThreadCpuSeconds();
        if (!LoadImageFitted(f, bitmap, &info, params.Thumbnail.Resampler, w, h, 0, 0, params.Thumbnail.Sharpen,
                             params.UseEXIFRotation))
            continue;
        double u = ThreadCpuSeconds();
        fit += u - t;
        (void)ComputeDHash(bitmap.get());
        t = ThreadCpuSeconds();
        hash += t - u;
        (void)JpegEncode(*bitmap, 95, jpeg);
        encode += ThreadCpuSeconds() - t;
    }

    const double n = double(files.size());
    std::printf("files %lld: full decode %.1f us CPU a file%s, thumbnail %.1f us CPU a file%s, ratio %.2f\n",
                static_cast<long long>(files.size()), floor / n * 1e6, floorFailed ? " (some failed)" : "",
                thumbs / n * 1e6, failed ? " (some failed)" : "", thumbs / floor);
    std::printf("  stages: fitted decode %.1f us, dHash %.1f us, stored JPEG %.1f us a file\n", fit / n * 1e6,
                hash / n * 1e6, encode / n * 1e6);
    return failed || floorFailed ? 1 : 0;
}
