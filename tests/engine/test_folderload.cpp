#include "vdFolderWatch.h"
#include "test_vireldo_fixture.h"
#include "vdFolderListing.h"
#include "vdThumbWorkers.h"
#include "CatalogueTestAccess.h"

#include <QSet>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <sys/file.h>

namespace {

// The fixture folder: three good pictures, a file of 127 bytes (not listed), one of 128 bytes
// (listed, undecodable), a hidden picture and a picture in a subfolder (neither listed).
void MakeMixedFolder(CoreFixture& f, const QString& dir)
{
    MakeImage(dir + "a.jpg", 320, 200, 1);
    MakeImage(dir + "b.png", 64, 96, 2);
    MakeImage(dir + "c.jpg", 200, 320, 3);
    MakeBytes(dir + "small127.jpg", 127);
    MakeBytes(dir + "bad128.jpg", 128);
    MakeImage(dir + ".hidden.jpg", 50, 50, 4);
    QDir().mkpath(dir + "sub");
    MakeImage(dir + "sub/d.jpg", 50, 50, 5);
    (void)f;
}

QStringList QueueNames(const TVireldo& core, int worker)
{
    QStringList out;
    for (const TQueuedJob& j : core.Workers().WorkerQueue(worker))
        out << (j.Item ? j.Item->Name : QString("-"));
    return out;
}

// A gate that holds every decode until opened.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    std::atomic<int> entered{0};
    void Wait()
    {
        ++entered;
        std::unique_lock l(m);
        cv.wait(l, [&] { return open; });
    }
    void Open()
    {
        {
            std::lock_guard l(m);
            open = true;
        }
        cv.notify_all();
    }
};

} // namespace

TEST(FolderLoad, FirstAndSecondLoadOfAMixedFolder)
{
    CoreFixture f;
    f.Make(2);
    const QString dir = f.Folder("photos");
    MakeMixedFolder(f, dir);

    f.core->LoadFolder(dir);
    // Nothing was known: every listed file shows at once in name order, without its thumbnail, and
    // is dealt round-robin in that order.
    EXPECT_EQ(f.core->OpenFolder().CurrentFolder(), dir);
    EXPECT_EQ(f.VisibleNames(), QStringList({"a.jpg", "b.png", "bad128.jpg", "c.jpg"}));
    for (const TImageItem* i : f.core->VisibleItems)
        EXPECT_FALSE(i->HasThumbnail());
    EXPECT_EQ(f.core->Workers().QueuedCount(), 4);
    EXPECT_EQ(QueueNames(*f.core, 0), QStringList({"a.jpg", "bad128.jpg"}));
    EXPECT_EQ(QueueNames(*f.core, 1), QStringList({"b.png", "c.jpg"}));
    EXPECT_EQ(f.states, (std::vector<int>{lsReading, lsListing, lsReading, lsScanning}));
    EXPECT_EQ(f.scanStarts, 1);
    ASSERT_TRUE(f.WaitIdle());

    EXPECT_EQ(f.states.back(), lsIdle);
    EXPECT_EQ(f.scanFinished, 1);
    EXPECT_EQ(f.progress, 4);
    EXPECT_EQ(f.VisibleNames(), QStringList({"a.jpg", "b.png", "c.jpg"}));
    EXPECT_EQ(f.core->AllItems().size(), 3u);
    for (const TImageItem* i : f.core->VisibleItems) {
        EXPECT_TRUE(i->IsNew);
        EXPECT_TRUE(i->HasThumbnail());
        EXPECT_NE(i->ImageID, 0);
        EXPECT_GT(i->Size, 127);
        EXPECT_NE(i->Modified, 0.0);
        EXPECT_EQ(i->FileName, dir + i->Name);
    }
    EXPECT_EQ(f.core->VisibleItems[0]->Width, 320);
    EXPECT_EQ(f.core->VisibleItems[1]->Height, 96);
    EXPECT_EQ(f.core->VisibleItems[1]->Format, ifPNG);
    EXPECT_EQ(f.CataloguedNames(), QStringList({"a.jpg", "b.png", "c.jpg"}));
    EXPECT_EQ(f.StoredThumbs(), 3);
    EXPECT_TRUE(f.core->FolderWatch().Active());
    EXPECT_EQ(f.core->FolderWatch().WatchFolder(), dir);
    for (int k = 0; k < f.core->Workers().WorkerCount(); ++k)
        EXPECT_TRUE(f.core->Workers().WorkerQueue(k).empty());

    // Second load: c.jpg's details are incomplete in the catalogue and e.jpg is new.
    MainDB(*f.core->Db)
        .Exec("UPDATE ImagesInfo SET Width=0 WHERE ImageID=(SELECT ImageID FROM Images WHERE Filename='c.jpg')");
    MakeImage(dir + "e.jpg", 100, 100, 6);
    f.ResetRecord();
    f.core->LoadFolder(dir);
    // Every file shows at once in its place; bad128.jpg failed unchanged at the first load and is
    // not tried again.
    EXPECT_EQ(f.VisibleNames(), QStringList({"a.jpg", "b.png", "c.jpg", "e.jpg"}));
    for (const TImageItem* i : f.core->VisibleItems) {
        EXPECT_FALSE(i->IsNew);
        EXPECT_FALSE(i->HasThumbnail());
        // Catalogued ones read theirs from the store when painted.
        EXPECT_EQ(i->NeedsThumb, i->ImageID != 0) << i->Name.toStdString();
    }
    // c.jpg and e.jpg go to the workers, dealt round-robin in the view's order.
    EXPECT_EQ(f.core->Workers().QueuedCount(), 2);
    EXPECT_EQ(QueueNames(*f.core, 0), QStringList({"c.jpg"}));
    EXPECT_EQ(QueueNames(*f.core, 1), QStringList({"e.jpg"}));
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(f.VisibleNames(), QStringList({"a.jpg", "b.png", "c.jpg", "e.jpg"}));
    EXPECT_EQ(f.scanStarts, 1);
    EXPECT_EQ(f.scanFinished, 1);
    EXPECT_EQ(f.CataloguedNames(), QStringList({"a.jpg", "b.png", "c.jpg", "e.jpg"}));
    EXPECT_EQ(f.core->VisibleItems[2]->Width, 200);

    // Third load: everything known, nothing queued, the scan ends inside the load.
    QFile::remove(dir + "bad128.jpg");
    f.ResetRecord();
    f.core->LoadFolder(dir);
    EXPECT_EQ(f.states, (std::vector<int>{lsReading, lsListing, lsIdle, lsIdle}));
    EXPECT_EQ(f.scanStarts, 0);
    EXPECT_EQ(f.scanFinished, 1);
    EXPECT_EQ(f.VisibleNames().size(), 4);
}

