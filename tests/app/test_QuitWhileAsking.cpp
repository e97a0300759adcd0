// A quit signal (logout, Ctrl+C, kill) while an action of the assembled program waits on a box or
// dialog: the box closes as cancelled, the action stops without a later box, and the window
// closes once the action has returned; nothing crashes and nothing is done in the user's name.
#include "AssembledProgram.h"
#include "CategoryPanel.h"
#include "CategoryTreeModel.h"
#include "CategoryTreeView.h"
#include "TProgramCloser.h"
#include "TQuitSignals.h"
#include "vdImageItem.h"
#include "vdOrganiser.h"

#include <QAction>
#include <QTimer>

#include <csignal>

namespace {

// Checks that a SIGTERM raised while an action's box or dialog is open ends the run cleanly, for
// each action listed in the instantiation below. The fixture writes three pictures and an empty
// "sub" folder and fakes the desktop. The test then sets up whatever the action needs before it is
// enabled. Both the fake prompter and the window's modal-run hook route the first box into
// SignalWhileOpen, which raises the signal and waits until the prompter reports being abandoned.
// TQuitSignals passes the signal to TProgramCloser::Request, whose callback sets Closed; once it
// is set, the test checks the box count, the window and the untouched files.
enum class TNeeds { Nothing, Focus, Category, ContextFolder };

// One test parameter: the object name of the action, looked up with findChild, and the state that
// must be set up for that action to be enabled.
struct TQuitCase {
    const char* Action;
    TNeeds Needs;
};

class QuitWhileAsking : public AssembledProgram, public ::testing::WithParamInterface<TQuitCase> {
protected:
    void SetUp() override
    {
        AssembledProgram::SetUp();
        // Three 160x120 JPEGs go in "pics". The empty "sub" folder gives folder actions a context,
        // and the test checks afterwards that it is still the only subfolder.
        WritePictures("pics", 3, "jpg", {160, 120});
        ASSERT_TRUE(QDir().mkpath(Tmp.filePath("pics/sub")));
        // Desktop requests are recorded in Desktop.Calls instead of being carried out, and the
        // test expects none.
        UseFakeDesktop();
    }

    // What a box's or dialog's own loop does meanwhile: the signal arrives and is handled.
    void SignalWhileOpen()
    {
        // Counts every box or dialog that reached its own loop. A box opened after the signal
        // makes this 2, and an action that never asked leaves it 0.
        ++Opened;
        // SIGTERM goes to the handler installed by TQuitSignals in the test. That is why the test
        // asserts Installed() first: without the handler, the default action would end the test
        // process.
        ASSERT_EQ(::raise(SIGTERM), 0);
        // Spins the event loop for up to 10 s, so the queued quit request can reach the open box
        // while it is still on screen.
        EXPECT_TRUE(QTest::qWaitFor([this] { return Prompter.Abandoned(); }, 10000)) << "the signal went unheard";
    }

    int Opened = 0;
};

} // namespace

