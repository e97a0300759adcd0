// Path rules, file size and times, copying and moving files and folders, writing a resource.
#include "FileOperations.h"
#include "FileQueries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns true only when the file opens for writing, which creates or truncates it, and the whole
// array goes out in one write; the file closes when f leaves scope.
bool WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A missing or unreadable file yields an empty array, so content checks fail instead of stopping
// the test; an empty file and a missing one look alike here.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sets the modification time of path to the given Unix time (with nanoseconds).
void SetMTime(const QString& path, time_t sec, long nsec)
{
    // The first entry sets the access time and the second the modification time; flags 0 follow a
    // symlink, and the path is encoded with QFile::encodeName to match the bytes on disk.
    const timespec times[2] = {{sec, nsec}, {sec, nsec}};
    // A failed ASSERT here ends only this helper, so the calling test goes on.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

} // namespace

TEST(PathRules, FolderComparisons)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
        bool inFolder; // IsInFolder(a, b)
    };
    // A trailing slash is ignored and case matters. "/Photos" does not contain "/Photos2/x", so
    // the match is by whole path component. "" counts as "/".
    const Case cases[] = {
        {"/Photos", "/Photos/", true, true},
        {"/Photos/", "/Photos", true, true},
        {"/Photos", "/photos/", false, false},
        {"/Photos", "/Photos2/x", false, false},
        {"/Photos", "/Photos/x", false, true},
        {"/Photos/", "/Photos/a/b.jpg", false, true},
        {"/Photos", "/photos/x", false, false},
        {"/Photos/a", "/Photos", false, false},
        {"/", "/", true, true},
        {"/", "/anything/x", false, true},
        {"", "/", true, true},
    };
    for (const Case& c : cases) {
        // Each mismatch prints both paths, so one failing row is easy to find.
        EXPECT_EQ(SameFolder(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.same) << c.a << " | " << c.b;
        EXPECT_EQ(IsInFolder(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.inFolder) << c.a << " | " << c.b;
    }
}

TEST(PathRules, ParentFolder)
{
    struct Case {
        const char* folder;
        const char* parent;
    };
    // Before the last part is dropped, ".." is resolved and "//" is collapsed, so "/a/b/../c/"
    // gives "/a". The parent of "/" is "/", and no other result ends in a slash.
    const Case cases[] = {
        {"/a/b/", "/a"}, {"/a/b", "/a"},       {"/A/Bc/", "/A"}, {"/a/", "/"},
        {"/", "/"},      {"/a/b/../c/", "/a"}, {"/a//b/", "/a"},
    };
    for (const Case& c : cases) {
        // Starting from "junk" shows that GetParentFolder overwrites its output rather than
        // appending to it or leaving it unchanged.
        QString parent = QStringLiteral("junk");
        GetParentFolder(QString::fromUtf8(c.folder), parent);
        EXPECT_EQ(parent, QString::fromUtf8(c.parent)) << c.folder;
    }
    QString parent;
    GetParentFolder(QStringLiteral("rel/sub/"), parent);
    // A relative folder is resolved against the working directory, so "rel/sub/" gives
    // "<cwd>/rel".
    EXPECT_EQ(parent, QDir::current().absoluteFilePath(QStringLiteral("rel")));
}

TEST(FileTests, IsFileSizeAndTimes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("a.jpg"));
    ASSERT_TRUE(WriteFile(file, QByteArray(1234, 'x')));
    EXPECT_TRUE(IsFile(file));
    // The same folder holds only "a.jpg", so this shows that lookups do not fold case.
    EXPECT_FALSE(IsFile(dir.filePath(QStringLiteral("A.jpg")))); // case matters
    EXPECT_FALSE(IsFile(dir.path()));
    EXPECT_FALSE(IsFile(dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(IsFile(QString()));

    // 2021-03-04 05:06:07.891999 UTC: the time keeps whole milliseconds only.
    const time_t sec = 1614834367;
    // 891999000 ns is 891.999 ms, and the check below expects 891, so the fraction is cut, not
    // rounded.
    SetMTime(file, sec, 891999000);
    int64_t size = -1;
    TDateTime created = -1, modified = -1;
    ASSERT_TRUE(GetFileSizeAndTimes(file, size, created, modified));
    EXPECT_EQ(size, 1234);
    // The value is whole days plus a fraction: 25569 plus Unix milliseconds over 86400000 per day.
    // Here 1614834367891 ms / 86400000 is about 18690.2126, so expected is about 44259.2126.
    const double expected = 25569.0 + (double(sec) * 1000 + 891) / 86400000.0;
    EXPECT_DOUBLE_EQ(modified, expected);
    // Checking only for a plausible day number holds whether or not the file system records a
    // birth time.
    EXPECT_GT(created, 40000.0); // birth time or, without one, the modification time

    // Failures leave the outputs alone.
    size = 7;
    // Outputs start at 7 and 8, so a failed call is seen to leave them unchanged rather than
    // zeroing them.
    created = modified = 8;
    EXPECT_FALSE(GetFileSizeAndTimes(dir.filePath(QStringLiteral("missing")), size, created, modified));
    EXPECT_EQ(size, 7);
    EXPECT_EQ(created, 8);
    EXPECT_EQ(modified, 8);

    // Local modification date: UTC plus the zone offset of that moment.
    struct tm local {};
    const time_t t = sec;
    localtime_r(&t, &local);
    // tm_gmtoff is in seconds, so dividing by 86400 gives days: UTC+1 adds 3600/86400, about
    // 0.0417. The 1e-9 tolerance absorbs floating rounding in the sum.
    EXPECT_NEAR(GetFileModifiedDate(file), expected + local.tm_gmtoff / 86400.0, 1e-9);
    // A missing file gives 0 rather than an error.
    EXPECT_EQ(GetFileModifiedDate(dir.filePath(QStringLiteral("missing"))), 0);
}

TEST(FileTests, SizeAboveFourGiBIsKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("big.bin"));
    {
        // The block closes f before the query, so the size is on disk when it is read.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A sparse file: no disk space used.
        if (!f.resize((5ll << 30) + 3))
            GTEST_SKIP() << "file system cannot hold a 5 GiB sparse file";
    }
    int64_t size = 0;
    TDateTime c, m;
    ASSERT_TRUE(GetFileSizeAndTimes(file, size, c, m));
    // (5 << 30) + 3 is 5368709123 bytes, beyond 32 bits, so a narrowing anywhere in the path would
    // fail this.
    EXPECT_EQ(size, (5ll << 30) + 3);
}

TEST(FileOperations, CopyKeepsTimeAndNeverReplaces)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString src = dir.filePath(QStringLiteral("src.jpg"));
    const QString dst = dir.filePath(QStringLiteral("dst.jpg"));
    ASSERT_TRUE(WriteFile(src, "source bytes"));
    // The 123 ms part makes the exact time comparison below prove the copy keeps the time to the
    // millisecond.
    SetMTime(src, 1500000000, 123000000);
    ASSERT_TRUE(ShellCopyFile(src, dst));
    EXPECT_EQ(ReadAll(dst), QByteArray("source bytes"));
    EXPECT_EQ(ReadAll(src), QByteArray("source bytes"));
    int64_t s1, s2;
    TDateTime c1, m1, c2, m2;
    ASSERT_TRUE(GetFileSizeAndTimes(src, s1, c1, m1));
    ASSERT_TRUE(GetFileSizeAndTimes(dst, s2, c2, m2));
    EXPECT_EQ(m1, m2);

    // An existing target is kept, byte for byte.
    const QString other = dir.filePath(QStringLiteral("other.jpg"));
    ASSERT_TRUE(WriteFile(other, "precious"));
    EXPECT_FALSE(ShellCopyFile(src, other));
    EXPECT_EQ(ReadAll(other), QByteArray("precious"));
    // A missing source fails and creates no target.
    EXPECT_FALSE(ShellCopyFile(dir.filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("x"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("x"))));
    // No temp files are left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST(FileOperations, CopyFolderTree)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir d(dir.path());
    ASSERT_TRUE(d.mkpath(QStringLiteral("tree/sub")));
    ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("tree/a.png")), "a"));
    ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("tree/sub/b.png")), "bb"));
    // Trailing slashes name folders, and the whole tree is copied, including the nested sub
    // folder.
    ASSERT_TRUE(ShellCopyFile(dir.filePath(QStringLiteral("tree/")), dir.filePath(QStringLiteral("copy/"))));
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("copy/a.png"))), QByteArray("a"));
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("copy/sub/b.png"))), QByteArray("bb"));
    // A folder copied into itself is refused instead of recursing without end.
    EXPECT_FALSE(ShellCopyFile(dir.filePath(QStringLiteral("tree")), dir.filePath(QStringLiteral("tree/sub/inner"))));
    // The refusal leaves no partly made inner folder.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("tree/sub/inner"))));
}

