// The main window frame: actions, menus, status bar, scroll bar, sort and groups menus, start-up
// paths and the first showing, with the prompter and desktop replaced by fakes.
#include "Form.Main.h"
#include "vdVireldo.h"
#include "StatusBar.h"
#include "IKeyboard.h"
#include "TFakeDesktop.h"
#include "TFakePrompter.h"
#include "Seams.h"
#include "TestApp.h"
#include "WindowIni.h"

#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>
#include <QToolBar>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// Fixture for each test: a fresh temporary folder serves as both the program folder handed to the
// window and the current folder, and fake prompter and desktop objects are installed through
// TScopedSeams for the test's whole life.
class FormMain : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        // A fatal failure in SetUp keeps gtest from running the test body, so no test runs without
        // its own empty folder.
        ASSERT_TRUE(Tmp.isValid());
        // Relative command-line paths are taken from the current folder; here it is the
        // program's, and the test that tells the two apart moves away.
        ASSERT_TRUE(QDir::setCurrent(Tmp.path()));
    }

    // Builds a window whose program folder is the temporary one, with the given command-line
    // options (none by default). It is returned as a unique_ptr local to the test body, so the
    // window is destroyed before the fixture's members and the fakes outlive every window.
    std::unique_ptr<TFMain> Make(const TCmdLineOptions& Options = {})
    {
        TFMainStart Start;
        Start.ProgramDir = Tmp.path();
        Start.Options = Options;
        return std::make_unique<TFMain>(Start);
    }

    // The trailing slash lets expected paths be written as Dir() + "data/" and the like.
    QString Dir() const { return Tmp.path() + QLatin1Char('/'); }

    // QTemporaryDir removes the folder and everything in it when the fixture is destroyed, so ini
    // files and folders a window creates never leak into the next test.
    QTemporaryDir Tmp;
    // Records each prompt (kind, caption, text, icon) and hands out queued answers such as
    // FolderAnswers.
    TFakePrompter Prompter;
    // Records each desktop request as a string, a word such as "url" or "folder" followed by the
    // target.
    TFakeDesktop Desktop;
    // Declared after the two fakes, so it is constructed once their addresses are valid and, being
    // destroyed first, releases them before they go away.
    TScopedSeams Seams{&Prompter, &Desktop};
};

// The object names of a menu's entries, "-" for a separator.
QStringList Entries(QMenu* M)
{
    QStringList Out;
    // The list keeps the order of actions(), so every comparison below checks the order of the
    // entries as well as their names.
    for (QAction* A : M->actions())
        Out << (A->isSeparator() ? QStringLiteral("-") : A->objectName());
    return Out;
}

// An option given with the value V. The backup test's {true, false, QString()} stands for the same
// option given without a value, so the second flag marks whether a value came with it.
TCmdLineOption With(const QString& V) { return {true, true, V}; }

} // namespace

// Each row is found by object name and compared for caption, shortcut and data tag. Then every
// action carrying a HelpContext property is counted and its enabled state is checked against the
// Working list.
TEST_F(FormMain, ActionTable)
{
    auto W = Make();
    struct TRow {
        const char* Name;
        const char* Caption;
        const char* Shortcut;
        int Tag;
    };
    // The tag is the action's data value: actRating3 carries 3 and actColor5 carries 5, while
    // actCatNewSubCategory carries 1 against actCatNewCategory's 0. An empty caption, as for
    // actCatSearchClear, must really be empty.
    const TRow Rows[] = {
        {"actRating0", "Clear rating", "Alt+0", 0},
        {"actRating3", "Rating 3", "Alt+3", 3},
        {"actColor0", "Clear color", "Shift+0", 0},
        {"actColor5", "Color 5", "Shift+5", 5},
        {"actClearRatingColor", "Clear rating and color", "Ctrl+Shift+0", 0},
        {"actCatImgCopy", "Copy categories", "Ctrl+Shift+C", 0},
        {"actCatImgPaste", "Paste categories", "Ctrl+Shift+V", 0},
        {"actCatImgClear", "Clear categories", "Ctrl+Shift+X", 0},
        {"actCatNewCategory", "New category", "", 0},
        {"actCatNewSubCategory", "New subcategory", "", 1},
        {"actCatDelete", "Remove category", "", 0},
        {"actCatSearchClear", "", "", 0},
        {"actRefresh", "Refresh", "Shift+F5", 0},
        {"actFileCopy", "Copy to...", "", 0},
        {"actFileDelete", "Delete", "", 0},
        {"actFileRename", "Rename...", "F2", 0},
        {"actFileEdit", "Edit", "Ctrl+E", 0},
        {"actFileExplore", "Show in Explorer", "", 0},
        {"actFileNewFolder", "New folder...", "", 0},
        {"actHLInvalidExt", "Incorrect extension", "", 0},
        {"actSelectAll", "Select all", "Ctrl+A", 0},
        {"actTagsClear", "Clear tags", "Ctrl+Shift+T", 0},
        {"actTagsFilter", "Show tagged files", "Shift+T", 0},
        {"actTagsSelectTagged", "Select tagged files", "Ctrl+T", 0},
        {"actTagsShowBox", "Show tag box", "F4", 0},
        {"actSettings", "Preferences", "F12", 0},
        {"actCustomizeToolbar", "Customize toolbar and visual style", "Shift+F12", 0},
        {"actSetWallpaper", "Set as wallpaper", "", 0},
        {"actBrowseToContaining", "Browse containing folder", "", 0},
        {"actFileFindSimilar_Curr", "Current folder", "Ctrl+Shift+F", 0},
        {"actFileFindSimilar_All", "Find similar images", "", 1},
        {"actReverseImageSearch", "Search for image online", "", 0},
        {"actBookmarkItem", "Bookmark", "", 0},
        {"actFileConvert", "Convert", "", 0},
    };
    for (const TRow& R : Rows) {
        // Puts the row's name on any failure raised within this iteration.
        SCOPED_TRACE(R.Name);
        QAction* A = W->findChild<QAction*>(QLatin1String(R.Name));
        // An ASSERT inside the loop returns from the test, so the first missing action ends the
        // whole check.
        ASSERT_NE(A, nullptr);
        EXPECT_EQ(A->text(), QLatin1String(R.Caption));
        // PortableText writes the sequence in the "Ctrl+Shift+C" form on every platform; an action
        // with no shortcut yields "", which matches the empty rows.
        EXPECT_EQ(A->shortcut().toString(QKeySequence::PortableText), QLatin1String(R.Shortcut));
        // toInt() on an unset QVariant gives 0, so rows tagged 0 also pass for actions that carry
        // no data.
        EXPECT_EQ(A->data().toInt(), R.Tag);
    }

    // The action list: 58 actions; refresh, backup, the actions on marks and the selection,
    // delete, rename, copy and move, saving thumbnails and the toolbar's customizing work; the
    // ratings and colour labels wait for a selection (none yet); settings and the reverse search
    // wait for the program to hook their forms up; the rest wait for their work; HelpContext 1
    // for three.
    const QStringList Working{"actRefresh",          "actBackupDB",         "actHLAnimated",
                              "actHLUncategorized",  "actHLUnrated",        "actHLInvalidExt",
                              "actHLDoSelect",       "actHLDoFilter",       "actSelectAll",
                              "actSelectNone",       "actSelectInvert",     "actTagsClear",
                              "actTagsFilter",       "actTagsSelectTagged", "actTagsShowBox",
                              "actFileDelete",       "actFileRename",
                              "actFileCopy",         "actFileMove",         "actSaveThumbnails",
                              "actFileExplore",      "actFileProperties",   "actSetWallpaper",
                              "actBrowseToParent",   "actCatImgCopy",       "actCatImgPaste",
                              "actCatImgClear",      "actCatNewCategory",   "actCatNewSubCategory",
                              "actCatRename",        "actCatDelete",        "actCatSort",
                              "actCatSearch",        "actCatSearchClear",   "actCustomizeToolbar",
                              "actFileNewFolder",    "actBookmarkItem"};
    int Count = 0;
    QStringList Help1;
    // Only actions carrying a HelpContext property count; menu actions and others without it are
    // skipped.
    for (QAction* A : W->findChildren<QAction*>()) {
        if (!A->property("HelpContext").isValid())
            continue;
        ++Count;
        // The match must be exact in both directions, so an action that starts enabled has to be
        // listed in Working, and one listed there must start enabled.
        EXPECT_EQ(A->isEnabled(), Working.contains(A->objectName())) << A->objectName().toStdString();
        if (A->property("HelpContext").toInt() == 1)
            Help1 << A->objectName();
    }
    // Adding or removing an action that carries a HelpContext changes this count.
    EXPECT_EQ(Count, 58);
    // Sorted first so the order findChildren returns does not matter.
    Help1.sort();
    EXPECT_EQ(Help1, (QStringList{"actFileCopy", "actFileDelete", "actFileExplore"}));
    EXPECT_TRUE(W->actHLAnimated->isCheckable());
    EXPECT_TRUE(W->actTagsShowBox->isCheckable());
    // QAction::isVisible reads the action's own visible flag, which holds whether or not any
    // widget shows it.
    EXPECT_FALSE(W->actCatProperties->isVisible());
}

