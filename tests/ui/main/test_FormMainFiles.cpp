// The main window's file actions with a real core over real images in a temp folder: delete (to a
// trash inside the temp folder, or for good with Shift), rename with its refusals, and copy and
// move to a folder with the name conflicts answered by a scripted prompt. Each checks the disk,
// the view and the catalogue rows; a cancelled question changes nothing.
#include "Form.Main.h"
#include "IKeyboard.h"
#include "TFakeDesktop.h"
#include "Seams.h"
#include "SQLite3Wrap.h"
#include "TFakePrompter.h"
#include "TModalAnswers.h"
#include "TestApp.h"
#include "WindowOnPictures.h"
#include "vdDatabase.h"
#include "vdFilenameConflict.h"
#include "vdImageItem.h"
#include "vdVireldo.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace {

// Gives an empty array when the file cannot be opened, so comparing a missing file's bytes with a
// real picture's bytes fails instead of throwing.
QByteArray ReadAll(const QString& FileName)
{
    QFile F(FileName);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// Answers every conflict of a run from a queue; Cancel when it runs dry.
class TScriptedConflicts : public IFilenameConflictPrompt {
public:
    // Consumed front to back, one entry per answer given; whatever is left over stays for the next
    // run.
    std::deque<TConflictAnswer> Answers;
    // Counts every call to Run, including calls that find no conflict at all, so a test can tell
    // whether the prompt was reached.
    int Runs = 0;
    // Next() is called once first; when it reports nothing to answer, the run ends without using
    // any queued answer. Otherwise answers are fed until the conflict set reports Done.
    void Run(TFilenameConflict& Conflicts) override
    {
        ++Runs;
        if (!Conflicts.Next())
            return;
        while (!Conflicts.Done) {
            const int Before = Conflicts.Index;
            const TConflictAnswer A = Answers.empty() ? TConflictAnswer::Cancel : Answers.front();
            if (!Answers.empty())
                Answers.pop_front();
            Conflicts.Answer(A);
            // An answer that leaves the same conflict open (Index unchanged) with nothing left in
            // the queue is followed at once by Cancel, so the run ends on Cancel rather than
            // waiting for another queued answer.
            if (!Conflicts.Done && Conflicts.Index == Before && Answers.empty())
                Conflicts.Answer(TConflictAnswer::Cancel);
        }
    }
};

class FormMainFiles : public WindowOnPictures {
protected:
    // The base set-up comes first, and the trash is then redirected into the temp folder, so
    // deletions can be checked on disk. The scripted prompt is registered before any action runs.
    // The five pictures a.png to e.png each get a different number, and the Dest folder is created
    // empty.
    void SetUp() override
    {
        WindowOnPictures::SetUp();
        TrashInTemp();
        SetFilenameConflictPrompt(&Conflicts);
        ASSERT_TRUE(QDir().mkpath(Dest()));
        for (int I = 0; I < 5; ++I)
            WritePicture(Pics() + QChar('a' + I) + QStringLiteral(".png"), I);
    }
    void TearDown() override
    {
        // Unregistered before the base teardown, so no later code can reach the fixture's prompt
        // object after it is destroyed.
        SetFilenameConflictPrompt(nullptr);
        WindowOnPictures::TearDown();
    }

    // A subfolder of the temp folder, created in SetUp, that serves as the copy and move target.
    QString Dest() const { return Dir() + QStringLiteral("dest/"); }

    // The default of 5 is the number of pictures written by SetUp. Tests that write extra pictures
    // pass the larger count.
    std::unique_ptr<TFMain> Open(int Expected = 5) { return WindowOnPictures::Open(Pics(), Expected); }

    // An empty string when no item has the focus, so a comparison fails cleanly instead of
    // dereferencing null.
    static QString FocusedName(TFMain& W)
    {
        return W.Core()->Selection().Focused() ? W.Core()->Selection().Focused()->Name : QString();
    }

    // Sorted full paths, matching the sorted list that Rows is compared against.
    QStringList PicsRows(const QStringList& Names) const
    {
        QStringList Out;
        for (const QString& N : Names)
            Out << Pics() + N;
        Out.sort();
        return Out;
    }
    // File names only, sorted by name. Subfolders are left out and hidden files are listed, so a
    // stray hidden file in a folder makes a comparison fail.
    static QStringList Files(const QString& Folder)
    {
        return QDir(Folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // Already in the sorted order that Files returns for a folder holding exactly SetUp's
    // pictures.
    const QStringList All{"a.png", "b.png", "c.png", "d.png", "e.png"};

    TFakeKeyboard Keyboard;
    TScriptedConflicts Conflicts;
    // Installs the fake keyboard through the third seam, so a test can hold Shift by setting
    // Keyboard.Held.
    TScopedSeams KeyboardSeam{nullptr, nullptr, &Keyboard};
};

} // namespace

TEST_F(FormMainFiles, ActionsEnabledWithASelection)
{
    auto W = Open();
    ASSERT_TRUE(W && !W->StartFailed());
    // An empty selection must disable all four file actions; one selected picture enables all of
    // them.
    Select(*W, {});
    for (const char* Name : {"actFileDelete", "actFileRename", "actFileCopy", "actFileMove"})
        EXPECT_FALSE(W->findChild<QAction*>(QLatin1String(Name))->isEnabled()) << Name;
    Select(*W, {"a.png"});
    for (const char* Name : {"actFileDelete", "actFileRename", "actFileCopy", "actFileMove"})
        EXPECT_TRUE(W->findChild<QAction*>(QLatin1String(Name))->isEnabled()) << Name;
    EXPECT_EQ(W->actFileRename->shortcut(), QKeySequence(Qt::Key_F2));
}

TEST_F(FormMainFiles, DeleteOneGoesToTheTrashAfterYes)
{
    auto W = Open();
    ASSERT_TRUE(W && !W->StartFailed());
    // Read before the deletion, so the trashed copy can be compared byte for byte.
    const QByteArray Bytes = ReadAll(Pics() + "b.png");
    Select(*W, {"b.png"});
    ASSERT_EQ(Rows(*W), PicsRows(All)); // the scan catalogued the folder

    // No and Cancel change nothing.
    for (TMsgResult Answer : {TMsgResult::No, TMsgResult::Cancel}) {
        Prompter.MessageAnswers = {Answer};
        Run(*W, "actFileDelete");
        EXPECT_EQ(Files(Pics()), All);
        EXPECT_EQ(VisibleNames(*W), All);
        EXPECT_EQ(Rows(*W), PicsRows(All));
    }
    // Only the two refused confirmations have been asked at this point. Neither refusal produced a
    // further box.
    ASSERT_EQ(Prompter.Prompts.size(), 2u);
    EXPECT_EQ(Prompter.Prompts[0].Caption, "File Deletion");
    EXPECT_EQ(Prompter.Prompts[0].Text, "Are you sure you want to delete the current file?");
    EXPECT_EQ(Prompter.Prompts[0].Buttons, unsigned(mbYesNoCancel));

    Prompter.MessageAnswers = {TMsgResult::Yes};
    Run(*W, "actFileDelete");
    const QStringList Left{"a.png", "c.png", "d.png", "e.png"};
    EXPECT_EQ(Files(Pics()), Left);
    EXPECT_EQ(VisibleNames(*W), Left);
    EXPECT_EQ(Rows(*W), PicsRows(Left));
    // The file is in the trash, whole; the image after it took the focus.
    EXPECT_EQ(ReadAll(TrashFiles() + "b.png"), Bytes);
    EXPECT_EQ(FocusedName(*W), "c.png");
    EXPECT_EQ(W->Core()->Selection().Items().size(), 1u);
    // Three confirmations in total (No, Cancel, Yes), so the successful deletion raised no error
    // message.
    EXPECT_EQ(Prompter.Count("message"), 3); // no error box
}

TEST_F(FormMainFiles, DeleteLastImageFocusesTheNewLastOne)
{
    auto W = Open();
    ASSERT_TRUE(W && !W->StartFailed());
    Select(*W, {"e.png"});
    Prompter.MessageAnswers = {TMsgResult::Yes};
    Run(*W, "actFileDelete");
    EXPECT_EQ(VisibleNames(*W), QStringList({"a.png", "b.png", "c.png", "d.png"}));
    // With the last image gone there is no image after it, so the focus moves back to the new last
    // one.
    EXPECT_EQ(FocusedName(*W), "d.png");
}

TEST_F(FormMainFiles, DeleteWithShiftIsPermanent)
{
    auto W = Open();
    ASSERT_TRUE(W && !W->StartFailed());
    Select(*W, {"a.png"});
    // Shift is held only while the action runs, which makes the confirmation ask about permanent
    // deletion.
    Keyboard.Held = Qt::ShiftModifier;
    Prompter.MessageAnswers = {TMsgResult::Yes};
    Run(*W, "actFileDelete");
    Keyboard.Held = Qt::NoModifier;
    ASSERT_FALSE(Prompter.Prompts.empty());
    EXPECT_EQ(Prompter.Prompts[0].Text, "Are you sure you want to permanently delete the current file?");
    EXPECT_FALSE(QFile::exists(Pics() + "a.png"));
    // The file is gone from the folder and is not in the trash either.
    EXPECT_FALSE(QFile::exists(TrashFiles() + "a.png"));
    EXPECT_EQ(Rows(*W), PicsRows({"b.png", "c.png", "d.png", "e.png"}));
}

TEST_F(FormMainFiles, DeleteSeveralAsksOnceAndFocusesTheNextUnselected)
{
    auto W = Open();
    ASSERT_TRUE(W && !W->StartFailed());
    Select(*W, {"b.png", "c.png"});
    Prompter.MessageAnswers = {TMsgResult::No};
    Run(*W, "actFileDelete");
    EXPECT_EQ(Files(Pics()), All);
    EXPECT_EQ(Rows(*W), PicsRows(All));

    Prompter.MessageAnswers = {TMsgResult::Yes};
    Run(*W, "actFileDelete");
    const QStringList Left{"a.png", "d.png", "e.png"};
    EXPECT_EQ(Files(Pics()), Left);
    EXPECT_EQ(VisibleNames(*W), Left);
    EXPECT_EQ(Rows(*W), PicsRows(Left));
    EXPECT_EQ(Files(TrashFiles()), QStringList({"b.png", "c.png"}));
    // The nearest unselected neighbour of the focus (b.png): a.png before it.
    EXPECT_EQ(FocusedName(*W), "a.png");
    EXPECT_EQ(W->Core()->Selection().Items().size(), 1u);
    // One confirmation for the refused attempt and one for the accepted attempt, even though two
    // files were deleted.
    EXPECT_EQ(Prompter.Count("message"), 2);
}

TEST_F(FormMainFiles, InViewerModeOnlyTheShownImageGoesAndMovesGoOnWithTheNext)
{
    auto W = Open();
    ASSERT_TRUE(W && !W->StartFailed());
    TVireldo& C = *W->Core();
    QObject View;
    Select(*W, {"b.png", "c.png", "d.png"});
    // In viewer mode only the focused image (b.png) is deleted, although three images are
    // selected.
    C.EnterViewerMode(&View);
    Prompter.MessageAnswers = {TMsgResult::Yes};
    Run(*W, "actFileDelete");
    ASSERT_EQ(Prompter.Count("message"), 1);
    EXPECT_EQ(Prompter.Prompts[0].Text, "Are you sure you want to delete the current file?");
    EXPECT_EQ(Files(Pics()), QStringList({"a.png", "c.png", "d.png", "e.png"}));
    EXPECT_EQ(FocusedName(*W), "c.png");

    // A move in the viewer takes the shown image only and shows the one after it.
    TModalAnswers Dialogs(*W);
    Dialogs.Target(Dest());
    Run(*W, "actFileMove");
    EXPECT_EQ(Files(Dest()), QStringList{"c.png"});
    EXPECT_EQ(VisibleNames(*W), QStringList({"a.png", "d.png", "e.png"}));
    EXPECT_EQ(FocusedName(*W), "d.png");
    // Viewer mode is left before View, which was passed to EnterViewerMode, goes out of scope.
    C.LeaveViewerMode();
}

TEST_F(FormMainFiles, AFailedDeletionIsShownAndLosesNothing)
{
    auto W = Open();
    ASSERT_TRUE(W && !W->StartFailed());
    TFakeDesktop Refusing;
    Refusing.Fail = true;
    // The fake desktop refuses every trash request. It is installed through the second seam for
    // the rest of this test only.
    TScopedSeams NoTrash(nullptr, &Refusing);
    Select(*W, {"b.png", "c.png"});
    Prompter.MessageAnswers = {TMsgResult::Yes};
    Run(*W, "actFileDelete");
    // One trash request per selected file: the first refusal does not stop the attempt on the
    // second.
    EXPECT_EQ(Refusing.Calls.size(), 2);
    EXPECT_EQ(Files(Pics()), All);
    EXPECT_EQ(VisibleNames(*W), All);
    EXPECT_EQ(Rows(*W), PicsRows(All));
    // At least the confirmation and one failure box. The last box shown must be the failure
    // report.
    ASSERT_GE(Prompter.Count("message"), 2);
    EXPECT_EQ(Prompter.Prompts.back().Caption, "Delete Failure");
}

TEST_F(FormMainFiles, DeleteKeyOnTheGridRunsTheAction)
{
    auto W = Open();
    ASSERT_TRUE(W && !W->StartFailed());
    Select(*W, {"d.png"});
    Prompter.MessageAnswers = {TMsgResult::Yes};
    int Key = Qt::Key_Delete;
    W->HandleThumbKey(Key, TShiftState(0));
    // The grid handler sets the key to 0 once it has consumed it.
    EXPECT_EQ(Key, 0);
    EXPECT_FALSE(QFile::exists(Pics() + "d.png"));
    EXPECT_EQ(VisibleNames(*W), QStringList({"a.png", "b.png", "c.png", "e.png"}));
}

TEST_F(FormMainFiles, CAndMKeysAskForTheTargetFolder)
{
    auto W = Open();
    ASSERT_TRUE(W && !W->StartFailed());
    Select(*W, {"e.png"});
    TModalAnswers Dialogs(*W);
    Dialogs.Target(Dest());
    int Key = Qt::Key_M;
    // M runs the move action. The target dialog answer is scripted with Dest.
    W->HandleThumbKey(Key, TShiftState(0));
    EXPECT_EQ(Key, 0);
    ASSERT_EQ(Dialogs.Seen.size(), 1u);
    EXPECT_EQ(Dialogs.Seen.back().Title, "Move To");
    EXPECT_EQ(Files(Dest()), QStringList{"e.png"});
    EXPECT_EQ(VisibleNames(*W), QStringList({"a.png", "b.png", "c.png", "d.png"}));

    Select(*W, {"a.png"});
    // No target is given, so the dialog counts as cancelled. The C copy then leaves both folders
    // as they were.
    Dialogs.Target(std::nullopt);
    Key = Qt::Key_C;
    W->HandleThumbKey(Key, TShiftState(0));
    EXPECT_EQ(Dialogs.Seen.back().Title, "Copy To");
    EXPECT_EQ(Files(Dest()), QStringList{"e.png"});
    EXPECT_EQ(Files(Pics()), QStringList({"a.png", "b.png", "c.png", "d.png"}));
}

TEST_F(FormMainFiles, RenameFollowsOnDiskInViewAndCatalogue)
{
    auto W = Open();
    ASSERT_TRUE(W && !W->StartFailed());
    Select(*W, {"c.png"});
    const QByteArray Bytes = ReadAll(Pics() + "c.png");
    TModalAnswers Dialogs(*W);
    Dialogs.Rename(QStringLiteral("holiday 2016.png"));
    Run(*W, "actFileRename");
    ASSERT_EQ(Dialogs.Count("Rename File"), 1);
    // The dialog is opened with the current file name, extension included.
    EXPECT_EQ(Dialogs.Seen[0].Shown, "c.png");
    EXPECT_FALSE(QFile::exists(Pics() + "c.png"));
    EXPECT_EQ(ReadAll(Pics() + "holiday 2016.png"), Bytes);
    EXPECT_EQ(FocusedName(*W), "holiday 2016.png");
    EXPECT_EQ(W->Core()->Selection().Focused()->FileName, Pics() + "holiday 2016.png");
    // PicsRows sorts its input, so the renamed file is listed here in its old place for
    // readability.
    EXPECT_EQ(Rows(*W), PicsRows({"a.png", "b.png", "holiday 2016.png", "d.png", "e.png"}));
    EXPECT_EQ(Prompter.Count("message"), 0);

    // A change of case alone is a rename too.
    Dialogs.Rename(QStringLiteral("Holiday 2016.png"));
    Run(*W, "actFileRename");
    EXPECT_EQ(ReadAll(Pics() + "Holiday 2016.png"), Bytes);
    EXPECT_EQ(Rows(*W), PicsRows({"a.png", "b.png", "Holiday 2016.png", "d.png", "e.png"}));
    EXPECT_EQ(Prompter.Count("message"), 0);
}

TEST_F(FormMainFiles, RenameRefusalsChangeNothing)
{
    struct TCase {
        QString Answer;
        QString Message; // empty: nothing is said
    };
    const QString Illegal = "Cannot rename; illegal characters in filename.";
    const QString Exists = "A file with this name already exists.";
    const TCase Cases[] = {
        {"x/y.png", Illegal}, {"x\\y.png", Illegal}, {"x:y.png", Illegal}, {"x*.png", Illegal},
        {"x?.png", Illegal},  {"<x>.png", Illegal},  {"x|y.png", Illegal}, {QString("x\ty.png"), Illegal},
        {"..", Illegal},      {"a.png", Exists},     {"B.png", QString()}, {QString(), QString()},
        {"b.png", QString()},
    };
    // Together with b.png this makes six pictures, hence Open(6).
    WritePicture(Pics() + "B.png", 7); // a distinct file whose name differs from b.png in case
    auto W = Open(6);
    ASSERT_TRUE(W && !W->StartFailed());
    Select(*W, {"b.png"});
    const QStringList Before = Files(Pics());
    const QStringList RowsBefore = Rows(*W);
    TModalAnswers Dialogs(*W);
    for (const TCase& Case : Cases) {
        // Cleared on each round, so the count and the last prompt belong to the current case only.
        Prompter.Prompts.clear();
        Dialogs.Rename(Case.Answer);
        Run(*W, "actFileRename");
        // Empty when no message box appeared, which is what the cases with an empty Message
        // expect.
        const QString Shown = Prompter.Count("message") ? Prompter.Prompts.back().Text : QString();
        // "B.png" exists as another file: refused although only the case differs.
        const QString Want = Case.Answer == "B.png" ? Exists : Case.Message;
        EXPECT_EQ(Shown, Want) << Case.Answer.toStdString();
        if (!Want.isEmpty()) {
            EXPECT_EQ(Prompter.Prompts.back().Caption, "Rename Failure");
        }
        // Every refusal must leave the folder listing, the catalogue rows and the focus untouched.
        EXPECT_EQ(Files(Pics()), Before) << Case.Answer.toStdString();
        EXPECT_EQ(Rows(*W), RowsBefore) << Case.Answer.toStdString();
        EXPECT_EQ(FocusedName(*W), "b.png");
    }
    // Cancel changes nothing either.
    Dialogs.Rename(std::nullopt);
    Run(*W, "actFileRename");
    EXPECT_EQ(Files(Pics()), Before);
}

TEST_F(FormMainFiles, CopyToAFolderKeepsTheSourceAndCataloguesTheCopy)
{
    auto W = Open();
    ASSERT_TRUE(W && !W->StartFailed());
    Select(*W, {"a.png", "d.png"});
    // Cancelled: nothing copied; the start folder is the open folder.
    TModalAnswers Dialogs(*W);
    Dialogs.Target(std::nullopt);
    Run(*W, "actFileCopy");
    ASSERT_EQ(Dialogs.Seen.size(), 1u);
    EXPECT_EQ(Dialogs.Seen[0].Title, "Copy To");
    // The first question starts in the open folder, shown as its path with a trailing slash.
    EXPECT_EQ(Dialogs.Seen[0].Shown, Pics());
    EXPECT_TRUE(Files(Dest()).isEmpty());

    Dialogs.Target(Dest());
    Run(*W, "actFileCopy");
    EXPECT_EQ(Files(Dest()), QStringList({"a.png", "d.png"}));
    EXPECT_EQ(ReadAll(Dest() + "a.png"), ReadAll(Pics() + "a.png"));
    EXPECT_EQ(Files(Pics()), All);
    EXPECT_EQ(VisibleNames(*W), All);
    // The two copies get their own catalogue rows, while the source rows stay. The combined list
    // is re-sorted to match Rows.
    QStringList Want = PicsRows(All) << Dest() + "a.png" << Dest() + "d.png";
    Want.sort();
    EXPECT_EQ(Rows(*W), Want);
    // The next question starts where the last copy went.
    Dialogs.Target(std::nullopt);
    Run(*W, "actFileCopy");
    EXPECT_EQ(Dialogs.Seen.back().Shown, Dest());
}

TEST_F(FormMainFiles, MoveToAFolderTakesFilesAndRowsAlong)
{
    auto W = Open();
    ASSERT_TRUE(W && !W->StartFailed());
    // A file of the same name waits in the target; the conflict is skipped.
    WritePicture(Dest() + "b.png", 9);
    const QByteArray Theirs = ReadAll(Dest() + "b.png");
    const QByteArray Ours = ReadAll(Pics() + "c.png");
    Select(*W, {"b.png", "c.png"});
    TModalAnswers Dialogs(*W);
    Dialogs.Target(std::nullopt);
    Run(*W, "actFileMove");
    EXPECT_EQ(Dialogs.Seen.back().Title, "Move To");
    EXPECT_EQ(Files(Pics()), All);
    // With the target dialog cancelled, the conflict prompt is never reached.
    EXPECT_EQ(Conflicts.Runs, 0);

    // A single Skip answers the clash over b.png. c.png has no clash and moves without a question.
    Conflicts.Answers = {TConflictAnswer::Skip};
    Dialogs.Target(Dest());
    Run(*W, "actFileMove");
    EXPECT_EQ(Conflicts.Runs, 1);
    EXPECT_EQ(Files(Pics()), QStringList({"a.png", "b.png", "d.png", "e.png"}));
    EXPECT_EQ(Files(Dest()), QStringList({"b.png", "c.png"}));
    // The skipped file keeps the bytes of the file already in the target, and b.png stays in the
    // source folder.
    EXPECT_EQ(ReadAll(Dest() + "b.png"), Theirs);
    EXPECT_EQ(ReadAll(Dest() + "c.png"), Ours);
    EXPECT_EQ(VisibleNames(*W), QStringList({"a.png", "b.png", "d.png", "e.png"}));
    QStringList Want = PicsRows({"a.png", "b.png", "d.png", "e.png"}) << Dest() + "c.png";
    Want.sort();
    // Only the moved file's row changes folder. The skipped b.png keeps its row under Pics.
    EXPECT_EQ(Rows(*W), Want);
}

// The rename dialog: a file whose extension does not fit its content gets the fitting one proposed
// (in the case of the old one) and "Correct Extension" renames at once; "Trim" drops a leading
// run of digits and separators.
TEST_F(FormMainFiles, RenameDialogCorrectsTheExtensionAndTrims)
{
    // JPEG content is saved under .png names, so the dialog detects a mismatch between extension
    // and content.
    for (const char* Name : {"photo.png", "SHOT.PNG"}) {
        QImage Img(40, 32, QImage::Format_RGB32);
        Img.fill(Qt::darkGreen);
        ASSERT_TRUE(Img.save(Pics() + Name, "JPEG"));
    }
    WritePicture(Pics() + "12. Holiday.png", 11);
    // Five SetUp pictures plus the two JPEGs and 12. Holiday.png make eight.
    auto W = Open(8);
    ASSERT_TRUE(W && !W->StartFailed());
    TModalAnswers Dialogs(*W);
    struct TCase {
        QString File, Proposed, Result;
    };
    const TCase Cases[] = {{"photo.png", ".jpg", "photo.jpg"}, {"SHOT.PNG", ".JPG", "SHOT.JPG"}};
    for (const TCase& Case : Cases) {
        Select(*W, {Case.File});
        const QByteArray Bytes = ReadAll(Pics() + Case.File);
        Dialogs.RenameWith([&](TFEditFilename& D) {
            EXPECT_FALSE(D.bExtension->isHidden()) << Case.File.toStdString();
            EXPECT_TRUE(D.bExtension->isEnabled());
            EXPECT_EQ(D.bExtension->toolTip(), Case.Proposed);
            // The extension field is coloured differently from the name field to mark the
            // mismatch.
            EXPECT_NE(D.eExtension->palette().color(QPalette::Base), D.eFilename->palette().color(QPalette::Base));
            // Clicking Correct Extension renames at once. No OK click is needed, unlike the Trim
            // case below.
            D.bExtension->click();
        });
        Run(*W, "actFileRename");
        EXPECT_FALSE(QFile::exists(Pics() + Case.File));
        EXPECT_EQ(ReadAll(Pics() + Case.Result), Bytes) << Case.Result.toStdString();
        EXPECT_EQ(FocusedName(*W), Case.Result);
        EXPECT_TRUE(Rows(*W).contains(Pics() + Case.Result));
        EXPECT_FALSE(Rows(*W).contains(Pics() + Case.File));
    }

    // A fitting extension: nothing proposed; Trim leaves "Holiday".
    Select(*W, {"12. Holiday.png"});
    Dialogs.RenameWith([](TFEditFilename& D) {
        EXPECT_TRUE(D.bExtension->isHidden());
        EXPECT_EQ(D.eFilename->text(), "12. Holiday");
        // The cursor sits at the start of the name with nothing selected.
        EXPECT_EQ(D.eFilename->cursorPosition(), 0);
        EXPECT_FALSE(D.eFilename->hasSelectedText());
        D.bTrim->click();
        EXPECT_EQ(D.eFilename->text(), "Holiday");
        D.bOK->click();
    });
    Run(*W, "actFileRename");
    EXPECT_TRUE(QFile::exists(Pics() + "Holiday.png"));
    EXPECT_FALSE(QFile::exists(Pics() + "12. Holiday.png"));
    EXPECT_TRUE(Rows(*W).contains(Pics() + "Holiday.png"));
    EXPECT_EQ(Prompter.Count("message"), 0);
}

// The target dialog: a copy without "Update database" gives the copy no catalogue rows; a move
// offers no such choice and always takes the rows along.
TEST_F(FormMainFiles, TargetDialogUpdateDatabaseChoice)
{
    auto W = Open();
    ASSERT_TRUE(W && !W->StartFailed());
    TModalAnswers Dialogs(*W);
    Select(*W, {"a.png"});
    // The second argument turns Update database off for this copy.
    Dialogs.Target(Dest(), false);
    Run(*W, "actFileCopy");
    EXPECT_EQ(Files(Dest()), QStringList{"a.png"});
    EXPECT_EQ(Rows(*W), PicsRows(All)) << "the copy has no rows";

    Select(*W, {"b.png"});
    Dialogs.Target(Dest(), true);
    Run(*W, "actFileCopy");
    EXPECT_TRUE(Rows(*W).contains(Dest() + "b.png"));

    Select(*W, {"c.png"});
    // A hand-written answer is used because the move dialog must be inspected before it is
    // accepted. The dialog's own result is returned to the caller.
    Dialogs.Answers.push_back([&](QDialog& D) {
        auto* M = dynamic_cast<TFMoveCopy*>(&D);
        EXPECT_NE(M, nullptr);
        if (!M)
            return int(QDialog::Rejected);
        // Moving offers no database choice: the box is hidden and disabled, and the button reads
        // Move.
        EXPECT_TRUE(M->cbUpdateDB->isHidden());
        EXPECT_FALSE(M->cbUpdateDB->isEnabled());
        EXPECT_EQ(M->bAccept->text(), "Move");
        M->GoTo(Dest());
        M->bAccept->click();
        return M->result();
    });
    Run(*W, "actFileMove");
    EXPECT_TRUE(QFile::exists(Dest() + "c.png"));
    EXPECT_TRUE(Rows(*W).contains(Dest() + "c.png"));
    EXPECT_FALSE(Rows(*W).contains(Pics() + "c.png"));

    // A path typed that is no folder: said so, nothing copied.
    Select(*W, {"d.png"});
    Dialogs.Target(Dir() + "nowhere");
    Run(*W, "actFileCopy");
    // This is the only message box in this test, since the earlier copies and the move raised
    // none.
    EXPECT_EQ(Prompter.Count("message"), 1);
    EXPECT_FALSE(QFile::exists(Dir() + "nowhere"));
    // c.png is missing because it was moved above, not because of this copy.
    EXPECT_EQ(Files(Pics()), QStringList({"a.png", "b.png", "d.png", "e.png"}));
}