TEST(FileOperations, MoveRefusesToReplace)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString a = dir.filePath(QStringLiteral("a.jpg"));
    const QString b = dir.filePath(QStringLiteral("b.jpg"));
    const QString upper = dir.filePath(QStringLiteral("A.jpg"));
    ASSERT_TRUE(WriteFile(a, "AAA"));
    ASSERT_TRUE(WriteFile(b, "BBB"));
    // Neither file changes when the target already exists.
    EXPECT_FALSE(ShellMoveFile(a, b));
    EXPECT_EQ(ReadAll(a), QByteArray("AAA"));
    EXPECT_EQ(ReadAll(b), QByteArray("BBB"));

    // Case differs: a different name here, so a plain move.
    ASSERT_TRUE(ShellMoveFile(a, upper));
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_EQ(ReadAll(upper), QByteArray("AAA"));
    // A missing source fails, and the now unused name a is not created.
    EXPECT_FALSE(ShellMoveFile(dir.filePath(QStringLiteral("missing")), a));

    // Two hard links of one file are two names that stay: rename would do nothing and succeed.
    const QString link = dir.filePath(QStringLiteral("link.jpg"));
    // link becomes a second name for the same file as upper.
    ASSERT_EQ(::link(QFile::encodeName(upper).constData(), QFile::encodeName(link).constData()), 0);
    EXPECT_FALSE(ShellMoveFile(upper, link));
    // Both names still exist after the refusal.
    EXPECT_TRUE(QFileInfo::exists(upper));
    EXPECT_TRUE(QFileInfo::exists(link));

    // Folders move with their contents; never into themselves.
    QDir d(dir.path());
    ASSERT_TRUE(d.mkpath(QStringLiteral("f1/inner")));
    ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("f1/inner/x.png")), "x"));
    // A destination inside the source is refused even with trailing slashes on both paths.
    EXPECT_FALSE(ShellMoveFile(dir.filePath(QStringLiteral("f1/")), dir.filePath(QStringLiteral("f1/inner/f1/"))));
    ASSERT_TRUE(ShellMoveFile(dir.filePath(QStringLiteral("f1/")), dir.filePath(QStringLiteral("f2/"))));
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("f2/inner/x.png"))), QByteArray("x"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("f1"))));
}

