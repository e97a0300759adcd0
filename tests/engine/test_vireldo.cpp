/*
 * Tests TVireldo, mostly through CoreFixture. Many tests call Make, fill a folder with MakeImage,
 * load it with LoadFolder and wait on WaitIdle before looking at VisibleItems, the selection, the
 * memory cache and the two SQLite databases. The tests cover settings read at Init and written
 * when the core is destroyed, settings kept in range, and startup failure on a damaged catalogue
 * or thumbnail database. They also cover removing items singly, in lists and through
 * file-operation batches, plus filtering, highlighting, stored thumbnails and the load state after
 * catalogue errors. Some tests reach past the public calls through TCoreTestHooks, MainDB and
 * ThumbsDB to change items or database rows directly.
 */
#include "test_vireldo_fixture.h"
#include "vdCoreTestHooks.h"
#include "vdThumbWorkers.h"

#include "TIniFile.h"
#include "vdMemoryCache.h"
#include "vdPreviewLoader.h"
#include "vdThumbCache.h"
#include "vdViewSort.h"
#include "CatalogueTestAccess.h"
#include "FileNameCodec.h"
#include "SQLite3Wrap.h"

#include <functional>

namespace {

// A core showing a loaded folder of `count` pictures n0.png, n1.png ...
void LoadPictures(CoreFixture& f, const QString& name, int count)
{
    // An ASSERT in this helper only leaves the helper, so after a failed load the calling test
    // goes on with an empty or short view.
    const QString dir = f.Folder(name);
    for (int i = 0; i < count; ++i)
        MakeImage(dir + QStringLiteral("n%1.png").arg(i), 24, 24, i);
    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    ASSERT_EQ(int(f.core->VisibleItems.size()), count);
}

} // namespace

TEST(Vireldo, InitReadsSettingsAndDestroyWritesThem)
{
    CoreFixture f;
    {
        // Written before the core exists, with a leading comment line that must survive the
        // rewrite at the end.
        QFile ini(f.dataDir + "Vireldo.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("; mine\n[System]\nMaxScanThreads=0\nMemCache.Fullscreen=3\n[Viewer]\nWraparound=0\n");
    }
    auto core = std::make_unique<TVireldo>();
    // Before Init the core is idle and sorts in mode 3.
    EXPECT_EQ(core->LoadState(), lsIdle);
    EXPECT_EQ(core->Sorting().SortMode(), 3);
    core->Files().SetDataFolder(f.dataDir);
    // A settings file that does not exist: the data folder's file is used.
    ASSERT_TRUE(core->Init(f.exeDir, nullptr, f.tmp.filePath("nosuch.ini"), f.dbDir).Ok());
    EXPECT_EQ(core->Files().SettingsFile(), f.dataDir + "Vireldo.ini");
    EXPECT_FALSE(core->Viewer.Wraparound);
    EXPECT_EQ(core->Workers().WorkerCount(), 1); // 0 is raised to 1
    // MemCache.Fullscreen=3 becomes 3 * 1048576 bytes, so the setting counts mebibytes.
    EXPECT_EQ(core->MemCache->MaxBytes, 3 * 1048576);
    EXPECT_TRUE(QFile::exists(f.dbDir + "Vireldo.db"));
    EXPECT_TRUE(QFile::exists(f.dbDir + "Thumbs.db"));
    EXPECT_TRUE(core->Init(f.exeDir, nullptr, QString(), f.dbDir).Ok()); // a second Init does nothing
    {
        TCoreSettings settings = core->CoreSettings();
        settings.Thumbnail.Width = 200;
        core->ApplySettings(settings);
    }
    // The grid background comes from the styles file's [Main] section at every load of it.
    const TColor32 background = core->Viewer.ThumbsBackground;
    EXPECT_EQ(background, core->Grid().Styles().ThumbsBackground);
    // Destroying the core writes the settings file.
    core.reset();
    TIniFile written(f.dataDir + "Vireldo.ini");
    EXPECT_EQ(written.ReadInteger("Thumbnail", "Width", 0), 200);
    // Height, never set in this test, is written as 140.
    EXPECT_EQ(written.ReadInteger("Thumbnail", "Height", 0), 140);
    EXPECT_EQ(written.ReadInteger("System", "MaxScanThreads", -1), 1);
    // The colour is written as "$" and eight upper-case hex digits, so 0xFF102030 becomes
    // "$FF102030".
    EXPECT_EQ(written.ReadString("Viewer", "ThumbsBackground", ""),
              QStringLiteral("$%1").arg(background, 8, 16, QLatin1Char('0')).toUpper());
    QFile file(f.dataDir + "Vireldo.ini");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("; mine\n"));
}

