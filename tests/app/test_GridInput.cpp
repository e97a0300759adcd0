// The grid's input in the assembled program: the thumbnail menu on a right click with its entries'
// states, a click on the rating square or the tag box, the window's own keys, "Show all files",
// and dragging the selection (out as file URLs, back onto the grid to reorder it) with drag
// events delivered by the test.
#include "AssembledProgram.h"
#include "vdCoreTestHooks.h"
#include "CategoryPanel.h"
#include "CategoryTreeModel.h"
#include "CategoryTreeView.h"
#include "Forms.h"
#include "GridDragDrop.h"
#include "GridTouch.h"
#include "Seams.h"
#include "TApplication.h"
#include "TFakeDesktop.h"
#include "TFakePrompter.h"
#include "TPaintBox32.h"
#include "vdImageItem.h"
#include "vdThumbPainter.h"
#include "vdVireldo.h"

#include <QAction>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointingDevice>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

constexpr int Count = 6;

class GridInput : public AssembledProgram {
protected:
    void SetUp() override
    {
        AssembledProgram::SetUp();
        // Names in the order of the letters: the filename sort shows a..f.
        WritePictures("pics", Count, "png", {160, 120}, 0, {}, Lettered);
        // Wide enough for the name filter at the toolbar's end.
        WindowSize = {1400, 900};
        UseFakeDesktop();
    }

    QString Pics() const { return Folder("pics"); }

    // The forms on the pictures, shown, after the first scan has listed every image in more than
    // one column.
    bool Start(bool Gestures = false)
    {
        if (Gestures) {
            WriteFile("data/Vireldo.ini", "[Tablet]\nGestures=1\n");
            if (HasFailure())
                return false;
        }
        return AssembledProgram::Start(Pics(), Count) &&
               QTest::qWaitFor([&] { return Core().Grid().Layout().Columns() > 1; }, ScanTimeoutMs);
    }

    // No dialog ever waits for a user here.
    void BeforeShow(TFMain& M) override
    {
        M.Hooks.RunModal = [](QDialog&) { return 0; };
    }

    TPaintBox32* Grid() { return Forms.FMain->ThumbsBox(); }
    QAction* Action(const char* Name) { return Main().findChild<QAction*>(QLatin1String(Name)); }

    // The names of the visible images in display order.
    QString Order()
    {
        QString S;
        for (const TImageItem* Item : Core().VisibleItems)
            S += Item->Name.left(1);
        return S;
    }

    // The first point of the Index-th cell whose hit part is Part.
    std::optional<QPoint> PointOn(int Index, uint8_t Part)
    {
        TVireldo& C = Core();
        const TImageItem* Item = C.VisibleItems[size_t(Index)];
        for (int Y = 0; Y < Grid()->height(); ++Y)
            for (int X = 0; X < Grid()->width(); ++X)
                if (C.Grid().CellIndexAt(X, Y) == Index && C.Grid().HitPart(Item, X, Y, true) == Part)
                    return QPoint(X, Y);
        return std::nullopt;
    }

    // A point of the grid where no image is.
    std::optional<QPoint> EmptyPoint()
    {
        for (int Y = Grid()->height() - 1; Y >= 0; Y -= 4)
            for (int X = Grid()->width() - 1; X >= 0; X -= 4)
                if (Core().Grid().CellIndexAt(X, Y) < 0)
                    return QPoint(X, Y);
        return std::nullopt;
    }

    // A point in the left half of the Index-th cell: a drop there lands before that image.
    QPoint Before(int Index)
    {
        TVireldo& C = Core();
        const int Column = Index % C.Grid().Layout().Columns();
        const int Row = Index / C.Grid().Layout().Columns() - C.Grid().TopRow();
        return QPoint(Column * C.Grid().Layout().CellWidth() + C.Grid().Layout().CellWidth() / 4,
                      Row * C.Grid().Layout().CellHeight() + C.Grid().Layout().CellHeight() / 2);
    }

    // Presses the left button on the image of cell Index and moves past the drag distance: the
    // drag starts and runs through GridDrag's ExecDrag.
    void DragFrom(int Index)
    {
        const std::optional<QPoint> P = PointOn(Index, hpImage);
        ASSERT_TRUE(P);
        QTest::mousePress(Grid(), Qt::LeftButton, Qt::NoModifier, *P);
        ASSERT_TRUE(Main().GridDrag()->Armed());
        const QPoint To = *P + QPoint(40, 0);
        QMouseEvent Move(QEvent::MouseMove, To, Grid()->mapToGlobal(To), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Grid(), &Move);
    }

