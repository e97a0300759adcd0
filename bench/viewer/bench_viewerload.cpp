// Viewer and preview loading of large pictures through a real core on a 1920 x 1080 screen: the
// DCT-scaled JPEG path of the viewer against a full-size decode of the same file, a memory-cache
// hit, a PNG at full size, and the preview's fitted decode. Each load is timed until its picture
// is shown (the loader's worker decodes, the window's thread draws).
#include "TBitmap32.h"
#include "vdCoreTestHooks.h"
#include "ImageFiles.h"
#include "vdImageTarget.h"
#include "vdMemoryCache.h"
#include "vdScreen.h"
#include "vdVireldo.h"
#include "vdPreviewLoader.h"
#include "vdThumbWorkers.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <memory>

namespace {

// Reports a fixed 640 x 480 client area. Refresh and Invalidate do nothing, so the loads pay for
// filling the bitmap and nothing else.
struct TBenchTarget : IImageTarget {
    TBitmap32 bitmap;
    TPoint client{640, 480};
    TBitmap32& Bitmap() override { return bitmap; }
    TPoint ClientSize() const override { return client; }
    void Refresh() override {}
    void Invalidate() override {}
};

// The red and green channels grow across the width and height. The blue channel is 6 bits, 0 to
// 63, from a linear congruential sequence with a fixed seed, so the pictures are the same on every
// run.
void MakePicture(const QString& path, int w, int h)
{
    TBitmap32 b(w, h);
    uint32_t r = 12345;
    for (int y = 0; y < h; ++y) {
        TColor32* row = b.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            r = r * 1103515245u + 12345u;
            row[x] = Color32(uint8_t(x * 255 / w), uint8_t(y * 255 / h), uint8_t((r >> 16) & 0x3F), 255);
        }
    }
    if (!SaveImageFile(&b, path))
        qFatal("cannot write %s", qPrintable(path));
}

// One core with a loaded folder for every benchmark.
struct TWorld {
    QTemporaryDir tmp;
    QString dir;
    std::unique_ptr<TVireldo> core;
    TFixedScreen screen{TPoint{1920, 1080}};
    TBenchTarget viewer, preview;
    QObject view;

