/*
 * Connects two category trees to a host: in one, a check assigns a category to the host's
 * selection; in the other, the filter tree, the marks become search criteria. Check events in the
 * first tree go through CategoryTreeCheckNode, which asks the host to store the change and puts
 * the old marks back when nothing was stored. Moves and sorts write each category's place back
 * through the host. Moves and accepted renames also rebuild the filter tree. The building_ flag
 * stops a rebuild's own expansions from being stored as user choices.
 */
#include "CategoryPanel.h"

#include "CategoryTreeModel.h"

#include <QPersistentModelIndex>
#include <QVBoxLayout>

#include <utility>

TCategoryPanel::TCategoryPanel(ICategoryTreeHost& Host, QWidget* CategoryParent, QWidget* SearchParent, QObject* Parent)
    : QObject(Parent), host_(Host)
{
    categoryModel_ = new TCategoryTreeModel(false, this);
    filterModel_ = new TCategoryTreeModel(true, this);
    categoryTree_ = new TCategoryTreeView(categoryModel_, &Config, true, CategoryParent);
    categoryTree_->setObjectName(QStringLiteral("CategoryTree"));
    filterTree_ = new TCategoryTreeView(filterModel_, &Config, false, SearchParent);
    filterTree_->setObjectName(QStringLiteral("CategoryFilterTree"));

    categoryModel_->OnNewText = [this](int TagID, const QString& Text) { NewText(TagID, Text); };
    // OnlyThis is false here, so checking a category in the tree also checks and assigns its
    // unchecked ancestors.
    categoryTree_->OnChecked = [this](const QModelIndex& Node, int Previous) {
        CategoryTreeCheckNode(categoryTree_, Node, false, Previous);
    };
    categoryTree_->OnDrop = [this](const QModelIndex& Moved, const QModelIndex& Target, TDropMode Mode) {
        CategoryTreeDragDrop(Moved, Target, Mode);
    };
    // Expanding or collapsing a category node is stored through the host, except while building_
    // is set, so a rebuild's expansions are not written back.
    auto expanded = [this](const QModelIndex& Index, bool Expanded) {
        if (building_)
            return;
        if (const TCategoryNodeData* d = categoryModel_->NodeData(Index); d && d->Kind == nkCategory)
            host_.SetCategoryExpanded(d->TagID, Expanded);
    };
    connect(categoryTree_, &QTreeView::expanded, this, [expanded](const QModelIndex& I) { expanded(I, true); });
    connect(categoryTree_, &QTreeView::collapsed, this, [expanded](const QModelIndex& I) { expanded(I, false); });
}

TCategoryPanel::~TCategoryPanel() = default;

// Node actions are registered only while Config holds none. The tree applies the configuration
// even when loading failed, and the load's result is returned.
bool TCategoryPanel::LoadConfiguration(const QString& FileName, QString* Error)
{
    if (Config.NodeActions.empty())
        RegisterNodeActions(Config, *this);
    const bool ok = LoadTreeConfiguration(Config, FileName, Error);
    categoryTree_->ApplyConfiguration();
    return ok;
}

// Each call points both models at the host's lists again, so either tree can later be rebuilt
// alone, as moves and renames do for the filter tree.
void TCategoryPanel::InitCategoryTrees()
{
    InitCategoriesTree(categoryTree_);
    InitCategoriesTree(filterTree_);
}

void TCategoryPanel::InitCategoriesTree(TCategoryTreeView* Tree)
{
    TCategoryTreeModel* model = Tree->TreeModel();
    // The host's lists may have been made after the panel (the core comes up later).
    for (TCategoryTreeModel* m : {categoryModel_, filterModel_}) {
        m->Categories = &host_.Categories();
        m->CategoryByID = &host_.CategoryByID();
    }
    // building_ covers the expansions Build asks for, and updates stay off so that the tree paints
    // once at the end.
    building_ = true;
    Tree->setUpdatesEnabled(false);
    std::vector<QModelIndex> expand;
    model->Build(expand);
    for (const QModelIndex& i : expand)
        Tree->setExpanded(i, true);
    Tree->setUpdatesEnabled(true);
    building_ = false;
}