    // Delivers a drag event of Type at Pos to the grid; True when the grid took it.
    bool SendDrag(QEvent::Type Type, const QMimeData* Data, QPoint Pos)
    {
        const Qt::DropActions Actions = Qt::CopyAction | Qt::MoveAction;
        if (Type == QEvent::DragLeave) {
            QDragLeaveEvent Leave;
            QApplication::sendEvent(Grid(), &Leave);
            return true;
        }
        if (Type == QEvent::DragEnter) {
            QDragEnterEvent E(Pos, Actions, Data, Qt::LeftButton, Qt::NoModifier);
            E.ignore();
            QApplication::sendEvent(Grid(), &E);
            return E.isAccepted();
        }
        if (Type == QEvent::DragMove) {
            QDragMoveEvent E(Pos, Actions, Data, Qt::LeftButton, Qt::NoModifier);
            E.ignore();
            QApplication::sendEvent(Grid(), &E);
            return E.isAccepted() && E.dropAction() == Qt::MoveAction;
        }
        QDropEvent E(QPointF(Pos), Actions, Data, Qt::LeftButton, Qt::NoModifier);
        E.ignore();
        QApplication::sendEvent(Grid(), &E);
        return E.isAccepted();
    }

};

// ---------------------------------------------------------------- the thumbnail menu

TEST_F(GridInput, RightClickOpensTheMenuOnTheSelectionWithItsEntriesEnabledAsTheyWork)
{
    ASSERT_TRUE(Start());
    TVireldo& C = Core();
    QMenu* Popup = Main().Menu(QStringLiteral("popupList"));
    ASSERT_NE(Popup, nullptr);

    // On empty space below the images: nothing selected, no menu.
    const std::optional<QPoint> Empty = EmptyPoint();
    ASSERT_TRUE(Empty);
    QTest::mouseClick(Grid(), Qt::RightButton, Qt::NoModifier, *Empty);
    EXPECT_TRUE(C.Selection().Items().empty());
    EXPECT_FALSE(Popup->isVisible());

    // On an image: it alone is selected and the menu opens.
    const std::optional<QPoint> OnTwo = PointOn(2, hpImage);
    ASSERT_TRUE(OnTwo);
    QTest::mouseClick(Grid(), Qt::RightButton, Qt::NoModifier, *OnTwo);
    ASSERT_EQ(C.Selection().Items().size(), 1u);
    EXPECT_EQ(C.Selection().Focused(), C.VisibleItems[2]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Popup->isVisible(); }, 10000));
    Popup->hide();

    struct TCase {
        const char* Name;
        bool WithOne;
        bool WithTwo;
    };
    // Entries a selection of one and of two images offer (Browse containing folder only for one).
    const TCase Cases[] = {
        {"actBrowseToContaining", true, false},
        {"actFileExplore", true, true},
        {"actSetWallpaper", true, true},
        {"actFileCopy", true, true},
        {"actFileMove", true, true},
        {"actFileRename", true, true},
        {"actFileDelete", true, true},
        {"actFileProperties", true, true},
        {"actClearRatingColor", true, true},
        {"actRating3", true, true},
        {"actColor2", true, true},
        {"actCatImgCopy", true, true},
        {"actTagsClear", true, true},
        {"actTagsShowBox", true, true},
        {"RecreateThumbnail1", true, true},
    };
    for (const TCase& T : Cases)
        EXPECT_EQ(Action(T.Name)->isEnabled(), T.WithOne) << T.Name << " with one selected";

    // A right click on an image of the selection keeps the whole selection for the menu.
    QTest::mouseClick(Grid(), Qt::LeftButton, Qt::ShiftModifier, *PointOn(3, hpImage));
    ASSERT_EQ(C.Selection().Items().size(), 2u);
    QTest::mouseClick(Grid(), Qt::RightButton, Qt::NoModifier, *PointOn(3, hpImage));
    EXPECT_EQ(C.Selection().Items().size(), 2u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Popup->isVisible(); }, 10000));
    Popup->hide();
    for (const TCase& T : Cases)
        EXPECT_EQ(Action(T.Name)->isEnabled(), T.WithTwo) << T.Name << " with two selected";
}