TEST(FolderLoad, NamesMatchExactlyAndCatalogueRowsOfGoneFilesStay)
{
    CoreFixture f;
    f.Make(1);
    const QString dir = f.Folder("Case");
    MakeImage(dir + "Photo.jpg", 40, 40);
    MakeImage(dir + "photo.jpg", 40, 40, 2);
    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(f.VisibleNames(), QStringList({"Photo.jpg", "photo.jpg"}));
    QFile::remove(dir + "Photo.jpg");
    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(f.VisibleNames(), QStringList({"photo.jpg"}));
    EXPECT_EQ(f.core->Workers().QueuedCount(), 0);
    // The row of the file that went while the folder was not open stays, with its thumbnail,
    // out of the view.
    EXPECT_EQ(f.CataloguedNames(), QStringList({"Photo.jpg", "photo.jpg"}));
    EXPECT_EQ(f.StoredThumbs(), 2);
}

// A file renamed outside the program while its folder is not open, then renamed back: the row it
// had (rating, colour label, categories) is the row it finds again; the row the other name got
// meanwhile is an orphan for the user's "Delete Orphaned Files".
TEST(FolderLoad, AFileRenamedAwayAndBackFindsItsRowAgain)
{
    CoreFixture f;
    f.Make(1);
    const QString dir = f.Folder("round");
    const QString other = f.Folder("elsewhere");
    MakeImage(dir + "Size.jpg", 60, 40, 1);
    MakeImage(dir + "keep.jpg", 60, 40, 2);
    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    const int id = f.core->Db->GetImageID(dir + "Size.jpg").Value();
    ASSERT_GT(id, 0);
    const int tag = f.core->Db->AddCategory("Holiday", 0, 0).Value();
    ASSERT_GT(tag, 0);
    ASSERT_TRUE(f.core->Db->SetImageCategory(id, tag, true).Value());
    MainDB(*f.core->Db).Exec("UPDATE Images SET Rating=4, Color=2 WHERE ImageID=" + std::to_string(id));

    auto loadAway = [&](const QString& from, const QString& to) {
        f.core->LoadFolder(other);
        ASSERT_TRUE(f.WaitIdle());
        ASSERT_TRUE(QFile::rename(dir + from, dir + to));
        f.core->LoadFolder(dir);
        ASSERT_TRUE(f.WaitIdle());
    };
    loadAway("Size.jpg", "Size2.jpg");
    EXPECT_EQ(f.VisibleNames(), QStringList({"keep.jpg", "Size2.jpg"}));
    EXPECT_TRUE(QueryExists(MainDB(*f.core->Db),
                            "SELECT 1 FROM Images WHERE ImageID=? AND Filename='Size.jpg' AND Rating=4", id));
    loadAway("Size2.jpg", "Size.jpg");
    const TImageItem* back = nullptr;
    for (const TImageItem* i : f.core->VisibleItems)
        if (i->Name == "Size.jpg")
            back = i;
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ImageID, id);
    EXPECT_EQ(back->Rating, 4);
    EXPECT_EQ(back->Color, 2);
    EXPECT_TRUE(QueryExists(MainDB(*f.core->Db), "SELECT 1 FROM TagsTree WHERE ImageID=? AND TagID=?", id, tag));
    // The row Size2.jpg got is the one orphan, and deleting orphans removes it alone.
    auto orphans = f.core->Db->FindOrphanedImages({dir}).Value();
    ASSERT_EQ(orphans.size(), 1u);
    EXPECT_EQ(orphans[0]->Name, "Size2.jpg");
    EXPECT_TRUE(f.core->Db->DeleteImageByID(orphans[0]->ImageID).Ok());
    EXPECT_EQ(f.CataloguedNames(), QStringList({"Size.jpg", "keep.jpg"}));
}