// The model's check values are 2 for checked, 4 for mixed and 0 for unchecked. A category missing
// from Checks is shown unchecked, and only nodes whose state differs are set.
void TCategoryPanel::ShowSelectionChecks(const std::unordered_map<int, TCategoryCheck>& Checks)
{
    for (const QModelIndex& node : categoryModel_->AllNodes()) {
        const TCategoryNodeData* d = categoryModel_->NodeData(node);
        if (!d || d->Kind != nkCategory)
            continue;
        auto it = Checks.find(d->TagID);
        int state = 0;
        if (it != Checks.end())
            state = it->second == TCategoryCheck::Checked ? 2 : it->second == TCategoryCheck::Mixed ? 4 : 0;
        if (categoryModel_->CheckState(node) != state)
            categoryModel_->SetCheckState(node, state);
    }
}

// Reads the new mark from the model and assigns or removes the node's category for the host's
// selection. Previous is the mark before the toggle; when it is negative, the opposite mark is
// assumed, so a node now checked is saved as 0.
void TCategoryPanel::CategoryTreeCheckNode(TCategoryTreeView* Tree, const QModelIndex& Node, bool OnlyThis,
                                           int Previous)
{
    if (Tree != categoryTree_ || !Node.isValid())
        return;
    const TCategoryNodeData* d = categoryModel_->NodeData(Node);
    if (!d || d->Kind != nkCategory)
        return;
    // The low bit is masked off, so 2 and 3 both count as checked, while 4 (mixed) does not.
    const bool checked = (categoryModel_->CheckState(Node) & ~1) == 2;
    // The marks this call changed and what they were, to put back when nothing was stored.
    std::vector<std::pair<QPersistentModelIndex, int>> before{{Node, Previous >= 0 ? Previous : checked ? 0 : 2}};
    // The indexes are persistent, so a node removed in the meantime becomes invalid and is skipped
    // instead of set.
    auto putBack = [&] {
        for (const auto& [node, state] : before)
            if (node.isValid())
                categoryModel_->SetCheckState(node, state);
    };
    // With no selection nothing can be assigned, so the toggle is undone at once.
    if (!host_.HasSelection()) {
        putBack();
        return;
    }
    std::vector<int> tags{d->TagID};
    // The walk does not stop at a checked ancestor. Each unchecked category above the node is
    // checked, and its old mark is recorded in before so that a refusal restores it too.
    if (!OnlyThis && checked) {
        // Unchecked ancestors are checked and assigned too; checked ones are passed over.
        for (QModelIndex p = Node.parent(); p.isValid(); p = p.parent()) {
            const TCategoryNodeData* pd = categoryModel_->NodeData(p);
            if (!pd || pd->Kind != nkCategory || (categoryModel_->CheckState(p) & ~1) == 2)
                continue;
            before.emplace_back(p, categoryModel_->CheckState(p));
            categoryModel_->SetCheckState(p, 2);
            tags.push_back(pd->TagID);
        }
    }
    // A failed assignment stored nothing (the host shows why): the marks show that, also while
    // the box is open.
    bool putBackDone = false;
    // Handed to the host to call on refusal. putBackDone keeps a false return after that call from
    // restoring the marks a second time.
    auto refused = [&] {
        putBack();
        putBackDone = true;
    };
    if (!host_.AssignToSelection(tags, checked, refused) && !putBackDone)
        putBack();
}

// Only the first selected index counts. The result is 0 when nothing is selected or the node is
// not a category.
int TCategoryPanel::SelectedTagID() const
{
    const QModelIndexList sel = categoryTree_->selectionModel()->selectedIndexes();
    if (sel.isEmpty())
        return 0;
    const TCategoryNodeData* d = categoryModel_->NodeData(sel.first());
    return d && d->Kind == nkCategory ? d->TagID : 0;
}

