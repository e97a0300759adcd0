// Reactions to files that appear, change, are renamed or disappear in the open folder, driven by
// real file changes in a temp folder and checked in the view and the catalogue.
#include "test_vireldo_fixture.h"
#include "vdQueryViews.h"
#include "vdThumbWorkers.h"

#include "TDirectoryWatch.h"
#include "vdCoreTestHooks.h"
#include "vdFolderWatch.h"
#include "vdSortCompare.h"
#include "vdViewSort.h"
#include "CatalogueTestAccess.h"

#include <QDateTime>

#include <algorithm>
#include <QRegularExpression>

#include <cstdio>
#include <functional>

namespace {

struct WatchFixture : CoreFixture {
    QString dir;
    QString outside;

    void Open()
    {
        Make(1);
        dir = Folder("watched");
        outside = Folder("outside");
    }

    void Load()
    {
        core->LoadFolder(dir);
        ASSERT_TRUE(WaitIdle());
        ASSERT_TRUE(core->FolderWatch().Active());
        // The system adds the watch off the GUI thread.
        ASSERT_TRUE(WaitFor([&] { return core->FolderWatch().Watch() && core->FolderWatch().Watch()->Active(); }));
    }

    // Runs the event loop until Done holds (and the core is idle); false on time-out.
    bool WaitFor(const std::function<bool()>& Done, int ms = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (!(Done() && core->LoadState() == lsIdle && core->Workers().BusyWorkerCount() == 0)) {
            if (t.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    // Once the turn's pending steps ran, every visible item is numbered by its place.
    void ExpectNumbered() const
    {
        QCoreApplication::processEvents();
        for (size_t i = 0; i < core->VisibleItems.size(); ++i)
            EXPECT_EQ(core->VisibleItems[i]->DisplayIndex, int(i)) << core->VisibleItems[i]->Name.toStdString();
        const auto focused =
            std::find(core->VisibleItems.begin(), core->VisibleItems.end(), core->Selection().Focused());
        EXPECT_EQ(core->Selection().FocusIndex(),
                  core->Selection().Focused() ? int(focused - core->VisibleItems.begin()) : -1);
    }

    const TImageItem* Item(const QString& name) const
    {
        for (const TImageItem* i : core->AllItems())
            if (i->Name == name)
                return i;
        return nullptr;
    }

    // A picture made outside and copied in, as a file manager would.
    void CopyIn(const QString& name, int w, int h, uint32_t seed)
    {
        MakeImage(outside + name, w, h, seed);
        ASSERT_TRUE(QFile::copy(outside + name, dir + name));
    }

    // Reads the catalogue as a search would: after the writer's batches, whose reports the items
    // have then taken in.
    int RowID(const QString& name)
    {
        core->Db->AwaitWriter();
        TSQLiteStatement st = MainDB(*core->Db).Prepare("SELECT ImageID FROM Images WHERE Filename=?");
        st.BindAll(name.toStdString());
        return st.Step() ? st.ColumnInt(0) : 0;
    }

    int64_t Hash(int imageID)
    {
        TSQLiteStatement st = ThumbsDB(*core->Db).Prepare("SELECT Hash FROM DatasExtra WHERE ImageID=?");
        st.BindAll(imageID);
        return st.Step() ? st.ColumnInt64(0) : 0;
    }

    // The stored thumbnail's bytes as text; empty when there is none.
    std::string StoredThumb(int imageID)
    {
        TSQLiteStatement st = ThumbsDB(*core->Db).Prepare("SELECT hex(Data) FROM Datas WHERE ImageID=?");
        st.BindAll(imageID);
        return st.Step() ? st.ColumnText(0) : std::string();
    }
};

} // namespace

TEST(Watch, ANewPictureComesMarkedNewAndCataloguedWhileOtherFilesAreNotShown)
{
    WatchFixture f;
    f.Open();
    MakeImage(f.dir + "a.jpg", 120, 90, 1);
    MakeImage(f.dir + "b.jpg", 120, 90, 2);
    f.Load();
    ASSERT_EQ(f.VisibleNames(), QStringList({"a.jpg", "b.jpg"}));

    // Files that are not pictures (tried by the workers, as a folder load would, and not shown),
    // a hidden one, and then a picture; the one worker takes them in order, so once the picture
    // is in, the others were seen.
    MakeBytes(f.dir + "notes.txt", 300);
    MakeBytes(f.dir + "README", 300);
    f.CopyIn(".hidden.jpg", 50, 50, 4);
    f.CopyIn("photo.JPG", 160, 100, 5);
    // Shown with the workers' result; catalogued with the next batch of thumbnails (the item
    // learns its row from the writer's report).
    ASSERT_TRUE(f.WaitFor([&] { return f.Item("photo.JPG") != nullptr && f.Item("photo.JPG")->ImageID != 0; }));

    // At its place by name (the sort folds ASCII case).
    EXPECT_EQ(f.VisibleNames(), QStringList({"a.jpg", "b.jpg", "photo.JPG"}));
    const TImageItem* photo = f.Item("photo.JPG");
    EXPECT_TRUE(photo->IsNew);
    EXPECT_TRUE(photo->HasThumbnail());
    EXPECT_EQ(photo->Width, 160);
    EXPECT_EQ(photo->Format, ifJPEG);
    EXPECT_EQ(photo->FileName, f.dir + "photo.JPG");
    EXPECT_NE(photo->ImageID, 0);
    EXPECT_EQ(f.RowID("photo.JPG"), photo->ImageID);
    EXPECT_NE(f.Hash(photo->ImageID), 0);
    EXPECT_EQ(f.CataloguedNames(), QStringList({"a.jpg", "b.jpg", "photo.JPG"}));
    EXPECT_EQ(f.core->AllItems().size(), 3u);

    // A file the catalogue knows already (same folder and name) adds nothing.
    const int before = f.RowID("photo.JPG");
    f.core->FolderWatch().OnDirectoryChange(caAdded, "photo.JPG");
    EXPECT_EQ(f.core->AllItems().size(), 3u);
    EXPECT_EQ(f.RowID("photo.JPG"), before);
}

TEST(Watch, RenameKeepsTheRowRatingCategoriesAndCustomOrder)
{
    WatchFixture f;
    f.Open();
    MakeImage(f.dir + "a.jpg", 120, 90, 1);
    MakeImage(f.dir + "b.jpg", 120, 90, 2);
    {
        QFile order(f.dir + "fssort.ini");
        ASSERT_TRUE(order.open(QIODevice::WriteOnly));
        order.write("b.jpg\na.jpg\n");
    }
    f.Load();
    TImageItem* a = TCoreTestHooks(*f.core).Writable(f.Item("a.jpg"));
    ASSERT_TRUE(a);
    const int id = a->ImageID;
    const int tag = f.core->Db->AddCategory("People", 0, 0).Value();
    ASSERT_NE(tag, 0);
    MainDB(*f.core->Db).Exec("UPDATE Images SET Rating=4, Color=2 WHERE ImageID=" + std::to_string(id));
    MainDB(*f.core->Db)
        .Exec("INSERT INTO TagsTree(ImageID, TagID) VALUES(" + std::to_string(id) + "," + std::to_string(tag) + ")");
    a->Rating = 4;
    a->HasCategories = true;

    ASSERT_EQ(
        std::rename(QFile::encodeName(f.dir + "a.jpg").constData(), QFile::encodeName(f.dir + "z.jpg").constData()), 0);
    ASSERT_TRUE(f.WaitFor([&] { return f.Item("z.jpg") != nullptr; }));

    const TImageItem* z = f.Item("z.jpg");
    EXPECT_EQ(z, a); // the same item, renamed
    EXPECT_EQ(z->ImageID, id);
    EXPECT_EQ(z->FileName, f.dir + "z.jpg");
    EXPECT_EQ(z->Rating, 4);
    EXPECT_EQ(f.RowID("z.jpg"), id);
    EXPECT_EQ(f.RowID("a.jpg"), 0);
    EXPECT_TRUE(QueryExists(MainDB(*f.core->Db), "SELECT 1 FROM Images WHERE ImageID=? AND Rating=4 AND Color=2", id));
    EXPECT_TRUE(QueryExists(MainDB(*f.core->Db), "SELECT 1 FROM TagsTree WHERE ImageID=? AND TagID=?", id, tag));
    QFile order(f.dir + "fssort.ini");
    ASSERT_TRUE(order.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(order.readAll()).split(QRegularExpression("[\r\n]+"), Qt::SkipEmptyParts),
              QStringList({"b.jpg", "z.jpg"}));
    EXPECT_EQ(f.core->FolderWatch().RenameOldName(), "");

    // Renamed over another picture: that one's item and row go, the renamed one keeps its row.
    const int bID = f.RowID("b.jpg");
    ASSERT_NE(bID, 0);
    ASSERT_EQ(
        std::rename(QFile::encodeName(f.dir + "z.jpg").constData(), QFile::encodeName(f.dir + "b.jpg").constData()), 0);
    ASSERT_TRUE(f.WaitFor([&] { return f.core->AllItems().size() == 1; }));
    EXPECT_EQ(f.VisibleNames(), QStringList({"b.jpg"}));
    EXPECT_EQ(f.core->VisibleItems[0]->ImageID, id);
    EXPECT_EQ(f.RowID("b.jpg"), id);
    EXPECT_FALSE(QueryExists(MainDB(*f.core->Db), "SELECT 1 FROM Images WHERE ImageID=?", bID));
}

TEST(Watch, RenamesThatChangeWhetherItIsAPictureAddOrRemove)
{
    WatchFixture f;
    f.Open();
    MakeImage(f.dir + "a.jpg", 120, 90, 1);
    MakeImage(f.outside + "c.jpg", 100, 80, 3);
    f.Load();
    // A picture renamed to a name the folder load would not list (hidden) leaves the view; its
    // row stays, for the file may be named back.
    const int aID = f.RowID("a.jpg");
    ASSERT_NE(aID, 0);
    ASSERT_TRUE(QFile::rename(f.dir + "a.jpg", f.dir + ".a.jpg"));
    ASSERT_TRUE(f.WaitFor([&] { return f.core->AllItems().empty(); }));
    EXPECT_EQ(f.CataloguedNames(), QStringList({"a.jpg"}));
    // A file renamed to a picture's name comes in as a new picture.
    ASSERT_TRUE(QFile::copy(f.outside + "c.jpg", f.dir + "c.tmp"));
    ASSERT_TRUE(QFile::rename(f.dir + "c.tmp", f.dir + "c.jpg"));
    ASSERT_TRUE(f.WaitFor([&] { return f.Item("c.jpg") != nullptr && f.RowID("c.jpg") != 0; }));
    EXPECT_EQ(f.CataloguedNames(), QStringList({"a.jpg", "c.jpg"}));
    EXPECT_TRUE(f.Item("c.jpg")->IsNew);
    // Named back, the picture finds its row again.
    ASSERT_TRUE(QFile::rename(f.dir + ".a.jpg", f.dir + "a.jpg"));
    ASSERT_TRUE(f.WaitFor([&] { return f.Item("a.jpg") != nullptr; }));
    EXPECT_EQ(f.Item("a.jpg")->ImageID, aID);
}

TEST(Watch, AChangedPictureGetsANewThumbnailAndARemovedOneLeaves)
{
    WatchFixture f;
    f.Open();
    MakeImage(f.dir + "a.png", 120, 90, 1);
    MakeImage(f.dir + "b.png", 60, 40, 2);
    f.Load();
    const TImageItem* a = f.Item("a.png");
    ASSERT_TRUE(a);
    const int id = a->ImageID;
    const std::string oldThumb = f.StoredThumb(id);
    const int64_t oldSize = a->Size;
    ASSERT_FALSE(oldThumb.empty());

    // Rewritten in place with another picture of another size.
    {
        MakeImage(f.outside + "new.png", 90, 120, 77);
        QFile src(f.outside + "new.png");
        ASSERT_TRUE(src.open(QIODevice::ReadOnly));
        const QByteArray bytes = src.readAll();
        QFile dst(f.dir + "a.png");
        ASSERT_TRUE(dst.open(QIODevice::WriteOnly | QIODevice::Truncate));
        dst.write(bytes);
    }
    ASSERT_TRUE(f.WaitFor([&] { return f.Item("a.png")->Height == 120 && !f.Item("a.png")->RegenerateRequested; }));
    a = f.Item("a.png");
    EXPECT_EQ(a->ImageID, id);
    EXPECT_NE(a->Size, oldSize);
    EXPECT_EQ(a->Size, QFileInfo(f.dir + "a.png").size());
    EXPECT_EQ(a->Width, 90);
    EXPECT_EQ(a->Thumbnail->Height() > a->Thumbnail->Width(), true);
    ASSERT_TRUE(f.WaitFor([&] { return f.StoredThumb(id) != oldThumb; }, 5000));
    // The watch runs again once the new thumbnail is made.
    EXPECT_TRUE(f.core->FolderWatch().Active());

    // Deleted outside: the item goes; its rows stay until the user deletes orphaned files.
    const int bID = f.Item("b.png")->ImageID;
    ASSERT_TRUE(QFile::remove(f.dir + "b.png"));
    ASSERT_TRUE(f.WaitFor([&] { return f.Item("b.png") == nullptr; }));
    EXPECT_EQ(f.VisibleNames(), QStringList({"a.png"}));
    EXPECT_EQ(f.CataloguedNames(), QStringList({"a.png", "b.png"}));
    EXPECT_NE(f.Hash(bID), 0);
    const auto orphans = f.core->Db->FindOrphanedImages({f.dir}).Value();
    ASSERT_EQ(orphans.size(), 1u);
    EXPECT_EQ(orphans[0]->ImageID, bID);
}

TEST(Watch, NoticesAreIgnoredDuringAFileOperationBatchAndForUnknownFiles)
{
    WatchFixture f;
    f.Open();
    MakeImage(f.dir + "a.jpg", 120, 90, 1);
    f.Load();
    MakeImage(f.dir + "late.jpg", 80, 60, 2); // on disk, but the notice is handled by hand

    struct Case {
        int action;
        const char* name;
    };
    const Case muted[] = {{caAdded, "late.jpg"}, {caRemoved, "a.jpg"}, {caModified, "a.jpg"}};
    f.core->FileOps().Begin();
    for (const Case& c : muted)
        f.core->FolderWatch().OnDirectoryChange(c.action, c.name);
    EXPECT_EQ(f.VisibleNames(), QStringList({"a.jpg"}));
    // Gone before the batch ends, so that the watch that runs again has nothing new to take in.
    ASSERT_TRUE(QFile::remove(f.dir + "late.jpg"));
    f.core->FileOps().End();
    EXPECT_EQ(f.VisibleNames(), QStringList({"a.jpg"}));

    // Unknown names and empty names change nothing.
    const Case ignored[] = {{caRemoved, "nothing.jpg"}, {caModified, "nothing.jpg"}, {caAdded, ""},
                            {caAdded, "late.jpeg.txt"}, {caAdded, "late."},          {caAdded, "late.jp"}};
    for (const Case& c : ignored)
        f.core->FolderWatch().OnDirectoryChange(c.action, c.name);
    EXPECT_EQ(f.VisibleNames(), QStringList({"a.jpg"}));
    EXPECT_EQ(f.CataloguedNames(), QStringList({"a.jpg"}));

    // A new file that cannot be decoded is dropped silently.
    MakeBytes(f.dir + "broken.gif", 500);
    f.core->FolderWatch().OnDirectoryChange(caAdded, "broken.gif");
    EXPECT_EQ(f.VisibleNames(), QStringList({"a.jpg"}));
    EXPECT_EQ(f.CataloguedNames(), QStringList({"a.jpg"}));
}

TEST(Watch, TheWatchFollowsTheOpenFolderAndStopsForAQueryView)
{
    WatchFixture f;
    f.Open();
    MakeImage(f.dir + "a.jpg", 120, 90, 1);
    f.Load();
    EXPECT_EQ(f.core->FolderWatch().Watch()->Directory(), f.dir);
    const QString other = f.Folder("other");
    MakeImage(other + "o.jpg", 50, 50, 3);
    f.core->LoadFolder(other);
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(f.core->FolderWatch().Watch()->Directory(), other);
    // A change in the old folder is no longer seen; one in the new folder is.
    MakeImage(f.outside + "n.jpg", 60, 60, 4);
    ASSERT_TRUE(QFile::copy(f.outside + "n.jpg", f.dir + "n.jpg"));
    ASSERT_TRUE(QFile::copy(f.outside + "n.jpg", other + "m.jpg"));
    ASSERT_TRUE(f.WaitFor([&] { return f.Item("m.jpg") != nullptr; }));
    EXPECT_EQ(f.Item("n.jpg"), nullptr);
    // A cleared view takes in nothing, even before the watch stops.
    f.core->Clear();
    MakeImage(other + "m2.jpg", 60, 60, 5);
    f.core->FolderWatch().OnDirectoryChange(caAdded, "m2.jpg");
    EXPECT_TRUE(f.core->AllItems().empty());
    f.core->FileOps().Begin();
    EXPECT_FALSE(f.core->FolderWatch().Watch()->Active());
    f.core->FileOps().End();
    EXPECT_FALSE(f.core->FolderWatch().Watch()->Active()); // a cleared view has no folder to watch
}

TEST(Watch, AHandlerThatRemovesTheNewPictureAtOnceLeavesNoTrace)
{
    WatchFixture f;
    f.Open();
    MakeImage(f.dir + "a.jpg", 120, 90, 1);
    f.Load();
    int added = 0;
    f.core->Events().OnInfoChanged = [&](TInfoKind kind, int) {
        if (kind != TInfoKind::ItemAdded)
            return;
        ++added;
        for (const TImageItem* item : f.core->VisibleItems)
            if (item->Name == "new.jpg") {
                f.core->ViewItems().RemoveItem(item);
                break;
            }
    };
    f.CopyIn("new.jpg", 80, 60, 7);
    ASSERT_TRUE(f.WaitFor([&] { return added > 0; }));
    // Later notices of the same copy change nothing either.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(f.VisibleNames(), QStringList({"a.jpg"}));
    EXPECT_EQ(f.core->AllItems().size(), 1u);
    EXPECT_EQ(f.RowID("new.jpg"), 0);
}

TEST(Watch, AHandlerThatThrowsAnythingStaysInsideTheNotice)
{
    WatchFixture f;
    f.Open();
    MakeImage(f.dir + "a.jpg", 120, 90, 1);
    f.Load();
    int thrown = 0;
    f.core->Events().OnListChanged = [&] {
        ++thrown;
        throw 42; // not a std::exception
    };
    f.CopyIn("b.jpg", 80, 60, 2);
    ASSERT_NO_THROW(ASSERT_TRUE(f.WaitFor([&] { return thrown > 0; })));
    EXPECT_EQ(f.core->Errors().LastError().Message, "Reacting to a change in the folder failed");
    EXPECT_EQ(f.core->Errors().LastError().Cause, "Unknown error");
    // The picture is in and catalogued (with the next batch): only the report after it failed.
    EXPECT_NE(f.Item("b.jpg"), nullptr);
    ASSERT_NO_THROW(ASSERT_TRUE(f.WaitFor([&] { return f.RowID("b.jpg") != 0; })));
}

// A burst of copies larger than one batch of saves: every picture joins the view and the
// catalogue, each once, with its stored thumbnail, once the folder is quiet.
TEST(Watch, ABurstOfCopiesIsShownAndStoredInFull)
{
    WatchFixture f;
    f.Open();
    MakeImage(f.dir + "a.jpg", 60, 40, 1);
    f.Load();
    // The load's own delayed save goes first, so the burst is stored by the watch's saves alone.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 400)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The focus follows its picture while the new ones come in before it.
    f.core->Selection().SelectIndex(0, true, false);
    ASSERT_EQ(f.core->Selection().Focused(), f.Item("a.jpg"));
    QStringList expected = {"a.jpg"};
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("burst%1.jpg").arg(i, 2, 10, QChar('0'));
        f.CopyIn(name, 30 + i, 20, uint32_t(100 + i));
        expected << name;
    }
    ASSERT_TRUE(f.WaitFor([&] { return f.CataloguedNames().size() == expected.size(); })) << f.CataloguedNames().size();
    EXPECT_EQ(f.CataloguedNames(), expected);
    QStringList shown = f.VisibleNames();
    shown.sort();
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(f.StoredThumbs(), int(expected.size()));
    for (int i = 0; i < 40; i += 13) {
        const QString name = QStringLiteral("burst%1.jpg").arg(i, 2, 10, QChar('0'));
        SCOPED_TRACE(name.toStdString());
        const TImageItem* item = f.Item(name);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Width, 30 + i);
        EXPECT_EQ(item->ImageID, f.RowID(name));
        EXPECT_NE(f.Hash(item->ImageID), 0);
    }
    EXPECT_EQ(f.core->Selection().Focused(), f.Item("a.jpg"));
    EXPECT_EQ(f.core->Selection().Items().Copy(), std::vector<const TImageItem*>{f.Item("a.jpg")});
    f.ExpectNumbered();
}

// The watch lists what a folder load lists: pictures of every format the load shows, whatever
// their extension, come in through it too.
TEST(Watch, FilesOfEveryFormatTheLoadShowsComeIn)
{
    WatchFixture f;
    f.Open();
    f.Load();
    const QStringList names = {"x.tif", "y.png", "z.bmp", "photo.jpeg.bak"};
    for (int i = 0; i < names.size(); ++i) {
        const QString made = names[i].endsWith(".bak") ? QStringLiteral("w.jpg") : names[i];
        MakeImage(f.outside + made, 40 + i, 30, uint32_t(i + 1));
        ASSERT_TRUE(QFile::copy(f.outside + made, f.dir + names[i]));
    }
    ASSERT_TRUE(f.WaitFor([&] { return f.core->AllItems().size() == size_t(names.size()); }));
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_NE(f.Item(name), nullptr);
        EXPECT_TRUE(f.Item(name)->HasThumbnail());
    }
    EXPECT_FALSE(f.Item("photo.jpeg.bak")->ExtensionMatches);
}

