// The category trees: "CategoryTree.ini", building both trees, the click dispatch, the marks of
// both trees, assignment by mark with ancestors, dragging, and what the search tree's marks ask for.
#include "CategoryPanel.h"
#include "CategoryTreeModel.h"
#include "TestApp.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// The panel's view of the program: a category list and a record of what was asked.
class TRecordingHost : public ICategoryTreeHost {
public:
    // Owns the categories in the order they were added; Dict maps each TagID to its category in
    // List.
    TCategoryList List;
    TCategoryDict Dict;
    // What HasSelection reports; while it is false the panel must assign nothing.
    bool Selection = true;
    bool Refuse = false; // the catalogue refuses every assignment
    struct TAssign {
        std::vector<int> TagIDs;
        bool Add;
    };
    // Every AssignToSelection call in order, refused ones included.
    std::vector<TAssign> Assigned;
    // Only the places that changed a parent or a position, in the order they came.
    std::vector<TCategoryPlace> Stored;
    std::vector<std::pair<int, QString>> Renamed;

    // Sets both the stored and the current flags to Flags. A second Add with the same TagID would
    // repoint Dict but leave the first category in List.
    TCategory* Add(int TagID, int ParentID, const QString& Label, int16_t Flags = 0)
    {
        auto c = std::make_unique<TCategory>();
        c->TagID = TagID;
        c->ParentID = ParentID;
        c->Label = Label;
        c->Flags = c->CurrentFlags = Flags;
        Dict[TagID] = c.get();
        List.push_back(std::move(c));
        return List.back().get();
    }
    const TCategoryList& Categories() const override { return List; }
    const TCategoryDict& CategoryByID() const override { return Dict; }
    bool HasSelection() const override { return Selection; }
    // Records the request first. On refusal it calls Refused and then returns false, so the panel
    // can put its marks back.
    bool AssignToSelection(const std::vector<int>& TagIDs, bool AddIt, const std::function<void()>& Refused) override
    {
        Assigned.push_back({TagIDs, AddIt});
        if (Refuse && Refused)
            Refused();
        return !Refuse;
    }
    void SetCategoryExpanded(int TagID, bool Expanded) override
    {
        // Bit 1 of the flags means expanded. Only CurrentFlags changes, and it is worked out from
        // the stored Flags. Dict.at throws for a TagID that was never added.
        TCategory* c = Dict.at(TagID);
        c->CurrentFlags = int16_t(Expanded ? (c->Flags | 1) : (c->Flags & ~1));
    }
    bool RenameCategory(int TagID, const QString& Label) override
    {
        Renamed.emplace_back(TagID, Label);
        // Updates the label so that rebuilt trees read the new name.
        Dict.at(TagID)->Label = Label;
        return true;
    }
    bool SaveCategoryPlaces(const std::vector<TCategoryPlace>& Places) override
    {
        // Places that change nothing are skipped, so Stored shows only what a drop or a sort
        // really moved.
        for (const TCategoryPlace& p : Places) {
            TCategory* c = Dict.at(p.TagID);
            if (c->ParentID != p.ParentID || c->Position != p.Position) {
                Stored.push_back(p);
                c->ParentID = p.ParentID;
                c->Position = p.Position;
            }
        }
        return true;
    }
    void CategoryProperties() override {}
};

struct TPanelFixture : ::testing::Test {
    // The panel's configuration file is written into this temp folder.
    QTemporaryDir Dir;
    TRecordingHost Host;
    std::unique_ptr<QWidget> Window;
    std::unique_ptr<TCategoryPanel> Panel;