bool TCategoryPanel::HasSelectedNode() const { return !categoryTree_->selectionModel()->selectedIndexes().isEmpty(); }

// Writes the place of every category node: its TagID, its parent's TagID (or -1 when the parent is
// the root or not a category) and its row. A category at row 2 under category 5 gives {TagID, 5,
// 2}.
bool TCategoryPanel::SaveCategoryTreeOrder()
{
    std::vector<TCategoryPlace> places;
    for (const QModelIndex& node : categoryModel_->AllNodes()) {
        const TCategoryNodeData* d = categoryModel_->NodeData(node);
        if (!d || d->Kind != nkCategory)
            continue;
        const TCategoryNodeData* parent = categoryModel_->NodeData(node.parent());
        places.push_back({d->TagID, parent && parent->Kind == nkCategory ? parent->TagID : -1, node.row()});
    }
    return host_.SaveCategoryPlaces(places);
}

// With nothing selected, the root's children are sorted; otherwise the first selected node's
// children are. The new order is then saved, and the result of that save is returned.
bool TCategoryPanel::SortCategories()
{
    const QModelIndexList sel = categoryTree_->selectionModel()->selectedIndexes();
    if (sel.isEmpty())
        categoryModel_->SortChildren(QModelIndex(), true);
    else
        categoryModel_->SortChildren(sel.first(), false);
    return SaveCategoryTreeOrder();
}

// Turns the filter tree's fixed nodes into include and exclude bit sets through FilterBit, with
// state 2 meaning include and 4 meaning exclude. Category nodes are collected by TagID.
TCategorySearchMarks TCategoryPanel::CollectSearchMarks() const
{
    TCategorySearchMarks marks;
    auto collect = [&](int Kind) {
        const QModelIndex node = filterModel_->IndexOfKind(uint8_t(Kind));
        const TCategoryNodeData* d = filterModel_->NodeData(node);
        if (!d)
            return;
        if (d->State == 2)
            marks.IncludeSet |= FilterBit(Kind);
        else if (d->State == 4)
            marks.ExcludeSet |= FilterBit(Kind);
    };
    collect(fnRating);
    collect(fnColor);
    collect(fnCategory);
    // An excluded root asks for images without any of its values; its values do not count then.
    if (!HasFilterBit(marks.ExcludeSet, fnRating))
        for (int k = fnRating1; k <= fnRating5; ++k)
            collect(k);
    if (!HasFilterBit(marks.ExcludeSet, fnColor))
        for (int k = fnColor1; k <= fnColor5; ++k)
            collect(k);
    collect(fnAnimated);
    collect(fnWrongExtension);
    // Category nodes count only when the category root is not excluded and the host has
    // categories. Nodes for which CategoryOf yields nothing are skipped, and the low bit is
    // masked, so 3 includes and 5 excludes as well.
    if (!HasFilterBit(marks.ExcludeSet, fnCategory) && !host_.Categories().empty()) {
        for (const QModelIndex& node : filterModel_->AllNodes()) {
            const TCategoryNodeData* d = filterModel_->NodeData(node);
            if (!d || d->Kind != nkCategory || !filterModel_->CategoryOf(node))
                continue;
            const int state = filterModel_->CheckState(node) & ~1;
            if (state == 2)
                marks.Include.push_back(d->TagID);
            else if (state == 4)
                marks.Exclude.push_back(d->TagID);
        }
    }
    return marks;
}

void TCategoryPanel::ClearSearchMarks()
{
    // Updates are paused while the marks are cleared, so that the tree paints once afterwards.
    filterTree_->setUpdatesEnabled(false);
    filterModel_->ClearChecks();
    filterTree_->setUpdatesEnabled(true);
}