// A reload of the open folder may be handed the core's own CurrentFolder, which the load clears.
TEST(FolderLoad, ReloadWithTheCoresOwnFolderStringKeepsTheFolder)
{
    CoreFixture f;
    f.Make(1);
    const QString dir = f.Folder("Reload");
    MakeImage(dir + "a.jpg", 40, 40);
    MakeImage(dir + "b.png", 40, 40, 2);
    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    f.core->LoadFolder(f.core->OpenFolder().CurrentFolder());
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(f.core->OpenFolder().CurrentFolder(), CatalogueFolder(dir));
    EXPECT_EQ(f.VisibleNames(), QStringList({"a.jpg", "b.png"}));
}

TEST(FolderLoad, DealingToWorkers)
{
    struct Case {
        int workers, files;
    } cases[] = {{1, 3}, {2, 5}, {3, 7}, {4, 2}};
    for (const Case& c : cases) {
        CoreFixture f;
        Gate gate;
        f.Make(c.workers, [&](const QString&) { gate.Wait(); });
        const QString dir = f.Folder("deal");
        for (int i = 0; i < c.files; ++i)
            MakeImage(dir + QStringLiteral("f%1.png").arg(i), 20, 20, i);
        f.core->LoadFolder(dir);
        for (int w = 0; w < c.workers; ++w) {
            QStringList want;
            for (int i = w; i < c.files; i += c.workers)
                want << QStringLiteral("f%1.png").arg(i);
            EXPECT_EQ(QueueNames(*f.core, w), want) << c.workers << " workers, worker " << w;
        }
        EXPECT_EQ(f.core->Workers().BusyWorkerCount(), std::min(c.workers, c.files));
        gate.Open();
        ASSERT_TRUE(f.WaitIdle());
        EXPECT_EQ(int(f.core->VisibleItems.size()), c.files);
        EXPECT_EQ(f.scanFinished, 1);
    }
}

TEST(FolderLoad, EmptyAndMissingFoldersEndAtOnce)
{
    CoreFixture f;
    f.Make(2);
    for (const QString& dir : {f.Folder("empty"), f.tmp.filePath("missing/")}) {
        f.ResetRecord();
        f.core->LoadFolder(dir);
        EXPECT_EQ(f.scanStarts, 0);
        EXPECT_EQ(f.scanFinished, 1);
        EXPECT_EQ(f.core->LoadState(), lsIdle);
        EXPECT_TRUE(f.core->VisibleItems.empty());
    }
}

TEST(FolderLoad, SecondLoadWhileScanningLeavesNoOldItem)
{
    CoreFixture f;
    Gate gate;
    f.Make(2, [&](const QString&) { gate.Wait(); });
    const QString a = f.Folder("A");
    const QString b = f.Folder("B");
    for (int i = 0; i < 6; ++i)
        MakeImage(a + QStringLiteral("a%1.png").arg(i), 30, 30, i);
    MakeImage(b + "b0.png", 30, 30);
    MakeImage(b + "b1.png", 30, 30);

    f.core->LoadFolder(a);
    // Both workers are inside a decode of folder A.
    QElapsedTimer t;
    t.start();
    while (gate.entered < 2 && t.elapsed() < 10000)
        QThread::msleep(1);
    ASSERT_EQ(gate.entered, 2);
    f.ResetRecord();
    f.core->LoadFolder(b);
    EXPECT_EQ(f.states.front(), lsBusy);
    EXPECT_EQ(f.core->OpenFolder().CurrentFolder(), b);
    gate.Open();
    ASSERT_TRUE(f.WaitIdle());
    // Let any late report of folder A arrive.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    EXPECT_EQ(f.VisibleNames(), QStringList({"b0.png", "b1.png"}));
    for (const auto& item : f.core->AllItems())
        EXPECT_TRUE(item->FileName.startsWith(b)) << item->FileName.toStdString();
    EXPECT_EQ(f.scanFinished, 1);
    EXPECT_EQ(f.progress, 2);
    EXPECT_EQ(f.core->Workers().PendingCount(), 0);
}

TEST(FolderLoad, LoadRequestedFromAnEventHandlerWaitsItsTurn)
{
    CoreFixture f;
    f.Make(1);
    const QString a = f.Folder("A");
    const QString b = f.Folder("B");
    MakeImage(a + "a.png", 30, 30);
    MakeImage(b + "b.png", 30, 30);
    int nested = 0;
    bool asked = false;
    f.core->Events().OnScanStart = [&] {
        ++nested;
        if (!asked) {
            asked = true;
            f.core->LoadFolder(b); // arrives while the load of A is running
            EXPECT_EQ(f.core->OpenFolder().CurrentFolder(), a);
        }
    };
    f.core->LoadFolder(a);
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(f.core->OpenFolder().CurrentFolder(), b);
    EXPECT_EQ(f.VisibleNames(), QStringList({"b.png"}));
}

