// What the assembled program shows works: every action a menu, a toolbar, a popup or the toolbar
// customizer offers runs a handler or is disabled with its reason; Go, "Bookmark" and "Convert"
// added to the toolbar do their work; the preview's double click opens the viewer; New folder
// works from the menu; a script's dialogs come to the front; the rename dialog's caret; buttons
// that show something; and the views whose folder is gone or is a query.
#include "ActionProbe.h"
#include "AssembledProgram.h"
#include "Form.About.h"
#include "Form.CustomizeToolbar.h"
#include "Form.Filename.Edit.h"
#include "Form.Manage.ExtPrograms.h"
#include "Form.ScriptHandler.h"
#include "Forms.h"
#include "ScriptsMenu.h"
#include "Seams.h"
#include "TFakePrompter.h"
#include "TPanningImgView32.h"
#include "ToolbarCustomizer.h"
#include "vdBookmarks.h"
#include "vdDatabase.h"
#include "vdExtPrograms.h"
#include "vdImageItem.h"
#include "vdVireldo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

class ShownControls : public AssembledProgram {
protected:
    void SetUp() override
    {
        AssembledProgram::SetUp();
        WritePictures("pics", 3, "png", {64, 48}, 0, {}, [](int I) { return QStringLiteral("p%1").arg(I); });
        UseFakeDesktop();
    }
    QString Pics() const { return Folder("pics"); }
    bool Start() { return AssembledProgram::Start(Pics(), 3); }
    QAction* Act(const char* Name) { return Main().findChild<QAction*>(QLatin1String(Name)); }

    // Adds the toolbar buttons of Keys through "Customize toolbar".
    void AddButtons(const QStringList& Keys)
    {
        int Found = 0;
        Main().Hooks.RunModal = [&](QDialog& D) {
            auto* Dialog = dynamic_cast<TFCustomizeToolbar*>(&D);
            if (!Dialog)
                return int(QDialog::Rejected);
            for (int I = 0; I < Dialog->List()->count(); ++I)
                if (Keys.contains(Dialog->List()->item(I)->data(Qt::UserRole).toString())) {
                    Dialog->List()->item(I)->setCheckState(Qt::Checked);
                    ++Found;
                }
            Dialog->accept();
            return Dialog->result();
        };
        Main().actCustomizeToolbar->trigger();
        Main().Hooks.RunModal = nullptr;
        EXPECT_EQ(Found, Keys.size());
    }
    QToolButton* Button(QAction* A)
    {
        return qobject_cast<QToolButton*>(Main().MainToolbar()->widgetForAction(A));
    }
    QString TreeFolder()
    {
        auto* Model = static_cast<QFileSystemModel*>(Main().FolderTree()->model());
        return Model->filePath(Main().FolderTree()->currentIndex());
    }
};

// Every action the program can show, with what it stands for.
QList<QAction*> ShowableActions(TFMain& M)
{
    QList<QAction*> Out;
    for (QMenu* Menu : M.findChildren<QMenu*>())
        for (QAction* A : Menu->actions())
            if (!A->isSeparator() && A->isVisible())
                Out << A;
    for (QToolBar* Bar : M.findChildren<QToolBar*>())
        for (QAction* A : Bar->actions())
            if (!A->isSeparator() && A->isVisible())
                Out << A;
    // The customizer also offers the toolbar's buttons hidden from the start.
    for (const TToolbarCustomizer::TEntry& E : M.ToolbarCustomizer()->Entries())
        if (QAction* A = M.findChild<QAction*>(E.Key))
            Out << A;
    return Out;
}

} // namespace

