// Where dialogs open: centred on their parent, with the whole frame (title bar included) on the
// parent's screen, also when the parent lies at a screen edge or partly off it; and which window a
// message box belongs to.
#include "TestApplication.h"
#include "DialogPlacement.h"
#include "TQtPrompter.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A 300x200 window shown at At, once the window system shows it.
bool ShowWindowAt(QWidget& Window, QPoint At)
{
    Window.resize(300, 200);
    Window.move(At);
    Window.show();
    return QTest::qWaitForWindowExposed(&Window);
}

// The dialog's whole frame lies in Avail and it kept the size it was given.
void ExpectWholeOnScreen(const QDialog& Dialog, const QRect& Avail)
{
    const QRect Frame = Dialog.frameGeometry();
    EXPECT_TRUE(Avail.contains(Frame)) << Frame.x() << "," << Frame.y() << " " << Frame.width() << "x"
                                       << Frame.height();
    EXPECT_EQ(Dialog.size(), QSize(360, 260));
}

} // namespace

TEST(DialogPlacement, TheFrameIsCentredOnTheOwnerAndKeptInTheWorkArea)
{
    const QRect Avail(0, 30, 1600, 970);
    struct TCase {
        const char* Name;
        QSize Frame;
        QRect Owner;
        QRect Expected;
    } Cases[] = {
        {"room all round", {400, 300}, {400, 230, 800, 600}, {600, 380, 400, 300}},
        {"owner at the top-right corner", {400, 300}, {1400, -40, 400, 200}, {1200, 30, 400, 300}},
        {"owner at the bottom-left, partly off", {400, 300}, {-300, 900, 400, 400}, {0, 700, 400, 300}},
        {"larger than the screen", {2000, 1200}, {400, 230, 800, 600}, {0, 30, 1600, 970}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(CentredFrame(C.Frame, C.Owner, Avail), C.Expected);
    }
}

// Real windows: a parent moved to each corner of the screen, its dialog shown.
TEST(DialogPlacement, ADialogOfAParentAtAScreenEdgeOpensWhollyOnScreen)
{
    TestApp();
    const QRect Avail = QGuiApplication::primaryScreen()->availableGeometry();
    struct TCase {
        const char* Name;
        QPoint ParentAt;
    } Cases[] = {
        {"top-right", {Avail.right() - 150, Avail.top() - 20}},
        {"top-left", {Avail.left() - 100, Avail.top()}},
        {"bottom-right", {Avail.right() - 100, Avail.bottom() - 60}},
        {"middle", {Avail.center().x() - 150, Avail.center().y() - 100}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        QWidget Parent;
        ASSERT_TRUE(ShowWindowAt(Parent, C.ParentAt));
        QDialog Dialog(&Parent);
        Dialog.resize(360, 260);
        KeepOverParent(Dialog);
        Dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog));
        ExpectWholeOnScreen(Dialog, Avail);
        const QRect Frame = Dialog.frameGeometry();
        // Centred on the parent wherever the screen leaves room.
        const QRect Ideal = QRect(QPoint(), Frame.size())
                                .translated(Parent.frameGeometry().center() - QRect(QPoint(), Frame.size()).center());
        if (Avail.contains(Ideal)) {
            EXPECT_EQ(Frame.center(), Parent.frameGeometry().center());
        }
        Dialog.hide();
        // Shown again after its parent moved: centred anew.
        Parent.move(Avail.center() - QPoint(150, 100));
        Dialog.show();
        EXPECT_EQ(Dialog.frameGeometry().center(), Parent.frameGeometry().center());
    }
}

// A dialog that has no parent (it outlives the window it is shown over) opens over the window
// named, whole on its screen.
TEST(DialogPlacement, ADialogWithoutAParentOpensOverTheWindowNamed)
{
    TestApp();
    const QRect Avail = QGuiApplication::primaryScreen()->availableGeometry();
    struct TCase {
        const char* Name;
        QPoint WindowAt;
    } Cases[] = {
        {"top-right", {Avail.right() - 150, Avail.top()}},
        {"middle", {Avail.center().x() - 150, Avail.center().y() - 100}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        QWidget Window;
        ASSERT_TRUE(ShowWindowAt(Window, C.WindowAt));
        QDialog Dialog;
        Dialog.resize(360, 260);
        PlaceOverWindow(Dialog, Window);
        Dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog));
        ExpectWholeOnScreen(Dialog, Avail);
        const QRect Frame = Dialog.frameGeometry();
        if (QLatin1String(C.Name) == QLatin1String("middle")) {
            EXPECT_EQ(Frame.center(), Window.frameGeometry().center());
        } else {
            EXPECT_EQ(Frame.right(), Avail.right()) << "stopped at the edge, not in the screen's middle";
        }
    }
}

// The window a message box belongs to when no window is active, as right after a file dialog
// closed: the modal dialog that asked, else the main window; never none while one is on screen.
TEST(PromptOwner, WithoutAnActiveWindowTheModalDialogElseTheMainWindow)
{
    TestApp();
    QMainWindow Main;
    Main.resize(300, 200);
    Main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    EXPECT_EQ(PromptOwner(), &Main);

    QDialog Asking(&Main);
    Asking.setModal(true);
    Asking.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Asking));
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    EXPECT_EQ(PromptOwner(), &Asking);

    // The active window, when there is one, owns the box.
    QApplication::setActiveWindow(&Main);
    EXPECT_EQ(PromptOwner(), &Main);
    Asking.hide();
    Main.hide();
    QApplication::setActiveWindow(nullptr);
    EXPECT_EQ(PromptOwner(), nullptr);
}