TEST(FolderLoad, DestroyDuringABatchEndsAfterTheCurrentImages)
{
    CoreFixture f;
    std::atomic<bool> destroying{false};
    std::atomic<int> afterDestroy{0};
    std::atomic<int> calls{0};
    f.Make(2, [&](const QString&) {
        if (destroying)
            ++afterDestroy;
        // From the fifth image on, the workers hold until shut-down begins, so a busy machine
        // cannot let them finish the whole folder before the test gets to destroy the core.
        if (++calls > 4) {
            QElapsedTimer held;
            held.start();
            while (!destroying && held.elapsed() < 10000)
                QThread::msleep(1);
        }
        QThread::msleep(20);
    });
    const QString dir = f.Folder("many");
    for (int i = 0; i < 60; ++i)
        MakeImage(dir + QStringLiteral("m%1.png").arg(i, 2, 10, QChar('0')), 16, 16, i);
    f.core->LoadFolder(dir);
    QElapsedTimer t;
    t.start();
    while (calls < 4 && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    destroying = true;
    f.core.reset();
    // No worker starts another image once shut-down has begun (one may have been between its
    // check and its decode).
    EXPECT_LE(afterDestroy.load(), 2);
    EXPECT_LT(calls.load(), 60);
}

TEST(FolderLoad, RegenerationReplacesThumbnailAndDropsUndecodableItems)
{
    CoreFixture f;
    f.Make(2);
    const QString dir = f.Folder("regen");
    MakeImage(dir + "x.png", 40, 20);
    MakeImage(dir + "y.png", 40, 20, 2);
    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    ASSERT_EQ(f.core->VisibleItems.size(), 2u);
    // x changes size on disk; y becomes undecodable.
    MakeImage(dir + "x.png", 80, 20);
    MakeBytes(dir + "y.png", 500);
    for (const TImageItem* i : f.core->VisibleItems)
        f.core->Workers().RequestRegenerate(i);
    f.ResetRecord();
    f.core->Workers().QueueRegenerations();
    EXPECT_EQ(f.core->Workers().QueuedCount(), 2);
    EXPECT_EQ(f.scanStarts, 1);
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(f.VisibleNames(), QStringList({"x.png"}));
    EXPECT_EQ(f.core->VisibleItems[0]->Width, 80);
    EXPECT_FALSE(f.core->VisibleItems[0]->RegenerateRequested);
    EXPECT_EQ(f.scanFinished, 1);
    // Nothing requested: nothing queued, the watch goes on.
    f.core->Workers().QueueRegenerations();
    EXPECT_EQ(f.core->LoadState(), lsIdle);
    EXPECT_TRUE(f.core->FolderWatch().Active());
}

TEST(FolderLoad, AnItemRemovedWhileQueuedNeverComesBack)
{
    CoreFixture f;
    Gate gate;
    std::atomic<bool> holdDecodes{false};
    f.Make(1, [&](const QString&) {
        if (holdDecodes)
            gate.Wait();
    });
    const QString dir = f.Folder("rm");
    for (int i = 0; i < 3; ++i)
        MakeImage(dir + QStringLiteral("r%1.png").arg(i), 30, 30, i);
    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    holdDecodes = true;
    for (const TImageItem* i : f.core->VisibleItems)
        f.core->Workers().RequestRegenerate(i);
    f.core->Workers().QueueRegenerations();
    ASSERT_EQ(f.core->Workers().QueuedCount(), 3);
    const TImageItem* gone = f.core->VisibleItems[2];
    f.core->ViewItems().RemoveItem(gone);
    EXPECT_EQ(f.core->Workers().WorkerQueue(0)[2].Item, nullptr);
    gate.Open();
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(f.VisibleNames(), QStringList({"r0.png", "r1.png"}));
    EXPECT_EQ(f.core->AllItems().size(), 2u);
    EXPECT_EQ(f.core->Workers().PendingCount(), 0);
}

TEST(FolderLoad, AHandlerMayRemoveTheItemJustAdded)
{
    CoreFixture f;
    f.Make(2);
    const QString dir = f.Folder("handler");
    for (int i = 0; i < 4; ++i)
        MakeImage(dir + QStringLiteral("h%1.png").arg(i), 30, 30, i);
    // The handler drops every second item as soon as it joins the view.
    int added = 0;
    f.core->Events().OnInfoChanged = [&](TInfoKind kind, int) {
        if (kind == TInfoKind::ItemAdded && ++added % 2 == 0)
            f.core->ViewItems().RemoveItem(f.core->VisibleItems.back());
    };
    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(added, 4);
    EXPECT_EQ(f.core->VisibleItems.size(), 2u);
    EXPECT_EQ(f.core->AllItems().size(), 2u);
    // Only the items still in the view were stored.
    EXPECT_EQ(f.StoredThumbs(), 2);
}

TEST(FolderLoad, ARegenerationAskedForAQueuedNewItemStillBringsItIntoTheView)
{
    CoreFixture f;
    Gate gate;
    f.Make(1, [&](const QString&) { gate.Wait(); });
    const QString dir = f.Folder("queued");
    for (int i = 0; i < 3; ++i)
        MakeImage(dir + QStringLiteral("q%1.png").arg(i), 30, 30, i);
    f.core->LoadFolder(dir);
    // Every file shows in the view and waits in the worker's queue when its regeneration is asked for.
    ASSERT_EQ(f.core->Workers().WorkerQueue(0).size(), 3u);
    for (const TQueuedJob& job : f.core->Workers().WorkerQueue(0)) {
        EXPECT_FALSE(job.Owned);
        EXPECT_TRUE(f.core->ViewItems().HoldsItem(job.Item));
        f.core->Workers().RequestRegenerate(job.Item);
    }
    gate.Open();
    ASSERT_TRUE(f.WaitIdle());
    f.core->Workers().FlushThumbnailSaves();
    QStringList names = f.VisibleNames();
    names.sort();
    EXPECT_EQ(names, QStringList({"q0.png", "q1.png", "q2.png"}));
    for (const auto& item : f.core->AllItems()) {
        EXPECT_TRUE(item->HasThumbnail()) << item->Name.toStdString();
        EXPECT_FALSE(item->RegenerateRequested) << item->Name.toStdString();
        EXPECT_NE(item->ImageID, 0) << item->Name.toStdString();
    }
    EXPECT_EQ(f.StoredThumbs(), 3);
}

TEST(FolderLoad, AHandlerThatThrowsAnythingNeitherEscapesNorBlocksLaterLoads)
{
    CoreFixture f;
    f.Make(1);
    const QString dir = f.Folder("throwing");
    for (int i = 0; i < 2; ++i)
        MakeImage(dir + QStringLiteral("t%1.png").arg(i), 30, 30, i);
    int thrown = 0;
    f.core->Events().OnScanProgress = [&] {
        ++thrown;
        throw 42; // not a std::exception
    };
    f.core->LoadFolder(dir);
    ASSERT_NO_THROW(ASSERT_TRUE(f.WaitIdle()));
    EXPECT_GT(thrown, 0);
    f.core->Events().OnScanProgress = nullptr;
    // The next load runs at once instead of waiting for a step that never ended.
    const QString next = f.Folder("next");
    MakeImage(next + "n.png", 30, 30, 9);
    f.core->LoadFolder(next);
    EXPECT_EQ(f.core->OpenFolder().CurrentFolder(), CatalogueFolder(next));
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(f.VisibleNames(), QStringList({"n.png"}));
}

TEST(FolderLoad, AThrowingHandlerAtTheEndOfAScanStillEndsTheBusyState)
{
    CoreFixture f;
    f.Make(1);
    const QString dir = f.Folder("endthrow");
    MakeImage(dir + "x.png", 40, 20);
    MakeImage(dir + "y.png", 40, 20, 2);
    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    // y becomes undecodable, so the end of the regeneration removes it and reports the change.
    MakeBytes(dir + "y.png", 500);
    for (const TImageItem* i : f.core->VisibleItems)
        f.core->Workers().RequestRegenerate(i);
    f.core->Events().OnSelectionChanged = [] { throw std::runtime_error("handler failed"); };
    f.core->Workers().QueueRegenerations();
    ASSERT_TRUE(f.WaitIdle(10000));
    EXPECT_EQ(f.core->LoadState(), lsIdle);
    EXPECT_EQ(f.VisibleNames(), QStringList({"x.png"}));
    EXPECT_EQ(f.core->Errors().LastError().Cause, "handler failed");
    // Work that waits for an idle view runs again.
    f.core->Events().OnSelectionChanged = nullptr;
    f.core->Workers().RequestRegenerate(f.core->VisibleItems[0]);
    f.core->Workers().QueueRegenerations();
    EXPECT_EQ(f.core->Workers().QueuedCount(), 1);
    ASSERT_TRUE(f.WaitIdle());
}

// A folder larger than the load call reads itself: the listing goes on in the background and
// the catalogue rows and new files come in steps, yet the view ends with every file once, in
// both the first load and the load from the catalogue.
TEST(FolderLoad, ABigFolderLoadsInStepsWithEveryFileOnce)
{
    CoreFixture f;
    f.Make(4);
    const QString dir = f.Folder("big");
    MakeImage(dir + "seed.jpg", 8, 8);
    const int count = 2600;
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(QFile::copy(dir + "seed.jpg", dir + QStringLiteral("p%1.jpg").arg(i, 5, 10, QChar('0'))));
    ASSERT_TRUE(QFile::remove(dir + "seed.jpg"));

    for (const bool catalogued : {false, true}) {
        SCOPED_TRACE(catalogued ? "second load" : "first load");
        f.ResetRecord();
        f.core->LoadFolder(dir);
        // The call returns before the folder is read to its end.
        EXPECT_TRUE(f.core->Busy());
        EXPECT_LT(f.core->VisibleItems.size(), size_t(count));
        ASSERT_TRUE(f.WaitIdle(120000));
        ASSERT_EQ(f.core->VisibleItems.size(), size_t(count));
        QSet<QString> names;
        for (const TImageItem* i : f.core->VisibleItems)
            names.insert(i->Name);
        EXPECT_EQ(names.size(), count);
        EXPECT_EQ(f.scanFinished, 1);
        EXPECT_EQ(f.core->AllItems().size(), size_t(count));
        EXPECT_EQ(f.CataloguedNames().size(), count);
        EXPECT_EQ(f.states.front(), lsReading);
        EXPECT_EQ(f.states.back(), lsIdle);
    }
}

// The second load of a big folder reads its catalogue rows while the listing still runs and
// matches them once it is in: files that went while the folder was not open keep their rows
// (out of the view), new ones are made and catalogued, and every file shows once.
TEST(FolderLoad, ABigSecondLoadMatchesTheRowsReadAheadToTheListing)
{
    CoreFixture f;
    f.Make(4);
    const QString dir = f.Folder("big");
    MakeImage(dir + "seed.jpg", 8, 8);
    const int count = 2600;
    auto name = [](int i) { return QStringLiteral("p%1.jpg").arg(i, 5, 10, QChar('0')); };
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(QFile::copy(dir + "seed.jpg", dir + name(i)));
    ASSERT_TRUE(QFile::remove(dir + "seed.jpg"));
    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle(120000));
    ASSERT_EQ(f.CataloguedNames().size(), count);

    // Gone from the first page of rows, from the last one and between; new names at both ends.
    QStringList expected, catalogued;
    for (int i = 0; i < count; ++i) {
        catalogued << name(i);
        if (i % 97 != 5)
            expected << name(i);
        else
            ASSERT_TRUE(QFile::remove(dir + name(i)));
    }
    for (const QString& added : {QStringLiteral("a-new.jpg"), QStringLiteral("z-new.jpg")}) {
        MakeImage(dir + added, 8, 8, 7);
        expected << added;
        catalogued << added;
    }
    expected.sort();
    catalogued.sort();
    // The user's columns come with the rows: a rating on the first page and on the last.
    MainDB(*f.core->Db).Exec("UPDATE Images SET Rating=4, Color=2 WHERE Filename IN ('p00001.jpg', 'p02590.jpg')");
    f.core->Clear();
    f.ResetRecord();
    f.core->LoadFolder(dir);
    EXPECT_TRUE(f.core->Busy());
    ASSERT_TRUE(f.WaitIdle(120000));
    QStringList shown = f.VisibleNames();
    shown.sort();
    EXPECT_EQ(shown, expected);
    int rated = 0;
    for (const TImageItem* i : f.core->VisibleItems) {
        const bool marked = i->Name == QStringLiteral("p00001.jpg") || i->Name == QStringLiteral("p02590.jpg");
        EXPECT_EQ(i->Rating, marked ? 4 : 0) << i->Name.toStdString();
        EXPECT_EQ(i->Color, marked ? 2 : 0) << i->Name.toStdString();
        rated += i->Rating == 4;
    }
    EXPECT_EQ(rated, 2);
    EXPECT_EQ(f.core->AllItems().size(), size_t(expected.size()));
    EXPECT_EQ(f.CataloguedNames(), catalogued);
    EXPECT_EQ(f.StoredThumbs(), catalogued.size());
}