TEST_F(ShownControls, EveryShowableActionRunsAHandlerOrSaysWhyItIsDisabled)
{
    ASSERT_TRUE(Start());
    TFMain& M = Main();
    Core().Selection().SelectIndex(0, true, false);
    QStringList Faults;
    for (QAction* A : ShowableActions(M)) {
        if (qobject_cast<QWidgetAction*>(A))
            continue;
        const QString Name = A->objectName().isEmpty() ? A->text() : A->objectName();
        if (HasHandler(StandsFor(M, A)))
            continue;
        if (A->isEnabled())
            Faults << Name + QStringLiteral(" (enabled, no handler)");
        else if (A->statusTip().isEmpty())
            Faults << Name + QStringLiteral(" (disabled without a reason)");
    }
    Faults.removeDuplicates();
    EXPECT_EQ(Faults.join(QStringLiteral(", ")).toStdString(), "");

    // Every button a toolbar shows shows something: its caption or its icon, as the bar draws them.
    QStringList Empty;
    for (QToolBar* Bar : M.findChildren<QToolBar*>())
        for (QAction* A : Bar->actions()) {
            auto* B = qobject_cast<QToolButton*>(Bar->widgetForAction(A));
            if (!B || !A->isVisible() || Bar->window() != &M)
                continue;
            // As the style draws a button's label: the caption shows without an icon whatever the style.
            const bool Icon = !B->icon().isNull() && B->toolButtonStyle() != Qt::ToolButtonTextOnly;
            const bool Text =
                !B->text().isEmpty() && (B->toolButtonStyle() != Qt::ToolButtonIconOnly || B->icon().isNull());
            if (!Text && !Icon)
                Empty << QStringLiteral("%1/%2 text '%3' style %4 icon %5")
                             .arg(A->objectName(), B->defaultAction() ? B->defaultAction()->objectName() : QString(),
                                  B->text())
                             .arg(int(B->toolButtonStyle()))
                             .arg(!B->icon().isNull());
        }
    EXPECT_EQ(Empty.join(QStringLiteral(", ")).toStdString(), "");
    QWidget* Clear = nullptr;
    for (QToolBar* Bar : M.findChildren<QToolBar*>())
        if (QWidget* W = Bar->widgetForAction(M.actCatSearchClear))
            Clear = W;
    ASSERT_NE(Clear, nullptr);
    EXPECT_GE(Clear->sizeHint().width(), 16);
    EXPECT_EQ(M.actCatSearchClear->toolTip(), QStringLiteral("Clear search"));
}

// Go, "Bookmark" and "Convert" put on the toolbar by the customizer work, each enabled when it
// applies.
TEST_F(ShownControls, GoBookmarkAndConvertAddedToTheToolbarDoTheirWork)
{
    WritePicture("other", QStringLiteral("o.png"), {64, 48}, 4);
    // Wide enough for the added buttons to stand on the bar itself.
    WindowSize = {1900, 700};
    ASSERT_TRUE(Start());
    TFMain& M = Main();
    AddButtons({QStringLiteral("tbGo"), QStringLiteral("actBookmarkItem"), QStringLiteral("actFileConvert")});
    for (QAction* A : {M.tbGo, M.actBookmarkItem, M.actFileConvert}) {
        ASSERT_NE(Button(A), nullptr) << A->objectName().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return Button(A)->isVisible(); }, 5000)) << A->objectName().toStdString();
    }

    // Go opens the folder the location box names.
    M.LocationEdit()->setText(Folder("other"));
    ASSERT_TRUE(Button(M.tbGo)->isEnabled());
    QTest::mouseClick(Button(M.tbGo), Qt::LeftButton);
    ASSERT_TRUE(WaitForView(1, CatalogueFolder(Folder("other"))));
    EXPECT_EQ(Core().VisibleItems[0]->Name, QStringLiteral("o.png"));

    // Bookmark keeps the folder shown.
    const int Before = M.Bookmarks().Count();
    ASSERT_TRUE(Button(M.actBookmarkItem)->isEnabled());
    QTest::mouseClick(Button(M.actBookmarkItem), Qt::LeftButton);
    ASSERT_EQ(M.Bookmarks().Count(), Before + 1);
    EXPECT_EQ(M.Bookmarks().At(Before)->Path, Core().OpenFolder().CurrentFolder());

    // Convert follows the selection and offers the formats.
    Core().Selection().SelectIndex(-1, true, false);
    EXPECT_FALSE(M.actFileConvert->isEnabled());
    Core().Selection().SelectIndex(0, true, false);
    ASSERT_TRUE(M.actFileConvert->isEnabled());
    QTest::mouseClick(Button(M.actFileConvert), Qt::LeftButton);
    QMenu* Formats = M.Menu(QStringLiteral("Convert1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Formats->isVisible(); }, 5000));
    Formats->close();
    M.tbConvertBMP->trigger();
    // The conversion runs on the workers; the window stays live meanwhile.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(Folder("other") + QStringLiteral("o.bmp")).isFile(); }, 10000));
    EXPECT_EQ(Prompter.Count(QStringLiteral("message")), 0);
}

TEST_F(ShownControls, ThePreviewsDoubleClickOpensTheViewer)
{
    ASSERT_TRUE(Start());
    Core().Selection().SelectIndex(1, true, false);
    QWidget* Port = Main().PreviewView()->viewport();
    ASSERT_TRUE(Port->isVisible());
    QTest::mouseDClick(Port, Qt::LeftButton, {}, Port->rect().center());
    ASSERT_TRUE(Forms.FViewer);
    EXPECT_TRUE(Forms.FViewer->isVisible());
    EXPECT_TRUE(Core().ViewerMode);
    EXPECT_EQ(Core().Selection().Focused(), Core().VisibleItems[1]);
}

// At a fresh start "Up" and "Refresh" stay off the main toolbar, the filename sort that ignores
// numbers is not offered, and the folder tree shows the start folder.
TEST_F(ShownControls, AFreshStartShowsWhatItShould)
{
    ASSERT_TRUE(Start());
    TFMain& M = Main();
    for (const char* Name : {"tbUp", "tbRefresh", "tbGo"}) {
        QAction* A = Act(Name);
        ASSERT_NE(A, nullptr) << Name;
        QWidget* B = M.MainToolbar()->widgetForAction(A);
        EXPECT_FALSE(A->isVisible() && B && B->isVisible()) << Name;
    }
    QAction* NoNum = M.SortModeAction(4);
    ASSERT_NE(NoNum, nullptr);
    EXPECT_FALSE(NoNum->isEnabled());
    EXPECT_FALSE(NoNum->statusTip().isEmpty());
    EXPECT_TRUE(M.SortModeAction(3)->isEnabled());

    QTreeView* Tree = M.FolderTree();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The row's name (its cell runs on to the widest row's end).
            const QRect Cell = Tree->visualRect(Tree->currentIndex());
            const QRect Name(Cell.topLeft(), QSize(Tree->sizeHintForIndex(Tree->currentIndex()).width(), Cell.height()));
            return TreeFolder() == QDir::cleanPath(Pics()) && Cell.isValid() && Tree->viewport()->rect().contains(Name);
        },
        10000))
        << TreeFolder().toStdString();
}