    void SetUp() override
    {
        TestApp();
        // Trips (1) > Italy (2) > Rome (3); People (4); Orphan (9) under a missing parent.
        Host.Add(1, -1, QStringLiteral("Trips"));
        Host.Add(4, -1, QStringLiteral("People"));
        Host.Add(2, 1, QStringLiteral("Italy"));
        Host.Add(3, 2, QStringLiteral("Rome"));
        Host.Add(9, 77, QStringLiteral("Orphan"));
        // Trips's usage count, which the search tree shows as "Trips (3)".
        Host.Dict.at(1)->UsageCount = 3;
        Window = std::make_unique<QWidget>();
        Window->resize(300, 400);
        Panel = std::make_unique<TCategoryPanel>(Host, Window.get(), Window.get());
        // The data folder does not exist yet, so loading writes the default file there, as the
        // first TreeConfiguration test checks.
        ASSERT_TRUE(Panel->LoadConfiguration(Dir.filePath(QStringLiteral("data/CategoryTree.ini"))));
        Panel->InitCategoryTrees();
        // Both trees get a fixed size, so visualRect, CheckBoxRect and indexAt give points inside
        // their viewports.
        for (QWidget* t :
             {static_cast<QWidget*>(Panel->CategoryTree()), static_cast<QWidget*>(Panel->CategoryFilterTree())})
            t->setGeometry(0, 0, 300, 400);
        Window->show();
        // Rome is visible, and so clickable, only once Trips and Italy are expanded.
        Panel->CategoryTree()->expandAll();
    }

    // Index of TagID in the category tree's model; Kind looks up a fixed node of the search tree
    // by its kind.
    QModelIndex Tag(int TagID) const { return Panel->CategoryModel()->IndexOfTag(TagID); }
    QModelIndex Kind(uint8_t K) const { return Panel->FilterModel()->IndexOfKind(K); }

    static void Click(TCategoryTreeView* Tree, Qt::MouseButton Button, const QPoint& At)
    {
        // A press, then a release, at one point of the viewport, the widget that takes the tree's
        // mouse events.
        QTest::mousePress(Tree->viewport(), Button, Qt::NoModifier, At);
        QTest::mouseRelease(Tree->viewport(), Button, Qt::NoModifier, At);
    }
};

} // namespace

TEST(TreeConfiguration, MissingFileIsWrittenAndReadAsTheDefaultTable)
{
    TestApp();
    QTemporaryDir dir;
    // The data subfolder is missing too, so loading must create it along with the file.
    const QString file = dir.filePath(QStringLiteral("data/CategoryTree.ini"));
    TTreeConfiguration cfg;
    // Actions that do nothing, since only their registration matters here.
    struct TNoActions : ITreeNodeActions {
        void SelectNode(TCategoryTreeView*, const QModelIndex&) override {}
        void CheckNode(TCategoryTreeView*, const QModelIndex&, THitPosition, TMouseButton, bool) override {}
        void ToggleNode(TCategoryTreeView*, const QModelIndex&, THitPosition, TMouseButton, bool) override {}
        void NodeProperties() override {}
    } actions;
    RegisterNodeActions(cfg, actions);
    // Registration gives seven named actions, among them CheckNodeAndParents, which the table
    // below names.
    ASSERT_EQ(cfg.NodeActions.size(), 7u);
    ASSERT_TRUE(LoadTreeConfiguration(cfg, file));
    EXPECT_TRUE(QFile::exists(file));

    // The name of the action bound to a place and a button, or "None" where nothing is bound.
    auto name = [&](THitPosition p, TMouseButton b) {
        const TNodeActionInfo* a = cfg.ActionFor(p, b);
        return a ? a->Name : QStringLiteral("None");
    };
    using B = TMouseButton;
    const struct {
        THitPosition P;
        const char* Left;
        const char* Right;
        const char* Middle;
    } table[] = {
        {hiToLeft, "SelectNode", "SelectNode", "SelectNode"},
        {hiOnItemIndent, "SelectNode", "SelectNode", "SelectNode"},
        {hiOnItemButton, "ToggleNode", "None", "SelectNode"},
        {hiOnItemCheckbox, "CheckNodeAndParents", "CheckNode", "SelectNode"},
        {hiOnItemLabel, "ToggleNode", "None", "SelectNode"},
        {hiOnItemRight, "SelectNode", "None", "SelectNode"},
        {hiOnItem, "None", "None", "None"},
    };
    for (const auto& row : table) {
        // Each failure in a row carries the name of its hit position.
        SCOPED_TRACE(HitPositionNames[row.P]);
        EXPECT_EQ(name(row.P, B::Left), QString::fromLatin1(row.Left));
        EXPECT_EQ(name(row.P, B::Right), QString::fromLatin1(row.Right));
        EXPECT_EQ(name(row.P, B::Middle), QString::fromLatin1(row.Middle));
    }
    EXPECT_EQ(cfg.TreeColorTable[1].Back, QColor(0xF3, 0xF9, 0xFF)); // $FFF9F3 in BGR
    EXPECT_EQ(cfg.TreeColorTable[1].Text, QColor(0x80, 0, 0));       // clMaroon
    EXPECT_EQ(cfg.FontName, QStringLiteral("Tahoma"));
    EXPECT_EQ(cfg.FontSize, 8);
}