// A folder far larger than the part read at once is listed whole by the listing's thread and
// its helpers: every file that qualifies, once, in the listing's order, and nothing else.
TEST(FolderListing, ALargeFolderIsListedWholeAcrossItsHelpers)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/";
    QStringList expected;
    const QByteArray bytes(128, 'x');
    for (int i = 0; i < 10000; ++i) {
        // Mixed case and a shared prefix, so the order rests on more than the first units; some
        // names differ by case alone.
        QStringList names{QStringLiteral("%1img%2.jpg").arg(i % 3 == 0 ? "A" : "a").arg(i)};
        if (i % 1000 == 1)
            names << QStringLiteral("%1img%2.jpg").arg(i % 3 == 0 ? "a" : "A").arg(i);
        for (const QString& n : names) {
            QFile file(dir + n);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(bytes), bytes.size());
            expected << n;
        }
    }
    MakeBytes(dir + "short.jpg", 127);
    MakeBytes(dir + ".hidden.jpg", 200);
    QDir().mkpath(dir + "sub.jpg");
    ASSERT_TRUE(QFile::link(dir + expected.front(), dir + "link.jpg"));
    ASSERT_TRUE(QFile::link(dir + "nowhere.jpg", dir + "dangling.jpg"));
    expected << "link.jpg";
    std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
        const int c = a.toCaseFolded().compare(b.toCaseFolded());
        return c != 0 ? c < 0 : a < b;
    });

    std::atomic<int> done{0};
    TFolderListing listing(dir, 10, [&] { ++done; });
    ASSERT_FALSE(listing.DoneAtOnce());
    QElapsedTimer t;
    t.start();
    while (!listing.Done() && t.elapsed() < 60000)
        QThread::msleep(2);
    ASSERT_TRUE(listing.Done());
    const TFolderFiles files = listing.Take();
    EXPECT_TRUE(files.Complete);
    EXPECT_EQ(files.Names, expected);
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(files.Find(expected[i]), i);
    EXPECT_EQ(files.Find("nowhere.jpg"), -1);
    EXPECT_EQ(files.Find(expected[0].toUpper()), expected[0] == expected[0].toUpper() ? 0 : -1);
    EXPECT_EQ(done, 1);
    // Walked in code-point order, the names come in the order of their UTF-8 bytes.
    ASSERT_EQ(files.ByCodePoint.size(), size_t(expected.size()));
    QStringList byBytes = expected;
    std::sort(byBytes.begin(), byBytes.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    QStringList walked;
    for (const int i : files.ByCodePoint)
        walked << files.Names.at(i);
    EXPECT_EQ(walked, byBytes);
}