TEST(Vireldo, AppliedSettingsAreKeptInRangeAndDropDecodedImages)
{
    CoreFixture f;
    f.Make(1);
    TImageItem item;
    TBitmap32 picture(8, 8);
    // A cache entry added first, so the test can see ApplySettings empty the cache.
    ASSERT_TRUE(f.core->MemCache->Add(&item, &picture));

    // Values in range pass through. A thread count of 0 rises to 1 and 99 falls to
    // kMaxScanThreads. Thumbnail sizes below the minimum rise to it. The preview cache size is
    // kept between 0 and 65535.
    struct Case {
        int Threads, Width, Height, MemCache;
        int WantThreads, WantWidth, WantHeight, WantMemCache;
    } cases[] = {
        {4, 200, 180, 50, 4, 200, 180, 50},
        {0, 10, 10, -5, 1, TVireldo::kMinThumbWidth, TVireldo::kMinThumbHeight, 0},
        {99, 4096, 4096, 70000, TVireldo::kMaxScanThreads, 4096, 4096, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Threads);
        TCoreSettings settings = f.core->CoreSettings();
        settings.System.MaxScanThreads = c.Threads;
        settings.Thumbnail.Width = c.Width;
        settings.Thumbnail.Height = c.Height;
        settings.System.MemCache.Preview = c.MemCache;
        // Flipped on every row to show that a field without a range passes through unchanged.
        settings.Viewer.Wraparound = !f.core->Viewer.Wraparound;
        const bool wraparound = settings.Viewer.Wraparound;
        f.core->ApplySettings(settings);
        EXPECT_EQ(f.core->System.MaxScanThreads, c.WantThreads);
        EXPECT_EQ(f.core->Thumbnail.Width, c.WantWidth);
        EXPECT_EQ(f.core->Thumbnail.Height, c.WantHeight);
        EXPECT_EQ(f.core->System.MemCache.Preview, c.WantMemCache);
        EXPECT_EQ(f.core->Viewer.Wraparound, wraparound);
        EXPECT_TRUE(f.core->MemCache->Items.empty());
    }
}

// A damaged catalogue stops Init with an error naming the file and SQLite's reason. The core is
// left uninitialised, with no database and no tags.
TEST(Vireldo, ACatalogueThatCannotBeOpenedIsTheErrorAndNothingStarts)
{
    CoreFixture f;
    QFile damaged(f.dbDir + "Vireldo.db");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();
    TVireldo core;
    core.Files().SetDataFolder(f.dataDir);
    const TStatus started = core.Init(f.exeDir, nullptr, QString(), f.dbDir);
    ASSERT_FALSE(started.Ok());
    EXPECT_EQ(started.Error().Message, "The catalogue " + f.dbDir + "Vireldo.db could not be opened.");
    EXPECT_EQ(started.Error().Cause, "SQLite3 error: file is not a database");
    EXPECT_FALSE(core.Initialized);
    EXPECT_FALSE(core.Db);
    EXPECT_TRUE(core.Tags().empty());
}