TEST_F(GridInput, MenuEntriesThatStandForOtherCommandsRunThem)
{
    ASSERT_TRUE(Start());
    Core().Selection().SelectIndex(1, true, false);
    QMenu* Popup = Main().Menu(QStringLiteral("popupList"));

    // The entry of each submenu whose caption is given, by caption.
    auto Entry = [&](const QString& Submenu, const QString& Caption) -> QAction* {
        for (QAction* Sub : Popup->actions())
            if (Sub->menu() && Sub->text() == Submenu)
                for (QAction* A : Sub->menu()->actions())
                    if (A->text() == Caption)
                        return A;
        return nullptr;
    };
    struct TCase {
        const char* Submenu;
        const char* Caption;
        const char* Runs;
    };
    const TCase Cases[] = {
        {"Copy to", "Browse...", "actFileCopy"},       {"Move to", "Browse...", "actFileMove"},
        {"Rename", "Rename...", "actFileRename"},      {"Rating && Color", "Rating 4", "actRating4"},
        {"Tag", "Show tagged files", "actTagsFilter"},
    };
    for (const TCase& T : Cases) {
        QAction* A = Entry(QLatin1String(T.Submenu), QLatin1String(T.Caption));
        ASSERT_NE(A, nullptr) << T.Submenu << " / " << T.Caption;
        ASSERT_TRUE(A->isEnabled()) << T.Caption;
        QSignalSpy Ran(Action(T.Runs), &QAction::triggered);
        A->trigger();
        EXPECT_EQ(Ran.count(), 1) << T.Submenu << " / " << T.Caption << " runs " << T.Runs;
        // Whatever a command asked was answered with Cancel; the next one starts afresh.
        Main().Menu(QStringLiteral("popupList"))->hide();
    }
}

// ---------------------------------------------------------------- rating square and tag box

TEST_F(GridInput, ClickOnTheRatingSquareOpensTheRatingMenuForThatImage)
{
    ASSERT_TRUE(Start());
    TVireldo& C = Core();
    const std::optional<QPoint> Square = PointOn(4, hpRating);
    ASSERT_TRUE(Square);
    QMenu* Menu = Main().Menu(QStringLiteral("RatingsColorMenu"));
    QTest::mouseClick(Grid(), Qt::LeftButton, Qt::NoModifier, *Square);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Menu->isVisible(); }, 10000));
    // The click selected the image, and the square's part is done with.
    ASSERT_EQ(C.Selection().Items().size(), 1u);
    EXPECT_EQ(C.Selection().Items().front(), C.VisibleItems[4]);
    EXPECT_EQ(C.Selection().HoverPart(), hpNone);
    // An entry of the menu rates the image.
    QAction* Three = nullptr;
    for (QAction* A : Menu->actions())
        if (A->text() == QStringLiteral("Rating 3"))
            Three = A;
    ASSERT_NE(Three, nullptr);
    Three->trigger();
    Menu->hide();
    EXPECT_EQ(C.VisibleItems[4]->Rating, 3);
    EXPECT_EQ(C.VisibleItems[3]->Rating, 0);
}

TEST_F(GridInput, ClickOnTheTagBoxTagsThatImageAndLeavesTheSelectionAlone)
{
    ASSERT_TRUE(Start());
    TVireldo& C = Core();
    Action("actTagsShowBox")->trigger();
    ASSERT_TRUE(C.Grid().ShowMarkBoxes());
    C.Grid().Redraw();
    C.Selection().SelectIndex(0, true, false);
    const std::optional<QPoint> Box = PointOn(3, hpTagBox);
    ASSERT_TRUE(Box);
    const TImageItem* Three = C.VisibleItems[3];

    // Hovering the box shows the hand; the image itself the arrow.
    QTest::mouseMove(Grid(), *Box);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Grid()->cursor().shape() == Qt::PointingHandCursor; }, 10000));
    QTest::mouseMove(Grid(), *PointOn(3, hpImage));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Grid()->cursor().shape() == Qt::ArrowCursor; }, 10000));

    QTest::mouseClick(Grid(), Qt::LeftButton, Qt::NoModifier, *Box);
    EXPECT_TRUE(Three->Tagged);
    ASSERT_EQ(C.Selection().Items().size(), 1u);
    EXPECT_EQ(C.Selection().Items().front(), C.VisibleItems[0]);
    EXPECT_EQ(C.Selection().Focused(), C.VisibleItems[0]);
    // A second click takes the tag off again.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(Grid(), Qt::LeftButton, Qt::NoModifier, *Box);
    EXPECT_FALSE(Three->Tagged);
    EXPECT_EQ(C.Selection().Focused(), C.VisibleItems[0]);
}

// ---------------------------------------------------------------- keys