TEST(TreeConfiguration, NamesAreTrimmedAndCaseFreeUnknownOnesAndEmptyColoursFallBack)
{
    TestApp();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("CategoryTree.ini"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file holds a padded lower-case name, an unknown name, an empty colour, a bad colour, the
    // tree colour and one option; every other section is missing.
    f.write("[hiOnItemLabel]\nLeft=  selectnode  \nRight=Nonsense\n[TreeColors.2]\nBack=\nText=bogus\n"
            "[TreeColors.0]\nBack=$0000FF\n[TreeOptions]\nShowGridLines=0\n");
    f.close();
    TTreeConfiguration cfg;
    // Only SelectNode is registered, so it is the only name the file can bind.
    RegisterNodeAction(cfg, QStringLiteral("SelectNode"), QStringLiteral("Select node"), {});
    ASSERT_TRUE(LoadTreeConfiguration(cfg, file));
    ASSERT_NE(cfg.ActionFor(hiOnItemLabel, TMouseButton::Left), nullptr);
    EXPECT_EQ(cfg.ActionFor(hiOnItemLabel, TMouseButton::Left)->Name, QStringLiteral("SelectNode"));
    EXPECT_EQ(cfg.ActionFor(hiOnItemLabel, TMouseButton::Right), nullptr);
    // When the file exists but lacks a section, the places in that section stay unbound; the
    // default table is not filled in for them.
    EXPECT_EQ(cfg.ActionFor(hiOnItemCheckbox, TMouseButton::Left), nullptr); // missing section
    EXPECT_EQ(cfg.TreeColorTable[2].Back, QColor(0xFF, 0xF6, 0xD9));         // default $D9F6FF
    EXPECT_EQ(cfg.TreeColorTable[2].Text, QColor(0x80, 0, 0));               // default maroon
    // The Back value of TreeColors.0 is read into TreeColor.
    EXPECT_EQ(cfg.TreeColor, QColor(0xFF, 0, 0));                            // $0000FF is red in BGR
    EXPECT_FALSE(cfg.ShowGridLines);
    // ShowTreeLines is not in the file, so it keeps its default.
    EXPECT_TRUE(cfg.ShowTreeLines);

    QColor c;
    // clNone parses, but it gives an invalid colour, that is, no colour.
    EXPECT_TRUE(ParseColorValue(QStringLiteral("clNone"), c));
    EXPECT_FALSE(c.isValid());
    // A plain number is read as a BGR value too, so 12 lands in the low byte, red.
    EXPECT_TRUE(ParseColorValue(QStringLiteral("12"), c));
    EXPECT_EQ(c, QColor(12, 0, 0));
    // An unknown colour name fails to parse, and loading then falls back to the default, as it did
    // for the Text of TreeColors.2.
    EXPECT_FALSE(ParseColorValue(QStringLiteral("clNoSuchColour"), c));
}

TEST_F(TPanelFixture, BothTreesAreBuiltWithFixedNodesCountsAndNoOrphans)
{
    TCategoryTreeModel* m = Panel->CategoryModel();
    // There are two roots, Trips and People. Orphan's parent 77 is missing, so Orphan is left out.
    ASSERT_EQ(m->rowCount(), 2);
    EXPECT_EQ(m->NodeText(m->index(0, 0)), QStringLiteral("Trips"));
    EXPECT_EQ(m->NodeText(m->index(1, 0)), QStringLiteral("People"));
    EXPECT_EQ(m->NodeText(Tag(3)), QStringLiteral("Rome"));
    EXPECT_FALSE(Tag(9).isValid());
    // Top-level nodes have two check states, and nodes below them have three.
    EXPECT_FALSE(m->IsThreeState(Tag(1))); // top level: two states
    EXPECT_TRUE(m->IsThreeState(Tag(2)));

    TCategoryTreeModel* f = Panel->FilterModel();
    QStringList top;
    for (int r = 0; r < f->rowCount(); ++r)
        top << f->NodeText(f->index(r, 0));
    // The search tree starts with fixed roots, and the categories sit under the last one.
    EXPECT_EQ(top, (QStringList{"Flags", "Rating", "Color", "Category"}));
    // The Flags root has no check box of its own.
    EXPECT_FALSE(f->HasCheckBox(Kind(fnFlags)));
    EXPECT_EQ(f->NodeText(f->index(1, 0, Kind(fnRating))), QStringLiteral("Fair"));
    // The search tree adds each category's usage count to its label.
    EXPECT_EQ(f->NodeText(f->IndexOfTag(1)), QStringLiteral("Trips (3)"));
    EXPECT_TRUE(Panel->CategoryFilterTree()->isExpanded(Kind(fnCategory)));
}

TEST_F(TPanelFixture, ClickDispatchMatrixOfTheDefaultFile)
{
    TCategoryTreeView* tree = Panel->CategoryTree();
    enum TEffect { Select, Toggle, Check, Nothing };
    const QRect row1 = tree->visualRect(Tag(1));
    const QRect row2 = tree->visualRect(Tag(2));
    // Node 2 (Italy) sits on level 1: its own branch column holds the button, further left is indent.
    const QPoint button(row2.left() - tree->indentation() / 2, row2.center().y());
    // x 2 lies in Trips's indentation column, left of Italy's branch column.
    const QPoint indent(2, row2.center().y());
    const QPoint box = tree->CheckBoxRect(Tag(2)).center();
    const QPoint label = tree->LabelRect(Tag(2)).center();
    // 4 pixels in from the viewport's right edge, to the right of the label on Italy's row.
    const QPoint right(tree->viewport()->width() - 4, row2.center().y());
    ASSERT_LT(indent.x(), button.x());
    ASSERT_TRUE(row1.isValid());

    const struct {
        const char* What;
        QPoint At;
        Qt::MouseButton Button;
        TEffect Effect;
    } cases[] = {
        {"left on button", button, Qt::LeftButton, Toggle},
        {"right on button", button, Qt::RightButton, Nothing},
        {"middle on button", button, Qt::MiddleButton, Select},
        {"left on box", box, Qt::LeftButton, Check},
        {"right on box", box, Qt::RightButton, Check},
        {"middle on box", box, Qt::MiddleButton, Select},
        {"left on indent", indent, Qt::LeftButton, Select},
        {"right on indent", indent, Qt::RightButton, Select},
        {"middle on indent", indent, Qt::MiddleButton, Select},
        {"left on label", label, Qt::LeftButton, Toggle},
        {"right on label", label, Qt::RightButton, Nothing},
        {"middle on label", label, Qt::MiddleButton, Select},
        {"left right of label", right, Qt::LeftButton, Select},
        {"right right of label", right, Qt::RightButton, Nothing},
        {"middle right of label", right, Qt::MiddleButton, Select},
    };
    // Each case starts the same way: everything expanded, nothing selected, Italy unmarked and no
    // assignment recorded.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        tree->expandAll();
        tree->selectionModel()->clearSelection();
        Panel->CategoryModel()->SetCheckState(Tag(2), 0);
        Host.Assigned.clear();
        const QModelIndex node = tree->indexAt(c.At);
        // Every point must hit Italy's row, or the case would test another node.
        ASSERT_EQ(node, Tag(2));
        Click(tree, c.Button, c.At);
        const bool selected = tree->selectionModel()->isSelected(Tag(2));
        const bool expanded = tree->isExpanded(Tag(2));
        // Select leaves Italy selected and expanded, and Toggle collapses it, since it started
        // expanded. Check marks it and assigns it with Add, and Nothing leaves it unselected and
        // expanded. The cases follow the default table, where both left and right on the box bind
        // check actions.
        switch (c.Effect) {
        case Select:
            EXPECT_TRUE(selected);
            EXPECT_TRUE(expanded);
            EXPECT_TRUE(Host.Assigned.empty());
            break;
        case Toggle:
            EXPECT_FALSE(expanded);
            EXPECT_TRUE(Host.Assigned.empty());
            break;
        case Check:
            ASSERT_FALSE(Host.Assigned.empty());
            EXPECT_TRUE(Host.Assigned.back().Add);
            EXPECT_EQ(Panel->CategoryModel()->CheckState(Tag(2)), 2);
            EXPECT_TRUE(expanded);
            break;
        case Nothing:
            EXPECT_FALSE(selected);
            EXPECT_TRUE(expanded);
            EXPECT_TRUE(Host.Assigned.empty());
            break;
        }
    }
}

