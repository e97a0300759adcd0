// Scripts in the assembled program: the scripts menu built at start-up from "scripts/" (tree and
// flat views, attach points), a click running the script against the running program with its
// output window, the queued file actions confirmed through the select-items service, and a
// script that never ends stopped by Stop, Escape or closing the main window.
#include "Form.ScriptHandler.h"
#include "Forms.h"
#include "ScriptsMenu.h"
#include "Seams.h"
#include "TApplication.h"
#include "TFakePrompter.h"
#include "vdImageItem.h"
#include "vdScriptHost.h"
#include "vdVireldo.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

constexpr int ScanTimeoutMs = 30000;

TApplication& App()
{
    static int Argc = 1;
    static char Name[] = "test";
    static char* Argv[] = {Name, nullptr};
    static TApplication* A = new TApplication(Argc, Argv);
    return *A;
}

void WriteText(const QString& Path, const QByteArray& Text)
{
    QDir().mkpath(QFileInfo(Path).absolutePath());
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(F.write(Text), Text.size());
}

class ScriptWiring : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        ASSERT_TRUE(Tmp.isValid());
        ASSERT_TRUE(QDir().mkpath(Pics()));
        for (int I = 0; I < 4; ++I) {
            QImage Img(160 + I * 40, 120, QImage::Format_RGB32);
            QPainter P(&Img);
            P.fillRect(Img.rect(), QColor::fromHsv(I * 60, 200, 200));
            P.end();
            ASSERT_TRUE(Img.save(Pics() + QStringLiteral("img%1.png").arg(I), "PNG"));
        }
    }

    QString Pics() const { return Tmp.path() + QStringLiteral("/pics/"); }
    QString Scripts() const { return Tmp.path() + QStringLiteral("/scripts/"); }

    bool Start()
    {
        TFMainStart S;
        S.ProgramDir = Tmp.path();
        S.Options.OptPath = {true, true, Pics()};
        Forms = CreateForms(S);
        if (!Forms.FMain || Forms.FMain->StartFailed() || !Forms.FScript.Script || !Forms.FScript.Menu)
            return false;
        Forms.FMain->resize(900, 600);
        Forms.FMain->show();
        TVireldo* C = Forms.FMain->Core();
        return QTest::qWaitFor([&] { return C->LoadState() == lsIdle && C->VisibleItems.size() == 4; }, ScanTimeoutMs);
    }

    TVireldo& Core() { return *Forms.FMain->Core(); }
    TFScript& Window() { return *Forms.FScript.Script; }
    QMenu& Menu() { return *Forms.FMain->Menu(QStringLiteral("tbScripts")); }
    QAction* Act(const char* Name) { return Forms.FMain->Action(QLatin1String(Name)); }

    // The item of the scripts menu (or of a submenu) with the caption.
    QAction* ScriptItem(const QString& Caption, QMenu* In = nullptr)
    {
        for (QAction* A : (In ? In : &Menu())->actions()) {
            if (A->text() == Caption && !A->menu())
                return A;
            if (A->menu())
                if (QAction* Found = ScriptItem(Caption, A->menu()))
                    return Found;
        }
        return nullptr;
    }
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
        WriteText(Scripts() + Name + QStringLiteral(".pas"), "// Title: " + Name.toUtf8() + "\n" + Text);
        Act("tbScriptsRefresh")->trigger();
        QAction* A = ScriptItem(Name);
        ASSERT_NE(A, nullptr) << Name.toStdString();
        A->trigger();
    }
    QStringList Names()
    {
        QStringList Out;
        for (TImageItem* I : Core().VisibleItems)
            Out.append(I->Name);
        Out.sort();
        return Out;
    }

    QTemporaryDir Tmp;
    TFakePrompter Prompter;
    TScopedSeams Seams{&Prompter, nullptr};
    TForms Forms;
};

} // namespace

