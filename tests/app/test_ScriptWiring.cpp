// Scripts in the assembled program: the scripts menu built at start-up from "scripts/" (tree and
// flat views, attach points), a click running the script against the running program with its
// output window, the queued file actions confirmed in the select-items check list, Search, the
// items' images from the script headers, and a
// script that never ends stopped by Stop, Escape or closing the main window.
#include "Form.ScriptHandler.h"
#include "Form.SelectItems.h"
#include "AssembledProgram.h"
#include "vdImageQuery.h"
#include "Forms.h"
#include "IconList.h"
#include "ScriptsMenu.h"
#include "Seams.h"
#include "TApplication.h"
#include "TFakePrompter.h"
#include "vdDatabase.h"
#include "vdImageItem.h"
#include "vdScriptHost.h"
#include "vdVireldo.h"
#include "vdOrganiser.h"
#include "CatalogueTestAccess.h"
#include "../scripting/PipeRescue.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Exercises the scripts feature of the assembled program through its scripts menu and output
// window. The fixture writes four PNGs. The helpers write .pas files under "scripts", rebuild the
// menu with the refresh action, find an item by caption in the menu and its submenus, and trigger
// it. Each test reads the output window, the view, the catalogue or the disk right after the
// trigger, which shows that a run finishes before trigger returns. Boxes the scripts open are
// intercepted either through the window's Services.SelectItems or through the main form's RunModal
// hook. The endless-script tests rely on timers firing while a run is in progress.
void WriteText(const QString& Path, const QByteArray& Text)
{
    // Creates parent folders so nested scripts such as "b/c.pas" can be written. Truncate lets a
    // test overwrite an earlier text.
    QDir().mkpath(QFileInfo(Path).absolutePath());
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A short write shows up as a count smaller than the text's size.
    ASSERT_EQ(F.write(Text), Text.size());
}

class ScriptWiring : public AssembledProgram {
protected:
    void SetUp() override
    {
        AssembledProgram::SetUp();
        WritePictures("pics", 4, "png", {160, 120}, 40);
    }

    QString Pics() const { return Folder("pics"); }
    QString Scripts() const { return Folder("scripts"); }

    // Start also requires the script window and the scripts menu to exist, so Window() and the
    // menu helpers can dereference them.
    bool Start() { return AssembledProgram::Start(Pics(), 4) && Forms.FScript.Script && Forms.FScript.Menu; }

    TFScript& Window() { return *Forms.FScript.Script; }
    QMenu& Menu() { return *Forms.FMain->Menu(QStringLiteral("tbScripts")); }
    QAction* Act(const char* Name) { return Forms.FMain->findChild<QAction*>(QLatin1String(Name)); }

    // The item of the scripts menu (or of a submenu) with the caption.
    QAction* ScriptItem(const QString& Caption, QMenu* In = nullptr)
    {
        // Searches depth first, in menu order, and returns the first match. An entry with a
        // submenu is never returned itself, even when its text matches; only its contents are
        // searched.
        for (QAction* A : (In ? In : &Menu())->actions()) {
            if (A->text() == Caption && !A->menu())
                return A;
            if (A->menu())
                if (QAction* Found = ScriptItem(Caption, A->menu()))
                    return Found;
        }
        return nullptr;
    }
    // Lists one menu level only, with each separator shown as "-".
    QStringList Captions(QMenu* In = nullptr)
    {
        QStringList Out;
        for (QAction* A : (In ? In : &Menu())->actions())
            Out.append(A->isSeparator() ? QStringLiteral("-") : A->text());
        return Out;
    }
    // Writes a script and rebuilds the menu; then clicks its item.
    void Run(const QString& Name, const QByteArray& Text)
    {
        // The Title header sets the caption that ScriptItem looks for, and the refresh makes the
        // new file show up in the menu.
        WriteText(Scripts() + Name + QStringLiteral(".pas"), "// Title: " + Name.toUtf8() + "\n" + Text);
        Act("tbScriptsRefresh")->trigger();
        QAction* A = ScriptItem(Name);
        ASSERT_NE(A, nullptr) << Name.toStdString();
        A->trigger();
    }
    // Sorted so the checks do not depend on the view's order.
    QStringList Names()
    {
        QStringList Out;
        for (const TImageItem* I : Core().VisibleItems)
            Out.append(I->Name);
        Out.sort();
        return Out;
    }
};

} // namespace