TEST_F(TPanelFixture, LeftBoxClickAssignsWithAncestorsRightClickOnlyThisAndNothingWithoutSelection)
{
    TCategoryTreeView* tree = Panel->CategoryTree();
    TCategoryTreeModel* m = Panel->CategoryModel();
    m->SetCheckState(Tag(1), 2); // Trips already checked: passed over
    Click(tree, Qt::LeftButton, tree->CheckBoxRect(Tag(3)).center());
    // One assignment for the click: the check event's, of Rome and the unchecked Italy (the
    // click action leaves a left click on the box to it).
    ASSERT_EQ(Host.Assigned.size(), 1u);
    // Rome comes first, then its unchecked ancestor Italy; Trips is already marked and left out.
    EXPECT_EQ(Host.Assigned[0].TagIDs, (std::vector<int>{3, 2}));
    EXPECT_TRUE(Host.Assigned[0].Add);
    EXPECT_EQ(m->CheckState(Tag(2)), 2);

    // A right click toggles only that mark and removes only that category; ancestors stay.
    Host.Assigned.clear();
    Click(tree, Qt::RightButton, tree->CheckBoxRect(Tag(3)).center());
    ASSERT_EQ(Host.Assigned.size(), 1u);
    EXPECT_FALSE(Host.Assigned[0].Add);
    EXPECT_EQ(Host.Assigned[0].TagIDs, (std::vector<int>{3}));
    EXPECT_EQ(m->CheckState(Tag(3)), 0);
    // Italy keeps the mark the left click gave it.
    EXPECT_EQ(m->CheckState(Tag(2)), 2);

    // With nothing selected no category is assigned.
    Host.Selection = false;
    Host.Assigned.clear();
    // Both buttons are clicked on People's box while HasSelection is false.
    Click(tree, Qt::RightButton, tree->CheckBoxRect(Tag(4)).center());
    Click(tree, Qt::LeftButton, tree->CheckBoxRect(Tag(4)).center());
    EXPECT_TRUE(Host.Assigned.empty());
}

