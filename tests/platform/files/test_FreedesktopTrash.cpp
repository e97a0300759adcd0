// The trash moves items and never loses one: a trash it cannot write to is an error, not a hang.
#include "FreedesktopTrash.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// Points the home trash into a temp folder for the test's lifetime.
struct TrashHome {
    QTemporaryDir Tmp;
    QByteArray Old;
    TrashHome()
    {
        Old = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(Tmp.filePath("data")));
        QDir().mkpath(Tmp.filePath("data"));
    }
    ~TrashHome()
    {
        if (Old.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", Old);
    }
    QString Trash() const { return Tmp.filePath("data/Trash"); }
    QString Make(const QString& Name, const QByteArray& Bytes)
    {
        const QString P = Tmp.filePath(Name);
        QFile F(P);
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Bytes);
        return P;
    }
};

QByteArray ReadAll(const QString& Path)
{
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

} // namespace

TEST(Trash, MovesTheFileAndWritesItsInfo)
{
    TrashHome H;
    const QString P = H.Make("a b%.jpg", "one");
    QString Error, As;
    ASSERT_TRUE(MoveToTrash(P, Error, &As)) << Error.toStdString();
    EXPECT_FALSE(QFile::exists(P));
    EXPECT_EQ(As, H.Trash() + "/files/a b%.jpg");
    EXPECT_EQ(ReadAll(As), "one");
    const QByteArray Info = ReadAll(H.Trash() + "/info/a b%.jpg.trashinfo");
    EXPECT_TRUE(Info.startsWith("[Trash Info]\nPath=")) << Info.toStdString();
    // The path is percent-encoded with its slashes kept.
    EXPECT_TRUE(Info.contains("/a%20b%25.jpg\n")) << Info.toStdString();
    EXPECT_TRUE(Info.contains("DeletionDate=")) << Info.toStdString();
}

TEST(Trash, SameNamesGetDistinctPlacesAndFoldersMoveWhole)
{
    TrashHome H;
    QString Error, First, Second, Folder;
    ASSERT_TRUE(MoveToTrash(H.Make("x.png", "1"), Error, &First));
    ASSERT_TRUE(MoveToTrash(H.Make("x.png", "2"), Error, &Second));
    EXPECT_NE(First, Second);
    EXPECT_EQ(Second, H.Trash() + "/files/x.1.png");
    EXPECT_EQ(ReadAll(First), "1");
    EXPECT_EQ(ReadAll(Second), "2");

    QDir().mkpath(H.Tmp.filePath("sub/deep"));
    QFile::copy(Second, H.Tmp.filePath("sub/deep/f"));
    ASSERT_TRUE(MoveToTrash(H.Tmp.filePath("sub"), Error, &Folder)) << Error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(H.Tmp.filePath("sub")));
    EXPECT_EQ(ReadAll(Folder + "/deep/f"), "2");
}

TEST(Trash, AnUnusableTrashIsAnErrorAndTheFileStays)
{
    TrashHome H;
    // "info" is a plain file, so no info file can be made in it (this holds for root too).
    QDir().mkpath(H.Trash() + "/files");
    {
        QFile Blocker(H.Trash() + "/info");
        ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
    }
    const QString P = H.Make("keep.jpg", "data");
    QString Error;
    EXPECT_FALSE(MoveToTrash(P, Error));
    EXPECT_FALSE(Error.isEmpty());
    EXPECT_EQ(ReadAll(P), "data");
}

TEST(Trash, MissingItemsAndTheRootAreRefused)
{
    TrashHome H;
    QString Error;
    EXPECT_FALSE(MoveToTrash(H.Tmp.filePath("nothing.jpg"), Error));
    EXPECT_FALSE(Error.isEmpty());
    EXPECT_FALSE(MoveToTrash(QString(), Error));
    EXPECT_FALSE(MoveToTrash("/", Error));
}