// A picture moved out of the folder while it was not open keeps its row; moved back while the
// folder is shown, it comes back into the view with that row (its rating kept).
TEST(Watch, APictureMovedOutAndBackWhileTheFolderWasNotOpenComesBack)
{
    WatchFixture f;
    f.Open();
    MakeImage(f.dir + "a.jpg", 120, 90, 1);
    MakeImage(f.dir + "b.jpg", 120, 90, 2);
    f.Load();
    ASSERT_NE(f.RowID("b.jpg"), 0);
    MainDB(*f.core->Db).Exec("UPDATE Images SET Rating=4 WHERE Filename='b.jpg'");

    // Another folder is shown while b.jpg goes out; its row stays (nobody looked).
    f.core->LoadFolder(f.outside);
    ASSERT_TRUE(f.WaitIdle());
    ASSERT_TRUE(QFile::rename(f.dir + "b.jpg", f.outside + "b.moved"));
    // Back to the folder, without looking at it in between through a load: the row is there.
    f.core->LoadFolder(f.dir);
    ASSERT_TRUE(f.WaitIdle());
    ASSERT_TRUE(f.WaitFor([&] { return f.core->FolderWatch().Active(); }));
    ASSERT_TRUE(QFile::rename(f.outside + "b.moved", f.dir + "b.jpg"));
    ASSERT_TRUE(f.WaitFor([&] { return f.Item("b.jpg") != nullptr && f.RowID("b.jpg") != 0; }));
    EXPECT_EQ(f.core->AllItems().size(), 2u);
    EXPECT_EQ(f.CataloguedNames(), QStringList({"a.jpg", "b.jpg"}));
    EXPECT_EQ(f.Item("b.jpg")->Rating, 4) << "a load of the folder without the file keeps its row";

    // A row the catalogue kept for a file the view does not show: a notice of the file (a move
    // over it reports a change) brings it back with its row.
    MainDB(*f.core->Db).Exec("UPDATE Images SET Rating=4 WHERE Filename='b.jpg'");
    const int kept = f.RowID("b.jpg");
    f.core->ViewItems().RemoveItem(f.Item("b.jpg"));
    ASSERT_EQ(f.Item("b.jpg"), nullptr);
    f.core->FolderWatch().OnDirectoryChange(caModified, "b.jpg");
    ASSERT_TRUE(f.WaitFor([&] { return f.Item("b.jpg") != nullptr; }));
    EXPECT_EQ(f.Item("b.jpg")->ImageID, kept);
    EXPECT_EQ(f.Item("b.jpg")->Rating, 4);
    // At its place by name, after a.jpg.
    EXPECT_EQ(f.VisibleNames(), QStringList({"a.jpg", "b.jpg"}));
}

