// The folder tree's commands with a real core over real images in a temp folder: new folder,
// rename, delete to the trash, relocate, copy and move here, explore and properties. Each checks
// the disk, the catalogue's folder rows and the view; a refusal or a cancelled question changes
// nothing.
#include "Form.Main.h"
#include "IKeyboard.h"
#include "SQLite3Wrap.h"
#include "Seams.h"
#include "StatusBar.h"
#include "TFakeDesktop.h"
#include "TFakePrompter.h"
#include "TestApp.h"
#include "WindowOnPictures.h"
#include "vdDatabase.h"
#include "vdImageItem.h"
#include "vdVireldo.h"
#include "CatalogueTestAccess.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

class FormMainFolders : public WindowOnPictures {
protected:
    void SetUp() override
    {
        WindowOnPictures::SetUp();
        TrashInTemp();
        ASSERT_TRUE(QDir().mkpath(Pics() + "sub"));
        ASSERT_TRUE(QDir().mkpath(Dest()));
        for (int I = 0; I < 3; ++I)
            WritePicture(Pics() + QChar('a' + I) + ".png", I);
        WritePicture(Pics() + "sub/s.png", 5);
    }
    void TearDown() override
    {
        W.reset();
        WindowOnPictures::TearDown();
    }

    QString Dest() const { return Dir() + "dest/"; }

    // The window on Path after its scan, with Count images listed.
    bool Open(const QString& Path, size_t Count)
    {
        W = WindowOnPictures::Open(Path, int(Count));
        return !W->StartFailed() && Loaded(Path, Count);
    }
    bool Browse(const QString& Path, size_t Count)
    {
        W->BrowseTo(Path, true);
        return Loaded(Path, Count);
    }
    bool Loaded(const QString& Path, size_t Count)
    {
        TVireldo& C = *W->Core();
        const bool Done = QTest::qWaitFor(
            [&] {
                return C.LoadState() == lsIdle && C.OpenFolder().CurrentFolder() == Path &&
                       C.VisibleItems.size() == Count;
            },
            ScanTimeoutMs);
        EXPECT_TRUE(Done) << C.OpenFolder().CurrentFolder().toStdString() << " " << C.VisibleItems.size() << " "
                          << C.LoadState() << " all " << C.AllItems().size() << " "
                          << QDir(Path).entryList().join(",").toStdString();
        return Done;
    }
    void Run(const char* Name) { WindowOnPictures::Run(*W, Name); }
    // Catalogued folders, sorted.
    QStringList Folders()
    {
        TSQLiteStatement St = MainDB(*W->Core()->Db).Prepare("SELECT Pathname FROM Folders");
        QStringList Out;
        while (St.Step())
            Out << QString::fromStdString(St.ColumnText(0));
        Out.sort();
        return Out;
    }
    QStringList Rows() { return WindowOnPictures::Rows(*W); }
    int FolderID(const QString& Path) { return W->Core()->Db->FindFolderID(Path).Value(); }
    // Opens the sub folder and the pics folder so both are catalogued; pics stays open.
    void CatalogueBoth()
    {
        ASSERT_TRUE(Open(Pics() + "sub/", 1));
        ASSERT_TRUE(Browse(Pics(), 3));
        ASSERT_GT(FolderID(Pics()), 0);
        ASSERT_GT(FolderID(Pics() + "sub/"), 0);
    }

    TFakeKeyboard Keyboard;
    TScopedSeams KeyboardSeam{nullptr, nullptr, &Keyboard};
    std::unique_ptr<TFMain> W;
};

} // namespace

