// Moves and copies into a folder where some names exist: the conflicts answered by a scripted
// prompt, with files, catalogue rows, the trash and the view checked afterwards.
#include "vdFolderWatch.h"
#include "Seams.h"
#include "fileops_fixture.h"
#include "TFakeDesktop.h"
#include "FreedesktopTrash.h"

#include <cstring>
#include <functional>
#include "CatalogueTestAccess.h"

// "dest" holds b.jpg (catalogued, rated 4); "pics" holds a.jpg, b.jpg and c.jpg and is open.
struct ConflictFixture : FileOpsFixture {
    // pics holds the three incoming files; dest holds the existing ones.
    QString pics, dest;
    QByteArray bytesA, bytesB, bytesC, bytesDestB;
    // Row of dest/b.jpg, rated 4 during Build.
    int idDestB = 0;

    // false puts only b.jpg in dest; true also adds a.jpg and c.jpg, so all three names clash.
    // dest is loaded and its b.jpg rated before pics is loaded last as the open folder.
    void Build(bool AllConflict)
    {
        pics = Folder("pics");
        dest = Folder("dest");
        MakeImage(pics + "a.jpg", 48, 32, 1);
        MakeImage(pics + "b.jpg", 40, 30, 2);
        MakeImage(pics + "c.jpg", 36, 24, 3);
        MakeImage(dest + "b.jpg", 30, 20, 7);
        if (AllConflict) {
            MakeImage(dest + "a.jpg", 30, 20, 8);
            MakeImage(dest + "c.jpg", 30, 20, 9);
        }
        bytesA = Read(pics + "a.jpg");
        bytesB = Read(pics + "b.jpg");
        bytesC = Read(pics + "c.jpg");
        bytesDestB = Read(dest + "b.jpg");
        Load(dest);
        idDestB = Item("b.jpg")->ImageID;
        ASSERT_GT(idDestB, 0);
        MainDB(*core->Db).Cached("UPDATE Images SET Rating=4 WHERE ImageID=?")->BindInt(1, idDestB).Execute();
        // The order file lists the names in reverse; SkipLeavesTheConflict shows it keeps only the
        // names still in the folder.
        WriteText(pics + "fssort.ini", "c.jpg\r\nb.jpg\r\na.jpg\r\n");
        Load(pics);
        ASSERT_EQ(core->VisibleItems.size(), 3u);
        // Clears the prompts raised while loading, so each case sees only its own.
        prompter.Prompts.clear();
    }

    // Moves or copies all three, in name order.
    void MoveAll(bool IsMove)
    {
        std::vector<const TImageItem*> items{Item("a.jpg"), Item("b.jpg"), Item("c.jpg")};
        TFileOps ops(*core, Prompter());
        ops.MoveCopyFiles(dest, IsMove, &items, true);
        // Once MoveCopyFiles returns, ops is no longer active and the folder watch runs again.
        EXPECT_FALSE(ops.Active());
        EXPECT_TRUE(core->FolderWatch().Active());
    }
};

TEST_F(ConflictFixture, SkipLeavesTheConflictAndMovesTheOthersTogether)
{
    Build(false);
    const int idB = Item("b.jpg")->ImageID;
    // One answer is enough because only b.jpg clashes.
    conflicts.Answers = {TConflictAnswer::Skip};
    MoveAll(true);
    EXPECT_EQ(conflicts.Captions, QStringList{"Move Files - Filename Conflict (1 of 1)"});
    EXPECT_EQ(Read(dest + "a.jpg"), bytesA);
    EXPECT_EQ(Read(dest + "c.jpg"), bytesC);
    EXPECT_EQ(Read(dest + "b.jpg"), bytesDestB);
    EXPECT_EQ(Read(pics + "b.jpg"), bytesB);
    // The skipped file keeps its row at its old path, and the existing file keeps its own row.
    EXPECT_EQ(RowPath(idB), pics + "b.jpg");
    EXPECT_EQ(RowPath(idDestB), dest + "b.jpg");
    EXPECT_EQ(VisibleNames(), QStringList{"b.jpg"});
    // The moved names a.jpg and c.jpg leave the order file.
    EXPECT_EQ(QString::fromUtf8(Read(pics + "fssort.ini")), "b.jpg\r\n");
}