// Every way of changing a mark assigns once, and a refused assignment leaves the marks as they
// were before the user changed them (the catalogue holds nothing new).
TEST_F(TPanelFixture, EachMarkChangeAssignsOnceAndARefusalPutsTheMarksBack)
{
    TCategoryTreeView* tree = Panel->CategoryTree();
    TCategoryTreeModel* m = Panel->CategoryModel();
    // A left click on an unchecked or mixed box adds the node with all its ancestors, while on a
    // checked box it removes only the node. A right click adds only the node, and Space acts as
    // the left click.
    const struct {
        const char* What;
        int Before; // Rome's mark before the change (0, 2 checked, 4 mixed)
        bool Add;
        std::vector<int> Tags; // what the one assignment asks for
        std::function<void()> Change;
    } cases[] = {
        {"left click on an unchecked box", 0, true, {3, 2, 1},
         [&] { Click(tree, Qt::LeftButton, tree->CheckBoxRect(Tag(3)).center()); }},
        {"left click on a mixed box", 4, true, {3, 2, 1},
         [&] { Click(tree, Qt::LeftButton, tree->CheckBoxRect(Tag(3)).center()); }},
        {"left click on a checked box", 2, false, {3},
         [&] { Click(tree, Qt::LeftButton, tree->CheckBoxRect(Tag(3)).center()); }},
        {"right click on an unchecked box", 0, true, {3},
         [&] { Click(tree, Qt::RightButton, tree->CheckBoxRect(Tag(3)).center()); }},
        {"right click on a mixed box", 4, true, {3},
         [&] { Click(tree, Qt::RightButton, tree->CheckBoxRect(Tag(3)).center()); }},
        {"Space on an unchecked node", 0, true, {3, 2, 1},
         [&] {
             tree->setCurrentIndex(Tag(3));
             QTest::keyClick(tree, Qt::Key_Space);
         }},
    };
    // Each case runs twice, once with the assignment stored and once with it refused.
    for (const bool Refuse : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.What) + (Refuse ? ", refused" : ", stored"));
            // All four marks are reset, then Rome's mark is set to the case's starting state.
            for (int id : {1, 2, 3, 4})
                m->SetCheckState(Tag(id), 0);
            m->SetCheckState(Tag(3), c.Before);
            Host.Refuse = Refuse;
            Host.Assigned.clear();
            c.Change();
            ASSERT_EQ(Host.Assigned.size(), 1u);
            EXPECT_EQ(Host.Assigned[0].Add, c.Add);
            EXPECT_EQ(Host.Assigned[0].TagIDs, c.Tags);
            // When refused, Rome returns to its starting state and the ancestors are never left
            // marked.
            if (Refuse) {
                EXPECT_EQ(m->CheckState(Tag(3)), c.Before);
                EXPECT_EQ(m->CheckState(Tag(2)), 0);
                EXPECT_EQ(m->CheckState(Tag(1)), 0);
            } else {
                // When stored, Rome ends checked on an add and cleared on a removal, and Trips is
                // marked only when the ancestors were part of the assignment.
                EXPECT_EQ(m->CheckState(Tag(3)), c.Add ? 2 : 0);
                EXPECT_EQ(m->CheckState(Tag(1)), c.Tags.size() > 1 ? 2 : 0);
            }
        }
    }
    // Nothing selected: the mark a click gave does not stay, as nothing was assigned.
    Host.Refuse = false;
    Host.Selection = false;
    Host.Assigned.clear();
    m->SetCheckState(Tag(4), 0);
    Click(tree, Qt::LeftButton, tree->CheckBoxRect(Tag(4)).center());
    EXPECT_TRUE(Host.Assigned.empty());
    // The mark the left click gave was undone, since nothing was assigned.
    EXPECT_EQ(m->CheckState(Tag(4)), 0);
}