TEST_P(QuitWhileAsking, TheActionStopsAndTheWindowClosesAfterIt)
{
    const TQuitCase Case = GetParam();
    ASSERT_TRUE(Start(Tmp.filePath("pics"), 3));
    bool Closed = false;
    // The closer watches Forms; its callback only sets Closed, which is the one condition the test
    // waits on.
    TProgramCloser Closer(Forms, [&Closed] { Closed = true; });
    // The handler ignores the signal number and only asks the closer to close.
    TQuitSignals Quit([&Closer](int) { Closer.Request(); });
    ASSERT_TRUE(Quit.Installed());

    switch (Case.Needs) {
    case TNeeds::Nothing:
        break;
    case TNeeds::Focus:
        // Focuses the first picture so the file actions are enabled.
        Core().Selection().SelectIndex(0, true, false);
        break;
    case TNeeds::Category: {
        // A parent of -1 makes "Fruit" a new category of its own. The trees must be rebuilt before
        // IndexOfTag can find the new tag and the panel can select it.
        const TResult<int> Tag = Core().Organiser().NewCategory("Fruit", -1);
        ASSERT_TRUE(Tag.Ok());
        TCategoryPanel* Panel = Main().CategoryPanel();
        Panel->InitCategoryTrees();
        Panel->SelectNode(Panel->CategoryTree(), Panel->CategoryModel()->IndexOfTag(Tag.Value()));
        ASSERT_TRUE(Panel->HasSelectedNode());
        Core().Selection().SelectIndex(0, true, false);
        break;
    }
    case TNeeds::ContextFolder:
        // The empty "sub" folder becomes the folder that the folder actions work on.
        Main().SetContextFolder(CatalogueFolder(Tmp.filePath("pics/sub")));
        break;
    }

    // Message boxes reach SignalWhileOpen through the prompter, and dialogs through RunModal. A
    // dialog is then reported Rejected, as if it had been cancelled.
    Prompter.WhileShown = [this](const TFakePrompter::TPrompt&) { SignalWhileOpen(); };
    Main().Hooks.RunModal = [this](QDialog&) {
        SignalWhileOpen();
        return int(QDialog::Rejected);
    };
    QAction* A = Main().findChild<QAction*>(QLatin1String(Case.Action));
    ASSERT_NE(A, nullptr);
    // Guards the setup above: triggering a disabled action does nothing, and the test would only
    // fail by timeout.
    ASSERT_TRUE(A->isEnabled());
    // As the user starts it: from an event of the main loop.
    QTimer::singleShot(0, &Main(), [A] { A->trigger(); });
    // Waits up to 30 s for the closer's callback, which can only come after the action has
    // returned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Closed; }, 30000)) << "the window never closed";

    EXPECT_EQ(Opened, 1) << "no box, or a box after the signal";
    EXPECT_FALSE(Main().isVisible());
    // Each recorded prompt was either shown or closed when the prompter was abandoned.
    for (const auto& P : Prompter.Prompts)
        EXPECT_TRUE(P.Shown || Prompter.Abandoned()) << P.Caption.toStdString();
    // Nothing was done in the user's name.
    EXPECT_TRUE(Desktop.Calls.isEmpty());
    // img0.jpg to img2.jpg are all still on disk.
    for (int I = 0; I < 3; ++I)
        EXPECT_TRUE(QFileInfo::exists(Tmp.filePath(QStringLiteral("pics/img%1.jpg").arg(I))));
    EXPECT_TRUE(QFileInfo(Tmp.filePath("pics/sub")).isDir());
    // "pics" still holds exactly one folder, "sub", so nothing was created, renamed, moved or
    // deleted.
    EXPECT_EQ(QDir(Tmp.filePath("pics")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"sub"});
}

// Each test is named after the action's object name.
INSTANTIATE_TEST_SUITE_P(
    Actions, QuitWhileAsking,
    ::testing::Values(TQuitCase{"actCatNewCategory", TNeeds::Nothing},
                      TQuitCase{"actCatNewSubCategory", TNeeds::Category},
                      TQuitCase{"actCatRename", TNeeds::Category}, TQuitCase{"actCatDelete", TNeeds::Category},
                      TQuitCase{"actFileDelete", TNeeds::Focus}, TQuitCase{"actFileRename", TNeeds::Focus},
                      TQuitCase{"actFileCopy", TNeeds::Focus}, TQuitCase{"actFileMove", TNeeds::Focus},
                      TQuitCase{"actFileNewFolder", TNeeds::ContextFolder},
                      TQuitCase{"miRenameFolder", TNeeds::ContextFolder},
                      TQuitCase{"miDeleteFolder", TNeeds::ContextFolder},
                      TQuitCase{"miRelocateFolder", TNeeds::ContextFolder}, TQuitCase{"actSettings", TNeeds::Nothing},
                      TQuitCase{"XnViewMPDatabase1", TNeeds::Nothing}, TQuitCase{"tbBookmarkEditor", TNeeds::Nothing},
                      TQuitCase{"tbProgramsEditor", TNeeds::Nothing},
                      TQuitCase{"actCustomizeToolbar", TNeeds::Nothing}, TQuitCase{"actBackupDB", TNeeds::Nothing}),
    [](const auto& Info) { return std::string(Info.param.Action); });
