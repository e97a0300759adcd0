// TCategoryTreeModel: the nodes of one category tree. The category tree lists the catalogue's
// categories; the category search tree puts the fixed filter nodes (flags, ratings, colour labels)
// in front and the categories, with their usage counts, under its "Category" node. Nodes refer
// to categories by TagID, so a deleted category can never be reached through a stale node.
// Check states are those of the tree: 0 unchecked, 2 checked, 4 mixed. GUI thread only.
#pragma once

#include "vdCategories.h"

#include <QAbstractItemModel>

#include <functional>
#include <memory>
#include <vector>

// Node kinds: 1 a category; the fixed nodes of the search tree carry their filter node ID.
enum : uint8_t { nkNone = 0, nkCategory = 1 };

// What a node holds.
struct TCategoryNodeData {
    int TagID = 0; // the node's category; 0 for the fixed filter nodes
    uint8_t Kind = nkNone;
    int State = 0;       // the check state last stored: 0 unchecked, 2 checked, 4 mixed
    bool Header = false; // drawn with the header colours
    QString Caption;     // text of a fixed filter node
};

class TCategoryTreeModel : public QAbstractItemModel {
public:
    // Filter: the category search tree (fixed nodes, usage counts, three-state cycle).
    explicit TCategoryTreeModel(bool Filter, QObject* Parent = nullptr);
    ~TCategoryTreeModel() override;

    const bool Filter;

    // The categories the tree shows (owned by the core; read only here). Set before Build.
    const TCategoryList* Categories = nullptr;
    const TCategoryDict* CategoryByID = nullptr;

    // A category node's text was edited: (TagID, new text).
    std::function<void(int TagID, const QString& Text)> OnNewText;
    // The user changed a node's mark through the model (a check-box click).
    std::function<void(const QModelIndex& Node)> OnChecked;

    // Rebuilds every node from Categories: the fixed nodes first (search tree), then each top-level
    // category in list order with its children below it. Categories whose parent is missing get
    // no node. The indexes of nodes to show expanded come back in Expand.
    void Build(std::vector<QModelIndex>& Expand);

    // --- Nodes
    [[nodiscard]] TCategoryNodeData* NodeData(const QModelIndex& Index) const;
    [[nodiscard]] const TCategory* CategoryOf(const QModelIndex& Index) const;
    [[nodiscard]] QModelIndex IndexOfTag(int TagID) const;
    [[nodiscard]] QModelIndex IndexOfKind(uint8_t Kind) const;
    // The node's check box: none, two-state or three-state.
    [[nodiscard]] bool HasCheckBox(const QModelIndex& Index) const;
    [[nodiscard]] bool IsThreeState(const QModelIndex& Index) const;
    [[nodiscard]] int CheckState(const QModelIndex& Index) const;
    // Sets the mark and State directly, without the check event.
    void SetCheckState(const QModelIndex& Index, int State);
    // Empties every mark.
    void ClearChecks();
    // The text the tree shows ("<ERROR>" for a node without data).
    [[nodiscard]] QString NodeText(const QModelIndex& Index) const;
    // True when Node is Ancestor or lies below it.
    [[nodiscard]] bool IsSelfOrDescendant(const QModelIndex& Node, const QModelIndex& Ancestor) const;
    // Every node in depth-first order.
    [[nodiscard]] std::vector<QModelIndex> AllNodes() const;
    // Moves Node to position Row among the children of NewParent (an invalid index: top level).
    // False when that would put it below itself.
    bool MoveNode(const QModelIndex& Node, const QModelIndex& NewParent, int Row);
    // Sorts the children of Parent by label ignoring case; Recursive sorts every level below.
    void SortChildren(const QModelIndex& Parent, bool Recursive);

    // --- QAbstractItemModel
    QModelIndex index(int Row, int Column, const QModelIndex& Parent = {}) const override;
    QModelIndex parent(const QModelIndex& Child) const override;
    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& Indexes) const override;

    // The MIME type of a dragged category (its TagID).
    static const char* const CategoryMime;

private:
    struct TNode {
        TCategoryNodeData Data;
        TNode* Parent = nullptr;
        std::vector<std::unique_ptr<TNode>> Children;
        int Check = 0; // the tree's mark
        bool CheckBox = false;
        bool ThreeState = false;
        int Row() const;
    };
    TNode* NodeOf(const QModelIndex& Index) const;
    QModelIndex IndexOf(const TNode* Node) const;
    TNode* AddNode(TNode* Parent, const TCategoryNodeData& Data, bool CheckBox, bool ThreeState);
    void SortNode(TNode* Node, bool Recursive);

    TNode root_;
};