TEST_F(TPanelFixture, SearchTreeMarksCycleAndTheFlagsNodeTakesNone)
{
    TCategoryTreeView* tree = Panel->CategoryFilterTree();
    TCategoryTreeModel* f = Panel->FilterModel();
    const QModelIndex rating = Kind(fnRating);
    std::vector<int> seen;
    // Four clicks on Rating's box, starting unmarked, step the mark 0 → 2 → 4 → 0 → 2.
    for (int i = 0; i < 4; ++i) {
        Click(tree, Qt::LeftButton, tree->CheckBoxRect(rating).center());
        seen.push_back(f->NodeData(rating)->State);
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 4, 0, 2}));
    const QModelIndex flags = Kind(fnFlags);
    const QRect row = tree->visualRect(flags);
    // The click lands 8 pixels in from the row's left, where a box would sit, and changes nothing.
    Click(tree, Qt::LeftButton, QPoint(row.left() + 8, row.center().y()));
    EXPECT_EQ(f->NodeData(flags)->State, 0);
    // ClickCheck is false, as the Flags node takes no mark.
    EXPECT_FALSE(tree->ClickCheck(flags));
}

TEST_F(TPanelFixture, SearchMarksWithRootExclusions)
{
    TCategoryTreeModel* f = Panel->FilterModel();
    // Marks a search-tree node, found by its kind, or by its tag when IsTag is set.
    auto set = [&](int KindOrTag, int State, bool IsTag = false) {
        f->SetCheckState(IsTag ? f->IndexOfTag(KindOrTag) : Kind(uint8_t(KindOrTag)), State);
    };
    set(fnRating1 + 3, 2);
    set(fnRating5, 2);
    set(fnColor1 + 1, 4);
    set(fnAnimated, 2);
    set(1, 2, true);
    set(4, 4, true);
    TCategorySearchMarks m = Panel->CollectSearchMarks();
    // Checked (2) nodes go to the include side and mixed (4) nodes to the exclude side; kinds
    // become FilterBit bits and categories become TagIDs.
    EXPECT_EQ(m.IncludeSet, FilterBit(fnRating1 + 3) | FilterBit(fnRating5) | FilterBit(fnAnimated));
    EXPECT_EQ(m.ExcludeSet, FilterBit(fnColor1 + 1));
    EXPECT_EQ(m.Include, (std::vector<int>{1}));
    EXPECT_EQ(m.Exclude, (std::vector<int>{4}));

    // Excluding a root leaves its values (and, for "Category", the categories) out.
    set(fnRating, 4);
    set(fnColor, 4);
    set(fnCategory, 4);
    m = Panel->CollectSearchMarks();
    // The excluded roots keep their own bits, but their children's marks are dropped: the rating
    // and colour bits are gone, and Include and Exclude hold no tags. fnAnimated is not dropped
    // and stays included.
    EXPECT_EQ(m.ExcludeSet, FilterBit(fnRating) | FilterBit(fnColor) | FilterBit(fnCategory));
    EXPECT_EQ(m.IncludeSet, FilterBit(fnAnimated));
    EXPECT_TRUE(m.Include.empty());
    EXPECT_TRUE(m.Exclude.empty());

    // After clearing there is no bit and no tag left.
    Panel->ClearSearchMarks();
    m = Panel->CollectSearchMarks();
    EXPECT_EQ(m.IncludeSet | m.ExcludeSet, 0u);
    EXPECT_TRUE(m.Include.empty() && m.Exclude.empty());
}

