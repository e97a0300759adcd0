// The windows' catalogue commands over a real core and its files: a failure comes back with the
// cause its detector found (the system's reason, SQLite's message) and leaves both databases as
// they were; the same command goes through once the cause is gone.
#include "test_vireldo_fixture.h"

#include "vdCatalogueCommands.h"
#include "vdImageItem.h"

#include <sqlite3.h>

#include <cstring>

namespace {

// A core showing a loaded folder of two catalogued pictures.
struct CommandsFixture : CoreFixture {
    // Folder path with its own trailing separator, since the tests append file names to it
    // directly.
    QString pics;

    CommandsFixture()
    {
        // One thumbnail worker.
        Make(1);
        pics = Folder("pics");
        MakeImage(pics + "a.png", 24, 24, 1);
        MakeImage(pics + "b.png", 24, 24, 2);
        core->LoadFolder(pics);
        // The load is asynchronous, so the catalogue is only checked after the core goes idle.
        EXPECT_TRUE(WaitIdle());
        EXPECT_EQ(CataloguedNames(), QStringList({"a.png", "b.png"}));
    }

    // Opens a separate read-only connection, so the files are seen as another program would see
    // them, and returns the first column of the first row. It returns an empty string both when
    // there is no row and when the value is NULL, so those two cases look the same to the caller.
    std::string Read(const QString& file, const char* sql) const
    {
        TSQLiteDatabase db(QFile::encodeName(file).toStdString(), TSQLiteDatabase::TOpenMode::ReadOnly);
        TSQLiteStatement st = db.Prepare(sql);
        return st.Step() && !st.ColumnIsNull(0) ? st.ColumnText(0) : std::string();
    }

    // What the commands could change, read through a connection of the test's own.
    std::string Snapshot() const
    {
        // group_concat over an empty table yields NULL, and NULL joined with || makes the whole
        // text NULL, which Read would turn into an empty string. Tags and TagsTree are therefore
        // wrapped in COALESCE. Images is not, because the fixture always catalogues two pictures.
        // The Thumbs.db half records each stored thumbnail's byte length, so a lost or rewritten
        // blob also changes the snapshot.
        return Read(dbDir + "Vireldo.db",
                    "SELECT (SELECT group_concat(ImageID || ':' || Filename || ':' || Rating, ';') FROM Images) || '|' "
                    "|| (SELECT COALESCE(group_concat(TagID || ':' || Label, ';'), '') FROM Tags) || '|' || "
                    "(SELECT COALESCE(group_concat(ImageID || ':' || TagID, ';'), '') FROM TagsTree)") +
               "#" + Read(dbDir + "Thumbs.db", "SELECT group_concat(ImageID || ':' || length(Data), ';') FROM Datas");
    }

    // Writes through a read-write connection of the test's own, as another program changing the
    // catalogue behind the core would.
    void Exec(const QString& file, const char* sql)
    {
        TSQLiteDatabase db(QFile::encodeName(file).toStdString(), TSQLiteDatabase::TOpenMode::ReadWrite);
        db.Exec(sql);
    }
};

// The system's text for an errno value, decoded from the local 8-bit encoding, to match against a
// failure's Cause.
QString ErrnoText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

} // namespace

TEST(CatalogueCommands, WithoutACatalogueEachCommandSaysSoAndAFileHasNoItem)
{
    CoreFixture f;
    f.core = std::make_unique<TVireldo>(); // never initialised: no catalogue
    TCatalogueCommands c(*f.core);
    EXPECT_FALSE(c.Available());
    const QString none = "No catalogue is open.";
    const TStatus backup = c.BackUpInto(f.Folder("backup"));
    ASSERT_FALSE(backup.Ok());
    EXPECT_EQ(backup.Error().Message, none);
    EXPECT_TRUE(QDir(f.tmp.filePath("backup")).isEmpty()) << "nothing was written";
    // The file does not exist; the message is still the one about the missing catalogue.
    const TResult<TImportNotes> imported = c.ImportDatabase(f.tmp.filePath("other.db"), {}, {});
    ASSERT_FALSE(imported.Ok());
    EXPECT_EQ(imported.Error().Message, none);
    const TStatus saved = c.SaveAllThumbnails(true);
    ASSERT_FALSE(saved.Ok());
    EXPECT_EQ(saved.Error().Message, none);
    // Unlike the other commands, a missing catalogue is not an error here: the call succeeds and
    // yields no item.
    const TResult<std::unique_ptr<TImageItem>> item = c.LoadImageItem(f.tmp.filePath("x.png"));
    ASSERT_TRUE(item.Ok());
    EXPECT_EQ(item.Value(), nullptr);
}