TEST_F(GridInput, FunctionKeysMoveTheKeyboardFocusBetweenThePanes)
{
    ASSERT_TRUE(Start());
    TFMain& M = Main();
    TVireldo& C = Core();
    M.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&M));
    C.Selection().SelectIndex(1, true, false);
    // The category trees take keys only with a selection.
    auto Press = [&](int Key, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
        QWidget* Focus = M.focusWidget() ? M.focusWidget() : &M;
        QTest::keyClick(Focus, Qt::Key(Key), Mods);
    };
    QTreeView* SearchTree = M.CategoryPanel() ? M.findChild<QTreeView*>(QStringLiteral("CategoryFilterTree")) : nullptr;
    QTreeView* CategoryTree = M.findChild<QTreeView*>(QStringLiteral("CategoryTree"));
    ASSERT_NE(SearchTree, nullptr);
    ASSERT_NE(CategoryTree, nullptr);

    struct TCase {
        int Key;
        Qt::KeyboardModifiers Mods;
        QWidget* Gets;
        int Tab; // the right-hand tab after the key, -1 any
    };
    const TCase Cases[] = {
        {Qt::Key_F7, Qt::NoModifier, M.FolderTree(), -1},   {Qt::Key_F5, Qt::NoModifier, Grid(), -1},
        {Qt::Key_F6, Qt::NoModifier, M.LocationEdit(), -1}, {Qt::Key_F9, Qt::NoModifier, SearchTree, 1},
        {Qt::Key_F8, Qt::NoModifier, CategoryTree, 0},      {Qt::Key_F, Qt::ControlModifier, SearchTree, 1},
        {Qt::Key_F5, Qt::NoModifier, Grid(), -1},           {Qt::Key_F, Qt::NoModifier, M.FilterEdit(), -1},
    };
    for (const TCase& T : Cases) {
        Press(T.Key, T.Mods);
        EXPECT_EQ(M.focusWidget(), T.Gets) << "key " << std::hex << T.Key;
        if (T.Tab >= 0) {
            EXPECT_EQ(M.RightTabs()->currentIndex(), T.Tab) << "key " << std::hex << T.Key;
        }
    }
    // In an edit an F is typed, not taken.
    ASSERT_EQ(M.focusWidget(), M.FilterEdit());
    Press(Qt::Key_F);
    EXPECT_EQ(M.FilterEdit()->text(), QStringLiteral("f"));
    EXPECT_EQ(M.focusWidget(), M.FilterEdit());
}

// Keyboard only: from the search tree Shift+Tab reaches the name edit above it, and Tab leads
// back into the tree.
TEST_F(GridInput, ShiftTabFromTheSearchTreeReachesTheSearchEdit)
{
    ASSERT_TRUE(Start());
    TFMain& M = Main();
    M.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&M));
    Core().Selection().SelectIndex(1, true, false);
    QTreeView* SearchTree = M.findChild<QTreeView*>(QStringLiteral("CategoryFilterTree"));
    auto* Edit = M.findChild<QLineEdit*>(QStringLiteral("eCatSearch"));
    ASSERT_NE(SearchTree, nullptr);
    ASSERT_NE(Edit, nullptr);
    QTest::keyClick(M.focusWidget() ? M.focusWidget() : &M, Qt::Key_F9);
    ASSERT_EQ(M.focusWidget(), SearchTree);
    QTest::keyClick(SearchTree, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(M.focusWidget(), Edit);
    QTest::keyClick(Edit, Qt::Key_Tab);
    EXPECT_EQ(M.focusWidget(), SearchTree);
}

TEST_F(GridInput, F5FocusesTheFirstImageOnlyWhenNoneIsFocused)
{
    ASSERT_TRUE(Start());
    TFMain& M = Main();
    TVireldo& C = Core();
    M.FolderTree()->setFocus();
    C.Selection().SelectNone();
    QTest::keyClick(M.focusWidget(), Qt::Key_F5);
    EXPECT_EQ(M.focusWidget(), Grid());
    EXPECT_EQ(C.Selection().FocusIndex(), 0);
    C.Selection().SelectIndex(3, true, false);
    M.FolderTree()->setFocus();
    QTest::keyClick(M.focusWidget(), Qt::Key_F5);
    EXPECT_EQ(M.focusWidget(), Grid());
    EXPECT_EQ(C.Selection().FocusIndex(), 3);
}

