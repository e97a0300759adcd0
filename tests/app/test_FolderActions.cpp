// The folder tree of the assembled program: a right click on a folder opens its menu on that
// folder, and files dropped onto a folder (synthetic drag events on the real tree) are moved, or
// copied with Ctrl or Shift, with the catalogue in step.
#include "AssembledProgram.h"
#include "Forms.h"
#include "SQLite3Wrap.h"
#include "Seams.h"
#include "TApplication.h"
#include "TFakeDesktop.h"
#include "TFakePrompter.h"
#include "vdDatabase.h"
#include "vdImageItem.h"
#include "vdVireldo.h"
#include "CatalogueTestAccess.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileSystemModel>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The picture's own white mark, so each file differs.
void Mark(QPainter& P, int Seed)
{
    P.fillRect(Seed * 5 % 40, 8, 16, 12, Qt::white);
}

class FolderActions : public AssembledProgram {
protected:
    void SetUp() override
    {
        AssembledProgram::SetUp();
        WritePictures("pics", 4, "png", {64, 48}, 0, Mark, [](int I) { return QStringLiteral("p%1").arg(I); });
        ASSERT_TRUE(QDir().mkpath(Dest()));
        // A picture in a folder the program does not show, of a hue and mark of its own.
        WritePicture("elsewhere", QStringLiteral("x.png"), {64, 48}, 7, Mark);
        UseFakeDesktop();
        WindowSize = {1000, 700};
        ASSERT_TRUE(Start(Pics(), 4));
    }

    QString Dir() const { return Tmp.path() + '/'; }
    QString Pics() const { return Folder("pics"); }
    QString Dest() const { return Dir() + "dest/"; }
    QTreeView* Tree() { return Forms.FMain->FolderTree(); }

    // The centre of the part of Folder's node that the tree shows. The tree's column is as wide
    // as its widest row (it scrolls sideways), so a row can reach past the viewport's right edge.
    QPoint NodeCentre(const QString& Folder)
    {
        auto* Model = static_cast<QFileSystemModel*>(Tree()->model());
        const QModelIndex I = Model->index(QDir::cleanPath(Folder));
        EXPECT_TRUE(I.isValid()) << Folder.toStdString();
        for (QModelIndex P = I.parent(); P.isValid(); P = P.parent())
            Tree()->expand(P);
        auto ShownPart = [&] { return Tree()->visualRect(I).intersected(Tree()->viewport()->rect()); };
        const bool Shown = QTest::qWaitFor(
            [&] {
                Tree()->scrollTo(I);
                const QRect R = ShownPart();
                return R.isValid() && !R.isEmpty() && Tree()->indexAt(R.center()) == I;
            },
            20000);
        EXPECT_TRUE(Shown) << Folder.toStdString();
        return ShownPart().center();
    }

    // Drags Files over At and drops them there; whether the tree took the drop.
    bool Drop(const QStringList& Files, QPoint At, Qt::KeyboardModifiers Mods)
    {
        QMimeData Data;
        QList<QUrl> Urls;
        for (const QString& F : Files)
            Urls << QUrl::fromLocalFile(F);
        Data.setUrls(Urls);
        const Qt::DropActions Offered = Qt::CopyAction | Qt::MoveAction;
        QWidget* Port = Tree()->viewport();
        QDragEnterEvent Enter(At, Offered, &Data, Qt::LeftButton, Mods);
        QCoreApplication::sendEvent(Port, &Enter);
        QDragMoveEvent Move(At, Offered, &Data, Qt::LeftButton, Mods);
        QCoreApplication::sendEvent(Port, &Move);
        QDropEvent Dropped(QPointF(At), Offered, &Data, Qt::LeftButton, Mods);
        QCoreApplication::sendEvent(Port, &Dropped);
        if (Dropped.isAccepted()) {
            EXPECT_EQ(Dropped.dropAction(),
                      Mods & (Qt::ControlModifier | Qt::ShiftModifier) ? Qt::CopyAction : Qt::MoveAction);
        }
        return Move.isAccepted() && Dropped.isAccepted();
    }