// Every action whose name starts with "scr" must be hidden and carry a caption wrapped in angle
// brackets. Duplicate names are dropped before counting, so 25 counts distinct names even when
// several actions share one.
TEST_F(FormMain, ScriptAttachPointsAreHiddenPlaceholders)
{
    auto W = Make();
    QStringList Names;
    for (QAction* A : W->findChildren<QAction*>()) {
        if (!A->objectName().startsWith("scr"))
            continue;
        Names << A->objectName();
        EXPECT_FALSE(A->isVisible()) << A->objectName().toStdString();
        EXPECT_TRUE(A->text().startsWith('<') && A->text().endsWith('>')) << A->text().toStdString();
    }
    Names.removeDuplicates();
    EXPECT_EQ(Names.size(), 25);
    // A caption may hold more than one bracketed part.
    EXPECT_EQ(W->findChild<QAction*>(QStringLiteral("scrShow"))->text(), "<Show><View>");
    EXPECT_EQ(W->findChild<QAction*>(QStringLiteral("scrRatingColor"))->text(), "<Rating><Color>");
    // The tooltip carries readable text, separate from the bracketed caption.
    EXPECT_EQ(W->findChild<QAction*>(QStringLiteral("scrRenameCase"))->toolTip(), "Case Conversion");
}

TEST_F(FormMain, MenusCarryTheirItemsInOrder)
{
    auto W = Make();
    // Separators show as "-", and Close1 is the last entry.
    EXPECT_EQ(Entries(W->Menu("tbMenuFile")),
              (QStringList{"actBrowseToParent", "actBrowseToContaining", "-", "actFileNewFolder", "actFileProperties",
                           "actFileExplore", "-", "scrFile", "-", "Close1"}));
    const QStringList Edit = Entries(W->Menu("tbMenuEdit"));
    // Guards the mid() and last() calls below. Entry 0 is the edit-image item tested further down,
    // so entries 1 to 3 are the separator-placeholder-separator run.
    ASSERT_GE(Edit.size(), 5);
    EXPECT_EQ(Edit.mid(1, 3), (QStringList{"-", "scrEdit", "-"}));
    EXPECT_EQ(Edit.last(), "scrSelect");
    EXPECT_EQ(Entries(W->Menu("miRatingColor")),
              (QStringList{"actClearRatingColor", "-", "scrRatingColor", "-", "actRating0", "actRating1", "actRating2",
                           "actRating3", "actRating4", "actRating5", "-", "actColor0", "actColor1", "actColor2",
                           "actColor3", "actColor4", "actColor5"}));
    // In a Qt menu title "&&" stands for one literal ampersand rather than a mnemonic marker.
    EXPECT_EQ(W->Menu("miRatingColor")->title(), "Rating && Color");

    // The rating popup holds the same actions, placeholders turned into separators.
    QStringList Popup = Entries(W->Menu("RatingsColorMenu"));
    // 17 entries, as in miRatingColor. Index 2 is where miRatingColor has scrRatingColor and here
    // holds "-". Index 4 is actRating0 in both lists: 0 clear, 1 "-", 2 placeholder, 3 "-", 4
    // rating 0.
    EXPECT_EQ(Popup.size(), 17);
    EXPECT_EQ(Popup[2], "-");
    EXPECT_EQ(Popup[4], "actRating0");

    // A menu entry with a caption of its own runs its action and follows its state.
    QAction* EditImage = W->Menu("tbMenuEdit")->actions().first();
    EXPECT_EQ(EditImage->text(), "Edit image");
    // Disabled because actFileEdit is not in the Working list and starts disabled.
    EXPECT_FALSE(EditImage->isEnabled());
    QAction* Source = W->actFileEdit;
    int Runs = 0;
    QObject::connect(Source, &QAction::triggered, [&Runs] { ++Runs; });
    Source->setEnabled(true);
    EXPECT_TRUE(EditImage->isEnabled());
    EditImage->trigger();
    EXPECT_EQ(Runs, 1);

    // Debug items are hidden at creation.
    EXPECT_FALSE(W->tbDebug->isVisible());
    EXPECT_FALSE(W->ShowItemInfo1->isVisible());
    // Tab 2 of the right-hand tabs is the debug tab hidden at creation; tabs 0 and 1 are checked
    // in the frame test.
    EXPECT_FALSE(W->RightTabs()->isTabVisible(2));
    EXPECT_EQ(W->findChild<QAction*>(QStringLiteral("ShowAllFiles1"))->shortcut().toString(QKeySequence::PortableText),
              "Ctrl+Alt+A");
}