TEST_F(ScriptWiring, MenuListsTheScriptsFolderInTreeAndFlatViewsAndAttaches)
{
    // The backslash at the end of the Description line carries it on to the next comment line. The
    // tooltip check below shows the two joined with a line break and the Author line appended.
    WriteText(Scripts() + "a.pas",
              "// Title: Alpha\n// Description: First\\\n// second\n// Author: Me\nPrintLn('a');\n");
    // Without a Title, the caption comes from the file name ("c"). Attach lists Tools and Popup.
    WriteText(Scripts() + "b/c.pas", "// Attach: Tools, Popup\nPrintLn('c');\n");
    WriteText(Scripts() + "g/h/k.pas", "PrintLn('k');\n");
    // A "// hide" header keeps the script out of the menu, as does the dot at the start of
    // ".skip.pas" below.
    WriteText(Scripts() + "hidden.pas", "// hide\nPrintLn('no');\n");
    // The upper-case extension is still listed, as "Notes", and its tooltip is the file name.
    WriteText(Scripts() + "Notes.PAS", "PrintLn('n');\n");
    WriteText(Scripts() + ".skip.pas", "PrintLn('no');\n");
    // Folders that hold no script at any depth ("d", "e/f") do not appear in the menu.
    QDir().mkpath(Scripts() + "d");
    QDir().mkpath(Scripts() + "e/f");
    ASSERT_TRUE(Start());
    QAction* FlatView = Act("tbScriptsFlatView");

    // Tree view: scripts first, then the folders that hold scripts somewhere, then the fixed items.
    FlatView->setChecked(false);
    Act("tbScriptsRefresh")->trigger();
    EXPECT_EQ(Captions(), (QStringList{"Alpha", "Notes", "b", "g", "-", "Flat list", "Refresh list"}));
    QAction* B = Menu().actions()[2];
    ASSERT_NE(B->menu(), nullptr);
    EXPECT_EQ(Captions(B->menu()), QStringList{"c"});
    // "g" holds only the folder "h", which holds "k".
    EXPECT_EQ(Captions(Menu().actions()[3]->menu()), QStringList{"h"});
    EXPECT_EQ(ScriptItem("Alpha")->toolTip(), QStringLiteral("First\nsecond\nAuthor: Me"));
    EXPECT_EQ(ScriptItem("Notes")->toolTip(), QStringLiteral("Notes.PAS"));

    // Flat view: a header for each folder that holds scripts directly.
    FlatView->trigger();
    ASSERT_TRUE(FlatView->isChecked());
    // "g" holds no script directly, so it gets no header. Each header is followed by its folder's
    // scripts: "b" by "c", "h" by "k".
    EXPECT_EQ(Captions(), (QStringList{"Alpha", "Notes", "b", "c", "h", "k", "-", "Flat list", "Refresh list"}));
    EXPECT_EQ(Menu().actions()[2]->toolTip(), Scripts() + "b");
    // A header opens its folder.
    QString Opened;
    // Replaced so that triggering a header records the folder instead of opening it.
    Forms.FScript.Menu->OpenFolder = [&](const QString& Folder) { Opened = Folder; };
    Menu().actions()[2]->trigger();
    EXPECT_EQ(Opened, Scripts() + "b");

    // Attached to Tools and to the thumbnail pop-up menu, before their hidden placeholders.
    int Attached = 0;
    // associatedObjects of the "scrList" placeholder gives the menus that contain it. In each of
    // them the attached item "c" must stand just before the placeholder. Exactly one such menu is
    // expected, and the pop-up is checked through Categories instead.
    for (QObject* O : Forms.FMain->findChild<QAction*>(QStringLiteral("scrList"))->associatedObjects())
        if (auto* M = qobject_cast<QMenu*>(O)) {
            const auto Acts = M->actions();
            const int At = int(Acts.indexOf(Act("scrList")));
            // At > 0 keeps Acts[At - 1] in range.
            ASSERT_GT(At, 0);
            EXPECT_EQ(Acts[At - 1]->text(), QStringLiteral("c"));
            ++Attached;
        }
    EXPECT_EQ(Attached, 1);
    const auto Cats = Forms.FScript.Menu->Categories();
    auto Popup = std::find_if(Cats.begin(), Cats.end(), [](const auto& C) { return C.Name == "Popup"; });
    ASSERT_NE(Popup, Cats.end());
    EXPECT_EQ(Popup->Items.size(), 1u);
    EXPECT_EQ(Popup->Items[0]->text(), QStringLiteral("c"));

    // A click runs it and shows the window with its output.
    ScriptItem("Alpha")->trigger();
    EXPECT_TRUE(Window().isVisible());
    EXPECT_EQ(Window().Text(), QStringLiteral("a"));
}