    QStringList Rows()
    {
        TSQLiteStatement St = MainDB(*Core().Db)
                                  .Prepare("SELECT Folders.Pathname, Images.Filename FROM Images JOIN Folders ON "
                                           "Folders.FolderID=Images.FolderID");
        QStringList Out;
        while (St.Step())
            Out << QString::fromStdString(St.ColumnText(0) + St.ColumnText(1));
        Out.sort();
        return Out;
    }

};

} // namespace

TEST_F(FolderActions, RightClickOnAFolderOpensItsMenuOnThatFolder)
{
    TFMain& M = *Forms.FMain;
    EXPECT_TRUE(M.ContextFolder().isEmpty());
    const QPoint At = NodeCentre(Dest());
    QTest::mouseClick(Tree()->viewport(), Qt::RightButton, {}, At);
    EXPECT_EQ(M.ContextFolder(), Dir() + "dest");
    QMenu* Popup = M.Menu("PopupFolder");
    ASSERT_NE(Popup, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Popup->isVisible(); }, 5000));
    Popup->close();
    // Copy Here and Move Here take the grid's selection there: they wait for one.
    ASSERT_TRUE(M.Core()->Selection().Items().empty());
    for (QAction* A : Popup->actions()) {
        const bool OnSelection = A == M.miCopyToHere || A == M.miMoveToHere;
        EXPECT_TRUE(A->isSeparator() || A->isEnabled() != OnSelection) << A->objectName().toStdString();
    }
    M.Core()->Selection().SelectIndex(0, true, false);
    EXPECT_TRUE(M.miCopyToHere->isEnabled());
    EXPECT_TRUE(M.miMoveToHere->isEnabled());
    M.Core()->Selection().SelectNone();

    // The menu's New folder makes the folder inside the clicked one.
    Prompter.InputAnswers = {QString("made")};
    M.miNewFolder->trigger();
    EXPECT_TRUE(QFileInfo(Dest() + "made").isDir());
    M.miExploreFolder->trigger();
    EXPECT_EQ(Desktop.Calls, QStringList{"folder " + Dir() + "dest"});
}

TEST_F(FolderActions, DroppedFilesMoveOntoATreeFolderAndCopyWithCtrl)
{
    TVireldo& C = Core();
    const QPoint At = NodeCentre(Dest());
    const QByteArray Bytes = [&] {
        QFile F(Pics() + "p1.png");
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
    }();

    // Two images of the grid, dropped without Ctrl: moved, their rows along, gone from the view.
    ASSERT_TRUE(Drop({Pics() + "p1.png", Pics() + "p2.png"}, At, Qt::NoModifier));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(Dest() + "p2.png"); }, 10000));
    EXPECT_TRUE(QFileInfo::exists(Dest() + "p1.png"));
    EXPECT_FALSE(QFileInfo::exists(Pics() + "p1.png"));
    QFile Moved(Dest() + "p1.png");
    ASSERT_TRUE(Moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(Moved.readAll(), Bytes);
    EXPECT_EQ(C.VisibleItems.size(), 2u);
    EXPECT_TRUE(Rows().contains(Dest() + "p1.png"));
    EXPECT_FALSE(Rows().contains(Pics() + "p1.png"));

    // A file from another program with Ctrl: copied, the source kept.
    // The tree may have scrolled as it read more folders: the node is looked up again.
    ASSERT_TRUE(Drop({Dir() + "elsewhere/x.png"}, NodeCentre(Dest()), Qt::ControlModifier));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(Dest() + "x.png"); }, 10000))
        << (Prompter.Prompts.empty() ? std::string() : Prompter.Prompts.back().Text.toStdString());
    EXPECT_TRUE(QFileInfo::exists(Dir() + "elsewhere/x.png"));

    // Nothing to drop (a folder, a remote URL) or no folder under the pointer: refused.
    EXPECT_FALSE(Drop({Dir() + "elsewhere"}, NodeCentre(Dest()), Qt::NoModifier));
    const QPoint Below(2, Tree()->viewport()->height() - 2);
    if (!Tree()->indexAt(Below).isValid()) {
        EXPECT_FALSE(Drop({Pics() + "p3.png"}, Below, Qt::NoModifier));
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(QFileInfo::exists(Pics() + "p3.png"));
    EXPECT_EQ(Prompter.Count("message"), 0);
}

