// Sorting through the core: the stored mode per folder, sort groups and their colours in the
// grid, the hash mode with hashes read from the store, and the custom order files.
#include "test_grid_fixture.h"
#include "vdCoreTestHooks.h"

#include "Blend32.h"
#include "vdViewSort.h"

#include <QTextStream>

namespace {

// Writes the bytes as given, so line endings and letter case in the order files are kept. A failed
// open stops only this helper through ASSERT_TRUE.
void WriteText(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A picture of 8 x 8 pixel blocks of random greys: different seeds give different hashes.
void MakeBlocks(const QString& path, uint32_t seed)
{
    // A 64 x 48 picture holds 8 x 6 blocks of 8 pixels each.
    TBitmap32 b(64, 48);
    uint32_t r = seed * 2654435761u + 7;
    for (int by = 0; by < 6; ++by)
        for (int bx = 0; bx < 8; ++bx) {
            // Each block takes the next generator step and uses its top byte as the grey. A seed
            // therefore always yields the same picture, which lets c.png match a.png by reusing
            // seed 7.
            r = r * 1103515245u + 12345u;
            const uint8_t g = uint8_t(r >> 24);
            b.FillRect(bx * 8, by * 8, bx * 8 + 8, by * 8 + 8, Color32(g, g, g, 255));
        }
    ASSERT_TRUE(SaveImageFile(&b, path));
}

QStringList Names(const GridFixture& f) { return f.VisibleNames(); }

} // namespace

TEST(Sorting, RatingGroupsThroughTheCoreWithTheModeStoredForTheFolder)
{
    GridFixture f;
    f.MakeGrid(961, 400);
    f.LoadSolids("rated", 6);
    auto& v = f.core->VisibleItems;
    // The six ratings hold two each of 0, 2 and 5. Sorting must give three groups of two, with the
    // first item of group g at position 2g.
    const uint8_t ratings[] = {5, 0, 2, 0, 5, 2};
    for (size_t i = 0; i < 6; ++i)
        TCoreTestHooks(*f.core).Writable(v[i])->Rating = ratings[i];
    f.infos.clear();
    // Setting the mode reports it once and stores it for the current folder, as the database read
    // below shows.
    f.core->Sorting().SetSortMode(smRating, true, true);
    EXPECT_EQ(f.InfoCount(TInfoKind::SortMode), 1);
    EXPECT_EQ(f.core->Db->GetFolderSortMode(f.core->Db->CurrentFolderID).Value(), smRating);
    f.core->Sorting().Sort();
    EXPECT_EQ(f.InfoCount(TInfoKind::Groups), 1);
    ASSERT_EQ(f.core->Sorting().Groups().size(), 3u);
    const char* captions[] = {"Rating: 0", "Rating: 2", "Rating: 5"};
    for (size_t g = 0; g < 3; ++g) {
        EXPECT_EQ(f.core->Sorting().Groups()[g]->Caption, captions[g]);
        EXPECT_EQ(f.core->Sorting().Groups()[g]->Count, 2);
        EXPECT_EQ(f.core->Sorting().Groups()[g]->FirstItem, v[g * 2]);
        EXPECT_EQ(v[g * 2]->GroupIndex, int(g));
        EXPECT_TRUE(v[g * 2]->FirstOfGroup);
        EXPECT_EQ(v[g * 2 + 1]->GroupIndex, int(g));
    }
    // Unrated first; ties by ImageID.
    EXPECT_EQ(v[0]->Rating, 0);
    EXPECT_LT(v[0]->ImageID, v[1]->ImageID);

    // Descending is stored negative and reverses the order, the ImageID ties too.
    f.core->Sorting().SetDescending(true);
    f.core->Sorting().SetSortMode(smRating, true, true);
    f.core->Sorting().Sort();
    EXPECT_EQ(f.core->Db->GetFolderSortMode(f.core->Db->CurrentFolderID).Value(), -smRating);
    EXPECT_EQ(f.core->Sorting().Groups()[0]->Caption, "Rating: 5");
    EXPECT_GT(v[0]->ImageID, v[1]->ImageID);

    // Coloured groups frame their cells.
    {
        // The settings are copied, changed and applied back; the block ends the copy's life.
        TCoreSettings settings = f.core->CoreSettings();
        settings.Viewer.ColorizeGroups = true;
        f.core->ApplySettings(settings);
    }
    f.core->Sorting().Sort();
    ASSERT_EQ(f.core->Sorting().Groups().size(), 3u);
    for (const auto& g : f.core->Sorting().Groups()) {
        EXPECT_EQ(AlphaComponent(g->Color), 255);
        EXPECT_EQ(g->FirstItem->GroupColor, g->Color);
    }
    EXPECT_NE(f.core->Sorting().Groups()[0]->Color, f.core->Sorting().Groups()[1]->Color);
    const TImageItem& first = *v[0];
    // The pixel two rows below the top of the first cell, at its horizontal middle, must be the
    // group colour, so the frame is drawn on the cell itself.
    EXPECT_EQ(f.pane.Pixel(first.Column * f.core->Grid().Layout().CellWidth() + f.core->Grid().Layout().CellWidth() / 2,
                           first.Row * f.core->Grid().Layout().CellHeight() + 2),
              first.GroupColor);

    // The stored mode comes back with the folder.
    const QString dir = f.core->OpenFolder().CurrentFolder();
    // The filename mode set here, with false as second argument, is not stored. Reloading the
    // folder brings back the stored rating mode and its direction.
    f.core->Sorting().SetDescending(false);
    f.core->Sorting().SetSortMode(smFilename, false, true);
    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(f.core->Sorting().SortMode(), smRating);
    EXPECT_TRUE(f.core->Sorting().Descending());
}

TEST(Sorting, GroupsNeverOutliveTheirItems)
{
    // Groups point at visible items, so every change that empties or clears the view must empty
    // them too. Both filtering out all items and Clear do so, and Clear also reports one Groups
    // change.
    GridFixture f;
    f.MakeGrid(961, 400);
    f.AddItems(4);
    auto& v = f.core->VisibleItems;
    TCoreTestHooks(*f.core).Writable(v[0])->Rating = 1;
    TCoreTestHooks(*f.core).Writable(v[1])->Rating = 2;
    f.core->Sorting().SetSortMode(smRating, false, true);
    f.core->Sorting().Sort();
    ASSERT_FALSE(f.core->Sorting().Groups().empty());
    // Every item filtered out: the view is empty and so are the groups.
    f.core->Filters().ApplyNameFilter("no such name");
    EXPECT_TRUE(f.core->VisibleItems.empty());
    EXPECT_TRUE(f.core->Sorting().Groups().empty());
    f.core->Filters().ApplyNameFilter("");
    ASSERT_FALSE(f.core->Sorting().Groups().empty());
    f.infos.clear();
    f.core->Clear();
    EXPECT_TRUE(f.core->Sorting().Groups().empty());
    EXPECT_EQ(f.InfoCount(TInfoKind::Groups), 1);
    // Modes 0 and 18 change nothing.
    f.infos.clear();
    // Out-of-range modes are ignored: the mode stays smRating and nothing is reported.
    f.core->Sorting().SetSortMode(0, true, true);
    f.core->Sorting().SetSortMode(18, true, true);
    EXPECT_EQ(f.core->Sorting().SortMode(), smRating);
    EXPECT_TRUE(f.infos.empty());
}

TEST(Sorting, HashModeReadsStoredHashesAndGroupsOnlyIdenticalPictures)
{
    GridFixture f;
    f.MakeGrid(961, 400);
    const QString dir = f.Folder("hashes");
    // Seeds 7, 8 and 9 give three different pictures. a.png and c.png share seed 7 and so must
    // share a hash.
    MakeBlocks(dir + "a.png", 7);
    MakeBlocks(dir + "b.png", 8);
    MakeBlocks(dir + "c.png", 7); // same picture as a.png
    MakeBlocks(dir + "d.png", 9);
    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    // Leaving and coming back reloads the folder from the catalogue. With the pane detached no
    // cell is painted, so every hash must still be 0.
    f.core->LoadFolder(f.Folder("away"));
    ASSERT_TRUE(f.WaitIdle());
    // Back from the catalogue, before any cell was painted: no hash is known yet.
    f.DetachPane();
    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    for (const TImageItem* i : f.core->VisibleItems)
        ASSERT_EQ(i->Hash, 0) << i->Name.toStdString();
    f.core->Sorting().SetSortMode(smHash, false, true);
    // Sorting by hash fills in every hash and groups only the identical pair. The result is a
    // single group of two, whose first item and the next visible item share a hash.
    f.core->Sorting().Sort();
    for (const TImageItem* i : f.core->VisibleItems)
        EXPECT_NE(i->Hash, 0) << i->Name.toStdString();
    ASSERT_EQ(f.core->Sorting().Groups().size(), 1u);
    const TSortGroup& g = *f.core->Sorting().Groups()[0];
    EXPECT_EQ(g.Count, 2);
    EXPECT_TRUE(g.Caption.startsWith("Identical: "));
    EXPECT_EQ(g.FirstItem->Hash, f.core->VisibleItems[size_t(f.IndexOf(g.FirstItem)) + 1]->Hash);
    QStringList pair{g.FirstItem->Name, f.core->VisibleItems[size_t(f.IndexOf(g.FirstItem)) + 1]->Name};
    // The names are sorted because either file of the pair may come first.
    pair.sort();
    EXPECT_EQ(pair, QStringList({"a.png", "c.png"}));
}

TEST(Sorting, CustomOrderFilesOfTheFolder)
{
    GridFixture f;
    f.MakeGrid(961, 400);
    const QString dir = f.Folder("custom");
    for (const char* n : {"a.png", "b.png", "c.png", "d.png"})
        MakeImage(dir + n, 30, 30, uint32_t(n[0]));
    // fssort.ini uses CRLF line ends and lists A.PNG in capitals, yet the expected order places
    // a.png there, so names match without regard to case. d.png is unlisted and comes first. The
    // .XnViewSort file starts with a header line and lists all four files.
    WriteText(dir + "fssort.ini", "c.png\r\nA.PNG\r\nb.png\r\n");
    WriteText(dir + ".XnViewSort", "XnView sort\nb.png\nd.png\nc.png\na.png\n");
    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_TRUE(f.core->Sorting().FsOrder().Loaded);
    EXPECT_EQ(f.core->Sorting().FsOrder().FileName, dir + "fssort.ini");
    EXPECT_TRUE(f.core->Sorting().XnViewOrder().Loaded);

    struct Case {
        int mode;
        bool descending;
        QStringList order;
    } cases[] = {
        {smCustomFs, false, {"d.png", "c.png", "a.png", "b.png"}}, // not listed: first
        {smCustomFs, true, {"d.png", "c.png", "a.png", "b.png"}},  // descending has no effect
        {smCustomXnView, false, {"b.png", "d.png", "c.png", "a.png"}},
        {smFilename, true, {"d.png", "c.png", "b.png", "a.png"}},
    };
    for (const Case& c : cases) {
        f.core->Sorting().SetDescending(c.descending);
        f.core->Sorting().SetSortMode(c.mode, true, true);
        f.core->Sorting().Sort();
        EXPECT_EQ(Names(f), c.order) << c.mode;
        // Custom modes build no groups; the filename mode may.
        EXPECT_TRUE(f.core->Sorting().Groups().empty() || c.mode == smFilename);
    }
    // The stored custom mode gives the file's order at the next load.
    f.core->Sorting().SetDescending(false);
    f.core->Sorting().SetSortMode(smCustomFs, true, true);
    f.core->LoadFolder(f.Folder("elsewhere"));
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_FALSE(f.core->Sorting().FsOrder().Loaded); // that folder has none
    f.core->Sorting().SetSortMode(smFilename, false, true);
    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(Names(f), QStringList({"d.png", "c.png", "a.png", "b.png"}));
}

TEST(Sorting, RenamesAndMovesAreCarriedIntoTheOrderFilesOfTheItemsFolder)
{
    GridFixture f;
    f.MakeGrid(961, 400);
    const QString dir = f.Folder("renames");
    WriteText(dir + "fssort.ini", "one.jpg\r\ntwo.jpg\r\n");
    WriteText(dir + ".XnViewSort", "XnView sort\r\ntwo.jpg\r\none.jpg\r\n");
    // A query view (no folder of its own) still edits the files of the item's folder.
    ASSERT_TRUE(f.core->Sorting().RenameCustomOrderEntry(dir, "one.jpg", "uno.jpg"));
    ASSERT_TRUE(f.core->Sorting().RenameCustomOrderEntry(dir, "two.jpg", ""));
    TCustomSortType fs;
    fs.FileName = dir + "fssort.ini";
    ASSERT_TRUE(fs.Load());
    EXPECT_EQ(fs.Names, QStringList({"uno.jpg"}));
    TCustomSortType xn;
    xn.FileName = dir + ".XnViewSort";
    ASSERT_TRUE(xn.Load());
    EXPECT_EQ(xn.Names, QStringList({"XnView sort", "uno.jpg"}));
}

TEST(Sorting, DateCreatedOrdersCataloguedItemsByTheirFilesTimes)
{
    GridFixture f;
    f.MakeGrid(961, 400);
    const QString dir = f.Folder("created");
    // Made (and stamped) in the order z, y, x: the reverse of their names.
    const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-3600);
    int n = 0;
    for (const char* name : {"z.png", "y.png", "x.png"}) {
        MakeBlocks(dir + name, uint32_t(n + 1));
        QFile file(dir + name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(base.addSecs(60 * n), QFileDevice::FileModificationTime));
        file.close();
        QThread::msleep(20);
        ++n;
    }
    // Loading, leaving and returning gives items from the catalogue, which hold no creation time.
    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    f.core->LoadFolder(f.Folder("away"));
    ASSERT_TRUE(f.WaitIdle());
    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    // From the catalogue the items know no creation time yet.
    for (const TImageItem* i : f.core->VisibleItems)
        ASSERT_EQ(i->Created, 0.0);
    f.core->Sorting().SetSortMode(smDateCreated, false, true);
    // Sorting by creation must read the times from the files. Afterwards every item has a positive
    // Created, and the order is z, y, x.
    f.core->Sorting().Sort();
    EXPECT_EQ(f.VisibleNames(), QStringList({"z.png", "y.png", "x.png"}));
    for (const TImageItem* i : f.core->VisibleItems)
        EXPECT_GT(i->Created, 0.0);
}
