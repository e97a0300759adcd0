// TViewFilters: the name filter, showing only the marked items, and every item shown again.
#include "vdViewFilters.h"
#include "vdCoreParts.h"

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
        c.parts_->visibleItems_.clear();
        for (const auto& item : c.parts_->allItems_) {
            if (item->OutOfView)
                continue;
            if (Text.isEmpty())
                item->MatchesNameFilter = true;
            if (Text.isEmpty() || item->MatchNameFilter(Text))
                c.parts_->visibleItems_.push_back(item.get());
        }
        // Selected items that are filtered out leave the selection.
        c.parts_->selection_.Deselect([](const TImageItem& s) { return !s.MatchesNameFilter; });
        c.parts_->grid_.SetTopRow(0);
        c.SetLoadState(lsIdle);
        c.parts_->sorting_->Sort();
        c.SetLoadState(lsBusy);
        if (c.parts_->selection_.Focused()) {
            auto it = std::find(c.parts_->visibleItems_.begin(), c.parts_->visibleItems_.end(),
                                c.parts_->selection_.Focused());
            c.parts_->selection_.SelectIndex(
                it == c.parts_->visibleItems_.end() ? -1 : int(it - c.parts_->visibleItems_.begin()), true, false);
        }
        c.parts_->grid_.Redraw();
        if (c.parts_->events_.OnListChanged)
            c.parts_->events_.OnListChanged();
    }
    c.parts_->folderLoad_->RunPending();
}

void TViewFilters::ShowOnlyWhere(const std::function<bool(const TImageItem&)>& Marked)
{
    TVireldo& c = core_;
    const TCheckOnReturn checkOnReturn{c};
    if (c.parts_->visibleItems_.empty())
        return;
    std::erase_if(c.parts_->visibleItems_, [&](const TImageItem* item) { return !Marked(*item); });
    // The selection stays as it was, but the focus cannot rest on a picture the grid no longer
    // shows: keys and the viewer would start from a cell that is not there.
    if (c.parts_->selection_.Focused() && !Marked(*c.parts_->selection_.Focused()))
        c.parts_->selection_.DropFocus();
    c.ViewItems().RenumberItems();
    // A shorter list must not leave the grid scrolled past its end.
    c.parts_->grid_.KeepTopRowInList();
    c.parts_->grid_.Redraw();
    if (c.parts_->events_.OnListChanged)
        c.parts_->events_.OnListChanged();
}

void TViewFilters::ShowAllItems()
{
    TVireldo& c = core_;
    const TCheckOnReturn checkOnReturn{c};
    if (c.parts_->allItems_.empty())
        return;
    c.parts_->visibleItems_.clear();
    c.parts_->visibleItems_.reserve(c.parts_->allItems_.size());
    for (const auto& item : c.parts_->allItems_) {
        if (item->OutOfView)
            continue;
        item->MatchesNameFilter = true;
        c.parts_->visibleItems_.push_back(item.get());
    }
    // AllItems keeps the order of the load: the returning items take their places by the sort
    // mode the menu shows, not the load order.
    if (!c.Busy() && IsValidSortMode(c.parts_->sorting_->SortMode())) {
        c.parts_->sorting_->Sort();
    } else {
        c.ViewItems().RenumberItems();
        c.parts_->sorting_->BuildSortGroups();
        c.parts_->grid_.Redraw();
    }
    if (c.parts_->events_.OnListChanged)
        c.parts_->events_.OnListChanged();
}

bool TViewFilters::IsFiltered() const { return core_.parts_->visibleItems_.size() < ViewableCount(); }

size_t TViewFilters::ViewableCount() const
{
    const auto& all = core_.parts_->allItems_;
    // Counted only when some item is not shown: a view with none hidden is the common case.
    if (core_.parts_->visibleItems_.size() >= all.size())
        return all.size();
    return size_t(std::count_if(all.begin(), all.end(), [](const auto& item) { return !item->OutOfView; }));
}
