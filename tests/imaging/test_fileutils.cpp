// Byte readers, flag bits, path rules, file size/times, copy/move/trash and the stopwatch.
#include "TimeMeasurer.h"
#include "tvxFileUtil.h"
#include "ByteReaders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TByteString Bytes(std::initializer_list<int> list)
{
    TByteString s;
    // Each int is cut to a char, so values such as 0x9A land as the raw byte.
    for (int b : list)
        s.push_back(char(b));
    return s;
}

bool WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    // True only when the file opened and every byte was written.
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    // An unopenable file reads as an empty array, which the copy and move checks compare against.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sets the modification time of path to the given Unix time (with nanoseconds).
void SetMTime(const QString& path, time_t sec, long nsec)
{
    // The first entry is the access time and the second the modification time; flags 0 follows
    // symlinks, and AT_FDCWD resolves a relative path against the current folder.
    const timespec times[2] = {{sec, nsec}, {sec, nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

} // namespace

TEST(FlagBits, SetAndGetEveryBit)
{
    for (int bit = 0; bit < 8; ++bit) {
        // Setting a bit on 0 must give exactly 1 << bit, and clearing it on 0xFF must leave the
        // other seven bits set.
        const uint8_t on = SetBitValue(0, uint8_t(bit), true);
        EXPECT_EQ(on, 1 << bit);
        EXPECT_TRUE(GetBitValue(on, uint8_t(bit)));
        EXPECT_EQ(SetBitValue(0xFF, uint8_t(bit), false), uint8_t(~(1 << bit)));
        EXPECT_FALSE(GetBitValue(uint8_t(~(1 << bit)), uint8_t(bit)));
    }
    // Other bits stay as they are; bits above 7 do nothing.
    EXPECT_EQ(SetBitValue(0x81, 3, true), 0x89);
    // 0x81 has bits 0 and 7; setting bit 3 adds 0x08 to give 0x89.
    EXPECT_EQ(SetBitValue(0x81, 8, true), 0x81);
    EXPECT_FALSE(GetBitValue(0xFF, 9));
}

TEST(ByteReaders, BothByteOrdersAndPastTheEnd)
{
    const TByteString d = Bytes({0x12, 0x34, 0x56, 0x78, 0x9A});
    struct Case {
        const char* what;
        int64_t start;
        uint32_t expected;
        int64_t endPos;
        uint32_t (*read)(const TByteString&, int64_t&);
    };
    // Positions are 1-based and advance by the width read: "word LE" at 1 reads 12 34 as 0x3412
    // and ends at 3. Position 0 reads like 1. Past the end the value is 0 but the position still
    // moves the full width, so a word at 5 with one byte left gives 0 and ends at 7, and a dword
    // at 100 ends at 104.
    const Case cases[] = {
        {"byte 1", 1, 0x12, 2, [](const TByteString& s, int64_t& p) { return uint32_t(ReadByteAt(s, p)); }},
        {"byte at 0 reads as 1", 0, 0x12, 2, [](const TByteString& s, int64_t& p) { return uint32_t(ReadByteAt(s, p)); }},
        {"byte past end", 6, 0, 7, [](const TByteString& s, int64_t& p) { return uint32_t(ReadByteAt(s, p)); }},
        {"word LE", 1, 0x3412, 3, [](const TByteString& s, int64_t& p) { return uint32_t(ReadWordLE(s, p)); }},
        {"word BE", 1, 0x1234, 3, [](const TByteString& s, int64_t& p) { return uint32_t(ReadWordBE(s, p)); }},
        {"word BE last two", 4, 0x789A, 6, [](const TByteString& s, int64_t& p) { return uint32_t(ReadWordBE(s, p)); }},
        {"word BE at last byte", 5, 0, 7, [](const TByteString& s, int64_t& p) { return uint32_t(ReadWordBE(s, p)); }},
        {"word LE at last byte", 5, 0, 7, [](const TByteString& s, int64_t& p) { return uint32_t(ReadWordLE(s, p)); }},
        {"dword LE", 1, 0x78563412, 5, [](const TByteString& s, int64_t& p) { return ReadDWordLE(s, p); }},
        {"dword BE", 2, 0x3456789A, 6, [](const TByteString& s, int64_t& p) { return ReadDWordBE(s, p); }},
        {"dword BE one short", 3, 0, 7, [](const TByteString& s, int64_t& p) { return ReadDWordBE(s, p); }},
        {"dword LE far past", 100, 0, 104, [](const TByteString& s, int64_t& p) { return ReadDWordLE(s, p); }},
        {"ReadWord little", 2, 0x5634, 4, [](const TByteString& s, int64_t& p) { return uint32_t(ReadWord(s, p, true)); }},
        {"ReadWord big", 2, 0x3456, 4, [](const TByteString& s, int64_t& p) { return uint32_t(ReadWord(s, p, false)); }},
        {"ReadDWord little", 2, 0x9A785634, 6, [](const TByteString& s, int64_t& p) { return ReadDWord(s, p, true); }},
        {"ReadDWord big", 1, 0x12345678, 5, [](const TByteString& s, int64_t& p) { return ReadDWord(s, p, false); }},
    };
    for (const Case& c : cases) {
        int64_t pos = c.start;
        EXPECT_EQ(c.read(d, pos), c.expected) << c.what;
        EXPECT_EQ(pos, c.endPos) << c.what;
    }
    // The int-position forms agree.
    int ipos = 2;
    EXPECT_EQ(ReadDWordBE(d, ipos), 0x3456789Au);
    EXPECT_EQ(ipos, 6);
    EXPECT_EQ(ReadWordLE(d, ipos), 0);
    EXPECT_EQ(ipos, 8);
}

TEST(ByteReaders, CountedStrings)
{
    const TByteString d = Bytes({0x41, 0x42, 0x00, 0x43});
    struct Case {
        const char* what;
        TByteString data;
        int64_t start;
        int len;
        int terminator;
        TByteString expected;
        int64_t endPos;
    };
    // A positive len reads that many bytes; with terminator 0 it stops after the NUL, so "AB" from
    // position 1 ends at 4, not 5. len -1 reads to the end, leaving pos one past the last byte. A
    // read running off the end stops there instead of adding len. -2, -3 and -4 read a 1, 2 or 4
    // byte little-endian count first: {2, 0, 'a', 'b', 'c'} gives "ab" and ends at 1 + 2 + 2 = 5.
    // Any other negative reads nothing and keeps pos.
    const Case cases[] = {
        {"len 4 stops at NUL", d, 1, 4, 0, "AB", 4},
        {"len 4 no terminator", d, 1, 4, -1, TByteString("AB\0C", 4), 5},
        {"len 2", d, 1, 2, 0, "AB", 3},
        {"len 0", d, 1, 0, 0, "", 1},
        {"to the end", d, 2, -1, -1, TByteString("B\0C", 3), 5},
        {"to the end includes last", Bytes({'x', 'y', 'z'}), 1, -1, -1, "xyz", 4},
        {"len past end", d, 4, 10, -1, "C", 5},
        {"byte prefix", Bytes({3, 'a', 'b', 'c', 'd'}), 1, -2, -1, "abc", 5},
        {"word prefix", Bytes({2, 0, 'a', 'b', 'c'}), 1, -3, -1, "ab", 5},
        {"dword prefix", Bytes({1, 0, 0, 0, 'q', 'r'}), 1, -4, -1, "q", 6},
        {"prefix longer than data", Bytes({9, 'a'}), 1, -2, -1, "a", 3},
        {"other negative", d, 1, -5, -1, "", 1},
    };
    for (const Case& c : cases) {
        int64_t pos = c.start;
        // Seeded with junk so each case shows the output is replaced, not appended to.
        TByteString s = "junk";
        ReadCountedString(c.data, pos, c.len, c.terminator, s);
        EXPECT_EQ(s, c.expected) << c.what;
        EXPECT_EQ(pos, c.endPos) << c.what;
    }
}

TEST(ReadFileHead, LimitsMissingAndFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A name with a non-ASCII letter and a space checks that the path reaches the file system
    // intact.
    const QString file = dir.filePath(QStringLiteral("ä file.bin"));
    ASSERT_TRUE(WriteFile(file, QByteArray("\x01\x02\x03\x04\x05", 5)));
    TByteString data;
    // A count caps the bytes read, -1 or a count past the size reads the whole file, and 0 reads
    // nothing.
    ReadFileHead(file, 3, data);
    EXPECT_EQ(data, Bytes({1, 2, 3}));
    ReadFileHead(file, -1, data);
    EXPECT_EQ(data.size(), 5u);
    ReadFileHead(file, 100, data);
    EXPECT_EQ(data.size(), 5u);
    ReadFileHead(file, 0, data);
    EXPECT_TRUE(data.empty());
    // Each failure case seeds data with a byte to show a missing file, an empty path or a folder
    // all leave it empty.
    data = "x";
    ReadFileHead(dir.filePath(QStringLiteral("missing")), -1, data);
    EXPECT_TRUE(data.empty());
    data = "x";
    ReadFileHead(QString(), -1, data);
    EXPECT_TRUE(data.empty());
    data = "x";
    ReadFileHead(dir.path(), -1, data);
    EXPECT_TRUE(data.empty());
    // A FIFO must not block the reader.
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    // Nothing opens the write end of this FIFO, so a reader that waited for one would hang the
    // test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    data = "x";
    ReadFileHead(fifo, -1, data);
    EXPECT_TRUE(data.empty());
}

TEST(PathRules, FolderComparisons)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
        bool inFolder;  // IsInFolder(a, b)
    };
    // SameFolder ignores a trailing slash but not case, and treats "" as "/". IsInFolder(a, b)
    // holds when b is a itself or lies below it; the match must end at a separator, so
    // "/Photos2/x" is not in "/Photos", and a parent is not in its child.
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
    // The parent drops a trailing slash and the last name, keeps no trailing slash except at the
    // root, and is taken after ".." and doubled slashes are resolved: "/a/b/../c/" becomes "/a/c",
    // whose parent is "/a".
    const Case cases[] = {
        {"/a/b/", "/a"},
        {"/a/b", "/a"},
        {"/A/Bc/", "/A"},
        {"/a/", "/"},
        {"/", "/"},
        {"/a/b/../c/", "/a"},
        {"/a//b/", "/a"},
    };
    for (const Case& c : cases) {
        QString parent = QStringLiteral("junk");
        GetParentFolder(QString::fromUtf8(c.folder), parent);
        EXPECT_EQ(parent, QString::fromUtf8(c.parent)) << c.folder;
    }
    QString parent;
    GetParentFolder(QStringLiteral("rel/sub/"), parent);
    // A relative folder is resolved against the current folder first.
    EXPECT_EQ(parent, QDir::current().absoluteFilePath(QStringLiteral("rel")));
}

