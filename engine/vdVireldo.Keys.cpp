// TVireldo: the keys of the thumbnail grid (the main window's key handler, the mark-box click and
// the viewer pass them here).
#include "vdVireldo.h"

#include <algorithm>

bool TVireldo::KeyDown(int Key, TShiftState Shift)
{
    const bool shift = (Shift & ssShift) != 0;
    const bool ctrl = (Shift & ssCtrl) != 0;
    // Before the first layout the grid counts as one column.
    const int columns = std::max(Columns, 1);
    // A page keeps one row of the last one in sight, and moves at least one row.
    const int page = std::max(VisibleCells - columns, columns);
    const int last = int(VisibleItems.size()) - 1;

    switch (Key) {
    case Qt::Key_Left:
        MoveFocus(-1, true, false, shift);
        return true;
    case Qt::Key_Right:
        MoveFocus(1, true, false, shift);
        return true;
    case Qt::Key_Up:
        MoveFocus(-columns, true, false, shift);
        return true;
    case Qt::Key_Down:
        MoveFocus(columns, true, false, shift);
        return true;
    case Qt::Key_PageUp:
        MoveFocus(-page, false, false, shift);
        return true;
    case Qt::Key_PageDown:
        MoveFocus(page, false, false, shift);
        return true;
    case Qt::Key_Home:
    case Qt::Key_End: {
        const int index = Key == Qt::Key_Home ? 0 : last;
        if (shift)
            SelectIndex(index, false, true);
        else
            SelectIndex(index, true, false);
        return true;
    }
    case Qt::Key_Space:
        if (shift)
            return false;
        if (ctrl) {
            if (Hovered) {
                Hovered->Tagged = !Hovered->Tagged;
                Redraw();
            }
            return true;
        }
        if (!Selection.empty() && Focused) {
            // One value for all, taken before any item changes (the focus is one of them).
            const bool tagged = !Focused->Tagged;
            for (TImageItem* item : Selection)
                item->Tagged = tagged;
            Redraw();
            if (OnSelectionChanged)
                OnSelectionChanged();
        }
        return true;
    case Qt::Key_Q: {
        if (!ViewerMode || shift)
            return false;
        uint8_t& resampler = Scaling.Doubling.Resampler;
        if (resampler == 0)
            resampler = 2;
        else if (resampler == 2)
            resampler = 4;
        else if (resampler == 4)
            resampler = 0;
        if (Focused)
            ViewerLoad(Focused, false);
        return true;
    }
    default:
        return false;
    }
}
