// Grid benchmarks: painting every cell of a full 1920x1080 grid from thumbnails in memory (the
// cell painter alone, and a whole RepaintThumbs through a real core), sorting 50,000 items in
// each mode, and ApplyCustomOrder for 10,000 items against a 10,000-line order file.
#include "TIniFile.h"
#include "vdCustomSort.h"
#include "vdImageItem.h"
#include "vdSortCompare.h"
#include "vdThumbPainter.h"
#include "vdThumbStyles.h"
#include "vdVireldo.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// The seed makes the items the same on every run. Fields are drawn over ranges: SortKey -1 to 998,
// Rating and Color 0 to 5, and about one item in five Tagged. Thumbnails are 152 wide and 100 to
// 114 high, with alpha FF on every pixel.
std::vector<std::unique_ptr<TImageItem>> MakeItems(int count, unsigned seed, bool thumbnails)
{
    std::mt19937 rng(seed);
    std::vector<std::unique_ptr<TImageItem>> items;
    items.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        auto it = std::make_unique<TImageItem>();
        it->ImageID = int(rng() % 100000) + 1;
        it->Name = QStringLiteral("IMG_%1_%2.jpg").arg(rng() % 100000).arg(i);
        it->FileName = QStringLiteral("/home/user/Pictures/set%1/").arg(rng() % 20) + it->Name;
        it->Size = int64_t(rng() % 20'000'000);
        it->Format = uint8_t(rng() % 8);
        it->Created = 40000.0 + double(rng() % 5000000) / 1000.0;
        it->Modified = 40000.0 + double(rng() % 5000000) / 1000.0;
        it->Width = int(rng() % 6000);
        it->Height = int(rng() % 4000);
        it->Rating = uint8_t(rng() % 6);
        it->Color = uint8_t(rng() % 6);
        // Only 2000 distinct values are possible, so a hash sort of 50,000 items meets many ties.
        it->Hash = int64_t(rng() % 2000) * 0x9E3779B97F4A7C15LL;
        it->SortKey = int(rng() % 1000) - 1;
        it->Tagged = rng() % 5 == 0;
        it->HasCategories = rng() % 2 == 0;
        // Only the paint benchmarks ask for thumbnails; the sort benchmarks skip that allocation.
        if (thumbnails) {
            it->Thumbnail = std::make_unique<TBitmap32>(152, 100 + int(rng() % 15));
            TColor32* p = it->Thumbnail->Bits();
            for (int k = 0; k < it->Thumbnail->Width() * it->Thumbnail->Height(); ++k)
                p[k] = 0xFF000000u | (rng() & 0xFFFFFFu);
        }
        items.push_back(std::move(it));
    }
    return items;
}

