// File operations stopped between their steps, as a kill would stop them: the catalogue files are
// copied as they stand at that moment (what a killed program leaves: every committed change, none
// of the rest), and a program opened on those copies finds each file's rows where the file is.
#include "fileops_fixture.h"
#include "vdFolderOps.h"

#include "FileNameCodec.h"
#include "SQLite3Wrap.h"
#include "CatalogueTestAccess.h"

#include <cctype>
#include <sys/file.h>

namespace {

struct Stopped {};

struct Case {
    const char* Name;
    TFileOpStep StopAt;
    // The operation: 'm' move to dest/, 'r' rename to a2.jpg, 'c' copy with rows to dest/.
    char Op;
    bool Moved; // the file is at the target when the operation stops
};

const Case Cases[] = {
    {"move, stopped before the disk", TFileOpStep::Noted, 'm', false},
    {"move, stopped after the disk", TFileOpStep::DiskDone, 'm', true},
    {"rename, stopped before the disk", TFileOpStep::Noted, 'r', false},
    {"rename, stopped after the disk", TFileOpStep::DiskDone, 'r', true},
    {"copy, stopped before the disk", TFileOpStep::Noted, 'c', false},
    {"copy, stopped after the disk", TFileOpStep::DiskDone, 'c', true},
};

class Interrupted : public FileOpsFixture, public ::testing::WithParamInterface<Case> {};

} // namespace

TEST_P(Interrupted, TheRowsFollowTheFileAtTheNextStart)
{
    const Case& c = GetParam();
    const QString pics = Folder("pics"), dest = Folder("dest"), crash = Folder("crash");
    MakeImage(pics + "a.jpg", 48, 32, 1);
    MakeImage(pics + "b.jpg", 40, 30, 2);
    const QByteArray bytes = Read(pics + "a.jpg");
    Load(pics);
    TImageItem* a = Item("a.jpg");
    ASSERT_TRUE(a);
    Organise(*a, 4, "People");
    MainDB(*core->Db).Cached("UPDATE Images SET Color=3 WHERE ImageID=?")->BindInt(1, a->ImageID).Execute();
    const int id = a->ImageID;
    const QString target = c.Op == 'r' ? pics + "a2.jpg" : dest + "a.jpg";

    TFileOps ops(*core, Prompter());
    ops.OnStep = [&](TFileOpStep At) {
        if (At != c.StopAt)
            return;
        // What a kill leaves: the committed state of both files.
        SQLiteBackupTo(MainDB(*core->Db), NativePath(crash + "Vireldo.db"));
        SQLiteBackupTo(ThumbsDB(*core->Db), NativePath(crash + "Thumbs.db"));
        throw Stopped{};
    };
    switch (c.Op) {
    case 'm':
        EXPECT_THROW((void)ops.MoveItem(*a, dest), Stopped);
        break;
    case 'r':
        EXPECT_THROW((void)ops.RenameItem(*a, "a2.jpg"), Stopped);
        break;
    default:
        EXPECT_THROW((void)ops.CopyItem(*a, dest, true, false), Stopped);
        break;
    }
    ASSERT_TRUE(QFileInfo::exists(crash + "Vireldo.db"));
    core.reset();
    EXPECT_EQ(Exists(target), c.Moved);
    EXPECT_EQ(Exists(pics + "a.jpg"), c.Op == 'c' || !c.Moved);

    // The next start, on what the kill left.
    core = std::make_unique<TVireldo>();
    core->Files().SetDataFolder(dataDir);
    ASSERT_TRUE(core->Init(exeDir, nullptr, QString(), crash).Ok());
    ASSERT_TRUE(core->Initialized);
    const QString rowOwner = c.Moved && c.Op != 'c' ? target : pics + "a.jpg";
    EXPECT_EQ(RowPath(id), rowOwner);
    EXPECT_EQ(Read(rowOwner), bytes);
    auto rated = [&](int imageID) {
        return QueryExists(MainDB(*core->Db), "SELECT 1 FROM Images WHERE ImageID=? AND Rating=4 AND Color=3", imageID);
    };
    EXPECT_TRUE(rated(id));
    EXPECT_EQ(Rows(id), (std::array<int, 5>{1, 1, 1, 1, 1}));
    const int copyID = ImageIDOf(target);
    if (c.Op == 'c' && c.Moved) {
        // The copy got rows of its own, with the rating, colour and category.
        ASSERT_GT(copyID, 0);
        EXPECT_NE(copyID, id);
        EXPECT_TRUE(rated(copyID));
        EXPECT_EQ(Rows(copyID), (std::array<int, 5>{1, 1, 1, 1, 1}));
    } else if (!c.Moved) {
        EXPECT_EQ(copyID, 0);
    }
    // Nothing is left to finish: the journal is empty.
    EXPECT_EQ(Count(MainDB(*core->Db), "SELECT COUNT(*) FROM FileMoves WHERE MoveID>?", 0), 0);
    // A load of the file's folder shows it with its rating.
    Load(c.Moved && c.Op != 'c' ? ExtractFolderPart(target) : pics);
    TImageItem* shown = Item(ExtractNamePart(rowOwner));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->ImageID, id);
    EXPECT_EQ(shown->Rating, 4);
}

