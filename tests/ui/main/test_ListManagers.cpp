// The bookmark and program managers, driven through their controls (offscreen, never modal).
#include "Form.Manage.Bookmarks.h"
#include "Form.Manage.ExtPrograms.h"
#include "Seams.h"
#include "TFakePrompter.h"
#include "TestApp.h"
#include "vdBookmarks.h"
#include "vdExtPrograms.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The list's texts in row order, for comparing what the manager shows.
QStringList Shown(const QListWidget* L)
{
    QStringList Out;
    for (int I = 0; I < L->count(); ++I)
        Out << L->item(I)->text();
    return Out;
}

void AddBookmark(TBookmarks& L, const QString& Name, const QString& Path)
{
    auto B = std::make_unique<TBookmark>();
    B->Name = Name;
    B->Path = Path;
    L.Add(std::move(B));
}

// Three bookmarks with paths /a/, /b/ and /c/; the middle one has no name, so it is shown as
// "<Untitled>".
class Managers : public ::testing::Test {
protected:
    TFakePrompter Prompter;
    std::unique_ptr<TScopedSeams> Seams;
    TBookmarks Bookmarks;
    void SetUp() override
    {
        TestApp();
        Seams = std::make_unique<TScopedSeams>(&Prompter, nullptr);
        AddBookmark(Bookmarks, "Alpha", "/a/");
        AddBookmark(Bookmarks, "", "/b/");
        AddBookmark(Bookmarks, "Gamma", "/c/");
    }
};

TEST_F(Managers, ShowsTheCurrentFolderAndEditsInPlace)
{
    TFBookmarks F(Bookmarks);
    EXPECT_EQ(F.windowTitle(), "Bookmarks Manager");
    // The entry whose path equals the current folder is the one opened for editing, here row 2.
    F.FormShow("/c/");
    EXPECT_EQ(Shown(F.List), QStringList({"Alpha", "<Untitled>", "Gamma"}));
    EXPECT_EQ(F.Edited(), 2);
    EXPECT_EQ(F.ePath->text(), "/c/");
    EXPECT_TRUE(F.GroupBox1->isEnabled());

    // Typed text is appended to the shown name, and each edit goes straight to the bookmark and
    // its list row.
    QTest::keyClicks(F.eTitle, "!");
    EXPECT_EQ(Bookmarks.At(2)->Name, "Gamma!");
    EXPECT_EQ(F.List->item(2)->text(), "Gamma!");
    F.ePath->setText("/c2/");
    EXPECT_EQ(Bookmarks.At(2)->Path, "/c2/");
    // An empty name is shown as "<Untitled>" in the list.
    F.eTitle->clear();
    EXPECT_EQ(F.List->item(2)->text(), "<Untitled>");

    // A click on another entry shows it.
    F.List->setCurrentRow(0);
    EXPECT_EQ(F.Edited(), 0);
    EXPECT_EQ(F.eTitle->text(), "Alpha");
    // Without a current folder the first entry is shown.
    TFBookmarks G(Bookmarks);
    G.FormShow(QString());
    EXPECT_EQ(G.Edited(), 0);
}

TEST_F(Managers, AddDeleteAndMove)
{
    int MainRebuilds = 0;
    // Counts change events that reach the main window. While the dialog is open it owns this
    // event, so the count must stay 0 and the handler must be gone afterwards.
    Bookmarks.OnChange = [&] { ++MainRebuilds; };
    {
        TFBookmarks F(Bookmarks);
        F.FormShow(QString());
        // Adding appends an untitled entry at index 3 and opens it.
        F.bAdd->click();
        EXPECT_EQ(Bookmarks.Count(), 4);
        EXPECT_EQ(F.Edited(), 3);
        EXPECT_EQ(Shown(F.List).last(), "<Untitled>");
        EXPECT_EQ(F.eTitle->text(), "<Untitled>");

        // Deleting the shown entry shows the first remaining one; typing renames that one.
        F.bDelete->click();
        EXPECT_EQ(Bookmarks.Count(), 3);
        EXPECT_EQ(F.Edited(), 0);
        F.eTitle->setText("First");
        EXPECT_EQ(Bookmarks.At(0)->Name, "First");

        // Up on the first and down on the last do nothing; otherwise the entry moves with the selection.
        F.bUp->click();
        EXPECT_EQ(Bookmarks.At(0)->Name, "First");
        // The list is now First, untitled, Gamma. Down moves First to index 1, and the selection
        // goes with it.
        F.bDn->click();
        EXPECT_EQ(Bookmarks.At(1)->Name, "First");
        EXPECT_EQ(F.Edited(), 1);
        EXPECT_EQ(F.List->currentRow(), 1);
        // Row 2 is the last entry (Gamma, /c/), so Down leaves it where it is.
        F.List->setCurrentRow(2);
        F.bDn->click();
        EXPECT_EQ(Bookmarks.At(2)->Path, "/c/");

        // Three deletes empty the list: the edit group is disabled and Edited() reports -1.
        for (int I = 0; I < 3; ++I)
            F.bDelete->click();
        EXPECT_EQ(Bookmarks.Count(), 0);
        EXPECT_FALSE(F.GroupBox1->isEnabled());
        EXPECT_EQ(F.Edited(), -1);
        F.bDelete->click(); // nothing to delete
        EXPECT_EQ(MainRebuilds, 0) << "the dialog owns the change event while it is open";
    }
    EXPECT_FALSE(Bookmarks.OnChange) << "the dialog lets go of the change event";
}

