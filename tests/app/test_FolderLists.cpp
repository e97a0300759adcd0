// The assembled program's folder lists: the folder tree, the location box and the Move To dialog
// list a folder without opening a file in it (a FIFO no one writes to, a file of no named kind),
// typing /proc/, /dev/ and /sys/ into them lists those and the program still closes, and a folder
// deep down with long names shows its name whole in the tree.
#include "AssembledProgram.h"
#include "FolderOfTraps.h"
#include "Forms.h"
#include "Form.FileMoveCopy.h"
#include "TApplication.h"
#include "vdVireldo.h"

#include <QAction>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

class FolderLists : public AssembledProgram {
protected:
    QTreeView* Tree() { return Main().FolderTree(); }
    QFileSystemModel* TreeModel() { return static_cast<QFileSystemModel*>(Tree()->model()); }

    // Types Folder into the location box and presses Enter; true once the tree has gone there.
    bool TypeIntoLocation(const QString& Folder)
    {
        auto* Location = Main().findChild<QLineEdit*>(QStringLiteral("eLocation"));
        EXPECT_NE(Location, nullptr);
        if (!Location)
            return false;
        Location->clear();
        QTest::keyClicks(Location, Folder);
        QTest::keyClick(Location, Qt::Key_Return);
        return QTest::qWaitFor([&] { return TreeModel()->filePath(Tree()->currentIndex()) == QDir::cleanPath(Folder); },
                               60000);
    }

    // Opens Move To on the selection, types each of Folders into its path box as a user does,
    // waits for each to be listed, and cancels; the number listed.
    int TypeIntoMoveTo(const QStringList& Folders)
    {
        int Listed = 0;
        bool Asked = false;
        Main().Hooks.RunModal = [&](QDialog& D) {
            auto* M = dynamic_cast<TFMoveCopy*>(&D);
            EXPECT_NE(M, nullptr);
            if (!M)
                return int(QDialog::Rejected);
            Asked = true;
            M->show();
            auto* Model = static_cast<QFileSystemModel*>(M->Tree->model());
            for (const QString& Folder : Folders) {
                bool Loaded = false;
                const auto Seen = QObject::connect(Model, &QFileSystemModel::directoryLoaded, M, [&](const QString& P) {
                    Loaded = Loaded || QDir::cleanPath(P) == QDir::cleanPath(Folder);
                });
                M->FolderCombo->lineEdit()->clear();
                QTest::keyClicks(M->FolderCombo->lineEdit(), Folder);
                Listed += QTest::qWaitFor([&] { return Loaded; }, 60000);
                QObject::disconnect(Seen);
                (void)M->grab();
                if (QWidget* Popup = M->FolderCombo->completer()->popup(); Popup->isVisible())
                    (void)Popup->grab();
            }
            M->hide();
            return int(QDialog::Rejected);
        };
        Core().Selection().SelectIndex(0, true, false);
        QAction* Move = Main().findChild<QAction*>(QStringLiteral("actFileMove"));
        EXPECT_TRUE(Move && Move->isEnabled());
        if (Move)
            Move->trigger();
        Main().Hooks.RunModal = nullptr;
        EXPECT_TRUE(Asked);
        return Listed;
    }
};

} // namespace

TEST_F(FolderLists, TheTreeTheLocationBoxAndMoveToOpenNoFileToListAFolder)
{
    WritePictures("pics", 2, "png", {64, 48});
    TFolderOfTraps Traps(Tmp.path());
    ASSERT_TRUE(Start(Folder("pics"), 2));
    EXPECT_EQ(TypeIntoMoveTo({Traps.Path() + QLatin1Char('/')}), 1);
    EXPECT_TRUE(TypeIntoLocation(Traps.Path() + QLatin1Char('/')));
    (void)Tree()->grab();
    const QStringList Opened = Traps.Opened();
    EXPECT_TRUE(Opened.isEmpty()) << "opened: " << Opened.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(Traps.WatchdogFired());
}

// Run in a child by the test below.
TEST_F(FolderLists, ChildTypesTheSystemFolders)
{
    if (!InChildCheck())
        GTEST_SKIP() << "run by TypingSystemFoldersListsThemAndTheProgramCloses";
    WritePictures("pics", 2, "png", {64, 48});
    ASSERT_TRUE(Start(Folder("pics"), 2));
    EXPECT_EQ(TypeIntoMoveTo({QStringLiteral("/proc/"), QStringLiteral("/dev/"), QStringLiteral("/sys/")}), 3);
    for (const char* F : {"/dev/", "/sys/", "/proc/"})
        EXPECT_TRUE(TypeIntoLocation(QString::fromLatin1(F))) << F;
    // The close waits for the lists' threads.
    Stop();
}

TEST_F(FolderLists, TypingSystemFoldersListsThemAndTheProgramCloses)
{
    if (InChildCheck())
        GTEST_SKIP();
    ExpectChildPassesWithin("FolderLists.ChildTypesTheSystemFolders", 300);
}

// Nine levels down with long names: the tree scrolls sideways to the open folder's name.
TEST_F(FolderLists, TheTreeShowsADeepFoldersNameWhole)
{
    QString Rel = QStringLiteral("pics");
    for (int I = 1; I <= 9; ++I)
        Rel += QStringLiteral("/level-%1-of-a-folder-with-a-long-name").arg(I);
    WritePictures(Rel.toUtf8().constData(), 1, "png", {64, 48});
    const QString Deep = Tmp.filePath(Rel);
    ASSERT_TRUE(Start(Deep + QLatin1Char('/'), 1));
    auto NameShown = [&] {
        const QModelIndex Cur = Tree()->currentIndex();
        if (TreeModel()->filePath(Cur) != Deep)
            return false;
        // The whole name, or as much of it as the tree is wide, from its start.
        const QRect R = Tree()->visualRect(Cur);
        const QRect Port = Tree()->viewport()->rect();
        const int NameEnd = R.left() + Tree()->sizeHintForIndex(Cur).width();
        return R.left() >= 0 && R.top() >= 0 && R.bottom() <= Port.bottom() &&
               (NameEnd <= Port.right() + 1 || R.left() <= Tree()->indentation());
    };
    EXPECT_TRUE(QTest::qWaitFor(NameShown, 30000))
        << TreeModel()->filePath(Tree()->currentIndex()).toStdString() << " at "
        << Tree()->visualRect(Tree()->currentIndex()).x() << " of " << Tree()->viewport()->width();
    EXPECT_TRUE(Tree()->horizontalScrollBar()->isVisible());
}
