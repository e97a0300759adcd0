// Names that are not UTF-8 keep their bytes from the folder listing to the catalogue and back:
// their files are listed, decoded, stored and found again; a folder so named opens.
#include "vdFolderWatch.h"
#include "vdCoreTestHooks.h"
#include "FileNameCodec.h"
#include "RemoveByBytes.h"
#include "test_vireldo_fixture.h"
#include "vdThumbWorkers.h"
#include "CatalogueTestAccess.h"

#include <atomic>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds on the core fixture but keeps the temporary folder's path as raw bytes, so tests can join
// names that are not UTF-8 onto it and make and remove files by those bytes; decodes counts each
// decode the hook passed to Make reports.
struct TNamesFixture : CoreFixture {
    QByteArray root;
    std::atomic<int> decodes{0};
    // encodeName gives the folder in the system's bytes, and the trailing slash lets a test append
    // a byte name directly, as in root + "names".
    TNamesFixture() { root = QFile::encodeName(tmp.path()) + "/"; }
    ~TNamesFixture()
    {
        // The core is closed before the "names" tree is removed by its bytes, so the removal does
        // not run while the core is still open on that folder.
        core.reset();
        RemoveByBytes(root + "names");
    }
    // A picture under a plain name, then given its real name by its bytes.
    void MakeNamed(const QByteArray& Folder, const QByteArray& Name, uint32_t Seed)
    {
        // MakeImage takes a QString path, so the picture is made under a plain ASCII name and then
        // renamed with the POSIX call to the byte name; an ASSERT failure here leaves only this
        // helper, not the test.
        const QString plain = tmp.filePath(QStringLiteral("plain%1.jpg").arg(Seed));
        MakeImage(plain, 40, 30, Seed);
        ASSERT_EQ(::rename(QFile::encodeName(plain).constData(), (Folder + Name).constData()), 0);
    }
    // Looks the item up by its displayed name, the decoded form of its bytes, and returns the
    // writable item through the test hooks, or null when no visible item has that name.
    TImageItem* Item(const QString& Name) const
    {
        for (const TImageItem* i : core->VisibleItems)
            if (i->Name == Name)
                return TCoreTestHooks(*core).Writable(i);
        return nullptr;
    }
    // Reads every Folders row straight from the main connection in name order, so a test also sees
    // a row that a load should not have made.
    QStringList FolderRows()
    {
        QStringList out;
        TSQLiteStatement st = MainDB(*core->Db).Prepare("SELECT Pathname FROM Folders ORDER BY Pathname");
        while (st.Step())
            out << QString::fromStdString(st.ColumnText(0));
        return out;
    }
};

} // namespace

