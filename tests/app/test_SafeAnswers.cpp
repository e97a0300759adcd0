// Every question of the assembled program that destroys or discards something: Enter alone (the
// box's default button) gives the safe answer, and that answer loses nothing.
#include "AssembledProgram.h"
#include "CategoryPanel.h"
#include "CategoryTreeModel.h"
#include "CategoryTreeView.h"
#include "Form.Import.h"
#include "Form.Settings.h"
#include "vdDatabase.h"
#include "vdImageItem.h"
#include "vdOrganiser.h"

#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

namespace {

// Checks, for each destructive question of the program, the default button of its box and that the
// answer given changes nothing. Ask brings the question up in one of three ways: through the
// settings dialog (run with RunModal hooked so that it is dismissed as Rejected), through a menu
// action, or by calling the core's OnQuestion callback directly. Each branch then checks the
// catalogue, the view or the disk for the loss the question threatens. The test then takes the
// prompts of kind "message" whose caption starts with the case's caption. It expects exactly one
// and compares its default with the case's.
enum class TQuestion {
    DeleteAllFolders,
    DeleteSelectedFolders,
    DeleteFile,
    DeleteCategoryWithChildren,
    DeleteCategory,
    DeleteFolderOnDisk,
    ImportOverCategories,
    CoreLoadError,
};

// Name only names the test. Caption is matched as a prefix of the box's caption. Default is the
// button expected to be the box's default.
struct TSafeCase {
    TQuestion Question;
    const char* Name;
    const char* Caption;
    TMsgResult Default;
};

class SafeAnswers : public AssembledProgram, public ::testing::WithParamInterface<TSafeCase> {
protected:
    void SetUp() override
    {
        AssembledProgram::SetUp();
        WritePictures("pics", 3, "jpg", {160, 120});
        UseFakeDesktop();
    }

    // The code appends file names directly to this value, as in Pics() + "img0.jpg", so it must
    // work as a prefix for paths.
    QString Pics() const { return CatalogueFolder(Tmp.filePath("pics")); }

    // Reads the folder list from the catalogue database. A failed read is recorded as a test
    // failure, but whatever the list holds is still counted.
    int FolderCount()
    {
        TFolderList List;
        EXPECT_TRUE(Core().Db->FillFolderList(List).Ok());
        return int(List.size());
    }

    // Runs the settings dialog through the window; Do acts on it before it is dismissed.
    void InSettings(const std::function<void(TFSettings&)>& Do)
    {
        // Do is captured by value because the hook outlives the call that installed it. A dialog
        // of another type is recorded as a failure and rejected without Do. Rejecting keeps the
        // settings from being applied.
        Main().Hooks.RunModal = [Do](QDialog& D) {
            auto* S = dynamic_cast<TFSettings*>(&D);
            EXPECT_NE(S, nullptr);
            if (S)
                Do(*S);
            return int(QDialog::Rejected);
        };
        // The dialog runs within trigger, so the hook can be cleared right after it. Later dialogs
        // then run without the hook.
        Main().findChild<QAction*>("actSettings")->trigger();
        Main().Hooks.RunModal = nullptr;
    }

    void SelectCategory(int TagID)
    {
        TCategoryPanel* Panel = Main().CategoryPanel();
        Panel->InitCategoryTrees();
        // Expanding the tree makes a child category reachable before IndexOfTag is used.
        Panel->CategoryTree()->expandAll();
        Panel->SelectNode(Panel->CategoryTree(), Panel->CategoryModel()->IndexOfTag(TagID));
        ASSERT_TRUE(Panel->HasSelectedNode());
    }

    void Trigger(const char* Action)
    {
        QAction* A = Main().findChild<QAction*>(QLatin1String(Action));
        // ASSERT in a void helper only leaves the helper; the caller goes on and its own checks
        // then fail.
        ASSERT_NE(A, nullptr) << Action;
        ASSERT_TRUE(A->isEnabled()) << Action;
        A->trigger();
    }

