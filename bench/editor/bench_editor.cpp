// The editor's whole-image algorithms on a 6000 x 4000 photo-sized bitmap.
#include "ColorAdjustments.h"
#include "CropOverlayPainter.h"
#include "CropSelection.h"
#include "EditorHost.h"
#include "Form.Editor.h"
#include "GaussianBlur.h"
#include "ImageFiles.h"
#include "AutoLevels.h"
#include "UnsharpMask.h"
#include "ColorAdjustments.h"
#include "TBitmap32.h"
#include "ChannelHistogram.h"
#include "LevelsTool.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <thread>

#include <sys/resource.h>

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
// Threaded: the CPU column counts every thread of the process.
BENCHMARK(BM_UnsharpMask)
    ->Arg(40)
    ->Arg(100)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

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

// A photo-sized bitmap at another size (same texture).
TBitmap32 Sized(int W, int H)
{
    TBitmap32 b(W, H);
    uint32_t seed = 777;
    for (int y = 0; y < H; ++y) {
        TColor32* row = b.ScanLine(y);
        for (int x = 0; x < W; ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = Color32(uint8_t(x / 8 + (seed >> 29)), uint8_t(y / 5 + (seed >> 30)),
                             uint8_t((x + y) / 12 + (seed >> 28)));
        }
    }
    return b;
}

// The colour panel's preview after a slider release at 1920 x 1080, as the panel makes it: the
// view's rendering through brightness, contrast, gamma and the RGB offsets (range 0), and
// hue/lightness/saturation (range 1), into the view's bitmap.
void BM_ColorPreview1080p(benchmark::State& state)
{
    const TBitmap32 base = Sized(1920, 1080);
    TBitmap32 target(1920, 1080);
    TColorSettings settings{40, 30, 0.8f, 10, -5, 3, 0, 0, 0};
    if (state.range(0) == 1) {
        settings.Hue = 15;
        settings.Lightness = 10;
        settings.Saturation = 20;
    }
    for (auto _ : state) {
        ApplyColorSettings(base, target, settings);
        benchmark::DoNotOptimize(target.Bits());
    }
}
BENCHMARK(BM_ColorPreview1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The same preview made step by step: a copy, then each routine over the whole picture.
void BM_ColorPreviewStepwise1080p(benchmark::State& state)
{
    const TBitmap32 base = Sized(1920, 1080);
    TBitmap32 target(1920, 1080);
    for (auto _ : state) {
        std::copy_n(base.Bits(), size_t(1920) * 1080, target.Bits());
        AdjustBrightness(target, 40);
        AdjustContrast(target, 30);
        ApplyGamma(target, 0.8f);
        OffsetRGB(target, 10, -5, 3);
        if (state.range(0) == 1)
            AdjustHLS(target, target, 15, 10, 20);
        else
            AdjustSaturation(target, 0);
        benchmark::DoNotOptimize(target.Bits());
    }
}
BENCHMARK(BM_ColorPreviewStepwise1080p)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The levels dialog's preview after a change at 1920 x 1080: the tool maps the picture anew.
void BM_LevelsPreview1080p(benchmark::State& state)
{
    TgmLevelsTool tool(Sized(1920, 1080));
    tool.Levels.SetLowInput(0, 12);
    tool.Levels.SetGamma(0, 1.3);
    TBitmap32 preview;
    for (auto _ : state) {
        tool.Execute(preview, cfRed | cfGreen | cfBlue);
        benchmark::DoNotOptimize(preview.Bits());
    }
}
BENCHMARK(BM_LevelsPreview1080p)->Unit(benchmark::kMillisecond);

// The crop overlay repainted over a 4K view: darkened bands, frame and handles.
void BM_CropOverlay4K(benchmark::State& state)
{
    const TBitmap32 picture = Sized(3840, 2160);
    TBitmap32 buffer(3840, 2160);
    TCropSelection sel;
    sel.ImageOrigin = TPoint{0, 0};
    sel.Rect = TRect{700, 400, 3000, 1800};
    sel.ComputeZones();
    for (auto _ : state) {
        PaintCropOverlay(buffer, picture, picture.BoundsRect(), sel.Zones[0], 150, true, sel.Zones);
        benchmark::DoNotOptimize(buffer.Bits());
    }
}
BENCHMARK(BM_CropOverlay4K)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The crop overlay repainted over a 4K view as a drag moves the selection a few pixels at each
// step (the panel's painter: only what the move changed).
void BM_CropOverlayDrag4K(benchmark::State& state)
{
    const TBitmap32 picture = Sized(3840, 2160);
    TBitmap32 buffer(3840, 2160);
    TCropSelection sel;
    sel.ImageOrigin = TPoint{0, 0};
    TCropOverlayPainter painter;
    int step = 0;
    for (auto _ : state) {
        const int d = (step++ % 40) * 3;
        sel.Rect = TRect{700 + d, 400 + d / 2, 3000 + d, 1800 + d / 2};
        sel.ComputeZones();
        painter.Paint(buffer, picture, 1, picture.BoundsRect(), sel.Zones[0], 150, true, sel.Zones);
        benchmark::DoNotOptimize(buffer.Bits());
    }
}
BENCHMARK(BM_CropOverlayDrag4K)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// What the editor needs of a program: nothing here but the file to open.
class TBenchHost : public IEditorHost {
public:
    std::optional<TEditItem> FocusedItem() override { return std::nullopt; }
    void MoveFocus(int, bool) override {}
    void FocusEnd(bool) override {}
    int Columns() override { return 1; }
    int PageStep() override { return 1; }
    void DeleteSelection() override {}
    TStatus FileSaved(const QString&, uint8_t, int, int) override { return {}; }
    std::vector<TQuickSaveFolder> QuickSaveFolders() override { return {}; }
    bool TabletEnlarge() override { return false; }
    QString ProgramDir() override { return {}; }
    void EditorShown() override {}
    void EditorClosed() override {}
};

const QString& PhotoJpeg()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath("photo.jpg");
        if (!SaveJpegFile(Photo(), p, 92))
            std::abort();
        return p;
    }();
    return path;
}

