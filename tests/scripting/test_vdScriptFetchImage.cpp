// A script's FetchImage on a real core with a real catalogue: the fetched image joins the list of
// all items only, never the visible list (so neither the grid nor a count of the view sees it);
// it is a new item even for a file the view lists; SetVisible shows and hides it; and it leaves
// the core through the one removal routine with no reference left behind.
#include "../engine/test_vireldo_fixture.h"

#include "ScriptRun.h"
#include "TFakePrompter.h"
#include "vdImageItem.h"
#include "vdScriptApi.h"
#include "vdScriptHost.h"
#include "vdSelection.h"
#include "vdViewFilters.h"
#include "vdViewItems.h"

#include <functional>

namespace {

class ScriptFetchImage : public testing::Test {
protected:
    void SetUp() override
    {
        f_.Make(1);
        // The other folder is catalogued first; then the view shows the first folder.
        other_ = f_.Folder(QStringLiteral("other"));
        MakeImage(other_ + QStringLiteral("x.png"), 30, 20, 7);
        MakeImage(other_ + QStringLiteral("y.png"), 30, 20, 8);
        f_.core->LoadFolder(other_);
        ASSERT_TRUE(f_.WaitIdle());
        pics_ = f_.Folder(QStringLiteral("pics"));
        for (int i = 0; i < 4; ++i)
            MakeImage(pics_ + QStringLiteral("p%1.png").arg(i), 24, 24, uint32_t(i));
        f_.core->LoadFolder(pics_);
        ASSERT_TRUE(f_.WaitIdle());
        ASSERT_EQ(f_.core->VisibleItems.size(), 4u);
        f_.core->Db->AwaitWriter();

        root_ = f_.tmp.filePath(QStringLiteral("scripts")) + QLatin1Char('/');
        ASSERT_TRUE(QDir().mkpath(root_ + QStringLiteral("config")));
        host_ = std::make_unique<TScriptHost>(root_);
        services_.Prompter = &prompter_;
        api_ = std::make_unique<TScriptApi>(*host_, *f_.core, services_);
        f_.core->Events().OnItemFreed = [this](const TImageItem* i) { api_->ItemFreed(i); };
    }
    void TearDown() override
    {
        f_.core->Events().OnItemFreed = nullptr;
        api_.reset();
    }
    // Runs the script; returns its output.
    QString Run(const QString& Text)
    {
        const QString out = RunScriptText(*host_, *api_, root_, Text.toUtf8());
        f_.CheckSane();
        return out;
    }
    int IdOf(const QString& Path)
    {
        TResult<std::unique_ptr<TImageItem>> read = f_.core->Db->LoadImageItem(Path, false);
        EXPECT_TRUE(read && read.Value());
        return read && read.Value() ? read.Value()->ImageID : 0;
    }
    static constexpr const char* kCounts =
        "WriteLn(IntToStr(GetListCount(LIST_VISIBLE)) + ' ' + IntToStr(GetListCount(LIST_IMAGES)));\n";
    static constexpr const char* kWhere =
        "if InList(LIST_VISIBLE) then WriteLn('shown') else WriteLn('hidden');\n";