// File > New folder works at once, in the folder tree's folder; with none it says so.
TEST_F(ShownControls, NewFolderFromTheMenuMakesTheFolder)
{
    ASSERT_TRUE(Start());
    TFMain& M = Main();
    ASSERT_TRUE(M.ContextFolder().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return TreeFolder() == QDir::cleanPath(Pics()); }, 10000));
    ASSERT_TRUE(M.actFileNewFolder->isEnabled());
    Prompter.InputAnswers = {QStringLiteral("fresh")};
    M.actFileNewFolder->trigger();
    EXPECT_TRUE(QFileInfo(Pics() + QStringLiteral("fresh")).isDir());
    ASSERT_EQ(Prompter.Prompts.size(), 1u);
    EXPECT_EQ(Prompter.Prompts[0].Caption, QStringLiteral("New Folder"));

    Prompter.Prompts.clear();
    M.FolderTree()->setCurrentIndex(QModelIndex());
    M.actFileNewFolder->trigger();
    ASSERT_EQ(Prompter.Prompts.size(), 1u);
    EXPECT_EQ(Prompter.Prompts[0].Kind, QStringLiteral("message"));
    EXPECT_EQ(Prompter.Prompts[0].Caption, QStringLiteral("Folder Creation Failure"));
}

// The rename dialog opens with the caret at the start of the name and nothing selected; a name
// with nothing before its extension is refused with a message and the file stays.
TEST_F(ShownControls, RenameCaretAndAnEmptyName)
{
    WritePicture("pics", QStringLiteral("2016.png"), {64, 48}, 5);
    ASSERT_TRUE(AssembledProgram::Start(Pics(), 4));
    TFMain& M = Main();
    const int Index = [&] {
        for (size_t I = 0; I < Core().VisibleItems.size(); ++I)
            if (Core().VisibleItems[I]->Name == QStringLiteral("2016.png"))
                return int(I);
        return -1;
    }();
    ASSERT_GE(Index, 0);
    Core().Selection().SelectIndex(Index, true, false);

    bool Seen = false;
    M.Hooks.RunModal = [&](QDialog& D) {
        auto* E = dynamic_cast<TFEditFilename*>(&D);
        if (!E)
            return int(QDialog::Rejected);
        E->show();
        Seen = true;
        EXPECT_EQ(E->eFilename->text(), QStringLiteral("2016"));
        EXPECT_FALSE(E->eFilename->hasSelectedText()) << E->eFilename->selectedText().toStdString();
        EXPECT_EQ(E->eFilename->cursorPosition(), 0);
        // Trim leaves nothing of a name of digits.
        E->bTrim->click();
        E->bOK->click();
        return E->result();
    };
    M.actFileRename->trigger();
    M.Hooks.RunModal = nullptr;
    ASSERT_TRUE(Seen);
    ASSERT_EQ(Prompter.Count(QStringLiteral("message")), 1);
    EXPECT_EQ(Prompter.Prompts.back().Caption, QStringLiteral("Rename Failure"));
    EXPECT_TRUE(QFileInfo(Pics() + QStringLiteral("2016.png")).isFile());
    EXPECT_FALSE(QFileInfo::exists(Pics() + QStringLiteral(".png")));
}