// Opening a 6000 x 4000 JPEG in the editor: full decode, the working bitmap, the fitted view,
// until the picture is there. The counter gui_longest_ms is the longest the window's thread was
// held at once meanwhile (the open's call, then each turn of its event loop until the picture
// arrived): what the user feels as the window freezing.
void BM_EditorOpenJpeg6000x4000(benchmark::State& state)
{
    TBenchHost host;
    TFEditor editor(host);
    editor.resize(1600, 1000);
    editor.show();
    QCoreApplication::processEvents();
    const TEditItem item{PhotoJpeg(), 4};
    using TClock = std::chrono::steady_clock;
    double longest = 0;
    for (auto _ : state) {
        auto step = TClock::now();
        editor.LoadItem(&item);
        auto lap = [&] {
            const auto now = TClock::now();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(now - step).count());
            step = now;
        };
        lap();
        while (editor.Loading()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            lap();
            if (editor.Loading())
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            step = TClock::now();
        }
        benchmark::DoNotOptimize(editor.GetWorkingBitmap().Bits());
    }
    state.counters["gui_longest_ms"] = longest;
    if (editor.GetWorkingBitmap().Width() != 6000)
        state.SkipWithError("the JPEG did not open");
}
BENCHMARK(BM_EditorOpenJpeg6000x4000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The two halves of opening: the full decode, and the fitted rendering of the working bitmap.
void BM_DecodeJpeg6000x4000(benchmark::State& state)
{
    for (auto _ : state) {
        auto b = LoadImageFile(PhotoJpeg(), 4);
        benchmark::DoNotOptimize(b.Ok());
    }
}
BENCHMARK(BM_DecodeJpeg6000x4000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The full decode into the same bitmap each time, as the editor reuses its working bitmap's memory.
void BM_DecodeJpegReused6000x4000(benchmark::State& state)
{
    auto b = std::make_unique<TBitmap32>();
    for (auto _ : state) {
        auto loaded = LoadImageFile(PhotoJpeg(), 4, std::move(b));
        b = loaded.Ok() ? std::move(loaded).Value() : std::make_unique<TBitmap32>();
        benchmark::DoNotOptimize(b.get());
    }
}
BENCHMARK(BM_DecodeJpegReused6000x4000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderFitted6000x4000(benchmark::State& state)
{
    TBitmap32 src = Photo();
    SetBitmapResampler(&src, 2);
    TBitmap32 view(1500, 1000);
    for (auto _ : state) {
        view.Draw(view.BoundsRect(), src.BoundsRect(), src);
        benchmark::DoNotOptimize(view.Bits());
    }
}
BENCHMARK(BM_RenderFitted6000x4000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One eighth of the fitted rendering: what a band of a banded rendering costs.
void BM_RenderFittedBand6000x4000(benchmark::State& state)
{
    TBitmap32 src = Photo();
    SetBitmapResampler(&src, 2);
    TBitmap32 band(1500, 125);
    for (auto _ : state) {
        band.Draw(TRect{0, -500, 1500, 500}, src.BoundsRect(), src);
        benchmark::DoNotOptimize(band.Bits());
    }
}
BENCHMARK(BM_RenderFittedBand6000x4000)->Unit(benchmark::kMillisecond)->UseRealTime();

// djpeg's full decode of the same file, for comparison (the process start included); the counter
// djpeg_cpu_ms is the CPU time djpeg itself took per run.
void BM_DjpegFullDecode6000x4000(benchmark::State& state)
{
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    if (djpeg.isEmpty()) {
        state.SkipWithError("djpeg is not installed (libjpeg-turbo-progs)");
        return;
    }
    auto childCpu = [] {
        rusage u{};
        getrusage(RUSAGE_CHILDREN, &u);
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    };
    const double before = childCpu();
    for (auto _ : state) {
        QProcess p;
        p.start(djpeg, {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), PhotoJpeg()});
        p.waitForFinished(-1);
        if (p.exitCode() != 0)
            state.SkipWithError("djpeg failed");
    }
    state.counters["djpeg_cpu_ms"] = (childCpu() - before) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
BENCHMARK(BM_DjpegFullDecode6000x4000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitJpegSupport();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