    // Asks the question of the case; afterwards checks that its safe answer lost nothing.
    void Ask(TQuestion Q)
    {
        switch (Q) {
        case TQuestion::DeleteAllFolders:
            // Calls the handler directly. The one catalogued folder must still be there
            // afterwards.
            InSettings([](TFSettings& S) { S.bFolderDelAllClick(); });
            EXPECT_EQ(FolderCount(), 1);
            break;
        case TQuestion::DeleteSelectedFolders:
            InSettings([](TFSettings& S) {
                ASSERT_GE(S.lbDBFolders->count(), 1);
                // Selects the first listed folder before clicking the orphaned-folders button.
                // Both the folder and the three visible items must survive.
                S.lbDBFolders->item(0)->setSelected(true);
                S.bFolderDelOrphaned->click();
            });
            EXPECT_EQ(FolderCount(), 1);
            EXPECT_EQ(Core().VisibleItems.size(), 3u) << "the view was emptied";
            break;
        case TQuestion::DeleteFile:
            Core().Selection().SelectIndex(0, true, false);
            Trigger("actFileDelete");
            EXPECT_TRUE(QFileInfo::exists(Pics() + "img0.jpg"));
            // No desktop call means nothing was sent to the desktop for the file.
            EXPECT_TRUE(Desktop.Calls.isEmpty());
            break;
        case TQuestion::DeleteCategoryWithChildren:
        case TQuestion::DeleteCategory: {
            // Both category cases start from a new top-level "Fruit". Only the WithChildren case
            // adds the child "Red", and the two boxes are expected to differ in default: Cancel
            // with children, No without.
            const TResult<int> Parent = Core().Organiser().NewCategory("Fruit", -1);
            ASSERT_TRUE(Parent.Ok());
            const int Target = Parent.Value();
            if (Q == TQuestion::DeleteCategoryWithChildren) {
                ASSERT_TRUE(Core().Organiser().NewCategory("Red", Target).Ok());
            }
            SelectCategory(Target);
            Trigger("actCatDelete");
            // The tag is still in the core's map of categories, so it was not deleted.
            EXPECT_EQ(Core().TagByID().count(Target), 1u);
            break;
        }
        case TQuestion::DeleteFolderOnDisk:
            // The context folder is the catalogued "pics" itself, so deleting it would take all
            // the pictures.
            Main().SetContextFolder(Pics());
            Trigger("miDeleteFolder");
            EXPECT_TRUE(QFileInfo(Pics()).isDir());
            EXPECT_TRUE(Desktop.Calls.isEmpty());
            break;
        case TQuestion::ImportOverCategories: {
            const TResult<int> Kept = Core().Organiser().NewCategory("Kept", -1);
            ASSERT_TRUE(Kept.Ok());
            // Clicking Import inside the hooked dialog brings up the "Warning" question. The
            // dialog is then dismissed as Rejected.
            Main().Hooks.RunModal = [](QDialog& D) {
                auto* I = dynamic_cast<TFImportXnView*>(&D);
                EXPECT_NE(I, nullptr);
                if (I)
                    I->bImport->click();
                return int(QDialog::Rejected);
            };
            Trigger("XnViewMPDatabase1");
            Main().Hooks.RunModal = nullptr;
            // An "open" prompt would mean the import went on to ask for a file.
            EXPECT_EQ(Prompter.Count("open"), 0) << "the import went on";
            EXPECT_EQ(Core().TagByID().count(Kept.Value()), 1u);
            break;
        }
        case TQuestion::CoreLoadError:
            // OnQuestion must have been set by the assembled program. Calling it with the
            // load-error texts and Yes/No/Cancel must return Cancel, so the image is not removed.
            ASSERT_TRUE(bool(Core().Errors().OnQuestion));
            EXPECT_EQ(Core().Errors().OnQuestion("Load error: " + Pics() + "img0.jpg",
                                                 "An error occurred trying to load the selected image.\r\n"
                                                 "Remove it from database?",
                                                 TMsgIcon::Warning, mbYesNoCancel),
                      TMsgResult::Cancel);
            break;
        }
    }
};

} // namespace

TEST_P(SafeAnswers, EnterGivesTheAnswerThatLosesNothing)
{
    const TSafeCase Case = GetParam();
    ASSERT_TRUE(Start(Tmp.filePath("pics"), 3));
    Ask(Case.Question);
    // The question was asked, once, with the safe button as the default.
    std::vector<TFakePrompter::TPrompt> Asked;
    // Captions are matched by prefix because some carry more text. The load-error caption, for
    // example, continues with the picture's path after "Load error: ".
    for (const auto& P : Prompter.Prompts)
        if (P.Kind == "message" && P.Caption.startsWith(QLatin1String(Case.Caption)))
            Asked.push_back(P);
    // Catches both a question that was never asked and one asked more than once.
    ASSERT_EQ(Asked.size(), 1u) << "asked " << Prompter.Prompts.size() << " boxes";
    EXPECT_EQ(Asked[0].Default, Case.Default);
}

// Each test is named after the case's Name.
INSTANTIATE_TEST_SUITE_P(
    Questions, SafeAnswers,
    ::testing::Values(TSafeCase{TQuestion::DeleteAllFolders, "DeleteAllFolders", "Empty Database", TMsgResult::Cancel},
                      TSafeCase{TQuestion::DeleteSelectedFolders, "DeleteSelectedFolders", "Delete Folders",
                                TMsgResult::No},
                      TSafeCase{TQuestion::DeleteFile, "DeleteFile", "File Deletion", TMsgResult::Cancel},
                      TSafeCase{TQuestion::DeleteCategoryWithChildren, "DeleteCategoryWithChildren",
                                "Delete Confirmation", TMsgResult::Cancel},
                      TSafeCase{TQuestion::DeleteCategory, "DeleteCategory", "Delete Confirmation", TMsgResult::No},
                      TSafeCase{TQuestion::DeleteFolderOnDisk, "DeleteFolderOnDisk", "Delete Folder",
                                TMsgResult::Cancel},
                      TSafeCase{TQuestion::ImportOverCategories, "ImportOverCategories", "Warning", TMsgResult::No},
                      TSafeCase{TQuestion::CoreLoadError, "CoreLoadError", "Load error: ", TMsgResult::Cancel}),
    [](const auto& Info) { return std::string(Info.param.Name); });