// A file written in pieces appears once it is a picture: the notices of its later writes
// bring it again after a failed first try.
TEST(Watch, AFileWrittenSlowlyAppearsWhenItIsComplete)
{
    WatchFixture f;
    f.Open();
    f.Load();
    MakeImage(f.outside + "slow.png", 200, 150, 7);
    QFile src(f.outside + "slow.png");
    ASSERT_TRUE(src.open(QIODevice::ReadOnly));
    const QByteArray bytes = src.readAll();
    ASSERT_GT(bytes.size(), 1000);
    const qsizetype piece = bytes.size() / 4;
    for (int i = 0; i < 4; ++i) {
        QFile out(f.dir + "slow.png");
        ASSERT_TRUE(out.open(i == 0 ? QIODevice::WriteOnly : QIODevice::Append));
        out.write(i < 3 ? bytes.mid(i * piece, piece) : bytes.mid(i * piece));
        out.close();
        // Let the watch and the workers see each piece on its own.
        for (int k = 0; k < 20; ++k)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ASSERT_TRUE(
        f.WaitFor([&] { return f.Item("slow.png") && f.Item("slow.png")->Height == 150 && f.RowID("slow.png") != 0; }));
    EXPECT_TRUE(f.Item("slow.png")->HasThumbnail());
    EXPECT_EQ(f.Item("slow.png")->Size, bytes.size());
    EXPECT_EQ(f.CataloguedNames(), QStringList({"slow.png"}));
}

// Files that come or go while a folder loads, after it was listed and before its watch runs, are
// taken in once the watch starts: a new one appears with its thumbnail and its row, and a shown
// one whose file went leaves the view and the catalogue. Both a first load (every file decoded by
// the workers) and a second one (every file known to the catalogue) are tried, in a folder big
// enough that the fresh listing is read on a thread of its own.
TEST(Watch, FilesThatComeOrGoDuringALoadAreTakenInWhenTheWatchStarts)
{
    WatchFixture f;
    f.Open();
    for (const QString name : {"a.jpg", "b.png", "gone0.jpg", "gone1.jpg"})
        MakeImage(f.dir + name, 60, 40, uint32_t(name.size()));
    MakeImage(f.outside + "filler.jpg", 8, 8);
    const int fillers = 400;
    for (int i = 0; i < fillers; ++i)
        ASSERT_TRUE(QFile::copy(f.outside + "filler.jpg", f.dir + QStringLiteral("f%1.jpg").arg(i, 3, 10, QChar('0'))));
    auto withoutFillers = [](QStringList names) {
        names.removeIf([](const QString& n) { return n.startsWith('f'); });
        names.sort();
        return names;
    };
    struct Round {
        const char* name;
        QString comes, goes;
        QStringList after;
        // The rows of files that went stay (out of the view).
        QStringList catalogued;
    };
    const Round rounds[] = {
        {"first load",
         "late0.jpg",
         "gone0.jpg",
         {"a.jpg", "b.png", "gone1.jpg", "late0.jpg"},
         {"a.jpg", "b.png", "gone1.jpg", "late0.jpg"}},
        {"second load",
         "late1.jpg",
         "gone1.jpg",
         {"a.jpg", "b.png", "late0.jpg", "late1.jpg"},
         {"a.jpg", "b.png", "gone1.jpg", "late0.jpg", "late1.jpg"}},
    };
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.name);
        MakeImage(f.outside + r.comes, 90, 70, 9);
        // Once the load has listed the folder, before its watch runs.
        bool changed = false;
        TCoreTestHooks(*f.core).SetLoadStateTrace([&](int state) {
            if (state != lsListing || changed)
                return;
            changed = true;
            EXPECT_FALSE(f.core->FolderWatch().Active());
            EXPECT_TRUE(QFile::copy(f.outside + r.comes, f.dir + r.comes));
            EXPECT_TRUE(QFile::remove(f.dir + r.goes));
        });
        f.core->LoadFolder(f.dir);
        ASSERT_TRUE(f.WaitIdle());
        TCoreTestHooks(*f.core).SetLoadStateTrace(nullptr);
        ASSERT_TRUE(changed);

        ASSERT_TRUE(f.WaitFor([&] {
            return f.Item(r.comes) && f.Item(r.comes)->ImageID != 0 && f.Item(r.goes) == nullptr;
        })) << f.VisibleNames().join(' ').toStdString();
        EXPECT_TRUE(f.core->FolderWatch().Active());
        const TImageItem* late = f.Item(r.comes);
        EXPECT_TRUE(late->HasThumbnail());
        EXPECT_EQ(late->Width, 90);
        EXPECT_EQ(late->ImageID, f.RowID(r.comes));
        EXPECT_EQ(withoutFillers(f.CataloguedNames()), r.catalogued);
        EXPECT_EQ(withoutFillers(f.VisibleNames()), r.after);
        EXPECT_EQ(f.core->AllItems().size(), size_t(r.after.size() + fillers));
    }
}

