/*
 * Keeps the nodes of one category tree as TNode objects under a private root, each owning its
 * children through unique_ptr; every model index carries a raw TNode pointer as its internal
 * pointer, and a node finds its row by searching its parent's list. Build replaces all nodes
 * inside a model reset, and every later lookup resolves a node's category through CategoryByID by
 * TagID. Marks live in both Check and Data.State and change only through SetCheckState or
 * ClearChecks, never through setData. MoveNode and SortChildren keep the views' indexes in step
 * through Qt's move and layout signals, and edited text goes out through OnNewText.
 */
#include "CategoryTreeModel.h"

#include "vdCategorySearch.h"

#include <QMimeData>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

// mimeData writes the dragged TagIDs under this type, and the view accepts only drags that carry
// it.
const char* const TCategoryTreeModel::CategoryMime = "application/x-vireldo-category";

namespace {

// ParentKind must name a kind listed earlier in FixedNodes, because Build looks it up with
// unordered_map::at, which throws std::out_of_range for a kind not yet added.
struct TFixedNode {
    uint8_t Kind;
    const char* Caption;
    int ParentKind; // 0: top level
};
// The fixed nodes of the search tree, in tree order.
constexpr TFixedNode FixedNodes[] = {
    {fnFlags, "Flags", 0},
    {fnAnimated, "Animated", fnFlags},
    {fnWrongExtension, "Wrong Extension", fnFlags},
    {fnRating, "Rating", 0},
    {fnRating1, "Poor", fnRating},
    {fnRating1 + 1, "Fair", fnRating},
    {fnRating1 + 2, "Average", fnRating},
    {fnRating1 + 3, "Good", fnRating},
    {fnRating5, "Excellent", fnRating},
    {fnColor, "Color", 0},
    {fnColor1, "Color 1", fnColor},
    {fnColor1 + 1, "Color 2", fnColor},
    {fnColor1 + 2, "Color 3", fnColor},
    {fnColor1 + 3, "Color 4", fnColor},
    {fnColor5, "Color 5", fnColor},
    {fnCategory, "Category", 0},
};

// Bit 0 is masked off, so 3 reads as checked and 5 as mixed; every other value shows unchecked.
// Example: 3 & ~1 = 2, giving Qt::Checked.
Qt::CheckState ToQt(int State)
{
    switch (State & ~1) {
    case 2:
        return Qt::Checked;
    case 4:
        return Qt::PartiallyChecked;
    default:
        return Qt::Unchecked;
    }
}

} // namespace

// Linear search of the parent's children. The root, which has no parent, gives 0, and so does a
// node its parent does not list.
int TCategoryTreeModel::TNode::Row() const
{
    if (!Parent)
        return 0;
    const auto& c = Parent->Children;
    for (size_t i = 0; i < c.size(); ++i)
        if (c[i].get() == this)
            return int(i);
    return 0;
}

TCategoryTreeModel::TCategoryTreeModel(bool IsFilter, QObject* Parent) : QAbstractItemModel(Parent), Filter(IsFilter) {}

TCategoryTreeModel::~TCategoryTreeModel() = default;

// Only valid indexes made by this model are trusted; an index from any other model gives nullptr
// rather than a foreign pointer.
TCategoryTreeModel::TNode* TCategoryTreeModel::NodeOf(const QModelIndex& Index) const
{
    if (!Index.isValid() || Index.model() != this)
        return nullptr;
    return static_cast<TNode*>(Index.internalPointer());
}

// The root maps to the invalid index, which is Qt's parent for top-level rows.
QModelIndex TCategoryTreeModel::IndexOf(const TNode* Node) const
{
    if (!Node || Node == &root_)
        return {};
    return createIndex(Node->Row(), 0, const_cast<TNode*>(Node));
}

// The parent takes ownership. The returned pointer stays valid after later push_backs, because
// only the unique_ptr moves when the vector grows, not the node.
TCategoryTreeModel::TNode* TCategoryTreeModel::AddNode(TNode* Parent, const TCategoryNodeData& Data, bool CheckBox,
                                                       bool ThreeState)
{
    auto node = std::make_unique<TNode>();
    node->Data = Data;
    node->Parent = Parent;
    node->CheckBox = CheckBox;
    node->ThreeState = ThreeState;
    Parent->Children.push_back(std::move(node));
    return Parent->Children.back().get();
}

