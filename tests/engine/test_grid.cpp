// The grid painted through the core: layout, cells at probe pixels, hit rectangles, stored
// thumbnails read in steps after the repaint, and repaint requests during a repaint.
#include "test_grid_fixture.h"
#include "vdCoreTestHooks.h"
#include "vdThumbWorkers.h"
#include "CatalogueTestAccess.h"

namespace {

// The cell's own background at a point of its thumbnail area that no picture covers.
TColor32 CellBackground(const TBitmap32& pane, const TVireldo& core, int column, int row)
{
    return pane.Pixel(column * core.Grid().Layout().CellWidth() + 2, row * core.Grid().Layout().CellHeight() + 2);
}

} // namespace

TEST(Grid, PaintsTheCellsOfALoadedViewWithTheirStylesAndHitRectangles)
{
    GridFixture f;
    f.MakeGrid(481, 420);
    f.LoadSolids("solid", 5);
    auto& v = f.core->VisibleItems;
    // Item 1 selected, item 0 focused (and selected), the others new and unselected.
    f.core->Selection().SelectIndex(1, true, false);
    f.core->Selection().MouseDown(TMouseButton::Left, ssCtrl, f.CellPoint(0).x(), f.CellPoint(0).y());
    ASSERT_EQ(f.core->Selection().Focused(), v[0]);
    ASSERT_EQ(f.SelectedIndexes(), (std::vector<int>{0, 1}));
    f.infos.clear();
    f.core->Grid().ForgetPaneSize(); // as for a new pane size
    f.refreshes = 0;
    f.core->Grid().RepaintThumbs();

    EXPECT_EQ(f.core->Grid().Layout().Columns(), 3);
    EXPECT_EQ(f.core->Grid().Layout().CellWidth(), 160);
    const int rowStep = f.core->Thumbnail.Height + f.core->Grid().Layout().CaptionHeight() - 4;
    EXPECT_EQ(f.core->Grid().Layout().Rows(), 419 / rowStep);
    EXPECT_EQ(f.core->Grid().Layout().CellHeight(), 419 / f.core->Grid().Layout().Rows());
    EXPECT_EQ(f.core->Grid().Layout().VisibleCells(),
              f.core->Grid().Layout().Columns() * f.core->Grid().Layout().Rows());
    EXPECT_EQ(f.InfoCount(TInfoKind::Layout), 1);
    EXPECT_EQ(f.refreshes, 1);

    const TThumbStyles& st = f.core->Grid().Styles();
    EXPECT_EQ(CellBackground(f.pane, *f.core, 0, 0), st.Styles[tsActive].ColorBackground);
    EXPECT_EQ(CellBackground(f.pane, *f.core, 1, 0), st.Styles[tsSelected].ColorBackground);
    EXPECT_EQ(CellBackground(f.pane, *f.core, 2, 0), st.NewBackground);
    EXPECT_EQ(CellBackground(f.pane, *f.core, 1, 1), st.NewBackground);
    // Past the last item the pane shows the grid background.
    EXPECT_EQ(CellBackground(f.pane, *f.core, 2, 1), f.core->Viewer.ThumbsBackground);

    const int W = f.core->Grid().Layout().CellWidth(), H = f.core->Grid().Layout().CellHeight();
    for (int i = 0; i < 5; ++i) {
        const TImageItem& it = *v[size_t(i)];
        EXPECT_EQ(it.Column, i % 3);
        EXPECT_EQ(it.Row, i / 3);
        ASSERT_TRUE(it.HasThumbnail());
        const int w = it.Thumbnail->Width(), h = it.Thumbnail->Height();
        const TRect image{W / 2 - w / 2, (H - 26) / 2 - h / 2 + 4, W / 2 - w / 2 + w, (H - 26) / 2 - h / 2 + 4 + h};
        EXPECT_EQ(it.ImageRect, image) << i;
        EXPECT_EQ(it.CaptionRect, (TRect{0, H - f.core->Grid().Layout().CaptionHeight(), W, H}));
        // The picture's own colour in the middle of its rectangle.
        const int px = it.Column * W + (image.Left + image.Right) / 2;
        const int py = it.Row * H + (image.Top + image.Bottom) / 2;
        EXPECT_EQ(f.pane.Pixel(px, py), GridFixture::SolidColor(i)) << i;
        // Hit parts through the pane coordinates.
        EXPECT_EQ(f.core->Grid().CellIndexAt(px, py), i);
        EXPECT_EQ(f.core->Grid().HitPart(&it, px, py, true), hpImage);
        EXPECT_EQ(f.core->Grid().HitPart(&it, it.Column * W + 8, it.Row * H + H - 2, true), hpCaption);
        EXPECT_EQ(f.core->Grid().HitPart(&it, it.Column * W + 1, it.Row * H + 1, true), hpCell);
    }
    // Empty cell, beyond the columns, above the grid.
    EXPECT_EQ(f.core->Grid().CellIndexAt(2 * W + 5, H + 5), -1);
    EXPECT_EQ(f.core->Grid().CellIndexAt(3 * W + 1, 5), -1);
    EXPECT_EQ(f.core->Grid().CellIndexAt(-1, 5), -1);
}