TEST_F(ConflictFixture, ReplaceTrashesTheExistingFileWithItsRowsBeforeTheIncomingTakesItsName)
{
    Build(false);
    const int idB = Item("b.jpg")->ImageID;
    conflicts.Answers = {TConflictAnswer::Replace};
    MoveAll(true);
    EXPECT_EQ(Read(dest + "b.jpg"), bytesB);
    EXPECT_FALSE(Exists(pics + "b.jpg"));
    EXPECT_EQ(Trashed(), QStringList{"b.jpg"});
    EXPECT_EQ(Read(home + "data/Trash/files/b.jpg"), bytesDestB);
    // All five rows of the replaced file are gone: Images, ImagesInfo, TagsTree, Datas,
    // DatasExtra.
    EXPECT_EQ(Rows(idDestB), (std::array<int, 5>{0, 0, 0, 0, 0}));
    EXPECT_EQ(RowPath(idB), dest + "b.jpg");
    EXPECT_EQ(Rows(idB)[0], 1);
    EXPECT_EQ(Read(dest + "a.jpg"), bytesA);
    EXPECT_EQ(Read(dest + "c.jpg"), bytesC);
    EXPECT_TRUE(core->VisibleItems.empty());
    // No temporary file is left in the destination.
    EXPECT_EQ(QDir(dest).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST_F(ConflictFixture, ReplaceAllReplacesTheRestUnseen)
{
    Build(true);
    // One answer covers all three conflicts, so only the first caption, "(1 of 3)", is ever shown.
    conflicts.Answers = {TConflictAnswer::ReplaceAll};
    MoveAll(true);
    EXPECT_EQ(conflicts.Captions, QStringList{"Move Files - Filename Conflict (1 of 3)"});
    EXPECT_EQ(Read(dest + "a.jpg"), bytesA);
    EXPECT_EQ(Read(dest + "b.jpg"), bytesB);
    EXPECT_EQ(Read(dest + "c.jpg"), bytesC);
    EXPECT_EQ(Trashed(), (QStringList{"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_TRUE(core->VisibleItems.empty());
    EXPECT_EQ(Rows(idDestB)[0], 0);
}

TEST_F(ConflictFixture, CancelLeavesTheConflictsButTheOthersAreCopied)
{
    Build(false);
    // Cancel on a copy: a.jpg and c.jpg are still copied and catalogued, and the view keeps all
    // three.
    conflicts.Answers = {TConflictAnswer::Cancel};
    MoveAll(false);
    EXPECT_EQ(conflicts.Captions, QStringList{"Copy Files - Filename Conflict (1 of 1)"});
    EXPECT_EQ(Read(dest + "b.jpg"), bytesDestB);
    EXPECT_EQ(Read(dest + "a.jpg"), bytesA);
    EXPECT_GT(ImageIDOf(dest + "a.jpg"), 0);
    EXPECT_EQ(Read(pics + "a.jpg"), bytesA);
    EXPECT_EQ(VisibleNames(), (QStringList{"a.jpg", "b.jpg", "c.jpg"}));
}

TEST_F(ConflictFixture, RenameTheIncomingFileCopiesItUnderTheNewNameWithItsRows)
{
    Build(false);
    // Gives b.jpg a TagsTree row and rating 5, so the copied rows can be checked.
    Organise(*Item("b.jpg"), 5, "Sea");
    MakeImage(dest + "taken.jpg", 10, 10, 5);
    // Four names in turn: the same name, an existing name, an illegal one with a colon, then
    // b2.jpg. The first three keep the conflict open, which gives four captions.
    prompter.InputAnswers = {QStringLiteral("b.jpg"), QStringLiteral("taken.jpg"), QStringLiteral("x:y.jpg"),
                             QStringLiteral("b2.jpg")};
    conflicts.Answers = {TConflictAnswer::RenameRight, TConflictAnswer::RenameRight, TConflictAnswer::RenameRight,
                         TConflictAnswer::RenameRight};
    std::vector<const TImageItem*> items{Item("a.jpg"), Item("b.jpg")};
    TFileOps ops(*core, Prompter());
    ops.MoveCopyFiles(dest, false, &items, true);
    // The same name does nothing; an existing name and an illegal one are refused with a message.
    EXPECT_EQ(conflicts.Captions.size(), 4);
    // Only the existing name and the illegal name produce a message; the same name produces none.
    EXPECT_EQ(Messages("Rename Failure"), 2);
    EXPECT_EQ(prompter.Prompts.front().Caption, "Edit Filename");
    EXPECT_EQ(prompter.Prompts.front().Text, "Please enter a new filename:");
    EXPECT_EQ(Read(dest + "b2.jpg"), bytesB);
    EXPECT_EQ(Read(dest + "b.jpg"), bytesDestB);
    EXPECT_EQ(Read(pics + "b.jpg"), bytesB);
    const int copy = ImageIDOf(dest + "b2.jpg");
    ASSERT_GT(copy, 0);
    // The copy gets one row in each of the five tables.
    EXPECT_EQ(Rows(copy), (std::array<int, 5>{1, 1, 1, 1, 1}));
    // Count returns the first column, so here it returns the rating itself, 5.
    EXPECT_EQ(Count(MainDB(*core->Db), "SELECT Rating FROM Images WHERE ImageID=?", copy), 5);
}

TEST_F(ConflictFixture, AnExistingNameForTheIncomingFileIsRefused)
{
    Build(false);
    prompter.InputAnswers = {QStringLiteral("new.jpg")};
    MakeImage(dest + "new.jpg", 10, 10, 4);
    const QByteArray existing = Read(dest + "new.jpg");
    // After the refused name, Skip ends the run.
    conflicts.Answers = {TConflictAnswer::RenameRight, TConflictAnswer::Skip};
    std::vector<const TImageItem*> items{Item("b.jpg")};
    TFileOps ops(*core, Prompter());
    ops.MoveCopyFiles(dest, true, &items, true);
    EXPECT_EQ(LastMessage(), "A file with this name already exists.");
    EXPECT_EQ(conflicts.Captions.size(), 2) << "the conflict stays open";
    EXPECT_EQ(Read(dest + "new.jpg"), existing);
    EXPECT_EQ(Read(pics + "b.jpg"), bytesB);
}

TEST_F(ConflictFixture, RenameTheExistingFileThenBringTheIncomingIn)
{
    Build(false);
    const int idB = Item("b.jpg")->ImageID;
    prompter.InputAnswers = {QStringLiteral("old-b.jpg")};
    // The existing file is renamed to old-b.jpg with its row, then the incoming file takes b.jpg;
    // nothing goes to the trash.
    conflicts.Answers = {TConflictAnswer::RenameLeft};
    std::vector<const TImageItem*> items{Item("b.jpg")};
    TFileOps ops(*core, Prompter());
    ops.MoveCopyFiles(dest, true, &items, true);
    EXPECT_EQ(Read(dest + "old-b.jpg"), bytesDestB);
    EXPECT_EQ(RowPath(idDestB), dest + "old-b.jpg");
    EXPECT_EQ(Read(dest + "b.jpg"), bytesB);
    EXPECT_EQ(RowPath(idB), dest + "b.jpg");
    EXPECT_FALSE(Exists(pics + "b.jpg"));
    EXPECT_TRUE(Trashed().isEmpty());
    EXPECT_EQ(VisibleNames(), (QStringList{"a.jpg", "c.jpg"}));
}

TEST_F(ConflictFixture, RenameAnUncataloguedExistingFile)
{
    Build(false);
    // Made after Load(dest), so this file has no row, as the ASSERT confirms.
    MakeImage(dest + "c.jpg", 12, 12, 6);
    const QByteArray existing = Read(dest + "c.jpg");
    ASSERT_EQ(ImageIDOf(dest + "c.jpg"), 0);
    prompter.InputAnswers = {QStringLiteral("c-old.jpg")};
    conflicts.Answers = {TConflictAnswer::RenameLeft};
    std::vector<const TImageItem*> items{Item("c.jpg")};
    TFileOps ops(*core, Prompter());
    ops.MoveCopyFiles(dest, false, &items, true);
    EXPECT_EQ(Read(dest + "c-old.jpg"), existing);
    EXPECT_EQ(Read(dest + "c.jpg"), bytesC);
    EXPECT_GT(ImageIDOf(dest + "c.jpg"), 0);
}

TEST_F(ConflictFixture, DeleteTheIncomingFile)
{
    Build(false);
    const int idB = Item("b.jpg")->ImageID;
    // DeleteRight trashes the incoming b.jpg with its row; a.jpg and c.jpg move in, so the view
    // ends empty.
    conflicts.Answers = {TConflictAnswer::DeleteRight};
    MoveAll(true);
    EXPECT_FALSE(Exists(pics + "b.jpg"));
    EXPECT_EQ(Trashed(), QStringList{"b.jpg"});
    EXPECT_EQ(Read(home + "data/Trash/files/b.jpg"), bytesB);
    EXPECT_EQ(Rows(idB)[0], 0);
    EXPECT_EQ(Read(dest + "b.jpg"), bytesDestB);
    EXPECT_TRUE(core->VisibleItems.empty());
}

TEST_F(ConflictFixture, DeleteTheExistingFileBringsTheIncomingInByTheCommand)
{
    Build(false);
    // DeleteLeft on a copy: the existing file is trashed, the incoming one is copied in under a
    // new row, and the source stays.
    conflicts.Answers = {TConflictAnswer::DeleteLeft};
    MoveAll(false);
    EXPECT_EQ(Read(dest + "b.jpg"), bytesB);
    EXPECT_EQ(Read(pics + "b.jpg"), bytesB) << "a copy leaves the source";
    EXPECT_EQ(Trashed(), QStringList{"b.jpg"});
    EXPECT_EQ(Rows(idDestB)[0], 0);
    EXPECT_GT(ImageIDOf(dest + "b.jpg"), 0);
}

TEST_F(ConflictFixture, AReplaceThatCannotTrashTheExistingFileLosesNothing)
{
    Build(false);
    const QString trash = home + "data/Trash/files";
    // Both trash folders are made, so only files/ is locked.
    QDir().mkpath(trash);
    QDir().mkpath(home + "data/Trash/info");
    // Only the files folder: Qt's trash never gives up on an info folder it cannot write to.
    if (!Lock(trash))
        GTEST_SKIP() << "cannot make a read-only folder here";
    const int idB = Item("b.jpg")->ImageID;
    conflicts.Answers = {TConflictAnswer::Replace};
    MoveAll(true);
    EXPECT_EQ(Messages("Delete Failure"), 1);
    // The trash's own reason follows the message.
    EXPECT_TRUE(LastMessage().startsWith("Error deleting b.jpg.\n\nCannot move \"" + dest + "b.jpg\" to the trash: "))
        << LastMessage().toStdString();
    EXPECT_EQ(Read(dest + "b.jpg"), bytesDestB);
    EXPECT_EQ(Read(pics + "b.jpg"), bytesB);
    EXPECT_EQ(RowPath(idB), pics + "b.jpg");
    EXPECT_EQ(RowPath(idDestB), dest + "b.jpg");
    // Three files remain: the untouched b.jpg plus the moved a.jpg and c.jpg.
    EXPECT_EQ(QDir(dest).entryList(QDir::Files | QDir::Hidden).size(), 3) << "no temporary file left";
    EXPECT_EQ(VisibleNames(), QStringList{"b.jpg"});
}

// A trash that refuses the existing file after another file took the incoming file's old name,
// so that the incoming file cannot go back either.
class TTrashRefusingAfter : public TFakeDesktop {
public:
    // Runs before the refusal; here it takes the incoming file's old name, so moving the file back
    // fails with EEXIST.
    std::function<void()> Before;
    TStatus MoveToTrash(const QString& Path) override
    {
        if (Before)
            Before();
        Calls << "trash " + Path;
        // Every call is recorded and refused.
        return TError{QStringLiteral("The trash is full."), {}, {}};
    }
};

TEST_F(ConflictFixture, AReplaceWhoseUndoFailsNamesBothPathsAndTheNextStartPutsTheFileBack)
{
    Build(false);
    const int idB = Item("b.jpg")->ImageID;
    TTrashRefusingAfter desktop;
    desktop.Before = [&] { WriteText(pics + "b.jpg", "another file"); };
    TScopedSeams trash(nullptr, &desktop);
    conflicts.Answers = {TConflictAnswer::Replace};
    MoveAll(true);

    EXPECT_EQ(Messages("Delete Failure"), 1);
    // The staged copy is left in dest under a ".vireldo-tmp-" name.
    const QStringList staged = QDir(dest).entryList({".vireldo-tmp-*"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(staged.size(), 1) << staged.join(' ').toStdString();
    const QString kept = dest + staged[0];
    EXPECT_EQ(Read(kept), bytesB) << "the picture is kept whole";
    const QString text = LastMessage();
    EXPECT_TRUE(text.startsWith("Error deleting b.jpg. Moving it back to " + pics +
                                "b.jpg failed too: the file is kept as " + kept + "."))
        << text.toStdString();
    EXPECT_TRUE(text.contains("The trash is full.")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromLocal8Bit(std::strerror(EEXIST)))) << text.toStdString();
    EXPECT_EQ(Read(dest + "b.jpg"), bytesDestB);
    EXPECT_EQ(RowPath(idB), pics + "b.jpg");
    EXPECT_EQ(RowPath(idDestB), dest + "b.jpg");

    // The other file goes; the next start puts the picture back under its name, with its rows.
    ASSERT_TRUE(QFile::remove(pics + "b.jpg"));
    // A fresh core over the same catalogue folder; its Init puts the staged picture back and
    // leaves no FileMoves rows.
    core.reset();
    core = std::make_unique<TVireldo>();
    core->Files().SetDataFolder(dataDir);
    ASSERT_TRUE(core->Init(exeDir, nullptr, QString(), dbDir).Ok());
    EXPECT_EQ(Read(pics + "b.jpg"), bytesB);
    EXPECT_FALSE(Exists(kept));
    EXPECT_EQ(Read(dest + "b.jpg"), bytesDestB);
    EXPECT_EQ(RowPath(idB), pics + "b.jpg");
    EXPECT_EQ(RowPath(idDestB), dest + "b.jpg");
    EXPECT_EQ(Count(MainDB(*core->Db), "SELECT COUNT(*) FROM FileMoves WHERE MoveID>?", 0), 0);
}

// Replace All whose trash takes the first file and refuses the rest: the files it replaces unseen
// that fail are told in one message at the end, each named, and each keeps its file and rows.
TEST_F(ConflictFixture, ReplaceAllTellsTheFailuresOfTheRestInOneMessage)
{
    Build(true);
    // The first call goes through the global ::MoveToTrash, the free function and not this
    // override; later calls are refused.
    struct TTrashTakingOne : TFakeDesktop {
        TStatus MoveToTrash(const QString& Path) override
        {
            Calls << "trash " + Path;
            if (Calls.size() == 1)
                return ::MoveToTrash(Path).Status();
            return TError{QStringLiteral("The trash is full."), {}, {}};
        }
    } desktop;
    TScopedSeams trash(nullptr, &desktop);
    const int idB = Item("b.jpg")->ImageID, idC = Item("c.jpg")->ImageID;
    conflicts.Answers = {TConflictAnswer::ReplaceAll};
    MoveAll(true);
    // Three calls, one per conflict.
    EXPECT_EQ(desktop.Calls.size(), 3);
    EXPECT_EQ(Read(dest + "a.jpg"), bytesA);
    // The only prompt of the run is the closing message; the refusals are not shown one by one.
    EXPECT_EQ(prompter.Prompts.size(), 1u);
    EXPECT_EQ(Messages("Move Failure"), 1);
    const QString text = LastMessage();
    EXPECT_TRUE(text.startsWith("2 files could not be moved.\n\nError deleting b.jpg. The trash is full.\n"
                                "Error deleting c.jpg. The trash is full."))
        << text.toStdString();
    EXPECT_EQ(Read(pics + "b.jpg"), bytesB);
    EXPECT_EQ(Read(pics + "c.jpg"), bytesC);
    EXPECT_EQ(Read(dest + "b.jpg"), bytesDestB);
    EXPECT_EQ(RowPath(idB), pics + "b.jpg");
    EXPECT_EQ(RowPath(idC), pics + "c.jpg");
    EXPECT_EQ(RowPath(idDestB), dest + "b.jpg");
    EXPECT_TRUE(QDir(dest).entryList({".vireldo-tmp-*"}, QDir::Files | QDir::Hidden).isEmpty());
    // b.jpg and c.jpg were not moved, so they stay visible.
    EXPECT_EQ(VisibleNames(), (QStringList{"b.jpg", "c.jpg"}));
}

TEST_F(ConflictFixture, ARunWithoutConflictsOrFolderIsDoneAtOnce)
{
    Build(false);
    TFileOps ops(*core, Prompter());
    TFilenameConflict run(ops);
    // An empty item list makes Init return false with the run already done; an empty folder does
    // the same.
    EXPECT_FALSE(run.Init(dest, {}, true));
    EXPECT_TRUE(run.Done);
    TFilenameConflict run2(ops);
    EXPECT_FALSE(run2.Init(QString(), {Item("b.jpg")}, true));
    EXPECT_TRUE(run2.Done);
    TFilenameConflict run3(ops);
    ASSERT_TRUE(run3.Init(dest, {Item("b.jpg")}, true));
    // Next opens the first conflict: the left side is the dest file with its row (rating 4), and
    // the right side is the pics file.
    ASSERT_TRUE(run3.Next());
    EXPECT_EQ(run3.LeftPath, dest + "b.jpg");
    EXPECT_EQ(run3.RightPath, pics + "b.jpg");
    EXPECT_EQ(run3.LeftName, "b.jpg");
    EXPECT_EQ(run3.RightName, "b.jpg");
    ASSERT_TRUE(run3.LeftItem);
    EXPECT_EQ(run3.LeftItem->ImageID, idDestB);
    EXPECT_EQ(run3.LeftItem->Rating, 4);
    // Skip on the only conflict ends the run and clears the left item.
    run3.Answer(TConflictAnswer::Skip);
    EXPECT_TRUE(run3.Done);
    EXPECT_FALSE(run3.LeftItem);
}
