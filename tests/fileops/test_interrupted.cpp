// File operations stopped between their steps, as a kill would stop them: the catalogue files are
// copied as they stand at that moment (what a killed program leaves: every committed change, none
// of the rest), and a program opened on those copies finds each file's rows where the file is.
#include "fileops_fixture.h"
#include "vdFolderOps.h"

#include "FileNameCodec.h"
#include "SQLite3Wrap.h"
#include "CatalogueTestAccess.h"

#include <cctype>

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