TEST(CatalogueCommands, ABackupThatCannotBeWrittenSaysWhyAndAGoodOneCopiesBothFiles)
{
    CommandsFixture f;
    TCatalogueCommands c(*f.core);
    ASSERT_TRUE(c.Available());
    // A regular file named plain, so a folder below it cannot be created.
    MakeBytes(f.tmp.filePath("plain"), 200);
    struct TCase {
        QString Folder;
        QString Message; // what the user reads first
        QString Cause;   // what the detector found
    };
    // Under a regular file, directory creation fails with ENOTDIR. The catalogue's own folder is
    // refused before any copy, with a cause of its own.
    const std::vector<TCase> cases = {
        {f.tmp.filePath("plain/backup"), "The folder " + f.tmp.filePath("plain/backup") + " could not be created.",
         ErrnoText(ENOTDIR)},
        {f.dbDir, "The catalogue could not be copied to " + f.dbDir + ".", "It is the folder of the catalogue itself."},
    };
    // Taken once; every failed case must leave both databases matching it.
    const std::string before = f.Snapshot();
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Folder.toStdString());
        const TStatus done = c.BackUpInto(k.Folder);
        ASSERT_FALSE(done.Ok());
        EXPECT_EQ(done.Error().Message, k.Message);
        // Contains rather than equals, since the cause may carry more than the detector's text.
        EXPECT_TRUE(done.Error().Cause.contains(k.Cause)) << done.Error().Cause.toStdString();
        EXPECT_EQ(f.Snapshot(), before);
    }

    // A folder that does not exist yet is made, parents and all, and holds both copies.
    const QString good = f.tmp.filePath("backups/2026");
    ASSERT_TRUE(c.BackUpInto(good).Ok());
    EXPECT_EQ(f.Read(good + "/Vireldo.db", "SELECT group_concat(Filename, ',') FROM Images"), "a.png,b.png");
    // Read returns column text, so the count is compared as "2".
    EXPECT_EQ(f.Read(good + "/Thumbs.db", "SELECT COUNT(*) FROM Datas WHERE length(Data) > 0"), "2");
    // entryList sorts by name by default, so Thumbs.db comes before Vireldo.db.
    EXPECT_EQ(QDir(good).entryList(QDir::Files), QStringList({"Thumbs.db", "Vireldo.db"})) << "no temp file left";
}

TEST(CatalogueCommands, AnImportOfADamagedFileReturnsSQLitesMessageAndChangesNothing)
{
    CommandsFixture f;
    const QString db = f.dbDir + "Vireldo.db";
    // A rating, a tag and an assignment make every part of Snapshot non-empty, so a partly applied
    // import would show up in it.
    f.Exec(db, "UPDATE Images SET Rating = 3 WHERE Filename = 'a.png'");
    f.Exec(db, "INSERT INTO Tags(TagID, Label, ParentID, Position, Flags) VALUES(5, 'Mine', -1, 0, 0)");
    f.Exec(db, "INSERT INTO TagsTree(ImageID, TagID) SELECT ImageID, 5 FROM Images WHERE Filename = 'b.png'");
    const std::string before = f.Snapshot();

    const QString damaged = f.tmp.filePath("damaged.db");
    // 4096 bytes of one letter carry no SQLite header, so opening the file fails with
    // SQLITE_NOTADB.
    MakeBytes(damaged, 4096, 'q');
    // Collects the progress texts, showing the import got as far as connecting before it failed.
    QStringList heard;
    const TResult<TImportNotes> done = TCatalogueCommands(*f.core).ImportDatabase(
        damaged, TImportOptions{}, [&](const QString& text) { heard << text; });
    ASSERT_FALSE(done.Ok());
    EXPECT_EQ(done.Error().Message, "The catalogue " + damaged + " could not be imported.");
    EXPECT_TRUE(done.Error().Cause.contains(QString::fromUtf8(sqlite3_errstr(SQLITE_NOTADB))))
        << done.Error().Cause.toStdString();
    EXPECT_EQ(heard.value(0), "Connecting to database...");
    EXPECT_EQ(f.Snapshot(), before);
    EXPECT_FALSE(f.core->Db->OnProgress) << "the listener is detached after a failure too";
}