// The watch stops while the folder's thumbnails are made again and while a file operation runs;
// what came or went meanwhile is taken in once it runs again (the folder is compared with its
// last listing), while a picture only taken out of the view (its file stays) does not come back.
TEST(Watch, FilesThatComeOrGoWhileTheWatchIsPausedAreTakenInWhenItRunsAgain)
{
    WatchFixture f;
    f.Open();
    for (const QString name : {"a.jpg", "b.png", "hidden.jpg", "gone0.jpg", "gone1.jpg"})
        MakeImage(f.dir + name, 60, 40, uint32_t(name.size()));
    // Enough files that the listings are read on a thread of their own.
    MakeImage(f.outside + "filler.jpg", 8, 8);
    const int fillers = 300;
    for (int i = 0; i < fillers; ++i)
        ASSERT_TRUE(QFile::copy(f.outside + "filler.jpg", f.dir + QStringLiteral("f%1.jpg").arg(i, 3, 10, QChar('0'))));
    f.Load();
    f.core->ViewItems().RemoveItem(f.Item("hidden.jpg"));
    ASSERT_EQ(f.Item("hidden.jpg"), nullptr);

    struct Pause {
        const char* name;
        std::function<void()> begin, end;
    };
    const Pause pauses[] = {
        {"regeneration",
         [&] {
             f.core->Workers().RequestRegenerate(f.Item("a.jpg"));
             f.core->Workers().QueueRegenerations();
             EXPECT_EQ(f.core->LoadState(), lsScanning);
         },
         [] {}},
        {"file operation", [&] { f.core->FileOps().Begin(); }, [&] { f.core->FileOps().End(); }},
    };
    int round = 0;
    for (const Pause& p : pauses) {
        SCOPED_TRACE(p.name);
        const QString comes = QStringLiteral("late%1.jpg").arg(round);
        const QString goes = QStringLiteral("gone%1.jpg").arg(round);
        ++round;
        MakeImage(f.outside + comes, 90, 70, 9);
        ASSERT_TRUE(f.Item(goes));
        p.begin();
        EXPECT_FALSE(f.core->FolderWatch().Active());
        ASSERT_TRUE(QFile::copy(f.outside + comes, f.dir + comes));
        ASSERT_TRUE(QFile::remove(f.dir + goes));
        p.end();

        ASSERT_TRUE(f.WaitFor([&] { return f.Item(comes) && f.RowID(comes) != 0 && f.Item(goes) == nullptr; }))
            << f.VisibleNames().filter(QRegularExpression("^[^f]")).join(' ').toStdString();
        EXPECT_TRUE(f.core->FolderWatch().Active());
        EXPECT_EQ(f.Item(comes)->Width, 90);
        EXPECT_TRUE(f.Item(comes)->HasThumbnail());
        EXPECT_EQ(f.Item("hidden.jpg"), nullptr);
        EXPECT_NE(f.RowID(goes), 0) << "the row of a file that went stays";
        EXPECT_EQ(f.core->AllItems().size(), size_t(fillers + 4));
        f.ExpectNumbered();
    }
}