TEST(Grid, LayoutOfThePaneAndItsEdgeCases)
{
    struct Case {
        int width, height;
        bool valid;
        int columns, cellWidth;
    } cases[] = {
        {481, 400, true, 3, 160}, {480, 400, true, 2, 238}, // 479 / 2 = 239, made even
        {161, 400, true, 1, 160}, {160, 400, false, 0, 0},  // narrower than one cell
        {481, 100, false, 0, 0},                            // lower than one cell
    };
    for (const Case& c : cases) {
        GridFixture f;
        f.MakeGrid(c.width, c.height);
        f.AddItems(4);
        f.infos.clear();
        f.refreshes = 0;
        f.core->Grid().RepaintThumbs();
        if (c.valid) {
            EXPECT_EQ(f.core->Grid().Layout().Columns(), c.columns) << c.width;
            EXPECT_EQ(f.core->Grid().Layout().CellWidth(), c.cellWidth) << c.width;
            EXPECT_EQ(f.refreshes, 1);
            EXPECT_EQ(f.InfoCount(TInfoKind::Layout), 1);
        } else {
            // Nothing is painted and nothing reported.
            EXPECT_LT(f.core->Grid().Layout().Columns() * f.core->Grid().Layout().Rows(), 1)
                << c.width << "x" << c.height;
            EXPECT_EQ(f.refreshes, 0);
            EXPECT_TRUE(f.infos.empty());
            for (const TImageItem* i : f.core->VisibleItems)
                EXPECT_TRUE(i->ImageRect.IsEmpty() && i->CaptionRect.IsEmpty());
        }
    }
}

TEST(Grid, TopRowIsClampedToTheListAndReported)
{
    GridFixture f;
    f.MakeGrid(481, 400);
    f.AddItems(10);
    f.core->Grid().RepaintThumbs(); // measures the caption
    const int rowStep = f.core->Thumbnail.Height + f.core->Grid().Layout().CaptionHeight() - 4;
    f.pane.SetSize(481, 2 * rowStep + 1 + 3);
    f.core->Grid().RepaintThumbs();
    ASSERT_EQ(f.core->Grid().Layout().Columns(), 3);
    ASSERT_EQ(f.core->Grid().Layout().Rows(), 2);
    f.infos.clear();
    f.core->SetTopRow(3);
    f.core->Grid().RepaintThumbs();
    EXPECT_EQ(f.core->Grid().TopRow(), 2); // 4 rows in all, 2 shown
    EXPECT_EQ(f.infos, (std::vector<std::pair<TInfoKind, int>>{{TInfoKind::TopRow, 2}}));
    // Row 2 starts with item 6; item 9 sits alone on the last row.
    EXPECT_EQ(f.core->VisibleItems[6]->Row, 0);
    EXPECT_EQ(f.core->VisibleItems[9]->Row, 1);
    EXPECT_EQ(f.core->Grid().CellIndexAt(5, 5), 6);
    EXPECT_EQ(f.core->Grid().CellIndexAt(f.core->Grid().Layout().CellWidth() + 5, f.core->Grid().Layout().CellHeight() + 5),
              -1);
}