TEST_F(GridInput, F6EmptiesThePlaceholderOrWithShiftAnyPath)
{
    ASSERT_TRUE(Start());
    TFMain& M = Main();
    struct TCase {
        const char* Text;
        Qt::KeyboardModifiers Mods;
        const char* After;
    };
    const TCase Cases[] = {
        {"<Database>", Qt::NoModifier, ""},
        {"/some/folder", Qt::NoModifier, "/some/folder"},
        {"/some/folder", Qt::ShiftModifier, ""},
    };
    for (const TCase& T : Cases) {
        M.LocationEdit()->setText(QLatin1String(T.Text));
        Grid()->setFocus();
        QTest::keyClick(Grid(), Qt::Key_F6, T.Mods);
        EXPECT_EQ(M.focusWidget(), M.LocationEdit()) << T.Text;
        EXPECT_EQ(M.LocationEdit()->text(), QLatin1String(T.After)) << T.Text;
    }
    // With the focus in the box already (a path that does not exist was just refused), F6 still
    // lets the next path replace the old one instead of being typed behind it.
    M.LocationEdit()->setText(QStringLiteral("/no/such/folder"));
    M.LocationEdit()->setFocus();
    M.LocationEdit()->deselect();
    M.LocationEdit()->end(false);
    QTest::keyClick(M.LocationEdit(), Qt::Key_F6);
    QTest::keyClicks(M.LocationEdit(), QStringLiteral("/tmp"));
    EXPECT_EQ(M.LocationEdit()->text(), QStringLiteral("/tmp"));
}

TEST_F(GridInput, ShiftEnterRunsEditFromAnyPaneOfTheWindow)
{
    ASSERT_TRUE(Start());
    TFMain& M = Main();
    Core().Selection().SelectIndex(2, true, false);
    QAction* Edit = Action("actFileEdit");
    ASSERT_TRUE(Edit->isEnabled());
    QSignalSpy Ran(Edit, &QAction::triggered);
    for (QWidget* W : {static_cast<QWidget*>(Grid()), static_cast<QWidget*>(M.FolderTree())}) {
        W->setFocus();
        QTest::keyClick(W, Qt::Key_Return, Qt::ShiftModifier);
        // The editor is shown over the hidden window; closing it gives the window back.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Forms.FEditor.Editor && Forms.FEditor.Editor->isVisible(); }, 10000));
        Forms.FEditor.Editor->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return M.isVisible(); }, 10000));
    }
    EXPECT_EQ(Ran.count(), 2);
}