TEST_F(ScriptWiring, RatesTheSelection)
{
    ASSERT_TRUE(Start());
    Core().Selection().SelectIndex(1, true, false);
    // With these flags the second call adds index 2 to the selection, as the count of two shows.
    Core().Selection().SelectIndex(2, false, true);
    ASSERT_EQ(Core().Selection().Items().size(), 2u);
    Run("rate", "var i : Integer;\n"
                "for i := 0 to GetListCount(LIST_SELECTED) - 1 do begin\n"
                "  GetImage(i, LIST_SELECTED);\n"
                "  SetImageRating(4); SetImageColor(9);\n"
                "  WriteLn(GetImageFilename + ' ' + IntToStr(GetImageRating));\n"
                "end;\n"
                "Changed;\n");
    EXPECT_EQ(Core().VisibleItems[1]->Rating, 4);
    EXPECT_EQ(Core().VisibleItems[2]->Rating, 4);
    // The unselected first image keeps its rating.
    EXPECT_EQ(Core().VisibleItems[0]->Rating, 0);
    // A colour outside 0..5 is refused.
    EXPECT_EQ(Core().VisibleItems[1]->Color, 0);
    // Two output lines end in the rating 4, one for each selected image.
    EXPECT_EQ(Window().Text().count(QStringLiteral(" 4")), 2);
}

TEST_F(ScriptWiring, ListsImagesWithoutCategoriesAndShowsOnlyThose)
{
    ASSERT_TRUE(Start());
    // ClearVisible empties the visible list, SetVisible adds the current image to it, and
    // CommitVisible applies it. Only images that have no categories and are narrower than 240
    // pass.
    Run("uncat", "var i : Integer;\n"
                 "ClearVisible;\n"
                 "for i := 0 to GetListCount(LIST_IMAGES) - 1 do begin\n"
                 "  GetImage(i, LIST_IMAGES);\n"
                 "  if (GetImageFlag(IMGFLAG_CATEGORIES) = False) and (GetImageWidth < 240) then begin\n"
                 "    WriteLn(GetImageFilename); SetVisible;\n"
                 "  end;\n"
                 "end;\n"
                 "CommitVisible;\n");
    EXPECT_EQ(Names(), (QStringList{"img0.png", "img1.png"}));
    // After the commit, the whole item list holds just those two images, not only the view.
    EXPECT_EQ(Core().AllItems().size(), 2u);
    // Two lines from splitting on '\n' means the output has no trailing line break.
    EXPECT_EQ(Window().Text().split('\n').size(), 2);
}

TEST_F(ScriptWiring, RenamesByPatternThroughQueuedActions)
{
    ASSERT_TRUE(Start());
    std::vector<QString> Shown;
    Window().Services.SelectItems = [&](const QString&, int Kind, const std::vector<TScriptSelectEntry>& E,
                                        std::vector<bool>& Checked) {
        EXPECT_EQ(Kind, TScriptApi::qkRename);
        for (const auto& X : E)
            Shown.push_back(X.Text + "|" + X.Detail);
        Checked[0] = false; // the user unticks the first
        return true;
    };
    // None of the four renames prints "refused", but queuing the image's own name is refused, so
    // "own name queued" never appears. "3 0" means three results, one for each ticked entry, and
    // an empty queue afterwards.
    Run("ren", "var i : Integer; r : array of Integer;\n"
               "for i := 0 to GetListCount(LIST_VISIBLE) - 1 do begin\n"
               "  GetImage(i, LIST_VISIBLE);\n"
               "  if not QueueImageRename('holiday_' + IntToStr(i) + '.png') then WriteLn('refused');\n"
               "end;\n"
               "GetImage(0, LIST_VISIBLE);\n"
               "if QueueImageRename(GetImageFilename) then WriteLn('own name queued');\n"
               "r := ProcessQueuedActions;\n"
               "WriteLn(IntToStr(Length(r)) + ' ' + IntToStr(QueuedActionCount));\n");
    ASSERT_EQ(Shown.size(), 4u);
    EXPECT_EQ(Shown[1], QStringLiteral("holiday_1.png|Rename to: holiday_1.png"));
    EXPECT_EQ(Window().Text(), QStringLiteral("3 0"));
    const QStringList OnDisk = QDir(Pics()).entryList(QDir::Files, QDir::Name);
    // holiday_0.png is missing because its entry was unticked, so img0.png keeps its name. There
    // are still four files.
    EXPECT_TRUE(OnDisk.contains("holiday_1.png") && OnDisk.contains("holiday_3.png"));
    EXPECT_FALSE(OnDisk.contains("holiday_0.png"));
    EXPECT_EQ(OnDisk.size(), 4);

    // Cancelled: nothing done, [-2], the queue emptied.
    Window().Services.SelectItems = [](const QString&, int, const std::vector<TScriptSelectEntry>&,
                                       std::vector<bool>&) { return false; };
    // When the list is cancelled, nothing is done, the result is [-2] and the queue is emptied. A
    // second ProcessQueuedActions on the empty queue returns [-1].
    Run("ren2", "var r : array of Integer;\nGetImage(0, LIST_VISIBLE);\nQueueImageDelete;\n"
                "r := ProcessQueuedActions;\nWriteLn(IntToStr(r[0]) + ' ' + IntToStr(QueuedActionCount));\n"
                "r := ProcessQueuedActions;\nWriteLn(IntToStr(r[0]));\n");
    EXPECT_EQ(Window().Text(), QStringLiteral("-2 0\n-1"));
    EXPECT_EQ(QDir(Pics()).entryList(QDir::Files).size(), 4);
}

