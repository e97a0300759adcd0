// TCategoryPanel: the two category trees of the right-hand panel and what they do: the category
// tree ("Categories") shows the selection's categories as marks and assigns or removes a category
// for every selected image when its mark changes, renames in place and rearranges by dragging;
// the category search tree ("Search") holds the fixed filter nodes and the categories with their
// usage counts, and its three-state marks make the category search. The click table comes from
// "CategoryTree.ini". The panel reaches the core only through ICategoryTreeHost. GUI thread only.
#pragma once

#include "CategoryChecks.h"
#include "CategoryTreeView.h"
#include "TreeConfiguration.h"
#include "vdCategoryPlace.h"
#include "vdCategorySearch.h"
#include "vdCategories.h"

#include <QObject>

#include <functional>

#include <unordered_map>
#include <vector>

class TCategoryTreeModel;

// What the trees need of the program; the main window implements it over the core.
class ICategoryTreeHost {
public:
    virtual ~ICategoryTreeHost() = default;
    // The catalogue's categories in list order, and by TagID (owned by the core).
    virtual const TCategoryList& Categories() const = 0;
    virtual const TCategoryDict& CategoryByID() const = 0;
    virtual bool HasSelection() const = 0;
    // Adds (Add) or removes the categories for every selected image. False when it failed (the
    // host has shown why); Refused runs first, before the cause is shown, so that the marks show
    // what is stored while the box is open.
    virtual bool AssignToSelection(const std::vector<int>& TagIDs, bool Add, const std::function<void()>& Refused) = 0;
    // The category's node was expanded or collapsed (kept in its flags).
    virtual void SetCategoryExpanded(int TagID, bool Expanded) = 0;
    // Renames a category (an empty or unchanged label is ignored). False when it failed.
    virtual bool RenameCategory(int TagID, const QString& Label) = 0;
    // Stores the categories' parents and positions. False when it failed.
    virtual bool SaveCategoryPlaces(const std::vector<TCategoryPlace>& Places) = 0;
    // "Category properties" (no effect of its own).
    virtual void CategoryProperties() = 0;
};

// What the search tree's marks ask for.
struct TCategorySearchMarks {
    std::vector<int> Include; // TagIDs of checked category nodes
    std::vector<int> Exclude; // TagIDs of mixed category nodes
    TFilterSet IncludeSet = 0;
    TFilterSet ExcludeSet = 0;
};

class TCategoryPanel : public QObject, public ITreeNodeActions {
public:
    TCategoryPanel(ICategoryTreeHost& Host, QWidget* CategoryParent, QWidget* SearchParent, QObject* Parent = nullptr);
    ~TCategoryPanel() override;

    TTreeConfiguration Config;
    TCategoryTreeView* CategoryTree() const { return categoryTree_; }
    TCategoryTreeView* CategoryFilterTree() const { return filterTree_; }
    TCategoryTreeModel* CategoryModel() const { return categoryModel_; }
    TCategoryTreeModel* FilterModel() const { return filterModel_; }

    // Registers the seven node actions and reads the configuration file into the category tree.
    // False with Error set when a missing file could not be written (the built-in text serves).
    bool LoadConfiguration(const QString& FileName, QString* Error = nullptr);

    // Rebuilds both trees (category tree first), or one of them. A rebuild empties the marks.
    void InitCategoryTrees();
    void InitCategoriesTree(TCategoryTreeView* Tree);

    // Shows the marks of the selection in the category tree (by TagID; absent: unchecked).
    void ShowSelectionChecks(const std::unordered_map<int, TCategoryCheck>& Checks);

    // Assigns the node's category to, or removes it from, every selected image by its mark; with
    // OnlyThis False a checked node also checks and assigns each unchecked ancestor. Previous is
    // the mark the node had before the user changed it (-1: the other one of checked and
    // unchecked); when nothing could be stored the marks go back to what they were.
    void CategoryTreeCheckNode(TCategoryTreeView* Tree, const QModelIndex& Node, bool OnlyThis, int Previous = -1);

    // The TagID of the category tree's selected node (0 when none or not a category).
    [[nodiscard]] int SelectedTagID() const;
    [[nodiscard]] bool HasSelectedNode() const;

    // Sorts the selected node's children (or the whole tree, every level) and stores the positions.
    bool SortCategories();
    // Writes the changed parents and positions of the category tree's nodes.
    bool SaveCategoryTreeOrder();

    // What the search tree's marks ask for (the category search, steps 1-3).
    [[nodiscard]] TCategorySearchMarks CollectSearchMarks() const;
    // Empties every mark of the search tree.
    void ClearSearchMarks();

    // --- ITreeNodeActions
    void SelectNode(TCategoryTreeView* Tree, const QModelIndex& Node) override;
    void CheckNode(TCategoryTreeView* Tree, const QModelIndex& Node, THitPosition Position, TMouseButton Button,
                   bool OnlyThis) override;
    void ToggleNode(TCategoryTreeView* Tree, const QModelIndex& Node, THitPosition Position, TMouseButton Button,
                    bool AndChildren) override;
    void NodeProperties() override;

private:
    void CategoryTreeDragDrop(const QModelIndex& Moved, const QModelIndex& Target, TDropMode Mode);
    void NewText(int TagID, const QString& Text);

    ICategoryTreeHost& host_;
    TCategoryTreeModel* categoryModel_;
    TCategoryTreeModel* filterModel_;
    TCategoryTreeView* categoryTree_;
    TCategoryTreeView* filterTree_;
    bool building_ = false;
};