TEST(FileTests, IsFileSizeAndTimes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("a.jpg"));
    ASSERT_TRUE(WriteFile(file, QByteArray(1234, 'x')));
    // IsFile is expected to be true only for an existing regular file at the exact name; folders,
    // missing names and an empty path give false.
    EXPECT_TRUE(IsFile(file));
    EXPECT_FALSE(IsFile(dir.filePath(QStringLiteral("A.jpg"))));  // case matters
    EXPECT_FALSE(IsFile(dir.path()));
    EXPECT_FALSE(IsFile(dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(IsFile(QString()));

    // 2021-03-04 05:06:07.891999 UTC: the time keeps whole milliseconds only.
    const time_t sec = 1614834367;
    // 891999000 ns is 891.999 ms; the expected time uses 891, so the fraction is cut off, not
    // rounded to 892.
    SetMTime(file, sec, 891999000);
    int64_t size = -1;
    TDateTime created = -1, modified = -1;
    ASSERT_TRUE(GetFileSizeAndTimes(file, size, created, modified));
    EXPECT_EQ(size, 1234);
    // Times are days with a fraction: milliseconds since the Unix epoch divided by 86400000, plus
    // 25569 days.
    const double expected = 25569.0 + (double(sec) * 1000 + 891) / 86400000.0;
    EXPECT_DOUBLE_EQ(modified, expected);
    EXPECT_GT(created, 40000.0);  // birth time or, without one, the modification time

    // Failures leave the outputs alone.
    size = 7;
    created = modified = 8;
    EXPECT_FALSE(GetFileSizeAndTimes(dir.filePath(QStringLiteral("missing")), size, created, modified));
    EXPECT_EQ(size, 7);
    EXPECT_EQ(created, 8);
    EXPECT_EQ(modified, 8);

    // Local modification date: UTC plus the zone offset of that moment.
    struct tm local {};
    const time_t t = sec;
    localtime_r(&t, &local);
    // The offset in seconds is turned into days, so a zone at UTC+1 adds 3600 / 86400 = 0.0417; a
    // missing file gives 0.
    EXPECT_NEAR(GetFileModifiedDate(file), expected + local.tm_gmtoff / 86400.0, 1e-9);
    EXPECT_EQ(GetFileModifiedDate(dir.filePath(QStringLiteral("missing"))), 0);
}

// 5 GiB + 3 does not fit in 32 bits; a size cut to 32 bits would read 1 GiB + 3, so the full value
// shows it is kept as 64 bits.
TEST(FileTests, SizeAboveFourGiBIsKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("big.bin"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A sparse file: no disk space used.
        if (!f.resize((5ll << 30) + 3))
            GTEST_SKIP() << "file system cannot hold a 5 GiB sparse file";
    }
    int64_t size = 0;
    TDateTime c, m;
    ASSERT_TRUE(GetFileSizeAndTimes(file, size, c, m));
    EXPECT_EQ(size, (5ll << 30) + 3);
}

TEST(FileOperations, CopyKeepsTimeAndNeverReplaces)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString src = dir.filePath(QStringLiteral("src.jpg"));
    const QString dst = dir.filePath(QStringLiteral("dst.jpg"));
    ASSERT_TRUE(WriteFile(src, "source bytes"));
    SetMTime(src, 1500000000, 123000000);
    // The copy must keep the modification time, so both files' times compare equal.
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
    // Copying onto an existing file fails, and a missing source fails without creating the target.
    EXPECT_FALSE(ShellCopyFile(src, other));
    EXPECT_EQ(ReadAll(other), QByteArray("precious"));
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
    // The trailing slashes name folders; the whole tree, subfolder included, lands under copy.
    ASSERT_TRUE(ShellCopyFile(dir.filePath(QStringLiteral("tree/")), dir.filePath(QStringLiteral("copy/"))));
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("copy/a.png"))), QByteArray("a"));
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("copy/sub/b.png"))), QByteArray("bb"));
    // A folder copied into itself is refused instead of recursing without end.
    EXPECT_FALSE(ShellCopyFile(dir.filePath(QStringLiteral("tree")), dir.filePath(QStringLiteral("tree/sub/inner"))));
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
    // A move onto an existing name fails and leaves both files as they were.
    EXPECT_FALSE(ShellMoveFile(a, b));
    EXPECT_EQ(ReadAll(a), QByteArray("AAA"));
    EXPECT_EQ(ReadAll(b), QByteArray("BBB"));

    // Case differs: a different name here, so a plain move.
    ASSERT_TRUE(ShellMoveFile(a, upper));
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_EQ(ReadAll(upper), QByteArray("AAA"));
    EXPECT_FALSE(ShellMoveFile(dir.filePath(QStringLiteral("missing")), a));

    // Folders move with their contents; never into themselves.
    QDir d(dir.path());
    ASSERT_TRUE(d.mkpath(QStringLiteral("f1/inner")));
    ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("f1/inner/x.png")), "x"));
    // Moving f1 into a folder inside itself is refused before the plain folder move below.
    EXPECT_FALSE(ShellMoveFile(dir.filePath(QStringLiteral("f1/")), dir.filePath(QStringLiteral("f1/inner/f1/"))));
    ASSERT_TRUE(ShellMoveFile(dir.filePath(QStringLiteral("f1/")), dir.filePath(QStringLiteral("f2/"))));
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("f2/inner/x.png"))), QByteArray("x"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("f1"))));
}

