// The assembled program keeps the user's lists and offers safe places: bookmarks and external
// programs are in their files as soon as their manager closes, and Copy to / Move to in a view
// without a folder of its own offer the picture's folder (or the last target), never the
// program's.
#include "AssembledProgram.h"
#include "CategoryPanel.h"
#include "CategoryTreeModel.h"
#include "CategoryTreeView.h"
#include "Form.FileMoveCopy.h"
#include "Form.Import.h"
#include "SQLite3Wrap.h"
#include "vdDatabase.h"
#include "vdBookmarks.h"
#include "vdExtPrograms.h"
#include "vdImageItem.h"
#include "vdOrganiser.h"
#include "vdQueryViews.h"
#include "CatalogueTestAccess.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

class KeptAndOffered : public AssembledProgram {
protected:
    void SetUp() override
    {
        AssembledProgram::SetUp();
        WritePictures("pics", 3, "jpg", {160, 120});
        ASSERT_TRUE(QDir().mkpath(Tmp.filePath("other")));
        WriteFile("data/Bookmarks.ini", "[Other]\nPath=" + Folder("other").toUtf8() + "\nShortcut=\n");
        WriteFile("data/Programs.ini", "[Viewer]\nPath=/usr/bin/viewer\nParams=<file>\nShortcut=\n");
        UseFakeDesktop();
    }
    QString Pics() const { return CatalogueFolder(Tmp.filePath("pics")); }

    void Trigger(const char* Name)
    {
        QAction* A = Main().findChild<QAction*>(QLatin1String(Name));
        ASSERT_NE(A, nullptr) << Name;
        ASSERT_TRUE(A->isEnabled()) << Name;
        A->trigger();
    }

    // The folder the move/copy dialog offers when Action opens it; Pick (when set) is chosen.
    QString Offered(const char* Action, const QString& Pick = {})
    {
        QString Start;
        Main().Hooks.RunModal = [&](QDialog& D) {
            auto* M = dynamic_cast<TFMoveCopy*>(&D);
            EXPECT_NE(M, nullptr);
            if (!M)
                return int(QDialog::Rejected);
            Start = M->Path();
            if (Pick.isEmpty())
                return int(QDialog::Rejected);
            M->FolderCombo->setEditText(Pick);
            return int(QDialog::Accepted);
        };
        Trigger(Action);
        Main().Hooks.RunModal = nullptr;
        return Start;
    }
};

} // namespace

TEST_F(KeptAndOffered, ManagersWriteTheirListsWhenTheyClose)
{
    ASSERT_TRUE(Start(Tmp.filePath("pics"), 3));
    Main().Hooks.RunModal = [](QDialog& D) {
        auto* Title = D.findChild<QLineEdit*>("eTitle");
        EXPECT_NE(Title, nullptr);
        if (Title)
            Title->setText("Renamed");
        return int(QDialog::Accepted);
    };
    Trigger("tbBookmarkEditor");
    Trigger("tbProgramsEditor");
    Main().Hooks.RunModal = nullptr;

    // On disk now, while the program still runs: a crash from here on loses neither edit.
    TBookmarks Bookmarks;
    Bookmarks.LoadFromFile(Tmp.filePath("data/Bookmarks.ini"));
    ASSERT_EQ(Bookmarks.Count(), 1);
    EXPECT_EQ(Bookmarks.At(0)->Name, "Renamed");
    EXPECT_EQ(Bookmarks.At(0)->Path, Folder("other"));
    TExtPrograms Programs;
    Programs.LoadFromFile(Tmp.filePath("data/Programs.ini"));
    ASSERT_EQ(Programs.Count(), 1);
    EXPECT_EQ(Programs.At(0)->Name, "Renamed");
    EXPECT_EQ(Programs.At(0)->Params, "<file>");

    // A bookmark added from the menu is kept at once too.
    Trigger("tbAddBookmark");
    Bookmarks.LoadFromFile(Tmp.filePath("data/Bookmarks.ini"));
    ASSERT_EQ(Bookmarks.Count(), 2);
    EXPECT_EQ(Bookmarks.At(1)->Path, Pics());
    EXPECT_EQ(Prompter.Count("message"), 0);
}

