// TVireldo: the keys of the thumbnail grid (the main window's key handler, the mark-box click and
// the viewer pass them here).
#include "vdVireldo.h"
#include "vdCoreParts.h"

#include <algorithm>

bool TVireldo::KeyDown(int Key, TShiftState Shift)
{
    const bool shift = (Shift & ssShift) != 0;
    const bool ctrl = (Shift & ssCtrl) != 0;
    // Before the first layout the grid counts as one column.
    const int columns = std::max(parts_->grid_.Layout().Columns(), 1);
    // A page keeps one row of the last one in sight, and moves at least one row.
    const int page = std::max(parts_->grid_.Layout().VisibleCells() - columns, columns);
    const int last = int(parts_->visibleItems_.size()) - 1;

    switch (Key) {
    case Qt::Key_Left:
        parts_->selection_.MoveFocus(-1, true, false, shift);
        return true;
    case Qt::Key_Right:
        parts_->selection_.MoveFocus(1, true, false, shift);
        return true;
    case Qt::Key_Up:
        parts_->selection_.MoveFocus(-columns, true, false, shift);
        return true;
    case Qt::Key_Down:
        parts_->selection_.MoveFocus(columns, true, false, shift);
        return true;
    case Qt::Key_PageUp:
        parts_->selection_.MoveFocus(-page, false, false, shift);
        return true;
    case Qt::Key_PageDown:
        parts_->selection_.MoveFocus(page, false, false, shift);
        return true;
    case Qt::Key_Home:
    case Qt::Key_End: {
        const int index = Key == Qt::Key_Home ? 0 : last;
        if (shift)
            parts_->selection_.SelectIndex(index, false, true);
        else
            parts_->selection_.SelectIndex(index, true, false);
        return true;
    }
    case Qt::Key_Space:
        if (shift)
            return false;
        if (ctrl) {
            if (TImageItem* hovered = Own(parts_->selection_.Hovered(), {})) {
                hovered->Tagged = !hovered->Tagged;
                parts_->grid_.Redraw();
            }
            return true;
        }
        if (!parts_->selection_.Items().empty() && parts_->selection_.Focused()) {
            // One value for all, taken before any item changes (the focus is one of them).
            const bool tagged = !parts_->selection_.Focused()->Tagged;
            for (TImageItem* item : OwnItems(parts_->selection_.Items(), {}))
                item->Tagged = tagged;
            parts_->grid_.Redraw();
            if (parts_->events_.OnSelectionChanged)
                parts_->events_.OnSelectionChanged();
        }
        return true;
    case Qt::Key_Q: {
        if (!parts_->viewerMode_ || shift)
            return false;
        uint8_t& resampler = TCoreSettings::Scaling.Doubling.Resampler;
        if (resampler == 0)
            resampler = 2;
        else if (resampler == 2)
            resampler = 4;
        else if (resampler == 4)
            resampler = 0;
        if (parts_->selection_.Focused())
            ViewerLoad(parts_->selection_.Focused(), false);
        return true;
    }
    default:
        return false;
    }
}