TEST_F(FormMain, HelpLinksOpenThroughTheDesktop)
{
    auto W = Make();
    W->findChild<QAction*>(QStringLiteral("tbURLForum"))->trigger();
    // Exactly one desktop request; only its kind and URL scheme are checked, not the address.
    ASSERT_EQ(Desktop.Calls.size(), 1);
    EXPECT_TRUE(Desktop.Calls[0].startsWith("url https://")) << Desktop.Calls[0].toStdString();
}

TEST_F(FormMain, SortMenuTagsAndRadioGroup)
{
    auto W = Make();
    const char* Names[] = {"tbSort_Custom_fssort", "tbSort_Custom_xnview", "tbSort_Filename", "tbSort_FilenameNoNum",
                           "tbSort_FilePath",      "tbSort_Filesize",      "tbSort_FileExt",  "tbSort_DateCreated",
                           "tbSort_DateModified",  "tbSort_Width",         "tbSort_Height",   "tbSort_Ratio",
                           "tbSort_Megapixels",    "tbSort_Rating",        "tbSort_Color",    "tbSort_ID",
                           "tbSort_Hash"};
    // The 17 sort items carry tags 1 to 17 in the listed order, so tbSort_Filename is 3 and
    // tbSort_Hash is 17.
    for (int I = 0; I < 17; ++I)
        EXPECT_EQ(W->findChild<QAction*>(Names[I])->data().toInt(), I + 1) << Names[I];

    // UpdateSortMenu(mode, descending) checks the item whose tag equals mode and sets the
    // Descending item from the flag.
    W->UpdateSortMenu(17, false);
    EXPECT_TRUE(W->findChild<QAction*>(QStringLiteral("tbSort_Hash"))->isChecked());
    EXPECT_FALSE(W->findChild<QAction*>(QStringLiteral("tbSort_Descending"))->isChecked());
    // Mode 0 leaves the radio items as they were.
    W->UpdateSortMenu(0, true);
    EXPECT_TRUE(W->findChild<QAction*>(QStringLiteral("tbSort_Hash"))->isChecked());
    EXPECT_TRUE(W->findChild<QAction*>(QStringLiteral("tbSort_Descending"))->isChecked());
    W->UpdateSortMenu(3, false);
    // The items form an exclusive group, so checking Filename unchecks Hash.
    EXPECT_TRUE(W->findChild<QAction*>(QStringLiteral("tbSort_Filename"))->isChecked());
    EXPECT_FALSE(W->findChild<QAction*>(QStringLiteral("tbSort_Hash"))->isChecked());
    // No item carries tag 18, so the last checked item, Filename, stays checked.
    W->UpdateSortMenu(18, false);
    EXPECT_TRUE(W->findChild<QAction*>(QStringLiteral("tbSort_Filename"))->isChecked());

    // The same through the info-changed event, kind 6.
    TViewInfo V;
    // Tag 9 is the ninth name in the list, tbSort_DateModified.
    V.SortMode = 9;
    V.Descending = true;
    W->OnInfoChanged(TInfoKind::SortMode, V);
    EXPECT_TRUE(W->findChild<QAction*>(QStringLiteral("tbSort_DateModified"))->isChecked());
    EXPECT_TRUE(W->findChild<QAction*>(QStringLiteral("tbSort_Descending"))->isChecked());
}

TEST_F(FormMain, GroupsMenu)
{
    auto W = Make();
    QMenu* Groups = W->Menu("tbGroups");
    // The Groups menu stays hidden until captions arrive.
    EXPECT_FALSE(Groups->menuAction()->isVisible());
    QList<int> Clicked;
    // Receives the index of the triggered entry; triggering entries 2 then 0 must give {2, 0} in
    // that order.
    W->Hooks.SelectGroup = [&Clicked](int I) { Clicked << I; };

    TViewInfo V;
    V.GroupCaptions = {"2019", "2020", "2021"};
    W->OnInfoChanged(TInfoKind::Groups, V);
    EXPECT_TRUE(Groups->menuAction()->isVisible());
    ASSERT_EQ(Groups->actions().size(), 3);
    EXPECT_EQ(Groups->actions()[2]->text(), "2021");
    Groups->actions()[2]->trigger();
    Groups->actions()[0]->trigger();
    EXPECT_EQ(Clicked, (QList<int>{2, 0}));

    // An empty caption list removes every entry and hides the menu again.
    W->RebuildGroupsMenu({});
    EXPECT_FALSE(Groups->menuAction()->isVisible());
    EXPECT_TRUE(Groups->actions().isEmpty());
}

TEST_F(FormMain, ScanOfTwelveJobs)
{
    auto W = Make();
    TStatusBar* S = W->Status();
    // The text is set before the counter is connected, so the counter sees only later changes. The
    // test then requires the filter to end up empty with no textChanged reaching the counter.
    W->FilterEdit()->setText("abc");
    int FilterChanges = 0;
    QObject::connect(W->FilterEdit(), &QLineEdit::textChanged, [&FilterChanges] { ++FilterChanges; });

    // Starting a scan of 12 jobs puts "SCAN" in panel 0, blanks panels 1, 2, 3 and 5, and makes
    // panel 5 owner-drawn for the progress bar.
    W->OnScanStart(12);
    EXPECT_EQ(S->PanelText(0), "SCAN");
    for (int I : {1, 2, 3, 5})
        EXPECT_EQ(S->PanelText(I), "") << I;
    EXPECT_TRUE(S->IsOwnerDraw(5));
    EXPECT_EQ(W->ScanTotal(), 12);

    // Every fifth job, at most a few times a second: the first at once, the next one when its
    // turn comes.
    QList<int> UpdatedAt;
    // Pending counts down from 11 to 0, and the done count is 12 minus Pending. Only the call with
    // Pending 10 (2 done) returns true and shows at once. The next shown count, Pending 5 (7
    // done), comes later through a timer.
    for (int Pending = 11; Pending >= 0; --Pending)
        if (W->OnScanProgress(12, Pending))
            UpdatedAt << Pending;
    EXPECT_EQ(UpdatedAt, (QList<int>{10}));
    EXPECT_EQ(S->PanelText(4), "12 images (10 remaining)");
    EXPECT_EQ(W->ScanDone(), 2);
    // qWaitFor keeps processing events for up to 5000 ms, which lets the deferred update's timer
    // fire.
    EXPECT_TRUE(QTest::qWaitFor([&] { return S->PanelText(4) == "12 images (5 remaining)"; }, 5000));
    EXPECT_EQ(W->ScanDone(), 7);

    // A count that waits for its turn when the scan ends is never shown.
    W->OnScanStart(12);
    // A fresh scan: Pending 10 shows at once, while Pending 5 falls inside the wait and is held
    // back.
    EXPECT_TRUE(W->OnScanProgress(12, 10));
    EXPECT_FALSE(W->OnScanProgress(12, 5));
    // Finishing drops the held count. The text set by hand must survive two full progress
    // intervals, and the done count stays at the 2 shown last.
    W->OnScanFinished(true);
    S->SetPanelText(4, "after");
    QTest::qWait(2 * TFMain::kProgressMs);
    EXPECT_EQ(S->PanelText(4), "after");
    EXPECT_EQ(W->ScanDone(), 2);

    W->OnScanFinished(true);
    // After the scan, panel 5 is no longer owner-drawn. A finish with true leaves the
    // current-folder search item enabled, and one with false disables it.
    EXPECT_FALSE(S->IsOwnerDraw(5));
    EXPECT_EQ(W->FilterEdit()->text(), "");
    EXPECT_EQ(FilterChanges, 0);
    EXPECT_TRUE(W->tbSearchFromCurrentFolder->isEnabled());
    W->OnScanFinished(false);
    EXPECT_FALSE(W->tbSearchFromCurrentFolder->isEnabled());
}