// A script's message box and folder picker are the active window, not covered by the output
// window, however long they stay open.
TEST_F(ShownControls, AScriptsDialogsComeToTheFront)
{
    ASSERT_TRUE(Start());
    ASSERT_NE(Forms.FScript.Script, nullptr);
    TFScript& Output = *Forms.FScript.Script;
    // The real dialogs for this test.
    SetPrompter(nullptr);
    struct TCase {
        const char* Name;
        QByteArray Text;
        bool Box;
    };
    const TCase Cases[] = {
        {"box", "MessageBox(64, 'Note', 'Hello');\n", true},
        {"dir", "var p : String; p := '';\nSelectDirectory('Pick', '', p);\n", false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Output.hide();
        WriteFile((QByteArray("scripts/") + Case.Name + ".pas").constData(),
                  "// Title: " + QByteArray(Case.Name) + "\n" + Case.Text);
        Act("tbScriptsRefresh")->trigger();
        QAction* Item = nullptr;
        for (QAction* A : Main().Menu(QStringLiteral("tbScripts"))->actions())
            if (A->text() == QLatin1String(Case.Name))
                Item = A;
        ASSERT_NE(Item, nullptr);

        bool Checked = false, Front = false, Covered = true, RightKind = false;
        QElapsedTimer Open;
        QTimer Poll;
        Poll.setInterval(50);
        QObject::connect(&Poll, &QTimer::timeout, [&] {
            QWidget* Modal = QApplication::activeModalWidget();
            if (!Modal)
                return;
            if (!Open.isValid())
                Open.start();
            // Long past the moment a run's output window shows itself.
            if (Open.elapsed() < Output.ShowAfterMs * 2 + 300)
                return;
            Poll.stop();
            Checked = true;
            RightKind = Case.Box ? qobject_cast<QMessageBox*>(Modal) != nullptr
                                 : qobject_cast<QFileDialog*>(Modal) != nullptr;
            Front = QApplication::activeWindow() == Modal;
            Covered = Output.isVisible() && Output.windowHandle() &&
                      Output.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
            static_cast<QDialog*>(Modal)->reject();
        });
        Poll.start();
        Item->trigger();
        Poll.stop();
        ASSERT_TRUE(Checked);
        EXPECT_TRUE(RightKind);
        EXPECT_TRUE(Front) << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString()
                                                             : std::string("none"));
        EXPECT_FALSE(Covered);
        // Once the dialog is gone the output window is on top again.
        if (Output.windowHandle()) {
            EXPECT_TRUE(Output.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
        }
    }
    SetPrompter(&Prompter);
}

// The About box's credit stands clear of the logos, whole.
TEST_F(ShownControls, TheAboutBoxShowsItsCreditWhole)
{
    ASSERT_TRUE(Start());
    bool Seen = false;
    Main().Hooks.RunModal = [&](QDialog& D) {
        auto* About = dynamic_cast<TFAbout*>(&D);
        if (!About)
            return int(QDialog::Rejected);
        About->show();
        Seen = true;
        QLabel* Credit = About->Label1;
        const QRect R = Credit->geometry();
        EXPECT_GE(R.width(), Credit->fontMetrics().horizontalAdvance(Credit->text())) << Credit->text().toStdString();
        EXPECT_GE(R.height(), Credit->fontMetrics().height());
        for (const char* Logo : {"LogoQt", "LogoSQLite", "Logo"}) {
            auto* L = About->findChild<QWidget*>(QLatin1String(Logo));
            EXPECT_NE(L, nullptr) << Logo;
            if (L) {
                EXPECT_FALSE(R.intersects(L->geometry())) << Logo;
            }
        }
        EXPECT_TRUE(About->rect().contains(R));
        return int(QDialog::Accepted);
    };
    Act("tbAbout")->trigger();
    Main().Hooks.RunModal = nullptr;
    EXPECT_TRUE(Seen);
}

// The programs manager's "Browse for folder..." of the parameters adds the chosen folder.
TEST_F(ShownControls, TheProgramsManagersParameterFolderButtonAddsTheFolder)
{
    ASSERT_TRUE(Start());
    bool Seen = false;
    Main().Hooks.RunModal = [&](QDialog& D) {
        auto* Dialog = dynamic_cast<TFExtPrograms*>(&D);
        if (!Dialog)
            return int(QDialog::Rejected);
        Seen = true;
        Dialog->bAdd->click();
        Dialog->eParams->setText(QStringLiteral("<file>"));
        Prompter.FolderAnswers = {QStringLiteral("/tmp/with blank")};
        Dialog->bParams->click();
        EXPECT_EQ(Dialog->eParams->text(), QStringLiteral("<file> \"/tmp/with blank\""));
        return int(QDialog::Accepted);
    };
    Act("tbProgramsEditor")->trigger();
    Main().Hooks.RunModal = nullptr;
    ASSERT_TRUE(Seen);
    ASSERT_GE(Main().ExtPrograms().Count(), 1);
    EXPECT_EQ(Main().ExtPrograms().At(Main().ExtPrograms().Count() - 1)->Params,
              QStringLiteral("<file> \"/tmp/with blank\""));
}