TEST_F(TPanelFixture, DropOntoItselfOrADescendantIsRefusedOntoAnotherMakesTheLastChild)
{
    TCategoryTreeView* tree = Panel->CategoryTree();
    EXPECT_FALSE(tree->DropNode(Tag(1), Tag(1), TDropMode::OnNode));
    // Rome is a grandchild of Trips.
    EXPECT_FALSE(tree->DropNode(Tag(1), Tag(3), TDropMode::OnNode));
    // Dropping below Italy would put Trips among its own children.
    EXPECT_FALSE(tree->DropNode(Tag(1), Tag(2), TDropMode::Below));
    // A refused drop stores nothing.
    EXPECT_TRUE(Host.Stored.empty());
    EXPECT_EQ(Host.Dict.at(1)->ParentID, -1);

    // People onto Trips: the last child of Trips, written with its new parent.
    ASSERT_TRUE(tree->DropNode(Tag(4), Tag(1), TDropMode::OnNode));
    EXPECT_EQ(Host.Dict.at(4)->ParentID, 1);
    // Position 1 means after Italy, which is Trips's child at position 0.
    EXPECT_EQ(Host.Dict.at(4)->Position, 1);
    EXPECT_EQ(Tag(4).parent(), Tag(1));
    EXPECT_EQ(Tag(4).row(), 1);
    // The search tree was rebuilt from the new places.
    EXPECT_EQ(Panel->FilterModel()->IndexOfTag(4).parent(), Panel->FilterModel()->IndexOfTag(1));

    // Rome above Italy: a sibling of Italy under Trips.
    ASSERT_TRUE(tree->DropNode(Tag(3), Tag(2), TDropMode::Above));
    // Rome leaves Italy for a place under Trips at position 0, and Italy moves to position 1 and
    // is stored as well.
    EXPECT_EQ(Host.Dict.at(3)->ParentID, 1);
    EXPECT_EQ(Host.Dict.at(3)->Position, 0);
    EXPECT_EQ(Host.Dict.at(2)->Position, 1);
}