TEST_F(KeptAndOffered, CopyAndMoveInAViewWithoutAFolderOfferThePicturesFolder)
{
    ASSERT_TRUE(Start(Tmp.filePath("pics"), 3));
    ASSERT_TRUE(WaitForRows());
    // The view of a search over every folder: its pictures, but no folder of its own.
    std::vector<int> IDs;
    for (const TImageItem* I : Core().VisibleItems)
        IDs.push_back(I->ImageID);
    Core().Clear();
    ASSERT_TRUE(Core().Queries().ShowImages(IDs, true, true));
    ASSERT_TRUE(WaitForView(3));
    ASSERT_TRUE(Core().OpenFolder().CurrentFolder().isEmpty()) << "not a view without a folder";
    Core().Selection().SelectIndex(1, true, false);
    ASSERT_NE(Core().Selection().Focused(), nullptr);
    const QString Own = ExtractFolderPart(Core().Selection().Focused()->FileName);
    ASSERT_EQ(CatalogueFolder(Own), Pics());

    for (const char* Action : {"actFileMove", "actFileCopy"}) {
        const QString Start = Offered(Action);
        EXPECT_EQ(CatalogueFolder(Start), Pics()) << Action;
        EXPECT_NE(CatalogueFolder(Start), CatalogueFolder(Tmp.path())) << Action << " offers the program's folder";
    }
    // Enter on what is offered leaves the pictures where they are.
    Offered("actFileMove", Own);
    for (int I = 0; I < 3; ++I)
        EXPECT_TRUE(QFileInfo::exists(Tmp.filePath(QStringLiteral("pics/img%1.jpg").arg(I))));
    EXPECT_TRUE(QDir(Tmp.path()).entryList({"*.jpg"}, QDir::Files).isEmpty());

    // Once a target was used, it is offered next.
    Offered("actFileCopy", Folder("other"));
    EXPECT_EQ(QDir(Folder("other")).entryList({"*.jpg"}, QDir::Files).size(), 1);
    EXPECT_EQ(CatalogueFolder(Offered("actFileCopy")), CatalogueFolder(Folder("other")));
}

// A cancelled Move To or Copy To stores the folder it offered, never an empty one.
TEST_F(KeptAndOffered, ACancelledMoveOrCopyKeepsTheFolderItOffered)
{
    ASSERT_TRUE(Start(Tmp.filePath("pics"), 3));
    Core().Selection().SelectIndex(0, true, false);
    struct TCase {
        const char* Action;
        const char* Key;
    } Cases[] = {{"actFileMove", "FileMoveDirectory"}, {"actFileCopy", "FileCopyDirectory"}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Action);
        const QString Start = Offered(C.Action);
        ASSERT_FALSE(Start.isEmpty());
        EXPECT_EQ(Main().WindowStorage().ReadString("Settings", C.Key), Start);
    }
    // A folder typed that does not exist is refused, and the offered one kept.
    Prompter.MessageAnswers = {TMsgResult::OK};
    const QString Start = Offered("actFileMove", Tmp.filePath("no such folder"));
    EXPECT_EQ(Main().WindowStorage().ReadString("Settings", "FileMoveDirectory"), Start);
    for (int I = 0; I < 3; ++I)
        EXPECT_TRUE(QFileInfo::exists(Tmp.filePath(QStringLiteral("pics/img%1.jpg").arg(I))));
}