void TCategoryTreeModel::Build(std::vector<QModelIndex>& Expand)
{
    // Cleared first, so the caller gets only this build's nodes.
    Expand.clear();
    beginResetModel();
    // Freeing the nodes inside the reset ensures views have dropped their old indexes, whose
    // internal pointers would otherwise dangle.
    root_.Children.clear();

    TNode* categoryParent = &root_;
    std::vector<TNode*> expandNodes;
    if (Filter) {
        std::unordered_map<int, TNode*> fixed;
        for (const TFixedNode& f : FixedNodes) {
            TNode* parent = f.ParentKind == 0 ? &root_ : fixed.at(f.ParentKind);
            TCategoryNodeData d;
            d.Kind = f.Kind;
            d.Caption = QString::fromLatin1(f.Caption);
            // Nodes of kind nkNone and the "Flags" group get no check box; every other fixed node
            // gets a three-state box.
            const bool box = f.Kind != nkNone && f.Kind != fnFlags;
            fixed[f.Kind] = AddNode(parent, d, box, box);
        }
        // In the search tree, categories hang under the "Category" node; in the category tree they
        // sit at the top level.
        categoryParent = fixed.at(fnCategory);
    }

    if (Categories) {
        // Children of each parent, in list order.
        std::unordered_map<int, std::vector<const TCategory*>> children;
        children.reserve(Categories->size());
        // Grouping by ParentID keeps the list order within each parent.
        for (const auto& c : *Categories)
            children[c->ParentID].push_back(c.get());
        // Each TagID gets at most one node, so a duplicate entry in the list cannot add it twice.
        // A parent chain that never reaches -1 is never walked at all.
        std::unordered_set<int> inTree;
        inTree.reserve(Categories->size());
        struct TPending {
            TNode* Node;
            int TagID;
        };
        std::vector<TPending> stack;
        auto addChildren = [&](TNode* node, int tagID) {
            auto it = children.find(tagID);
            if (it == children.end())
                return;
            for (const TCategory* c : it->second) {
                if (!inTree.insert(c->TagID).second)
                    continue;
                TCategoryNodeData d;
                d.TagID = c->TagID;
                d.Kind = nkCategory;
                d.Header = c->IsRoot;
                // Categories below the top level get a three-state box; top-level ones, added
                // further down, get a two-state box.
                TNode* child = AddNode(node, d, true, true);
                stack.push_back({child, c->TagID});
            }
        };
        // Top-level categories first, then each one's subtree.
        auto top = children.find(-1);
        if (top != children.end()) {
            for (const TCategory* c : top->second) {
                if (!inTree.insert(c->TagID).second)
                    continue;
                TCategoryNodeData d;
                d.TagID = c->TagID;
                d.Kind = nkCategory;
                d.Header = true;
                TNode* node = AddNode(categoryParent, d, true, false);
                stack.push_back({node, c->TagID});
                while (!stack.empty()) {
                    const TPending p = stack.back();
                    stack.pop_back();
                    // Each child list is complete when made, so the order the stack takes
                    // subtrees in does not change the tree.
                    addChildren(p.Node, p.TagID);
                }
            }
        }
        // Nodes with children whose category is stored expanded.
        std::vector<TNode*> walk{categoryParent};
        while (!walk.empty()) {
            TNode* n = walk.back();
            walk.pop_back();
            for (auto& c : n->Children) {
                if (c->Data.Kind == nkCategory && !c->Children.empty() && CategoryByID) {
                    auto it = CategoryByID->find(c->Data.TagID);
                    if (it != CategoryByID->end() && (it->second->Flags & 1) != 0)
                        expandNodes.push_back(c.get());
                }
                walk.push_back(c.get());
            }
        }
    }
    // The indexes for Expand are made only after the reset ends, so they belong to the new tree.
    endResetModel();
    // The search tree always opens its "Category" node, whatever its flags say.
    if (Filter)
        Expand.push_back(IndexOf(categoryParent));
    for (TNode* n : expandNodes)
        Expand.push_back(IndexOf(n));
}