TEST_F(ScriptWiring, MenuListsTheScriptsFolderInTreeAndFlatViewsAndAttaches)
{
    WriteText(Scripts() + "a.pas",
              "// Title: Alpha\n// Description: First\\\n// second\n// Author: Me\nPrintLn('a');\n");
    WriteText(Scripts() + "b/c.pas", "// Attach: Tools, Popup\nPrintLn('c');\n");
    WriteText(Scripts() + "g/h/k.pas", "PrintLn('k');\n");
    WriteText(Scripts() + "hidden.pas", "// hide\nPrintLn('no');\n");
    WriteText(Scripts() + "Notes.PAS", "PrintLn('n');\n");
    WriteText(Scripts() + ".skip.pas", "PrintLn('no');\n");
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
    EXPECT_EQ(Captions(Menu().actions()[3]->menu()), QStringList{"h"});
    EXPECT_EQ(ScriptItem("Alpha")->toolTip(), QStringLiteral("First\nsecond\nAuthor: Me"));
    EXPECT_EQ(ScriptItem("Notes")->toolTip(), QStringLiteral("Notes.PAS"));

    // Flat view: a header for each folder that holds scripts directly.
    FlatView->trigger();
    ASSERT_TRUE(FlatView->isChecked());
    EXPECT_EQ(Captions(), (QStringList{"Alpha", "Notes", "b", "c", "h", "k", "-", "Flat list", "Refresh list"}));
    EXPECT_EQ(Menu().actions()[2]->toolTip(), Scripts() + "b");
    // A header opens its folder.
    QString Opened;
    Forms.FScript.Menu->OpenFolder = [&](const QString& Folder) { Opened = Folder; };
    Menu().actions()[2]->trigger();
    EXPECT_EQ(Opened, Scripts() + "b");

    // Attached to Tools and to the thumbnail pop-up menu, before their hidden placeholders.
    int Attached = 0;
    for (QObject* O : Forms.FMain->findChild<QAction*>(QStringLiteral("scrList"))->associatedObjects())
        if (auto* M = qobject_cast<QMenu*>(O)) {
            const auto Acts = M->actions();
            const int At = int(Acts.indexOf(Act("scrList")));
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
    Core().SelectIndex(1, true, false);
    Core().SelectIndex(2, false, true);
    ASSERT_EQ(Core().Selection.size(), 2u);
    Run("rate", "var i : Integer;\n"
                "for i := 0 to GetListCount(LIST_SELECTED) - 1 do begin\n"
                "  GetImage(i, LIST_SELECTED);\n"
                "  SetImageRating(4); SetImageColor(9);\n"
                "  WriteLn(GetImageFilename + ' ' + IntToStr(GetImageRating));\n"
                "end;\n"
                "Changed;\n");
    EXPECT_EQ(Core().VisibleItems[1]->Rating, 4);
    EXPECT_EQ(Core().VisibleItems[2]->Rating, 4);
    EXPECT_EQ(Core().VisibleItems[0]->Rating, 0);
    // A colour outside 0..5 is refused.
    EXPECT_EQ(Core().VisibleItems[1]->Color, 0);
    EXPECT_EQ(Window().Text().count(QStringLiteral(" 4")), 2);
}

TEST_F(ScriptWiring, ListsImagesWithoutCategoriesAndShowsOnlyThose)
{
    ASSERT_TRUE(Start());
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
    EXPECT_EQ(Core().AllItems().size(), 2u);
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
    EXPECT_TRUE(OnDisk.contains("holiday_1.png") && OnDisk.contains("holiday_3.png"));
    EXPECT_FALSE(OnDisk.contains("holiday_0.png"));
    EXPECT_EQ(OnDisk.size(), 4);

    // Cancelled: nothing done, [-2], the queue emptied.
    Window().Services.SelectItems = [](const QString&, int, const std::vector<TScriptSelectEntry>&,
                                       std::vector<bool>&) { return false; };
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
    EXPECT_EQ(Moved.size(), 2);
    EXPECT_EQ(QDir(Pics()).entryList(QDir::Files).size(), 2);
    // The copy queued after each move found its image gone and was skipped.
    EXPECT_EQ(Window().Text().count(QStringLiteral("Skipped")), 2);
    EXPECT_FALSE(Window().Text().contains(QStringLiteral("own folder queued")));
}

TEST_F(ScriptWiring, CurrentImageForgetsAFreedItem)
{
    ASSERT_TRUE(Start());
    Core().SelectIndex(-1, true, false);
    Run("freed", "GetImage(2, LIST_VISIBLE);\nWriteLn(IntToStr(GetImageWidth));\nClearAll;\n"
                 "WriteLn(IntToStr(GetImageWidth) + ' ' + IntToStr(CategoryCount));\n");
    EXPECT_EQ(Window().Text(), QStringLiteral("240\n0 -1"));
}

TEST_F(ScriptWiring, EndlessScriptIsStoppedByStopAndEscapeAndTheWindowStaysResponsive)
{
    ASSERT_TRUE(Start());
    int Ticks = 0;
    QTimer Tick;
    QObject::connect(&Tick, &QTimer::timeout, [&] { ++Ticks; });
    Tick.start(20);
    bool RefreshDisabled = false;
    QTimer::singleShot(600, [&] {
        RefreshDisabled = !Act("tbScriptsRefresh")->isEnabled() && !Act("tbScriptsFlatView")->isEnabled();
        // A second click while it runs does nothing.
        EXPECT_FALSE(Window().RunScript(Forms.FScript.Script->Host().Scripts.front().get()));
        Forms.FScript.Script->findChild<QPushButton*>(QStringLiteral("bStop"))->click();
    });
    Run("endless", "WriteLn('start');\nwhile True do ;\n");
    EXPECT_TRUE(RefreshDisabled);
    EXPECT_GT(Ticks, 10); // the event loop ran meanwhile
    EXPECT_TRUE(Window().isVisible());
    EXPECT_TRUE(Window().Text().startsWith(QStringLiteral("start")));
    EXPECT_TRUE(Act("tbScriptsRefresh")->isEnabled());

    QTimer::singleShot(300, [&] { QTest::keyClick(&Window(), Qt::Key_Escape); });
    Run("endless2", "var i : Integer;\nrepeat Inc(i); until False;\n");
    EXPECT_FALSE(Window().Running());
}

TEST_F(ScriptWiring, ClosingTheMainWindowStopsTheScript)
{
    ASSERT_TRUE(Start());
    QTimer::singleShot(300, [&] { Forms.FMain->close(); });
    Run("endless", "while True do ;\n");
    EXPECT_FALSE(Window().Running());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Forms.FMain->isVisible(); }, 5000));
}

TEST_F(ScriptWiring, WithoutTheSelectItemsDialogQueuedActionsAreNotCarriedOut)
{
    // Until the dialog is in the program nothing is confirmed: the queue is dropped, no file moves.
    ASSERT_TRUE(Start());
    ASSERT_FALSE(Window().Services.SelectItems);
    Run("nodialog", "var r : array of Integer;\nGetImage(0, LIST_VISIBLE);\nQueueImageDelete;\n"
                    "r := ProcessQueuedActions;\nWriteLn(IntToStr(r[0]));\n"
                    "if Dialog_SelectItems('Pick', ['a|first']) then WriteLn('shown');\n"
                    "Search('1 = 1');\nWriteLn(IntToStr(GetListCount(LIST_VISIBLE)));\n");
    EXPECT_EQ(Window().Text(), QStringLiteral("-2\n4"));
    EXPECT_EQ(QDir(Pics()).entryList(QDir::Files).size(), 4);
}