TEST_F(GridInput, EnterAndSpaceOverTheCategoryTreeActOnTheNodeUnderThePointer)
{
    ASSERT_TRUE(Start());
    TFMain& M = Main();
    TVireldo& C = Core();
    TCategoryPanel* Panel = M.CategoryPanel();
    ASSERT_NE(Panel, nullptr);
    TCategoryTreeView* Tree = Panel->CategoryTree();
    auto TagNamed = [&](const QString& Label) {
        for (const auto& Category : C.Tags())
            if (Category->Label == Label)
                return Category->TagID;
        return 0;
    };
    Prompter.InputAnswers = {QStringLiteral("Fruit")};
    M.actCatNewCategory->trigger();
    const int Fruit = TagNamed(QStringLiteral("Fruit"));
    ASSERT_GT(Fruit, 0);
    Panel->SelectNode(Tree, Panel->CategoryModel()->IndexOfTag(Fruit));
    Prompter.InputAnswers = {QStringLiteral("Red")};
    M.actCatNewSubCategory->trigger();
    const int Red = TagNamed(QStringLiteral("Red"));
    ASSERT_GT(Red, 0);
    Tree->collapseAll();
    M.RightTabs()->setCurrentIndex(0);
    C.Selection().SelectIndex(2, true, false);
    Grid()->setFocus();
    ASSERT_TRUE(Tree->isEnabled());

    // The pointer rests on a node while the grid has the keyboard.
    auto Hover = [&](int TagID) {
        const QModelIndex Node = Panel->CategoryModel()->IndexOfTag(TagID);
        const QPoint At = Tree->visualRect(Node).center();
        QMouseEvent Move(QEvent::MouseMove, At, Tree->viewport()->mapToGlobal(At), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(Tree->viewport(), &Move);
        return Node;
    };
    auto Tags = [&] {
        const TImageItem* Item = C.VisibleItems[2];
        std::vector<int> Ids = Item->Categories ? *Item->Categories : std::vector<int>();
        std::sort(Ids.begin(), Ids.end());
        return Ids;
    };
    QModelIndex FruitNode = Hover(Fruit);
    ASSERT_EQ(Tree->HotNode(), FruitNode);
    // Enter opens and closes the node; Space opens a closed node with children.
    QTest::keyClick(Grid(), Qt::Key_Return);
    EXPECT_TRUE(Tree->isExpanded(FruitNode));
    EXPECT_FALSE(Forms.FViewer && Forms.FViewer->isVisible()) << "Enter went to the tree, not the viewer";
    QTest::keyClick(Grid(), Qt::Key_Return);
    EXPECT_FALSE(Tree->isExpanded(FruitNode));
    QTest::keyClick(Grid(), Qt::Key_Space);
    EXPECT_TRUE(Tree->isExpanded(FruitNode));
    EXPECT_TRUE(Tags().empty());
    // Space on a node without children gives the selection its category, and takes it back.
    Hover(Red);
    QTest::keyClick(Grid(), Qt::Key_Space);
    EXPECT_EQ(Tags(), (std::vector<int>{Fruit, Red}));
    EXPECT_FALSE(C.VisibleItems[2]->Tagged) << "the grid's Space did not run";
    QTest::keyClick(Grid(), Qt::Key_Space);
    EXPECT_EQ(Tags(), (std::vector<int>{Fruit}));
    EXPECT_EQ(M.focusWidget(), Grid());

    // With the pointer away from the tree, Space tags the grid's selection again.
    QEvent Leave(QEvent::Leave);
    QApplication::sendEvent(Tree, &Leave);
    ASSERT_FALSE(Tree->HotNode().isValid());
    QTest::keyClick(Grid(), Qt::Key_Space);
    EXPECT_TRUE(C.VisibleItems[2]->Tagged);
}

// ---------------------------------------------------------------- show all files

TEST_F(GridInput, ShowAllFilesBringsBackEveryImageInTheSortOrder)
{
    ASSERT_TRUE(Start());
    TVireldo& C = Core();
    QAction* ShowAll = Action("ShowAllFiles1");
    ASSERT_TRUE(ShowAll->isEnabled());
    // Descending: the opposite of the order the images were listed in.
    Action("tbSort_Descending")->trigger();
    ASSERT_EQ(Order(), QStringLiteral("fedcba"));

    TCoreTestHooks(C).Writable(C.VisibleItems[1])->Tagged = true; // e
    Action("actTagsFilter")->trigger();
    EXPECT_EQ(Order(), QStringLiteral("e"));
    C.Selection().SelectIndex(0, true, false);
    ShowAll->trigger();
    EXPECT_EQ(Order(), QStringLiteral("fedcba"));
    // The selection and the focus stay with their image.
    ASSERT_EQ(C.Selection().Items().size(), 1u);
    EXPECT_EQ(C.Selection().Focused()->Name, QStringLiteral("e.png"));
    EXPECT_EQ(C.Selection().FocusIndex(), 1);

    // Also after the name filter, whose text goes with it; Ctrl+Alt+A from the grid.
    Main().FilterEdit()->setText(QStringLiteral("c"));
    EXPECT_EQ(Order(), QStringLiteral("c"));
    Main().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
    Grid()->setFocus();
    QTest::keyClick(Grid(), Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(Order(), QStringLiteral("fedcba"));
    EXPECT_TRUE(Main().FilterEdit()->text().isEmpty());
}

// ---------------------------------------------------------------- touch

TEST_F(GridInput, TouchPansTapsOpensTheViewerAndMovesTheSelection)
{
    ASSERT_TRUE(Start(true));
    TFMain& M = Main();
    TVireldo& C = Core();
    static QPointingDevice* Screen = QTest::createTouchDevice();

    // A tap selects like a click.
    const std::optional<QPoint> OnB = PointOn(1, hpImage);
    ASSERT_TRUE(OnB);
    QTest::touchEvent(Grid(), Screen).press(0, *OnB);
    QTest::touchEvent(Grid(), Screen).release(0, *OnB);
    ASSERT_EQ(C.Selection().Items().size(), 1u);
    EXPECT_EQ(C.Selection().Focused(), C.VisibleItems[1]);

    // Two fingers tapping together open the viewer on it.
    QTest::touchEvent(Grid(), Screen).press(0, *OnB).press(1, *OnB + QPoint(20, 0));
    QTest::touchEvent(Grid(), Screen).release(0, *OnB).release(1, *OnB + QPoint(20, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Forms.FViewer && Forms.FViewer->isVisible(); }, 10000));
    Forms.FViewer->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !C.ViewerMode; }, 10000));

    // A finger held on b while another taps: b follows the held finger and drops before e.
    QTest::touchEvent(Grid(), Screen).press(0, *OnB);
    QTest::qWait(TGridTouch::HoldMs + 100);
    QTest::touchEvent(Grid(), Screen).move(0, *OnB).press(1, *OnB + QPoint(30, 0));
    QTest::touchEvent(Grid(), Screen).move(0, *OnB).release(1, *OnB + QPoint(30, 0));
    EXPECT_TRUE(C.Grid().Reordering());
    QTest::touchEvent(Grid(), Screen).move(0, Before(4));
    EXPECT_EQ(C.Grid().DropIndex(), 4);
    QTest::touchEvent(Grid(), Screen).release(0, Before(4));
    EXPECT_FALSE(C.Grid().Reordering());
    EXPECT_EQ(Order(), QStringLiteral("acdbef"));

    // Small enough for a row to scroll: one finger up by more than a step scrolls a row down;
    // a finger's short way is no step, and no tap either.
    M.resize(700, 500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return M.Scrollbar()->maximum() >= 1; }, 10000));
    C.Selection().SelectNone();
    const QPoint Middle(Grid()->width() / 2, Grid()->height() / 2);
    QTest::touchEvent(Grid(), Screen).press(0, Middle);
    QTest::touchEvent(Grid(), Screen).move(0, Middle - QPoint(0, 30));
    EXPECT_EQ(M.Scrollbar()->value(), 0);
    QTest::touchEvent(Grid(), Screen).move(0, Middle - QPoint(0, 60));
    EXPECT_EQ(M.Scrollbar()->value(), 1);
    EXPECT_EQ(C.Grid().TopRow(), 1);
    QTest::touchEvent(Grid(), Screen).release(0, Middle - QPoint(0, 60));
    EXPECT_TRUE(C.Selection().Items().empty()) << "a pan is no tap";
    QTest::touchEvent(Grid(), Screen).press(0, Middle);
    QTest::touchEvent(Grid(), Screen).move(0, Middle + QPoint(0, 55));
    QTest::touchEvent(Grid(), Screen).release(0, Middle + QPoint(0, 55));
    EXPECT_EQ(M.Scrollbar()->value(), 0);
}