    // Builds the program folder, the database folder and the two pictures: a 4000 x 3000 JPEG and
    // a 2400 x 1600 PNG. It then starts the core on them, gives the preview the fixed screen with
    // acceleration turned off and both targets, and loads the picture folder.
    TWorld()
    {
        const QString exe = tmp.filePath("exe") + "/";
        QDir().mkpath(exe + "data");
        QDir().mkpath(tmp.filePath("db"));
        dir = tmp.filePath("pics") + "/";
        QDir().mkpath(dir);
        MakePicture(dir + "big.jpg", 4000, 3000);
        MakePicture(dir + "big.png", 2400, 1600);
        core = std::make_unique<TVireldo>();
        core->Files().SetDataFolder(exe + "data/");
        if (TStatus st = core->Init(exe, nullptr, QString(), tmp.filePath("db")); !st)
            qFatal("%s", qPrintable(st.Error().FullText()));
        core->Preview().SetScreen(&screen);
        {
            TCoreSettings settings = core->CoreSettings();
            settings.Acceleration.Enabled = false;
            core->ApplySettings(settings);
        }
        core->Preview().SetViewerTarget(&viewer);
        core->Preview().SetPreviewTarget(&preview);
        core->LoadFolder(dir);
        QElapsedTimer t;
        t.start();
        // Pumps events for at most 5 ms at a time until loading is idle and no worker is busy, or
        // until 60 s have passed. Either way, the benchmarks then run.
        while ((core->LoadState() != lsIdle || core->Workers().BusyWorkerCount() != 0) && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    // Searches the view by name and returns a writable item. A missing name ends the program with
    // qFatal.
    TImageItem* Item(const QString& name)
    {
        for (const TImageItem* i : core->VisibleItems)
            if (i->Name == name)
                return TCoreTestHooks(*core).Writable(i);
        qFatal("missing %s", qPrintable(name));
    }
};

// The function-local static builds the world once, on first use, and shares it across all
// benchmarks.
TWorld& World()
{
    static TWorld w;
    return w;
}

void BM_ViewerJpegScaled(benchmark::State& state)
{
    TWorld& w = World();
    TImageItem* item = w.Item("big.jpg");
    // The threshold is set before each viewer benchmark. BM_ViewerCacheHit uses -1 and then leaves
    // it at 70.
    w.core->Preview().CacheDecodesSlowerThan(1 << 30);
    w.core->EnterViewerMode(&w.view);
    for (auto _ : state) {
        w.core->ViewerLoad(item, false);
        // Waiting for the load makes each iteration last until the picture is shown, not just
        // until the load is requested.
        w.core->Preview().WaitLoaded();
        benchmark::DoNotOptimize(w.viewer.bitmap.Bits());
    }
    w.core->LeaveViewerMode();
}
BENCHMARK(BM_ViewerJpegScaled)->Unit(benchmark::kMillisecond);

void BM_JpegFullDecode(benchmark::State& state)
{
    TWorld& w = World();
    for (auto _ : state) {
        // Decodes the whole file without the core, as the baseline for the scaled viewer path.
        auto b = LoadImageFile(w.dir + "big.jpg", ifJPEG);
        benchmark::DoNotOptimize(b.Ok());
    }
}
BENCHMARK(BM_JpegFullDecode)->Unit(benchmark::kMillisecond);

void BM_JpegScaledDecode(benchmark::State& state)
{
    TWorld& w = World();
    for (auto _ : state) {
        std::unique_ptr<TBitmap32> b;
        // The size 1440 x 1080 is 4000 x 3000 fitted to the screen's 1080-pixel height: the scale
        // is 1080 / 3000 = 0.36, and 4000 x 0.36 = 1440.
        int width = 1440, height = 1080;
        benchmark::DoNotOptimize(LoadJpegScaledFile(b, w.dir + "big.jpg", width, height, 4000, 3000, 85));
    }
}
BENCHMARK(BM_JpegScaledDecode)->Unit(benchmark::kMillisecond);

void BM_ViewerPngFull(benchmark::State& state)
{
    TWorld& w = World();
    TImageItem* item = w.Item("big.png");
    w.core->Preview().CacheDecodesSlowerThan(1 << 30);
    w.core->EnterViewerMode(&w.view);
    for (auto _ : state) {
        w.core->ViewerLoad(item, false);
        w.core->Preview().WaitLoaded();
    }
    w.core->LeaveViewerMode();
}
BENCHMARK(BM_ViewerPngFull)->Unit(benchmark::kMillisecond);

void BM_ViewerCacheHit(benchmark::State& state)
{
    TWorld& w = World();
    TImageItem* item = w.Item("big.png");
    w.core->EnterViewerMode(&w.view);
    w.core->Preview().CacheDecodesSlowerThan(-1);
    // The cache is emptied and one load is waited for before the loop, so every load inside the
    // loop finds the picture already there. The loop does not wait.
    w.core->MemCache->Clear();
    w.core->ViewerLoad(item, true);
    w.core->Preview().WaitLoaded();
    for (auto _ : state)
        w.core->ViewerLoad(item, true);
    w.core->Preview().CacheDecodesSlowerThan(70);
    w.core->LeaveViewerMode();
}
BENCHMARK(BM_ViewerCacheHit)->Unit(benchmark::kMillisecond);

void BM_PreviewJpegFitted(benchmark::State& state)
{
    TWorld& w = World();
    TImageItem* item = w.Item("big.jpg");
    // The selection is cleared first, then the focus mark is put on the JPEG's index in the view.
    // That picture is what PreviewLoad then loads.
    w.core->Selection().SelectIndex(-1, true, false);
    w.core->Selection().SetFocusMark(
        int(std::find(w.core->VisibleItems.begin(), w.core->VisibleItems.end(), item) - w.core->VisibleItems.begin()));
    for (auto _ : state) {
        // The memory cache is cleared on every iteration, so each preview load decodes again.
        w.core->MemCache->Clear();
        w.core->PreviewLoad(true);
        w.core->Preview().WaitLoaded();
    }
}
BENCHMARK(BM_PreviewJpegFitted)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The core is released while QGuiApplication still exists. Otherwise the static world would be
    // destroyed after main returns, after the application.
    World().core.reset();
    return 0;
}