// The catch-up compares the two listings walking both in code-point order: names whose orders
// disagree (case, '_' between the cases, letters beyond ASCII, a character beyond the basic
// plane) that came or went while the watch was paused are all found, and nothing else moves.
TEST(Watch, NamesInAnyOrderThatCameOrWentWhileThePauseAreAllFound)
{
    WatchFixture f;
    f.Open();
    const QStringList stay{"B.jpg", "a.jpg", "_x.jpg", QString::fromUtf8("\xC3\xA9t\xC3\xA9.jpg"), "Zed.jpg"};
    const QStringList went{"b_.jpg", QString::fromUtf8("\xF0\x9F\x98\x80.jpg"), "A.jpg"};
    const QStringList came{"_a.jpg", QString::fromUtf8("\xC3\x89t\xC3\xA9.jpg"), "zz.jpg", "c.JPG"};
    uint32_t seed = 1;
    for (const QString& name : stay + went)
        MakeImage(f.dir + name, 40, 30, seed++);
    for (const QString& name : came)
        MakeImage(f.outside + name, 50, 30, seed++);
    // Enough files that the listings are read on a thread of their own.
    MakeImage(f.outside + "filler.jpg", 8, 8);
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(QFile::copy(f.outside + "filler.jpg", f.dir + QStringLiteral("f%1.jpg").arg(i, 3, 10, QChar('0'))));
    f.Load();

    f.core->FileOps().Begin();
    for (const QString& name : went)
        ASSERT_TRUE(QFile::remove(f.dir + name));
    for (const QString& name : came)
        ASSERT_TRUE(QFile::copy(f.outside + name, f.dir + name));
    f.core->FileOps().End();

    auto shown = [&] {
        QStringList names = f.VisibleNames().filter(QRegularExpression("^(?!f\\d)"));
        names.sort();
        return names;
    };
    QStringList expected = stay + came;
    expected.sort();
    auto catalogued = [&] {
        return std::all_of(came.begin(), came.end(), [&](const QString& name) { return f.RowID(name) != 0; });
    };
    ASSERT_TRUE(f.WaitFor([&] { return shown() == expected && catalogued(); })) << shown().join(' ').toStdString();
    EXPECT_EQ(f.core->AllItems().size(), size_t(300 + stay.size() + came.size()));
    f.ExpectNumbered();
}