TEST_F(ScriptWiring, MovesFiveStarImagesAndSkipsImagesThatAreGone)
{
    ASSERT_TRUE(Start());
    const QString Best = Tmp.path() + "/best";
    ASSERT_TRUE(QDir().mkpath(Best));
    Window().Services.SelectItems = [](const QString&, int, const std::vector<TScriptSelectEntry>&,
                                       std::vector<bool>&) { return true; };
    // Images 0 and 3 get five stars. Each gets a move and then a copy to "best", and a move into
    // the image's own folder is queued last. That last move must be refused, since "own folder
    // queued" is never printed.
    Run("five", "var i : Integer;\n"
                "GetImage(0, LIST_VISIBLE); SetImageRating(5);\n"
                "GetImage(3, LIST_VISIBLE); SetImageRating(5);\n"
                "for i := 0 to GetListCount(LIST_VISIBLE) - 1 do begin\n"
                "  GetImage(i, LIST_VISIBLE);\n"
                "  if GetImageRating = 5 then begin QueueImageMove('" +
                    Best.toUtf8() + "'); QueueImageCopy('" + Best.toUtf8() +
                    "'); end;\n"
                    "end;\n"
                    "if QueueImageMove(ExtractFilePath(GetImagePath)) then WriteLn('own folder queued');\n"
                    "ProcessQueuedActions;\n"
                    "WriteLn(IntToStr(GetListCount(LIST_VISIBLE)));\n");
    const QStringList Moved = QDir(Best).entryList(QDir::Files, QDir::Name);
    // The two moved images are in "best", and two are left in "pics".
    EXPECT_EQ(Moved.size(), 2);
    EXPECT_EQ(QDir(Pics()).entryList(QDir::Files).size(), 2);
    // The copy queued after each move found its image gone and was skipped.
    EXPECT_EQ(Window().Text().count(QStringLiteral("Skipped")), 2);
    EXPECT_FALSE(Window().Text().contains(QStringLiteral("own folder queued")));
}

TEST_F(ScriptWiring, CurrentImageForgetsAFreedItem)
{
    ASSERT_TRUE(Start());
    Core().Selection().SelectIndex(-1, true, false);
    // GetImage(2) reads a width of 240. ClearAll frees the items, after which the current image
    // reads 0 for its width and -1 for CategoryCount instead of reading the freed item.
    Run("freed", "GetImage(2, LIST_VISIBLE);\nWriteLn(IntToStr(GetImageWidth));\nClearAll;\n"
                 "WriteLn(IntToStr(GetImageWidth) + ' ' + IntToStr(CategoryCount));\n");
    EXPECT_EQ(Window().Text(), QStringLiteral("240\n0 -1"));
}

TEST_F(ScriptWiring, EndlessScriptIsStoppedByStopAndEscapeAndTheWindowStaysResponsive)
{
    ASSERT_TRUE(Start());
    int Ticks = 0;
    bool RefreshDisabled = false;
    bool Stopped = false;
    // Stopped makes StopIt run once, whether the tick timer or the guard calls it first. It
    // records whether both menu actions are disabled during the run.
    auto StopIt = [&] {
        if (Stopped)
            return;
        Stopped = true;
        RefreshDisabled = !Act("tbScriptsRefresh")->isEnabled() && !Act("tbScriptsFlatView")->isEnabled();
        // A second click while it runs does nothing.
        EXPECT_FALSE(Window().RunScript(Forms.FScript.Script->Host().Scripts.front().get()));
        Forms.FScript.Script->findChild<QPushButton*>(QStringLiteral("bStop"))->click();
    };
    // Stopped once the window's own timer has ticked a while with the script inside its loop: the
    // event loop ran meanwhile, however slow the machine. A late stop only guards against a hang.
    QTimer Tick;
    // Ticks every 20 ms. The stop needs more than 10 ticks and the "start" line, which comes after
    // the compiler's warning line, so the event loop has run for about 200 ms while the script
    // loops.
    QObject::connect(&Tick, &QTimer::timeout, [&] {
        ++Ticks;
        if (Ticks > 10 && Window().Text().contains(QStringLiteral("\nstart")))
            StopIt();
    });
    Tick.start(20);
    QTimer Guard;
    Guard.setSingleShot(true);
    // Fires after 60 s only if the tick condition never held.
    QObject::connect(&Guard, &QTimer::timeout, [&] { StopIt(); });
    Guard.start(60000);
    // Returns only after the stop. The timers are stopped right after it, so their callbacks ran
    // during the run.
    Run("endless", "WriteLn('start');\nwhile True do ;\n");
    Tick.stop();
    Guard.stop();
    EXPECT_TRUE(RefreshDisabled);
    EXPECT_GT(Ticks, 2); // the event loop ran meanwhile (few ticks on a loaded machine)
    EXPECT_TRUE(Window().isVisible());
    // The compiler warns about the endless loop; the script runs all the same.
    EXPECT_TRUE(Window().Text().startsWith(QStringLiteral("Warning: Infinite loop"))) << Window().Text().toStdString();
    EXPECT_TRUE(Window().Text().contains(QStringLiteral("\nstart")));
    // The refresh action is enabled again once the run has ended.
    EXPECT_TRUE(Act("tbScriptsRefresh")->isEnabled());

    // After 300 ms, Escape on the output window ends the second endless loop, and Run then
    // returns.
    QTimer::singleShot(300, [&] { QTest::keyClick(&Window(), Qt::Key_Escape); });
    Run("endless2", "var i : Integer;\nrepeat Inc(i); until False;\n");
    EXPECT_FALSE(Window().Running());
}