void BM_PaintFullGrid(benchmark::State& state)
{
    const int captionStyle = int(state.range(0));
    TThumbStyles styles;
    TIniFile ini;
    // The default styles text is read through an in-memory ini, so no settings file is needed.
    ini.SetText(DefaultThumbStylesText());
    ReadThumbStyles([&ini](const QString& s, const QString& k) { return ini.ReadString(s, k, QString()); }, styles);

    TBitmap32 icons;
    QImage strip(QStringLiteral(VIRELDO_SOURCE_DIR "/resources/icons.png"));
    // Converted to ARGB32 so that each row copies as width times 4 bytes into the bitmap.
    strip = strip.convertToFormat(QImage::Format_ARGB32);
    icons.SetSize(strip.width(), strip.height());
    for (int y = 0; y < strip.height(); ++y)
        std::memcpy(icons.ScanLine(y), strip.constScanLine(y), size_t(strip.width()) * 4);

    TCellPaintContext ctx;
    ctx.Styles = &styles;
    ctx.Icons = &icons;
    ctx.Font = MakeCaptionFont(styles);
    ctx.CaptionHeight = MeasureCaptionHeight(ctx.Font);
    ctx.CaptionStyle = captionStyle;
    ctx.ShowMarkBoxes = true;

    // The items number exactly VisibleCells, so every visible cell has its own item.
    const TGridLayout layout = ComputeGridLayout(1920, 1080, 160, 140, ctx.CaptionHeight);
    auto items = MakeItems(layout.VisibleCells, 1, true);
    TBitmap32 pane(1920, 1080);
    TBitmap32 cell(layout.CellWidth, layout.CellHeight);
    // One cell bitmap is reused for every cell. Cell 3 is focused, every seventh cell is selected,
    // and cell 5 is hovered on part 6, so the painter's focused, selected and hover paths all run
    // in each pass.
    for (auto _ : state) {
        pane.Clear(styles.ThumbsBackground);
        for (int i = 0; i < layout.VisibleCells; ++i) {
            TImageItem& it = *items[size_t(i)];
            ctx.Focused = i == 3;
            ctx.Selected = i % 7 == 0;
            ctx.HoverPart = i == 5 ? 6 : 0;
            PaintThumbCell(it, cell, false, true, ctx);
            // Cells run row by row: with 12 columns, for example, i = 13 lands at column 1, row 1.
            const TPoint o = CellOrigin(i % layout.Columns, i / layout.Columns, layout);
            pane.Draw(o.X, o.Y, cell);
        }
        benchmark::DoNotOptimize(pane.Bits());
    }
    state.counters["cells"] = layout.VisibleCells;
}
BENCHMARK(BM_PaintFullGrid)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A whole repaint of a 1920x1080 pane through the core: layout, every visible cell, the pane's
// refresh. Arg: 0 = one item focused and a few selected, 1 = every item selected.
void BM_CoreRepaintThumbs(benchmark::State& state)
{
    // The core is given a throwaway exe and data folder holding the icon strip and a settings file
    // limited to one scan thread.
    QTemporaryDir tmp;
    const QString exe = tmp.filePath("exe") + "/";
    const QString data = exe + "data/";
    QDir().mkpath(data);
    QFile::copy(QStringLiteral(VIRELDO_SOURCE_DIR "/resources/icons.png"), data + "icons.png");
    {
        QFile ini(data + "Vireldo.ini");
        if (!ini.open(QIODevice::WriteOnly))
            return state.SkipWithError("cannot write the settings file");
        ini.write("[System]\nMaxScanThreads=1\n");
    }
    TVireldo core;
    core.Files().SetDataFolder(data);
    // A failed Init ends the whole run through qFatal rather than skipping the benchmark.
    if (TStatus st = core.Init(exe, nullptr, QString(), exe); !st)
        qFatal("%s", qPrintable(st.Error().FullText()));
    auto items = MakeItems(200, 5, true);
    for (auto& it : items) {
        it->ImageID = 0; // in memory only: nothing to read from the store
        core.ViewItems().AddItem(std::move(it));
    }
    core.ViewItems().RenumberItems();
    TBitmap32 pane(1920, 1080);
    int refreshes = 0;
    // The refresh callback only counts calls; the count is reported as a counter.
    core.Grid().SetThumbPane(&pane, [&] { ++refreshes; });
    core.Grid().SetShowMarkBoxes(true);
    core.Selection().SelectIndex(3, true, false);
    // The selection starts from the item selected at index 3 and then gets every seventh visible
    // item, or every visible item with Arg 1.
    std::vector<const TImageItem*> selection = core.Selection().Items().Copy();
    for (size_t i = 0; i < core.VisibleItems.size(); ++i)
        if (state.range(0) == 1 || i % 7 == 0)
            selection.push_back(core.VisibleItems[i]);
    core.Selection().SetSelection(selection);
    core.Selection().SetHover(core.VisibleItems[5], 6);
    // One repaint before the timed loop, so the loop measures repeated repaints only.
    core.Grid().RepaintThumbs();
    for (auto _ : state) {
        core.Grid().RepaintThumbs();
        benchmark::DoNotOptimize(pane.Bits());
    }
    state.counters["cells"] = core.Grid().Layout().VisibleCells();
    state.counters["refreshes"] = refreshes;
}
BENCHMARK(BM_CoreRepaintThumbs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Sort50k(benchmark::State& state)
{
    const int mode = int(state.range(0));
    auto own = MakeItems(50000, 2, false);
    std::vector<TImageItem*> base;
    for (auto& it : own)
        base.push_back(it.get());
    std::vector<TImageItem*> items;
    for (auto _ : state) {
        // The unsorted order is restored outside the timing, so each timed sort starts from the
        // same input instead of from the last sort's output.
        state.PauseTiming();
        items = base;
        state.ResumeTiming();
        SortItems(items, mode, false);
        benchmark::DoNotOptimize(items.data());
    }
}
BENCHMARK(BM_Sort50k)->DenseRange(1, 17)->Unit(benchmark::kMillisecond);

void BM_ApplyCustomOrder10k(benchmark::State& state)
{
    auto own = MakeItems(10000, 3, false);
    std::vector<TImageItem*> items;
    TCustomSortType order;
    // The header stays the first line, and the shuffle starts at begin() + 1 so it never moves.
    order.Names.append(TCustomSortType::XnViewHeader);
    for (auto& it : own) {
        items.push_back(it.get());
        order.Names.append(it->Name.toUpper());
    }
    std::shuffle(order.Names.begin() + 1, order.Names.end(), std::mt19937(4));
    // Marks the order as loaded before ApplyCustomOrder is given it.
    order.Loaded = true;
    for (auto _ : state) {
        ApplyCustomOrder(order, items);
        benchmark::DoNotOptimize(items.front()->SortKey);
    }
}
BENCHMARK(BM_ApplyCustomOrder10k)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform is used unless QT_QPA_PLATFORM is already set, so the run needs no
    // display. The QGuiApplication then lives through every benchmark.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
