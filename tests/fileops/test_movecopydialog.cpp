// The move/copy target dialog offscreen: captions, the favourites from the bookmarks, adding one,
// choosing one, and the path the dialog answers.
#include "Form.FileMoveCopy.h"
#include "fileops_fixture.h"
#include "vdBookmarks.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>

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