// A script that reads a named pipe among its files ends at once with an error naming it: the
// window's thread never waits in open(), so the run ends and the menu runs the next script.
TEST_F(ScriptWiring, AScriptReadingANamedPipeEndsWithAnErrorInsteadOfHanging)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(QDir().mkpath(Scripts() + QStringLiteral("config")));
    const QString Pipe = Scripts() + QStringLiteral("config/fifo");
    // Creates a FIFO in "scripts/config". The error text shows that LoadStrings('fifo') is
    // resolved to this path.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Pipe).constData(), 0644), 0);
    TPipeRescue Rescue(Pipe);
    Run("pipe", "var Lines := LoadStrings('fifo');\nWriteLn('read ' + IntToStr(Length(Lines)));\n");
    EXPECT_FALSE(Window().Running());
    EXPECT_TRUE(Window().Text().contains(Pipe + QStringLiteral(": not a regular file (a named pipe)")))
        << Window().Text().toStdString();
    EXPECT_FALSE(Window().Text().contains(QStringLiteral("read "))) << Window().Text().toStdString();
    EXPECT_EQ(Rescue.Rescued(), 0);
    // The output is exactly "after", so the window shows only the latest run's text.
    Run("after", "WriteLn('after');\n");
    EXPECT_EQ(Window().Text(), QStringLiteral("after"));
}

TEST_F(ScriptWiring, ClosingTheMainWindowStopsTheScript)
{
    ASSERT_TRUE(Start());
    // Closing the main window 300 ms into the endless loop must end the run and then hide the
    // window within 5 s.
    QTimer::singleShot(300, [&] { Forms.FMain->close(); });
    Run("endless", "while True do ;\n");
    EXPECT_FALSE(Window().Running());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Forms.FMain->isVisible(); }, 5000));
}