TEST(Vireldo, ADamagedDatabaseIsNamedInTheErrorAndKeptAsItWas)
{
    // Garbage, or a valid SQLite file of another program, in the place of either file.
    auto garbage = [](const QString& Path) {
        QFile file(Path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    };
    auto otherSchema = [](const QString& Path) {
        // A real SQLite file whose tables are not the ones the core needs, so the error names the
        // missing table rather than a damaged file.
        TSQLiteDatabase db(NativePath(Path));
        db.Exec("CREATE TABLE foo(a, b); INSERT INTO foo VALUES(1, 2);");
    };
    const struct Case {
        const char* file;
        std::function<void(const QString&)> damage;
        QString what;
        QString cause;
    } cases[] = {
        {"Vireldo.db", garbage, "The catalogue", "SQLite3 error: file is not a database"},
        {"Thumbs.db", garbage, "The thumbnail database", "SQLite3 error: file is not a database"},
        {"Vireldo.db", otherSchema, "The catalogue", "SQLite3 error: no such table: Folders"},
        {"Thumbs.db", otherSchema, "The thumbnail database", "SQLite3 error: no such table: Datas"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.cause.toStdString());
        CoreFixture f;
        const QString path = f.dbDir + c.file;
        c.damage(path);
        QFile before(path);
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();
        before.close();
        {
            TVireldo core;
            core.Files().SetDataFolder(f.dataDir);
            const TStatus started = core.Init(f.exeDir, nullptr, QString(), f.dbDir);
            ASSERT_FALSE(started.Ok());
            EXPECT_EQ(started.Error().Message, c.what + " " + path + " could not be opened.");
            EXPECT_EQ(started.Error().Cause, c.cause);
            EXPECT_FALSE(core.Initialized);
        }
        QFile after(path);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        // The file Init could not open must be byte for byte what it was before.
        EXPECT_EQ(after.readAll(), bytes);
    }
}

TEST(Vireldo, EmptyDbDirMeansTheProgramFolder)
{
    CoreFixture f;
    TVireldo core;
    core.Files().SetDataFolder(f.dataDir);
    // With an empty database folder, the databases go to the program folder.
    ASSERT_TRUE(core.Init(f.exeDir, nullptr, QString(), QString()).Ok());
    EXPECT_TRUE(QFile::exists(f.exeDir + "Vireldo.db"));
}

TEST(Vireldo, NeighbourUnselectedID)
{
    CoreFixture f;
    f.Make(1);
    LoadPictures(f, "n", 5);
    auto& v = f.core->VisibleItems;
    // Each row sets the focus and the selection, then expects the ID of the nearest unselected
    // item. The item after the selection wins when there is one: focus 2 with 1 to 3 selected
    // gives 4. Otherwise the item before it is taken: focus 4 with 2 to 4 selected gives 1. With
    // everything selected, or no focus, the result is -1.
    struct Case {
        int focus;
        std::vector<int> selected;
        int expectedIndex; // -1: the result is -1
    } cases[] = {
        {2, {2}, 3},    {4, {4}, 3}, // last item: the nearest before it
        {0, {0, 1}, 2}, {2, {1, 2, 3}, 4}, {4, {2, 3, 4}, 1}, {2, {0, 1, 2, 3, 4}, -1}, {-1, {}, -1},
    };
    for (const Case& c : cases) {
        f.core->Selection().SelectIndex(c.focus, true, false);
        std::vector<const TImageItem*> selection;
        for (int s : c.selected)
            selection.push_back(v[size_t(s)]);
        f.core->Selection().SetSelection(selection);
        // The table holds view indexes, turned into ImageIDs here because the method returns an
        // ID.
        const int want = c.expectedIndex < 0 ? -1 : v[size_t(c.expectedIndex)]->ImageID;
        EXPECT_EQ(f.core->Selection().NeighbourUnselectedID(), want) << "focus " << c.focus;
    }
}

TEST(Vireldo, RemoveItemClearsEveryReference)
{
    CoreFixture f;
    f.Make(1);
    LoadPictures(f, "r", 3);
    const TImageItem* victim = f.core->VisibleItems[1];
    f.core->Selection().SelectIndex(1, true, false);
    // Hover with part 3, so the test can check the part is reset to 0 as well.
    f.core->Selection().SetHover(victim, 3);
    TBitmap32 big(10, 10);
    ASSERT_TRUE(f.core->MemCache->Add(victim, &big));
    f.core->ViewItems().RemoveItem(victim);
    EXPECT_EQ(f.core->Selection().Focused(), nullptr);
    EXPECT_EQ(f.core->Selection().Anchor(), nullptr);
    EXPECT_EQ(f.core->Selection().Hovered(), nullptr);
    EXPECT_EQ(f.core->Selection().HoverPart(), 0);
    EXPECT_EQ(f.core->Selection().FocusIndex(), -1);
    EXPECT_TRUE(f.core->Selection().Items().empty());
    EXPECT_EQ(f.core->MemCache->Find(victim), nullptr);
    // The removed entry's bytes must also leave the cache's used count.
    EXPECT_EQ(f.core->MemCache->UsedBytes, 0);
    EXPECT_EQ(f.VisibleNames(), QStringList({"n0.png", "n2.png"}));
    EXPECT_EQ(f.core->AllItems().size(), 2u);
}

TEST(Vireldo, ClearEmptiesTheViewAndKeepsTheSortMode)
{
    CoreFixture f;
    f.Make(1);
    LoadPictures(f, "c", 2);
    // Mode 5 is set so Clear can be shown to keep a mode other than the starting one.
    f.core->Sorting().SetSortMode(5, false, false);
    f.core->Selection().SelectIndex(0, true, false);
    TBitmap32 bm(4, 4);
    f.core->MemCache->Add(f.core->VisibleItems[0], &bm);
    f.core->Clear();
    EXPECT_EQ(f.core->Sorting().SortMode(), 5);
    EXPECT_TRUE(f.core->VisibleItems.empty());
    EXPECT_TRUE(f.core->AllItems().empty());
    EXPECT_TRUE(f.core->Selection().Items().empty());
    EXPECT_EQ(f.core->Selection().Focused(), nullptr);
    EXPECT_TRUE(f.core->OpenFolder().CurrentFolder().isEmpty());
    // Clear also forgets the catalogue's current folder ID.
    EXPECT_EQ(f.core->Db->CurrentFolderID, 0);
    EXPECT_TRUE(f.core->MemCache->Items.empty());
}

TEST(Vireldo, ViewerModeSwitch)
{
    CoreFixture f;
    f.Make(1);
    LoadPictures(f, "v", 3);
    QObject view;
    f.core->Selection().SelectIndex(2, true, false);
    // Two items are selected, with the focus on the third picture.
    f.core->Selection().SetSelection({f.core->VisibleItems[2], f.core->VisibleItems[0]});
    f.core->EnterViewerMode(&view);
    EXPECT_TRUE(f.core->ViewerMode);
    EXPECT_EQ(f.core->Preview().ViewerImage(), &view);
    f.core->LeaveViewerMode();
    EXPECT_FALSE(f.core->ViewerMode);
    EXPECT_EQ(f.core->Preview().ViewerImage(), nullptr);
    // Leaving viewer mode keeps the focus but cuts the selection down to the focused item alone.
    EXPECT_EQ(f.core->Selection().Focused(), f.core->VisibleItems[2]);
    EXPECT_EQ(f.core->Selection().Items().Copy(), std::vector<const TImageItem*>{f.core->VisibleItems[2]});
}

TEST(Items, NameFilterKeepsMatchesIgnoringCaseAndDropsAFilteredFocus)
{
    CoreFixture f;
    f.Make(1);
    const QString dir = f.Folder("filter");
    MakeImage(dir + "photo.jpg", 30, 30);
    MakeImage(dir + "Other.PNG", 30, 30, 2);
    MakeImage(dir + "snap.jpeg", 30, 30, 3);
    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    // The view sorts Other.PNG first. It is focused so the filter can be seen to drop it.
    f.core->Selection().SelectByID(f.core->VisibleItems[0]->ImageID, true); // Other.PNG
    ASSERT_EQ(f.core->Selection().Focused()->Name, "Other.PNG");
    f.ResetRecord();
    // The match ignores case: "JPG" keeps photo.jpg, while snap.jpeg does not match.
    f.core->Filters().ApplyNameFilter("JPG");
    EXPECT_EQ(f.VisibleNames(), QStringList({"photo.jpg"}));
    EXPECT_TRUE(f.core->Filters().IsFiltered());
    EXPECT_EQ(f.core->Selection().Focused(), nullptr);
    EXPECT_EQ(f.core->LoadState(), lsIdle);
    // One list change for the whole filter step, counted since ResetRecord.
    EXPECT_EQ(f.listChanged, 1);
    f.core->Filters().ApplyNameFilter("");
    EXPECT_EQ(f.VisibleNames().size(), 3);
    EXPECT_FALSE(f.core->Filters().IsFiltered());
    // An empty filter marks every item as matching again.
    for (const auto& i : f.core->AllItems())
        EXPECT_TRUE(i->MatchesNameFilter);
}

TEST(Items, HighlightRules)
{
    // Each rule that is on highlights an item that is animated, has no categories, has rating 0,
    // or has a wrong extension. An item is highlighted when any rule that is on hits. The last row
    // has every rule on and none hitting.
    struct Case {
        bool hlAnim, hlUncat, hlUnrated, hlExt;
        bool animated, hasCats;
        int rating;
        bool extMatches;
        bool expected;
    } cases[] = {
        {false, false, false, false, true, false, 0, false, false},
        {true, false, false, false, true, true, 3, true, true},
        {true, false, false, false, false, false, 0, false, false},
        {false, true, false, false, false, false, 5, true, true},
        {false, true, false, false, false, true, 5, true, false},
        {false, false, true, false, false, true, 0, true, true},
        {false, false, true, false, false, true, 1, true, false},
        {false, false, false, true, false, true, 1, false, true},
        {true, true, true, true, false, true, 2, true, false},
    };
    CoreFixture f;
    // A core that was never initialised; the highlight rules need no database.
    TVireldo core;
    // The same core serves all rows, so every rule is set on each row rather than left from the
    // row before.
    for (const Case& c : cases) {
        core.Highlights().Set(THighlight::Animated, c.hlAnim);
        core.Highlights().Set(THighlight::Uncategorized, c.hlUncat);
        core.Highlights().Set(THighlight::Unrated, c.hlUnrated);
        core.Highlights().Set(THighlight::InvalidExt, c.hlExt);
        TImageItem item;
        item.Animated = c.animated;
        item.HasCategories = c.hasCats;
        item.Rating = uint8_t(c.rating);
        item.ExtensionMatches = c.extMatches;
        core.Highlights().Update(item);
        EXPECT_EQ(item.Highlighted, c.expected);
    }
}

TEST(Items, ItemByIDReadsRowDetailsAndItsOwnFolder)
{
    CoreFixture f;
    f.Make(1);
    const QString a = f.Folder("A");
    MakeImage(a + "one.png", 30, 20);
    f.core->LoadFolder(a);
    ASSERT_TRUE(f.WaitIdle());
    const int id = f.core->VisibleItems[0]->ImageID;
    // Changes every row's flags behind the core, so the values checked below must come from the
    // database row, not from the loaded item.
    MainDB(*f.core->Db).Exec("UPDATE ImagesInfo SET Flags=2");
    // Another folder is open: the row's path still comes from its own folder.
    LoadPictures(f, "B", 1);
    auto item = f.core->ItemByID(id);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->FileName, a + "one.png");
    EXPECT_EQ(item->Width, 30);
    EXPECT_EQ(item->Height, 20);
    EXPECT_FALSE(item->Animated);
    EXPECT_FALSE(item->ExtensionMatches);
    EXPECT_TRUE(item->HasThumbnail());
    EXPECT_FALSE(item->NeedsThumb);
    EXPECT_NE(item->Hash, 0);
    // An unknown ID gives nullptr.
    EXPECT_EQ(f.core->ItemByID(999999), nullptr);
    // Without an ImagesInfo row the size stays 0.
    MainDB(*f.core->Db).Exec("DELETE FROM ImagesInfo");
    // The row is still found, but with no ImagesInfo row its size is 0.
    EXPECT_EQ(f.core->ItemByID(id)->Width, 0);
}

