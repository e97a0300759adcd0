// TThumbGrid: the thumbnail grid's state as the core holds it: the layout (vdGridGeometry.h) and
// its top row, the pane it is drawn into, the cell styles, icons and caption font, the cells of
// the last repaint and which of them changed since, the stored thumbnails waiting to be read, and
// the drop point of a drag that reorders the view, and the commands that lay the grid out and
// paint it into the pane's buffer (whose size is the pane's client size). Owned by the core
// (TVireldo::Grid()); only its commands and the core's change it. GUI thread only.
//
// What always holds: the shown cells and the thumbnail reads only refer to items of the core's
// AllItems(); ChangedCellCount() counts the shown cells marked changed.
#pragma once
#include "TBitmap32.h"
#include "vdError.h"
#include "vdGridGeometry.h"
#include "vdThumbPane.h"
#include "vdThumbStyles.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>

class QFont;
class QString;
class TImageItem;
class TVireldo;
struct TCellPaintContext;

class TThumbGrid {
public:
    explicit TThumbGrid(TVireldo& Core);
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
    void SetSkipNextRepaint(bool Skip) { skipNextRepaint_ = Skip; }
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

    // The pane the grid is drawn into from now on (the window's paint box); a null Buffer paints
    // nothing until a pane is set again.
    void SetThumbPane(TBitmap32* Buffer, std::function<void()> Refresh, std::function<void()> RequestFrame = {});
    // The pane's paint, at the screen's pace: paints the cells that changed since the last
    // repaint into the buffer (the whole grid when the view's shape changed meanwhile). Results
    // from the workers only mark their cells, and only cells on screen; one frame is asked for
    // until this has run.
    void PaintChangedCells();
    // Lays the grid out for a pane of Width x Height without painting (as a repaint into a
    // buffer of that size would), raising OnInfoChanged for a new layout or top row.
    void SetPaneSize(int Width, int Height);
    // The next repaint lays the grid out as for a new pane size: it reports the layout and the
    // top row (OnInfoChanged) even when the pane kept its size.
    void ForgetPaneSize() { layout_.ForgetPaneSize(); }
    // Lays out and paints the whole grid into the pane's buffer. Never processes events: stored
    // thumbnails of visible cells are read afterwards, a few at a time, by zero-timer steps that
    // repaint the cells they filled. A request that comes while a repaint runs is done after it.
    void RepaintThumbs();
    // Repaints the grid; a request during a repaint is not lost.
    void Redraw() { RepaintThumbs(); }
    // Paints one cell of Item into Target (the cell's size) and records the item's hit rectangles.
    // Plain ignores focus and selection and leaves out the empty tag box; DrawMissingCross marks an
    // item without thumbnail with a red cross.
    void PaintThumbCell(const TImageItem& Item, TBitmap32& Target, bool Plain, bool DrawMissingCross);
    // Sets TopRow so that Item's cell is shown; True when the grid scrolled.
    bool ScrollIntoView(const TImageItem* Item);
    // The visible index of the cell under a pane point, -1 for none.
    int CellIndexAt(int X, int Y) const;
    // The part of Item's cell under the point (cell-relative, or pane coordinates with CellRelative).
    uint8_t HitPart(const TImageItem* Item, int X, int Y, bool CellRelative) const;
    // A drag of the selection to a new place in the view (only when the view is not filtered).
    void BeginReorder(int X, int Y);
    // True when the point is a place the selection may be dropped at (the drop marker moves there).
    bool ReorderDragOver(int X, int Y);
    // The drag left the grid or was given up: no drop point, no marker (repainted when one showed).
    void ClearDropMarker();
    // Moves the selection to the drop point and saves the order file of a custom order (when
    // Viewer.AutoSaveOrder is on). The drag is always over afterwards, also when the save failed.
    [[nodiscard]] TStatus EndReorder();
    // Reads the styles file into Styles (writing the built-in text when it is missing), takes its
    // grid background into Viewer.ThumbsBackground and has the caption height measured again.
    void ReloadThumbStyles(const QString& FileName);
    // The icon strip from FileName when that is readable, else the built-in copy; False when
    // neither could be read (the strip is then empty).
    bool LoadIcons(const QString& FileName);

    // The core's bookkeeping as it changes the view (no repaint): the first visible row; the top
    // row kept within a shorter list; the pane dropped (the window goes); the item leaves the
    // view (ForgetAll: every item): its stored thumbnail is not read.
    void SetTopRow(int Row) { topRow_ = Row; }
    void KeepTopRowInList();
    void DropPane() { pane_ = TThumbPane{}; }
    void Forget(const TImageItem* Item);
    void ForgetAll() { thumbReads_.clear(); }
    // Tag boxes shown on untagged cells; repaints.
    void SetShowMarkBoxes(bool Show);
    // A cell on screen shows Item differently now; the view grew by an item at its end.
    void MarkCellChanged(const TImageItem* Item);
    void MarkViewGrew();

    // A stored thumbnail of a visible cell waiting to be read.
    struct TThumbRead {
        TImageItem* Item = nullptr;
        size_t Index = 0; // visible index when painted
        int Column = 0;
        int Row = 0;
    };
    const std::deque<TThumbRead>& ThumbReads() const { return thumbReads_; }

private:
    void PaintGrid();
    // The painting part of PaintGrid (Painting set throughout); False when nothing was laid out.
    bool PaintCells(TBitmap32& Buffer, bool& LayoutChanged, bool& TopChanged, bool& Regenerate);
    // What every cell of the grid is painted with (styles, icons, caption font and height, mark
    // boxes); the item's own state is filled in per cell.
    TCellPaintContext CellPaintContext();
    void ScheduleThumbReads();
    void ReadThumbSlice();
    // Lays the grid out for a pane of Width x Height and keeps the top row inside the list;
    // False when not even one cell fits.
    bool LayOutGrid(int Width, int Height, bool& LayoutChanged, bool& TopChanged);
    // The caption font of the styles, made when first needed.
    const QFont& CaptionFont();
    void RequestFrame();
    // The repaint's layout is still the one the shown cells were painted in.
    bool ShownLayoutHolds() const;

    TVireldo& core_;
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
