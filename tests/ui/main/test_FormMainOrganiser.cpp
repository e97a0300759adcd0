// The organiser in the assembled main window, with a real core over real images: the name filter
// narrowing the grid as the user types, categories made, assigned by the tree's check boxes,
// copied, pasted, cleared and deleted, the category search, find similar, newest images and
// Refresh in a query view.
#include "CategoryPanel.h"
#include "CategoryTreeModel.h"
#include "Form.Main.h"
#include "Seams.h"
#include "StatusBar.h"
#include "TFakeDesktop.h"
#include "TFakePrompter.h"
#include "TestApp.h"
#include "WindowOnPictures.h"
#include "SQLite3Wrap.h"
#include "vdDatabase.h"
#include "vdImageItem.h"
#include "vdVireldo.h"
#include "vdCoreTestHooks.h"
#include "vdThumbWorkers.h"
#include "vdViewSort.h"
#include "CatalogueTestAccess.h"

#include <QAction>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

class FormMainOrganiser : public WindowOnPictures {
protected:
    void SetUp() override
    {
        WindowOnPictures::SetUp();
        for (const char* Name : {"apple.png", "banana.png", "cherry.png", "bean.png"})
            WritePicture(Pics() + QLatin1String(Name), int(Name[0]) + int(Name[1]), {64, 48});
        UseFakeDesktop();
    }

    // The window on the pictures, shown, with its first scan over and no thumbnail work left.
    std::unique_ptr<TFMain> Open()
    {
        auto W = WindowOnPictures::Open(Pics(), 4, {1000, 700});
        if (!W->StartFailed()) {
            EXPECT_TRUE(WaitScan(*W));
        }
        return W;
    }

    static bool WaitScan(TFMain& W)
    {
        return QTest::qWaitFor([&] { return W.Core()->LoadState() == lsIdle && W.Core()->Workers().BusyWorkerCount() == 0; },
                               ScanTimeoutMs);
    }

    static QStringList Visible(TFMain& W)
    {
        QStringList Out;
        for (const TImageItem* I : W.Core()->VisibleItems)
            Out << I->Name;
        Out.sort();
        return Out;
    }

    // Exactly the named visible items selected (as Ctrl+clicks would), the first one focused last.
    static void Select(TFMain& W, const QStringList& Names)
    {
        TVireldo& C = *W.Core();
        C.Selection().SelectIndex(-1, true, false);
        int First = -1;
        for (size_t I = 0; I < C.VisibleItems.size(); ++I)
            if (Names.contains(C.VisibleItems[I]->Name)) {
                C.Selection().SelectIndex(int(I), false, false);
                if (First < 0)
                    First = int(I);
            }
        if (First >= 0)
            C.Selection().SelectIndex(First, false, false);
        EXPECT_EQ(C.Selection().Items().size(), size_t(Names.size()));
        if (C.Events().OnSelectionChanged)
            C.Events().OnSelectionChanged();
    }

    static std::vector<int> StoredTags(TFMain& W, const QString& Name)
    {
        std::vector<int> Out;
        TSQLiteStatement St =
            MainDB(*W.Core()->Db)
                .Prepare(
                    "SELECT t.TagID FROM TagsTree t JOIN Images i USING (ImageID) WHERE i.Filename=? ORDER BY t.TagID");
        St.BindText(1, Name.toStdString());
        while (St.Step())
            Out.push_back(St.ColumnInt(0));
        return Out;
    }

    static int TagNamed(TFMain& W, const QString& Label)
    {
        for (const auto& C : W.Core()->Tags())
            if (C->Label == Label)
                return C->TagID;
        return 0;
    }

};

} // namespace