TEST(FileNames, FilesNamedByAnyBytesAreListedDecodedStoredAndFoundAgain)
{
    TNamesFixture f;
    const QByteArray folder = f.root + "names/";
    ASSERT_EQ(::mkdir((f.root + "names").constData(), 0755), 0);
    // Byte sequences that are and are not valid UTF-8, next to a plain ASCII name; each must
    // survive listing, decoding and the catalogue.
    const QByteArray names[] = {"\xff.jpg", "caf\xe9.jpg", "\xef\x9e\xa9.jpg", "caf\xc3\xa9.jpg", "plain.jpg"};
    uint32_t seed = 1;
    for (const QByteArray& n : names)
        f.MakeNamed(folder, n, seed++);
    // The core is made only after the files exist; the decode hook runs on worker threads, hence
    // the atomic counter.
    f.Make(2, [&](const QString&) { ++f.decodes; });

    f.core->LoadFolder(DecodeFileName(folder));
    ASSERT_TRUE(f.WaitIdle());
    // Pending thumbnail saves are flushed first, so the ImageID and stored thumbnail checks below
    // see them in the files.
    f.core->Workers().FlushThumbnailSaves();
    ASSERT_EQ(f.core->VisibleItems.size(), std::size(names));
    for (const QByteArray& n : names) {
        SCOPED_TRACE(n.toHex().toStdString());
        TImageItem* item = f.Item(DecodeFileName(n));
        ASSERT_NE(item, nullptr);
        // Encoding the item's file name must give back exactly the bytes the file was made under.
        EXPECT_EQ(EncodeFileName(item->FileName), folder + n);
        EXPECT_FALSE(item->Name.contains(QChar(0xFFFD)));
        EXPECT_GT(item->ImageID, 0);
        EXPECT_EQ(item->Width, 40);
        EXPECT_EQ(item->Height, 30);
    }
    EXPECT_EQ(f.decodes.load(), int(std::size(names)));
    EXPECT_EQ(f.StoredThumbs(), int(std::size(names)));
    QStringList expected;
    for (const QByteArray& n : names)
        expected << DecodeFileName(n);
    expected.sort();
    EXPECT_EQ(f.CataloguedNames(), expected);

    // The second load finds every one in the catalogue: nothing is decoded again.
    f.core->Clear();
    f.decodes = 0;
    f.core->LoadFolder(DecodeFileName(folder));
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(f.core->VisibleItems.size(), std::size(names));
    EXPECT_EQ(f.decodes.load(), 0);
    EXPECT_EQ(f.CataloguedNames(), expected);
    EXPECT_EQ(f.StoredThumbs(), int(std::size(names)));
}

TEST(FileNames, AFolderNamedByBytesThatAreNotUtf8OpensWithItsOwnRow)
{
    TNamesFixture f;
    ASSERT_EQ(::mkdir((f.root + "names").constData(), 0755), 0);
    const QByteArray folder = f.root + "names/d\xfcr\xff/";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    f.MakeNamed(folder, "a.jpg", 1);
    f.MakeNamed(folder, "\xe9t\xe9.jpg", 2);
    // One worker: the two pictures here and the late one below are decoded one at a time.
    f.Make(1, [&](const QString&) { ++f.decodes; });

    const QString path = DecodeFileName(folder);
    f.core->LoadFolder(path);
    ASSERT_TRUE(f.WaitIdle());
    f.core->Workers().FlushThumbnailSaves();
    EXPECT_EQ(f.core->OpenFolder().CurrentFolder(), path);
    EXPECT_EQ(f.VisibleNames(), (QStringList{"a.jpg", DecodeFileName("\xe9t\xe9.jpg")}));
    EXPECT_EQ(f.decodes.load(), 2);
    EXPECT_EQ(f.StoredThumbs(), 2);
    EXPECT_EQ(f.FolderRows(), QStringList{path});
    ASSERT_TRUE(f.core->FolderWatch().Active());

    // A file that appears there is seen by the watch under its own bytes.
    const QString plain = f.tmp.filePath(QStringLiteral("late.jpg"));
    MakeImage(plain, 40, 30, 9);
    ASSERT_EQ(::rename(QFile::encodeName(plain).constData(), (folder + "\xfe.jpg").constData()), 0);
    QElapsedTimer wait;
    wait.start();
    // Processes events for up to 30 seconds until the late file's item appears and no worker is
    // busy; on timeout the loop simply ends and the checks below fail.
    while ((!f.Item(DecodeFileName("\xfe.jpg")) || f.core->Workers().BusyWorkerCount() != 0) && wait.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(f.WaitIdle());
    f.core->Workers().FlushThumbnailSaves();
    TImageItem* late = f.Item(DecodeFileName("\xfe.jpg"));
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(EncodeFileName(late->FileName), folder + "\xfe.jpg");
    EXPECT_EQ(late->Width, 40);
    EXPECT_EQ(f.StoredThumbs(), 3);

    // A path that names no folder leaves no row behind (a name turned into U+FFFD was one).
    f.core->LoadFolder(QString::fromUtf8(f.root + "names/d\xef\xbf\xbdr\xef\xbf\xbd/"));
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_TRUE(f.core->VisibleItems.empty());
    EXPECT_EQ(f.FolderRows(), QStringList{path});
}
