// The assembled program when the open folder is removed from disk or the view is a query: going
// up, typing the path, bookmarking and clicking a bookmark say what they do; a query view whose
// hits all lie in the open folder is not taken for the folder. Also: Delete with every selected
// picture hidden by a filter, and the search tree's category counts after every change.
#include "AssembledProgram.h"
#include "CategoryPanel.h"
#include "CategoryTreeModel.h"
#include "Forms.h"
#include "Seams.h"
#include "StatusBar.h"
#include "TFakePrompter.h"
#include "vdBookmarks.h"
#include "vdDatabase.h"
#include "vdImageItem.h"
#include "vdVireldo.h"
#include "vdCatalogueEdits.h"
#include "vdFolderWatch.h"
#include "vdPreviewLoader.h"

#include <QAction>
#include <QDir>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTreeView>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

class GoneFoldersAndQueryViews : public AssembledProgram {
protected:
    void SetUp() override
    {
        AssembledProgram::SetUp();
        WritePictures("top/pics", 3, "png", {64, 48}, 0, {}, [](int I) { return QStringLiteral("p%1").arg(I); });
        UseFakeDesktop();
    }
    QString Pics() const { return Folder("top/pics"); }
    bool Start() { return AssembledProgram::Start(Pics(), 3); }
    QAction* Act(const char* Name) { return Main().findChild<QAction*>(QLatin1String(Name)); }
    // The last message box shown: caption and text.
    QString LastMessage() const
    {
        for (auto It = Prompter.Prompts.rbegin(); It != Prompter.Prompts.rend(); ++It)
            if (It->Kind == QStringLiteral("message"))
                return It->Caption + QStringLiteral(": ") + It->Text;
        return {};
    }
    void Type(const QString& Path)
    {
        QLineEdit* Location = Main().LocationEdit();
        Location->setText(Path);
        QTest::keyClick(Location, Qt::Key_Return);
    }
};

} // namespace

TEST_F(GoneFoldersAndQueryViews, TheOpenFolderRemovedFromDisk)
{
    ASSERT_TRUE(Start());
    TFMain& M = Main();
    const QString Open = Core().OpenFolder().CurrentFolder();
    ASSERT_TRUE(QDir(Pics()).removeRecursively());

    // Typed again: said, not passed over as the folder already open.
    Prompter.Prompts.clear();
    Type(Pics());
    EXPECT_TRUE(LastMessage().startsWith(QStringLiteral("Invalid Directory Path"))) << LastMessage().toStdString();

    // Bookmarking the missing folder is refused.
    const int Before = M.Bookmarks().Count();
    Prompter.Prompts.clear();
    M.actBookmarkItem->trigger();
    Act("tbAddBookmark")->trigger();
    EXPECT_EQ(M.Bookmarks().Count(), Before);
    EXPECT_EQ(Prompter.Count(QStringLiteral("message")), 2);

    // A bookmark of it, clicked: said.
    auto B = std::make_unique<TBookmark>();
    B->Name = QStringLiteral("gone");
    B->Path = Open;
    M.Bookmarks().Add(std::move(B));
    Prompter.Prompts.clear();
    M.BookmarkItemClick(M.Bookmarks().Count() - 1);
    EXPECT_EQ(Prompter.Count(QStringLiteral("message")), 1);
    EXPECT_TRUE(LastMessage().contains(QStringLiteral("does not exist"))) << LastMessage().toStdString();

    // Up goes to the nearest folder that still exists.
    Core().Selection().SelectIndex(-1, true, false);
    ASSERT_TRUE(M.actBrowseToParent->isEnabled());
    M.actBrowseToParent->trigger();
    EXPECT_TRUE(WaitForView(0, CatalogueFolder(Folder("top"))));
}