// A load right after a load gives up the first one's catch-up: its listings are handed to the
// disposer's thread rather than freed in the load's own step.
TEST(Watch, ALoadRightAfterALoadFreesTheCatchUpsListingsOffTheGuiThread)
{
    WatchFixture f;
    f.Open();
    MakeImage(f.outside + "filler.jpg", 8, 8);
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(QFile::copy(f.outside + "filler.jpg", f.dir + QStringLiteral("f%1.jpg").arg(i, 3, 10, QChar('0'))));
    f.Load();
    const size_t before = TCoreTestHooks(*f.core).WaitForDisposals();
    f.core->LoadFolder(f.dir);
    EXPECT_GT(TCoreTestHooks(*f.core).WaitForDisposals(), before);
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(f.core->AllItems().size(), 300u);
}

// A query view shows pictures of another folder than the one opened last, and the watch looks
// at their folder: a rename there is written to the catalogue, for a picture the view shows and
// for one it does not; files that come or go change neither the view nor the catalogue.
TEST(Watch, RenamesReachTheCatalogueWhileAQueryViewIsShown)
{
    WatchFixture f;
    f.Open();
    MakeImage(f.dir + "a.jpg", 120, 90, 1);
    f.Load();
    const QString found = f.Folder("found");
    MakeImage(found + "shown.jpg", 80, 60, 2);
    MakeImage(found + "other.jpg", 80, 60, 3);
    f.core->LoadFolder(found);
    ASSERT_TRUE(f.WaitIdle());
    const int shownID = f.RowID("shown.jpg"), otherID = f.RowID("other.jpg");
    ASSERT_NE(shownID, 0);
    ASSERT_NE(otherID, 0);
    MainDB(*f.core->Db).Exec("UPDATE Images SET Rating=5, Color=3 WHERE Filename IN ('shown.jpg', 'other.jpg')");
    f.core->LoadFolder(f.dir);
    ASSERT_TRUE(f.WaitIdle());

    // The view: shown.jpg alone, found by a query; the folder opened last stays the open folder.
    ASSERT_TRUE(f.core->Queries().ShowImages({shownID}, true, true));
    ASSERT_EQ(f.VisibleNames(), QStringList({"shown.jpg"}));
    ASSERT_NE(f.core->OpenFolder().CurrentFolder(), found);
    ASSERT_TRUE(f.WaitFor([&] { return f.core->FolderWatch().Active(); }));
    ASSERT_EQ(CatalogueFolder(f.core->FolderWatch().Watch()->Directory()), found);

    struct Case {
        const char* from;
        const char* to;
        int id;
        bool inView;
    } cases[] = {{"shown.jpg", "shown2.jpg", shownID, true}, {"other.jpg", "other2.jpg", otherID, false}};
    for (const Case& c : cases) {
        ASSERT_TRUE(QFile::rename(found + c.from, found + c.to)) << c.from;
        ASSERT_TRUE(f.WaitFor([&] { return f.RowID(c.to) == c.id; })) << c.from;
        EXPECT_EQ(f.RowID(c.from), 0) << c.from;
        EXPECT_TRUE(
            QueryExists(MainDB(*f.core->Db), "SELECT 1 FROM Images WHERE ImageID=? AND Rating=5 AND Color=3", c.id))
            << c.from;
        if (c.inView) {
            ASSERT_EQ(f.core->VisibleItems.size(), 1u);
            EXPECT_EQ(f.core->VisibleItems[0]->FileName, found + c.to);
            EXPECT_EQ(f.core->VisibleItems[0]->ImageID, c.id);
        }
    }
    // A picture that comes, or one that goes, does not enter the query view nor leave a trace.
    // (The notices are handed over directly, so nothing depends on when the watch reports.)
    MakeImage(found + "new.jpg", 60, 60, 4);
    f.core->FolderWatch().OnDirectoryChange(caAdded, "new.jpg");
    f.core->FolderWatch().OnDirectoryChange(caRemoved, "shown2.jpg");
    f.core->FolderWatch().OnDirectoryChange(caModified, "shown2.jpg");
    QCoreApplication::processEvents();
    EXPECT_EQ(f.VisibleNames(), QStringList({"shown2.jpg"}));
    EXPECT_EQ(f.RowID("new.jpg"), 0);
    EXPECT_EQ(f.RowID("shown2.jpg"), shownID);
    // Back in the folder, both renamed pictures show with their rows.
    f.core->LoadFolder(found);
    ASSERT_TRUE(f.WaitIdle());
    ASSERT_TRUE(f.Item("shown2.jpg"));
    EXPECT_EQ(f.Item("shown2.jpg")->ImageID, shownID);
    EXPECT_EQ(f.Item("shown2.jpg")->Rating, 5);
    ASSERT_TRUE(f.Item("other2.jpg"));
    EXPECT_EQ(f.Item("other2.jpg")->ImageID, otherID);
    EXPECT_EQ(f.Item("other2.jpg")->Rating, 5);
}

