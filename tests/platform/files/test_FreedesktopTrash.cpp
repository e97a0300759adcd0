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
    // Owns the temporary folder; the data folder and the trash under it are created here and go
    // with it.
    QTemporaryDir Tmp;
    // The earlier value of XDG_DATA_HOME; a null array means it was not set, so the destructor
    // unsets it rather than setting it empty.
    QByteArray Old;
    TrashHome()
    {
        Old = qgetenv("XDG_DATA_HOME");
        // The tests below expect every trashed item under data/Trash in this folder, so this must
        // be in place before any MoveToTrash call.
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
    // Writes Bytes to a new file in the temp folder and returns its path. The file is closed when
    // F leaves scope, before the caller trashes it. A failed open is recorded as a test failure,
    // but the path is still returned.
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
    // A missing or unreadable file reads as an empty array, so any comparison with expected
    // content then fails.
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

} // namespace

TEST(Trash, MovesTheFileAndWritesItsInfo)
{
    TrashHome H;
    // A space and a percent sign in the name check the plain name kept under files and the encoded
    // form in the info file.
    const QString P = H.Make("a b%.jpg", "one");
    const TResult<QString> Trashed = MoveToTrash(P);
    ASSERT_TRUE(Trashed.Ok()) << Trashed.Error().FullText().toStdString();
    const QString As = Trashed.Value();
    EXPECT_FALSE(QFile::exists(P));
    // With no earlier item of that name in the trash, the item keeps its name unchanged.
    EXPECT_EQ(As, H.Trash() + "/files/a b%.jpg");
    EXPECT_EQ(ReadAll(As), "one");
    // The info file is named after the trashed item with .trashinfo appended.
    const QByteArray Info = ReadAll(H.Trash() + "/info/a b%.jpg.trashinfo");
    EXPECT_TRUE(Info.startsWith("[Trash Info]\nPath=")) << Info.toStdString();
    // The path is percent-encoded with its slashes kept.
    EXPECT_TRUE(Info.contains("/a%20b%25.jpg\n")) << Info.toStdString();
    EXPECT_TRUE(Info.contains("DeletionDate=")) << Info.toStdString();
}

TEST(Trash, SameNamesGetDistinctPlacesAndFoldersMoveWhole)
{
    TrashHome H;
    const TResult<QString> TrashedFirst = MoveToTrash(H.Make("x.png", "1"));
    // Same name as the first, made after that one has left the folder, so Make creates a fresh
    // file.
    const TResult<QString> TrashedSecond = MoveToTrash(H.Make("x.png", "2"));
    ASSERT_TRUE(TrashedFirst.Ok());
    ASSERT_TRUE(TrashedSecond.Ok());
    const QString First = TrashedFirst.Value(), Second = TrashedSecond.Value();
    EXPECT_NE(First, Second);
    // The second x.png gets a number before its extension: x.1.png.
    EXPECT_EQ(Second, H.Trash() + "/files/x.1.png");
    EXPECT_EQ(ReadAll(First), "1");
    EXPECT_EQ(ReadAll(Second), "2");

    QDir().mkpath(H.Tmp.filePath("sub/deep"));
    // A copy of the second trashed file, content "2", goes into a nested folder so that the
    // folder's move can be checked by content.
    QFile::copy(Second, H.Tmp.filePath("sub/deep/f"));
    const TResult<QString> Folder = MoveToTrash(H.Tmp.filePath("sub"));
    ASSERT_TRUE(Folder.Ok()) << Folder.Error().FullText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(H.Tmp.filePath("sub")));
    // The returned path names the trashed folder itself, so its subtree is read through it.
    EXPECT_EQ(ReadAll(Folder.Value() + "/deep/f"), "2");
}

TEST(Trash, AnUnusableTrashIsAnErrorAndTheFileStays)
{
    TrashHome H;
    // "info" is a plain file, so no info file can be made in it (this holds for root too).
    QDir().mkpath(H.Trash() + "/files");
    {
        // An empty file named info, closed at the end of this block before the trash is used.
        QFile Blocker(H.Trash() + "/info");
        ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
    }
    const QString P = H.Make("keep.jpg", "data");
    const TResult<QString> Trashed = MoveToTrash(P);
    ASSERT_FALSE(Trashed.Ok());
    // The message names the item and then gives the reason; Cause must hold the underlying reason
    // as well.
    EXPECT_TRUE(Trashed.Error().Message.startsWith("Cannot move \"" + P + "\" to the trash: "))
        << Trashed.Error().Message.toStdString();
    EXPECT_FALSE(Trashed.Error().Cause.isEmpty());
    // The item is still in place with its bytes.
    EXPECT_EQ(ReadAll(P), "data");
}

TEST(Trash, MissingItemsAndTheRootAreRefused)
{
    TrashHome H;
    // Each case pairs an input path with the exact message expected; an empty QString stands for
    // no name at all.
    const struct {
        QString Path, Message;
    } Cases[] = {
        {H.Tmp.filePath("nothing.jpg"), "The file \"" + H.Tmp.filePath("nothing.jpg") + "\" does not exist."},
        {QString(), "No file was named."},
        {"/", "The root folder cannot be moved to the trash."},
    };
    for (const auto& C : Cases) {
        const TResult<QString> Trashed = MoveToTrash(C.Path);
        // The path is streamed so that a failing case can be identified.
        ASSERT_FALSE(Trashed.Ok()) << C.Path.toStdString();
        EXPECT_EQ(Trashed.Error().Message, C.Message);
    }
}