TEST_F(GoneFoldersAndQueryViews, AQueryViewIsNotTheFolder)
{
    ASSERT_TRUE(Start());
    TFMain& M = Main();
    TVireldo& C = Core();
    // The newest images: all of them lie in the open folder.
    M.tbSearchNewest->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return C.LoadState() == lsIdle && C.VisibleItems.size() == 3; }, 30000));
    ASSERT_EQ(C.Db->CurrentFolderID, 0);

    // In the query view with nothing focused there is no folder to bookmark; with a focused
    // image its folder is bookmarked.
    C.Selection().SelectIndex(-1, true, false);
    const int Before = M.Bookmarks().Count();
    Prompter.Prompts.clear();
    Act("tbAddBookmark")->trigger();
    EXPECT_EQ(M.Bookmarks().Count(), Before);
    EXPECT_EQ(Prompter.Count(QStringLiteral("message")), 1);
    C.Selection().SelectIndex(0, true, false);
    Act("tbAddBookmark")->trigger();
    ASSERT_EQ(M.Bookmarks().Count(), Before + 1);
    EXPECT_EQ(M.Bookmarks().At(Before)->Path, CatalogueFolder(Pics()));

    // Typing the folder opens it again.
    Type(Pics());
    ASSERT_TRUE(QTest::qWaitFor([&] { return C.LoadState() == lsIdle && C.Db->CurrentFolderID > 0; }, 30000));
    EXPECT_TRUE(WaitForView(3, CatalogueFolder(Pics())));
}

TEST_F(GoneFoldersAndQueryViews, DeleteWithEverySelectedPictureHiddenSaysWhy)
{
    ASSERT_TRUE(Start());
    TFMain& M = Main();
    TVireldo& C = Core();
    M.actSelectAll->trigger();
    ASSERT_EQ(C.Selection().Items().size(), 3u);
    // Nothing is tagged: showing the tagged files hides them all.
    M.actTagsFilter->trigger();
    ASSERT_TRUE(C.VisibleItems.empty());
    int Lists = 0;
    M.Hooks.SelectItems = [&](const std::vector<const TImageItem*>& Items, TFileOpKind) {
        ++Lists;
        return std::optional<std::vector<const TImageItem*>>(Items);
    };
    Prompter.Prompts.clear();
    Prompter.MessageAnswers = {TMsgResult::Yes};
    if (M.actFileDelete->isEnabled())
        M.actFileDelete->trigger();
    EXPECT_EQ(Lists, 0);
    EXPECT_EQ(QDir(Pics()).entryList(QDir::Files).size(), 3);
    if (M.actFileDelete->isEnabled()) {
        ASSERT_EQ(Prompter.Count(QStringLiteral("message")), 1);
        EXPECT_EQ(Prompter.Prompts.back().Caption, QStringLiteral("File Deletion"));
    }
    M.Hooks.SelectItems = nullptr;
}

// The search tree's counts follow the categories cleared from images.
TEST_F(GoneFoldersAndQueryViews, CategoryCountsFollowClearedCategories)
{
    ASSERT_TRUE(Start());
    TFMain& M = Main();
    TVireldo& C = Core();
    for (const char* Label : {"alpha", "beta"}) {
        Prompter.InputAnswers = {QLatin1String(Label)};
        M.actCatNewCategory->trigger();
    }
    auto TagOf = [&](const QString& Label) {
        for (const auto& [ID, Category] : C.TagByID())
            if (Category->Label == Label)
                return ID;
        return 0;
    };
    const int Alpha = TagOf(QStringLiteral("alpha")), Beta = TagOf(QStringLiteral("beta"));
    ASSERT_GT(Alpha, 0);
    ASSERT_GT(Beta, 0);
    M.actSelectAll->trigger();
    const std::vector<const TImageItem*> All = C.Selection().Items().Copy();
    ASSERT_TRUE(C.CatalogueEdits().AddTags(All, {Alpha, Beta}));
    auto Count = [&](int TagID) {
        const auto It = C.TagByID().find(TagID);
        return It == C.TagByID().end() ? -1 : int(It->second->UsageCount);
    };
    auto Shown = [&](const QString& Label) {
        TCategoryTreeModel* Model = M.CategoryPanel()->FilterModel();
        QStringList Texts;
        std::function<void(const QModelIndex&)> Walk = [&](const QModelIndex& Parent) {
            for (int R = 0; R < Model->rowCount(Parent); ++R) {
                const QModelIndex I = Model->index(R, 0, Parent);
                const QString Text = Model->data(I, Qt::DisplayRole).toString();
                if (Text.startsWith(Label + QStringLiteral(" (")))
                    Texts << Text;
                Walk(I);
            }
        };
        Walk({});
        return Texts.join(QLatin1Char(','));
    };
    ASSERT_EQ(Count(Alpha), 3);

    // The first image loses its categories.
    C.Selection().SelectIndex(0, true, false);
    M.actCatImgClear->trigger();
    EXPECT_EQ(Count(Alpha), 2);
    EXPECT_EQ(Count(Beta), 2);
    EXPECT_EQ(Shown(QStringLiteral("alpha")), QStringLiteral("alpha (2)"));

    // All of them.
    M.actSelectAll->trigger();
    M.actCatImgClear->trigger();
    EXPECT_EQ(Count(Alpha), 0);
    EXPECT_EQ(Count(Beta), 0);
    EXPECT_EQ(Shown(QStringLiteral("beta")), QStringLiteral("beta (0)"));
}

