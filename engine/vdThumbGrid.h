// TThumbGrid: the thumbnail grid's state as the core holds it: the layout (vdGridGeometry.h) and
// its top row, the pane it is drawn into, the cell styles, icons and caption font, the cells of
// the last repaint and which of them changed since, the stored thumbnails waiting to be read, and
// the drop point of a drag that reorders the view. Owned by the core (TVireldo::Grid()); only
// the core's commands change it (painting is vdVireldo.Grid.cpp). GUI thread only.
//
// What always holds: the shown cells and the thumbnail reads only refer to items of the core's
// AllItems(); ChangedCellCount() counts the shown cells marked changed.
#pragma once
#include "TBitmap32.h"
#include "vdGridGeometry.h"
#include "vdThumbPane.h"
#include "vdThumbStyles.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>

class QFont;
class TImageItem;

class TThumbGrid {
public:
    TThumbGrid();
    ~TThumbGrid();
    TThumbGrid(const TThumbGrid&) = delete;
    TThumbGrid& operator=(const TThumbGrid&) = delete;

    // The layout and hit tests of the last repaint (or SetPaneSize).
    const TGridGeometry& Layout() const { return layout_; }
    // The first visible row.
    int TopRow() const { return topRow_; }
    // The pane the grid is drawn into: its buffer has the pane's client size.
    const TThumbPane& Pane() const { return pane_; }
    const TThumbStyles& Styles() const { return styles_; }
    // The overlay icon strip: square icons of side = its height; empty when none could be read.
    const TBitmap32& Icons() const { return icons_; }
    // Cells show the tag box of untagged items.
    bool ShowMarkBoxes() const { return showMarkBoxes_; }

    // A repaint is running (painting never processes events; a request meanwhile runs after it).
    bool Painting() const { return painting_; }
    // The next repaint request paints nothing: set while the selection handler runs, whose window
    // repaints the grid itself.
    bool SkipNextRepaint() const { return skipNextRepaint_; }
    // Cells marked changed and waiting for the next frame, and whether the whole grid waits.
    int ChangedCellCount() const { return changedCells_; }
    bool WholeGridChanged() const { return gridChanged_; }
    // Visible items whose stored thumbnails wait to be read by the next steps.
    int PendingThumbReads() const { return int(thumbReads_.size()); }
    // How many stored thumbnails one step reads at most.
    static constexpr int kThumbReadSlice = 4;

    // A drag of the selection runs (BeginReorder ... EndReorder) and where it would drop: the
    // visible index and the marker (TGridGeometry::TDropPoint); -1 for none.
    bool Reordering() const { return reordering_; }
    int DropIndex() const { return dropIndex_; }
    // The column boundary in half cells (even: a cell edge) and the row of the marker from the
    // top of the pane.
    int DropMarkerX() const { return dropMarkerX_; }
    int DropMarkerY() const { return dropMarkerY_; }

private:
    friend class TVireldo;
    // A stored thumbnail of a visible cell waiting to be read.
    struct TThumbRead {
        TImageItem* Item = nullptr;
        size_t Index = 0; // visible index when painted
        int Column = 0;
        int Row = 0;
    };
    // Where a cell of the last repaint was painted (valid while the layout, the top row and the
    // item's visible index stay) and whether it changed since.
    struct TShownCell {
        size_t Index = 0;
        int Column = 0;
        int Row = 0;
        bool Changed = false;
    };

    TGridGeometry layout_;
    int topRow_ = 0;
    TThumbPane pane_;
    TThumbStyles styles_;
    TBitmap32 icons_;
    // Scratch bitmap of one cell.
    TBitmap32 cellBitmap_;
    // The caption font of the styles, made when first needed.
    std::unique_ptr<QFont> captionFont_;
    bool showMarkBoxes_ = false;
    bool painting_ = false;
    bool skipNextRepaint_ = true;
    bool repaintAgain_ = false;
    uint64_t paintSerial_ = 0;
    int paintTopRow_ = 0;
    std::deque<TThumbRead> thumbReads_;
    bool thumbReadScheduled_ = false;
    std::unordered_map<const TImageItem*, TShownCell> shownCells_;
    // The last repaint filled every cell of the pane (an item added at the end is off screen).
    bool gridFull_ = false;
    int changedCells_ = 0;
    bool gridChanged_ = false;
    bool frameRequested_ = false;
    bool reordering_ = false;
    int dropIndex_ = -1;
    int dropMarkerX_ = -1;
    int dropMarkerY_ = -1;
};