TEST(FileOperations, MoveAcrossFileSystems)
{
    // /dev/shm is a tmpfs on Linux; the temp folder is normally elsewhere.
    QTemporaryDir dir;
    // QTemporaryDir fills the XXXXXX with random characters, so parallel runs get different
    // folders.
    QTemporaryDir shm(QStringLiteral("/dev/shm/vireldo-test-XXXXXX"));
    if (!dir.isValid() || !shm.isValid())
        GTEST_SKIP() << "no second file system";
    struct stat s1 {}, s2 {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.path()).constData(), &s1), 0);
    ASSERT_EQ(::stat(QFile::encodeName(shm.path()).constData(), &s2), 0);
    // Equal st_dev values mean one device, where a move would be a plain rename and the
    // cross-device path would go unchecked.
    if (s1.st_dev == s2.st_dev)
        GTEST_SKIP() << "both folders on one file system";
    const QString src = dir.filePath(QStringLiteral("m.jpg"));
    ASSERT_TRUE(WriteFile(src, "moving"));
    SetMTime(src, 1400000000, 0);
    const QString taken = shm.filePath(QStringLiteral("taken.jpg"));
    ASSERT_TRUE(WriteFile(taken, "keep"));
    // Across file systems the move still refuses an existing target, keeps the content, removes
    // the source and keeps the modification time to the second.
    EXPECT_FALSE(ShellMoveFile(src, taken));
    EXPECT_EQ(ReadAll(taken), QByteArray("keep"));
    const QString dst = shm.filePath(QStringLiteral("m.jpg"));
    ASSERT_TRUE(ShellMoveFile(src, dst));
    EXPECT_FALSE(QFileInfo::exists(src));
    EXPECT_EQ(ReadAll(dst), QByteArray("moving"));
    EXPECT_EQ(QFileInfo(dst).lastModified().toSecsSinceEpoch(), 1400000000);
}