TEST(FileOperations, MoveAcrossFileSystems)
{
    // /dev/shm is a tmpfs on Linux; the temp folder is normally elsewhere.
    QTemporaryDir dir;
    // QTemporaryDir fills in the XXXXXX part, so runs do not collide.
    QTemporaryDir shm(QStringLiteral("/dev/shm/vireldo-test-XXXXXX"));
    if (!dir.isValid() || !shm.isValid())
        GTEST_SKIP() << "no second file system";
    struct stat s1 {
    }, s2{};
    ASSERT_EQ(::stat(QFile::encodeName(dir.path()).constData(), &s1), 0);
    ASSERT_EQ(::stat(QFile::encodeName(shm.path()).constData(), &s2), 0);
    // On one device the move would be a plain rename, and the test would prove nothing about
    // crossing file systems.
    if (s1.st_dev == s2.st_dev)
        GTEST_SKIP() << "both folders on one file system";
    const QString src = dir.filePath(QStringLiteral("m.jpg"));
    ASSERT_TRUE(WriteFile(src, "moving"));
    SetMTime(src, 1400000000, 0);
    const QString taken = shm.filePath(QStringLiteral("taken.jpg"));
    ASSERT_TRUE(WriteFile(taken, "keep"));
    // A taken name is refused here too, where the move must copy and then delete.
    EXPECT_FALSE(ShellMoveFile(src, taken));
    EXPECT_EQ(ReadAll(taken), QByteArray("keep"));
    const QString dst = shm.filePath(QStringLiteral("m.jpg"));
    ASSERT_TRUE(ShellMoveFile(src, dst));
    EXPECT_FALSE(QFileInfo::exists(src));
    EXPECT_EQ(ReadAll(dst), QByteArray("moving"));
    // The copy-based move keeps the modification time, checked here to the second.
    EXPECT_EQ(QFileInfo(dst).lastModified().toSecsSinceEpoch(), 1400000000);
}

