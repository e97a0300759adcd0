// TViewFilters: which of the view's items are visible: the name filter, a window's own test
// (show only the marked items) and every item shown again. Hidden items stay in AllItems() and
// keep their places; the selection loses the ones the name filter hides, and the focus never
// rests on a hidden one. Owned by the core (TVireldo::Filters()); GUI thread only. Each command
// repaints and raises OnListChanged.
#pragma once
#include <cstddef>
#include <functional>

class QString;
class TImageItem;
class TVireldo;

class TViewFilters {
public:
    explicit TViewFilters(TVireldo& Core) : core_(Core) {}
    TViewFilters(const TViewFilters&) = delete;
    TViewFilters& operator=(const TViewFilters&) = delete;

    // Shows the items whose name matches Text (TImageItem::MatchNameFilter), all for an empty
    // one, sorted by the current mode; the grid scrolls to the top.
    void ApplyNameFilter(const QString& Text);
    // Keeps in the view only the visible items Marked accepts (the others stay in AllItems), and
    // keeps the grid's top row within the shorter list.
    void ShowOnlyWhere(const std::function<bool(const TImageItem&)>& Marked);
    // Every item of AllItems visible again (undoes ShowOnlyWhere and the name filter), in the
    // order of the current sort mode; the selection and the focus stay.
    void ShowAllItems();
    // Some items a filter can show are not visible.
    [[nodiscard]] bool IsFiltered() const;
    // The items of AllItems a filter can show: all but a script's fetched ones.
    [[nodiscard]] size_t ViewableCount() const;

private:
    TVireldo& core_;
};