// The open folder goes outside the program (deleted or renamed in a file manager): the grid
// empties, the status bar says the folder is gone, the location box and the tree show the nearest
// folder left, a click on the grid asks nothing, and the pictures keep their catalogue rows.
TEST_F(GoneFoldersAndQueryViews, TheOpenFolderGoneOutsideEmptiesTheGrid)
{
    for (const bool Rename : {false, true}) {
        SCOPED_TRACE(Rename ? "renamed" : "deleted");
        WritePictures("top/pics", 3, "png", {64, 48}, 0, {}, [](int I) { return QStringLiteral("p%1").arg(I); });
        ASSERT_TRUE(Start());
        ASSERT_TRUE(WaitForRows());
        TFMain& M = Main();
        TVireldo& C = Core();
        // The user looks at a picture (its preview shown), then the folder goes.
        C.Selection().SelectIndex(0, true, false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return C.Preview().PreviewBitmap() != nullptr; }, ScanTimeoutMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return C.FolderWatch().Active(); }, ScanTimeoutMs));
        Prompter.Prompts.clear();

        if (Rename) {
            ASSERT_TRUE(QDir().rename(Pics(), Folder("top/renamed")));
        } else {
            ASSERT_TRUE(QDir(Pics()).removeRecursively());
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return C.AllItems().empty(); }, ScanTimeoutMs));
        EXPECT_TRUE(M.Status()->Note().contains(QStringLiteral("The folder %1 is gone").arg(Pics())))
            << M.Status()->Note().toStdString();
        const QString Nearest = Folder("top").chopped(1);
        EXPECT_EQ(M.LocationEdit()->text(), Nearest);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                auto* Model = qobject_cast<QFileSystemModel*>(M.FolderTree()->model());
                return Model && Model->filePath(M.FolderTree()->currentIndex()) == Nearest;
            },
            ScanTimeoutMs));
        QTest::mouseClick(M.ThumbsPane(), Qt::LeftButton, {}, QPoint(30, 30));
        QTest::mouseDClick(M.ThumbsPane(), Qt::LeftButton, {}, QPoint(30, 30));
        EXPECT_EQ(Prompter.Count(QStringLiteral("message")), 0);
        EXPECT_GT(C.Db->FindImageID(Pics() + "p0.png").Value(), 0) << "the rows stay";

        // Up goes to the nearest folder left, whose load clears the note.
        M.actBrowseToParent->trigger();
        EXPECT_TRUE(WaitForView(0, CatalogueFolder(Folder("top"))));
        EXPECT_EQ(M.Status()->Note(), QString());
        Stop();
        if (Rename) {
            ASSERT_TRUE(QDir(Folder("top/renamed")).removeRecursively());
        }
    }
}