// Only the program's own left-over temp files go: not a replace's staged file, not one a write
// still holds, not a link, a folder or a user's file whose name merely looks alike.
TEST(FileOperations, RemoveLeftoverTempFilesTakesOnlyTheProgramsOwn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString f = dir.path() + QStringLiteral("/");
    // These names carry the temp prefix with a suffix and are plain files that no one holds, so
    // the sweep removes them.
    const QStringList gone{QStringLiteral(".vireldo-tmp-a1B2c3"), QStringLiteral(".vireldo-tmp-Zz9yX8")};
    const QStringList stay{QStringLiteral(".vireldo-tmp-replace-00000000000000ff"),
                           QStringLiteral(".vireldo-tmp-held01"),
                           QStringLiteral(".vireldo-tmp"),
                           QStringLiteral("x.vireldo-tmp-1"),
                           QStringLiteral("photo.jpg"),
                           QStringLiteral(".vireldo-tmp-link")};
    // The link name is skipped here because it is made as a symlink below.
    for (const QString& n : gone + stay) {
        if (n != QStringLiteral(".vireldo-tmp-link")) {
            ASSERT_TRUE(WriteFile(f + n, "bytes"));
        }
    }
    // The stay check reads through this link, so removing it would read empty and fail.
    ASSERT_TRUE(QFile::link(f + QStringLiteral("photo.jpg"), f + QStringLiteral(".vireldo-tmp-link")));
    // A folder whose name matches the pattern must survive the sweep.
    ASSERT_TRUE(QDir().mkdir(f + QStringLiteral(".vireldo-tmp-dir1")));
    // A write still running holds its temp file locked.
    const int held = ::open(QFile::encodeName(f + QStringLiteral(".vireldo-tmp-held01")).constData(), O_RDWR);
    ASSERT_GE(held, 0);
    // An exclusive flock marks the file as in use; the sweep counts it as Held and does not remove
    // it.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    // Two files are removed and one is held; everything else is untouched.
    const TTempSweep first = RemoveLeftoverTempFiles(dir.path());
    EXPECT_EQ(first.Removed, 2);
    EXPECT_EQ(first.Held, 1);
    ::close(held);
    for (const QString& n : gone)
        EXPECT_FALSE(QFileInfo::exists(f + n)) << n.toStdString();
    for (const QString& n : stay)
        EXPECT_EQ(ReadAll(f + n), QByteArray("bytes")) << n.toStdString();
    EXPECT_TRUE(QFileInfo(f + QStringLiteral(".vireldo-tmp-dir1")).isDir());
    // Once the write let go, its file is a left-over too; a folder that is not there removes nothing.
    const TTempSweep second = RemoveLeftoverTempFiles(f);
    // Only the formerly held file goes this time.
    EXPECT_EQ(second.Removed, 1);
    EXPECT_EQ(second.Held, 0);
    EXPECT_EQ(RemoveLeftoverTempFiles(f + QStringLiteral("missing/")).Removed, 0);
}

