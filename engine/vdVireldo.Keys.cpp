// TVireldo: the keys of the thumbnail grid (the main window's key handler, the mark-box click and
// the viewer pass them here).
#include "vdVireldo.h"

#include <algorithm>

bool TVireldo::KeyDown(int Key, TShiftState Shift)
{
    const bool shift = (Shift & ssShift) != 0;
    const bool ctrl = (Shift & ssCtrl) != 0;
    // Before the first layout the grid counts as one column.
    const int columns = std::max(grid_.Layout().Columns(), 1);
    // A page keeps one row of the last one in sight, and moves at least one row.
    const int page = std::max(grid_.Layout().VisibleCells() - columns, columns);
    const int last = int(visibleItems_.size()) - 1;

    switch (Key) {
    case Qt::Key_Left:
        selection_.MoveFocus(-1, true, false, shift);
        return true;
    case Qt::Key_Right:
        selection_.MoveFocus(1, true, false, shift);
        return true;
    case Qt::Key_Up:
        selection_.MoveFocus(-columns, true, false, shift);
        return true;
    case Qt::Key_Down:
        selection_.MoveFocus(columns, true, false, shift);
        return true;
    case Qt::Key_PageUp:
        selection_.MoveFocus(-page, false, false, shift);
        return true;
    case Qt::Key_PageDown:
        selection_.MoveFocus(page, false, false, shift);
        return true;
    case Qt::Key_Home:
    case Qt::Key_End: {
        const int index = Key == Qt::Key_Home ? 0 : last;
        if (shift)
            selection_.SelectIndex(index, false, true);
        else
            selection_.SelectIndex(index, true, false);
        return true;
    }
    case Qt::Key_Space:
        if (shift)
            return false;
        if (ctrl) {
            if (TImageItem* hovered = Own(selection_.Hovered())) {
                hovered->Tagged = !hovered->Tagged;
                grid_.Redraw();
            }
            return true;
        }
        if (!selection_.Items().empty() && selection_.Focused()) {
            // One value for all, taken before any item changes (the focus is one of them).
            const bool tagged = !selection_.Focused()->Tagged;
            for (TImageItem* item : OwnItems(selection_.Items()))
                item->Tagged = tagged;
            grid_.Redraw();
            if (events_.OnSelectionChanged)
                events_.OnSelectionChanged();
        }
        return true;
    case Qt::Key_Q: {
        if (!viewerMode_ || shift)
            return false;
        uint8_t& resampler = TCoreSettings::Scaling.Doubling.Resampler;
        if (resampler == 0)
            resampler = 2;
        else if (resampler == 2)
            resampler = 4;
        else if (resampler == 4)
            resampler = 0;
        if (selection_.Focused())
            ViewerLoad(selection_.Focused(), false);
        return true;
    }
    default:
        return false;
    }
}
