// Renaming, copying, moving and deleting files whose names are not UTF-8: the disk operation
// reaches the real bytes and the catalogue follows under the same names.
#include "FileNameCodec.h"
#include "RemoveByBytes.h"
#include "NativeFile.h"
#include "fileops_fixture.h"

#include <cstring>
#include <dirent.h>

namespace {

// Uses lstat on the raw bytes, so the check never passes through a decoded QString, and a symlink
// counts by its own entry rather than its target.
bool ExistsAsBytes(const QByteArray& Path)
{
    struct stat st {};
    return ::lstat(Path.constData(), &st) == 0;
}

// Decodes the byte path to the QString form the program uses and reads it through OpenForRead. A
// missing or unopenable file gives an empty array, which never equals a picture's bytes.
QByteArray ReadBytes(const QByteArray& Path)
{
    QFile f;
    return OpenForRead(f, DecodeFileName(Path)) ? f.readAll() : QByteArray();
}

// One parameter case. Label becomes the test name's suffix; Name and NewName are raw byte names
// with no folder part.
struct TNameCase {
    const char* Label;
    QByteArray Name;    // the file's name on disk
    QByteArray NewName; // what it is renamed to
};

} // namespace

// Each case gets a "pics" folder holding the case's file and b.jpg, plus a second folder whose own
// name is raw bytes, so copy and move targets are not UTF-8 either.
struct NamesFixture : FileOpsFixture, ::testing::WithParamInterface<TNameCase> {
    QByteArray pics, other;
    QByteArray bytes;

    void SetUp() override
    {
        FileOpsFixture::SetUp();
        // pics is kept as bytes so that byte names can be appended to it directly.
        pics = QFile::encodeName(Folder("pics"));
        other = QFile::encodeName(tmp.path()) + "/d\xfcr\xff/";
        ASSERT_EQ(::mkdir(other.constData(), 0755), 0);
        MakeImage(tmp.filePath("plain.jpg"), 48, 32, 1);
        bytes = Read(tmp.filePath("plain.jpg"));
        // The picture is made under a plain name and then renamed with the system call, because
        // the byte name is only reachable as bytes.
        ASSERT_EQ(
            ::rename(QFile::encodeName(tmp.filePath("plain.jpg")).constData(), (pics + GetParam().Name).constData()),
            0);
        MakeImage(QString::fromLatin1(pics) + "b.jpg", 40, 30, 2);
        Load(DecodeFileName(pics));
        QStringList names{DecodeFileName(GetParam().Name), "b.jpg"};
        names.sort();
        // Before any operation runs, the load must show the byte-named file under its decoded name
        // and give it a catalogue row.
        ASSERT_EQ(VisibleNames(), names);
        ASSERT_GT(Item(DecodeFileName(GetParam().Name))->ImageID, 0);
    }

    void TearDown() override
    {
        FileOpsFixture::TearDown();
        // Removes the temp tree by byte paths after the base teardown, so names that do not decode
        // are removed too.
        RemoveByBytes(QFile::encodeName(tmp.path()));
    }

    TImageItem* Named() { return Item(DecodeFileName(GetParam().Name)); }
};

TEST_P(NamesFixture, RenameReachesTheFileAndTheCatalogueFollows)
{
    TImageItem* item = Named();
    const int id = item->ImageID;
    TFileOps ops(*core, Prompter());
    ASSERT_TRUE(Shown(ops.RenameItem(*item, DecodeFileName(GetParam().NewName)))) << LastMessage().toStdString();
    EXPECT_FALSE(ExistsAsBytes(pics + GetParam().Name));
    EXPECT_EQ(ReadBytes(pics + GetParam().NewName), bytes);
    // The row and the item must hold a name that encodes back to exactly NewName's bytes.
    EXPECT_EQ(RowPath(id), DecodeFileName(pics + GetParam().NewName));
    EXPECT_EQ(EncodeFileName(item->FileName), pics + GetParam().NewName);
    EXPECT_EQ(Item(DecodeFileName(GetParam().NewName)), item);
}

TEST_P(NamesFixture, CopyAndMoveReachTheFileAndTheCatalogueFollows)
{
    TImageItem* item = Named();
    const int id = item->ImageID;
    TFileOps ops(*core, Prompter());
    ASSERT_TRUE(Shown(ops.CopyItem(*item, DecodeFileName(other), true, false))) << LastMessage().toStdString();
    EXPECT_EQ(ReadBytes(other + GetParam().Name), bytes);
    const int copy = ImageIDOf(DecodeFileName(other + GetParam().Name));
    EXPECT_GT(copy, 0);
    EXPECT_NE(copy, id);
    // Renamed before the move, so the move carries NewName rather than Name into the other folder.
    ASSERT_TRUE(Shown(ops.RenameItem(*item, DecodeFileName(GetParam().NewName))));

    ASSERT_TRUE(Shown(ops.MoveItem(*item, DecodeFileName(other)))) << LastMessage().toStdString();
    EXPECT_FALSE(ExistsAsBytes(pics + GetParam().NewName));
    EXPECT_EQ(ReadBytes(other + GetParam().NewName), bytes);
    EXPECT_EQ(RowPath(id), DecodeFileName(other + GetParam().NewName));
    EXPECT_EQ(VisibleNames(), QStringList{"b.jpg"});
}

TEST_P(NamesFixture, DeleteToTheTrashKeepsTheBytesAndRemovesTheRows)
{
    TImageItem* item = Named();
    const int id = item->ImageID;
    TFileOps ops(*core, Prompter());
    ASSERT_TRUE(Shown(ops.DeleteItem(*item, true))) << LastMessage().toStdString();
    EXPECT_FALSE(ExistsAsBytes(pics + GetParam().Name));
    const QByteArray trash = QFile::encodeName(home) + "data/Trash/";
    EXPECT_EQ(ReadBytes(trash + "files/" + GetParam().Name), bytes);
    // The info file names the original path by its bytes, percent-encoded.
    const QByteArray info = ReadBytes(trash + "info/" + GetParam().Name + ".trashinfo");
    // toPercentEncoding("/") keeps the slashes and escapes every other byte outside the unreserved
    // set, so the expected line is built from the raw path bytes.
    EXPECT_TRUE(info.contains("\nPath=" + (pics + GetParam().Name).toPercentEncoding("/") + "\n"))
        << info.toStdString();
    EXPECT_EQ(Rows(id), (std::array<int, 5>{0, 0, 0, 0, 0}));
    EXPECT_EQ(VisibleNames(), QStringList{"b.jpg"});
}

// The last argument turns each Label into the test name, so a failure names its case.
INSTANTIATE_TEST_SUITE_P(Names, NamesFixture,
                         ::testing::Values(TNameCase{"LoneFF", "\xff.jpg", "n\xe9w.jpg"},
                                           TNameCase{"Latin1", "caf\xe9.jpg", "plain.jpg"},
                                           TNameCase{"RealEscapeCharacter", "\xef\x9e\xa9.jpg", "\xef\x9e\xa9-2.jpg"}),
                         [](const auto& Info) { return std::string(Info.param.Label); });
