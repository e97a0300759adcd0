// The file layer reaches names that are not UTF-8 by their bytes, and a save replaces a file's
// content whole, keeping its permissions and links.
#include "FileNameCodec.h"
#include "FileOperations.h"
#include "FileQueries.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct TBytesDir {
    QTemporaryDir Tmp;
    QByteArray Root = QFile::encodeName(Tmp.path()) + "/";
    ~TBytesDir() { Remove(QFile::encodeName(Tmp.path())); }
    // QTemporaryDir cannot remove names that are not UTF-8.
    static void Remove(const QByteArray& Path)
    {
        struct stat St {};
        if (::lstat(Path.constData(), &St) != 0)
            return;
        if (!S_ISDIR(St.st_mode)) {
            ::unlink(Path.constData());
            return;
        }
        if (DIR* D = ::opendir(Path.constData())) {
            while (dirent* E = ::readdir(D))
                if (std::strcmp(E->d_name, ".") != 0 && std::strcmp(E->d_name, "..") != 0)
                    Remove(Path + "/" + E->d_name);
            ::closedir(D);
        }
        ::rmdir(Path.constData());
    }
    QString Path(const QByteArray& Name) const { return DecodeFileName(Root + Name); }
    void Write(const QByteArray& Name, const QByteArray& Data) const
    {
        const int Fd = ::open((Root + Name).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(Fd, 0);
        ASSERT_EQ(::write(Fd, Data.constData(), size_t(Data.size())), Data.size());
        ::close(Fd);
    }
    QByteArray Read(const QByteArray& Name) const
    {
        QByteArray Out;
        const int Fd = ::open((Root + Name).constData(), O_RDONLY | O_CLOEXEC);
        if (Fd < 0)
            return Out;
        char Buf[4096];
        for (ssize_t N; (N = ::read(Fd, Buf, sizeof Buf)) > 0;)
            Out.append(Buf, N);
        ::close(Fd);
        return Out;
    }
    mode_t Mode(const QByteArray& Name) const
    {
        struct stat St {};
        return ::stat((Root + Name).constData(), &St) == 0 ? St.st_mode & 07777 : 0;
    }
    // Names in the folder, to see that no temp file was left behind.
    int Entries() const
    {
        int N = 0;
        if (DIR* D = ::opendir(Root.constData())) {
            while (dirent* E = ::readdir(D))
                N += std::strcmp(E->d_name, ".") != 0 && std::strcmp(E->d_name, "..") != 0;
            ::closedir(D);
        }
        return N;
    }
};

const QByteArray OddNames[] = {"\xff.jpg", "caf\xe9.jpg", "\xef\x9e\xa9.jpg", "d\xfcr\xff"};

} // namespace

TEST(FileNames, QueriesCopiesMovesAndRemovalsReachTheBytes)
{
    for (const QByteArray& Name : OddNames) {
        SCOPED_TRACE(Name.toHex().toStdString());
        TBytesDir D;
        D.Write(Name, "content");
        EXPECT_TRUE(IsFile(D.Path(Name)));
        EXPECT_TRUE(PathExists(D.Path(Name)));
        EXPECT_FALSE(IsFolder(D.Path(Name)));
        int64_t Size = 0;
        TDateTime Created = 0, Modified = 0;
        ASSERT_TRUE(GetFileSizeAndTimes(D.Path(Name), Size, Created, Modified));
        EXPECT_EQ(Size, 7);
        EXPECT_GT(GetFileModifiedDate(D.Path(Name)), 0);

        ASSERT_TRUE(ShellCopyFile(D.Path(Name), D.Path(Name + "\xfe")));
        EXPECT_EQ(D.Read(Name + "\xfe"), "content");
        EXPECT_FALSE(SameFile(D.Path(Name), D.Path(Name + "\xfe")));
        ASSERT_TRUE(ShellMoveFile(D.Path(Name + "\xfe"), D.Path("moved\xe9")));
        EXPECT_FALSE(PathExists(D.Path(Name + "\xfe")));
        EXPECT_EQ(D.Read("moved\xe9"), "content");
        // Never replaced, even when both names are not UTF-8.
        EXPECT_FALSE(ShellMoveFile(D.Path("moved\xe9"), D.Path(Name)));
        EXPECT_EQ(D.Read(Name), "content");

        ASSERT_TRUE(MakeFolders(D.Path("sub\xfc/deeper\xff")));
        EXPECT_TRUE(IsFolder(D.Path("sub\xfc/deeper\xff")));
        ASSERT_TRUE(ShellMoveFile(D.Path(Name), D.Path("sub\xfc/deeper\xff/") + DecodeFileName(Name)));
        EXPECT_EQ(D.Read("sub\xfc/deeper\xff/" + Name), "content");
        EXPECT_TRUE(RemoveTree(D.Path("sub\xfc")));
        EXPECT_FALSE(PathExists(D.Path("sub\xfc")));
    }
}

TEST(FileNames, SaveReplacesTheContentWholeAndKeepsModeAndLinks)
{
    TBytesDir D;
    const QByteArray Name = "caf\xe9.png";
    // A new file.
    ASSERT_TRUE(SaveFileBytes(D.Path(Name), "first", 5));
    EXPECT_EQ(D.Read(Name), "first");
    EXPECT_EQ(D.Entries(), 1);
    // Over an existing file: its permissions stay.
    ASSERT_EQ(::chmod((D.Root + Name).constData(), 0640), 0);
    ASSERT_TRUE(SaveFileBytes(D.Path(Name), "second!", 7));
    EXPECT_EQ(D.Read(Name), "second!");
    EXPECT_EQ(D.Mode(Name), mode_t(0640));
    EXPECT_EQ(D.Entries(), 1);
    // Through a link: the link stays and what it points to gets the bytes.
    ASSERT_EQ(::symlink(Name.constData(), (D.Root + "link\xff").constData()), 0);
    ASSERT_TRUE(SaveFileBytes(D.Path("link\xff"), "third", 5));
    struct stat St {};
    ASSERT_EQ(::lstat((D.Root + "link\xff").constData(), &St), 0);
    EXPECT_TRUE(S_ISLNK(St.st_mode));
    EXPECT_EQ(D.Read(Name), "third");
    EXPECT_EQ(D.Entries(), 2);
    // A folder of that name is not replaced, and nothing is left behind.
    ASSERT_TRUE(MakeFolders(D.Path("folder\xfc")));
    EXPECT_FALSE(SaveFileBytes(D.Path("folder\xfc"), "x", 1));
    EXPECT_TRUE(IsFolder(D.Path("folder\xfc")));
    // A missing folder fails cleanly.
    EXPECT_FALSE(SaveFileBytes(D.Path("missing\xff/a.png"), "x", 1));
    EXPECT_EQ(D.Entries(), 3);
}