TEST(Items, UnreadableStoredThumbnailCountsAsMissingAndIsMadeAgain)
{
    CoreFixture f;
    f.Make(1);
    LoadPictures(f, "t", 2);
    // Replaces the first item's stored thumbnail with bytes that are not an image.
    TSQLiteStatement st = ThumbsDB(*f.core->Db).Prepare("UPDATE Datas SET Data=? WHERE ImageID=?");
    const char junk[] = "this is not a picture at all, not even close";
    // sizeof also counts the closing zero of the text.
    st.BindBlob(1, junk, sizeof junk);
    st.BindInt(2, f.core->VisibleItems[0]->ImageID);
    st.Execute();
    TImageItem* broken = TCoreTestHooks(*f.core).Writable(f.core->VisibleItems[0]);
    // Drops the in-memory thumbnail so the next call has to read the database.
    broken->Thumbnail.reset();
    EXPECT_FALSE(f.core->Thumbs().LoadThumbFromDB(*broken));
    EXPECT_TRUE(broken->RegenerateRequested);
    EXPECT_FALSE(broken->HasThumbnail());
    // An empty blob counts as missing too.
    ThumbsDB(*f.core->Db)
        .Exec("UPDATE Datas SET Data=x'' WHERE ImageID=" + std::to_string(f.core->VisibleItems[1]->ImageID));
    EXPECT_FALSE(f.core->Thumbs().LoadThumbFromDB(*f.core->VisibleItems[1]));
    // WaitIdle waits for the queued regenerations to finish.
    f.core->Workers().QueueRegenerations();
    ASSERT_TRUE(f.WaitIdle());
    // Both items stay in the view after their thumbnails are made again.
    EXPECT_EQ(f.VisibleNames().size(), 2);
    EXPECT_TRUE(f.core->Thumbs().LoadThumbFromDB(*broken));
    // A good stored thumbnail clears the request flag.
    EXPECT_FALSE(broken->RegenerateRequested);
    EXPECT_TRUE(f.core->Thumbs().LoadThumbFromDB(*f.core->VisibleItems[1]));
}