TEST_F(Managers, ShortcutFieldTakesThePressedKey)
{
    TFBookmarks F(Bookmarks);
    F.FormShow(QString());
    // Shown so the check after Escape can tell whether the key closed the dialog.
    F.show();
    QTest::keyClick(F.eSc, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(F.eSc->text(), "Ctrl+B");
    // The field stores the key and its modifiers as one combined code; clearing sets it back to 0.
    EXPECT_EQ(Bookmarks.At(0)->Shortcut, QKeyCombination(Qt::ControlModifier, Qt::Key_B).toCombined());
    QTest::keyClick(F.eSc, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(F.eSc->text(), "Backspace");
    QTest::keyClick(F.eSc, Qt::Key_F5, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(F.eSc->text(), "Alt+Shift+F5");
    QTest::keyClick(F.eSc, Qt::Key_Escape); // swallowed: the dialog stays open
    EXPECT_EQ(F.eSc->text(), "Esc");
    EXPECT_TRUE(F.isVisible());
    F.bScClear->click();
    EXPECT_EQ(F.eSc->text(), "");
    EXPECT_EQ(Bookmarks.At(0)->Shortcut, 0);
}

TEST_F(Managers, PathButtonsAskThroughThePrompter)
{
    TFBookmarks F(Bookmarks);
    F.FormShow(QString());
    // One folder answer is queued; the prompt starts at the entry's current path, /a/.
    Prompter.FolderAnswers.push_back(QString("/picked/"));
    F.bPath->click();
    EXPECT_EQ(Prompter.Prompts.back().Caption, "Browse for Folder");
    EXPECT_EQ(Prompter.Prompts.back().Text, "/a/");
    EXPECT_EQ(Bookmarks.At(0)->Path, "/picked/");
    // No answer is queued now, so the picker is cancelled and the path stays.
    F.bPath->click(); // cancelled
    EXPECT_EQ(Bookmarks.At(0)->Path, "/picked/");

    TExtPrograms Programs;
    auto P = std::make_unique<TExtProgram>();
    P->Name = "Gimp";
    P->Path = "/usr/bin/gimp";
    P->Params = "<file>";
    Programs.Add(std::move(P));
    // The program manager is the same editor over TExtPrograms, with an extra parameters field
    // that also writes through.
    TFExtPrograms G(Programs);
    EXPECT_EQ(G.windowTitle(), "External Programs Manager");
    EXPECT_EQ(G.List->objectName(), "lbExtPrograms");
    G.FormShow(QString());
    EXPECT_EQ(G.eParams->text(), "<file>");
    G.eParams->setText("--new \"<file>\"");
    EXPECT_EQ(Programs.At(0)->Params, "--new \"<file>\"");
    Prompter.FileAnswers.push_back(QString("/opt/tool"));
    G.bPath->click();
    EXPECT_EQ(Prompter.Prompts.back().Caption, "Browse for Executable");
    EXPECT_EQ(Programs.At(0)->Path, "/opt/tool");
    // A new program starts untitled with empty parameters.
    G.bAdd->click();
    EXPECT_EQ(Programs.At(1)->Name, "<Untitled>");
    EXPECT_EQ(G.eParams->text(), "");
}

} // namespace
