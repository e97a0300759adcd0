// TViewFilters: the name filter, showing only the marked items, and every item shown again.
#include "vdViewFilters.h"

#include "vdFolderLoad.h"
#include "vdViewSort.h"
#include "vdVireldo.h"

#include <algorithm>

namespace {

// Puts the load state back when a step ends, also by an exception.
class TLoadStateGuard {
public:
    TLoadStateGuard(TVireldo& Core, int Final) : core_(Core), final_(Final) {}
    ~TLoadStateGuard()
    {
        if (core_.LoadState() != final_)
            core_.SetLoadState(final_);
    }
    TLoadStateGuard(const TLoadStateGuard&) = delete;
    TLoadStateGuard& operator=(const TLoadStateGuard&) = delete;

private:
    TVireldo& core_;
    int final_;
};

} // namespace

void TViewFilters::ApplyNameFilter(const QString& Text)
{
    TVireldo& c = core_;
    const TCheckOnReturn checkOnReturn{c};
    {
        TLoadStateGuard guard(c, lsIdle);
        c.SetLoadState(lsBusy);
        c.visibleItems_.clear();
        for (const auto& item : c.allItems_) {
            if (Text.isEmpty())
                item->MatchesNameFilter = true;
            if (Text.isEmpty() || item->MatchNameFilter(Text))
                c.visibleItems_.push_back(item.get());
        }
        // Selected items that are filtered out leave the selection.
        c.selection_.Deselect([](const TImageItem& s) { return !s.MatchesNameFilter; });
        c.grid_.SetTopRow(0);
        c.SetLoadState(lsIdle);
        c.sorting_->Sort();
        c.SetLoadState(lsBusy);
        if (c.selection_.Focused()) {
            auto it = std::find(c.visibleItems_.begin(), c.visibleItems_.end(), c.selection_.Focused());
            c.selection_.SelectIndex(it == c.visibleItems_.end() ? -1 : int(it - c.visibleItems_.begin()), true, false);
        }
        c.grid_.Redraw();
        if (c.events_.OnListChanged)
            c.events_.OnListChanged();
    }
    c.folderLoad_->RunPending();
}

void TViewFilters::ShowOnlyWhere(const std::function<bool(const TImageItem&)>& Marked)
{
    TVireldo& c = core_;
    const TCheckOnReturn checkOnReturn{c};
    if (c.visibleItems_.empty())
        return;
    std::erase_if(c.visibleItems_, [&](const TImageItem* item) { return !Marked(*item); });
    // The selection stays as it was, but the focus cannot rest on a picture the grid no longer
    // shows: keys and the viewer would start from a cell that is not there.
    if (c.selection_.Focused() && !Marked(*c.selection_.Focused()))
        c.selection_.DropFocus();
    c.ViewItems().RenumberItems();
    // A shorter list must not leave the grid scrolled past its end.
    c.grid_.KeepTopRowInList();
    c.grid_.Redraw();
    if (c.events_.OnListChanged)
        c.events_.OnListChanged();
}

void TViewFilters::ShowAllItems()
{
    TVireldo& c = core_;
    const TCheckOnReturn checkOnReturn{c};
    if (c.allItems_.empty())
        return;
    c.visibleItems_.clear();
    c.visibleItems_.reserve(c.allItems_.size());
    for (const auto& item : c.allItems_) {
        item->MatchesNameFilter = true;
        c.visibleItems_.push_back(item.get());
    }
    // AllItems keeps the order of the load: the returning items take their places by the sort
    // mode the menu shows, not the load order.
    if (!c.Busy() && IsValidSortMode(c.sorting_->SortMode())) {
        c.sorting_->Sort();
    } else {
        c.ViewItems().RenumberItems();
        c.sorting_->BuildSortGroups();
        c.grid_.Redraw();
    }
    if (c.events_.OnListChanged)
        c.events_.OnListChanged();
}

bool TViewFilters::IsFiltered() const { return core_.visibleItems_.size() < core_.allItems_.size(); }