TEST(Items, AFailingCatalogueNeverLeavesTheLoadStateStuck)
{
    CoreFixture f;
    f.Make(1);
    LoadPictures(f, "ok", 1);
    // The catalogue cannot be read: the load ends at once and says why.
    MainDB(*f.core->Db).Exec("ALTER TABLE Folders RENAME TO FoldersAway");
    std::vector<TError> shown;
    f.core->Errors().OnError = [&](const TError& E, TMsgIcon) { shown.push_back(E); };
    f.core->LoadFolder(f.Folder("new"));
    // Checked at once, without waiting, because this failure is reported inside LoadFolder.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Message, "The folder " + f.Folder("new") + " could not be loaded.");
    EXPECT_TRUE(shown[0].Cause.contains("no such table: Folders")) << shown[0].Cause.toStdString();
    f.core->Errors().OnError = nullptr;
    EXPECT_EQ(f.core->LoadState(), lsIdle);
    // The grid must not be left painting.
    EXPECT_FALSE(f.core->Grid().Painting());
    MainDB(*f.core->Db).Exec("ALTER TABLE FoldersAway RENAME TO Folders");
    // A new folder cannot be catalogued (by the database writer): the load ends all the same and
    // the failure is told.
    std::vector<TError> told;
    f.core->Errors().OnError = [&](const TError& E, TMsgIcon) { told.push_back(E); };
    // The trigger makes any insert into Folders fail, so only cataloguing a new folder breaks, in
    // the database writer.
    MainDB(*f.core->Db)
        .Exec("CREATE TRIGGER no_folders BEFORE INSERT ON Folders BEGIN SELECT RAISE(ABORT, 'no new folders'); END");
    f.core->LoadFolder(f.Folder("new"));
    // AwaitWriter lets the writer fail, WaitIdle lets the load end, and processEvents delivers
    // pending events before the checks.
    f.core->Db->AwaitWriter();
    ASSERT_TRUE(f.WaitIdle());
    QCoreApplication::processEvents();
    EXPECT_EQ(f.core->LoadState(), lsIdle);
    // scanFinished counts finished scans across this whole test, the earlier loads included.
    EXPECT_EQ(f.scanFinished, 2);
    // No folder row was made, so there is no current folder ID.
    EXPECT_EQ(f.core->Db->CurrentFolderID, 0);
    ASSERT_FALSE(told.empty());
    EXPECT_TRUE(told.front().FullText().contains("no new folders")) << told.front().FullText().toStdString();
    // The core still takes the next request.
    MainDB(*f.core->Db).Exec("DROP TRIGGER no_folders");
    f.core->LoadFolder(f.Folder("new"));
    f.core->Db->AwaitWriter();
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(f.scanFinished, 3);
    // Once the trigger is gone, the folder gets an ID.
    EXPECT_GT(f.core->Db->CurrentFolderID, 0);
}