TEST(CatalogueCommands, StoringEveryThumbnailUnderAnotherProgramsLockReturnsSQLitesMessageAndChangesNothing)
{
    CommandsFixture f;
    const std::string before = f.Snapshot();
    TCatalogueCommands c(*f.core);
    {
        TSQLiteDatabase other(QFile::encodeName(f.dbDir + "Thumbs.db").toStdString(),
                              TSQLiteDatabase::TOpenMode::ReadWrite);
        // BEGIN IMMEDIATE takes the write lock on Thumbs.db, so the core's write then fails with
        // SQLITE_BUSY.
        other.Exec("BEGIN IMMEDIATE");
        const TStatus saved = c.SaveAllThumbnails(true);
        ASSERT_FALSE(saved.Ok());
        EXPECT_TRUE(saved.Error().Cause.contains(QString::fromUtf8(sqlite3_errstr(SQLITE_BUSY))))
            << saved.Error().FullText().toStdString();
        // Released inside the block, before the snapshot is compared and the command is retried.
        other.Exec("ROLLBACK");
    }
    EXPECT_EQ(f.Snapshot(), before);
    for (const TImageItem* item : f.core->VisibleItems)
        EXPECT_NE(item->ImageID, 0) << item->Name.toStdString() << " kept its ImageID";

    // Once the lock is gone the same command goes through.
    EXPECT_TRUE(c.SaveAllThumbnails(true).Ok());
    EXPECT_EQ(f.StoredThumbs(), 2);
}

TEST(CatalogueCommands, AnItemTheCatalogueCannotReadIsAnErrorNotAnEmptyItem)
{
    CommandsFixture f;
    const QString db = f.dbDir + "Vireldo.db";
    TCatalogueCommands c(*f.core);
    // A catalogue damaged by another program: its folder table is gone.
    f.Exec(db, "ALTER TABLE Folders RENAME TO FoldersAway");
    const TResult<std::unique_ptr<TImageItem>> lost = c.LoadImageItem(f.pics + "a.png");
    ASSERT_FALSE(lost.Ok());
    EXPECT_EQ(lost.Error().Message, "The catalogue could not be read.");
    EXPECT_TRUE(lost.Error().Cause.contains("no such table: Folders")) << lost.Error().Cause.toStdString();

    // Restores the name, so the same lookup must now succeed.
    f.Exec(db, "ALTER TABLE FoldersAway RENAME TO Folders");
    const TResult<std::unique_ptr<TImageItem>> read = c.LoadImageItem(f.pics + "a.png");
    ASSERT_TRUE(read.Ok()) << read.Error().FullText().toStdString();
    ASSERT_NE(read.Value(), nullptr);
    // The item read from the catalogue must carry the same ImageID as the one the view holds.
    EXPECT_EQ(read.Value()->ImageID, f.core->ViewItems().FindViewItem(f.pics + "a.png")->ImageID);
    // A file the catalogue does not hold has no item, and that is no error.
    MakeImage(f.Folder("elsewhere") + "c.png", 24, 24, 3);
    const TResult<std::unique_ptr<TImageItem>> none = c.LoadImageItem(f.tmp.filePath("elsewhere/c.png"));
    ASSERT_TRUE(none.Ok());
    EXPECT_EQ(none.Value(), nullptr);
}