TEST_F(TPanelFixture, RenameInPlaceSortAndExpandedFlags)
{
    TCategoryTreeModel* m = Panel->CategoryModel();
    // An edit through the model is passed on to the host's RenameCategory.
    ASSERT_TRUE(m->setData(Tag(4), QStringLiteral("Family"), Qt::EditRole));
    ASSERT_EQ(Host.Renamed.size(), 1u);
    // The search tree shows the new label with People's usage count, which is 0, since it was
    // never set.
    EXPECT_EQ(Panel->FilterModel()->NodeText(Panel->FilterModel()->IndexOfTag(4)), QStringLiteral("Family (0)"));

    // The whole tree sorted: Family before Trips; the moved position is stored.
    Panel->CategoryTree()->selectionModel()->clearSelection();
    ASSERT_TRUE(Panel->SortCategories());
    EXPECT_EQ(m->NodeText(m->index(0, 0)), QStringLiteral("Family"));
    EXPECT_EQ(Host.Dict.at(4)->Position, 0);
    // Both roots' new positions reach the host through SaveCategoryPlaces.
    EXPECT_EQ(Host.Dict.at(1)->Position, 1);

    Panel->CategoryTree()->collapse(Tag(1));
    // Collapsing clears bit 1 of Trips's CurrentFlags through SetCategoryExpanded, and expanding
    // sets it again.
    EXPECT_EQ(Host.Dict.at(1)->CurrentFlags & 1, 0);
    Panel->CategoryTree()->expand(Tag(1));
    EXPECT_EQ(Host.Dict.at(1)->CurrentFlags & 1, 1);
}

// A row holds its whole text and, below it, the grid line: the bottom of "my_trip"'s underscore
// and of descenders is not painted over, in either tree.
TEST_F(TPanelFixture, RowsHoldTheWholeTextAboveTheGridLine)
{
    for (TCategoryTreeView* tree : {Panel->CategoryTree(), Panel->CategoryFilterTree()}) {
        // Trips, in either tree.
        const QModelIndex row = tree == Panel->CategoryTree() ? Tag(1) : Panel->FilterModel()->IndexOfTag(1);
        ASSERT_TRUE(row.isValid());
        QFont bold = tree->font();
        bold.setBold(true);
        // The height of the taller of the tree's font and its bold form.
        const int text = std::max(QFontMetrics(tree->font()).height(), QFontMetrics(bold).height());
        // The row must be strictly taller than the text, so at least one pixel below it is left
        // for the grid line.
        EXPECT_GT(tree->visualRect(row).height(), text);
    }
}

// Keyboard only: Space on the current node acts as a left click on its check box, in both trees.
TEST_F(TPanelFixture, SpaceOnTheCurrentNodeActsAsAClickOnItsCheckBox)
{
    // The search tree cycles its marks.
    TCategoryTreeView* filter = Panel->CategoryFilterTree();
    const QModelIndex rating = Kind(fnRating);
    filter->setFocus();
    filter->setCurrentIndex(rating);
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(filter, Qt::Key_Space);
        seen.push_back(Panel->FilterModel()->NodeData(rating)->State);
    }
    // Each Space steps the mark as a left click on the box would: 2, then 4, then 0.
    EXPECT_EQ(seen, (std::vector<int>{2, 4, 0}));

    // The category tree marks the category and assigns it to the selection, as the click does.
    TCategoryTreeView* tree = Panel->CategoryTree();
    tree->setFocus();
    tree->setCurrentIndex(Tag(4));
    // People has no ancestors, so the assignment holds only 4.
    QTest::keyClick(tree, Qt::Key_Space);
    EXPECT_EQ(Panel->CategoryModel()->CheckState(Tag(4)), 2);
    // Assigned was empty when the fixture started, so entry 0 is this Space's assignment.
    ASSERT_FALSE(Host.Assigned.empty());
    EXPECT_EQ(Host.Assigned[0].TagIDs, (std::vector<int>{4}));
    EXPECT_TRUE(Host.Assigned[0].Add);
}