// The pointer points into the node and stays usable until the next Build frees it.
TCategoryNodeData* TCategoryTreeModel::NodeData(const QModelIndex& Index) const
{
    TNode* n = NodeOf(Index);
    return n ? &n->Data : nullptr;
}

// Null for fixed nodes, for a TagID missing from CategoryByID, and while CategoryByID is unset.
const TCategory* TCategoryTreeModel::CategoryOf(const QModelIndex& Index) const
{
    const TNode* n = NodeOf(Index);
    if (!n || n->Data.Kind != nkCategory || !CategoryByID)
        return nullptr;
    auto it = CategoryByID->find(n->Data.TagID);
    return it == CategoryByID->end() ? nullptr : it->second;
}

// Depth-first search that returns the first match, or an invalid index. Fixed nodes never match,
// even for TagID 0, because their Kind differs.
QModelIndex TCategoryTreeModel::IndexOfTag(int TagID) const
{
    std::vector<const TNode*> walk{&root_};
    while (!walk.empty()) {
        const TNode* n = walk.back();
        walk.pop_back();
        for (const auto& c : n->Children) {
            if (c->Data.Kind == nkCategory && c->Data.TagID == TagID)
                return IndexOf(c.get());
            walk.push_back(c.get());
        }
    }
    return {};
}

// Matches any kind, so nkCategory returns the first category node the search meets.
QModelIndex TCategoryTreeModel::IndexOfKind(uint8_t Kind) const
{
    std::vector<const TNode*> walk{&root_};
    while (!walk.empty()) {
        const TNode* n = walk.back();
        walk.pop_back();
        for (const auto& c : n->Children) {
            if (c->Data.Kind == Kind)
                return IndexOf(c.get());
            walk.push_back(c.get());
        }
    }
    return {};
}

bool TCategoryTreeModel::HasCheckBox(const QModelIndex& Index) const
{
    const TNode* n = NodeOf(Index);
    return n && n->CheckBox;
}

bool TCategoryTreeModel::IsThreeState(const QModelIndex& Index) const
{
    const TNode* n = NodeOf(Index);
    return n && n->ThreeState;
}

// The raw mark. Callers mask bit 0 themselves.
int TCategoryTreeModel::CheckState(const QModelIndex& Index) const
{
    const TNode* n = NodeOf(Index);
    return n ? n->Check : 0;
}

// FontRole is signalled along with the mark because the delegate draws marked labels in bold.
// OnChecked is not called.
void TCategoryTreeModel::SetCheckState(const QModelIndex& Index, int State)
{
    TNode* n = NodeOf(Index);
    if (!n)
        return;
    n->Check = State;
    n->Data.State = State;
    emit dataChanged(Index, Index, {Qt::CheckStateRole, Qt::FontRole});
}

// Only nodes that had a mark are signalled, so an unmarked tree repaints nothing.
void TCategoryTreeModel::ClearChecks()
{
    std::vector<TNode*> walk{&root_};
    while (!walk.empty()) {
        TNode* n = walk.back();
        walk.pop_back();
        for (auto& c : n->Children) {
            const bool marked = c->Check != 0 || c->Data.State != 0;
            c->Check = 0;
            c->Data.State = 0;
            if (marked) {
                const QModelIndex i = IndexOf(c.get());
                emit dataChanged(i, i, {Qt::CheckStateRole, Qt::FontRole});
            }
            walk.push_back(c.get());
        }
    }
}

// The search tree adds the usage count: a label of "Trees" with 12 uses shows "Trees (12)". A
// category node whose TagID is unknown falls back to Caption, which Build leaves empty for
// category nodes.
QString TCategoryTreeModel::NodeText(const QModelIndex& Index) const
{
    const TNode* n = NodeOf(Index);
    if (!n)
        return QStringLiteral("<ERROR>");
    if (n->Data.Kind == nkCategory) {
        if (const TCategory* c = CategoryOf(Index))
            return Filter ? c->Label + QStringLiteral(" (%1)").arg(c->UsageCount) : c->Label;
    }
    return n->Data.Caption;
}