TEST_F(FormMainFolders, NewFolderIsMadeInTheContextFolder)
{
    ASSERT_TRUE(Open(Pics(), 3));
    // No right click yet: the popup's entry has no folder and says so.
    W->SetContextFolder(QString());
    Run("miNewFolder");
    ASSERT_EQ(Prompter.Count("message"), 1);
    EXPECT_EQ(Prompter.Prompts.back().Caption, "Folder Creation Failure");
    EXPECT_EQ(Prompter.Count("input"), 0);

    W->SetContextFolder(Dest());
    struct TCase {
        QString Answer;
        QString Message; // empty: no box
        bool Made;
    };
    const QString Illegal = "Cannot create folder with illegal characters in folder name!";
    const TCase Cases[] = {
        {"a/b", Illegal, false}, {"a:b", Illegal, false}, {"a*", Illegal, false}, {"..", Illegal, false},
        {"", "", false},         {"fresh", "", true},
    };
    for (const TCase& Case : Cases) {
        Prompter.Prompts.clear();
        Prompter.InputAnswers = {Case.Answer};
        Run("miNewFolder");
        ASSERT_GE(Prompter.Prompts.size(), 1u);
        EXPECT_EQ(Prompter.Prompts[0].Caption, "New Folder");
        const QString Shown = Prompter.Count("message") ? Prompter.Prompts.back().Text : QString();
        EXPECT_EQ(Shown, Case.Message) << Case.Answer.toStdString();
        if (!Case.Message.isEmpty()) {
            EXPECT_EQ(Prompter.Prompts.back().Caption, "Folder Creation Failure");
        }
        EXPECT_EQ(QDir(Dest()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                  Case.Made ? QStringList{"fresh"} : QStringList{})
            << Case.Answer.toStdString();
    }
}

TEST_F(FormMainFolders, RenameFolderTakesItsRowsAndThoseBelowAlong)
{
    CatalogueBoth();
    const int Top = FolderID(Pics()), Sub = FolderID(Pics() + "sub/");
    W->SetContextFolder(Pics());

    // Refused names change nothing; "dest" is taken by a folder beside it.
    struct TCase {
        QString Answer, Caption;
    };
    const TCase Refused[] = {{"x/y", "Rename Failure"}, {"x?", "Rename Failure"}, {"dest", "Rename Failure"}};
    for (const TCase& Case : Refused) {
        Prompter.Prompts.clear();
        Prompter.InputAnswers = {Case.Answer};
        Run("miRenameFolder");
        ASSERT_EQ(Prompter.Count("message"), 1) << Case.Answer.toStdString();
        EXPECT_EQ(Prompter.Prompts.back().Caption, Case.Caption);
        EXPECT_TRUE(QFileInfo(Pics() + "sub/s.png").isFile());
        EXPECT_EQ(FolderID(Pics()), Top);
        EXPECT_EQ(W->Core()->VisibleItems.size(), 3u) << "a refused rename keeps the view";
    }
    EXPECT_EQ(Prompter.Prompts[0].Text, "Please enter a new name for the folder:");

    Prompter.Prompts.clear();
    Prompter.InputAnswers = {QString("photos")};
    Run("miRenameFolder");
    EXPECT_EQ(Prompter.Count("message"), 0) << Prompter.Prompts.back().Text.toStdString();
    const QString New = Dir() + "photos/";
    EXPECT_FALSE(QFileInfo::exists(Pics()));
    EXPECT_TRUE(QFileInfo(New + "sub/s.png").isFile());
    EXPECT_EQ(FolderID(New), Top);
    EXPECT_EQ(FolderID(New + "sub/"), Sub) << "the folder below follows too";
    EXPECT_EQ(FolderID(Pics()), 0);
    EXPECT_TRUE(Rows().contains(New + "a.png"));
    EXPECT_TRUE(Rows().contains(New + "sub/s.png"));
    // The open folder comes back under its new name.
    ASSERT_TRUE(Loaded(New, 3));
    EXPECT_EQ(W->Core()->VisibleItems[0]->FileName, New + "a.png");
    EXPECT_EQ(W->ContextFolder(), Dir() + "photos");
}

TEST_F(FormMainFolders, DeleteFolderGoesToTheTrashAfterYes)
{
    CatalogueBoth();
    W->SetContextFolder(Pics());
    for (TMsgResult Answer : {TMsgResult::No, TMsgResult::Cancel}) {
        Prompter.MessageAnswers = {Answer};
        Run("miDeleteFolder");
        EXPECT_TRUE(QFileInfo::exists(Pics() + "a.png"));
        EXPECT_GT(FolderID(Pics()), 0);
        EXPECT_EQ(W->Core()->VisibleItems.size(), 3u);
    }
    ASSERT_EQ(Prompter.Prompts.size(), 2u);
    EXPECT_EQ(Prompter.Prompts[0].Caption, "Delete Folder");
    EXPECT_EQ(Prompter.Prompts[0].Text, "Do you wish to delete the directory\n" + Pics() + "?");

    Prompter.MessageAnswers = {TMsgResult::Yes};
    Run("miDeleteFolder");
    EXPECT_EQ(Prompter.Count("message"), 3) << "no error box";
    EXPECT_FALSE(QFileInfo::exists(Pics()));
    EXPECT_TRUE(QFileInfo(Dir() + "home/data/Trash/files/pics/sub/s.png").isFile()) << "nothing is lost";
    EXPECT_EQ(FolderID(Pics()), 0);
    // The open folder went: the view is empty, the status bar says where it went, and the
    // location box and the tree show the folder above it.
    EXPECT_TRUE(W->Core()->VisibleItems.empty());
    // The view is no view of a folder, but keeps the place it was: going up starts there.
    EXPECT_EQ(W->Core()->OpenFolder().CurrentFolder(), Pics());
    EXPECT_FALSE(W->Core()->OpenFolder().IsFolderView());
    EXPECT_EQ(W->FolderTree()->toolTip(), QString());
    EXPECT_EQ(W->Status()->Note(), "The folder " + Pics() + " went to the trash.");
    const QString Parent = Dir().chopped(1);
    EXPECT_EQ(W->LocationEdit()->text(), Parent);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            auto* Model = qobject_cast<QFileSystemModel*>(W->FolderTree()->model());
            return Model && Model->filePath(W->FolderTree()->currentIndex()) == Parent;
        },
        ScanTimeoutMs));
    // Up opens the folder shown, with no error box, and its load clears the note.
    Run("actBrowseToParent");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return W->Core()->LoadState() == lsIdle && W->Core()->OpenFolder().CurrentFolder() == Dir() &&
                   W->Core()->OpenFolder().IsFolderView();
        },
        ScanTimeoutMs));
    EXPECT_EQ(Prompter.Count("message"), 3);
    EXPECT_EQ(W->Status()->Note(), QString());
}