// Names beyond Latin script after a shared prefix sort as the fold orders them, whichever way
// the sort packs them; every listed name is found, a name the program adds later too, and
// nothing else.
TEST(FolderListing, NamesBeyondLatinAreSortedAndFound)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/";
    const QStringList names{"photo_b.jpg",
                            "Photo_A.jpg",
                            "photo_a.jpg",
                            QString::fromUtf8("photo_\xC3\xA9t\xC3\xA9.jpg"),
                            QString::fromUtf8("photo_\xE5\x86\x99\xE7\x9C\x9F.jpg"),
                            QString::fromUtf8("photo_\xF0\x9F\x98\x80.jpg"),
                            QString::fromUtf8("photo_\xCE\xA9.jpg"),
                            QString::fromUtf8("photo_\xCF\x89.jpg"),
                            "photo_.jpg"};
    for (const QString& n : names)
        MakeBytes(dir + n, 200);
    QStringList expected = names;
    std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
        const int c = a.toCaseFolded().compare(b.toCaseFolded());
        return c != 0 ? c < 0 : a < b;
    });
    TFolderListing listing(dir, 1000, {});
    ASSERT_TRUE(listing.DoneAtOnce());
    TFolderFiles files = listing.Take();
    EXPECT_EQ(files.Names, expected);
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(files.Find(expected[i]), i) << expected[i].toStdString();
    EXPECT_EQ(files.Find("photo_c.jpg"), -1);
    EXPECT_EQ(files.Find("PHOTO_B.JPG"), -1);
    EXPECT_TRUE(files.Add("photo_c.jpg"));
    EXPECT_FALSE(files.Add("photo_c.jpg"));
    EXPECT_FALSE(files.Add("photo_b.jpg"));
    EXPECT_EQ(files.Find("photo_c.jpg"), expected.size());
    EXPECT_EQ(files.Names.size(), expected.size() + 1);
}

