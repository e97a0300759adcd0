// The move/copy target dialog offscreen: captions, the favourites from the bookmarks, adding one,
// choosing one, and the path the dialog answers; its tree and path box listing folders without
// opening a file (also /proc, /dev and /sys), the start folder revealed in the tree both ways, and
// the dialog wholly on screen beside a parent at the screen's edge.
#include "Form.FileMoveCopy.h"
#include "FolderOfTraps.h"
#include "fileops_fixture.h"
#include "vdBookmarks.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

TEST(MoveCopyDialog, CaptionsFavouritesAndTheChosenPath)
{
    EnsureWidgetsApp();
    QTemporaryDir Tmp;
    ASSERT_TRUE(Tmp.isValid());
    const QString A = Tmp.path() + QStringLiteral("/a");
    const QString B = Tmp.path() + QStringLiteral("/b");
    ASSERT_TRUE(QDir().mkpath(A));
    ASSERT_TRUE(QDir().mkpath(B));
    TBookmarks Marks;
    Marks.AddPath(A);
    Marks.AddPath(B);

    TFMoveCopy D(Marks);
    D.Init(B + QLatin1Char('/'), false);
    EXPECT_EQ(D.windowTitle(), QStringLiteral("Copy To"));
    EXPECT_EQ(D.bAccept->text(), QStringLiteral("Copy"));
    EXPECT_TRUE(D.cbUpdateDB->isChecked());
    ASSERT_EQ(D.cmbFavourites->count(), 2);
    // The bookmark of the start folder is the one selected, a trailing "/" notwithstanding.
    EXPECT_EQ(D.cmbFavourites->currentText(), B);
    EXPECT_EQ(D.Path(), B + QLatin1Char('/'));

    // Choosing the other favourite goes there.
    D.cmbFavourites->setCurrentIndex(0);
    D.cmbFavouritesChange();
    EXPECT_EQ(D.Path(), A);

    // A folder that is no bookmark: nothing selected; adding it twice keeps one favourite.
    const QString C = Tmp.path() + QStringLiteral("/c");
    ASSERT_TRUE(QDir().mkpath(C));
    D.Init(C, true);
    EXPECT_EQ(D.windowTitle(), QStringLiteral("Move To"));
    EXPECT_EQ(D.bAccept->text(), QStringLiteral("Move"));
    EXPECT_EQ(D.cmbFavourites->currentIndex(), -1);
    D.bFavsAdd->click();
    D.bFavsAdd->click();
    EXPECT_EQ(Marks.Count(), 3);
    EXPECT_EQ(D.cmbFavourites->count(), 3);
    EXPECT_EQ(D.cmbFavourites->currentText(), C);
}

namespace {

// Types Folder + "/" into the dialog's path box as a user does (the completer lists it), waits
// until the tree's model has listed Folder, and paints the dialog and the completer's list; false
// when the listing never came within a generous cap.
bool TypeAndList(TFMoveCopy& D, const QString& Folder)
{
    auto* Model = static_cast<QFileSystemModel*>(D.Tree->model());
    bool Loaded = false;
    QObject::connect(Model, &QFileSystemModel::directoryLoaded, &D,
                     [&](const QString& Path) { Loaded = Loaded || QDir::cleanPath(Path) == QDir::cleanPath(Folder); });
    D.FolderCombo->lineEdit()->clear();
    QTest::keyClicks(D.FolderCombo->lineEdit(), Folder + QLatin1Char('/'));
    if (!QTest::qWaitFor([&] { return Loaded; }, 60000))
        return false;
    (void)D.grab();
    if (QWidget* Popup = D.FolderCombo->completer()->popup(); Popup && Popup->isVisible())
        (void)Popup->grab();
    QCoreApplication::processEvents();
    return true;
}

} // namespace