TEST_F(KeptAndOffered, BothCategoryTreesShowWhatAnImportBrought)
{
    ASSERT_TRUE(Start(Tmp.filePath("pics"), 3));
    const TResult<int> Old = Core().Organiser().NewCategory("Old", -1);
    ASSERT_TRUE(Old.Ok());
    TCategoryPanel* Panel = Main().CategoryPanel();
    Panel->InitCategoryTrees();
    ASSERT_TRUE(Panel->CategoryModel()->IndexOfTag(Old.Value()).isValid());

    const QString Other = Tmp.filePath("XnView.db");
    {
        TSQLiteDatabase X(Other.toStdString());
        X.Exec("CREATE TABLE Folders(FolderID INTEGER PRIMARY KEY, Pathname TEXT)");
        X.Exec("CREATE TABLE Images(ImageID INTEGER PRIMARY KEY, FolderID INTEGER, Filename TEXT, Size INTEGER, "
               "Rating INTEGER, Color INTEGER)");
        X.Exec("CREATE TABLE Tags(TagID INTEGER PRIMARY KEY, Label TEXT, ParentID INTEGER)");
        X.Exec("CREATE TABLE TagsTree(ImageID INTEGER, TagID INTEGER)");
        X.Exec("INSERT INTO Tags VALUES(100, 'Animals', NULL)");
        X.Exec("INSERT INTO Tags VALUES(101, 'Cats', 100)");
        X.Prepare("INSERT INTO Folders VALUES(1, ?)").BindAll(Pics().toStdString()).Execute();
        const int64_t Size = QFileInfo(Tmp.filePath("pics/img0.jpg")).size();
        X.Prepare("INSERT INTO Images VALUES(1, 1, 'img0.jpg', ?, 4, 0)").BindAll(Size).Execute();
        X.Exec("INSERT INTO TagsTree VALUES(1, 101)");
    }
    Prompter.FileAnswers = {Other};
    Prompter.MessageAnswers = {TMsgResult::Yes, TMsgResult::OK};
    Main().Hooks.RunModal = [](QDialog& D) {
        auto* I = dynamic_cast<TFImportXnView*>(&D);
        EXPECT_NE(I, nullptr);
        if (I)
            I->bImport->click();
        return int(QDialog::Accepted);
    };
    Trigger("XnViewMPDatabase1");
    Main().Hooks.RunModal = nullptr;
    ASSERT_EQ(Prompter.Count("message"), 2);
    ASSERT_TRUE(Prompter.Prompts.back().Text.startsWith("Database import finished."));
    ASSERT_TRUE(WaitForView(3, Pics()));

    // Both trees hold the imported categories, and the replaced one is gone from both.
    for (TCategoryTreeModel* Model : {Panel->CategoryModel(), Panel->FilterModel()}) {
        EXPECT_FALSE(Model->IndexOfTag(Old.Value()).isValid());
        ASSERT_TRUE(Model->IndexOfTag(100).isValid());
        ASSERT_TRUE(Model->IndexOfTag(101).isValid());
        EXPECT_EQ(Model->NodeText(Model->IndexOfTag(101)).section(' ', 0, 0), "Cats");
        for (const QModelIndex& N : Model->AllNodes())
            EXPECT_FALSE(Model->NodeText(N).isEmpty()) << "a blank row";
    }
    // The usage count follows the import.
    EXPECT_EQ(Core().TagByID().at(101)->UsageCount, 1);

    // Ticking an imported category on a picture writes it.
    Core().Selection().SelectIndex(Core().VisibleItems.size() - 1, true, false);
    ASSERT_NE(Core().Selection().Focused(), nullptr);
    const int Image = Core().Selection().Focused()->ImageID;
    ASSERT_GT(Image, 0);
    TCategoryTreeModel* Model = Panel->CategoryModel();
    // As a click on its check box does: the mark, then the check event.
    Model->SetCheckState(Model->IndexOfTag(101), 2);
    Panel->CategoryTreeCheckNode(Panel->CategoryTree(), Model->IndexOfTag(101), false);
    TSQLiteStatement Q = MainDB(*Core().Db).Prepare("SELECT COUNT(*) FROM TagsTree WHERE ImageID=? AND TagID=101");
    Q.BindInt(1, Image);
    ASSERT_TRUE(Q.Step());
    EXPECT_EQ(Q.ColumnInt(0), 1);
}
