// TVireldo: the commands the windows (and the scripts) call to change the view: selecting,
// filtering, highlights, hover, scrolling, and letting go of the window's hooks. Each command
// raises the core's own events; no window writes the core's state.
#include "vdVireldo.h"
#include "vdViewSort.h"

#include "vdPreviewLoader.h"
#include "vdThumbResidency.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

void TVireldo::ShowOnlyWhere(const std::function<bool(const TImageItem&)>& Marked)
{
    const TCheckOnReturn checkOnReturn{*this};
    if (visibleItems_.empty())
        return;
    std::erase_if(visibleItems_, [&](const TImageItem* item) { return !Marked(*item); });
    // The selection stays as it was, but the focus cannot rest on a picture the grid no longer
    // shows: keys and the viewer would start from a cell that is not there.
    if (selection_.Focused() && !Marked(*selection_.Focused()))
        selection_.DropFocus();
    RenumberItems();
    // A shorter list must not leave the grid scrolled past its end.
    grid_.KeepTopRowInList();
    grid_.Redraw();
    if (events_.OnListChanged)
        events_.OnListChanged();
}

void TVireldo::ShowAllItems()
{
    const TCheckOnReturn checkOnReturn{*this};
    if (allItems_.empty())
        return;
    visibleItems_.clear();
    visibleItems_.reserve(allItems_.size());
    for (const auto& item : allItems_) {
        item->MatchesNameFilter = true;
        visibleItems_.push_back(item.get());
    }
    // AllItems keeps the order of the load: the returning items take their places by the sort
    // mode the menu shows, not the load order.
    if (!Busy() && IsValidSortMode(sorting_->SortMode())) {
        sorting_->Sort();
    } else {
        RenumberItems();
        sorting_->BuildSortGroups();
        grid_.Redraw();
    }
    if (events_.OnListChanged)
        events_.OnListChanged();
}

void TVireldo::SetHighlight(THighlight Which, bool On)
{
    switch (Which) {
    case THighlight::Animated:
        hlAnimated_ = On;
        break;
    case THighlight::Uncategorized:
        hlUncategorized_ = On;
        break;
    case THighlight::Unrated:
        hlUnrated_ = On;
        break;
    case THighlight::InvalidExt:
        hlInvalidExt_ = On;
        break;
    }
    UpdateHighlights();
}

void TVireldo::SetShowMarkBoxes(bool Show)
{
    grid_.SetShowMarkBoxes(Show);
}

void TVireldo::SetTopRow(int Row)
{
    selection_.ClearHover();
    grid_.SetTopRow(Row);
    grid_.Redraw();
}

void TVireldo::SetColorizeGroups(bool Value)
{
    TCoreSettings::Viewer.ColorizeGroups = Value;
    sorting_->Sort();
}

void TVireldo::ApplySettings(const TCoreSettings& Value)
{
    const TCheckOnReturn checkOnReturn{*this};
    static_cast<TCoreSettings&>(*this) = Value;
    SanitizeSettings();
    if (!initialized_)
        return;
    ClearMemoryCache(true, true);
    grid_.Redraw();
}

void TVireldo::DetachWindow()
{
    events_.ClearWindowEvents();
    grid_.DropPane();
    events_.OnPreviewLoad = nullptr;
    events_.OnHandCursor = nullptr;
    events_.OnBusy = nullptr;
    OnError = nullptr;
    OnQuestion = nullptr;
    // The GIF player draws into the preview's bitmap: it stops before the target goes.
    preview_->FreeGif();
    preview_->SetPreviewTarget(nullptr);
}
