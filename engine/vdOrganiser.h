// TOrganiser: the organiser's commands over the core's view and catalogue (find similar, newest
// and oldest images, stored hashes, cleared categories, the category tree's changes, the visible
// order saved as a custom order). Owned by the core (TVireldo::Organiser()); GUI thread only.
// Each is one command; a failure comes back as a TError and leaves the view and the catalogue as
// they were.
#pragma once
#include "vdError.h"

#include <vector>

class QString;
class TVireldo;
struct TCategoryPlace;

class TOrganiser {
public:
    explicit TOrganiser(TVireldo& Core) : core_(Core) {}
    TOrganiser(const TOrganiser&) = delete;
    TOrganiser& operator=(const TOrganiser&) = delete;

    // The view becomes the catalogued images named like the focused one (its name stem) or whose
    // hash differs from its in fewer than Tolerance bits, most similar first (SortKey holds the
    // percentage). Nothing while busy or without a focused item.
    [[nodiscard]] TStatus FindSimilar(int Tolerance);
    // The view becomes the Amount newest (Oldest: oldest) images of the catalogue by ImageID or
    // by modification date, sorted newest (oldest) first.
    [[nodiscard]] TStatus ShowNewestImages(bool ByID, bool Oldest, int Amount);
    // Stores the hash of every visible item's thumbnail again (read from the store when needed).
    [[nodiscard]] TStatus RebuildHashes();
    // Removes every category of the selected items; the usage counts stay as they were.
    [[nodiscard]] TStatus ClearSelectionCategories();
    // The usage count of every category, from the catalogue (start-up).
    [[nodiscard]] TStatus CountCategoryUsage();
    // A new category (Label made unique among its siblings); its TagID.
    [[nodiscard]] TResult<int> NewCategory(const QString& Label, int ParentID);
    // Renames a category; an empty or unchanged label is ignored.
    [[nodiscard]] TStatus RenameCategory(int TagID, const QString& Label);
    [[nodiscard]] TResult<bool> CategoryHasChildren(int TagID);
    // Deletes a category (WithChildren: its subtree; else its children move to the top level);
    // every item forgets it.
    [[nodiscard]] TStatus DeleteCategory(int TagID, bool WithChildren);
    // Keeps the expanded state of a category's tree node (written at shut-down).
    void SetCategoryExpanded(int TagID, bool Expanded);
    // Stores the parents and positions the category tree shows.
    [[nodiscard]] TStatus SaveCategoryPlaces(const std::vector<TCategoryPlace>& Places);
    // Writes the visible order into "fssort.ini" (XnView False) or ".XnViewSort"; with SetMode the
    // sort mode becomes that custom order's, so that later drag reorders save to it (the view is
    // not sorted again and the folder's stored mode is left alone).
    [[nodiscard]] TStatus SaveOrder(bool XnView, bool SetMode);

private:
    TVireldo& core_;
};