TEST(FileOperations, RecycleMissingFileFails)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Recycling a missing file or an empty path is expected to fail.
    EXPECT_FALSE(RecycleFile(dir.filePath(QStringLiteral("missing.jpg"))));
    EXPECT_FALSE(RecycleFile(QString()));
}

TEST(ExtractResource, WritesMissingFileOnlyOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString resource = dir.filePath(QStringLiteral("builtin.ini"));
    ASSERT_TRUE(WriteFile(resource, "[Section]\nKey=1"));
    const QString target = dir.filePath(QStringLiteral("data/sub/styles.ini"));
    // Here the resource is given as a file path. When the target is missing, the call returns
    // false, creates data/sub, and writes the resource with a newline added at the end.
    EXPECT_FALSE(ExtractResourceToFile(target, resource));
    EXPECT_EQ(ReadAll(target), QByteArray("[Section]\nKey=1\n"));
    // An existing file is left untouched.
    ASSERT_TRUE(WriteFile(target, "mine"));
    // When the target exists it returns true and leaves it alone; data/sub then holds just that
    // one file, so no temporary copy was left.
    EXPECT_TRUE(ExtractResourceToFile(target, resource));
    EXPECT_EQ(ReadAll(target), QByteArray("mine"));
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("data/sub"))).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // A missing resource is an error, and writes nothing.
    const QString other = dir.filePath(QStringLiteral("other.ini"));
    // An unknown resource throws std::runtime_error and creates no file.
    EXPECT_THROW(ExtractResourceToFile(other, QStringLiteral("NO_SUCH_RESOURCE")), std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(other));
}