// Walks up from Node through its parents; an invalid Ancestor gives false.
bool TCategoryTreeModel::IsSelfOrDescendant(const QModelIndex& Node, const QModelIndex& Ancestor) const
{
    const TNode* a = NodeOf(Ancestor);
    if (!a)
        return false;
    for (const TNode* n = NodeOf(Node); n; n = n->Parent)
        if (n == a)
            return true;
    return false;
}

// Children are pushed in reverse so they pop in tree order, which gives a preorder walk. The root
// itself is not listed.
std::vector<QModelIndex> TCategoryTreeModel::AllNodes() const
{
    std::vector<QModelIndex> out;
    std::vector<const TNode*> walk;
    for (auto it = root_.Children.rbegin(); it != root_.Children.rend(); ++it)
        walk.push_back(it->get());
    while (!walk.empty()) {
        const TNode* n = walk.back();
        walk.pop_back();
        out.push_back(IndexOf(n));
        for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it)
            walk.push_back(it->get());
    }
    return out;
}

bool TCategoryTreeModel::MoveNode(const QModelIndex& Node, const QModelIndex& NewParent, int Row)
{
    TNode* n = NodeOf(Node);
    TNode* p = NewParent.isValid() ? NodeOf(NewParent) : &root_;
    if (!n || !p)
        return false;
    // Never below itself: the subtree would leave the tree.
    for (const TNode* a = p; a; a = a->Parent)
        if (a == n)
            return false;
    TNode* oldParent = n->Parent;
    const int oldRow = n->Row();
    // An out-of-range Row means the first or last position.
    Row = std::clamp(Row, 0, int(p->Children.size()));
    // Inserting right after itself is no move. Example: a node at row 2 sent to row 3 would land
    // back at row 2 once it is taken out.
    if (oldParent == p && (Row == oldRow || Row == oldRow + 1))
        return true; // already there
    // Qt refuses moves it finds invalid, and the model is left unchanged then.
    if (!beginMoveRows(IndexOf(oldParent), oldRow, oldRow, IndexOf(p), Row))
        return false;
    std::unique_ptr<TNode> owned = std::move(oldParent->Children[size_t(oldRow)]);
    oldParent->Children.erase(oldParent->Children.begin() + oldRow);
    // Erasing the node first shifts later siblings down by one. Example: oldRow 1 and Row 4 in the
    // same parent insert at index 3, before the node that was at row 4.
    if (oldParent == p && Row > oldRow)
        --Row;
    owned->Parent = p;
    p->Children.insert(p->Children.begin() + Row, std::move(owned));
    endMoveRows();
    return true;
}

// Categories are ordered by label, ignoring case; a TagID missing from CategoryByID sorts with an
// empty label. stable_sort keeps nodes whose labels compare equal in their old order.
void TCategoryTreeModel::SortNode(TNode* Node, bool Recursive)
{
    auto label = [this](const TNode* n) -> QString {
        if (n->Data.Kind != nkCategory || !CategoryByID)
            return {};
        auto it = CategoryByID->find(n->Data.TagID);
        return it == CategoryByID->end() ? QString() : it->second->Label;
    };
    std::stable_sort(Node->Children.begin(), Node->Children.end(), [&](const auto& a, const auto& b) {
        if (a->Data.Kind != nkCategory || b->Data.Kind != nkCategory)
            return false; // nodes without a category compare equal
        return label(a.get()).compare(label(b.get()), Qt::CaseInsensitive) < 0;
    });
    if (Recursive)
        for (auto& c : Node->Children)
            SortNode(c.get(), true);
}