TEST(Vireldo, RemoveItemsTakesACatalogueCopyAndItsViewItemTogether)
{
    CoreFixture f;
    f.Make(1);
    LoadPictures(f, "copy", 4);
    TImageItem* viewItem = TCoreTestHooks(*f.core).Writable(f.core->VisibleItems[1]);
    ASSERT_NE(viewItem->ImageID, 0);
    // A copy read from the catalogue stands for the view item with its ImageID; listed together,
    // the view item is freed by the copy's entry and must not be read again afterwards.
    std::unique_ptr<TImageItem> copy = f.core->ItemByID(viewItem->ImageID);
    ASSERT_TRUE(copy);
    // Only one view item leaves, though two pointers are listed.
    f.core->ViewItems().RemoveItems({viewItem, copy.get()});
    EXPECT_EQ(f.VisibleNames(), QStringList({"n0.png", "n2.png", "n3.png"}));
    EXPECT_EQ(f.core->AllItems().size(), 3u);
    EXPECT_EQ(copy->Name, "n1.png"); // the caller's copy is untouched

    // The same item twice.
    const TImageItem* twice = f.core->VisibleItems[2];
    // The same pointer listed twice is removed once.
    f.core->ViewItems().RemoveItems(std::vector<const TImageItem*>{twice, twice});
    EXPECT_EQ(f.VisibleNames(), QStringList({"n0.png", "n2.png"}));
    EXPECT_EQ(f.core->AllItems().size(), 2u);
}