TEST(MoveCopyDialog, ListsAndCompletesAFolderWithoutOpeningItsFiles)
{
    EnsureWidgetsApp();
    QTemporaryDir Tmp;
    ASSERT_TRUE(Tmp.isValid());
    TFolderOfTraps Traps(Tmp.path());
    TBookmarks Marks;
    {
        TFMoveCopy D(Marks);
        D.Init(Tmp.path(), true);
        D.show();
        EXPECT_TRUE(TypeAndList(D, Traps.Path()));
        EXPECT_EQ(D.Path(), Traps.Path() + QLatin1Char('/'));
    }
    const QStringList Opened = Traps.Opened();
    EXPECT_TRUE(Opened.isEmpty()) << "opened: " << Opened.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(Traps.WatchdogFired());
}

// Run in a child by the test below.
TEST(MoveCopyDialog, ChildTypesTheSystemFolders)
{
    if (!InChildCheck())
        GTEST_SKIP() << "run by TypingSystemFoldersListsThemAndCloses";
    EnsureWidgetsApp();
    TBookmarks Marks;
    // Closing the dialog waits for its model's listing thread.
    TFMoveCopy D(Marks);
    D.Init(QDir::homePath(), true);
    D.show();
    for (const char* Folder : {"/proc", "/dev", "/sys"}) {
        SCOPED_TRACE(Folder);
        EXPECT_TRUE(TypeAndList(D, QString::fromLatin1(Folder)));
    }
}

TEST(MoveCopyDialog, TypingSystemFoldersListsThemAndCloses)
{
    if (InChildCheck())
        GTEST_SKIP();
    ExpectChildPassesWithin("MoveCopyDialog.ChildTypesTheSystemFolders", 240);
}

// Eight levels down with long names: the start folder is selected, and its row scrolled to both
// down and sideways, so its name shows whole.
TEST(MoveCopyDialog, TheTreeRevealsTheStartFolderBothWays)
{
    EnsureWidgetsApp();
    QTemporaryDir Tmp;
    ASSERT_TRUE(Tmp.isValid());
    QString Deep = Tmp.path();
    for (int I = 1; I <= 9; ++I)
        Deep += QStringLiteral("/level-%1-of-a-folder-with-a-long-name").arg(I);
    ASSERT_TRUE(QDir().mkpath(Deep));
    TBookmarks Marks;
    TFMoveCopy D(Marks);
    D.resize(420, 480);
    D.show();
    D.Init(Deep, false);
    auto* Model = static_cast<QFileSystemModel*>(D.Tree->model());
    QTreeView* T = D.Tree;
    auto NameShown = [&] {
        const QModelIndex Cur = T->currentIndex();
        if (Model->filePath(Cur) != Deep)
            return false;
        // The whole name, or as much of it as the tree is wide, from its start.
        const QRect R = T->visualRect(Cur);
        const QRect Port = T->viewport()->rect();
        const int NameEnd = R.left() + T->sizeHintForIndex(Cur).width();
        return R.left() >= 0 && R.top() >= 0 && R.bottom() <= Port.bottom() &&
               (NameEnd <= Port.right() + 1 || R.left() <= T->indentation());
    };
    EXPECT_TRUE(QTest::qWaitFor(NameShown, 30000))
        << Model->filePath(T->currentIndex()).toStdString() << " at " << T->visualRect(T->currentIndex()).x()
        << " of " << T->viewport()->width();
    EXPECT_GT(T->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(D.Path(), Deep);
}

TEST(MoveCopyDialog, OpensWhollyOnScreenOverAParentAtTheScreensEdge)
{
    EnsureWidgetsApp();
    const QRect Avail = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget Parent;
    Parent.resize(300, 200);
    Parent.move(Avail.right() - 100, Avail.top() - 30);
    Parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Parent));
    TBookmarks Marks;
    TFMoveCopy D(Marks, &Parent);
    D.Init(QDir::homePath(), true);
    D.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&D));
    EXPECT_TRUE(Avail.contains(D.frameGeometry()))
        << D.frameGeometry().x() << "," << D.frameGeometry().y() << " on " << Avail.width() << "x" << Avail.height();
}