// ---------------------------------------------------------------- dragging

TEST_F(GridInput, DraggingOutCarriesTheSelectedFilesAsUrlsInSelectionOrder)
{
    ASSERT_TRUE(Start());
    TVireldo& C = Core();
    C.Selection().SelectIndex(1, true, false);
    QTest::mouseClick(Grid(), Qt::LeftButton, Qt::ControlModifier, *PointOn(4, hpImage));
    ASSERT_EQ(C.Selection().Items().size(), 2u);

    QList<QUrl> Carried;
    Qt::DropActions Offered;
    bool ReorderingDuringDrag = false;
    Main().GridDrag()->ExecDrag = [&](QDrag& Drag) {
        Carried = Drag.mimeData()->urls();
        EXPECT_TRUE(Drag.mimeData()->hasFormat(QStringLiteral("text/uri-list")));
        Offered = Drag.supportedActions();
        ReorderingDuringDrag = C.Grid().Reordering();
        // Another program took a copy.
        return Qt::CopyAction;
    };
    DragFrom(4);
    EXPECT_EQ(Carried, (QList<QUrl>{QUrl::fromLocalFile(Pics() + QStringLiteral("b.png")),
                                    QUrl::fromLocalFile(Pics() + QStringLiteral("e.png"))}));
    EXPECT_TRUE(ReorderingDuringDrag);
    EXPECT_FALSE(C.Grid().Reordering());
    EXPECT_EQ(Order(), QStringLiteral("abcdef"));
    // The files are where they were.
    for (const QUrl& U : Carried)
        EXPECT_TRUE(QFileInfo::exists(U.toLocalFile()));
}

TEST_F(GridInput, DroppingTheSelectionOntoTheGridReordersIt)
{
    ASSERT_TRUE(Start());
    TVireldo& C = Core();
    struct TCase {
        int First, Last; // the selected range
        int Before;      // dropped in front of this image
        bool Allowed;
        const char* Order;
    };
    const TCase Cases[] = {
        {0, 1, 4, true, "cdabef"},  // a b before e
        {3, 4, 1, true, "adebcf"},  // d e before b
        {0, 1, 2, false, "abcdef"}, // right after itself
        {2, 3, 3, false, "abcdef"}, // onto its own place
    };
    for (const TCase& T : Cases) {
        // Back to the names' order for each case.
        Action("tbSort_Filename")->trigger();
        ASSERT_EQ(Order(), QStringLiteral("abcdef"));
        C.Selection().SelectIndex(T.First, true, false);
        QTest::mouseClick(Grid(), Qt::LeftButton, Qt::ShiftModifier, *PointOn(T.Last, hpImage));
        ASSERT_EQ(C.Selection().Items().size(), size_t(T.Last - T.First + 1));

        bool Entered = false, Moved = false, Dropped = false;
        Main().GridDrag()->ExecDrag = [&](QDrag& Drag) {
            const QMimeData* Data = Drag.mimeData();
            Entered = SendDrag(QEvent::DragEnter, Data, Before(T.Before));
            Moved = SendDrag(QEvent::DragMove, Data, Before(T.Before));
            Dropped = SendDrag(QEvent::Drop, Data, Before(T.Before));
            return Dropped ? Qt::MoveAction : Qt::IgnoreAction;
        };
        DragFrom(T.First);
        EXPECT_TRUE(Entered) << T.Order;
        EXPECT_EQ(Moved, T.Allowed) << T.Order;
        EXPECT_EQ(Dropped, T.Allowed) << T.Order;
        EXPECT_EQ(Order(), QLatin1String(T.Order));
        EXPECT_FALSE(C.Grid().Reordering());
        EXPECT_EQ(C.Grid().DropIndex(), -1);
        if (T.Allowed) {
            EXPECT_EQ(C.Selection().Focused(), C.Selection().Items().front());
        }
    }
}

