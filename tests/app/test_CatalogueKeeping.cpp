// The assembled program keeps what the user gave a picture: a file renamed outside the program
// and back finds its rating again across starts; a failed trash, rename, move or conversion tells
// its reason.
#include "AssembledProgram.h"
#include "ImageFiles.h"
#include "vdCoreTestHooks.h"

#include "SQLite3Wrap.h"
#include "vdDatabase.h"
#include "vdImageItem.h"
#include "vdCatalogueEdits.h"
#include "CatalogueTestAccess.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

class CatalogueKeeping : public AssembledProgram {
protected:
    QString Pics() const { return Folder("pics"); }

    TImageItem* Shown(const QString& Name)
    {
        for (const TImageItem* I : Core().VisibleItems)
            if (I->Name == Name)
                return TCoreTestHooks(Core()).Writable(I);
        return nullptr;
    }
};

} // namespace

TEST_F(CatalogueKeeping, APictureRenamedAwayAndBackWhileTheProgramIsClosedKeepsItsRating)
{
    WritePicture("pics", "Size.png", {64, 48}, 1);
    WritePicture("pics", "other.png", {64, 48}, 2);
    ASSERT_TRUE(Start(Pics(), 2));
    ASSERT_TRUE(WaitForRows());
    TImageItem* Item = Shown("Size.png");
    ASSERT_TRUE(Item);
    const int ID = Item->ImageID;
    ASSERT_GT(ID, 0);
    Core().Selection().SetSelection({Item});
    ASSERT_TRUE(Core().CatalogueEdits().SetRatingOrColor(0, 4));
    ASSERT_TRUE(Core().CatalogueEdits().SetRatingOrColor(1, 2));
    Stop();

    ASSERT_TRUE(QFile::rename(Pics() + "Size.png", Pics() + "Size2.png"));
    ASSERT_TRUE(Start(Pics(), 2));
    ASSERT_TRUE(Shown("Size2.png"));
    EXPECT_EQ(Shown("Size2.png")->Rating, 0);
    Stop();

    ASSERT_TRUE(QFile::rename(Pics() + "Size2.png", Pics() + "Size.png"));
    ASSERT_TRUE(Start(Pics(), 2));
    ASSERT_TRUE(WaitForRows());
    TImageItem* Back = Shown("Size.png");
    ASSERT_TRUE(Back);
    EXPECT_EQ(Back->ImageID, ID);
    EXPECT_EQ(Back->Rating, 4);
    EXPECT_EQ(Back->Color, 2);
}

TEST_F(CatalogueKeeping, ATrashThatFailsTellsWhy)
{
    WritePicture("pics", "a.png", {64, 48}, 1);
    UseFakeDesktop();
    Desktop.Fail = true;
    ASSERT_TRUE(Start(Pics(), 1));
    Core().Selection().SetSelection({Core().VisibleItems.front()});
    Prompter.MessageAnswers = {TMsgResult::Yes};
    QAction* Delete = Main().findChild<QAction*>("actFileDelete");
    ASSERT_TRUE(Delete);
    Delete->trigger();
    ASSERT_FALSE(Prompter.Prompts.empty());
    EXPECT_EQ(Prompter.Prompts.back().Caption, "Delete Failure");
    EXPECT_EQ(Prompter.Prompts.back().Text, "Error deleting a.png.\n\nrefused by the test desktop");
    EXPECT_TRUE(QFile::exists(Pics() + "a.png"));
    EXPECT_EQ(Core().VisibleItems.size(), 1u);
}

// The trash on disk refuses (its files folder lies on another file system, so the rename into it
// fails): the box shows the system's reason below the program's message, and nothing moves.
TEST_F(CatalogueKeeping, ATrashOnDiskThatFailsShowsTheSystemsReason)
{
    WritePicture("pics", "a.png", {64, 48}, 1);
    QTemporaryDir Elsewhere(QStringLiteral("/dev/shm/vireldo-trash-XXXXXX"));
    ASSERT_TRUE(Elsewhere.isValid());
    struct stat Here {}, There {};
    ASSERT_EQ(::stat(QFile::encodeName(Pics()).constData(), &Here), 0);
    ASSERT_EQ(::stat(QFile::encodeName(Elsewhere.path()).constData(), &There), 0);
    if (Here.st_dev == There.st_dev)
        GTEST_SKIP() << "the test folder is on /dev/shm itself";
    const QString Data = Folder("data");
    ASSERT_TRUE(QDir().mkpath(Data + "Trash/info"));
    ASSERT_TRUE(QFile::link(Elsewhere.path(), Data + "Trash/files"));
    const QByteArray OldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(Data));

    ASSERT_TRUE(Start(Pics(), 1));
    Core().Selection().SetSelection({Core().VisibleItems.front()});
    Prompter.MessageAnswers = {TMsgResult::Yes};
    Main().findChild<QAction*>("actFileDelete")->trigger();
    if (OldData.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", OldData);

    ASSERT_FALSE(Prompter.Prompts.empty());
    EXPECT_EQ(Prompter.Prompts.back().Caption, "Delete Failure");
    EXPECT_EQ(Prompter.Prompts.back().Text, "Error deleting a.png.\n\nCannot move \"" + Pics() + "a.png\" to the trash: " +
                                                QString::fromLocal8Bit(std::strerror(EXDEV)));
    EXPECT_TRUE(QFile::exists(Pics() + "a.png"));
    EXPECT_TRUE(QDir(Data + "Trash/info").isEmpty());
    EXPECT_EQ(Core().VisibleItems.size(), 1u);
}