// Makes Node the current index and the only selected one.
void TCategoryPanel::SelectNode(TCategoryTreeView* Tree, const QModelIndex& Node)
{
    Tree->setCurrentIndex(Node);
    Tree->selectionModel()->select(Node, QItemSelectionModel::ClearAndSelect);
}

void TCategoryPanel::CheckNode(TCategoryTreeView* Tree, const QModelIndex& Node, THitPosition Position,
                               TMouseButton Button, bool OnlyThis)
{
    // With no selection the mark is not flipped at all, unlike the tree's own toggle, which
    // CategoryTreeCheckNode undoes.
    if (!host_.HasSelection())
        return;
    // A left click on the check box (or Space) was toggled by the tree itself, and its check
    // event has assigned the mark already: a second assignment would store nothing more, and
    // tell a failure twice.
    if (Position == hiOnItemCheckbox && Button == TMouseButton::Left)
        return;
    const QModelIndex node(Node);
    // The mark is read before the toggle so that CategoryTreeCheckNode can restore it. For an
    // invalid node it is -1.
    const int previous = node.isValid() ? Tree->TreeModel()->CheckState(node) : -1;
    Tree->ToggleNodeCheck(node);
    CategoryTreeCheckNode(Tree, node, OnlyThis, previous);
}

// Toggles Node unless the tree already did. AndChildren then expands each direct child that is not
// yet expanded; children are never collapsed, and grandchildren are left as they are.
void TCategoryPanel::ToggleNode(TCategoryTreeView* Tree, const QModelIndex& Node, THitPosition Position,
                                TMouseButton Button, bool AndChildren)
{
    // A left click on the expand button was toggled by the tree itself.
    if (!(Position == hiOnItemButton && Button == TMouseButton::Left))
        Tree->setExpanded(Node, !Tree->isExpanded(Node));
    if (AndChildren) {
        const int n = Tree->model()->rowCount(Node);
        for (int r = 0; r < n; ++r) {
            const QModelIndex child = Tree->model()->index(r, 0, Node);
            if (!Tree->isExpanded(child))
                Tree->setExpanded(child, true);
        }
    }
}

void TCategoryPanel::NodeProperties() { host_.CategoryProperties(); }

// Above inserts Moved at Target's row under Target's parent, Below inserts it one row later, and
// OnNode makes it Target's last child. Nowhere, or a move refused by MoveNode, changes nothing.
void TCategoryPanel::CategoryTreeDragDrop(const QModelIndex& Moved, const QModelIndex& Target, TDropMode Mode)
{
    // Held as a persistent index so that it still points at the moved node after MoveNode has
    // shifted rows.
    const QPersistentModelIndex moved(Moved);
    bool ok = false;
    switch (Mode) {
    case TDropMode::Above:
        ok = categoryModel_->MoveNode(Moved, Target.parent(), Target.row());
        break;
    case TDropMode::OnNode:
        ok = categoryModel_->MoveNode(Moved, Target, categoryModel_->rowCount(Target));
        break;
    case TDropMode::Below:
        ok = categoryModel_->MoveNode(Moved, Target.parent(), Target.row() + 1);
        break;
    case TDropMode::Nowhere:
        break;
    }
    if (!ok)
        return;
    // Every changed place is written, the moved category's new parent among them.
    SaveCategoryTreeOrder();
    // After a drop onto a node, the moved category's new parent is expanded so that the category
    // stays visible.
    if (moved.isValid() && Mode == TDropMode::OnNode)
        categoryTree_->setExpanded(moved.parent(), true);
    // The filter tree has its own model, so it is rebuilt from the host's lists to show the new
    // structure.
    InitCategoriesTree(filterTree_);
}

void TCategoryPanel::NewText(int TagID, const QString& Text)
{
    // Only a rename the host accepted rebuilds the filter tree.
    if (host_.RenameCategory(TagID, Text))
        InitCategoriesTree(filterTree_);
}