TEST_F(GridInput, ADragThatLeavesOrIsGivenUpOverTheGridMovesNothing)
{
    ASSERT_TRUE(Start());
    TVireldo& C = Core();
    C.Selection().SelectIndex(0, true, false);
    struct TCase {
        const char* Name;
        bool Leave;
    };
    for (const TCase T : {TCase{"left the grid", true}, TCase{"given up over the grid", false}}) {
        int MarkerDuringDrag = -1;
        Main().GridDrag()->ExecDrag = [&](QDrag& Drag) {
            const QMimeData* Data = Drag.mimeData();
            SendDrag(QEvent::DragEnter, Data, Before(3));
            EXPECT_TRUE(SendDrag(QEvent::DragMove, Data, Before(3)));
            MarkerDuringDrag = C.Grid().DropIndex();
            if (T.Leave) {
                SendDrag(QEvent::DragLeave, Data, QPoint());
                EXPECT_EQ(C.Grid().DropIndex(), -1) << T.Name;
            }
            // Escape, or a drop nobody took.
            return Qt::IgnoreAction;
        };
        DragFrom(0);
        EXPECT_EQ(MarkerDuringDrag, 3) << T.Name;
        EXPECT_EQ(Order(), QStringLiteral("abcdef")) << T.Name;
        EXPECT_FALSE(C.Grid().Reordering()) << T.Name;
        // The application forgets the grid as the drag's target, as the end of a real drag does.
        SendDrag(QEvent::DragLeave, nullptr, QPoint());
    }
}

TEST_F(GridInput, DragsOfOtherProgramsAreRefusedByTheGrid)
{
    ASSERT_TRUE(Start());
    TVireldo& C = Core();
    C.Selection().SelectIndex(0, true, false);
    QMimeData Data;
    Data.setUrls({QUrl::fromLocalFile(Tmp.path() + QStringLiteral("/elsewhere.png"))});
    // Refused on entering, the drag never gets to move or drop here.
    EXPECT_FALSE(SendDrag(QEvent::DragEnter, &Data, Before(3)));
    EXPECT_FALSE(SendDrag(QEvent::Drop, &Data, Before(3)));
    EXPECT_EQ(Order(), QStringLiteral("abcdef"));
    EXPECT_EQ(C.VisibleItems.size(), size_t(Count));
}

TEST_F(GridInput, ReorderingACustomOrderSavesItsOrderFile)
{
    ASSERT_TRUE(Start());
    TVireldo& C = Core();
    Action("tbSort_Custom_fssort")->trigger();
    if (!Action("tbSortAutoSave")->isChecked())
        Action("tbSortAutoSave")->trigger();
    ASSERT_TRUE(C.Viewer.AutoSaveOrder);
    const QString Before0 = Order();
    C.Selection().SelectIndex(5, true, false);
    Main().GridDrag()->ExecDrag = [&](QDrag& Drag) {
        SendDrag(QEvent::DragEnter, Drag.mimeData(), Before(0));
        SendDrag(QEvent::DragMove, Drag.mimeData(), Before(0));
        return SendDrag(QEvent::Drop, Drag.mimeData(), Before(0)) ? Qt::MoveAction : Qt::IgnoreAction;
    };
    DragFrom(5);
    const QString After = Order();
    EXPECT_EQ(After, Before0.right(1) + Before0.left(5));
    // The folder's order file lists the new order.
    QFile File(Pics() + QStringLiteral("fssort.ini"));
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const QString Text = QString::fromUtf8(File.readAll());
    int Last = -1;
    for (const TImageItem* Item : C.VisibleItems) {
        const int At = Text.indexOf(Item->Name);
        EXPECT_GT(At, Last) << Item->Name.toStdString();
        Last = At;
    }
}

} // namespace