// A picture deleted in a file manager keeps its row, and the searches that fill the view from the
// catalogue leave it out: the location box says "<Database>" for each, and the status bar how many
// pictures were left out and what removes their rows. Once the file is back it shows again.
TEST_F(GoneFoldersAndQueryViews, QueryViewsShowOnlyPicturesOnDisk)
{
    // Named alike, so that find similar finds them by their name.
    WritePictures("top/trip", 3, "png", {64, 48}, 0, {}, [](int I) { return QStringLiteral("holiday_%1").arg(I); });
    const QString Trip = Folder("top/trip");
    ASSERT_TRUE(AssembledProgram::Start(Trip, 3));
    ASSERT_TRUE(WaitForRows());
    TFMain& M = Main();
    TVireldo& C = Core();
    const QString Gone = Trip + "holiday_1.png";
    const QString Kept = Folder("kept") + "holiday_1.png";
    ASSERT_TRUE(QDir().mkpath(Folder("kept")));
    ASSERT_TRUE(QFile::rename(Gone, Kept));
    ASSERT_TRUE(QTest::qWaitFor([&] { return C.VisibleItems.size() == 2; }, ScanTimeoutMs));
    ASSERT_GT(C.Db->FindImageID(Gone).Value(), 0);

    auto Searched = [&](size_t Count) {
        return QTest::qWaitFor([&] { return C.LoadState() == lsIdle && C.VisibleItems.size() == Count; },
                               ScanTimeoutMs);
    };
    const struct {
        const char* What;
        std::function<void()> Run;
    } Searches[] = {
        {"newest", [&] { M.tbSearchNewest->trigger(); }},
        {"oldest", [&] { M.tbSearchOldest->trigger(); }},
        {"similar",
         [&] {
             C.Selection().SelectIndex(0, true, false);
             M.actFileFindSimilar_All->trigger();
         }},
    };
    for (const auto& S : Searches) {
        SCOPED_TRACE(S.What);
        M.BrowseTo(Trip, true);
        ASSERT_TRUE(WaitForView(2, CatalogueFolder(Trip)));
        EXPECT_EQ(M.LocationEdit()->text(), Trip);
        EXPECT_EQ(M.Status()->Note(), QString());
        S.Run();
        ASSERT_TRUE(Searched(2));
        for (const TImageItem* Item : C.VisibleItems)
            EXPECT_NE(Item->FileName, Gone);
        EXPECT_EQ(M.LocationEdit()->text(), QStringLiteral("<Database>"));
        EXPECT_TRUE(M.Status()->Note().startsWith(
            QStringLiteral("1 catalogued picture was left out: its file is missing.")))
            << M.Status()->Note().toStdString();
        EXPECT_TRUE(M.Status()->Note().contains(QStringLiteral("\"Delete Orphaned Files\"")));
    }

    // Back in its place: found again, and nothing is said.
    ASSERT_TRUE(QFile::rename(Kept, Gone));
    M.tbSearchNewest->trigger();
    ASSERT_TRUE(Searched(3));
    EXPECT_EQ(M.Status()->Note(), QString());
    EXPECT_EQ(M.LocationEdit()->text(), QStringLiteral("<Database>"));
}

// Pictures whose whole folder went are not what "Delete Orphaned Files" removes (it looks only
// into folders that exist): the note names "Delete Orphaned Folders" for them, and both commands
// when some went alone and some with their folder.
TEST_F(GoneFoldersAndQueryViews, TheNoteNamesTheCommandThatRemovesTheRowsLeftOut)
{
    WritePictures("top/gone", 2, "png", {64, 48}, 0, {}, [](int I) { return QStringLiteral("g%1").arg(I); });
    ASSERT_TRUE(AssembledProgram::Start(Folder("top/gone"), 2));
    ASSERT_TRUE(WaitForRows());
    TFMain& M = Main();
    TVireldo& C = Core();
    M.BrowseTo(Pics(), true);
    ASSERT_TRUE(WaitForView(3, CatalogueFolder(Pics())));
    ASSERT_TRUE(WaitForRows());
    ASSERT_TRUE(QDir(Folder("top/gone")).removeRecursively());

    auto Newest = [&](size_t Count) {
        M.tbSearchNewest->trigger();
        return QTest::qWaitFor([&] { return C.LoadState() == lsIdle && C.VisibleItems.size() == Count; },
                               ScanTimeoutMs);
    };
    const QString Files = QStringLiteral("\"Delete Orphaned Files\"");
    const QString Folders = QStringLiteral("\"Delete Orphaned Folders\"");

    // Both pictures went with their folder.
    ASSERT_TRUE(Newest(3));
    QString Note = M.Status()->Note();
    EXPECT_TRUE(Note.startsWith(QStringLiteral("2 catalogued pictures were left out: their folders are missing.")))
        << Note.toStdString();
    EXPECT_TRUE(Note.contains(Folders)) << Note.toStdString();
    EXPECT_FALSE(Note.contains(Files)) << Note.toStdString();

    // One more went alone, from a folder that is still there.
    M.BrowseTo(Pics(), true);
    ASSERT_TRUE(WaitForView(3, CatalogueFolder(Pics())));
    ASSERT_TRUE(QFile::remove(Pics() + "p0.png"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return C.VisibleItems.size() == 2; }, ScanTimeoutMs));
    ASSERT_TRUE(Newest(2));
    Note = M.Status()->Note();
    EXPECT_TRUE(Note.startsWith(
        QStringLiteral("3 catalogued pictures were left out: their files are missing, 2 of them with their folders.")))
        << Note.toStdString();
    EXPECT_TRUE(Note.contains(Files)) << Note.toStdString();
    EXPECT_TRUE(Note.contains(Folders)) << Note.toStdString();
}