    CoreFixture f_;
    QString other_, pics_, root_;
    TFakePrompter prompter_;
    TScriptServices services_;
    std::unique_ptr<TScriptHost> host_;
    std::unique_ptr<TScriptApi> api_;
};

TEST_F(ScriptFetchImage, AFetchedImageIsListedAmongAllItemsButNotShown)
{
    const QStringList before = f_.VisibleNames();
    const int x = IdOf(other_ + QStringLiteral("x.png"));
    const int y = IdOf(other_ + QStringLiteral("y.png"));
    ASSERT_NE(x, 0);
    const QString out = Run(QString::fromLatin1(kCounts) + "if FetchImage('" + other_ +
                            "x.png') then WriteLn(GetImageFilename + ' ' + IntToStr(GetImageID));\n" + kCounts +
                            kWhere + "if FetchImage(" + QString::number(y) +
                            ") then WriteLn(GetImagePath);\n" + kCounts + kWhere +
                            "if not FetchImage('" + other_ + "none.png') then WriteLn('none');\n");
    EXPECT_EQ(out, QStringLiteral("4 4\nx.png %1\n4 5\nhidden\n%2y.png\n4 6\nhidden\nnone").arg(x).arg(other_));
    // The grid, the selection and the view's list are as they were.
    EXPECT_EQ(f_.VisibleNames(), before);
    EXPECT_EQ(f_.core->AllItems().size(), 6u);
    for (const TImageItem* i : f_.core->VisibleItems)
        EXPECT_TRUE(i->FileName.startsWith(pics_)) << i->FileName.toStdString();
    for (const TImageItem* i : f_.core->Selection().Items())
        EXPECT_TRUE(i->FileName.startsWith(pics_)) << i->FileName.toStdString();
}

TEST_F(ScriptFetchImage, AFileTheViewListsIsFetchedAsANewItem)
{
    const QString path = pics_ + QStringLiteral("p2.png");
    const TImageItem* listed = f_.core->ViewItems().FindViewItem(path);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(Run("if FetchImage('" + path + "') then WriteLn(GetImageFilename);\n" + kCounts + kWhere),
              QStringLiteral("p2.png\n4 5\nhidden"));
    const TImageItem* fetched = api_->CurrentImage();
    ASSERT_NE(fetched, nullptr);
    EXPECT_NE(fetched, listed);
    EXPECT_EQ(fetched->ImageID, listed->ImageID);
    // The path still finds the listed item, which the grid shows.
    EXPECT_EQ(f_.core->ViewItems().FindViewItem(path), listed);
    EXPECT_EQ(f_.core->ViewItems().ItemWithPath(path), listed);
}

TEST_F(ScriptFetchImage, SetVisibleShowsAndHidesTheFetchedImage)
{
    EXPECT_EQ(Run("FetchImage('" + other_ + "x.png');\nSetVisible;\n" + kCounts + kWhere +
                  "SetVisible(True);\n" + kCounts + "SetVisible(False);\n" + kCounts + kWhere),
              QStringLiteral("5 5\nshown\n5 5\n4 5\nhidden"));
    EXPECT_EQ(f_.core->VisibleItems.size(), 4u);
}

// The name filter and "Show all files" rebuild the visible list from all items: a fetched image
// stays out of it, and the view counts as unfiltered. Once the script shows it, it is the view's.
TEST_F(ScriptFetchImage, FiltersNeverBringAFetchedImageIntoView)
{
    const QStringList before = f_.VisibleNames();
    EXPECT_EQ(Run("FetchImage('" + other_ + "x.png');\n" + kCounts), QStringLiteral("4 5"));
    EXPECT_FALSE(f_.core->Filters().IsFiltered());
    EXPECT_EQ(f_.core->Filters().ViewableCount(), 4u);
    struct Step {
        const char* what;
        std::function<void()> run;
        int shown;
    };
    const Step steps[] = {
        {"show all", [&] { f_.core->Filters().ShowAllItems(); }, 4},
        {"filter x", [&] { f_.core->Filters().ApplyNameFilter(QStringLiteral("x")); }, 0},
        // "x.png" holds a "p" too.
        {"filter p", [&] { f_.core->Filters().ApplyNameFilter(QStringLiteral("p")); }, 4},
        {"no filter", [&] { f_.core->Filters().ApplyNameFilter(QString()); }, 4},
    };
    for (const Step& s : steps) {
        s.run();
        ASSERT_TRUE(f_.WaitIdle());
        EXPECT_EQ(int(f_.core->VisibleItems.size()), s.shown) << s.what;
        for (const TImageItem* i : f_.core->VisibleItems)
            EXPECT_TRUE(i->FileName.startsWith(pics_)) << s.what << " " << i->FileName.toStdString();
        f_.CheckSane();
    }
    EXPECT_EQ(f_.VisibleNames(), before);
    EXPECT_FALSE(f_.core->Filters().IsFiltered());
    // Another, shown by the script: hidden by a filter, back with the others; the first stays out.
    EXPECT_EQ(Run("FetchImage('" + other_ + "y.png');\nSetVisible;\n" + kCounts), QStringLiteral("5 6"));
    f_.core->Filters().ApplyNameFilter(QStringLiteral("y"));
    ASSERT_TRUE(f_.WaitIdle());
    EXPECT_EQ(f_.VisibleNames(), QStringList{QStringLiteral("y.png")});
    EXPECT_TRUE(f_.core->Filters().IsFiltered());
    f_.core->Filters().ShowAllItems();
    ASSERT_TRUE(f_.WaitIdle());
    EXPECT_EQ(f_.core->VisibleItems.size(), 5u);
}

// Shown, selected and focused, then hidden and committed: the item is freed through the removal
// routine, the selection and the script's current image forget it, and the core keeps its rules.
TEST_F(ScriptFetchImage, AFetchedImageLeavesTheCoreCleanly)
{
    EXPECT_EQ(Run("FetchImage('" + other_ + "x.png');\nSetVisible;\nSelectItem(4);\n"
                  "WriteLn(IntToStr(GetListCount(LIST_SELECTED)));\n"
                  "SetVisible(False);\n" + kCounts +
                  "WriteLn(IntToStr(GetListCount(LIST_SELECTED)));\n"
                  "CommitVisible;\n" + kCounts +
                  "WriteLn(GetImageFilename);\n"),
              QStringLiteral("1\n4 5\n0\n4 4\n"));
    EXPECT_EQ(api_->CurrentImage(), nullptr);
    for (const auto& item : f_.core->AllItems())
        EXPECT_TRUE(item->FileName.startsWith(pics_)) << item->FileName.toStdString();

    // Fetched and left hidden, then freed by a load of another folder.
    EXPECT_EQ(Run("FetchImage('" + other_ + "y.png');\n" + kCounts), QStringLiteral("4 5"));
    ASSERT_NE(api_->CurrentImage(), nullptr);
    f_.core->LoadFolder(other_);
    ASSERT_TRUE(f_.WaitIdle());
    EXPECT_EQ(api_->CurrentImage(), nullptr);
    EXPECT_EQ(f_.VisibleNames().size(), 2);
}

} // namespace