// Shift copies as Ctrl does: the grid's pictures stay where they are.
TEST_F(FolderActions, DroppedWithShiftTheSelectionIsCopied)
{
    ASSERT_TRUE(Drop({Pics() + "p0.png"}, NodeCentre(Dest()), Qt::ShiftModifier));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(Dest() + "p0.png"); }, 10000));
    EXPECT_TRUE(QFileInfo::exists(Pics() + "p0.png"));
    EXPECT_EQ(Core().VisibleItems.size(), 4u);
}

// Keyboard only: the arrow keys walk the folder tree and Enter opens the folder they rest on.
TEST_F(FolderActions, EnterOpensTheFolderTheArrowKeysWentTo)
{
    NodeCentre(Dir() + "elsewhere");
    auto* Model = static_cast<QFileSystemModel*>(Tree()->model());
    const QModelIndex Target = Model->index(QDir::cleanPath(Dir() + "elsewhere"));
    // From the folder above it (or below, when it comes first), collapsed, with one arrow key.
    const bool FromAbove = Target.row() > 0;
    const QModelIndex From = Target.sibling(Target.row() + (FromAbove ? -1 : 1), 0);
    ASSERT_TRUE(From.isValid());
    Tree()->collapse(From);
    Tree()->setFocus();
    Tree()->setCurrentIndex(From);
    ASSERT_EQ(Tree()->currentIndex(), From);
    QTest::keyClick(Tree(), FromAbove ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(Model->filePath(Tree()->currentIndex()), Dir() + "elsewhere");
    // Only moved to: nothing opens yet.
    EXPECT_EQ(Core().OpenFolder().CurrentFolder(), Pics());
    QTest::keyClick(Tree(), Qt::Key_Return);
    EXPECT_TRUE(WaitForView(1, Folder("elsewhere")));
    ASSERT_EQ(Core().VisibleItems.size(), 1u);
    EXPECT_EQ(Core().VisibleItems[0]->Name, QStringLiteral("x.png"));
}

// A start folder deeper than a path the tree asks its model for whole: the tree walks to it a
// level at a time and selects it, with every level above it expanded, and the grid shows its
// picture.
class FolderTreeDeepStart : public AssembledProgram {};

TEST_F(FolderTreeDeepStart, TheTreeSelectsAFolderAHundredLevelsDown)
{
    QString Rel = QStringLiteral("deep");
    for (int I = 0; I < 100; ++I)
        Rel += QStringLiteral("/d");
    WritePicture(Rel.toUtf8().constData(), QStringLiteral("x.png"), {64, 48}, 3);
    const QString Deep = Tmp.filePath(Rel);
    ASSERT_TRUE(Start(Deep + '/', 1));
    EXPECT_EQ(Core().VisibleItems[0]->Name, QStringLiteral("x.png"));
    QTreeView* Tree = Main().FolderTree();
    auto* Model = static_cast<QFileSystemModel*>(Tree->model());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Model->filePath(Tree->currentIndex()) == Deep; }, 20000))
        << Model->filePath(Tree->currentIndex()).toStdString();
    int Levels = 0;
    int Collapsed = 0;
    for (QModelIndex I = Tree->currentIndex().parent(); I.isValid(); I = I.parent()) {
        ++Levels;
        Collapsed += !Tree->isExpanded(I);
    }
    EXPECT_GT(Levels, 100);
    EXPECT_EQ(Collapsed, 0);
}
