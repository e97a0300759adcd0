// The assembled main window keeps one rule: an action that is enabled runs something. An action
// whose work is not built yet stays disabled; this test fails as soon as one lights up without a
// handler, with nothing selected, with a selection and in the viewer.
#include "ActionProbe.h"
#include "vdCoreTestHooks.h"
#include "AssembledProgram.h"
#include "Forms.h"
#include "Seams.h"
#include "TApplication.h"
#include "TFakeDesktop.h"
#include "StatusBar.h"
#include "TFakePrompter.h"
#include "vdVireldo.h"
#include "vdThumbWorkers.h"

#include <QAction>
#include <QActionGroup>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QWidgetAction>

#include <gtest/gtest.h>

namespace {

// Every action a user can reach (in a menu or on a toolbar of Window, shown and enabled) that
// runs nothing.
QStringList DeadActions(QWidget& Window)
{
    QStringList Dead;
    QList<QAction*> Reachable;
    for (QMenu* M : Window.findChildren<QMenu*>())
        Reachable << M->actions();
    for (QToolBar* T : Window.findChildren<QToolBar*>())
        Reachable << T->actions();
    for (QAction* A : Reachable) {
        if (A->isSeparator() || !A->isVisible() || !A->isEnabled())
            continue;
        // An entry that stands for an action under another caption forwards to it.
        if (!HasHandler(StandsFor(Window, A))) {
            const QString Name = A->objectName().isEmpty() ? A->text() : A->objectName();
            if (!Dead.contains(Name))
                Dead << Name;
        }
    }
    return Dead;
}

class ActionHandlers : public AssembledProgram {
protected:
    void SetUp() override
    {
        AssembledProgram::SetUp();
        WritePictures("pics", 3, "png", {64, 48}, 0, {}, [](int I) { return QStringLiteral("p%1").arg(I); });
        UseFakeDesktop();
    }
    QString Pics() const { return Folder("pics"); }
};

} // namespace

TEST_F(ActionHandlers, TheProbeTellsAHandledActionFromADeadOne)
{
    App();
    QAction Dead(QStringLiteral("dead"));
    QAction Live(QStringLiteral("live"));
    QObject::connect(&Live, &QAction::triggered, [] {});
    EXPECT_FALSE(HasHandler(&Dead));
    EXPECT_TRUE(HasHandler(&Live));
}

TEST_F(ActionHandlers, NoEnabledActionOfTheAssembledWindowIsDead)
{
    ASSERT_TRUE(Start(Pics(), 3));
    TFMain& M = Main();
    TVireldo& C = Core();

    EXPECT_EQ(DeadActions(M).join(QLatin1Char(' ')).toStdString(), "") << "nothing selected";
    C.Selection().SelectIndex(0, true, false);
    EXPECT_EQ(DeadActions(M).join(QLatin1Char(' ')).toStdString(), "") << "one selected";
    M.actSelectAll->trigger();
    ASSERT_EQ(C.Selection().Items().size(), 3u);
    EXPECT_EQ(DeadActions(M).join(QLatin1Char(' ')).toStdString(), "") << "all selected";
    C.Selection().SelectIndex(1, true, false);
    M.OpenFocusedInViewer();
    ASSERT_TRUE(Forms.FViewer && Forms.FViewer->isVisible());
    EXPECT_EQ(DeadActions(*Forms.FViewer).join(QLatin1Char(' ')).toStdString(), "") << "viewer";
    EXPECT_EQ(DeadActions(M).join(QLatin1Char(' ')).toStdString(), "") << "in viewer mode";
}

// The actions that hand the focused image to the desktop, the browsing actions and the pane
// commands, run from their menu entries in the assembled window.
TEST_F(ActionHandlers, DesktopBrowseAndPaneCommandsDoTheirWork)
{
    ASSERT_TRUE(Start(Pics(), 3));
    TFMain& M = Main();
    TVireldo& C = Core();
    auto Idle = [&](size_t Count) {
        return QTest::qWaitFor([&] { return C.LoadState() == lsIdle && C.VisibleItems.size() == Count; }, 30000);
    };
    C.Selection().SelectIndex(1, true, false);
    const QString File = C.Selection().Focused()->FileName;
    auto Run = [&](const char* Name) {
        QAction* A = M.findChild<QAction*>(QLatin1String(Name));
        ASSERT_NE(A, nullptr) << Name;
        EXPECT_TRUE(A->isEnabled()) << Name;
        A->trigger();
    };

    Run("actFileExplore");
    Run("actFileProperties");
    Run("actSetWallpaper");
    const QString Wallpaper = Tmp.path() + QStringLiteral("/wallpaper.bmp");
    EXPECT_EQ(Desktop.Calls, (QStringList{QStringLiteral("show ") + File, QStringLiteral("properties ") + File,
                                          QStringLiteral("wallpaper ") + Wallpaper}));
    EXPECT_TRUE(QFileInfo(Wallpaper).size() > 0);
    EXPECT_TRUE(Prompter.Prompts.empty());
    // A desktop that cannot: the window says so.
    Desktop.Fail = true;
    Run("actFileProperties");
    ASSERT_EQ(Prompter.Count(QStringLiteral("message")), 1);
    EXPECT_EQ(Prompter.Prompts.back().Caption, QStringLiteral("Properties"));
    Desktop.Fail = false;

    // The pane commands: the selection's thumbnails are made again, the styles read again.
    for (const TImageItem* Item : C.VisibleItems)
        TCoreTestHooks(C).Writable(Item)->RegenerateRequested = false;
    Run("RebuildThumbnails1");
    // Asked of the workers for the selected image alone; the results come through the event loop.
    for (const TImageItem* Item : C.VisibleItems)
        EXPECT_EQ(Item->RegenerateRequested, C.Selection().Contains(Item)) << Item->Name.toStdString();
    ASSERT_EQ(C.Selection().Items().size(), 1u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return C.LoadState() == lsIdle && C.Workers().BusyWorkerCount() == 0; }, 30000));
    Run("ScanMissingThumbnails1");
    Run("ReloadThumbnailStyles1");
    EXPECT_TRUE(QFileInfo::exists(M.DataDir() + QStringLiteral("thumbstyles.ini")));

    // Browse to the parent: the program folder, which holds the wallpaper written above.
    Run("actBrowseToParent");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return C.LoadState() == lsIdle && C.OpenFolder().CurrentFolder() == Tmp.path() + QStringLiteral("/"); },
        30000));
    ASSERT_TRUE(Idle(1));
    EXPECT_EQ(C.VisibleItems[0]->Name, QStringLiteral("wallpaper.bmp"));
}