// A picture damaged after the scan cannot be converted: the error box names it with the decoder's
// own words, and nothing is written.
TEST_F(CatalogueKeeping, AConversionOfADamagedPictureShowsTheDecodersMessage)
{
    WritePicture("pics", "a.png", {64, 48}, 1);
    ASSERT_TRUE(Start(Pics(), 1));
    // A PNG signature and header (without its checksum) with nothing after it: 29 bytes.
    WriteFile("pics/a.png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x40\0\0\0\x30\x08\x06\0\0\0", 29));
    const auto Decoded = LoadImageFile(Pics() + "a.png", ifUnknown);
    ASSERT_FALSE(Decoded.Ok());
    const QString DecoderSays = Decoded.Error().Message;
    ASSERT_FALSE(DecoderSays.isEmpty());

    Core().Selection().SetSelection({Core().VisibleItems.front()});
    Main().tbConvertBMP->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Prompter.Prompts.empty(); }, 10000));
    EXPECT_EQ(Prompter.Prompts.back().Caption, "Convert format");
    EXPECT_EQ(Prompter.Prompts.back().Text, "Some images could not be converted.\n\n" + Pics() +
                                                "a.bmp: The picture could not be read. (" + DecoderSays + ")");
    EXPECT_FALSE(QFileInfo::exists(Pics() + "a.bmp"));
}

// The window's rename and move show the system's reason below their own message, and nothing is
// lost: a name too long, a folder in the place the moved file should take.
TEST_F(CatalogueKeeping, FailedRenamesAndMovesTellWhy)
{
    WritePicture("pics", "a.png", {64, 48}, 1);
    ASSERT_TRUE(Start(Pics(), 1));
    const QString Other = Folder("other");
    ASSERT_TRUE(QDir().mkpath(Other + "a.png"));
    TImageItem* A = Shown("a.png");
    ASSERT_TRUE(A);
    Core().Selection().SetSelection({A});
    Core().Selection().SelectIndex(0, true, false);

    const QString Long = QString(300, QLatin1Char('n'));
    Main().Hooks.RunModal = [&](QDialog& D) {
        if (auto* Name = D.findChild<QLineEdit*>("eFilename"))
            Name->setText(Long);
        if (auto* Target = D.findChild<QComboBox*>("FolderCombo"))
            Target->setCurrentText(Other);
        return int(QDialog::Accepted);
    };
    Main().findChild<QAction*>("actFileRename")->trigger();
    ASSERT_FALSE(Prompter.Prompts.empty());
    EXPECT_EQ(Prompter.Prompts.back().Caption, "Rename Failure");
    EXPECT_EQ(Prompter.Prompts.back().Text, "The file a.png could not be renamed to " + Pics() + Long + ".png.\n\n" +
                                                QString::fromLocal8Bit(std::strerror(ENAMETOOLONG)));

    Main().findChild<QAction*>("actFileMove")->trigger();
    EXPECT_EQ(Prompter.Prompts.back().Caption, "Move Failure");
    EXPECT_EQ(Prompter.Prompts.back().Text, "The file a.png could not be moved to " + Other + ".\n\n" +
                                                QString::fromLocal8Bit(std::strerror(EEXIST)));
    Main().Hooks.RunModal = nullptr;
    EXPECT_TRUE(QFile::exists(Pics() + "a.png"));
    EXPECT_EQ(Shown("a.png"), A);
}

TEST_F(CatalogueKeeping, ARatingTheCatalogueCannotStoreTellsWhyAndChangesNothing)
{
    WritePicture("pics", "a.png", {64, 48}, 1);
    ASSERT_TRUE(Start(Pics(), 1));
    TImageItem* A = Shown("a.png");
    ASSERT_TRUE(A);
    Core().Selection().SetSelection({A});
    Core().Selection().SelectIndex(0, true, false);
    // The catalogue may be read but not written, as a file on a read-only disk.
    MainDB(*Core().Db).Exec("PRAGMA query_only = 1");
    Main().findChild<QAction*>("actRating4")->trigger();
    ASSERT_FALSE(Prompter.Prompts.empty());
    EXPECT_EQ(Prompter.Prompts.back().Text,
              "The rating could not be stored.\n\nSQLite3 error: attempt to write a readonly database");
    EXPECT_EQ(A->Rating, 0);
    // Writable again, the same command stores it.
    MainDB(*Core().Db).Exec("PRAGMA query_only = 0");
    Main().findChild<QAction*>("actRating4")->trigger();
    EXPECT_EQ(A->Rating, 4);
    std::unique_ptr<TImageItem> Row = Core().Db->LoadImageItemByID(A->ImageID, false).Value();
    ASSERT_TRUE(Row);
    EXPECT_EQ(Row->Rating, 4);
}