TEST(StatusBarPanels, InitialTextsAndProgressWidths)
{
    TestApp();
    // A status bar on its own, with no main window.
    TStatusBar S;
    const char* Initial[] = {"Format", "Dimensions", "Filesize", "Modified", "0 items", "Filename"};
    // Widths are checked for the first five panels only.
    const int Widths[] = {55, 96, 90, 96, 190};
    for (int I = 0; I < 6; ++I)
        EXPECT_EQ(S.PanelText(I), Initial[I]);
    for (int I = 0; I < 5; ++I)
        EXPECT_EQ(S.PanelWidth(I), Widths[I]);

    struct TCase {
        int Done, Total, Width, Want;
    };
    // The width is Done/Total of Width, rounded half to even and kept within 0 and Width; a Total
    // of 0 or less gives 0. For example, 1/3 of 100 is 33.3, giving 33; 13/12 of 50 is 54.2,
    // clamped to 50; -2/12 gives 0.
    const TCase Cases[] = {
        {0, 0, 100, 0}, // no total: nothing, no division by zero
        {5, 0, 100, 0},   {5, -3, 100, 0}, {5, 10, 100, 50}, {1, 3, 100, 33}, {1, 8, 100, 12}, // 12.5 rounds to even
        {3, 8, 100, 38},                                                                       // 37.5 rounds to even
        {13, 12, 50, 50},                                                                      // never past the panel
        {-2, 12, 50, 0},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(TStatusBar::ProgressWidth(C.Done, C.Total, C.Width), C.Want)
            << C.Done << "/" << C.Total << " of " << C.Width;
}

TEST_F(FormMain, SelectionChangedTexts)
{
    auto W = Make();
    TStatusBar* S = W->Status();

    TSelectionInfo Info;
    Info.VisibleCount = 3;
    Info.AllCount = 3;
    Info.SelectedCount = 1;
    Info.HasFocused = true;
    Info.Focused.Name = "a.jpg";
    Info.Focused.FileName = "/pics/holiday/a.jpg";
    Info.Focused.Width = 640;
    Info.Focused.Height = 480;
    Info.Focused.SizeText = "684.3 KB";
    // Modified is a day count held in a double. Panel 3 is compared with a QLocale short date, so
    // the expectation follows the test machine's locale.
    Info.Focused.Modified = 45000.5; // 2023-03-15 12:00 UTC
    Info.Focused.Format = 5;
    Info.Focused.ExtensionMatches = false;
    W->OnSelectionChanged(Info);
    EXPECT_EQ(W->windowTitle(), "a.jpg - Vireldo");
    // A format whose extension does not match gets " (!)" after its name.
    EXPECT_EQ(S->PanelText(0), "PNG (!)");
    EXPECT_EQ(S->PanelText(1), "640*480");
    EXPECT_EQ(S->PanelText(2), "684.3 KB");
    EXPECT_EQ(S->PanelText(3), QLocale().toString(QDate(2023, 3, 15), QLocale::ShortFormat));
    EXPECT_EQ(S->PanelText(4), "3 images (1 selected)");
    // Panel 5 shows the full path after one leading space.
    EXPECT_EQ(S->PanelText(5), " /pics/holiday/a.jpg");

    // Format codes and the unknown date.
    struct TFmt {
        int Code;
        bool Matches;
        const char* Want;
    };
    for (const TFmt& F :
         {TFmt{1, true, "BMP"}, TFmt{2, true, "GIF"}, TFmt{3, true, "IFF"}, TFmt{4, true, "JPEG"},
          TFmt{6, true, "TIFF"}, TFmt{7, true, "ICO"}, TFmt{0, true, "???"}, TFmt{8, false, "??? (!)"}}) {
        Info.Focused.Format = F.Code;
        Info.Focused.ExtensionMatches = F.Matches;
        Info.Focused.Modified = 0;
        W->OnSelectionChanged(Info);
        EXPECT_EQ(S->PanelText(0), F.Want) << F.Code;
        EXPECT_EQ(S->PanelText(3), "");
    }
    // A Modified of 1.0 also leaves the date panel empty.
    Info.Focused.Modified = 1.0;
    W->OnSelectionChanged(Info);
    EXPECT_EQ(S->PanelText(3), "");

    // A filter is active: the counts of both lists.
    Info.VisibleCount = 2;
    Info.AllCount = 5;
    Info.SelectedCount = 0;
    Info.HasFocused = false;
    W->OnSelectionChanged(Info);
    EXPECT_EQ(S->PanelText(4), "2 of 5 images (0 selected)");
    for (int I : {0, 1, 2, 3})
        EXPECT_EQ(S->PanelText(I), "") << I;
    EXPECT_TRUE(W->windowTitle().startsWith("Vireldo"));
    EXPECT_TRUE(S->PanelText(5).startsWith(" Vireldo"));

    // Nothing at all happens while the core is busy.
    Info.Busy = true;
    Info.VisibleCount = 9;
    Info.AllCount = 9;
    W->OnSelectionChanged(Info);
    EXPECT_EQ(S->PanelText(4), "2 of 5 images (0 selected)");
}

TEST_F(FormMain, SelectionCountEnablesTheFileActions)
{
    auto W = Make();
    // Edit needs an editor to open.
    W->Hooks.OpenEditor = [] {};
    const char* CountActions[] = {"actFileDelete", "actFileMove",       "actFileCopy",     "actFileExplore",
                                  "actFileRename", "actFileProperties", "actSetWallpaper", "actFileEdit"};
    // The closing 0 checks that returning from 2 selected disables everything again.
    for (int Count : {0, 1, 2, 0}) {
        TSelectionInfo Info;
        Info.SelectedCount = Count;
        Info.VisibleCount = Info.AllCount = 4;
        W->OnSelectionChanged(Info);
        for (const char* Name : CountActions)
            EXPECT_EQ(W->findChild<QAction*>(Name)->isEnabled(), Count > 0) << Name << " with " << Count;
        // Browsing to the containing folder needs exactly one selected item, not just any.
        EXPECT_EQ(W->actBrowseToContaining->isEnabled(), Count == 1) << Count;
        EXPECT_EQ(W->Menu("tbMenuEdit")->menuAction()->isEnabled(), Count > 0);
        // The category tree widget itself is enabled only while something is selected.
        EXPECT_EQ(W->findChild<QWidget*>("CategoryTree")->isEnabled(), Count > 0);
        // Actions that wait for their work stay disabled; the selection commands stay enabled;
        // copying and pasting categories need images to act on.
        EXPECT_FALSE(W->actCatProperties->isEnabled());
        EXPECT_EQ(W->actCatImgCopy->isEnabled(), Count > 0);
        EXPECT_EQ(W->actCatImgPaste->isEnabled(), Count > 0);
        for (QAction* A : W->actRating)
            EXPECT_EQ(A->isEnabled(), Count > 0) << A->objectName().toStdString();
        EXPECT_EQ(W->actClearRatingColor->isEnabled(), Count > 0);
        EXPECT_EQ(W->actFileFindSimilar_All->isEnabled(), Count > 0);
        EXPECT_TRUE(W->actSelectAll->isEnabled());
    }
    // Without an editor, Edit stays disabled whatever is selected.
    W->Hooks.OpenEditor = nullptr;
    TSelectionInfo Info;
    Info.SelectedCount = 2;
    Info.VisibleCount = Info.AllCount = 4;
    W->OnSelectionChanged(Info);
    EXPECT_FALSE(W->actFileEdit->isEnabled());
    EXPECT_TRUE(W->actFileDelete->isEnabled());
}

TEST_F(FormMain, ScrollbarFollowsTheGrid)
{
    auto W = Make();
    // The pane height of 301 is chosen to show the subtraction of 1 in the visible-row count.
    W->ThumbsPane()->resize(400, 301);
    QScrollBar* Bar = W->Scrollbar();

    TViewInfo V;
    V.Columns = 4;
    V.VisibleCount = 25;
    V.CellHeight = 100;
    V.TopRow = 2;
    // Range is the row count, 25 items in 4 columns rounded up to 7. Window is (301 - 1) / 100 = 3
    // whole rows. The bar maximum is 7 - 3 = 4, the page step is the window, and the value is
    // TopRow.
    W->OnListChanged(V);
    EXPECT_EQ(W->ScrollRange(), 7);  // 25 items in 4 columns
    EXPECT_EQ(W->ScrollWindow(), 3); // (301 - 1) div 100
    EXPECT_EQ(Bar->maximum(), 4);
    EXPECT_EQ(Bar->pageStep(), 3);
    EXPECT_EQ(Bar->value(), 2);

    // Not laid out yet, or a cell height of 0: nothing changes.
    TViewInfo None = V;
    // TopRow is set to 0 in both probes, so any change the bar took would show up as a new value.
    None.Columns = 0;
    None.TopRow = 0;
    W->OnInfoChanged(TInfoKind::TopRow, None);
    EXPECT_EQ(Bar->value(), 2);
    TViewInfo Flat = V;
    Flat.CellHeight = 0;
    Flat.TopRow = 0;
    // A cell height of 0 leaves both the value and the stored range untouched.
    W->OnInfoChanged(TInfoKind::Layout, Flat);
    EXPECT_EQ(Bar->value(), 2);
    EXPECT_EQ(W->ScrollRange(), 7);

    // An empty view.
    TViewInfo Empty = V;
    Empty.VisibleCount = 0;
    Empty.TopRow = 0;
    // An empty view sets the range, maximum and value to 0, even though the previous value was 2.
    W->UpdateScrollbar(Empty);
    EXPECT_EQ(W->ScrollRange(), 0);
    EXPECT_EQ(Bar->maximum(), 0);
    EXPECT_EQ(Bar->value(), 0);
}

TEST_F(FormMain, HoverOverACaptionShowsFolderAndName)
{
    auto W = Make();
    // With a second argument of 5 the tooltip is the folder with its trailing slash, a line break,
    // then the name; 6 clears it, and so does leaving the item.
    W->OnHoverItem(true, 5, "/pics/holiday/a.jpg", "a.jpg");
    EXPECT_EQ(W->ThumbsPane()->toolTip(), "/pics/holiday/\na.jpg");
    W->OnHoverItem(true, 6, "/pics/holiday/a.jpg", "a.jpg");
    EXPECT_EQ(W->ThumbsPane()->toolTip(), "");
    W->OnHoverItem(true, 5, "/pics/holiday/a.jpg", "a.jpg");
    W->OnHoverItem(false, 5, QString(), QString());
    EXPECT_EQ(W->ThumbsPane()->toolTip(), "");
}

TEST_F(FormMain, SearchScopeShowsDatabase)
{
    auto W = Make();
    W->LocationEdit()->setText("/pics");
    TViewInfo V;
    V.SearchAllFolders = false;
    W->OnInfoChanged(TInfoKind::SearchScope, V);
    EXPECT_EQ(W->LocationEdit()->text(), "/pics");
    V.SearchAllFolders = true;
    W->OnInfoChanged(TInfoKind::SearchScope, V);
    // Searching all folders replaces the location text with the literal "<Database>". Turning it
    // off again does not restore "/pics" in this check.
    EXPECT_EQ(W->LocationEdit()->text(), "<Database>");
    // Kinds without a reaction change nothing.
    for (int Kind : {1, 3, 4, 5, 99})
        W->OnInfoChanged(TInfoKind(Kind), V);
    EXPECT_EQ(W->LocationEdit()->text(), "<Database>");
}

TEST_F(FormMain, ConfigAndDatabaseOptions)
{
    // -c naming an existing file: the settings file; the data folder stays.
    QFile Ini(Dir() + "my.ini");
    ASSERT_TRUE(Ini.open(QIODevice::WriteOnly));
    Ini.close();
    TCmdLineOptions O;
    // "my.ini" is relative and resolved against the current folder, which here is the program
    // folder. Because it names an existing file it becomes the settings file, and the data folder
    // keeps its default, data/ under the program folder.
    O.OptConfig = With("my.ini");
    O.OptDatabase = With("db/sub");
    auto W = Make(O);
    EXPECT_EQ(W->SettingsFile(), Dir() + "my.ini");
    EXPECT_EQ(W->DataDir(), Dir() + "data/");
    // The database folder is resolved, created with its subfolder, and returned with a trailing
    // slash.
    EXPECT_EQ(W->DatabaseDir(), Dir() + "db/sub/");
    EXPECT_TRUE(QFileInfo(Dir() + "db/sub").isDir());

    // Anything else is the data folder, created, even when it ends in ".ini".
    TCmdLineOptions P;
    // The path is absolute and names no existing file, so it becomes the data folder and is
    // created as a folder. No settings file is set, and no database folder is set without -d.
    P.OptConfig = With(Dir() + "other.ini");
    auto W2 = Make(P);
    EXPECT_EQ(W2->SettingsFile(), "");
    EXPECT_EQ(W2->DataDir(), Dir() + "other.ini/");
    EXPECT_TRUE(QFileInfo(Dir() + "other.ini").isDir());
    EXPECT_EQ(W2->DatabaseDir(), "");

    // A folder that cannot be made is reported.
    QFile Block(Dir() + "blocker");
    ASSERT_TRUE(Block.open(QIODevice::WriteOnly));
    Block.close();
    TCmdLineOptions Q;
    Q.OptDatabase = With("blocker/db");
    auto W3 = Make(Q);
    // ... and so is the catalogue that cannot be opened there, which ends the start.
    ASSERT_EQ(Prompter.Count("message"), 2);
    EXPECT_EQ(Prompter.Prompts[0].Caption, "Folder Creation Failure");
    EXPECT_TRUE(Prompter.Prompts[1].Text.contains("could not be opened.\n\nSQLite3 error: "))
        << Prompter.Prompts[1].Text.toStdString();
    EXPECT_TRUE(W3->StartFailed());
    EXPECT_TRUE(QFileInfo(Dir() + "blocker").isFile());

    // A relative path gets the current folder prefixed, and an absolute one is returned unchanged.
    // "c:pics" is treated as relative and gets the prefix too.
    EXPECT_EQ(W->MakeAppRelative("pics"), Dir() + "pics");
    EXPECT_EQ(W->MakeAppRelative("/srv/pics"), "/srv/pics");
    EXPECT_EQ(W->MakeAppRelative("c:pics"), Dir() + "c:pics");
    // From the current folder, not the program's: a build or install folder is nobody's data.
    ASSERT_TRUE(QDir().mkpath(Dir() + "elsewhere"));
    // The current folder is not restored afterwards; each SetUp makes the temporary folder current
    // again, so the move does not carry over to the next test.
    ASSERT_TRUE(QDir::setCurrent(Dir() + "elsewhere"));
    EXPECT_EQ(W->MakeAppRelative("pics"), Dir() + "elsewhere/pics");
    EXPECT_EQ(W->MakeAppRelative("/srv/pics"), "/srv/pics");
}

TEST_F(FormMain, FirstShowingOpensTheCommandLinePath)
{
    ASSERT_TRUE(QDir(Dir()).mkpath("pics"));
    QFile F(Dir() + "pics/Holiday.JPG");
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.close();

    TCmdLineOptions O;
    O.OptOpenViewer = true;
    O.OptPath = With("pics/Holiday.JPG");
    // The relative file path is split: its folder is loaded and shown in the location box, and the
    // file name is kept pending until a scan ends.
    auto W = Make(O);
    QStringList Loaded;
    W->Hooks.LoadFolder = [&Loaded](const QString& F) { Loaded << F; };
    W->show();
    // The second show() must not load the folder again; Loaded holds one entry.
    W->show(); // the first showing runs once
    EXPECT_EQ(Loaded, QStringList{Dir() + "pics"});
    EXPECT_EQ(W->LocationEdit()->text(), Dir() + "pics");
    EXPECT_TRUE(W->HasPendingFile());
    EXPECT_EQ(W->PendingFile(), "Holiday.JPG");

    // The end of a scan focuses the file: exact name, first match, -f consumed with it.
    EXPECT_EQ(W->TakePendingFile({"a.jpg", "holiday.jpg"}).Index, -1);
    EXPECT_TRUE(W->HasPendingFile());
    // With two exact matches, the first index (2) is taken. The viewer flag comes from
    // OptOpenViewer, and once taken the pending file is gone, so a later call gives -1 even when
    // the name is present.
    const TPendingFileAction Act = W->TakePendingFile({"a.jpg", "holiday.jpg", "Holiday.JPG", "Holiday.JPG"});
    EXPECT_EQ(Act.Index, 2);
    EXPECT_TRUE(Act.OpenViewer);
    EXPECT_FALSE(Act.OpenEditor);
    EXPECT_FALSE(W->HasPendingFile());
    EXPECT_EQ(W->TakePendingFile({"Holiday.JPG"}).Index, -1);
    // The path existed, so the start asked nothing.
    EXPECT_TRUE(Prompter.Prompts.empty());
}

TEST_F(FormMain, EditorOptionWithoutViewerOption)
{
    QFile F(Dir() + "b.png");
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.close();
    TCmdLineOptions O;
    O.OptOpenEditor = true;
    // An absolute path here; only the editor flag is set, and the viewer flag stays false.
    O.OptPath = With(Dir() + "b.png");
    auto W = Make(O);
    W->show();
    const TPendingFileAction Act = W->TakePendingFile({"b.png"});
    EXPECT_EQ(Act.Index, 0);
    EXPECT_FALSE(Act.OpenViewer);
    EXPECT_TRUE(Act.OpenEditor);
}

TEST_F(FormMain, BackupOptionAndMissingPath)
{
    TCmdLineOptions O;
    // Backup given without a value: the user is asked for a folder, starting from the program
    // folder, and the answer queued in FolderAnswers goes to BackupDatabase.
    O.OptBackup = {true, false, QString()};
    O.OptPath = With("no/such/folder");
    auto W = Make(O);
    QStringList Backups, Loaded;
    W->Hooks.BackupDatabase = [&Backups](const QString& F) { Backups << F; };
    W->Hooks.LoadFolder = [&Loaded](const QString& F) { Loaded << F; };
    Prompter.FolderAnswers.push_back(QStringLiteral("/backups"));
    W->show();
    // The backup question comes before the check of the path. The missing path is reported with
    // its resolved absolute form and an error icon, and no folder is loaded.
    ASSERT_EQ(Prompter.Prompts.size(), 2u);
    EXPECT_EQ(Prompter.Prompts[0].Kind, "folder");
    EXPECT_EQ(Prompter.Prompts[0].Caption, "Select Folder for Backups");
    EXPECT_EQ(Prompter.Prompts[0].Text, Dir());
    EXPECT_EQ(Backups, QStringList{"/backups"});
    EXPECT_EQ(Prompter.Prompts[1].Caption, "Invalid Directory Path");
    EXPECT_EQ(Prompter.Prompts[1].Text, "The path \"" + Dir() + "no/such/folder\" does not exist.");
    EXPECT_EQ(Prompter.Prompts[1].Icon, TMsgIcon::Error);
    EXPECT_TRUE(Loaded.isEmpty());

    // With a value: no question, the folder relative to the program.
    TCmdLineOptions P;
    P.OptBackup = With("bk");
    // The same Prompter serves both windows, so a total still at 2 means this start asked nothing
    // new.
    auto W2 = Make(P);
    QStringList Backups2;
    W2->Hooks.BackupDatabase = [&Backups2](const QString& F) { Backups2 << F; };
    W2->show();
    // "bk" is resolved under the program folder.
    EXPECT_EQ(Backups2, QStringList{Dir() + "bk"});
    EXPECT_EQ(Prompter.Prompts.size(), 2u);
}

TEST_F(FormMain, AnExceptionInAHandlerIsShownAndGoesNoFurther)
{
    auto W = Make();
    W->Hooks.LoadFolder = [](const QString&) { throw std::runtime_error("catalogue locked"); };
    W->Hooks.SelectGroup = [](int) { throw std::runtime_error("no such group"); };
    // Guard catches the exception and shows its what() text in a prompt captioned "Error"; nothing
    // escapes the call.
    EXPECT_NO_THROW(W->Guard([&] { W->BrowseTo(Dir(), false); }));
    W->RebuildGroupsMenu({"one"});
    // A group entry's trigger is guarded on its own: the throwing SelectGroup hook ends in a
    // prompt, not in an exception out of trigger().
    EXPECT_NO_THROW(W->Menu("tbGroups")->actions()[0]->trigger());
    ASSERT_EQ(Prompter.Prompts.size(), 2u);
    EXPECT_EQ(Prompter.Prompts[0].Caption, "Error");
    EXPECT_EQ(Prompter.Prompts[0].Text, "catalogue locked");
    EXPECT_EQ(Prompter.Prompts[1].Text, "no such group");
}

TEST_F(FormMain, NoActionShortcutWhileAnEditHasTheFocus)
{
    auto W = Make();
    W->resize(1800, 800); // the filter edit is not in the toolbar's overflow
    W->show();
    W->activateWindow();
    // Key clicks reach the focused widget only once the window is active, so the test waits for
    // that first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(W.get()));
    QAction* Tagged = W->actTagsFilter;
    // Enabled explicitly so that a shortcut failing to run cannot be put down to a disabled
    // action.
    Tagged->setEnabled(true);
    QAction* ShowBox = W->actTagsShowBox;
    ShowBox->setEnabled(true);
    int Runs = 0;
    QObject::connect(Tagged, &QAction::triggered, [&Runs] { ++Runs; });
    QObject::connect(ShowBox, &QAction::triggered, [&Runs] { ++Runs; });

    W->FilterEdit()->setFocus();
    ASSERT_TRUE(W->FilterEdit()->hasFocus());
    // Shift+T and F4 typed into the filter edit must reach the edit: neither action runs, and the
    // edit holds a T in either case.
    QTest::keyClick(W->FilterEdit(), Qt::Key_T, Qt::ShiftModifier);
    QTest::keyClick(W->FilterEdit(), Qt::Key_F4);
    EXPECT_EQ(Runs, 0);
    EXPECT_EQ(W->FilterEdit()->text().toUpper(), "T");

    W->ThumbsPane()->setFocus();
    ASSERT_TRUE(W->ThumbsPane()->hasFocus());
    // With the thumbnail pane focused, the same two keys run both actions, one each.
    QTest::keyClick(W->ThumbsPane(), Qt::Key_T, Qt::ShiftModifier);
    QTest::keyClick(W->ThumbsPane(), Qt::Key_F4);
    EXPECT_EQ(Runs, 2);
}

TEST_F(FormMain, ClosingWritesTheWindowStateThenFreesTheCore)
{
    auto W = Make();
    QStringList Order;
    // The hook checks at the moment it runs whether the window ini already exists, which records
    // whether the state was written before the core was freed.
    W->Hooks.DestroyCore = [&] {
        Order << (QFileInfo(W->WindowIniPath()).isFile() ? "core after ini" : "core before ini");
    };
    W->show();
    W->close();
    EXPECT_EQ(Order, QStringList{"core after ini"});
    // After closing, the window is disabled. A second close must not run DestroyCore again, so the
    // order list keeps one entry.
    EXPECT_FALSE(W->isEnabled());
    W->close();
    EXPECT_EQ(Order.size(), 1);
}

TEST_F(FormMain, SmallUtilities)
{
    TFakeKeyboard Keys;
    // Null prompter and desktop arguments leave the fixture's fakes in place: the desktop call
    // below still lands in Desktop.Calls.
    TScopedSeams WithKeys(nullptr, nullptr, &Keys);
    // Only the Shift bit counts: Shift with Ctrl is down, and Ctrl alone is not.
    EXPECT_FALSE(TFMain::IsShiftDown());
    Keys.Held = Qt::ShiftModifier | Qt::ControlModifier;
    EXPECT_TRUE(TFMain::IsShiftDown());
    Keys.Held = Qt::ControlModifier;
    EXPECT_FALSE(TFMain::IsShiftDown());

    // The folder request goes through the desktop fake, which records "folder" and the path, and
    // the call reports success.
    EXPECT_TRUE(TFMain::OpenInExplorer(Dir()));
    EXPECT_EQ(Desktop.Calls, QStringList{"folder " + Dir()});

    QWidget Source, Target;
    Source.setGeometry(40, 50, 700, 500);
    Target.setGeometry(0, 0, 100, 100);
    TFMain::CopyWindowPlacement(&Source, &Target);
    EXPECT_EQ(Target.geometry(), QRect(40, 50, 700, 500));
    // From a maximized source only the state is copied; the target keeps its own geometry.
    Source.setWindowState(Qt::WindowMaximized);
    Target.setGeometry(1, 2, 300, 200);
    TFMain::CopyWindowPlacement(&Source, &Target);
    EXPECT_TRUE(Target.windowState().testFlag(Qt::WindowMaximized));
    EXPECT_EQ(Target.geometry(), QRect(1, 2, 300, 200));
}

TEST_F(FormMain, FrameHoldsItsNamedPartsInPlace)
{
    auto W = Make();
    for (const char* Name :
         {"tbMenuFile", "tbMenuEdit", "tbMenuView", "tbMenuTools", "tbMenuHelp", "tbSort", "tbSaveSort", "tbGroups",
          "tbScripts", "tbBookmarks", "popupList", "PopupFolder", "RatingsColorMenu", "Convert1", "tbExtPrograms",
          "tbQuickCopy", "tbQuickMove", "tbSearchFrom", "miRatingColor"})
        EXPECT_NE(W->Menu(Name), nullptr) << Name;
    for (const char* Name :
         {"pnlPreview",        "pnlNavigation", "pnlCategories",  "pbThumbs",     "pbPreview",
          "Scrollbar",         "eLocation",     "FolderTree",     "CategoryTree", "CategoryFilterTree",
          "edFilter",          "eCatSearch",    "seFindIDAmount", "LogMemo",      "ToolbarMain",
          "ToolbarCategories", "ToolbarSearch", "ToolbarSearch2", "StatusBar",    "PanelViewer"})
        EXPECT_NE(W->findChild<QWidget*>(Name), nullptr) << Name;
    EXPECT_EQ(W->dockWidgetArea(W->findChild<QDockWidget*>("pnlPreview")), Qt::LeftDockWidgetArea);
    EXPECT_EQ(W->dockWidgetArea(W->findChild<QDockWidget*>("pnlNavigation")), Qt::LeftDockWidgetArea);
    EXPECT_EQ(W->dockWidgetArea(W->findChild<QDockWidget*>("pnlCategories")), Qt::RightDockWidgetArea);
    EXPECT_EQ(W->RightTabs()->tabText(0), "Categories");
    EXPECT_EQ(W->RightTabs()->tabText(1), "Search");
    EXPECT_EQ(W->MainToolbar()->windowTitle(), "Main Toolbar");
    EXPECT_EQ(W->Menu("tbSearchFrom")->menuAction()->text(), "In");
    EXPECT_TRUE(W->tbSearchFromAllFolders->isChecked());
    EXPECT_FALSE(W->tbSearchFromCurrentFolder->isEnabled());
    EXPECT_TRUE(W->tbScriptsFlatView->isChecked());
    EXPECT_EQ(W->tbSearchOldest->data().toInt(), 1);
    // The checks are at least, not equal, since a layout may require more than these minimums.
    EXPECT_GE(W->minimumWidth(), 635);
    EXPECT_GE(W->minimumHeight(), 406);
    // The scroll bar stands right of the grid.
    W->resize(1200, 800);
    W->show();
    // Compares the two left edges in window coordinates after the window is shown and laid out.
    EXPECT_GT(W->Scrollbar()->mapTo(W.get(), QPoint(0, 0)).x(), W->ThumbsPane()->mapTo(W.get(), QPoint(0, 0)).x());
    // The scope caption follows the checked item once shown.
    EXPECT_EQ(W->Menu("tbSearchFrom")->menuAction()->text(), "All");
}

TEST_F(FormMain, APanelTooNarrowForItsMenusOffersThemInItsOverflowMenu)
{
    auto W = Make();
    W->resize(1000, 700);
    W->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(W.get()));
    // Each panel's toolbar, squeezed, and the menus it holds.
    const std::pair<const char*, std::vector<const char*>> Bars[] = {
        {"ToolbarPreview", {"miRatingColor"}},
        {"ToolbarNavigation", {"tbBookmarks"}},
        {"ToolbarCategories", {"CategoriesMore1"}},
        {"ToolbarSearch", {"tbSearchFrom", "SearchMore1"}},
    };
    for (const auto& [Name, Menus] : Bars) {
        SCOPED_TRACE(Name);
        auto* Bar = W->findChild<QToolBar*>(QLatin1String(Name));
        ASSERT_NE(Bar, nullptr);
        // The search panel's bar is laid out only on its own tab.
        W->RightTabs()->setCurrentIndex(Name == std::string("ToolbarSearch") ? 1 : 0);
        // Squeezing the bar to 30 pixels and activating the layout pushes items out. processEvents
        // lets the bar place its buttons and build the overflow menu.
        Bar->setFixedWidth(30);
        Bar->layout()->activate();
        QCoreApplication::processEvents();
        // A menu is reached through its own button on the bar or through the overflow menu.
        auto* More = Bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        ASSERT_NE(More, nullptr);
        int Overflowing = 0;
        for (const char* M : Menus) {
            QAction* A = W->Menu(QLatin1String(M))->menuAction();
            const QWidget* Button = Bar->widgetForAction(A);
            // On the bar means the menu's own button is visible and lies wholly inside the bar's
            // rectangle; a button cut off at the edge does not count.
            const bool OnBar = Button && Button->isVisible() && Bar->rect().contains(Button->geometry());
            const bool InOverflow = More->isVisible() && More->menu() && More->menu()->actions().contains(A);
            EXPECT_TRUE(OnBar || InOverflow) << M;
            // A bool added to an int counts as 0 or 1.
            Overflowing += InOverflow;
        }
        // Squeezed so, at least one of them had to go into the overflow menu.
        if (Menus.size() > 1 || Name == std::string("ToolbarCategories")) {
            EXPECT_GT(Overflowing, 0);
        }
    }
}