TEST(ExtractResource, WritesMissingFileOnlyOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString resource = dir.filePath(QStringLiteral("builtin.ini"));
    ASSERT_TRUE(WriteFile(resource, "[Section]\nKey=1"));
    const QString target = dir.filePath(QStringLiteral("data/sub/styles.ini"));
    // data/sub does not exist yet, so the folders are made first.
    const TResult<bool> Written = ExtractResourceToFile(target, resource);
    ASSERT_TRUE(Written.Ok());
    // Value() is false when the file was written and true when an existing one was kept.
    EXPECT_FALSE(Written.Value());
    // The resource has no final newline and the written file ends in one.
    EXPECT_EQ(ReadAll(target), QByteArray("[Section]\nKey=1\n"));
    // An existing file is left untouched.
    ASSERT_TRUE(WriteFile(target, "mine"));
    const TResult<bool> Kept = ExtractResourceToFile(target, resource);
    ASSERT_TRUE(Kept.Ok());
    EXPECT_TRUE(Kept.Value());
    EXPECT_EQ(ReadAll(target), QByteArray("mine"));
    // Only styles.ini is in the folder, so no staged temp file remains.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("data/sub"))).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // A missing resource is an error, and writes nothing.
    const QString other = dir.filePath(QStringLiteral("other.ini"));
    const TResult<bool> Missing = ExtractResourceToFile(other, QStringLiteral("NO_SUCH_RESOURCE"));
    ASSERT_FALSE(Missing.Ok());
    // The message names the resource as given.
    EXPECT_EQ(Missing.Error().Message, "Resource not found: NO_SUCH_RESOURCE");
    EXPECT_FALSE(QFileInfo::exists(other));
    // A folder that cannot be made: the system's reason comes with the failure.
    ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("plain")), "x"));
    // plain is a file, so plain/sub cannot be made; the message names that folder and Cause holds
    // the system's text.
    const TResult<bool> NoFolder = ExtractResourceToFile(dir.filePath(QStringLiteral("plain/sub/a.ini")), resource);
    ASSERT_FALSE(NoFolder.Ok());
    EXPECT_EQ(NoFolder.Error().Message, "Cannot create folder " + dir.filePath(QStringLiteral("plain/sub")));
    EXPECT_FALSE(NoFolder.Error().Cause.isEmpty());
}

TEST(FileOperations, SameFileAndRemoveTree)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString a = dir.filePath(QStringLiteral("t/a.jpg"));
    const QString link = dir.filePath(QStringLiteral("t/b.jpg"));
    const QString other = dir.filePath(QStringLiteral("other.jpg"));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("t/sub")));
    ASSERT_TRUE(WriteFile(a, "a"));
    ASSERT_TRUE(WriteFile(other, "a"));
    ASSERT_EQ(::link(QFile::encodeName(a).constData(), QFile::encodeName(link).constData()), 0);
    // Two hard links are one file. other has the same bytes but is a different file, so it does
    // not match.
    EXPECT_TRUE(SameFile(a, link));
    EXPECT_FALSE(SameFile(a, other));
    EXPECT_FALSE(SameFile(a, dir.filePath(QStringLiteral("missing"))));
    // A missing path and two empty paths both compare as false, never as the same file.
    EXPECT_FALSE(SameFile(QString(), QString()));

    // A link inside the tree goes, not what it points to.
    ASSERT_EQ(::symlink(QFile::encodeName(other).constData(), QFile::encodeName(dir.filePath("t/sub/l")).constData()),
              0);
    // The root and an empty path are refused outright.
    EXPECT_FALSE(RemoveTree(QStringLiteral("/")));
    EXPECT_FALSE(RemoveTree(QString()));
    ASSERT_TRUE(RemoveTree(dir.filePath(QStringLiteral("t/"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("t"))));
    // The symlink's target outside the tree keeps its content.
    EXPECT_EQ(ReadAll(other), QByteArray("a"));
    // Removing a tree that is already gone returns true.
    EXPECT_TRUE(RemoveTree(dir.filePath(QStringLiteral("t")))); // nothing left is success
}
