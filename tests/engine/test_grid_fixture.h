// A core with a pane buffer to paint into: pictures made in code, either loaded from a folder
// through the real folder load or added as items with thumbnails in memory.
#pragma once
#include "test_vireldo_fixture.h"

#include "vdThumbPainter.h"

#include <QFileInfo>
#include <QSet>

struct GridFixture : CoreFixture {
    TBitmap32 pane;
    int refreshes = 0;
    std::function<void()> onRefresh;
    std::vector<std::pair<TInfoKind, int>> infos; // OnInfoChanged (kind, value)

    ~GridFixture()
    {
        CheckSane();
        core.reset();
    }

    // A core with one worker and a pane of the given size.
    void MakeGrid(int width, int height)
    {
        // The project's icon strip as the user's own, so cells show their icons in every build.
        QFile::copy(QFileInfo(QStringLiteral(__FILE__)).absolutePath() + "/../../resources/icons.png",
                    dataDir + "icons.png");
        Make(1);
        EXPECT_FALSE(core->Grid().Icons().Empty());
        pane.SetSize(width, height);
        AttachPane();
        core->Events().OnInfoChanged = [this](TInfoKind kind, int value) { infos.emplace_back(kind, value); };
    }

    // The pane is the core's again (it paints into it and refreshes it).
    void AttachPane()
    {
        core->Grid().SetThumbPane(&pane, [this] {
            ++refreshes;
            if (onRefresh)
                onRefresh();
        });
    }

    // The core has no pane: it paints nothing.
    void DetachPane() { core->Grid().SetThumbPane(nullptr, nullptr); }

    // A picture of one colour.
    static void MakeSolid(const QString& path, int w, int h, TColor32 color)
    {
        TBitmap32 b(w, h);
        b.Clear(color);
        ASSERT_TRUE(SaveImageFile(&b, path)) << path.toStdString();
    }

    // Loads a folder of `count` solid pictures p00.png ... (colour i gives a distinct red); large
    // enough to pass the listing's 128-byte limit.
    QString LoadSolids(const QString& name, int count)
    {
        const int w = 300, h = 200;
        const QString dir = Folder(name);
        for (int i = 0; i < count; ++i)
            MakeSolid(dir + QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0')), w, h, SolidColor(i));
        core->LoadFolder(dir);
        EXPECT_TRUE(WaitIdle());
        EXPECT_EQ(int(core->VisibleItems.size()), count);
        return dir;
    }

    static TColor32 SolidColor(int i) { return Color32(uint8_t(20 + i * 9), uint8_t(200 - i * 5), 90, 255); }

    // Adds `count` items with small thumbnails in memory (not catalogued, not new), named
    // i0000.png ... in a folder that does not exist.
    void AddItems(int count, const QString& folder = QStringLiteral("/nonexistent/"))
    {
        for (int i = 0; i < count; ++i) {
            auto item = std::make_unique<TImageItem>();
            item->Name = QStringLiteral("i%1.png").arg(i, 4, 10, QLatin1Char('0'));
            item->FileName = folder + item->Name;
            item->Width = 40;
            item->Height = 30;
            item->Thumbnail = std::make_unique<TBitmap32>(40, 30);
            item->Thumbnail->Clear(SolidColor(i % 20));
            core->ViewItems().AddItem(std::move(item));
        }
        core->ViewItems().RenumberItems();
    }

    // The display indexes of the selection, ascending.
    std::vector<int> SelectedIndexes() const
    {
        std::vector<int> out;
        for (const TImageItem* s : core->Selection().Items()) {
            const auto it = std::find(core->VisibleItems.begin(), core->VisibleItems.end(), s);
            out.push_back(it == core->VisibleItems.end() ? -1 : int(it - core->VisibleItems.begin()));
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    int IndexOf(const TImageItem* item) const
    {
        const auto it = std::find(core->VisibleItems.begin(), core->VisibleItems.end(), item);
        return it == core->VisibleItems.end() ? -1 : int(it - core->VisibleItems.begin());
    }

    // A pane point inside the cell of visible index i (which must be on screen).
    QPoint CellPoint(int i, int dx = 5, int dy = 5) const
    {
        const int row = i / core->Grid().Layout().Columns() - core->Grid().TopRow();
        const int column = i % core->Grid().Layout().Columns();
        return QPoint(column * core->Grid().Layout().CellWidth() + dx, row * core->Grid().Layout().CellHeight() + dy);
    }

    int InfoCount(TInfoKind kind) const
    {
        return int(std::count_if(infos.begin(), infos.end(), [&](const auto& p) { return p.first == kind; }));
    }
};