// A panel left floating comes back floating, and is shown once the window is up: shown only
// before it, as the layout is restored, a window manager stacks it behind the window.
TEST_F(FormMain, AFloatingPanelComesBackFloatingAndIsShownAfterTheWindow)
{
    {
        // The first window only writes the panel's floating state and position when it closes.
        auto W = Make();
        W->show();
        QDockWidget* Preview = W->findChild<QDockWidget*>(QStringLiteral("pnlPreview"));
        ASSERT_NE(Preview, nullptr);
        Preview->setFloating(true);
        Preview->move(W->geometry().center());
        W->close();
    }
    auto W = Make();
    QDockWidget* Preview = W->findChild<QDockWidget*>(QStringLiteral("pnlPreview"));
    ASSERT_NE(Preview, nullptr);
    // Whether the window was visible at the panel's last show.
    struct TShowWatch : QObject {
        QWidget* Window = nullptr;
        int ShownAfter = 0;
        bool eventFilter(QObject*, QEvent* E) override
        {
            if (E->type() == QEvent::Show && Window->isVisible())
                ++ShownAfter;
            return false;
        }
    } Watch;
    Watch.Window = W.get();
    Preview->installEventFilter(&Watch);
    W->show();
    // The show may be delayed, so this polls for up to two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Watch.ShownAfter > 0; }, 2000));
    Preview->removeEventFilter(&Watch);
    EXPECT_TRUE(Preview->isFloating());
    EXPECT_TRUE(Preview->isVisible());
    W->close();
}