// A query view whose pictures all lie in the open folder watches that folder, and is still no
// view of it: a picture that comes or goes there does not enter or leave the search's results.
TEST(Watch, AQueryViewOfTheOpenFolderTakesNoNewPictures)
{
    WatchFixture f;
    f.Open();
    MakeImage(f.dir + "a.jpg", 120, 90, 1);
    MakeImage(f.dir + "b.jpg", 120, 90, 2);
    f.Load();
    const int aID = f.RowID("a.jpg");
    ASSERT_NE(aID, 0);
    ASSERT_TRUE(f.core->Queries().ShowImages({aID}, true, true));
    ASSERT_EQ(f.VisibleNames(), QStringList({"a.jpg"}));
    ASSERT_EQ(f.core->OpenFolder().CurrentFolder(), f.dir);
    ASSERT_FALSE(f.core->OpenFolder().MixedFolders());
    ASSERT_FALSE(f.core->OpenFolder().IsFolderView());

    MakeImage(f.dir + "new.jpg", 60, 60, 4);
    f.core->FolderWatch().OnDirectoryChange(caAdded, "new.jpg");
    f.core->FolderWatch().OnDirectoryChange(caRemoved, "a.jpg");
    QCoreApplication::processEvents();
    EXPECT_EQ(f.VisibleNames(), QStringList({"a.jpg"}));
    EXPECT_EQ(f.core->AllItems().size(), 1u);
    EXPECT_EQ(f.RowID("new.jpg"), 0);
    EXPECT_EQ(f.RowID("a.jpg"), aID);
    // A rename there still reaches the catalogue and the shown picture.
    ASSERT_TRUE(QFile::rename(f.dir + "a.jpg", f.dir + "a2.jpg"));
    ASSERT_TRUE(f.WaitFor([&] { return f.RowID("a2.jpg") == aID; }));
    EXPECT_EQ(f.VisibleNames(), QStringList({"a2.jpg"}));
}

// A query view of pictures from several folders keeps watching the folder opened last: a rename
// made there meanwhile is written to the catalogue and the picture keeps its row.
TEST(Watch, AViewOfSeveralFoldersKeepsWatchingTheOpenFolder)
{
    WatchFixture f;
    f.Open();
    MakeImage(f.dir + "here.jpg", 120, 90, 1);
    const QString found = f.Folder("found");
    MakeImage(found + "there.jpg", 80, 60, 2);
    f.core->LoadFolder(found);
    ASSERT_TRUE(f.WaitIdle());
    const int thereID = f.RowID("there.jpg");
    f.Load();
    const int hereID = f.RowID("here.jpg");
    ASSERT_NE(hereID, 0);
    ASSERT_NE(thereID, 0);
    MainDB(*f.core->Db).Exec("UPDATE Images SET Rating=4 WHERE ImageID=" + std::to_string(hereID));

    ASSERT_TRUE(f.core->Queries().ShowImages({hereID, thereID}, true, true));
    ASSERT_EQ(f.core->VisibleItems.size(), 2u);
    ASSERT_TRUE(f.core->OpenFolder().MixedFolders());
    ASSERT_TRUE(f.WaitFor([&] { return f.core->FolderWatch().Active(); }));
    EXPECT_EQ(CatalogueFolder(f.core->FolderWatch().Watch()->Directory()), f.core->OpenFolder().CurrentFolder());

    ASSERT_TRUE(QFile::rename(f.dir + "here.jpg", f.dir + "moved.jpg"));
    ASSERT_TRUE(f.WaitFor([&] { return f.RowID("moved.jpg") == hereID; }));
    EXPECT_EQ(f.RowID("here.jpg"), 0);
    f.Load();
    ASSERT_TRUE(f.Item("moved.jpg"));
    EXPECT_EQ(f.Item("moved.jpg")->ImageID, hereID);
    EXPECT_EQ(f.Item("moved.jpg")->Rating, 4);
}

// A picture that appears goes where a sort of the folder would put it, for the modes whose key
// the listing gives and for those whose key comes with its thumbnail; a custom order keeps its
// own rule (names it does not list come first). The sort groups follow.
TEST(Watch, ANewPictureGoesWhereASortOfTheFolderPutsIt)
{
    const struct {
        const char* what;
        int mode;
        bool descending;
    } cases[] = {
        {"name", smFilename, false},
        {"name, descending", smFilename, true},
        {"extension", smFileExt, false},
        {"size", smFilesize, false},
        {"date modified", smDateModified, false},
        {"date modified, descending", smDateModified, true},
        {"width", smWidth, false},
        {"aspect ratio", smRatio, false},
        {"database ID", smID, false},
        {"custom order", smCustomFs, false},
    };
    const QDateTime t0 = QDateTime::currentDateTimeUtc().addDays(-3);
    auto setTime = [](const QString& path, const QDateTime& when) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WatchFixture f;
        f.Open();
        MakeImage(f.dir + "a.jpg", 100, 60, 1);
        MakeImage(f.dir + "c.png", 140, 60, 2);
        MakeImage(f.dir + "e.jpg", 180, 60, 3);
        setTime(f.dir + "a.jpg", t0.addSecs(10));
        setTime(f.dir + "c.png", t0.addSecs(30));
        setTime(f.dir + "e.jpg", t0.addSecs(50));
        {
            // c.png is not listed: it comes first, as every file the order does not name.
            QFile order(f.dir + "fssort.ini");
            ASSERT_TRUE(order.open(QIODevice::WriteOnly));
            order.write("e.jpg\na.jpg\n");
        }
        f.Load();
        f.core->Sorting().SetDescending(c.descending);
        f.core->Sorting().SetSortMode(c.mode, false, true);
        f.core->Sorting().Sort();
        const QStringList before = f.VisibleNames();
        ASSERT_EQ(before.size(), 3);

        // Made outside with its date, then moved in whole.
        MakeImage(f.outside + "d.jpg", 160, 60, 4);
        setTime(f.outside + "d.jpg", t0.addSecs(40));
        ASSERT_TRUE(QFile::rename(f.outside + "d.jpg", f.dir + "d.jpg"));
        ASSERT_TRUE(f.WaitFor([&] { return f.Item("d.jpg") != nullptr && f.Item("d.jpg")->ImageID != 0; }));
        QCoreApplication::processEvents();

        const QStringList shown = f.VisibleNames();
        QStringList captions;
        for (const auto& g : f.core->Sorting().Groups())
            captions << g->Caption;
        f.ExpectNumbered();
        f.core->Sorting().Sort();
        EXPECT_EQ(shown, f.VisibleNames()) << "before: " << before.join(' ').toStdString();
        QStringList sortedCaptions;
        for (const auto& g : f.core->Sorting().Groups())
            sortedCaptions << g->Caption;
        EXPECT_EQ(captions, sortedCaptions);
        // The others kept their order.
        QStringList others = shown;
        others.removeAll("d.jpg");
        EXPECT_EQ(others, before);
    }
}