TEST_F(ScriptWiring, QueuedActionsAreConfirmedInTheCheckListAndGoneImagesSkipped)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Window().Services.SelectItems);
    const QString Trash = Tmp.path() + QStringLiteral("/home/data");
    ASSERT_TRUE(QDir().mkpath(Trash));
    const QByteArray OldHome = qgetenv("HOME"), OldData = qgetenv("XDG_DATA_HOME");
    // HOME and XDG_DATA_HOME point into the temporary folder while deletions run, and both are put
    // back at the end of the test.
    qputenv("HOME", QFile::encodeName(Tmp.path() + QStringLiteral("/home")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(Trash));

    // Three deletions queued; in the list the user unticks the second, and the third image
    // leaves the view while the list is open.
    QStringList Shown;
    QString Doomed;
    // The hook checks the delete list's title, its button text and that it wants thumbnails. It
    // then unticks the second entry, removes the third entry's image from the view while the list
    // is open, and accepts.
    Forms.FMain->Hooks.RunModal = [&](QDialog& D) {
        auto* S = dynamic_cast<TFSelectItems*>(&D);
        EXPECT_NE(S, nullptr);
        if (!S)
            return int(QDialog::Rejected);
        EXPECT_EQ(S->windowTitle(), QStringLiteral("Select Images To Delete"));
        EXPECT_EQ(S->bOK->text(), QStringLiteral("Delete"));
        EXPECT_TRUE(S->ThumbWanted()) << "the entries carry their images";
        for (int I = 0; I < S->Count(); ++I)
            Shown << S->Entry(I).Caption + "|" + S->Entry(I).Info;
        S->SetChecked(1, false);
        const TImageItem* Third = S->Entry(2).Item;
        EXPECT_NE(Third, nullptr);
        if (Third) {
            Doomed = Third->Name;
            Core().ViewItems().RemoveItem(Third);
        }
        S->bOK->click();
        return S->result();
    };
    // Three deletions are queued. Expected output: a "Skipped" line for the image that left the
    // view; "2 0" for two results and an empty queue; and "2 0 2" for the ticked indices 0 and 2,
    // which include the skipped one.
    Run("del", "var r : array of Integer; i : Integer;\n"
               "for i := 0 to 2 do begin GetImage(i, LIST_VISIBLE); QueueImageDelete; end;\n"
               "r := ProcessQueuedActions;\n"
               "WriteLn(IntToStr(Length(r)) + ' ' + IntToStr(QueuedActionCount));\n"
               "r := Dialog_SelectItems_GetSelected;\n"
               "WriteLn(IntToStr(Length(r)) + ' ' + IntToStr(r[0]) + ' ' + IntToStr(r[1]));\n");
    ASSERT_EQ(Shown.size(), 3);
    EXPECT_EQ(Shown[0], QStringLiteral("img0.png|File will be deleted."));
    const QStringList Lines = Window().Text().split('\n');
    ASSERT_EQ(Lines.size(), 3) << Window().Text().toStdString();
    EXPECT_TRUE(Lines[0].startsWith(QStringLiteral("Skipped: "))) << Lines[0].toStdString();
    EXPECT_EQ(Lines[1], QStringLiteral("2 0"));
    EXPECT_EQ(Lines[2], QStringLiteral("2 0 2"));
    const QStringList Left = QDir(Pics()).entryList(QDir::Files, QDir::Name);
    EXPECT_FALSE(Left.contains(QStringLiteral("img0.png")));
    EXPECT_TRUE(Left.contains(QStringLiteral("img1.png")));
    EXPECT_TRUE(Left.contains(Doomed)) << "an image gone from the view is skipped, its file kept";
    // Left on disk: img1.png (unticked), the image that left the view, and the fourth image, which
    // was never queued.
    EXPECT_EQ(Left.size(), 3);

    // The scripts' own list: text entries only, the detail after the first "|", an empty
    // element ending the list.
    Forms.FMain->Hooks.RunModal = [&](QDialog& D) {
        auto* S = dynamic_cast<TFSelectItems*>(&D);
        if (!S)
            return int(QDialog::Rejected);
        EXPECT_EQ(S->windowTitle(), QStringLiteral("Pick"));
        EXPECT_FALSE(S->ThumbWanted());
        EXPECT_EQ(S->Count(), 1);
        if (S->Count() == 1) {
            EXPECT_EQ(S->Entry(0).Caption, QStringLiteral("a"));
            EXPECT_EQ(S->lInfo->text(), QStringLiteral("first"));
        }
        S->bOK->click();
        return S->result();
    };
    Run("pick", "var r : array of Integer;\n"
                "if Dialog_SelectItems('Pick', ['a|first', '', 'b']) then WriteLn('ok');\n"
                "r := Dialog_SelectItems_GetSelected;\nWriteLn(IntToStr(Length(r)) + ' ' + IntToStr(r[0]));\n");
    EXPECT_EQ(Window().Text(), QStringLiteral("ok\n1 0"));
    // Cleared so later dialogs run normally.
    Forms.FMain->Hooks.RunModal = nullptr;
    qputenv("HOME", OldHome);
    if (OldData.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", OldData);
}

TEST_F(ScriptWiring, SearchShowsTheRowsOfTheImageQuery)
{
    // The query head: each backslash is a line break, the tail's own included.
    EXPECT_EQ(BuildImageQuery(QStringLiteral("WHERE\\Rating > 3")),
              QStringLiteral("SELECT\r\nDISTINCT\t\tImages.FolderID, Images.ImageID\r\nFROM\t\tFolders\r\n"
                             "JOIN\t\tImages USING (FolderID)\r\nWHERE\r\nRating > 3"));
    ASSERT_TRUE(Start());
    // In Pascal strings a doubled quote stands for one quote, so the search is for the file named
    // img1.png.
    Run("one", "Search('WHERE Images.Filename = ''img1.png''');\n"
               "WriteLn(IntToStr(GetListCount(LIST_VISIBLE)));\n");
    EXPECT_EQ(Names(), QStringList{"img1.png"});
    EXPECT_EQ(Window().Text(), QStringLiteral("1"));
    // The backslash in the script's text becomes a line break in the query, as BuildImageQuery
    // shows above.
    Run("two", "Search('WHERE\\Images.Filename IN (''img0.png'', ''img3.png'')');\n");
    EXPECT_EQ(Names(), (QStringList{"img0.png", "img3.png"}));
    // A statement that would change the catalogue is refused and the view stays.
    Run("bad", "Search('; DELETE FROM Images');\n");
    EXPECT_EQ(Names(), (QStringList{"img0.png", "img3.png"}));
    EXPECT_GT(Core().Db->GetImageID(Pics() + "img2.png").Value(), 0);
}

TEST_F(ScriptWiring, ScriptItemsShowTheImageTheirHeaderNames)
{
    WriteText(Scripts() + "saver.pas", "// Title: Saver\n// Icon: 11\nPrintLn('s');\n");
    WriteText(Scripts() + "plain.pas", "// Title: Plain\nPrintLn('p');\n");
    WriteText(Scripts() + "odd.pas", "// Title: Odd\n// Icon: -5\nPrintLn('o');\n");
    WriteText(Scripts() + "word.pas", "// Title: Word\n// Icon: five\n// Attach: Tools\nPrintLn('w');\n");
    WriteText(Scripts() + "upper.pas", "// Title: Upper\n// Icon: 4\n// Attach: RenameCase\nPrintLn('u');\n");
    ASSERT_TRUE(Start());
    // Icons are compared through their 16x16 images.
    auto Image = [](const QIcon& I) { return I.pixmap(16, 16).toImage(); };
    const QImage Script = Image(ListIcon(87));
    const QImage Save = Image(ListIcon(11));
    ASSERT_FALSE(Script.isNull());
    // If the two images were equal, the checks below could not tell a header's image from the
    // default.
    ASSERT_NE(Script, Save) << "the two images must differ for this test";
    for (const QString& S :
         {QStringLiteral("Saver"), QStringLiteral("Plain"), QStringLiteral("Odd"), QStringLiteral("Word")})
        ASSERT_NE(ScriptItem(S), nullptr) << S.toStdString();
    EXPECT_EQ(Image(ScriptItem("Saver")->icon()), Save);
    EXPECT_EQ(Image(ScriptItem("Plain")->icon()), Script);
    // A negative or non-numeric Icon gives the same image as no Icon at all, the one from
    // ListIcon(87).
    EXPECT_EQ(Image(ScriptItem("Odd")->icon()), Script);
    EXPECT_EQ(Image(ScriptItem("Word")->icon()), Script);
    // The other view and the attached item show the same images.
    Act("tbScriptsFlatView")->trigger();
    EXPECT_EQ(Image(ScriptItem("Saver")->icon()), Save);
    int Attached = 0;
    for (QObject* O : Forms.FMain->findChild<QAction*>(QStringLiteral("scrList"))->associatedObjects())
        if (auto* M = qobject_cast<QMenu*>(O))
            for (QAction* A : M->actions())
                if (A->text() == "Word") {
                    EXPECT_EQ(Image(A->icon()), Script);
                    ++Attached;
                }
    EXPECT_EQ(Attached, 1);
    // The hidden case-conversion submenu shows, with its own image, holding the script's item.
    auto* Case = Forms.FMain->findChild<QMenu*>(QStringLiteral("scrRenameCase"));
    ASSERT_NE(Case, nullptr);
    EXPECT_TRUE(Case->menuAction()->isVisible());
    EXPECT_EQ(Case->title(), QStringLiteral("Case Conversion"));
    EXPECT_EQ(Image(Case->icon()), Image(ListIcon(93)));
    ASSERT_EQ(Case->actions().size(), 1);
    EXPECT_EQ(Case->actions()[0]->text(), QStringLiteral("Upper"));
    EXPECT_EQ(Image(Case->actions()[0]->icon()), Image(ListIcon(4)));
    // Numbers outside the list give no image.
    EXPECT_TRUE(ListIcon(ListIconCount()).isNull());
    EXPECT_TRUE(ListIcon(-1).isNull());
}

TEST_F(ScriptWiring, ScriptItemNamesAreMadeFromTheirTitles)
{
    // Worked names from the patterns: "My 2nd script!" keeps only letters and digits and becomes
    // "My2ndscript_N"; "!!!" becomes "__N"; a leading digit gets a "_" in front, so "2nd" becomes
    // "_2nd_N"; "Über_x" loses the Ü but keeps the underscore. N has at most four digits and is at
    // most 9998.
    const struct {
        const char* Caption;
        const char* Pattern;
    } Cases[] = {
        {"My 2nd script!", "^My2ndscript_\\d{1,4}$"},
        {"!!!", "^__\\d{1,4}$"},
        {"2nd", "^_2nd_\\d{1,4}$"},
        {"\xc3\x9c"
         "ber_x",
         "^ber_x_\\d{1,4}$"},
    };
    for (const auto& C : Cases) {
        const QString Name = TScriptsMenu::MakeComponentName(QString::fromUtf8(C.Caption));
        EXPECT_TRUE(QRegularExpression(QLatin1String(C.Pattern)).match(Name).hasMatch())
            << C.Caption << " gave " << Name.toStdString();
        EXPECT_LE(Name.section(QLatin1Char('_'), -1).toInt(), 9998);
    }
    WriteText(Scripts() + "punct.pas", "// Title: ?!\nPrintLn('p');\n");
    ASSERT_TRUE(Start());
    QAction* Item = ScriptItem(QStringLiteral("?!"));
    ASSERT_NE(Item, nullptr);
    // The menu item's object name wraps the made name in "tbs_" and "_tbScripts", so "?!" becomes
    // "tbs___N_tbScripts".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^tbs___\\d{1,4}_tbScripts$")).match(Item->objectName()).hasMatch())
        << Item->objectName().toStdString();
}

TEST_F(ScriptWiring, OutputWindowShowsTheStartOfLongLines)
{
    ASSERT_TRUE(Start());
    ASSERT_FALSE(Window().isVisible());
    // The first run shows the window after its lines are in: they must still be read from their
    // start ("Syntax Error: ..."), not from the end of the last one.
    Run("broken", "var i: Integer;\nbegin\n  i := 'a rather long text that does not fit' + ;\nend.\n");
    ASSERT_TRUE(Window().isVisible());
    auto* Memo = Window().findChild<QPlainTextEdit*>(QStringLiteral("MemoResult"));
    ASSERT_NE(Memo, nullptr);
    ASSERT_TRUE(Memo->toPlainText().startsWith(QStringLiteral("Syntax Error")));
    // If the lines fit, the scroll bar's maximum is 0 and a value of 0 would prove nothing.
    ASSERT_GT(Memo->horizontalScrollBar()->maximum(), 0) << "the lines fit; the check would prove nothing";
    EXPECT_EQ(Memo->horizontalScrollBar()->value(), 0);
}

TEST_F(ScriptWiring, ArrayMethodsCalledWithoutTheirArgumentsAreCompileErrorsAndTheProgramGoesOn)
{
    ASSERT_TRUE(Start());
    auto Memo = [&] { return Window().findChild<QPlainTextEdit*>(QStringLiteral("MemoResult")); };
    // The script's first line is its title, so the call stands on line 3.
    Run("setlength", "var a : array of Integer;\na.SetLength;\n");
    ASSERT_NE(Memo(), nullptr);
    EXPECT_EQ(Memo()->toPlainText().trimmed(),
              QStringLiteral("Syntax Error: More arguments expected [line: 3, column: 12]"));
    Run("foreach", "var a : array of Integer;\na.ForEach();\n");
    EXPECT_EQ(Memo()->toPlainText().trimmed(),
              QStringLiteral("Syntax Error: More arguments expected [line: 3, column: 11]"));
    // The program and its script host are still there and run the next script.
    Run("after", "WriteLn('still here');\n");
    EXPECT_EQ(Memo()->toPlainText().trimmed(), QStringLiteral("still here"));
    // The window is no longer running after the compile errors and the run that follows them.
    EXPECT_FALSE(Window().Running());
}

// A script that deletes a categorised image leaves the search tree's usage counts right.
TEST_F(ScriptWiring, DeletingFromAScriptCountsTheCategoriesAgain)
{
    ASSERT_TRUE(Start());
    Window().Services.SelectItems = [](const QString&, int, const std::vector<TScriptSelectEntry>&,
                                       std::vector<bool>&) { return true; };
    // Waits for the catalogue rows before the items' ImageIDs are used in the inserts below.
    ASSERT_TRUE(WaitForRows());
    TVireldo& C = Core();
    const int Tag = C.Db->AddCategory("Holiday", 0, 0).Value();
    // Every visible image is tagged straight in the database, and the usage count is then
    // recounted to 4.
    for (const TImageItem* I : C.VisibleItems)
        MainDB(*C.Db).Exec("INSERT INTO TagsTree(ImageID, TagID) VALUES(" + std::to_string(I->ImageID) + "," +
                           std::to_string(Tag) + ")");
    ASSERT_TRUE(C.Organiser().CountCategoryUsage().Ok());
    ASSERT_EQ(C.TagByID().at(Tag)->UsageCount, 4);
    Run("drop", "GetImage(0, LIST_VISIBLE); QueueImageDelete; ProcessQueuedActions;\n");
    ASSERT_EQ(QDir(Pics()).entryList(QDir::Files).size(), 3);
    // After one image is deleted, the count must come down to 3 within 5 s, so the recount is not
    // expected in the same step.
    EXPECT_TRUE(QTest::qWaitFor([&] { return C.TagByID().at(Tag)->UsageCount == 3; }, 5000))
        << C.TagByID().at(Tag)->UsageCount;
}