// A picture that appears in the open folder behind the program's back is counted in the status
// bar at once, without a click.
TEST_F(ActionHandlers, StatusCountFollowsFilesAddedBehindTheProgramsBack)
{
    ASSERT_TRUE(Start(Pics(), 3));
    TFMain& M = Main();
    TVireldo& C = Core();
    C.Selection().SelectIndex(0, true, false);
    EXPECT_EQ(M.Status()->PanelText(4), QStringLiteral("3 images (1 selected)"));

    WritePicture("pics", QStringLiteral("late.png"), {64, 48}, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return C.VisibleItems.size() == 4; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return C.LoadState() == lsIdle; }, 30000));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return M.Status()->PanelText(4) == QStringLiteral("4 images (1 selected)"); }, 5000))
        << M.Status()->PanelText(4).toStdString();
}

// Files that cannot be read (cut short, damaged) stay out of the grid, and the status bar says
// which, without a box to click away: at the first load, at a visit where they are not decoded
// again, and no more once they are readable.
TEST_F(ActionHandlers, StatusBarNamesTheFilesThatCouldNotBeRead)
{
    // A picture with detail, so that half of its file is well over the size the folder lists.
    QImage Photo(320, 240, QImage::Format_RGB32);
    for (int Y = 0; Y < Photo.height(); ++Y)
        for (int X = 0; X < Photo.width(); ++X)
            Photo.setPixel(X, Y, qRgb(X * 7 % 256, Y * 13 % 256, (X * Y) % 256));
    QByteArray Png, Jpeg;
    for (auto [Bytes, Format] : {std::pair{&Png, "PNG"}, std::pair{&Jpeg, "JPEG"}}) {
        QBuffer B(Bytes);
        ASSERT_TRUE(B.open(QIODevice::WriteOnly));
        ASSERT_TRUE(Photo.save(&B, Format));
        ASSERT_GT(Bytes->size(), 1000);
    }
    WriteFile("pics/cut.png", Png.left(Png.size() / 2));
    WriteFile("pics/cut.jpg", Jpeg.left(Jpeg.size() / 2));

    ASSERT_TRUE(Start(Pics(), 3));
    TFMain& M = Main();
    TVireldo& C = Core();
    const QString Note = QStringLiteral(" 2 files could not be read: cut.jpg, cut.png");
    auto Shown = [&](const QString& Text) {
        return QTest::qWaitFor([&] { return M.Status()->PanelText(5) == Text; }, 5000);
    };
    EXPECT_TRUE(Shown(Note)) << M.Status()->PanelText(5).toStdString();
    EXPECT_TRUE(M.Status()->toolTip().contains(QStringLiteral("cut.png"))) << M.Status()->toolTip().toStdString();

    // A focused image takes the panel; without one the note is back.
    C.Selection().SelectIndex(0, true, false);
    EXPECT_TRUE(Shown(QStringLiteral(" ") + C.VisibleItems[0]->FileName));
    C.Selection().SelectNone();
    EXPECT_TRUE(Shown(Note)) << M.Status()->PanelText(5).toStdString();

    // Refreshed: unchanged files are not decoded again, and still named.
    M.findChild<QAction*>(QStringLiteral("actRefresh"))->trigger();
    ASSERT_TRUE(WaitForView(3));
    EXPECT_TRUE(Shown(Note)) << M.Status()->PanelText(5).toStdString();

    // Made whole, both are shown and the note is gone.
    WriteFile("pics/cut.png", Png);
    WriteFile("pics/cut.jpg", Jpeg);
    M.findChild<QAction*>(QStringLiteral("actRefresh"))->trigger();
    ASSERT_TRUE(WaitForView(5));
    EXPECT_TRUE(C.Unreadable.isEmpty());
    EXPECT_FALSE(M.Status()->PanelText(5).contains(QStringLiteral("could not be read")));
    EXPECT_TRUE(M.Status()->toolTip().isEmpty());
}