// The open folder goes from under its view (deleted, renamed, or a folder above it moved): the
// view empties, says where it was and the nearest folder that is left, and the catalogue keeps
// the pictures' rows; once the folder is back, its pictures show with their ratings.
TEST(Watch, TheOpenFolderGoneEmptiesTheViewAndKeepsTheRows)
{
    const struct {
        const char* what;
        // What goes, and how: a rename when To is set, else a removal.
        const char* from;
        const char* to;
        // The nearest folder left, under the temp folder ("" for the temp folder itself).
        const char* nearest;
    } cases[] = {
        {"removed", "up/watched", nullptr, "up"},
        {"renamed", "up/watched", "up/other", "up"},
        {"a folder above it moved", "up", "up2", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WatchFixture f;
        f.Open();
        f.dir = f.Folder("up/watched");
        MakeImage(f.dir + "a.jpg", 120, 90, 1);
        MakeImage(f.dir + "b.jpg", 120, 90, 2);
        f.Load();
        ASSERT_EQ(f.VisibleNames(), QStringList({"a.jpg", "b.jpg"}));
        const int id = f.RowID("a.jpg");
        ASSERT_NE(id, 0);
        MainDB(*f.core->Db).Exec("UPDATE Images SET Rating=4 WHERE ImageID=" + std::to_string(id));
        std::vector<std::pair<QString, QString>> gone;
        f.core->FolderWatch().OnFolderGone = [&](const QString& Folder, const QString& Nearest) {
            gone.emplace_back(Folder, Nearest);
        };

        const QString from = f.tmp.filePath(c.from);
        if (c.to) {
            ASSERT_TRUE(QDir().rename(from, f.tmp.filePath(c.to)));
        } else {
            ASSERT_TRUE(QDir(from).removeRecursively());
        }
        ASSERT_TRUE(f.WaitFor([&] { return !gone.empty(); }));
        QCoreApplication::processEvents();
        ASSERT_EQ(gone.size(), 1u);
        EXPECT_EQ(gone[0].first, f.dir);
        EXPECT_EQ(gone[0].second, *c.nearest ? f.tmp.filePath(c.nearest) : f.tmp.path());
        EXPECT_TRUE(f.core->VisibleItems.empty());
        EXPECT_TRUE(f.core->AllItems().empty());
        EXPECT_EQ(f.core->Selection().Focused(), nullptr);
        EXPECT_FALSE(f.core->OpenFolder().IsFolderView());
        EXPECT_EQ(f.core->OpenFolder().CurrentFolder(), f.dir);
        EXPECT_FALSE(f.core->FolderWatch().Active());
        // Nothing the user did not ask to delete is deleted.
        EXPECT_EQ(f.RowID("a.jpg"), id);
        EXPECT_NE(f.RowID("b.jpg"), 0);
        EXPECT_TRUE(QueryExists(MainDB(*f.core->Db), "SELECT 1 FROM Images WHERE ImageID=? AND Rating=4", id));

        // Back in its place: shown afresh with its rating.
        if (c.to) {
            ASSERT_TRUE(QDir().rename(f.tmp.filePath(c.to), from));
        } else {
            QDir().mkpath(f.dir);
            MakeImage(f.dir + "a.jpg", 120, 90, 1);
        }
        f.core->LoadFolder(f.dir);
        ASSERT_TRUE(f.WaitIdle());
        ASSERT_NE(f.Item("a.jpg"), nullptr);
        EXPECT_EQ(f.Item("a.jpg")->ImageID, id);
        EXPECT_EQ(f.Item("a.jpg")->Rating, 4);
        EXPECT_TRUE(f.core->OpenFolder().IsFolderView());
        EXPECT_EQ(gone.size(), 1u);
    }
}

// The open folder went while the watch was paused (a file-operation batch): the watch cannot
// start again, and the view goes as it would with the watch running. A query view whose folder
// goes keeps its results.
TEST(Watch, AFolderGoneWhileTheWatchWasPausedEmptiesTheView)
{
    WatchFixture f;
    f.Open();
    MakeImage(f.dir + "a.jpg", 120, 90, 1);
    f.Load();
    int gone = 0;
    f.core->FolderWatch().OnFolderGone = [&](const QString&, const QString&) { ++gone; };
    f.core->FolderWatch().PauseWatching();
    ASSERT_TRUE(QDir(f.dir).removeRecursively());
    f.core->FolderWatch().ResumeWatching();
    ASSERT_TRUE(f.WaitFor([&] { return gone == 1; }));
    EXPECT_TRUE(f.core->AllItems().empty());

    // A query view of pictures in a folder that then goes: its results stay.
    const QString found = f.Folder("found");
    MakeImage(found + "x.jpg", 80, 60, 2);
    f.core->LoadFolder(found);
    ASSERT_TRUE(f.WaitIdle());
    const int id = f.RowID("x.jpg");
    f.core->LoadFolder(f.outside);
    ASSERT_TRUE(f.WaitIdle());
    ASSERT_TRUE(f.core->Queries().ShowImages({id}, true, true));
    ASSERT_TRUE(f.WaitFor([&] { return f.core->FolderWatch().Watch() && f.core->FolderWatch().Watch()->Active(); }));
    ASSERT_EQ(CatalogueFolder(f.core->FolderWatch().Watch()->Directory()), found);
    ASSERT_TRUE(QDir().rename(found, f.tmp.filePath("found2")));
    ASSERT_TRUE(f.WaitFor([&] { return !f.core->FolderWatch().Watch()->Active(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.VisibleNames(), QStringList({"x.jpg"}));
    EXPECT_EQ(gone, 1);
}