TEST_F(FormMainOrganiser, TheNameFilterNarrowsTheGridAsTheUserTypes)
{
    auto W = Open();
    ASSERT_TRUE(W && !W->StartFailed());
    QLineEdit* Filter = W->FilterEdit();
    Filter->setFocus();
    QTest::keyClicks(Filter, QStringLiteral("b"));
    EXPECT_EQ(Visible(*W), (QStringList{"banana.png", "bean.png"}));
    QTest::keyClicks(Filter, QStringLiteral("EA")); // case is ignored
    EXPECT_EQ(Visible(*W), (QStringList{"bean.png"}));
    // Ctrl+Backspace empties the filter and every image is back.
    QTest::keyClick(Filter, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_TRUE(Filter->text().isEmpty());
    EXPECT_EQ(Visible(*W).size(), 4);
    // Enter hands the keyboard to the grid with the first image focused.
    QTest::keyClicks(Filter, QStringLiteral("nan"));
    EXPECT_EQ(Visible(*W), (QStringList{"banana.png"}));
    QTest::keyClick(Filter, Qt::Key_Return);
    ASSERT_NE(W->Core()->Selection().Focused(), nullptr);
    EXPECT_EQ(W->Core()->Selection().Focused()->Name, QStringLiteral("banana.png"));
}

TEST_F(FormMainOrganiser, TheNameFilterShowsTheCountTheFocusAndTheActionsItLeaves)
{
    auto W = Open();
    ASSERT_TRUE(W && !W->StartFailed());
    QLineEdit* Filter = W->FilterEdit();
    const auto Count = [&] { return W->Status()->PanelText(4).toStdString(); };
    // The text typed, the image focused before, and what the window shows after it.
    struct Case {
        const char* Focus;
        const char* Text;
        const char* Count;
        const char* Title; // empty: no image is focused any more
    };
    const Case Cases[] = {
        {"apple.png", "b", "2 of 4 images (0 selected)", ""},
        {"banana.png", "an", "2 of 4 images (1 selected)", "banana.png - Vireldo"},
        {"cherry.png", "CH", "1 of 4 images (1 selected)", "cherry.png - Vireldo"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Text);
        {
            const QSignalBlocker Block(Filter);
            Filter->clear();
        }
        W->Core()->Filters().ApplyNameFilter(QString());
        Select(*W, {QLatin1String(C.Focus)});
        ASSERT_EQ(Count(), "4 images (1 selected)");
        Filter->setText(QLatin1String(C.Text));
        EXPECT_EQ(Count(), C.Count);
        const bool Focused = *C.Title != 0;
        EXPECT_EQ(W->Core()->Selection().Focused() != nullptr, Focused);
        EXPECT_EQ(W->actFileDelete->isEnabled(), Focused);
        if (Focused)
            EXPECT_EQ(W->windowTitle().toStdString(), C.Title);
        else
            EXPECT_FALSE(W->windowTitle().contains(QLatin1String(C.Focus)));
    }
}

TEST_F(FormMainOrganiser, CategoriesAreMadeAssignedCopiedPastedClearedAndDeleted)
{
    auto W = Open();
    ASSERT_TRUE(W && !W->StartFailed());
    TCategoryPanel* Panel = W->CategoryPanel();
    ASSERT_NE(Panel, nullptr);

    // New category, then a subcategory under the selected node.
    Prompter.InputAnswers = {QStringLiteral("Fruit")};
    Run(*W, "actCatNewCategory");
    const int Fruit = TagNamed(*W, QStringLiteral("Fruit"));
    ASSERT_GT(Fruit, 0);
    const QModelIndex FruitNode = Panel->CategoryModel()->IndexOfTag(Fruit);
    ASSERT_TRUE(FruitNode.isValid());
    Panel->SelectNode(Panel->CategoryTree(), FruitNode);
    Prompter.InputAnswers = {QStringLiteral("Red")};
    Run(*W, "actCatNewSubCategory");
    const int Red = TagNamed(*W, QStringLiteral("Red"));
    ASSERT_GT(Red, 0);
    EXPECT_EQ(W->Core()->TagByID().at(Red)->ParentID, Fruit);
    Prompter.InputAnswers = {QStringLiteral("Long")};
    Panel->CategoryTree()->selectionModel()->clearSelection();
    Run(*W, "actCatNewCategory");
    const int Long = TagNamed(*W, QStringLiteral("Long"));
    ASSERT_GT(Long, 0);

    // A left click on Red's check box with two images selected assigns Red and Fruit to both.
    Select(*W, {"apple.png", "cherry.png"});
    TCategoryTreeView* Tree = Panel->CategoryTree();
    Tree->expandAll();
    const QModelIndex RedNode = Panel->CategoryModel()->IndexOfTag(Red);
    ASSERT_TRUE(RedNode.isValid());
    QTest::mouseClick(Tree->viewport(), Qt::LeftButton, Qt::NoModifier, Tree->CheckBoxRect(RedNode).center());
    EXPECT_EQ(StoredTags(*W, QStringLiteral("apple.png")), (std::vector<int>{Fruit, Red}));
    EXPECT_EQ(StoredTags(*W, QStringLiteral("cherry.png")), (std::vector<int>{Fruit, Red}));
    EXPECT_EQ(W->Core()->TagByID().at(Red)->UsageCount, 2);
    EXPECT_EQ(Panel->CategoryModel()->CheckState(Panel->CategoryModel()->IndexOfTag(Fruit)), 2);

    // Copy from banana (Long) and apple (Fruit, Red): pasting onto bean adds all three once.
    Select(*W, {"banana.png"});
    const QModelIndex LongNode = Panel->CategoryModel()->IndexOfTag(Long);
    QTest::mouseClick(Tree->viewport(), Qt::RightButton, Qt::NoModifier, Tree->CheckBoxRect(LongNode).center());
    EXPECT_EQ(StoredTags(*W, QStringLiteral("banana.png")), (std::vector<int>{Long}));
    Select(*W, {"apple.png", "banana.png"});
    Run(*W, "actCatImgCopy");
    EXPECT_EQ(W->CopiedCategories().size(), 3u);
    Select(*W, {"bean.png"});
    Run(*W, "actCatImgPaste");
    EXPECT_EQ(StoredTags(*W, QStringLiteral("bean.png")), (std::vector<int>{Fruit, Red, Long}));

    // Deleting Fruit with its child: rows, copied categories and nodes all forget both.
    Panel->SelectNode(Tree, Panel->CategoryModel()->IndexOfTag(Fruit));
    Prompter.MessageAnswers = {TMsgResult::Yes};
    Run(*W, "actCatDelete");
    ASSERT_FALSE(Prompter.Prompts.empty());
    EXPECT_EQ(Prompter.Prompts.back().Text, QStringLiteral("This Category has child items. Delete them too?"));
    EXPECT_EQ(W->Core()->TagByID().count(Fruit), 0u);
    EXPECT_EQ(W->Core()->TagByID().count(Red), 0u);
    EXPECT_EQ(W->CopiedCategories(), std::vector<int>{Long});
    EXPECT_FALSE(Panel->CategoryModel()->IndexOfTag(Red).isValid());
    EXPECT_FALSE(Panel->FilterModel()->IndexOfTag(Fruit).isValid());
    EXPECT_EQ(StoredTags(*W, QStringLiteral("bean.png")), std::vector<int>{Long});

    // Clearing: with nothing selected an error; then bean's categories go.
    Select(*W, {});
    Run(*W, "actCatImgClear");
    EXPECT_EQ(Prompter.Prompts.back().Caption, QStringLiteral("Cannot Clear Categories"));
    EXPECT_EQ(Prompter.Prompts.back().Text, QStringLiteral("No image(s) selected."));
    Select(*W, {"bean.png"});
    Run(*W, "actCatImgClear");
    EXPECT_TRUE(StoredTags(*W, QStringLiteral("bean.png")).empty());
}

// A tick in the category tree is one assignment: when the catalogue refuses it the user reads
// why once, and the tick (with the ancestors it ticked) goes, since nothing was stored.
TEST_F(FormMainOrganiser, ATickTheCatalogueRefusesIsToldOnceAndDoesNotStay)
{
    auto W = Open();
    ASSERT_TRUE(W && !W->StartFailed());
    TCategoryPanel* Panel = W->CategoryPanel();
    Prompter.InputAnswers = {QStringLiteral("Fruit")};
    Run(*W, "actCatNewCategory");
    const int Fruit = TagNamed(*W, QStringLiteral("Fruit"));
    ASSERT_GT(Fruit, 0);
    Panel->SelectNode(Panel->CategoryTree(), Panel->CategoryModel()->IndexOfTag(Fruit));
    Prompter.InputAnswers = {QStringLiteral("Red")};
    Run(*W, "actCatNewSubCategory");
    const int Red = TagNamed(*W, QStringLiteral("Red"));
    ASSERT_GT(Red, 0);
    TCategoryTreeView* Tree = Panel->CategoryTree();
    TCategoryTreeModel* M = Panel->CategoryModel();
    Tree->expandAll();
    Select(*W, {"apple.png", "cherry.png"});
    ASSERT_TRUE(Tree->isEnabled());

    MainDB(*W->Core()->Db)
        .Exec("CREATE TRIGGER no_tags BEFORE INSERT ON TagsTree BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
    const int Boxes = Prompter.Count("message");
    // While the box is open the marks already show what is stored.
    std::vector<int> marksWhileShown;
    Prompter.WhileShown = [&](const TFakePrompter::TPrompt&) {
        marksWhileShown = {M->CheckState(M->IndexOfTag(Red)), M->CheckState(M->IndexOfTag(Fruit))};
    };
    QTest::mouseClick(Tree->viewport(), Qt::LeftButton, Qt::NoModifier, Tree->CheckBoxRect(M->IndexOfTag(Red)).center());
    Prompter.WhileShown = nullptr;
    ASSERT_EQ(Prompter.Count("message"), Boxes + 1) << "one click, one assignment, one box";
    EXPECT_EQ(marksWhileShown, (std::vector<int>{0, 0}));
    EXPECT_TRUE(Prompter.Prompts.back().Text.contains(QStringLiteral("disk says no")))
        << Prompter.Prompts.back().Text.toStdString();
    EXPECT_EQ(M->CheckState(M->IndexOfTag(Red)), 0);
    EXPECT_EQ(M->CheckState(M->IndexOfTag(Fruit)), 0);
    EXPECT_TRUE(StoredTags(*W, QStringLiteral("apple.png")).empty());
    EXPECT_TRUE(StoredTags(*W, QStringLiteral("cherry.png")).empty());
    EXPECT_EQ(W->Core()->TagByID().at(Red)->UsageCount, 0);

    // The catalogue takes it again: the same click stores both, and says nothing.
    MainDB(*W->Core()->Db).Exec("DROP TRIGGER no_tags");
    QTest::mouseClick(Tree->viewport(), Qt::LeftButton, Qt::NoModifier, Tree->CheckBoxRect(M->IndexOfTag(Red)).center());
    EXPECT_EQ(Prompter.Count("message"), Boxes + 1);
    EXPECT_EQ(StoredTags(*W, QStringLiteral("apple.png")), (std::vector<int>{Fruit, Red}));
    EXPECT_EQ(StoredTags(*W, QStringLiteral("cherry.png")), (std::vector<int>{Fruit, Red}));
    EXPECT_EQ(M->CheckState(M->IndexOfTag(Red)), 2);
    EXPECT_EQ(M->CheckState(M->IndexOfTag(Fruit)), 2);

    // Refused removal: the tick stays, as both images still have the category.
    MainDB(*W->Core()->Db)
        .Exec("CREATE TRIGGER no_untag BEFORE DELETE ON TagsTree BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
    QTest::mouseClick(Tree->viewport(), Qt::LeftButton, Qt::NoModifier, Tree->CheckBoxRect(M->IndexOfTag(Red)).center());
    EXPECT_EQ(Prompter.Count("message"), Boxes + 2);
    EXPECT_EQ(M->CheckState(M->IndexOfTag(Red)), 2);
    EXPECT_EQ(StoredTags(*W, QStringLiteral("apple.png")), (std::vector<int>{Fruit, Red}));
}

TEST_F(FormMainOrganiser, CategorySearchFromTheSearchBoxAndTheTreeAndRefreshAfterIt)
{
    auto W = Open();
    ASSERT_TRUE(W && !W->StartFailed());
    TCategoryPanel* Panel = W->CategoryPanel();
    Prompter.InputAnswers = {QStringLiteral("Yellow")};
    Run(*W, "actCatNewCategory");
    const int Yellow = TagNamed(*W, QStringLiteral("Yellow"));
    Select(*W, {"banana.png", "bean.png"});
    QTest::mouseClick(Panel->CategoryTree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      Panel->CategoryTree()->CheckBoxRect(Panel->CategoryModel()->IndexOfTag(Yellow)).center());
    ASSERT_EQ(StoredTags(*W, QStringLiteral("bean.png")), std::vector<int>{Yellow});

    // Enter in the search box: the condition is shown as it runs, the view holds the matches.
    QLineEdit* Search = W->CategorySearchEdit();
    Search->setText(QStringLiteral("an"));
    QTest::keyClick(Search, Qt::Key_Return);
    ASSERT_TRUE(WaitScan(*W));
    ASSERT_FALSE(Prompter.Prompts.empty());
    EXPECT_EQ(Prompter.Prompts.back().Text, QStringLiteral("LIKE \"%an%\""));
    EXPECT_EQ(Visible(*W), (QStringList{"banana.png", "bean.png"}));

    // The search tree: Yellow excluded, no text.
    Search->clear();
    TCategoryTreeModel* F = Panel->FilterModel();
    F->SetCheckState(F->IndexOfTag(Yellow), 4);
    Run(*W, "actCatSearch");
    EXPECT_EQ(Visible(*W), (QStringList{"apple.png", "cherry.png"}));

    // Clear search empties the marks and the box.
    Search->setText(QStringLiteral("x"));
    Run(*W, "actCatSearchClear");
    EXPECT_TRUE(Search->text().isEmpty());
    EXPECT_EQ(F->CheckState(F->IndexOfTag(Yellow)), 0);

    // Refresh reloads the folder selected in the tree, also from a query view.
    Run(*W, "actRefresh");
    ASSERT_TRUE(WaitScan(*W));
    EXPECT_EQ(Visible(*W).size(), 4);
}

TEST_F(FormMainOrganiser, ACatalogueThatFailsShowsSQLitesCauseForCategoriesAndSearch)
{
    auto W = Open();
    ASSERT_TRUE(W && !W->StartFailed());
    TCategoryPanel* Panel = W->CategoryPanel();
    TCategoryTreeView* Tree = Panel->CategoryTree();
    Prompter.InputAnswers = {QStringLiteral("Yellow")};
    Run(*W, "actCatNewCategory");
    const int Yellow = TagNamed(*W, QStringLiteral("Yellow"));
    ASSERT_GT(Yellow, 0);
    Select(*W, {"banana.png"});
    QTest::mouseClick(Tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      Tree->CheckBoxRect(Panel->CategoryModel()->IndexOfTag(Yellow)).center());
    ASSERT_EQ(StoredTags(*W, QStringLiteral("banana.png")), std::vector<int>{Yellow});
    Run(*W, "actCatImgCopy");
    const size_t Before = Prompter.Prompts.size();

    // A catalogue that takes no writes: Paste shows SQLite's reason and changes nothing.
    TSQLiteDatabase& Main = MainDB(*W->Core()->Db);
    Main.Exec("PRAGMA query_only = 1");
    Select(*W, {"apple.png", "cherry.png"});
    Run(*W, "actCatImgPaste");
    ASSERT_EQ(Prompter.Prompts.size(), Before + 1);
    EXPECT_EQ(Prompter.Prompts.back().Icon, TMsgIcon::Error);
    EXPECT_EQ(Prompter.Prompts.back().Caption, QStringLiteral("Paste categories"));
    EXPECT_TRUE(Prompter.Prompts.back().Text.startsWith("The categories could not be assigned.\n\n"))
        << Prompter.Prompts.back().Text.toStdString();
    EXPECT_TRUE(Prompter.Prompts.back().Text.contains("readonly")) << Prompter.Prompts.back().Text.toStdString();
    Main.Exec("PRAGMA query_only = 0");
    EXPECT_TRUE(StoredTags(*W, QStringLiteral("apple.png")).empty());
    EXPECT_TRUE(StoredTags(*W, QStringLiteral("cherry.png")).empty());
    EXPECT_EQ(W->Core()->TagByID().at(Yellow)->UsageCount, 1);

    // A search the catalogue cannot answer names what SQLite missed, and the view is left usable.
    Main.Exec("ALTER TABLE TagsTree RENAME TO TagsTreeGone");
    TCategoryTreeModel* F = Panel->FilterModel();
    F->SetCheckState(F->IndexOfTag(Yellow), 4);
    Run(*W, "actCatSearch");
    ASSERT_EQ(Prompter.Prompts.size(), Before + 2);
    EXPECT_EQ(Prompter.Prompts.back().Caption, QStringLiteral("Search"));
    EXPECT_TRUE(Prompter.Prompts.back().Text.contains("no such table")) << Prompter.Prompts.back().Text.toStdString();
    EXPECT_EQ(W->Core()->LoadState(), lsIdle);
    Main.Exec("ALTER TABLE TagsTreeGone RENAME TO TagsTree");
    Run(*W, "actCatSearch");
    EXPECT_EQ(Prompter.Prompts.size(), Before + 2);
    EXPECT_EQ(Visible(*W), (QStringList{"apple.png", "bean.png", "cherry.png"}));
}

TEST_F(FormMainOrganiser, FindSimilarAndNewestImagesRunFromTheirActions)
{
    auto W = Open();
    ASSERT_TRUE(W && !W->StartFailed());
    Select(*W, {"banana.png"});
    W->Core()->Selection().SelectIndex(W->Core()->VisibleItems[0]->Name == QStringLiteral("banana.png") ? 0 : 1, true, false);
    const QString Focused = W->Core()->Selection().Focused()->Name;
    Run(*W, "actFileFindSimilar_All");
    ASSERT_TRUE(WaitScan(*W));
    ASSERT_FALSE(W->Core()->VisibleItems.empty());
    // The focused image itself is found, with 100 percent.
    const auto It = std::find_if(W->Core()->VisibleItems.begin(), W->Core()->VisibleItems.end(),
                                 [&](const TImageItem* I) { return I->Name == Focused; });
    ASSERT_NE(It, W->Core()->VisibleItems.end());
    EXPECT_EQ((*It)->SortKey, 100);
    for (size_t I = 1; I < W->Core()->VisibleItems.size(); ++I)
        EXPECT_GE(W->Core()->VisibleItems[I - 1]->SortKey, W->Core()->VisibleItems[I]->SortKey);

    Run(*W, "tbSearchNewest");
    ASSERT_TRUE(WaitScan(*W));
    EXPECT_EQ(Visible(*W).size(), 4);
    EXPECT_TRUE(W->Core()->Sorting().Descending());
}

TEST_F(FormMainOrganiser, EveryOrganiserActionThatShowsHasAHandler)
{
    auto W = Open();
    ASSERT_TRUE(W && !W->StartFailed());
    // Find similar needs an image to start from.
    Select(*W, {"cherry.png"});
    for (const char* Name :
         {"actCatImgCopy",         "actCatImgPaste",    "actCatImgClear",    "actCatNewCategory",
          "actCatNewSubCategory",  "actCatRename",      "actCatDelete",      "actCatSort",
          "actCatSearch",          "actCatSearchClear", "actRefresh",        "tbConvertJPG",
          "tbConvertPNG",          "tbConvertBMP",      "tbSaveSort_fssort", "tbSaveSort_xnview",
          "tbSearchNewest",        "tbSearchOldest",    "bWriteHashes",      "actFileFindSimilar_Curr",
          "actFileFindSimilar_All"}) {
        QAction* A = W->findChild<QAction*>(QLatin1String(Name));
        ASSERT_NE(A, nullptr) << Name;
        EXPECT_TRUE(A->isEnabled()) << Name;
    }
    EXPECT_EQ(W->actFileFindSimilar_Curr->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    // "Category properties" has no effect and stays hidden.
    EXPECT_FALSE(W->actCatProperties->isVisible());

    // Convert to JPEG writes a file beside the image.
    Select(*W, {"apple.png"});
    Run(*W, "tbConvertJPG");
    ASSERT_TRUE(TCoreTestHooks(*W->Core()).WaitConverted());
    EXPECT_TRUE(QFileInfo::exists(Pics() + QStringLiteral("apple.jpg")));
}