INSTANTIATE_TEST_SUITE_P(Steps, Interrupted, ::testing::ValuesIn(Cases), [](const ::testing::TestParamInfo<Case>& I) {
    std::string n;
    for (const char* p = I.param.Name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            n += *p;
    return n;
});

// Operations that end normally leave no note behind, and neither do ones that fail on the disk.
TEST_F(FileOpsFixture, FinishedAndFailedOperationsLeaveTheJournalEmpty)
{
    const QString pics = Folder("pics"), dest = Folder("dest");
    MakeImage(pics + "a.jpg", 48, 32, 1);
    MakeImage(pics + "b.jpg", 40, 30, 2);
    MakeImage(dest + "b.jpg", 40, 30, 3);
    Load(pics);
    TFileOps ops(*core, Prompter());
    std::vector<TFileOpStep> steps;
    ops.OnStep = [&](TFileOpStep At) { steps.push_back(At); };
    ASSERT_TRUE(Shown(ops.RenameItem(*Item("a.jpg"), "a2.jpg")));
    ASSERT_TRUE(Shown(ops.CopyItem(*Item("a2.jpg"), dest, true, false)));
    EXPECT_FALSE(Shown(ops.MoveItem(*Item("b.jpg"), dest))) << "b.jpg exists there";
    ASSERT_TRUE(Shown(ops.MoveItem(*Item("a2.jpg"), dest + "a3.jpg")));
    EXPECT_EQ(steps, (std::vector<TFileOpStep>{TFileOpStep::Noted, TFileOpStep::DiskDone, TFileOpStep::Noted,
                                               TFileOpStep::DiskDone, TFileOpStep::Noted, TFileOpStep::DiskDone}));
    EXPECT_EQ(Count(MainDB(*core->Db), "SELECT COUNT(*) FROM FileMoves WHERE MoveID>?", 0), 0);
}

// A folder renamed on the disk whose rows had not followed yet when the program stopped: at the
// next start the folder's rows (and so its pictures' ratings) are found under the new name.
TEST_F(FileOpsFixture, AFolderRenameStoppedAfterTheDiskIsFinishedAtTheNextStart)
{
    const QString pics = Folder("pics"), crash = Folder("crash");
    MakeImage(pics + "a.jpg", 48, 32, 1);
    Load(pics);
    TImageItem* a = Item("a.jpg");
    ASSERT_TRUE(a);
    Organise(*a, 5, "Trips");
    const int id = a->ImageID;
    const int folderID = core->Db->FindFolderID(pics).Value();
    ASSERT_GT(folderID, 0);
    TFolderOps ops(*core);
    ops.OnStep = [&](TFileOpStep) {
        SQLiteBackupTo(MainDB(*core->Db), NativePath(crash + "Vireldo.db"));
        SQLiteBackupTo(ThumbsDB(*core->Db), NativePath(crash + "Thumbs.db"));
        throw Stopped{};
    };
    EXPECT_THROW((void)ops.RenameFolder(pics, "renamed"), Stopped);
    core.reset();
    const QString renamed = tmp.filePath("renamed") + "/";
    ASSERT_TRUE(Exists(renamed + "a.jpg"));

    core = std::make_unique<TVireldo>();
    core->Files().SetDataFolder(dataDir);
    ASSERT_TRUE(core->Init(exeDir, nullptr, QString(), crash).Ok());
    ASSERT_TRUE(core->Initialized);
    EXPECT_EQ(core->Db->FindFolderID(renamed).Value(), folderID);
    EXPECT_EQ(core->Db->FindFolderID(pics).Value(), 0);
    EXPECT_EQ(RowPath(id), renamed + "a.jpg");
    Load(renamed);
    ASSERT_TRUE(Item("a.jpg"));
    EXPECT_EQ(Item("a.jpg")->ImageID, id);
    EXPECT_EQ(Item("a.jpg")->Rating, 5);
    EXPECT_EQ(Count(MainDB(*core->Db), "SELECT COUNT(*) FROM FileMoves WHERE MoveID>?", 0), 0);
}

// --- The states a kill leaves in the middle of a copy, a move to another disk or a replace: the
// journal's note, the files where they were at that moment and the temp files of the copy. The
// next start finishes or undoes each without losing a file, a row or a rating.
namespace {

// What a path holds: nothing, the picture's bytes, or another file's bytes.
enum class At { None, Same, Other };

struct LeftCase {
    const char* Name;
    TFileMoveKind Kind;
    // Before the next start: the source, the note's target (for a replace the staged file) and
    // the replace's final name (the existing file).
    At Source, Target, Final;
    // After it.
    At SourceAfter, TargetAfter, FinalAfter;
    // Where the picture's rows (rating, colour, category) are then: 's' source, 't' target, 'f' final.
    char RowsAt;
    bool CopyRows; // the target got rows of its own
};

const LeftCase LeftCases[] = {
    {"move to another disk, the copy complete, the source still there", TFileMoveKind::Move, At::Same, At::Same,
     At::None, At::None, At::Same, At::None, 't', false},
    {"move to another disk, the target not the same bytes", TFileMoveKind::Move, At::Same, At::Other, At::None,
     At::Same, At::Other, At::None, 's', false},
    {"move, stopped before the copy was complete", TFileMoveKind::Move, At::Same, At::None, At::None, At::Same,
     At::None, At::None, 's', false},
    {"move, stopped after the source went", TFileMoveKind::Move, At::None, At::Same, At::None, At::None, At::Same,
     At::None, 't', false},
    {"copy, stopped after the copy was complete", TFileMoveKind::Copy, At::Same, At::Same, At::None, At::Same, At::Same,
     At::None, 's', true},
    {"copy, stopped before the copy was complete", TFileMoveKind::Copy, At::Same, At::None, At::None, At::Same,
     At::None, At::None, 's', false},
    {"replace by a move, the incoming file staged", TFileMoveKind::StagedMove, At::None, At::Same, At::Other, At::Same,
     At::None, At::Other, 's', false},
    {"replace by a move from another disk, the staged copy complete", TFileMoveKind::StagedMove, At::Same, At::Same,
     At::Other, At::Same, At::None, At::Other, 's', false},
    {"replace by a move, the existing file trashed, the source's name taken", TFileMoveKind::StagedMove, At::Other,
     At::Same, At::None, At::Other, At::None, At::Same, 'f', false},
    {"replace by a copy, the copy staged", TFileMoveKind::StagedCopy, At::Same, At::Same, At::Other, At::Same, At::None,
     At::Other, 's', false},
};

void PrintTo(const LeftCase& c, std::ostream* os) { *os << c.Name; }
void PrintTo(At a, std::ostream* os)
{
    *os << (a == At::None ? "nothing" : a == At::Same ? "the picture" : "another file");
}

class LeftByAKill : public FileOpsFixture, public ::testing::WithParamInterface<LeftCase> {};

} // namespace

TEST_P(LeftByAKill, TheNextStartFinishesOrUndoesItAndRemovesOnlyItsOwnTempFiles)
{
    const LeftCase& c = GetParam();
    const bool staged = c.Kind == TFileMoveKind::StagedMove || c.Kind == TFileMoveKind::StagedCopy;
    const QString pics = Folder("pics"), dest = Folder("dest"), other = Folder("other");
    MakeImage(pics + "a.jpg", 48, 32, 1);
    MakeImage(other + "x.jpg", 40, 30, 2);
    MakeImage(other + "y.jpg", 44, 30, 3);
    const QByteArray bytes = Read(pics + "a.jpg"), otherBytes = Read(other + "x.jpg");
    Load(pics);
    TImageItem* a = Item("a.jpg");
    ASSERT_TRUE(a);
    Organise(*a, 4, "People");
    MainDB(*core->Db).Cached("UPDATE Images SET Color=3 WHERE ImageID=?")->BindInt(1, a->ImageID).Execute();
    const int id = a->ImageID;
    const QString source = pics + "a.jpg", final = dest + "a.jpg";
    const QString target = staged ? dest + ".vireldo-tmp-replace-00000000000000a1" : final;

    // What the kill left: the note (written before the disk changed), the files, and the temp
    // files of copies cut short beside the target and the source; and files that are not the
    // program's, which stay whatever their names.
    ASSERT_TRUE(core->Db->BeginFileMove(c.Kind, id, source, target).Ok());
    core.reset();
    auto put = [&](const QString& Path, At What) {
        if (What == At::None)
            QFile::remove(Path);
        else
            WriteText(Path, What == At::Same ? bytes : otherBytes);
    };
    put(source, c.Source);
    put(target, c.Target);
    if (staged)
        put(final, c.Final);
    // A settings write stopped before its rename left one beside "Vireldo.ini" too.
    const QByteArray settings = Read(dataDir + "Vireldo.ini");
    const QStringList leftTemps{dest + ".vireldo-tmp-Xq3kLm", pics + ".vireldo-tmp-9aZ0pQ",
                                dataDir + ".vireldo-tmp-5eTt1n"};
    for (const QString& t : leftTemps)
        WriteText(t, bytes.left(100));
    const QStringList notOurs{dest + "keep.vireldo-tmp-1", dest + ".vireldo-tmp", other + ".vireldo-tmp-unnamed1"};
    for (const QString& t : notOurs)
        WriteText(t, "a user's file");

    core = std::make_unique<TVireldo>();
    core->Files().SetDataFolder(dataDir);
    ASSERT_TRUE(core->Init(exeDir, nullptr, QString(), dbDir).Ok());
    ASSERT_TRUE(core->Initialized);

    auto holds = [&](const QString& Path) {
        if (!Exists(Path))
            return At::None;
        return Read(Path) == bytes ? At::Same : At::Other;
    };
    EXPECT_EQ(holds(source), c.SourceAfter);
    EXPECT_EQ(holds(target), c.TargetAfter);
    if (staged) {
        EXPECT_EQ(holds(final), c.FinalAfter);
    }
    for (const QString& t : leftTemps)
        EXPECT_FALSE(Exists(t)) << t.toStdString();
    for (const QString& t : notOurs)
        EXPECT_EQ(Read(t), "a user's file") << t.toStdString();
    EXPECT_EQ(Read(dataDir + "Vireldo.ini"), settings);
    EXPECT_EQ(Count(MainDB(*core->Db), "SELECT COUNT(*) FROM FileMoves WHERE MoveID>?", 0), 0);

    const QString rowsAt = c.RowsAt == 's' ? source : c.RowsAt == 't' ? target : final;
    EXPECT_EQ(RowPath(id).toStdString(), rowsAt.toStdString());
    auto rated = [&](int imageID) {
        return QueryExists(MainDB(*core->Db), "SELECT 1 FROM Images WHERE ImageID=? AND Rating=4 AND Color=3", imageID);
    };
    EXPECT_TRUE(rated(id));
    EXPECT_EQ(Rows(id), (std::array<int, 5>{1, 1, 1, 1, 1}));
    const int copyID = ImageIDOf(target);
    if (c.CopyRows) {
        ASSERT_GT(copyID, 0);
        EXPECT_NE(copyID, id);
        EXPECT_TRUE(rated(copyID));
    } else if (c.RowsAt == 't') {
        EXPECT_EQ(copyID, id) << "the target's row is the source's row";
    } else {
        EXPECT_EQ(copyID, 0);
    }

    // The folder that holds the picture now shows it with its rating, and the catalogue holds no
    // row more than the pictures on disk.
    Load(ExtractFolderPart(rowsAt));
    TImageItem* shown = Item(ExtractNamePart(rowsAt));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->ImageID, id);
    EXPECT_EQ(shown->Rating, 4);
    if (c.RowsAt != 's')
        Load(pics);
    EXPECT_EQ(Count(MainDB(*core->Db), "SELECT COUNT(*) FROM Images WHERE ImageID>? AND Rating=4", 0),
              c.CopyRows ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(States, LeftByAKill, ::testing::ValuesIn(LeftCases),
                         [](const ::testing::TestParamInfo<LeftCase>& I) {
                             std::string n;
                             for (const char* p = I.param.Name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     n += *p;
                             return n;
                         });

// A replace stopped while the incoming file waits under its temporary name (the existing file not
// yet in the trash): the next start puts it back, moved or copied, and both files keep their rows.
TEST_F(FileOpsFixture, AReplaceStoppedWithTheIncomingFileStagedIsUndoneAtTheNextStart)
{
    for (const bool isMove : {true, false}) {
        SCOPED_TRACE(isMove ? "move" : "copy");
        const QString tag = isMove ? "-m" : "-c";
        const QString pics = Folder("pics" + tag), dest = Folder("dest" + tag), crash = Folder("crash" + tag);
        MakeImage(pics + "a.jpg", 48, 32, 1);
        MakeImage(dest + "a.jpg", 40, 30, 2);
        const QByteArray bytes = Read(pics + "a.jpg"), existing = Read(dest + "a.jpg");
        Load(dest);
        ASSERT_TRUE(Item("a.jpg"));
        const int idExisting = Item("a.jpg")->ImageID;
        Load(pics);
        TImageItem* a = Item("a.jpg");
        ASSERT_TRUE(a);
        Organise(*a, 4, "People");
        const int id = a->ImageID;

        TFileOps ops(*core, Prompter());
        ops.OnStep = [&](TFileOpStep At) {
            if (At != TFileOpStep::Staged)
                return;
            SQLiteBackupTo(MainDB(*core->Db), NativePath(crash + "Vireldo.db"));
            SQLiteBackupTo(ThumbsDB(*core->Db), NativePath(crash + "Thumbs.db"));
            throw Stopped{};
        };
        EXPECT_THROW((void)ops.ReplaceItem(*a, dest + "a.jpg", nullptr, isMove, true), Stopped);
        core.reset();
        const QStringList staged = QDir(dest).entryList({".vireldo-tmp-*"}, QDir::Files | QDir::Hidden);
        ASSERT_EQ(staged.size(), 1);
        EXPECT_EQ(Read(dest + staged[0]), bytes);
        EXPECT_EQ(Exists(pics + "a.jpg"), !isMove);

        core = std::make_unique<TVireldo>();
        core->Files().SetDataFolder(dataDir);
        ASSERT_TRUE(core->Init(exeDir, nullptr, QString(), crash).Ok());
        EXPECT_EQ(Read(pics + "a.jpg"), bytes);
        EXPECT_EQ(Read(dest + "a.jpg"), existing);
        EXPECT_TRUE(QDir(dest).entryList({".vireldo-tmp-*"}, QDir::Files | QDir::Hidden).isEmpty());
        EXPECT_EQ(RowPath(id), pics + "a.jpg");
        EXPECT_EQ(RowPath(idExisting), dest + "a.jpg");
        EXPECT_EQ(Rows(id), (std::array<int, 5>{1, 1, 1, 1, 1}));
        EXPECT_EQ(Count(MainDB(*core->Db), "SELECT COUNT(*) FROM FileMoves WHERE MoveID>?", 0), 0);
    }
}

// A killed program stuck in a write to a slow disk still holds its copy's temp file when the next
// start runs: that start leaves the file and keeps the note, and the start after it, once the
// file is let go, removes it and strikes the note off.
TEST_F(FileOpsFixture, ATempFileStillHeldAtTheNextStartGoesAtTheStartAfter)
{
    const QString pics = Folder("pics"), dest = Folder("dest");
    MakeImage(pics + "a.jpg", 48, 32, 1);
    const QByteArray bytes = Read(pics + "a.jpg");
    Load(pics);
    TImageItem* a = Item("a.jpg");
    ASSERT_TRUE(a);
    const int id = a->ImageID;
    ASSERT_TRUE(core->Db->BeginFileMove(TFileMoveKind::Move, id, pics + "a.jpg", dest + "a.jpg").Ok());
    core.reset();
    const QString temp = dest + ".vireldo-tmp-h3LdW1";
    WriteText(temp, bytes.left(64));
    const int held = ::open(QFile::encodeName(temp).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    auto start = [&] {
        core = std::make_unique<TVireldo>();
        core->Files().SetDataFolder(dataDir);
        ASSERT_TRUE(core->Init(exeDir, nullptr, QString(), dbDir).Ok());
    };
    start();
    EXPECT_TRUE(Exists(temp));
    EXPECT_EQ(Count(MainDB(*core->Db), "SELECT COUNT(*) FROM FileMoves WHERE MoveID>?", 0), 1);
    EXPECT_EQ(RowPath(id), pics + "a.jpg");
    core.reset();
    ::close(held);

    start();
    EXPECT_FALSE(Exists(temp));
    EXPECT_EQ(Count(MainDB(*core->Db), "SELECT COUNT(*) FROM FileMoves WHERE MoveID>?", 0), 0);
    EXPECT_EQ(RowPath(id), pics + "a.jpg");
    EXPECT_EQ(Read(pics + "a.jpg"), bytes);
}