TEST_F(FormMain, WindowStateComesBackAsSavedAndOnAScreen)
{
    const QRect Screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The offsets are taken from the available geometry, so the saved place lies on the primary
    // screen.
    const QRect Placed(Screen.x() + 40, Screen.y() + 60, 700, 500);
    {
        auto W = Make();
        W->show();
        // Set after show() so the geometry is the window's own and not overridden by the first
        // showing.
        W->setGeometry(Placed);
        // A closed panel is part of the layout; the usual file is far below 1 KiB.
        QDockWidget* Preview = W->findChild<QDockWidget*>(QStringLiteral("pnlPreview"));
        ASSERT_NE(Preview, nullptr);
        // The panel is closed before the window, so it is saved as a closed part of the layout.
        Preview->close();
        W->close();
        EXPECT_LT(QFileInfo(W->WindowIniPath()).size(), 1024);
    }
    {
        auto W = Make();
        W->show();
        // The same place again, not shifted by a frame.
        EXPECT_EQ(W->geometry(), Placed);
        QDockWidget* Preview = W->findChild<QDockWidget*>(QStringLiteral("pnlPreview"));
        ASSERT_NE(Preview, nullptr);
        // A panel saved as closed stays hidden when the layout comes back.
        EXPECT_FALSE(Preview->isVisible());
        W->close();
    }
    // A place no screen shows any more comes back onto the screen.
    TWindowIni Ini;
    ASSERT_TRUE(Ini.Load(Dir() + QStringLiteral("Window.ini")));
    // The ini is edited directly to a left of -5000 and a top 3000 pixels below the screen. Saving
    // with Ini.Layout() keeps the stored layout data.
    Ini.WriteInteger(QStringLiteral("Window"), QStringLiteral("Left"), -5000);
    Ini.WriteInteger(QStringLiteral("Window"), QStringLiteral("Top"), Screen.bottom() + 3000);
    ASSERT_TRUE(Ini.Save(Dir() + QStringLiteral("Window.ini"), Ini.Layout()));
    auto W = Make();
    W->show();
    // The restored top-left is moved back onto the screen while the saved size is kept.
    EXPECT_TRUE(Screen.contains(W->geometry().topLeft())) << W->geometry().x() << "," << W->geometry().y();
    EXPECT_EQ(W->geometry().size(), Placed.size());
}