TEST_F(FormMainFolders, RelocateRefusesItselfItsParentAndItsInsides)
{
    CatalogueBoth();
    W->SetContextFolder(Pics() + "sub");
    const QString Invalid = "Invalid folder selected.";
    for (const QString& Parent : {Pics(), Pics() + "sub", Pics() + "sub/"}) {
        Prompter.Prompts.clear();
        Prompter.FolderAnswers = {Parent};
        Run("miRelocateFolder");
        ASSERT_EQ(Prompter.Count("message"), 1) << Parent.toStdString();
        EXPECT_EQ(Prompter.Prompts.back().Caption, "Folder Move Failed");
        EXPECT_EQ(Prompter.Prompts.back().Text, Invalid);
        EXPECT_TRUE(QFileInfo(Pics() + "sub/s.png").isFile());
    }
    EXPECT_EQ(Prompter.Prompts[0].Caption, "Select new parent folder for \n" + Pics() + "sub/");
    EXPECT_EQ(Prompter.Prompts[0].Text, Pics().chopped(1)) << "starts at the current parent";
    EXPECT_EQ(W->Core()->VisibleItems.size(), 3u) << "a refusal leaves the view";
}

TEST_F(FormMainFolders, RelocateMovesTheFolderAndItsRows)
{
    CatalogueBoth();
    const int Top = FolderID(Pics()), Sub = FolderID(Pics() + "sub/");
    W->SetContextFolder(Pics());
    Prompter.FolderAnswers = {Dest()};
    Run("miRelocateFolder");
    EXPECT_EQ(Prompter.Count("message"), 0);
    const QString New = Dest() + "pics/";
    EXPECT_TRUE(QFileInfo(New + "sub/s.png").isFile());
    EXPECT_FALSE(QFileInfo::exists(Pics()));
    EXPECT_EQ(FolderID(New), Top);
    EXPECT_EQ(FolderID(New + "sub/"), Sub);
    EXPECT_TRUE(W->Core()->VisibleItems.empty()) << "the view is emptied";
}

// A catalogue that cannot follow (a folder of the target's path is catalogued already) puts the
// folder back where its rows say it is, instead of leaving files and rows apart.
TEST_F(FormMainFolders, RelocateThatTheCatalogueRefusesPutsTheFolderBack)
{
    ASSERT_TRUE(QDir().mkpath(Dest() + "sub"));
    WritePicture(Dest() + "sub/t.png", 9);
    ASSERT_TRUE(Open(Dest() + "sub/", 1));
    ASSERT_TRUE(Browse(Pics() + "sub/", 1));
    ASSERT_TRUE(Browse(Pics(), 3));
    // dest/sub leaves the disk behind the program's back; its rows stay.
    ASSERT_TRUE(QDir(Dest() + "sub").removeRecursively());
    const int Sub = FolderID(Pics() + "sub/");
    ASSERT_GT(FolderID(Dest() + "sub/"), 0);

    W->SetContextFolder(Pics() + "sub");
    Prompter.FolderAnswers = {Dest()};
    Run("miRelocateFolder");
    ASSERT_EQ(Prompter.Count("message"), 1);
    EXPECT_TRUE(QFileInfo(Pics() + "sub/s.png").isFile()) << "the folder is back";
    EXPECT_FALSE(QFileInfo::exists(Dest() + "sub"));
    EXPECT_EQ(FolderID(Pics() + "sub/"), Sub);
}

TEST_F(FormMainFolders, CopyAndMoveHereExploreAndProperties)
{
    ASSERT_TRUE(Open(Pics(), 3));
    TVireldo& C = *W->Core();
    // Before any right click the commands do nothing.
    W->SetContextFolder(QString());
    C.Selection().SelectIndex(0, true, false);
    Run("miCopyToHere");
    EXPECT_TRUE(QDir(Dest()).isEmpty());

    W->SetContextFolder(Dest());
    Run("miCopyToHere");
    EXPECT_TRUE(QFileInfo(Dest() + "a.png").isFile());
    EXPECT_TRUE(QFileInfo(Pics() + "a.png").isFile());
    EXPECT_TRUE(Rows().contains(Dest() + "a.png"));
    C.Selection().SelectIndex(1, true, false);
    Run("miMoveToHere");
    EXPECT_TRUE(QFileInfo(Dest() + "b.png").isFile());
    EXPECT_FALSE(QFileInfo::exists(Pics() + "b.png"));
    EXPECT_TRUE(Rows().contains(Dest() + "b.png"));
    EXPECT_FALSE(Rows().contains(Pics() + "b.png"));
    EXPECT_EQ(C.VisibleItems.size(), 2u);

    TFakeDesktop Desktop;
    TScopedSeams Fake(nullptr, &Desktop);
    Run("miExploreFolder");
    Run("miFolderProperties");
    EXPECT_EQ(Desktop.Calls, QStringList({"folder " + Dest().chopped(1), "properties " + Dest().chopped(1)}));
    EXPECT_EQ(Prompter.Count("message"), 0);
}