// A copy, move or file write of the program that was killed leaves its temporary file beside
// the target; listing the folder removes it, whichever thread reads the folder. A replaced file
// kept under its stage name (the move journal's to restore), a temporary file another run still
// writes (it holds it locked) and the user's own hidden files stay.
TEST(FolderListing, TheProgramsLeftOverTemporaryFilesGo)
{
    for (const size_t budget : {size_t(1000), size_t(1)}) {
        QTemporaryDir tmp;
        const QString dir = tmp.path() + "/";
        for (const char* name : {"a.jpg", "b.jpg", ".vireldo-tmp-Ab12Cd", ".vireldo-tmp-replace-7-x.jpg",
                                 ".vireldo-tmp-held01", ".hidden.jpg"})
            MakeBytes(dir + name, 300);
        QFile held(dir + ".vireldo-tmp-held01");
        ASSERT_TRUE(held.open(QIODevice::ReadWrite));
        ASSERT_EQ(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);

        std::atomic<int> done{0};
        TFolderListing listing(dir, budget, [&] { ++done; });
        const TFolderFiles files = listing.Take();
        EXPECT_EQ(files.Names, QStringList({"a.jpg", "b.jpg"})) << budget;
        EXPECT_FALSE(QFile::exists(dir + ".vireldo-tmp-Ab12Cd")) << budget;
        for (const char* kept : {".vireldo-tmp-replace-7-x.jpg", ".vireldo-tmp-held01", ".hidden.jpg", "a.jpg"})
            EXPECT_TRUE(QFile::exists(dir + kept)) << budget << " " << kept;
    }
}

// Code-point order is the order of the UTF-8 bytes, also where UTF-16 units order otherwise.
TEST(FolderListing, CodePointOrderIsTheOrderOfTheUtf8Bytes)
{
    const QStringList texts{"",
                            "a",
                            "A",
                            "ab",
                            "_",
                            QString::fromUtf8("\xC3\xA9"),
                            QString::fromUtf8("\xEE\x80\x80"),
                            QString::fromUtf8("\xEF\xBC\xA1"),
                            QString::fromUtf8("\xEF\xBF\xBD"),
                            QString::fromUtf8("\xF0\x90\x80\x80"),
                            QString::fromUtf8("\xF0\x9F\x98\x80"),
                            QString::fromUtf8("\xF0\x9F\x98\x80"
                                              "a")};
    for (const QString& a : texts)
        for (const QString& b : texts)
            EXPECT_EQ(CodePointLess(a, b), a.toUtf8() < b.toUtf8()) << a.toStdString() << " / " << b.toStdString();
}

