// Whole-file writes: a failure at any step (a write the file system refuses, a folder that cannot
// take the temp file, a target that is no file) leaves the old file byte for byte, no temp file,
// and says why.
#include "FileOperations.h"
#include "FileSizeLimit.h"
#include "WholeFileWrite.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray ReadAll(const QString& Path)
{
    QFile f(Path);
    // An unreadable file gives a marker text, so it cannot be mistaken for an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// An ASSERT inside a void helper ends only this helper, not the calling test.
void Put(const QString& Path, const QByteArray& Bytes)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(Bytes), Bytes.size());
}

QStringList Entries(const QString& Folder)
{
    // Hidden entries are listed too, so a leftover temp file beginning with a dot would show;
    // sorting by name makes the lists comparable.
    return QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(WholeFileWrite, WritesNewAndReplacesOld)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Vireldo.ini");
    // The third argument is the byte count of the text: 8 bytes.
    const TWholeFileWrite written = WriteWholeFile(path.toStdString(), "[A]\nx=1\n", 8);
    ASSERT_TRUE(written.Ok()) << written.Cause;
    // Success leaves Cause empty.
    EXPECT_TRUE(written.Cause.empty());
    EXPECT_EQ(ReadAll(path), "[A]\nx=1\n");
    // A mode other than the default, so the replacement can be checked to keep it.
    ASSERT_EQ(::chmod(path.toLocal8Bit().constData(), 0600), 0);
    // A zero-length write is valid and empties the file; the result is used here in a boolean
    // test.
    ASSERT_TRUE(WriteWholeFile(path.toStdString(), "", 0));
    EXPECT_EQ(ReadAll(path), "");
    struct stat st {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &st), 0);
    // Only the permission bits are compared; the replaced file must still have 0600.
    EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
    // Only the target remains: the write left no temp file in the folder.
    EXPECT_EQ(Entries(dir.path()), QStringList{"Vireldo.ini"});
}

TEST(WholeFileWrite, FailureKeepsOldFileAndSaysWhy)
{
    // 661 old bytes and 4096 new ones: the new data is larger than the 1024-byte limit in the
    // first two cases, so those writes fail partway.
    const QByteArray old = QByteArray(661, 'o');
    const QByteArray fresh = QByteArray(4096, 'n');
    struct Case {
        const char* name;
        // Prepares the failure in the folder; returns the path to write.
        std::function<QString(const QString& folder)> prepare;
        // Size cap held by a TFileSizeLimit for the duration of the write; 0 means none is set.
        rlim_t sizeLimit; // 0: none
        // The exact cause text expected from WriteWholeFile and, below, from SaveFileBytes.
        const char* cause;
        const char* keptFile; // a file whose old bytes must stay, relative to the folder
    } cases[] = {
        {"a write the file system refuses (full disk)",
         [&](const QString& f) {
             Put(f + "/Vireldo.ini", old);
             // The target is the existing file itself, so the failure must leave its 661 bytes.
             return f + "/Vireldo.ini";
         },
         1024, "File too large", "Vireldo.ini"},
        {"a write refused through a link",
         [&](const QString& f) {
             Put(f + "/real.ini", old);
             EXPECT_EQ(::symlink("real.ini", (f + "/link.ini").toLocal8Bit().constData()), 0);
             // The link is the target; the bytes that must survive are those of real.ini.
             return f + "/link.ini";
         },
         1024, "File too large", "real.ini"},
        {"a folder in the target's place",
         [&](const QString& f) {
             Put(f + "/keep.ini", old);
             QDir(f).mkdir("Window.ini");
             // A folder sits where the file would go, which must give "Not a regular file".
             return f + "/Window.ini";
         },
         0, "Not a regular file", "keep.ini"},
        {"a missing folder",
         [&](const QString& f) {
             Put(f + "/keep.ini", old);
             // The parent folder does not exist, so nothing can be made beside the target.
             return f + "/gone/Bookmarks.ini";
         },
         0, "No such file or directory", "keep.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString target = c.prepare(dir.path());
        // Taken after preparing, so anything the failed write leaves behind shows as a difference.
        const QStringList before = Entries(dir.path());
        TWholeFileWrite written;
        {
            // The limit lives only in this block, so ReadAll and Entries below run without it.
            std::unique_ptr<TFileSizeLimit> limit;
            if (c.sizeLimit) {
                limit = std::make_unique<TFileSizeLimit>(c.sizeLimit);
                ASSERT_TRUE(limit->Ok());
            }
            // Called inside the block so that the limit applies to this write.
            written = WriteWholeFile(target.toStdString(), fresh.constData(), size_t(fresh.size()));
        }
        EXPECT_FALSE(written.Ok());
        EXPECT_EQ(written.Cause, c.cause);
        EXPECT_EQ(ReadAll(dir.filePath(c.keptFile)), old);
        // No temp file or other entry was added by the failed write.
        EXPECT_EQ(Entries(dir.path()), before);
        // The Qt entry point passes the same cause on.
        QString qtCause;
        {
            std::unique_ptr<TFileSizeLimit> limit;
            // Not checked with ASSERT here; the first block already checked that such a limit can
            // be set.
            if (c.sizeLimit)
                limit = std::make_unique<TFileSizeLimit>(c.sizeLimit);
            const TStatus saved = SaveFileBytes(target, fresh.constData(), size_t(fresh.size()));
            ASSERT_FALSE(saved.Ok());
            // FullText of the Qt-side error must equal the cause itself, with nothing added.
            qtCause = saved.Error().FullText();
        }
        EXPECT_EQ(qtCause, QString::fromUtf8(c.cause));
        EXPECT_EQ(ReadAll(dir.filePath(c.keptFile)), old);
        EXPECT_EQ(Entries(dir.path()), before);
    }
}

TEST(WholeFileWrite, ReadOnlyFolderKeepsOldFile)
{
    // Folder permissions do not stop a process running with euid 0, so no refusal could be seen.
    if (::geteuid() == 0)
        GTEST_SKIP() << "a user with write access to every folder cannot be refused";
    QTemporaryDir dir;
    const QString path = dir.filePath("order.txt");
    Put(path, "a\nb\n");
    // 0555 keeps the file readable but lets no entry be created in the folder, so no temp file can
    // be made.
    ASSERT_EQ(::chmod(dir.path().toLocal8Bit().constData(), 0555), 0);
    const TWholeFileWrite written = WriteWholeFile(path.toStdString(), "b\na\n", 4);
    EXPECT_FALSE(written.Ok());
    // The write is refused even though the file itself is writable.
    EXPECT_EQ(written.Cause, "Permission denied");
    EXPECT_EQ(ReadAll(path), "a\nb\n");
    // The next line gives the folder its write bit back so QTemporaryDir can remove it.
    EXPECT_EQ(Entries(dir.path()), QStringList{"order.txt"});
    ::chmod(dir.path().toLocal8Bit().constData(), 0755);
}
