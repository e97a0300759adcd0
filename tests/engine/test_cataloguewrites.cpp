// Catalogue writes that fail where no caller waits for them (the thumbnails a scan stores, the
// watch's reactions) are told to the user through the core's error seam, once, not once a batch;
// the disk filling up under the catalogue is made by a VFS that fails the writes (SQLITE_FULL).
#include "test_vireldo_fixture.h"
#include "../platform/sqlite/ShimVfs.h"

#include "FileNameCodec.h"
#include "CatalogueTestAccess.h"

#include <atomic>

namespace {

struct TTold {
    std::vector<TError> Errors;
    void Attach(TVireldo& Core)
    {
        Core.Errors().OnError = [this](const TError& E, TMsgIcon) { Errors.push_back(E); };
    }
};

int Rows(TVireldo& Core, const char* Sql)
{
    TSQLiteStatement st = MainDB(*Core.Db).Prepare(Sql);
    return st.Step() ? st.ColumnInt(0) : -1;
}

} // namespace

TEST(CatalogueWrites, AFullDiskDuringAScanIsToldOnceAndTheNextLoadStoresEverything)
{
    struct Case {
        const char* Name;
        const char* FullFile; // the file whose log cannot grow
    } cases[] = {{"thumbnail store", "Thumbs.db-wal"}, {"catalogue", "Vireldo.db-wal"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TShimVfs vfs; // outlives the core's connections
        CoreFixture f;
        f.Make(2);
        TTold told;
        told.Attach(*f.core);
        const QString dir = f.Folder("many");
        // More pictures than one batch of stored thumbnails holds: several batches fail.
        const int count = 150;
        MakeImage(dir + "seed.png", 8, 8);
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(QFile::copy(dir + "seed.png", dir + QStringLiteral("p%1.png").arg(i, 3, 10, QChar('0'))));
        ASSERT_TRUE(QFile::remove(dir + "seed.png"));

        // The folder's own row is made before the disk fills.
        ASSERT_GT(f.core->Db->GetOrCreateFolderID(dir).Value(), 0);
        vfs.FailWritesTo(c.FullFile);
        f.core->LoadFolder(dir);
        ASSERT_TRUE(f.WaitIdle());
        QCoreApplication::processEvents();
        EXPECT_EQ(f.core->VisibleItems.size(), size_t(count)) << "the pictures show all the same";
        ASSERT_EQ(told.Errors.size(), 1u);
        EXPECT_TRUE(told.Errors[0].Message.startsWith("The catalogue could not be written"))
            << told.Errors[0].Message.toStdString();
        EXPECT_TRUE(told.Errors[0].Cause.contains("disk is full")) << told.Errors[0].Cause.toStdString();
        EXPECT_TRUE(f.core->Errors().CatalogueWriteErrorTold());
        vfs.FailWritesTo("");
        EXPECT_EQ(Rows(*f.core, "SELECT COUNT(*) FROM Images"), 0);

        // Room again: the next load makes and stores every thumbnail, and tells nothing.
        f.core->LoadFolder(dir);
        ASSERT_TRUE(f.WaitIdle());
        QCoreApplication::processEvents();
        EXPECT_EQ(Rows(*f.core, "SELECT COUNT(*) FROM Images"), count);
        EXPECT_EQ(f.StoredThumbs(), count);
        EXPECT_EQ(told.Errors.size(), 1u);
        EXPECT_FALSE(f.core->Errors().CatalogueWriteErrorTold());
        f.core.reset(); // its connections close before the shim goes
    }
}

// Two programs on one catalogue: a row the other one made for a file while this one was making
// its thumbnail is taken over (with the other's rating), instead of the whole batch failing on
// the unique name.
TEST(CatalogueWrites, ARowAnotherProgramMadeMeanwhileIsTakenOver)
{
    CoreFixture f;
    std::atomic<bool> hold{true};
    f.Make(1, [&](const QString&) {
        while (hold)
            QThread::msleep(1);
    });
    TTold told;
    told.Attach(*f.core);
    const QString dir = f.Folder("shared");
    MakeImage(dir + "a.png", 20, 20, 1);
    MakeImage(dir + "b.png", 20, 20, 2);
    f.core->LoadFolder(dir);
    // The folder's own row is the database writer's first job.
    f.core->Db->AwaitWriter();
    ASSERT_NE(f.core->Db->CurrentFolderID, 0);
    // The other program catalogues a.png while ours is still decoding it.
    {
        TSQLiteDatabase other(NativePath(f.dbDir + "Vireldo.db"));
        other.Exec("PRAGMA busy_timeout = 5000;");
        TSQLiteStatement folder = other.Prepare("SELECT FolderID FROM Folders WHERE Pathname=?");
        folder.BindAll(dir.toStdString());
        ASSERT_TRUE(folder.Step());
        other.Prepare("INSERT INTO Images(FolderID, Filename, Size, ModifiedDate, Rating, Color) VALUES(?, ?, 1, 1, 5, 2)")
            .BindAll(folder.ColumnInt(0), std::string("a.png"))
            .Execute();
    }
    hold = false;
    ASSERT_TRUE(f.WaitIdle());
    QCoreApplication::processEvents();
    EXPECT_TRUE(told.Errors.empty()) << (told.Errors.empty() ? "" : told.Errors[0].FullText().toStdString());
    EXPECT_EQ(f.CataloguedNames(), QStringList({"a.png", "b.png"}));
    EXPECT_EQ(f.StoredThumbs(), 2);
    const TImageItem* a = nullptr;
    for (const TImageItem* i : f.core->VisibleItems)
        if (i->Name == "a.png")
            a = i;
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Rating, 5);
    EXPECT_EQ(a->Color, 2);
    EXPECT_TRUE(QueryExists(MainDB(*f.core->Db), "SELECT 1 FROM Images WHERE ImageID=? AND Rating=5 AND Size=?",
                            a->ImageID, int64_t(QFileInfo(dir + "a.png").size())));
}
