// Renames, copies, moves and deletions on real files, a real catalogue and the core's view.
#include "vdFolderWatch.h"
#include "Seams.h"
#include "fileops_fixture.h"

#include <map>

#include "SQLite3Wrap.h"
#include "vdFolderOps.h"
#include "CatalogueTestAccess.h"

#include <functional>
#include <map>
#include <cstring>
#include <sys/stat.h>

namespace {

// Turns an errno into the system's text, decoded as local 8-bit, in the form the messages end
// with.
QString ErrnoText(int Err) { return QString::fromLocal8Bit(std::strerror(Err)); }

// Splits an order file on CRLF and drops the empty last piece that the final terminator leaves, so
// "b.jpg\r\na.jpg\r\n" gives {"b.jpg", "a.jpg"}.
QStringList Lines(const QByteArray& text)
{
    QStringList out = QString::fromUtf8(text).split(QStringLiteral("\r\n"));
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

// Returns the modification time in nanoseconds, or -1 when stat fails. For example, 12 s and 5 ns
// give 12000000005, so a copy that keeps the time compares equal down to the nanosecond.
int64_t MTimeNs(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

} // namespace

// A folder "pics" with a.jpg, b.jpg and c.jpg, both order files, loaded into the core.
struct PicsFixture : FileOpsFixture {
    // Folder returns the path with a trailing slash, so file names are appended directly.
    QString pics;
    QByteArray bytesA, bytesB, bytesC;

    // The two order files list the three pictures in different orders, so a test can see a renamed
    // entry keep its place in each one; .XnViewSort starts with a header line that must survive.
    void SetUp() override
    {
        FileOpsFixture::SetUp();
        pics = Folder("pics");
        MakeImage(pics + "a.jpg", 48, 32, 1);
        MakeImage(pics + "b.jpg", 40, 30, 2);
        MakeImage(pics + "c.jpg", 36, 24, 3);
        bytesA = Read(pics + "a.jpg");
        bytesB = Read(pics + "b.jpg");
        bytesC = Read(pics + "c.jpg");
        WriteText(pics + "fssort.ini", "b.jpg\r\na.jpg\r\nc.jpg\r\n");
        WriteText(pics + ".XnViewSort", "XnView sort\r\nc.jpg\r\na.jpg\r\nb.jpg\r\n");
        Load(pics);
        ASSERT_EQ(VisibleNames(), (QStringList{"a.jpg", "b.jpg", "c.jpg"}));
        for (const char* n : {"a.jpg", "b.jpg", "c.jpg"})
            ASSERT_GT(Item(QString::fromLatin1(n))->ImageID, 0) << n;
        // Every test starts with the folder watch running, so a test can check whether an
        // operation's batch stops it and starts it again.
        ASSERT_TRUE(core->FolderWatch().Active());
        // Prompts raised while loading are dropped, so tests count only their own messages.
        prompter.Prompts.clear();
    }
};

// --- Rename

struct RenameCase {
    // The new name as typed, read as UTF-8.
    const char* NewName;
    // Whether the rename must succeed.
    bool Ok;
    bool Message; // a "Rename Failure" box
};

class RenameTest : public PicsFixture, public ::testing::WithParamInterface<RenameCase> {};

TEST_P(RenameTest, FileCatalogueOrderFilesAndItemFollowOrNothingChanges)
{
    // On failure the file, the row, the item and the order file must all stay as they were; in
    // both outcomes the view keeps the same item pointer.
    const RenameCase c = GetParam();
    TImageItem* a = Item("a.jpg");
    const int id = a->ImageID;
    TFileOps ops(*core, Prompter());
    EXPECT_EQ(Shown(ops.RenameItem(*a, QString::fromUtf8(c.NewName))), c.Ok);
    EXPECT_FALSE(ops.Active());
    EXPECT_EQ(Messages("Rename Failure"), c.Message ? 1 : 0);
    ASSERT_EQ(Item(c.Ok ? QString::fromUtf8(c.NewName) : QStringLiteral("a.jpg")), a) << "the item stays in the view";
    if (c.Ok) {
        const QString to = QString::fromUtf8(c.NewName);
        EXPECT_FALSE(Exists(pics + "a.jpg"));
        EXPECT_EQ(Read(pics + to), bytesA);
        EXPECT_EQ(RowPath(id), pics + to);
        EXPECT_EQ(a->FileName, pics + to);
        // The new name takes a.jpg's place in each order file rather than going to the end.
        EXPECT_EQ(Lines(Read(pics + "fssort.ini")), (QStringList{"b.jpg", to, "c.jpg"}));
        EXPECT_EQ(Lines(Read(pics + ".XnViewSort")), (QStringList{"XnView sort", "c.jpg", to, "b.jpg"}));
    } else {
        EXPECT_EQ(Read(pics + "a.jpg"), bytesA);
        EXPECT_EQ(Read(pics + "b.jpg"), bytesB);
        EXPECT_EQ(RowPath(id), pics + "a.jpg");
        EXPECT_EQ(a->FileName, pics + "a.jpg");
        EXPECT_EQ(Lines(Read(pics + "fssort.ini")), (QStringList{"b.jpg", "a.jpg", "c.jpg"}));
    }
    if (c.Message) {
        // Only the b.jpg case shows a box, and its cause is EEXIST because an existing name is
        // never replaced.
        EXPECT_EQ(LastMessage(), "The file a.jpg could not be renamed to " + pics + "b.jpg.\n\n" + ErrnoText(EEXIST));
    }
}

// The four cases after b.jpg fail without any Rename Failure box, while b.jpg fails with one.
INSTANTIATE_TEST_SUITE_P(Names, RenameTest,
                         ::testing::Values(RenameCase{"d.jpg", true, false},
                                           RenameCase{"A.jpg", true, false},    // case only: another name here
                                           RenameCase{"b.jpg", false, true},    // exists: never replaced
                                           RenameCase{"x/d.jpg", false, false}, // not a plain name
                                           RenameCase{"x\\d.jpg", false, false}, RenameCase{"..", false, false},
                                           RenameCase{"", false, false}));

// Two hard links are two names of one file: renaming one onto the other must not pass for done.
TEST_F(PicsFixture, RenameOntoAHardLinkOfTheSameFileIsRefused)
{
    // h.jpg becomes a second name of a.jpg's file. The rename onto it must fail with a box and
    // leave both names in place.
    ASSERT_EQ(::link(QFile::encodeName(pics + "a.jpg").constData(), QFile::encodeName(pics + "h.jpg").constData()), 0);
    TImageItem* a = Item("a.jpg");
    const int id = a->ImageID;
    TFileOps ops(*core, Prompter());
    EXPECT_FALSE(Shown(ops.RenameItem(*a, "h.jpg")));
    EXPECT_EQ(Messages("Rename Failure"), 1);
    EXPECT_TRUE(Exists(pics + "a.jpg"));
    EXPECT_TRUE(Exists(pics + "h.jpg"));
    EXPECT_EQ(RowPath(id), pics + "a.jpg");
    EXPECT_EQ(a->Name, "a.jpg");
}

TEST_F(PicsFixture, RenameToAnotherExtensionFlagsTheMismatchInTheCatalogue)
{
    TImageItem* a = Item("a.jpg");
    const int id = a->ImageID;
    TFileOps ops(*core, Prompter());
    // Reads the row's Flags. As the asserts below show, bit 2 is set while the name's extension
    // does not match the file.
    auto flags = [&] { return Count(MainDB(*core->Db), "SELECT Flags FROM ImagesInfo WHERE ImageID=?", id); };
    ASSERT_EQ(flags() & 2, 0);
    ASSERT_TRUE(Shown(ops.RenameItem(*a, "a.png")));
    EXPECT_FALSE(a->ExtensionMatches);
    EXPECT_EQ(flags() & 2, 2);
    // Renaming to .jpeg clears the bit again, so .jpeg counts as a match for this file.
    ASSERT_TRUE(Shown(ops.RenameItem(*a, "a.jpeg")));
    EXPECT_TRUE(a->ExtensionMatches);
    EXPECT_EQ(flags() & 2, 0);
}

// The windows and scripts hold the view's items read-only: the operation changes the core's own
// item behind the handle; a record that is not the view's (a copy with the same ImageID) stays as
// it was, while its file, its row and the view item of that row follow.
TEST_F(PicsFixture, RenameThroughAReadOnlyHandleChangesTheViewsOwnItem)
{
    // Const pointers into the view, the same form the windows and scripts hold.
    const TImageItem* a = core->ViewItems().FindViewItem(pics + "a.jpg");
    const TImageItem* b = core->ViewItems().FindViewItem(pics + "b.jpg");
    ASSERT_TRUE(a && b);
    const int idA = a->ImageID, idB = b->ImageID;
    TFileOps ops(*core, Prompter());

    ASSERT_TRUE(Shown(ops.RenameItem(*a, "r.jpg")));
    // The rename changed the view's own item through the const handle.
    EXPECT_EQ(a->Name, "r.jpg");
    EXPECT_EQ(core->ViewItems().FindViewItem(pics + "r.jpg"), a);
    EXPECT_EQ(RowPath(idA), pics + "r.jpg");

    // The catalogue's record of b, as a drop of the file onto the window reads it.
    const std::unique_ptr<const TImageItem> record = core->Db->LoadImageItem(pics + "b.jpg", false).Value();
    ASSERT_TRUE(record);
    ASSERT_EQ(record->ImageID, idB);
    ASSERT_TRUE(Shown(ops.RenameItem(*record, "s.jpg")));
    // The record keeps its old name, while the file, the row and the view's item b all take the
    // new one.
    EXPECT_EQ(record->Name, "b.jpg");
    EXPECT_TRUE(Exists(pics + "s.jpg"));
    EXPECT_FALSE(Exists(pics + "b.jpg"));
    EXPECT_EQ(RowPath(idB).toStdString(), (pics + "s.jpg").toStdString());
    EXPECT_EQ(b->Name.toStdString(), "s.jpg");
    EXPECT_EQ(core->ViewItems().FindViewItem(pics + "s.jpg"), b);
    QString why;
    // After both renames the core's consistency check must pass; why receives its reason if it
    // fails.
    EXPECT_TRUE(core->Rules().IsSane(&why)) << why.toStdString();
}

// --- Copy

TEST_F(PicsFixture, CopyWithRecordGivesTheCopyItsOwnRowsAndKeepsTheTime)
{
    TImageItem* a = Item("a.jpg");
    // Gives a a rating of 3 and a category, so the copy can be seen to carry both.
    Organise(*a, 3, "Trips");
    const int id = a->ImageID;
    const QString other = Folder("other");
    TFileOps ops(*core, Prompter());
    // Third argument true gives the copy a catalogue record; fourth false makes the destination a
    // folder, so the file keeps the name a.jpg.
    ASSERT_TRUE(Shown(ops.CopyItem(*a, other, true, false)));
    EXPECT_EQ(Read(other + "a.jpg"), bytesA);
    // The copy keeps the source's modification time to the nanosecond.
    EXPECT_EQ(MTimeNs(other + "a.jpg"), MTimeNs(pics + "a.jpg"));
    const int copy = ImageIDOf(other + "a.jpg");
    ASSERT_GT(copy, 0);
    EXPECT_NE(copy, id);
    // The copy has its own five row counts, each 1 like the organised source's, and its own rating
    // of 3.
    EXPECT_EQ(Rows(copy), (std::array<int, 5>{1, 1, 1, 1, 1}));
    EXPECT_EQ(Count(MainDB(*core->Db), "SELECT Rating FROM Images WHERE ImageID=?", copy), 3);
    // The source keeps everything and the copy does not join the view.
    EXPECT_EQ(Rows(id), (std::array<int, 5>{1, 1, 1, 1, 1}));
    EXPECT_EQ(Read(pics + "a.jpg"), bytesA);
    EXPECT_EQ(VisibleNames(), (QStringList{"a.jpg", "b.jpg", "c.jpg"}));
    // The operation opened its own batch and closed it again.
    EXPECT_FALSE(ops.Active());
}

TEST_F(PicsFixture, CopyVariants)
{
    const QString other = Folder("other");
    TFileOps ops(*core, Prompter());
    // Without a record: the file only.
    ASSERT_TRUE(Shown(ops.CopyItem(*Item("b.jpg"), other, false, false)));
    EXPECT_EQ(Read(other + "b.jpg"), bytesB);
    EXPECT_EQ(ImageIDOf(other + "b.jpg"), 0);
    // To a full path.
    ASSERT_TRUE(Shown(ops.CopyItem(*Item("c.jpg"), other + "renamed", true, true)));
    EXPECT_EQ(Read(other + "renamed"), bytesC);
    EXPECT_GT(ImageIDOf(other + "renamed"), 0);
    // Onto an existing file: refused, the existing file untouched.
    ASSERT_FALSE(Shown(ops.CopyItem(*Item("a.jpg"), other + "b.jpg", true, true)));
    EXPECT_EQ(Messages("Copy Failure"), 1);
    EXPECT_EQ(LastMessage(),
              "The file could not be copied.\n\nCopying a.jpg to " + other + "b.jpg: " + ErrnoText(EEXIST));
    EXPECT_EQ(Read(other + "b.jpg"), bytesB);
    // An empty destination fails.
    EXPECT_FALSE(Shown(ops.CopyItem(*Item("a.jpg"), QString(), true, false)));
}

// --- Move

struct MoveCase {
    const char* Dest;   // relative to the temp folder
    const char* Target; // where the file lands
    const char* Shown;  // the folder that must exist first (empty: none)
};

class MoveTest : public PicsFixture, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveTest, DestinationFormsAndEverythingFollows)
{
    const MoveCase c = GetParam();
    // Shown is an empty string for "none", so its first character decides whether a folder is
    // made.
    if (*c.Shown)
        Folder(QString::fromUtf8(c.Shown));
    TImageItem* a = Item("a.jpg");
    const int id = a->ImageID;
    TFileOps ops(*core, Prompter());
    // Dest is resolved under the temp folder. A bare folder name, with or without a slash,
    // receives the file as a.jpg.
    ASSERT_TRUE(Shown(ops.MoveItem(*a, tmp.filePath(QString::fromUtf8(c.Dest)))));
    const QString target = tmp.filePath(QString::fromUtf8(c.Target));
    EXPECT_FALSE(Exists(pics + "a.jpg"));
    EXPECT_EQ(Read(target), bytesA);
    EXPECT_EQ(RowPath(id), target);
    // The thumbnail rows follow the record's folder.
    const int folder = core->Db->FindFolderID(ExtractFolderPart(target)).Value();
    EXPECT_EQ(Count(ThumbsDB(*core->Db), "SELECT FolderID FROM Datas WHERE ImageID=?", id), folder);
    // Out of both order files of its old folder, out of the view (the batch was its own).
    EXPECT_EQ(Lines(Read(pics + "fssort.ini")), (QStringList{"b.jpg", "c.jpg"}));
    EXPECT_EQ(Lines(Read(pics + ".XnViewSort")), (QStringList{"XnView sort", "c.jpg", "b.jpg"}));
    // Even the move to a new name inside pics takes the item out of the view and out of both order
    // files.
    EXPECT_EQ(VisibleNames(), (QStringList{"b.jpg", "c.jpg"}));
    // The move's own batch ended and started the watch again.
    EXPECT_TRUE(core->FolderWatch().Active());
}

// ".hidden" is created first as a folder, so it receives a.jpg rather than becoming the file's
// name; "pics/z.jpg" stays in the same folder under a new name.
INSTANTIATE_TEST_SUITE_P(Destinations, MoveTest,
                         ::testing::Values(MoveCase{"sub", "sub/a.jpg", "sub"}, MoveCase{"sub/", "sub/a.jpg", "sub"},
                                           MoveCase{"sub/photo.jpg", "sub/photo.jpg", "sub"},
                                           MoveCase{".hidden", ".hidden/a.jpg", ".hidden"},
                                           MoveCase{"pics/z.jpg", "pics/z.jpg", ""}));

TEST_F(PicsFixture, MoveOntoAnExistingFileIsRefusedAndLosesNothing)
{
    const QString other = Folder("other");
    MakeImage(other + "a.jpg", 20, 20, 9);
    const QByteArray existing = Read(other + "a.jpg");
    TImageItem* a = Item("a.jpg");
    const int id = a->ImageID;
    TFileOps ops(*core, Prompter());
    // other already holds an a.jpg, so the move is refused with EEXIST and nothing is overwritten.
    EXPECT_FALSE(Shown(ops.MoveItem(*a, other)));
    EXPECT_EQ(LastMessage(), "The file a.jpg could not be moved to " + other + ".\n\n" + ErrnoText(EEXIST));
    EXPECT_EQ(Messages("Move Failure"), 1);
    EXPECT_EQ(Read(other + "a.jpg"), existing);
    EXPECT_EQ(Read(pics + "a.jpg"), bytesA);
    EXPECT_EQ(RowPath(id), pics + "a.jpg");
    EXPECT_EQ(Item("a.jpg"), a);
    EXPECT_FALSE(ops.Active());
    // An empty destination fails as well.
    EXPECT_FALSE(Shown(ops.MoveItem(*a, QString())));
}

TEST_F(PicsFixture, MoveToAnotherFileSystemIsAVerifiedCopyThenTheSourceGoes)
{
    // /dev/shm is commonly a separate tmpfs. The test is skipped when it is missing or sits on the
    // same device as pics.
    QTemporaryDir shm(QStringLiteral("/dev/shm/fileops-XXXXXX"));
    struct stat a {
    }, b{};
    // An equal st_dev means both paths are on one file system, so no cross-device move would take
    // place.
    if (!shm.isValid() || ::stat(QFile::encodeName(pics).constData(), &a) != 0 ||
        ::stat(QFile::encodeName(shm.path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system here";
    const QString target = shm.path() + "/a.jpg";
    const int64_t mtime = MTimeNs(pics + "a.jpg");
    TImageItem* item = Item("a.jpg");
    const int id = item->ImageID;
    TFileOps ops(*core, Prompter());
    ASSERT_TRUE(Shown(ops.MoveItem(*item, shm.path())));
    EXPECT_FALSE(Exists(pics + "a.jpg"));
    EXPECT_EQ(Read(target), bytesA);
    // The verified copy keeps the modification time.
    EXPECT_EQ(MTimeNs(target), mtime);
    EXPECT_EQ(RowPath(id), target);
    EXPECT_TRUE(QDir(shm.path()).entryList(QDir::Hidden | QDir::Files).contains("a.jpg"));
    // Exactly one entry, a.jpg, so no temporary file is left in the target.
    EXPECT_EQ(QDir(shm.path()).entryList(QDir::Hidden | QDir::Files).size(), 1) << "no temp file left";
}

TEST_F(PicsFixture, MoveOfAFileCalledLikeAFolderStaysAFileWithMoveItemTo)
{
    const QString other = Folder("other");
    TFileOps ops(*core, Prompter());
    // MoveItemTo takes the destination as the file's own path even without an extension, so
    // "noext" becomes a file, not a folder.
    ASSERT_TRUE(Shown(ops.MoveItemTo(*Item("a.jpg"), other + "noext")));
    EXPECT_EQ(Read(other + "noext"), bytesA);
    EXPECT_FALSE(QFileInfo(other + "noext").isDir());
}

// --- Delete

TEST_F(PicsFixture, DeleteToTrashAndPermanently)
{
    TImageItem* a = Item("a.jpg");
    // Organised so the deleted item had rows in all five counts beforehand.
    Organise(*a, 2, "People");
    const int idA = a->ImageID, idB = Item("b.jpg")->ImageID;
    TFileOps ops(*core, Prompter());
    // true sends the file to the trash. The item leaves the view when the operation's own batch
    // ends.
    ASSERT_TRUE(Shown(ops.DeleteItem(*a, true)));
    EXPECT_FALSE(Exists(pics + "a.jpg"));
    EXPECT_EQ(Trashed(), QStringList{"a.jpg"});
    EXPECT_EQ(Read(home + "data/Trash/files/a.jpg"), bytesA);
    EXPECT_EQ(Rows(idA), (std::array<int, 5>{0, 0, 0, 0, 0}));
    EXPECT_EQ(VisibleNames(), (QStringList{"b.jpg", "c.jpg"}));

    // false deletes the file for good, so the trash still holds only a.jpg.
    ASSERT_TRUE(Shown(ops.DeleteItem(*Item("b.jpg"), false)));
    EXPECT_FALSE(Exists(pics + "b.jpg"));
    EXPECT_EQ(Trashed(), QStringList{"a.jpg"});
    EXPECT_EQ(Rows(idB), (std::array<int, 5>{0, 0, 0, 0, 0}));
    EXPECT_EQ(VisibleNames(), QStringList{"c.jpg"});
    // Neither delete showed a prompt.
    EXPECT_EQ(prompter.Prompts.size(), 0u);
}

TEST_F(PicsFixture, DeleteThatFailsKeepsFileRowsAndItem)
{
    // Lock makes the folder read-only; when that is not possible the test is skipped.
    if (!Lock(pics))
        GTEST_SKIP() << "cannot make a read-only folder here";
    TImageItem* a = Item("a.jpg");
    const int id = a->ImageID;
    TFileOps ops(*core, Prompter());
    // The message says why: the trash's or the file system's own reason.
    const QString denied[] = {QString::fromLocal8Bit(std::strerror(EACCES)),
                              QString::fromLocal8Bit(std::strerror(EPERM))};
    struct Case {
        bool trash;
        const char* says;
    } cases[] = {{true, "\" to the trash: "}, {false, "Cannot delete \""}};
    for (const Case& c : cases) {
        EXPECT_FALSE(Shown(ops.DeleteItem(*a, c.trash)));
        const QString text = LastMessage();
        EXPECT_TRUE(text.startsWith("Error deleting a.jpg.\n\n")) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.says))) << text.toStdString();
        EXPECT_TRUE(text.contains(pics + "a.jpg")) << text.toStdString();
        EXPECT_TRUE(text.endsWith(denied[0]) || text.endsWith(denied[1])) << text.toStdString();
        EXPECT_EQ(Read(pics + "a.jpg"), bytesA);
        // The row counts are unchanged after each failure.
        EXPECT_EQ(Rows(id), (std::array<int, 5>{1, 1, 0, 1, 1}));
        EXPECT_EQ(Item("a.jpg"), a);
    }
    // One Delete Failure box per attempt, two in all.
    EXPECT_EQ(Messages("Delete Failure"), 2);
    EXPECT_TRUE(Trashed().isEmpty());
}

TEST_F(PicsFixture, DeletingAFileThatIsAlreadyGoneSaysSo)
{
    TImageItem* b = Item("b.jpg");
    const int id = b->ImageID;
    // The file is removed behind the core's back, so the item and its rows now point at a missing
    // file.
    ASSERT_TRUE(QFile::remove(pics + "b.jpg"));
    TFileOps ops(*core, Prompter());
    for (bool trash : {true, false}) {
        EXPECT_FALSE(Shown(ops.DeleteItem(*b, trash)));
        EXPECT_EQ(LastMessage(), "Error deleting b.jpg.\n\nThe file does not exist.");
        // The first row count stays at 1 after each attempt.
        EXPECT_EQ(Rows(id)[0], 1) << "a failed delete keeps the row";
    }
}

// --- Batches

TEST_F(PicsFixture, AnExplicitBatchMutesTheWatchAndRemovesItemsTogetherAtItsEnd)
{
    const QString other = Folder("other");
    TFileOps ops(*core, Prompter());
    // An explicit batch is Active but not Auto, and it keeps the watch stopped until it ends.
    ops.BeginUpdate();
    EXPECT_TRUE(ops.Active());
    EXPECT_FALSE(ops.Auto());
    EXPECT_FALSE(core->FolderWatch().Active());
    ASSERT_TRUE(Shown(ops.MoveItem(*Item("a.jpg"), other)));
    ASSERT_TRUE(Shown(ops.DeleteItem(*Item("b.jpg"), true)));
    // Single operations do not close the caller's batch; their items wait for its end.
    EXPECT_TRUE(ops.Active());
    EXPECT_FALSE(core->FolderWatch().Active());
    // Both removed items wait in the core's list until the batch ends, and the view still shows
    // them.
    EXPECT_EQ(core->FileOps().Removed().size(), 2u);
    EXPECT_EQ(VisibleNames(), (QStringList{"a.jpg", "b.jpg", "c.jpg"}));
    // Ending the batch removes the waiting items from the view, clears the list and starts the
    // watch.
    ops.EndUpdate();
    EXPECT_FALSE(ops.Active());
    EXPECT_TRUE(core->FileOps().Removed().empty());
    EXPECT_EQ(VisibleNames(), QStringList{"c.jpg"});
    EXPECT_TRUE(core->FolderWatch().Active());
    // A second end does nothing.
    ops.EndUpdate();
    EXPECT_EQ(VisibleNames(), QStringList{"c.jpg"});
}

// A scan that ends while a batch is open (the folder reloaded behind a modal dialog) leaves the
// watch to the batch's end; items the reload freed are not touched again.
TEST_F(PicsFixture, AScanEndingInsideABatchDoesNotStartTheWatch)
{
    const QString other = Folder("other");
    TFileOps ops(*core, Prompter());
    ops.BeginUpdate();
    ASSERT_TRUE(Shown(ops.MoveItem(*Item("a.jpg"), other)));
    // Reloading while the batch is open rebuilds the view. a is already gone from disk, so only b
    // and c show.
    Load(pics);
    EXPECT_FALSE(core->FolderWatch().Active());
    EXPECT_EQ(VisibleNames(), (QStringList{"b.jpg", "c.jpg"}));
    // The batch's end leaves the view as the reload made it and only starts the watch.
    ops.EndUpdate();
    EXPECT_TRUE(core->FolderWatch().Active());
    EXPECT_EQ(VisibleNames(), (QStringList{"b.jpg", "c.jpg"}));
}

TEST_F(PicsFixture, TheWatchIsNotStartedOnAFolderThatIsNotOpen)
{
    // An emptied view has no open folder (the watch's folder stays as it was).
    core->Clear();
    // Clear leaves no current folder.
    ASSERT_TRUE(core->OpenFolder().CurrentFolder().isEmpty());
    TFileOps ops(*core, Prompter());
    ops.BeginUpdate();
    ASSERT_FALSE(core->FolderWatch().Active());
    // With no open folder, ending the batch leaves the watch stopped.
    ops.EndUpdate();
    EXPECT_FALSE(core->FolderWatch().Active());
}

// A catalogue row left behind for a file that is gone makes the catalogue refuse the target name:
// the file operation is then undone and the catalogue's error is returned to the caller.
TEST_F(PicsFixture, ACatalogueFailureAfterTheDiskUndoesTheFileOperation)
{
    const QString dest = Folder("dest");
    TImageItem* a = Item("a.jpg");
    TImageItem* c = Item("c.jpg");
    const int idA = a->ImageID, idC = c->ImageID;
    TFileOps ops(*core, Prompter());
    // The catalogue refuses every change of an Images row, as a full disk would.
    MainDB(*core->Db).Exec(
        "CREATE TRIGGER no_update BEFORE UPDATE ON Images BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
    MainDB(*core->Db).Exec(
        "CREATE TRIGGER no_insert BEFORE INSERT ON Images BEGIN SELECT RAISE(ABORT, 'disk says no'); END");

    // Checks one refusal: the operation's caption, a message naming the file, and SQLite's raise
    // text after "SQLite3 error: ".
    auto saysNo = [](const TStatus& Done, const char* Caption, const char* Name) {
        ASSERT_FALSE(Done);
        EXPECT_EQ(Done.Error().Caption, QString::fromLatin1(Caption));
        EXPECT_EQ(Done.Error().Message, QStringLiteral("The catalogue could not record the change to %1.").arg(Name));
        EXPECT_EQ(Done.Error().Cause, "SQLite3 error: disk says no");
    };
    saysNo(ops.MoveItem(*a, dest), "Move Failure", "a.jpg");
    // The moved file is back in pics and absent from dest.
    EXPECT_EQ(Read(pics + "a.jpg"), bytesA);
    EXPECT_FALSE(Exists(dest + "a.jpg"));
    EXPECT_EQ(RowPath(idA), pics + "a.jpg");
    EXPECT_EQ(a->FileName, pics + "a.jpg");
    EXPECT_FALSE(ops.Active()) << "the operation's own batch closes";
    EXPECT_TRUE(core->FolderWatch().Active());
    EXPECT_EQ(Item("a.jpg"), a);

    saysNo(ops.RenameItem(*a, "a2.jpg"), "Rename Failure", "a.jpg");
    EXPECT_EQ(Read(pics + "a.jpg"), bytesA);
    EXPECT_FALSE(Exists(pics + "a2.jpg"));
    EXPECT_EQ(a->Name, "a.jpg");

    // For a copy the new file is removed again, and the source's row counts stay as they were.
    saysNo(ops.CopyItem(*c, dest, true, false), "Copy Failure", "c.jpg");
    EXPECT_FALSE(Exists(dest + "c.jpg")) << "the copy is removed again";
    EXPECT_EQ(Read(pics + "c.jpg"), bytesC);
    EXPECT_EQ(Rows(idC), (std::array<int, 5>{1, 1, 0, 1, 1}));
    EXPECT_FALSE(ops.Active());
}

TEST_F(PicsFixture, AJournalThatCannotBeWrittenStopsTheOperationBeforeTheDisk)
{
    const QString dest = Folder("dest");
    TImageItem* a = Item("a.jpg");
    TFileOps ops(*core, Prompter());
    MainDB(*core->Db).Exec(
        "CREATE TRIGGER no_note BEFORE INSERT ON FileMoves BEGIN SELECT RAISE(ABORT, 'journal says no'); END");
    const struct {
        const char* Caption;
        std::function<TStatus()> Run;
    } cases[] = {
        {"Rename Failure", [&] { return ops.RenameItem(*a, "a2.jpg"); }},
        {"Move Failure", [&] { return ops.MoveItem(*a, dest); }},
        {"Copy Failure", [&] { return ops.CopyItem(*a, dest, true, false); }},
    };
    // For each of the three operations nothing reaches the disk: no a2.jpg, no copy in dest, and
    // a.jpg intact.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Caption);
        const TStatus done = c.Run();
        ASSERT_FALSE(done);
        EXPECT_EQ(done.Error().Caption, QString::fromLatin1(c.Caption));
        EXPECT_EQ(done.Error().Message, "The catalogue could not record the change to a.jpg.");
        EXPECT_EQ(done.Error().Cause, "SQLite3 error: journal says no");
        EXPECT_EQ(Read(pics + "a.jpg"), bytesA);
        EXPECT_FALSE(Exists(pics + "a2.jpg"));
        EXPECT_FALSE(Exists(dest + "a.jpg"));
        EXPECT_EQ(a->FileName, pics + "a.jpg");
        // Each failing operation still closes its own batch.
        EXPECT_FALSE(ops.Active());
    }
}

TEST_F(PicsFixture, StaleRowsOfFilesDeletedBehindOurBackGiveWay)
{
    // Rows left for files deleted outside the program while their folder was not open.
    const QString dest = Folder("dest");
    const int destID = core->Db->GetOrCreateFolderID(dest).Value();
    // Adds rows for a.jpg and c.jpg in dest, and for b2.jpg in pics, each with size 1 and date 1
    // and with no file on disk.
    for (const char* stale : {"a.jpg", "c.jpg"})
        MainDB(*core->Db)
            .Cached("INSERT INTO Images(FolderID, Filename, Size, ModifiedDate) VALUES(?, ?, 1, 1)")
            ->BindInt(1, destID)
            .BindText(2, stale)
            .Execute();
    const int pictureID = core->Db->GetOrCreateFolderID(pics).Value();
    MainDB(*core->Db)
        .Cached("INSERT INTO Images(FolderID, Filename, Size, ModifiedDate) VALUES(?, ?, 1, 1)")
        ->BindInt(1, pictureID)
        .BindText(2, "b2.jpg")
        .Execute();
    // The last insert's rowid is taken as the stale row's ImageID.
    const int staleB2 = int(MainDB(*core->Db).LastInsertRowID());
    TImageItem* a = Item("a.jpg");
    TImageItem* b = Item("b.jpg");
    TImageItem* c = Item("c.jpg");
    const int idA = a->ImageID, idB = b->ImageID, idC = c->ImageID;
    TFileOps ops(*core, Prompter());

    ASSERT_TRUE(Shown(ops.RenameItem(*b, "b2.jpg")));
    EXPECT_TRUE(Exists(pics + "b2.jpg"));
    EXPECT_EQ(RowPath(idB), pics + "b2.jpg");
    // The stale b2.jpg row is gone, so all five counts are zero.
    EXPECT_EQ(Rows(staleB2), (std::array<int, 5>{0, 0, 0, 0, 0}));

    ASSERT_TRUE(Shown(ops.CopyItem(*c, dest, true, false)));
    EXPECT_EQ(Read(dest + "c.jpg"), bytesC);
    const int copyID = ImageIDOf(dest + "c.jpg");
    ASSERT_GT(copyID, 0);
    EXPECT_NE(copyID, idC);
    // The copy has a new ImageID, separate from the stale c.jpg row.
    EXPECT_EQ(Rows(copyID), (std::array<int, 5>{1, 1, 0, 1, 1}));

    ASSERT_TRUE(Shown(ops.MoveItem(*a, dest)));
    EXPECT_EQ(Read(dest + "a.jpg"), bytesA);
    EXPECT_EQ(RowPath(idA), dest + "a.jpg");
    // dest holds two rows, the moved a.jpg and the copied c.jpg; the stale rows did not remain
    // beside them.
    EXPECT_EQ(Count(MainDB(*core->Db), "SELECT COUNT(*) FROM Images WHERE FolderID=?", destID), 2);
}

// --- Lists

TEST_F(PicsFixture, AListMovedIntoAReadOnlyFolderLosesNothing)
{
    const QString locked = Folder("locked");
    if (!Lock(locked))
        GTEST_SKIP() << "cannot make a read-only folder here";
    std::vector<int> ids;
    for (const TImageItem* i : core->VisibleItems)
        ids.push_back(i->ImageID);
    TFileOps ops(*core, Prompter());
    const std::vector<const TImageItem*> all = core->VisibleItems.Copy();
    // Second argument true: all three visible items are moved into the locked folder.
    ops.MoveCopyFiles(locked, true, &all, true);
    // One box for the three, naming each.
    EXPECT_EQ(Messages("Move Failure"), 1);
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"})
        EXPECT_TRUE(LastMessage().contains(QString::fromLatin1(n))) << n;
    EXPECT_EQ(Read(pics + "a.jpg"), bytesA);
    EXPECT_EQ(Read(pics + "b.jpg"), bytesB);
    EXPECT_EQ(Read(pics + "c.jpg"), bytesC);
    for (int id : ids)
        EXPECT_TRUE(RowPath(id).startsWith(pics));
    EXPECT_EQ(VisibleNames(), (QStringList{"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_FALSE(ops.Active());
    EXPECT_TRUE(core->FolderWatch().Active());
    // conflicts.Runs stays 0, so no conflict handling ran for these failures.
    EXPECT_EQ(conflicts.Runs, 0);
}

// Many files that fail alike give one message that lists each file and why, not one box a file.
struct ManyFailuresCase {
    const char* Name;
    char Op; // 'm' move out of the locked folder, 'c' copy into it, 'd' delete to the trash out of it
    const char* Caption;
    const char* Says;
};

class ManyFailures : public PicsFixture, public ::testing::WithParamInterface<ManyFailuresCase> {};

TEST_P(ManyFailures, ComeAsOneMessageListingEachFile)
{
    const ManyFailuresCase& c = GetParam();
    const QString dest = Folder("dest");
    // The copy fails by writing into a read-only dest; the move and the trash fail by taking
    // entries out of a read-only pics.
    const QString locked = c.Op == 'c' ? dest : pics;
    // Nine more pictures, twelve in all.
    for (int i = 0; i < 9; ++i)
        MakeImage(pics + QStringLiteral("n%1.jpg").arg(i), 20, 20, uint32_t(10 + i));
    Load(pics);
    ASSERT_EQ(core->VisibleItems.size(), 12u);
    std::vector<int> ids;
    // Each file's bytes, keyed by path, for comparison after the failure.
    std::map<QString, QByteArray> bytes;
    for (const TImageItem* i : core->VisibleItems) {
        ids.push_back(i->ImageID);
        bytes[i->FileName] = Read(i->FileName);
    }
    prompter.Prompts.clear();
    // The folder is locked only after the reload and the reads.
    if (!Lock(locked))
        GTEST_SKIP() << "cannot make a read-only folder here";
    TFileOps ops(*core, Prompter());
    const std::vector<const TImageItem*> all = core->VisibleItems.Copy();
    if (c.Op == 'd')
        (void)Shown(ops.DeleteItems(all, true));
    else
        ops.MoveCopyFiles(dest, c.Op == 'm', &all, true);

    // One prompt in all for the twelve failures.
    EXPECT_EQ(prompter.Prompts.size(), 1u);
    EXPECT_EQ(Messages(QString::fromLatin1(c.Caption)), 1);
    const QString text = LastMessage();
    EXPECT_TRUE(text.startsWith(QString::fromLatin1(c.Says))) << text.toStdString();
    for (const TImageItem* i : core->VisibleItems)
        EXPECT_TRUE(text.contains(i->Name)) << i->Name.toStdString() << " in " << text.toStdString();
    // And why: the system's reason is on each line.
    const QString denied[] = {QString::fromLocal8Bit(std::strerror(EACCES)),
                              QString::fromLocal8Bit(std::strerror(EPERM))};
    // Needs at least twelve reason texts, one per file line. The larger count of the two errno
    // texts is used, since either may come back.
    EXPECT_GE(std::max(text.count(denied[0]), text.count(denied[1])), 12) << text.toStdString();
    // Nothing was lost or moved.
    for (const auto& [path, content] : bytes)
        EXPECT_EQ(Read(path), content) << path.toStdString();
    for (int id : ids)
        EXPECT_TRUE(RowPath(id).startsWith(pics));
    EXPECT_EQ(core->VisibleItems.size(), 12u);
    // dest received no file, hidden ones included.
    EXPECT_TRUE(QDir(dest).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Each Says is the message's first line, carrying the count of 12.
const ManyFailuresCase ManyFailuresCases[] = {
    {"MoveOutOfAReadOnlyFolder", 'm', "Move Failure", "12 files could not be moved.\n\n"},
    {"CopyIntoAReadOnlyFolder", 'c', "Copy Failure", "12 files could not be copied.\n\n"},
    {"TrashOutOfAReadOnlyFolder", 'd', "Delete Failure", "12 files could not be deleted.\n\n"},
};

INSTANTIATE_TEST_SUITE_P(Lists, ManyFailures, ::testing::ValuesIn(ManyFailuresCases),
                         [](const ::testing::TestParamInfo<ManyFailuresCase>& I) { return std::string(I.param.Name); });

TEST_F(PicsFixture, MoveCopyFilesSkipsItemsAlreadyThereEvenThroughALink)
{
    const QString link = tmp.filePath("link");
    // chopped(1) drops the trailing slash from pics, so the symlink points at the folder itself.
    ASSERT_TRUE(QFile::link(pics.chopped(1), link));
    TFileOps ops(*core, Prompter());
    const std::vector<const TImageItem*> all = core->VisibleItems.Copy();
    // The same folder by its own path and through a link: nothing is a conflict, nothing moves.
    ops.MoveCopyFiles(pics, false, &all, true);
    ops.MoveCopyFiles(link, true, &all, true);
    EXPECT_EQ(conflicts.Runs, 0);
    EXPECT_TRUE(prompter.Prompts.empty());
    EXPECT_EQ(Read(pics + "a.jpg"), bytesA);
    EXPECT_TRUE(Trashed().isEmpty());
    // Five entries: the three pictures and the two order files, the hidden one included.
    EXPECT_EQ(QDir(pics).entryList(QDir::Files | QDir::Hidden).size(), 5);
    EXPECT_EQ(VisibleNames(), (QStringList{"a.jpg", "b.jpg", "c.jpg"}));
}

TEST_F(PicsFixture, InViewerModeOnlyTheShownImageMoves)
{
    const QString other = Folder("other");
    core->Selection().SetSelection(core->VisibleItems);
    const auto& v = core->VisibleItems;
    // The focus goes to b.jpg's index in the visible list, 1 when a.jpg comes first.
    core->Selection().SetFocusMark(int(std::find(v.begin(), v.end(), Item("b.jpg")) - v.begin()));
    core->EnterViewerMode(nullptr);
    TFileOps ops(*core, Prompter());
    // In viewer mode a null list takes only the shown image, b.jpg, though all three are selected.
    ops.MoveCopyFiles(other, true, nullptr, true);
    core->LeaveViewerMode();
    EXPECT_EQ(QDir(other).entryList(QDir::Files), QStringList{"b.jpg"});
    EXPECT_EQ(VisibleNames(), (QStringList{"a.jpg", "c.jpg"}));
}

TEST_F(PicsFixture, CopyingTheSelectionWithoutRecords)
{
    const QString other = Folder("other");
    core->Selection().SetSelection({Item("a.jpg"), Item("c.jpg")});
    TFileOps ops(*core, Prompter());
    // Outside viewer mode a null list takes the selection, and record flag false leaves the copies
    // without rows.
    ops.MoveCopyFiles(other, false, nullptr, false);
    QStringList copied = QDir(other).entryList(QDir::Files);
    copied.sort();
    QStringList selected;
    for (const TImageItem* i : core->Selection().Items())
        selected << i->Name;
    selected.sort();
    EXPECT_EQ(copied, selected);
    for (const QString& n : copied)
        EXPECT_EQ(ImageIDOf(other + n), 0);
    EXPECT_EQ(VisibleNames(), (QStringList{"a.jpg", "b.jpg", "c.jpg"}));
}

// --- Folders

TEST_F(PicsFixture, DeleteFolderRemovesTheFolderThenItsRows)
{
    const int folder = core->Db->FindFolderID(pics).Value();
    const int id = Item("a.jpg")->ImageID;
    // Another folder is loaded first, so pics is not the open folder when it is deleted.
    Load(Folder("elsewhere"));
    TFileOps ops(*core, Prompter());
    ASSERT_TRUE(Shown(ops.DeleteFolder(pics)));
    EXPECT_FALSE(QFileInfo::exists(pics));
    // Once the folder is gone its folder row is gone too, and FindFolderID returns 0.
    EXPECT_EQ(core->Db->FindFolderID(pics).Value(), 0);
    EXPECT_EQ(Rows(id), (std::array<int, 5>{0, 0, 0, 0, 0}));
    EXPECT_GT(folder, 0);
    // A folder that is gone: its rows go, the answer is False.
    const QString gone = Folder("gone");
    const int goneID = core->Db->GetOrCreateFolderID(gone).Value();
    ASSERT_TRUE(QDir(gone).removeRecursively());
    // The gone folder's rows are removed even though the answer is false.
    EXPECT_FALSE(Shown(ops.DeleteFolder(gone)));
    EXPECT_EQ(core->Db->FindFolderID(gone).Value(), 0);
    EXPECT_GT(goneID, 0);
    // The root folder is refused.
    EXPECT_FALSE(Shown(ops.DeleteFolder("/")));
}

TEST_F(PicsFixture, AFolderThatCannotBeDeletedCompletelyKeepsItsRows)
{
    const QString stuck = Folder("pics/stuck");
    MakeImage(stuck + "x.png");
    Load(Folder("elsewhere"));
    // The subfolder is locked after its picture is made, so deleting pics cannot complete.
    if (!Lock(stuck))
        GTEST_SKIP() << "cannot make a read-only folder here";
    const int folder = core->Db->FindFolderID(pics).Value();
    TFileOps ops(*core, Prompter());
    EXPECT_FALSE(Shown(ops.DeleteFolder(pics)));
    // The folder row keeps its ID.
    EXPECT_EQ(core->Db->FindFolderID(pics).Value(), folder);
    EXPECT_TRUE(Exists(stuck + "x.png"));
}

TEST(FileOpsNames, KindsVerbsAndNameChecks)
{
    const char* verbs[] = {"Process", "Move", "Copy", "Save", "Rename", "Delete"};
    // Codes 0 to 5 map to the kinds in that order, each with its verb.
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(FileOpKindFromCode(k), TFileOpKind(k));
        EXPECT_EQ(FileOpVerb(TFileOpKind(k)), verbs[k]);
    }
    // Codes out of range fall back to Process.
    for (int code : {-1, 6, 99})
        EXPECT_EQ(FileOpKindFromCode(code), TFileOpKind::Process);
    // Slashes of both kinds, colon, wildcards, angle brackets, pipe, tab and DEL all count as
    // illegal.
    for (const char* bad : {"a/b", "a\\b", "a:b", "a*", "a?", "<a", "a>", "a|b", "a\tb", "a\x7f"})
        EXPECT_TRUE(HasIllegalNameChars(QString::fromLatin1(bad))) << bad;
    for (const char* good : {"a.jpg", "Ä b-c_(1).png", ".hidden"})
        EXPECT_FALSE(HasIllegalNameChars(QString::fromUtf8(good))) << good;
    // "." is not a plain name, while a name with a space is.
    EXPECT_FALSE(IsPlainFileName("."));
    EXPECT_TRUE(IsPlainFileName("a b.jpg"));
}

// --- Causes

// Every failure a user can cause says why, in the system's words, below the operation's own
// message. The conditions hold for root too: a name too long, a path under a regular file, a
// folder where a file should go, a trash that is a file.
TEST_F(PicsFixture, EveryFailureCarriesTheSystemsCause)
{
    const QString other = Folder("other");
    // plain.txt is a regular file for paths to run under; other/a.jpg is made a folder in the next
    // line.
    WriteText(other + "plain.txt", "not a folder");
    Folder("other/a.jpg");
    // 300 characters exceed the 255-byte name limit of common Linux file systems, which gives
    // ENAMETOOLONG.
    const QString longName = QString(300, QLatin1Char('n')) + ".jpg";
    TFileOps ops(*core, Prompter());
    TFolderOps folders(*core);
    struct Case {
        const char* What;
        std::function<TStatus()> Run;
        QString Caption, Message;
        int Errno;
    } cases[] = {
        {"rename to a name too long", [&] { return ops.RenameItem(*Item("a.jpg"), longName); }, "Rename Failure",
         "The file a.jpg could not be renamed to " + pics + longName + ".", ENAMETOOLONG},
        {"move under a regular file", [&] { return ops.MoveItem(*Item("a.jpg"), other + "plain.txt/"); },
         "Move Failure", "The file a.jpg could not be moved to " + other + "plain.txt/.", ENOTDIR},
        {"move onto a folder of its name", [&] { return ops.MoveItem(*Item("a.jpg"), other); }, "Move Failure",
         "The file a.jpg could not be moved to " + other + ".", EEXIST},
        {"copy under a regular file",
         [&] { return ops.CopyItem(*Item("b.jpg"), other + "plain.txt/x.jpg", true, true); }, "Copy Failure",
         "The file could not be copied.", ENOTDIR},
        {"delete a file that became a folder's name",
         [&] {
             // Just before the delete, the file is replaced by a folder of the same name.
             TImageItem* c = Item("c.jpg");
             EXPECT_TRUE(QFile::remove(pics + "c.jpg"));
             EXPECT_TRUE(QDir().mkdir(pics + "c.jpg"));
             return ops.DeleteItem(*c, false);
         },
         "Delete Failure", "Error deleting c.jpg.", 0},
        {"new folder under a regular file", [&] { return folders.CreateFolder(other + "plain.txt", "sub"); },
         "Folder Creation Failure", "The folder \"" + other + "plain.txt/sub\" could not be created.", ENOTDIR},
        {"new folder with a name too long", [&] { return folders.CreateFolder(other, QString(300, QLatin1Char('f'))); },
         "Folder Creation Failure",
         "The folder \"" + other + QString(300, QLatin1Char('f')) + "\" could not be created.", ENAMETOOLONG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const TStatus done = c.Run();
        ASSERT_FALSE(done);
        EXPECT_EQ(done.Error().Caption, c.Caption);
        EXPECT_EQ(done.Error().Message, c.Message);
        // A case with Errno 0 expects a fixed cause text instead of the system's.
        if (c.Errno)
            EXPECT_TRUE(done.Error().Cause.endsWith(ErrnoText(c.Errno))) << done.Error().Cause.toStdString();
        else
            EXPECT_EQ(done.Error().Cause, "It is a folder, not a file.");
        // Shown returns false and shows the message, with the cause after a blank line.
        EXPECT_EQ(Shown(done), false);
        EXPECT_EQ(LastMessage(), c.Message + "\n\n" + done.Error().Cause);
    }
    // Nothing was lost on the way.
    EXPECT_EQ(Read(pics + "a.jpg"), bytesA);
    EXPECT_EQ(Read(pics + "b.jpg"), bytesB);
    EXPECT_EQ(RowPath(Item("a.jpg")->ImageID), pics + "a.jpg");
}

// A trash that cannot take the file says why; the file, its rows and its item stay.
TEST_F(PicsFixture, ATrashThatCannotBeMadeSaysWhy)
{
    // The trash's "info" folder is a plain file: no info file can be made in it.
    Folder("home/data/Trash/files");
    // A plain file stands where the trash's info folder belongs.
    WriteText(home + "data/Trash/info", "not a folder");
    TImageItem* a = Item("a.jpg");
    const int id = a->ImageID;
    TFileOps ops(*core, Prompter());
    // The trash step fails here, so the file never leaves pics.
    const TStatus done = ops.DeleteItem(*a, true);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.Error().Caption, "Delete Failure");
    EXPECT_EQ(done.Error().Message, "Error deleting a.jpg.");
    EXPECT_TRUE(done.Error().Cause.contains("to the trash")) << done.Error().Cause.toStdString();
    EXPECT_EQ(Read(pics + "a.jpg"), bytesA);
    EXPECT_EQ(Rows(id)[0], 1);
    EXPECT_EQ(Item("a.jpg"), a);
}

// A move of a list reports each file that could not go to the core (the window's error box) and
// moves the others.
TEST_F(PicsFixture, AListMoveReportsEachFailureWithItsCauseAndMovesTheRest)
{
    const QString other = Folder("other");
    // A folder named b.jpg blocks b's move with EEXIST, while a still goes.
    Folder("other/b.jpg");
    TFileOps ops(*core, Prompter());
    const std::vector<const TImageItem*> items{Item("a.jpg"), Item("b.jpg")};
    ops.MoveCopyFiles(other, true, &items, true);
    EXPECT_EQ(Messages("Move Failure"), 1);
    EXPECT_EQ(LastMessage(), "The file b.jpg could not be moved to " + other + ".\n\n" + ErrnoText(EEXIST));
    // The failure also reaches the core's error record.
    EXPECT_EQ(core->Errors().LastError().Caption, "Move Failure");
    EXPECT_EQ(Read(other + "a.jpg"), bytesA);
    EXPECT_EQ(Read(pics + "b.jpg"), bytesB);
    // Only a left the view.
    EXPECT_EQ(VisibleNames(), (QStringList{"b.jpg", "c.jpg"}));
}