TEST(Vireldo, AnItemRemovedDuringAFileOperationBatchLeavesTheBatchRecord)
{
    CoreFixture f;
    f.Make(1);
    LoadPictures(f, "batch", 3);
    // Begin starts a batch. Items given to AddRemoved are kept in Removed and leave the view only
    // at End.
    f.core->FileOps().Begin();
    const TImageItem* moved = f.core->VisibleItems[0];
    f.core->FileOps().AddRemoved(moved);
    ASSERT_EQ(f.core->FileOps().Removed().size(), 1u);
    // Removed by another path before the batch ends (a failed decode, a worker result).
    f.core->ViewItems().RemoveItem(moved);
    // RemoveItem also takes the item out of the batch record, so End no longer finds it there.
    EXPECT_TRUE(f.core->FileOps().Removed().empty());
    // A new item, which may well get the freed item's memory, outlives the end of the batch.
    auto fresh = std::make_unique<TImageItem>();
    fresh->Name = "fresh.png";
    fresh->FileName = f.core->OpenFolder().CurrentFolder() + "fresh.png";
    // Added during the batch and not in the record, so End must leave it in place.
    f.core->ViewItems().AddItem(std::move(fresh));
    f.core->FileOps().End();
    // Three items before, one removed, one added.
    EXPECT_EQ(f.core->AllItems().size(), 3u);
    EXPECT_TRUE(f.VisibleNames().contains("fresh.png"));
}