TEST(Stopwatch, MeasuresAndSmooths)
{
    TTimeMeasure m;
    InitTimeMeasure(m);
    // The frequency is expected to be 1000000000 ticks per second.
    EXPECT_EQ(m.Frequency, 1000000000);
    EXPECT_GE(m.Overhead, 0);
    StartTimeMeasure(m);
    ::usleep(20000);
    // Stop returns Ms rounded to the nearest whole millisecond; 19 leaves one millisecond of slack
    // below the 20 ms sleep.
    const int first = StopTimeMeasure(m);
    EXPECT_GE(first, 19);
    EXPECT_EQ(first, int(std::nearbyint(m.Ms)));
    // Smoothed starts at zero and each stop adds 5% of the new reading to 95% of the old value: a
    // first Ms of 20 gives 1.0.
    EXPECT_NEAR(m.Smoothed, 0.05f * m.Ms, 1e-3);
    // A second stop measures again from the same start.
    ::usleep(5000);
    const float before = m.Ms;
    StopTimeMeasure(m);
    EXPECT_GT(m.Ms, before);
    // With before = 20 and a second Ms of 25, Smoothed becomes 0.95 * 1.0 + 0.05 * 25 = 2.2.
    EXPECT_NEAR(m.Smoothed, 0.95f * 0.05f * before + 0.05f * m.Ms, 1e-3);
}