TEST(Grid, StoredThumbnailsAreReadInStepsAfterTheRepaintAndOnlyForShownCells)
{
    GridFixture f;
    f.MakeGrid(481, 330); // 3 x 2 cells
    const QString dir = f.LoadSolids("lazy", 14);
    // Load another folder and back with no pane: the items now come from the catalogue without
    // thumbnails.
    f.DetachPane();
    f.core->LoadFolder(f.Folder("elsewhere"));
    ASSERT_TRUE(f.WaitIdle());
    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    f.AttachPane();
    auto& v = f.core->VisibleItems;
    ASSERT_EQ(v.size(), 14u);
    for (const TImageItem* i : v)
        ASSERT_FALSE(i->HasThumbnail());

    // Each refresh of the pane may show at most one step's worth of newly read thumbnails, and
    // no read ever happens while a repaint runs.
    auto withThumbs = [&] {
        return int(std::count_if(v.begin(), v.end(), [](const TImageItem* i) { return i->HasThumbnail(); }));
    };
    int last = 0;
    int maxStep = 0;
    int depth = 0;
    int nested = 0;
    bool reentered = false;
    f.onRefresh = [&] {
        // The pane is shown from inside a repaint (or a read step's cell repaint); asking for a
        // repaint there must not start one inside it.
        EXPECT_TRUE(f.core->Grid().Painting());
        reentered = reentered || depth > 0;
        ++depth;
        const int now = withThumbs();
        maxStep = std::max(maxStep, now - last);
        last = now;
        if (nested < 2) {
            ++nested;
            f.core->Grid().Redraw();
        }
        --depth;
    };
    f.core->Grid().RepaintThumbs();
    const int shown = f.core->Grid().Layout().VisibleCells();
    ASSERT_GT(shown, 0);
    ASSERT_LT(shown, 14);
    EXPECT_EQ(withThumbs(), 0); // nothing was read by the repaint itself
    EXPECT_EQ(f.core->Grid().PendingThumbReads(), shown);

    QElapsedTimer t;
    t.start();
    while (f.core->Grid().PendingThumbReads() > 0 && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.core->Grid().PendingThumbReads(), 0);
    EXPECT_EQ(withThumbs(), shown);
    EXPECT_LE(maxStep, TThumbGrid::kThumbReadSlice);
    EXPECT_FALSE(reentered);
    EXPECT_EQ(nested, 2);
    EXPECT_EQ(f.core->LoadState(), lsIdle);
    // The cells now show the pictures.
    for (int i = 0; i < shown; ++i) {
        const TImageItem& it = *v[size_t(i)];
        ASSERT_TRUE(it.HasThumbnail());
        EXPECT_FALSE(it.NeedsThumb);
        const QPoint p(it.Column * f.core->Grid().Layout().CellWidth() + (it.ImageRect.Left + it.ImageRect.Right) / 2,
                       it.Row * f.core->Grid().Layout().CellHeight() + (it.ImageRect.Top + it.ImageRect.Bottom) / 2);
        // Stored as JPEG: close to the colour, not exact.
        const TColor32 c = f.pane.Pixel(p.x(), p.y());
        const TColor32 want = GridFixture::SolidColor(i);
        EXPECT_NEAR(RedComponent(c), RedComponent(want), 6) << i;
        EXPECT_NEAR(GreenComponent(c), GreenComponent(want), 6) << i;
    }
    // Scrolling down reads the cells that come into view, and only those.
    f.core->SetTopRow(10);
    f.core->Grid().RepaintThumbs();
    const int first = f.core->Grid().TopRow() * f.core->Grid().Layout().Columns();
    ASSERT_GT(first, shown);
    EXPECT_GT(f.core->Grid().PendingThumbReads(), 0);
    t.restart();
    while (f.core->Grid().PendingThumbReads() > 0 && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (int i = 0; i < 14; ++i) {
        const bool onScreen = i < shown || (i >= first && i < first + f.core->Grid().Layout().VisibleCells());
        EXPECT_EQ(v[size_t(i)]->HasThumbnail(), onScreen) << i;
    }
}

TEST(Grid, AStoredThumbnailThatCannotBeReadAsksForANewOne)
{
    GridFixture f;
    f.MakeGrid(481, 300);
    const QString dir = f.LoadSolids("broken", 2);
    f.DetachPane();
    f.core->LoadFolder(f.Folder("other"));
    ASSERT_TRUE(f.WaitIdle());
    // One stored thumbnail is damaged.
    ThumbsDB(*f.core->Db).Exec("UPDATE Datas SET Data = x'00010203' WHERE ImageID = (SELECT MIN(ImageID) FROM Datas)");
    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    f.AttachPane();
    f.core->Grid().RepaintThumbs();
    // The read step finds the damage; the workers make the thumbnail again from the file.
    QElapsedTimer t;
    t.start();
    auto done = [&] {
        return std::all_of(f.core->VisibleItems.begin(), f.core->VisibleItems.end(),
                           [](const TImageItem* i) { return i->HasThumbnail(); });
    };
    while (!done() && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(done());
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(f.core->VisibleItems.size(), 2u);
    for (const TImageItem* i : f.core->VisibleItems)
        EXPECT_FALSE(i->RegenerateRequested);
}

TEST(Grid, ARepaintAskedForDuringARepaintIsNotLost)
{
    GridFixture f;
    f.MakeGrid(481, 300);
    f.AddItems(3);
    f.core->Grid().RepaintThumbs();
    const TImageItem* item = f.core->VisibleItems[1];
    ASSERT_FALSE(item->Tagged);
    // The pane asks for a repaint while it is being shown (as a paint box does after a resize),
    // after the item changed.
    bool asked = false;
    f.onRefresh = [&] {
        if (asked)
            return;
        asked = true;
        EXPECT_TRUE(f.core->Grid().Painting());
        TCoreTestHooks(*f.core).Writable(item)->Tagged = true;
        f.core->Grid().Redraw();
    };
    f.refreshes = 0;
    f.core->Grid().RepaintThumbs();
    EXPECT_EQ(f.refreshes, 2);
    EXPECT_FALSE(f.core->Grid().Painting());
    EXPECT_EQ(CellBackground(f.pane, *f.core, 1, 0), f.core->Grid().Styles().Styles[tsTagged].ColorBackground);
    EXPECT_FALSE(item->TagBoxRect.IsEmpty());

    // A pane that asks at every showing does not hang the repaint: the rest runs from the loop.
    f.onRefresh = [&] { f.core->Grid().Redraw(); };
    f.refreshes = 0;
    f.core->Grid().RepaintThumbs();
    EXPECT_GE(f.refreshes, 2);
    EXPECT_LE(f.refreshes, 4);
    f.onRefresh = nullptr;
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.core->Grid().Painting());
}

TEST(Grid, SkipNextRepaintSwallowsOneRequest)
{
    GridFixture f;
    f.MakeGrid(481, 300);
    f.AddItems(2);
    // The selection handler's window repaints the grid itself: the first request it makes is
    // swallowed, the next one paints.
    int first = -1, second = -1;
    bool skipping = false;
    f.core->Events().OnSelectionChanged = [&] {
        skipping = f.core->Grid().SkipNextRepaint();
        f.refreshes = 0;
        f.core->Grid().Redraw();
        first = f.refreshes;
        f.core->Grid().Redraw();
        second = f.refreshes;
    };
    f.core->Selection().SelectIndex(1, true, false);
    EXPECT_TRUE(skipping);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(f.core->Grid().SkipNextRepaint());
    // Outside the handler nothing is swallowed.
    f.core->Events().OnSelectionChanged = nullptr;
    f.refreshes = 0;
    f.core->Grid().Redraw();
    EXPECT_EQ(f.refreshes, 1);
}

TEST(Grid, IconStripComesFromTheDataFolderOrTheBuiltInCopy)
{
    GridFixture f;
    f.Make(1);
    // The built-in strip (14 icons of 16 pixels) is there when the program links the resources;
    // without it a missing file leaves the strip empty.
    const bool builtIn = QFile::exists(":/icons.png");
    EXPECT_EQ(f.core->Grid().LoadIcons(f.dataDir + "icons.png"), builtIn);
    EXPECT_EQ(f.core->Grid().Icons().Height(), builtIn ? 16 : 0);
    EXPECT_EQ(f.core->Grid().Icons().Width(), builtIn ? 14 * 16 : 0);
    // A strip of the user's own.
    GridFixture::MakeSolid(f.dataDir + "icons.png", 14 * 20, 20, Color32(1, 2, 3));
    ASSERT_TRUE(f.core->Grid().LoadIcons(f.dataDir + "icons.png"));
    EXPECT_EQ(f.core->Grid().Icons().Height(), 20);
    EXPECT_EQ(f.core->Grid().Icons().Pixel(5, 5), Color32(1, 2, 3));
    EXPECT_EQ(f.core->Grid().Icons().DrawMode, TDrawMode::dmBlend);
    // A damaged file falls back to the built-in strip (or none).
    MakeBytes(f.dataDir + "icons.png", 300, 'q');
    EXPECT_EQ(f.core->Grid().LoadIcons(f.dataDir + "icons.png"), builtIn);
    EXPECT_EQ(f.core->Grid().Icons().Height(), builtIn ? 16 : 0);
}

TEST(Grid, ReloadingTheStylesTakesTheirBackgroundAndMeasuresTheCaptionAgain)
{
    GridFixture f;
    f.MakeGrid(481, 300);
    f.AddItems(1);
    f.core->Grid().RepaintThumbs();
    const int before = f.core->Grid().Layout().CaptionHeight();
    QFile ini(f.dataDir + "styles2.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Main]\nColorBackground=$FF102030\n[Font]\nName=DejaVu Sans\nSize=20\n");
    ini.close();
    f.core->Grid().ReloadThumbStyles(f.dataDir + "styles2.ini");
    EXPECT_EQ(f.core->Viewer.ThumbsBackground, 0xFF102030u);
    EXPECT_TRUE(f.core->Grid().Layout().CaptionHeightStale());
    f.core->Grid().RepaintThumbs();
    EXPECT_GT(f.core->Grid().Layout().CaptionHeight(), before);
    EXPECT_EQ(f.pane.Pixel(480, 299), 0xFF102030u);
}

// Thumbnails that come from the workers paint nothing themselves: a result marks its cell when it
// is on screen and asks the pane for one frame, which paints only the marked cells; results for
// cells off screen ask for nothing.
TEST(Grid, ResultsMarkTheirCellsAndAskThePaneForOneFrame)
{
    GridFixture f;
    f.MakeGrid(481, 330); // 3 x 2 cells
    int frames = 0;
    f.core->Grid().SetThumbPane(
        &f.pane, [&] { ++f.refreshes; }, [&] { ++frames; });
    struct TAtResult {
        int Frames, Refreshes, Changed;
        bool Whole;
    };
    std::vector<TAtResult> seen;
    std::function<void()> atLast;
    f.core->Events().OnScanProgress = [&] {
        seen.push_back({frames, f.refreshes, f.core->Grid().ChangedCellCount(), f.core->Grid().WholeGridChanged()});
        if (f.core->Workers().PendingCount() == 0 && atLast)
            atLast();
    };

    // A first load: the grid has room, so the growing view asks for one frame of the whole grid.
    const QString dir = f.Folder("frames");
    for (int i = 0; i < 14; ++i)
        GridFixture::MakeSolid(dir + QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0')), 300, 200,
                               GridFixture::SolidColor(i));
    f.core->LoadFolder(dir);
    f.refreshes = 0;
    ASSERT_TRUE(f.WaitIdle());
    ASSERT_EQ(seen.size(), 14u);
    for (const TAtResult& s : seen) {
        EXPECT_EQ(s.Refreshes, 0);
        EXPECT_EQ(s.Frames, 1);
        EXPECT_TRUE(s.Whole);
    }
    ASSERT_EQ(f.core->Grid().Layout().VisibleCells(), 6);
    // The window serves the frame it was asked for.
    f.core->Grid().PaintChangedCells();
    EXPECT_FALSE(f.core->Grid().WholeGridChanged());
    auto& v = f.core->VisibleItems;
    const auto regenerate = [&](int from, int to) {
        seen.clear();
        frames = 0;
        f.refreshes = 0;
        for (int i = from; i < to; ++i)
            f.core->Workers().RequestRegenerate(v[size_t(i)]);
        f.core->Workers().QueueRegenerations();
        ASSERT_TRUE(f.WaitIdle());
        ASSERT_EQ(int(seen.size()), to - from);
    };

    // Off screen: nothing is asked for.
    regenerate(8, 14);
    for (const TAtResult& s : seen) {
        EXPECT_EQ(s.Frames, 0);
        EXPECT_EQ(s.Refreshes, 0);
        EXPECT_EQ(s.Changed, 0);
        EXPECT_FALSE(s.Whole);
    }

    // On screen: one frame for three cells, which paints those three into the buffer and leaves
    // the others as they were (item 3 changed too, but no result marked its cell).
    for (int i = 0; i < 4; ++i) {
        TCoreTestHooks(*f.core).Writable(v[size_t(i)])->Tagged = true;
        TCoreTestHooks(*f.core).Writable(v[size_t(i)])->IsNew = false; // else the new files' background hides the tag's
    }
    const TBitmap32 before = f.pane;
    int differing = -1;
    atLast = [&] {
        f.core->Grid().PaintChangedCells();
        differing = 0;
        for (int y = 0; y < f.pane.Height(); ++y)
            for (int x = 0; x < f.pane.Width(); ++x)
                differing += f.pane.Pixel(x, y) != before.Pixel(x, y) && f.core->Grid().CellIndexAt(x, y) >= 3;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(CellBackground(f.pane, *f.core, i % 3, i / 3) ==
                          f.core->Grid().Styles().Styles[tsTagged].ColorBackground,
                      i < 3)
                << i;
    };
    regenerate(0, 3);
    ASSERT_EQ(seen.size(), 3u);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].Refreshes, 0);
        EXPECT_EQ(seen[i].Frames, 1);
        EXPECT_EQ(seen[i].Changed, int(i) + 1);
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(f.core->Grid().ChangedCellCount(), 0);
}