TEST(Vireldo, ALongCatalogueRunReportsItsProgressToTheWindowsHandler)
{
    CoreFixture f;
    f.Make(1);
    LoadPictures(f, "progress", 3);
    struct TSeen {
        bool Shown;
        int Position;
        QString Text;
    };
    std::vector<TSeen> seen;
    f.core->CatalogueHost().SetProgressHandler([&](const TProgressHelper& p) {
        seen.push_back({p.Shown, p.Position, p.Text});
    });
    // SaveAllThumbnails(true) must report its progress through the handler set above.
    EXPECT_TRUE(f.core->ThumbCache->SaveAllThumbnails(true).Ok());
    // The start, a step per item with its name, the end.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_TRUE(seen.front().Shown);
    // Step i reports position i and the name of the item at index i of AllItems.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(seen[size_t(i) + 1].Shown);
        EXPECT_EQ(seen[size_t(i) + 1].Position, i);
        EXPECT_EQ(seen[size_t(i) + 1].Text, f.core->AllItems()[size_t(i)]->Name);
    }
    EXPECT_FALSE(seen.back().Shown);
    // Max is the last position, 2 for three items, and the progress is hidden at the end.
    EXPECT_EQ(f.core->CatalogueHost().Progress().Max, 2);
    EXPECT_FALSE(f.core->CatalogueHost().Progress().Shown);
}

// A batch that removes many items (looked up in a set of the view at its end) and one that
// removes a few take out exactly the items whose files left.
TEST(Vireldo, ABatchEndRemovesExactlyItsItemsFewOrMany)
{
    // 3 and 40 of the 50 items, so that both the few-items and the many-items paths are reached.
    for (const int gone : {3, 40}) {
        SCOPED_TRACE(gone);
        CoreFixture f;
        f.Make(1);
        for (int i = 0; i < 50; ++i) {
            auto item = std::make_unique<TImageItem>();
            // Names p00 to p49, zero-padded to two digits.
            item->Name = QStringLiteral("p%1.jpg").arg(i, 2, 10, QChar('0'));
            item->FileName = "/p/" + item->Name;
            f.core->ViewItems().AddItem(std::move(item));
        }
        f.core->FileOps().Begin();
        // Items spread over the view, and one of them twice.
        std::vector<const TImageItem*> leaving;
        for (int i = 0; i < gone; ++i)
            leaving.push_back(f.core->AllItems()[size_t(i * 50 / gone)]);
        for (const TImageItem* item : leaving)
            f.core->FileOps().AddRemoved(item);
        // The first item goes in a second time, yet Removed keeps only one entry for it.
        f.core->FileOps().AddRemoved(leaving.front());
        EXPECT_EQ(f.core->FileOps().Removed().size(), size_t(gone));
        // Nothing leaves the view until End.
        EXPECT_EQ(f.core->AllItems().size(), 50u);
        // The expected names in view order, taken before End.
        QStringList staying;
        for (const TImageItem* item : f.core->AllItems())
            if (std::find(leaving.begin(), leaving.end(), item) == leaving.end())
                staying << item->Name;
        f.core->FileOps().End();
        EXPECT_EQ(f.VisibleNames(), staying);
        EXPECT_EQ(f.core->AllItems().size(), size_t(50 - gone));
        EXPECT_TRUE(f.core->FileOps().Removed().empty());
    }
}