// The nodes behind each persistent index are remembered before sorting and mapped to their new
// rows afterwards, so the selection, the current node and the hot node follow their nodes.
void TCategoryTreeModel::SortChildren(const QModelIndex& Parent, bool Recursive)
{
    TNode* p = Parent.isValid() ? NodeOf(Parent) : &root_;
    if (!p)
        return;
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    std::vector<TNode*> nodes;
    for (const QModelIndex& i : before)
        nodes.push_back(NodeOf(i));
    SortNode(p, Recursive);
    QModelIndexList after;
    for (TNode* n : nodes)
        after.push_back(IndexOf(n));
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

// Only column 0 exists; a row outside the parent's children gives an invalid index.
QModelIndex TCategoryTreeModel::index(int Row, int Column, const QModelIndex& Parent) const
{
    const TNode* p = Parent.isValid() ? NodeOf(Parent) : &root_;
    if (!p || Column != 0 || Row < 0 || Row >= int(p->Children.size()))
        return {};
    return createIndex(Row, 0, p->Children[size_t(Row)].get());
}

// Top-level nodes have the root as parent, which Qt sees as the invalid index.
QModelIndex TCategoryTreeModel::parent(const QModelIndex& Child) const
{
    const TNode* n = NodeOf(Child);
    if (!n || !n->Parent || n->Parent == &root_)
        return {};
    return IndexOf(n->Parent);
}

int TCategoryTreeModel::rowCount(const QModelIndex& Parent) const
{
    const TNode* p = Parent.isValid() ? NodeOf(Parent) : &root_;
    return p ? int(p->Children.size()) : 0;
}

int TCategoryTreeModel::columnCount(const QModelIndex&) const { return 1; }

// EditRole gives the bare label, without the usage count, so an editor starts from the stored
// name. CheckStateRole is empty for nodes without a box, so no box is offered for them.
QVariant TCategoryTreeModel::data(const QModelIndex& Index, int Role) const
{
    const TNode* n = NodeOf(Index);
    switch (Role) {
    case Qt::DisplayRole:
        return NodeText(Index);
    case Qt::EditRole:
        if (const TCategory* c = CategoryOf(Index))
            return c->Label;
        return n ? n->Data.Caption : QString();
    case Qt::CheckStateRole:
        if (n && n->CheckBox)
            return ToQt(n->Check);
        return {};
    default:
        return {};
    }
}

// The model stores no text, because the label comes from the category; OnNewText must update it,
// and dataChanged then repaints the row. Returns true even when OnNewText is unset.
bool TCategoryTreeModel::setData(const QModelIndex& Index, const QVariant& Value, int Role)
{
    TNode* n = NodeOf(Index);
    if (!n)
        return false;
    if (Role == Qt::EditRole) {
        if (n->Data.Kind != nkCategory)
            return false;
        if (OnNewText)
            OnNewText(n->Data.TagID, Value.toString());
        emit dataChanged(Index, Index);
        return true;
    }
    return false;
}

// The invalid index, meaning the empty area, accepts drops in the category tree. Search tree nodes
// are never editable or draggable. No flag makes a node user-checkable, so marks change only
// through the view.
Qt::ItemFlags TCategoryTreeModel::flags(const QModelIndex& Index) const
{
    const TNode* n = NodeOf(Index);
    if (!n)
        return Filter ? Qt::NoItemFlags : Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!Filter && n->Data.Kind == nkCategory)
        f |= Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    return f;
}

// Drags only move nodes; copying is never offered.
Qt::DropActions TCategoryTreeModel::supportedDropActions() const { return Qt::MoveAction; }

QStringList TCategoryTreeModel::mimeTypes() const { return {QString::fromLatin1(CategoryMime)}; }

// Non-category indexes are skipped. Example: TagIDs 7 and 12 give "7 12 ". By Qt's convention the
// caller owns the returned object.
QMimeData* TCategoryTreeModel::mimeData(const QModelIndexList& Indexes) const
{
    auto* mime = new QMimeData;
    QByteArray ids;
    for (const QModelIndex& i : Indexes)
        if (const TNode* n = NodeOf(i); n && n->Data.Kind == nkCategory)
            ids += QByteArray::number(n->Data.TagID) + ' ';
    mime->setData(QString::fromLatin1(CategoryMime), ids);
    return mime;
}