// Names whose orders disagree (case, '_' between the cases, a letter beyond ASCII, a character of
// the private-use area, one beyond the basic plane) are all matched to their catalogue rows at
// the next load: every file shows at once from its row, nothing is made again or left out.
TEST(FolderLoad, RowsOfNamesInAnyOrderAreMatchedAtTheNextLoad)
{
    CoreFixture f;
    f.Make(2);
    const QString dir = f.Folder("orders");
    const QStringList names{"B.jpg",
                            "a.jpg",
                            "_x.jpg",
                            "Z.jpg",
                            QString::fromUtf8("\xC3\xA9t\xC3\xA9.jpg"),
                            QString::fromUtf8("\xEF\xBC\xA1.jpg"),
                            QString::fromUtf8("\xF0\x9F\x98\x80.jpg"),
                            QString::fromUtf8("\xEE\x80\x80.jpg")};
    for (int i = 0; i < names.size(); ++i)
        MakeImage(dir + names[i], 12, 10, uint32_t(i + 1));
    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    QStringList expected = names;
    expected.sort();
    ASSERT_EQ(f.CataloguedNames().size(), names.size());

    f.ResetRecord();
    f.core->LoadFolder(dir);
    EXPECT_EQ(f.core->Workers().QueuedCount(), 0);
    ASSERT_TRUE(f.WaitIdle());
    QStringList shown = f.VisibleNames();
    shown.sort();
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(f.scanStarts, 0);
    for (const TImageItem* i : f.core->VisibleItems)
        EXPECT_FALSE(i->IsNew) << i->Name.toStdString();
}

// A load given up for another folder while its listing still runs leaves nothing of it behind.
TEST(FolderLoad, AnotherFolderWhileABigListingRunsReplacesIt)
{
    CoreFixture f;
    f.Make(2);
    const QString big = f.Folder("big");
    MakeImage(big + "seed.jpg", 8, 8);
    for (int i = 0; i < 2600; ++i)
        ASSERT_TRUE(QFile::copy(big + "seed.jpg", big + QStringLiteral("p%1.jpg").arg(i)));
    const QString small = f.Folder("small");
    MakeImage(small + "a.jpg", 20, 20);
    MakeImage(small + "b.jpg", 20, 20, 2);

    f.core->LoadFolder(big);
    ASSERT_TRUE(f.core->Busy());
    f.core->LoadFolder(small);
    ASSERT_TRUE(f.WaitIdle());
    // A step of the first load that was already posted finds it given up.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(f.core->OpenFolder().CurrentFolder(), CatalogueFolder(small));
    EXPECT_EQ(f.VisibleNames(), QStringList({"a.jpg", "b.jpg"}));
    EXPECT_EQ(f.CataloguedNames(), QStringList({"a.jpg", "b.jpg"}));
}

// An abort meant for a batch that is over already (it came late) must not cut the next batch
// short: a worker honours an abort of its running batch only.
TEST(FolderLoad, ALateAbortLeavesTheNextBatchAlone)
{
    CoreFixture f;
    f.Make(1);
    const QString dir = f.Folder("late");
    MakeImage(dir + "a.jpg", 30, 20, 1);
    MakeImage(dir + "b.jpg", 30, 20, 2);
    Gate gate;
    std::mutex m;
    std::vector<int> ids;
    TThumbGeneratorThread worker(
        0,
        [&](TWorkerReport r, std::stop_token) {
            std::lock_guard l(m);
            if (r.Generation == 2)
                ids.push_back(r.Id);
            return true;
        },
        [&](const QString&) { gate.Wait(); });
    TWorkerCommand batch;
    batch.Id = WorkerProcess;
    batch.Generation = 2;
    batch.Batch = {TThumbJob{dir + "a.jpg", 0}, TThumbJob{dir + "b.jpg", 1}};
    worker.Post(std::move(batch));
    QElapsedTimer t;
    t.start();
    while (gate.entered == 0 && t.elapsed() < 10000)
        QThread::msleep(5);
    ASSERT_EQ(gate.entered, 1);
    TWorkerCommand late;
    late.Id = WorkerAbort;
    late.Generation = 1;
    worker.Post(std::move(late));
    gate.Open();
    t.restart();
    for (;;) {
        {
            std::lock_guard l(m);
            if (!ids.empty() && (ids.back() == WorkerFinished || ids.back() == WorkerAborted))
                break;
        }
        ASSERT_LT(t.elapsed(), 10000);
        QThread::msleep(5);
    }
    std::lock_guard l(m);
    EXPECT_EQ(ids, (std::vector<int>{WorkerStarted, ThumbDone, ThumbDone, WorkerFinished}));
}
