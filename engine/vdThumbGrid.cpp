// TThumbGrid: the thumbnail grid's layout and painting into the pane's buffer, the styles and the
// icon strip. Painting never processes events; stored thumbnails of visible cells are read
// afterwards in small steps on the GUI thread.
#include "vdThumbGrid.h"
#include "vdCoreParts.h"
#include "vdItemPosition.h"
#include "vdThumbWorkers.h"

#include "vdVireldo.h"
#include "vdViewSort.h"

#include "vdDisposer.h"
#include "vdThumbResidency.h"

#include "ImageFiles.h"
#include "vdDatabase.h"
#include "vdThumbPainter.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QTimer>

#include <algorithm>
#include <unordered_set>

namespace {

// The bytes a thumbnail bitmap holds.
int64_t ThumbBytes(const TImageItem& Item)
{
    return Item.Thumbnail ? int64_t(Item.Thumbnail->Width()) * Item.Thumbnail->Height() * 4 : 0;
}

// Marks a repaint as running for its whole extent, also when it ends by an exception.
class TPaintingGuard {
public:
    explicit TPaintingGuard(bool& Flag) : flag_(Flag) { flag_ = true; }
    ~TPaintingGuard() { flag_ = false; }
    TPaintingGuard(const TPaintingGuard&) = delete;
    TPaintingGuard& operator=(const TPaintingGuard&) = delete;

private:
    bool& flag_;
};

// Repaints asked for while a repaint runs are done right after it, this many times at most;
// a request beyond that is done from the event loop.
constexpr int kRepaintRounds = 3;

} // namespace

TThumbGrid::TThumbGrid(TVireldo& Core) : core_(Core) {}

TThumbGrid::~TThumbGrid() = default;

void TThumbGrid::RepaintThumbs()
{
    if (painting_) {
        repaintAgain_ = true;
        return;
    }
    if (skipNextRepaint_) {
        skipNextRepaint_ = false;
        return;
    }
    for (int round = 0; round < kRepaintRounds; ++round) {
        repaintAgain_ = false;
        PaintGrid();
        if (!repaintAgain_)
            return;
    }
    // A pane that keeps asking while it is painted: the last request runs from the event loop.
    repaintAgain_ = false;
    QTimer::singleShot(0, core_.parts_->timerContext_.get(), [this] { RepaintThumbs(); });
}

const QFont& TThumbGrid::CaptionFont()
{
    if (!captionFont_)
        captionFont_ = std::make_unique<QFont>(MakeCaptionFont(styles_));
    return *captionFont_;
}

void TThumbGrid::SetThumbPane(TBitmap32* Buffer, std::function<void()> Refresh, std::function<void()> RequestFrame)
{
    pane_.Buffer = Buffer;
    pane_.Refresh = std::move(Refresh);
    pane_.RequestFrame = std::move(RequestFrame);
    frameRequested_ = false;
}

void TThumbGrid::RequestFrame()
{
    if (frameRequested_ || !pane_.RequestFrame || !pane_.Buffer)
        return;
    frameRequested_ = true;
    pane_.RequestFrame();
}

void TThumbGrid::MarkCellChanged(const TImageItem* Item)
{
    const auto shown = shownCells_.find(Item);
    if (shown == shownCells_.end() || shown->second.Changed)
        return;
    shown->second.Changed = true;
    ++changedCells_;
    RequestFrame();
}

void TThumbGrid::MarkViewGrew()
{
    // Items join at the end of the view: they are on screen only while the grid has room.
    if (gridFull_ || gridChanged_)
        return;
    gridChanged_ = true;
    RequestFrame();
}

bool TThumbGrid::ShownLayoutHolds() const
{
    const TBitmap32* buffer = pane_.Buffer;
    return buffer && topRow_ == paintTopRow_ && !reordering_ && buffer->Width() == layout_.LastClientWidth() &&
           buffer->Height() == layout_.LastClientHeight() && cellBitmap_.Width() == layout_.CellWidth() &&
           cellBitmap_.Height() == layout_.CellHeight();
}

void TThumbGrid::PaintChangedCells()
{
    frameRequested_ = false;
    if (painting_ || !pane_.Buffer)
        return;
    if (!gridChanged_ && changedCells_ == 0)
        return;
    bool whole = gridChanged_ || !ShownLayoutHolds();
    // Every mark is taken now, also when the repaint below is swallowed: later changes mark again.
    std::vector<std::pair<TImageItem*, const TThumbGrid::TShownCell*>> cells;
    cells.reserve(size_t(changedCells_));
    for (auto& [item, cell] : shownCells_) {
        if (!cell.Changed)
            continue;
        cell.Changed = false;
        // The view changed under the cell (an item left or the order changed): all again.
        if (cell.Index >= core_.parts_->visibleItems_.size() || core_.parts_->visibleItems_[cell.Index] != item)
            whole = true;
        else
            cells.emplace_back(core_.parts_->visibleItems_[cell.Index], &cell);
    }
    changedCells_ = 0;
    gridChanged_ = false;
    if (whole) {
        RepaintThumbs();
        return;
    }
    TBitmap32& buffer = *pane_.Buffer;
    {
        TPaintingGuard painting(painting_);
        for (const auto& [item, cell] : cells) {
            PaintThumbCell(*item, cellBitmap_, false, true);
            buffer.Draw(cell->Column * layout_.CellWidth(), cell->Row * layout_.CellHeight(), cellBitmap_);
            if (item->Thumbnail)
                core_.Thumbs().Residency().Touch(item, ThumbBytes(*item));
        }
    }
    // A repaint asked for meanwhile is done now.
    if (repaintAgain_) {
        repaintAgain_ = false;
        RepaintThumbs();
    }
}

TCellPaintContext TThumbGrid::CellPaintContext()
{
    TCellPaintContext context;
    context.Styles = &styles_;
    context.Icons = icons_.Empty() ? nullptr : &icons_;
    context.Font = CaptionFont();
    context.CaptionHeight = layout_.CaptionHeight();
    context.CaptionStyle = core_.Thumbnail.CaptionStyle;
    context.ShowMarkBoxes = showMarkBoxes_;
    context.Resampler = core_.Thumbnail.Resampler;
    return context;
}

void TThumbGrid::PaintThumbCell(const TImageItem& Item, TBitmap32& Target, bool Plain, bool DrawMissingCross)
{
    TCellPaintContext context = CellPaintContext();
    context.Focused = &Item == core_.Selection().Focused();
    context.Selected = core_.parts_->selection_.Contains(&Item);
    context.HoverPart = &Item == core_.Selection().Hovered() ? core_.Selection().HoverPart() : 0;
    // The painter notes the cell's parts in the item; a record the view does not hold is painted
    // from a copy.
    if (TImageItem* own = core_.Own(&Item, {})) {
        ::PaintThumbCell(*own, Target, Plain, DrawMissingCross, context);
        return;
    }
    const std::unique_ptr<TImageItem> copy = Item.Clone();
    ::PaintThumbCell(*copy, Target, Plain, DrawMissingCross, context);
}

void TThumbGrid::PaintGrid()
{
    // Whatever happens below, the cells of an earlier repaint are no longer known to be shown.
    shownCells_.clear();
    gridFull_ = false;
    gridChanged_ = false;
    changedCells_ = 0;
    TBitmap32* buffer = pane_.Buffer;
    if (!buffer || buffer->Empty())
        return;
    bool layoutChanged = false;
    bool topChanged = false;
    bool regenerate = false;
    if (!PaintCells(*buffer, layoutChanged, topChanged, regenerate))
        return;
    // Reported once the repaint is over, so handlers may ask for another.
    if (layoutChanged)
        core_.DoInfoChanged(TInfoKind::Layout, 0);
    if (topChanged)
        core_.DoInfoChanged(TInfoKind::TopRow, topRow_);
    if (regenerate && core_.LoadState() == lsIdle)
        core_.parts_->workers_->QueueRegenerations();
    if (!thumbReads_.empty())
        ScheduleThumbReads();
}

bool TThumbGrid::LayOutGrid(int Width, int Height, bool& LayoutChanged, bool& TopChanged)
{
    bool paneChanged = false;
    if (!layout_.Layout(Width, Height, core_.Thumbnail.Width, core_.Thumbnail.Height, CaptionFont(), paneChanged))
        return false;
    const int top = layout_.ClampTopRow(topRow_, int(core_.parts_->visibleItems_.size()));
    if (top != topRow_) {
        topRow_ = top;
        TopChanged = true;
    }
    if (paneChanged)
        LayoutChanged = TopChanged = true;
    return true;
}

void TThumbGrid::SetPaneSize(int Width, int Height)
{
    bool layoutChanged = false;
    bool topChanged = false;
    if (!LayOutGrid(Width, Height, layoutChanged, topChanged))
        return;
    if (layoutChanged)
        core_.DoInfoChanged(TInfoKind::Layout, 0);
    if (topChanged)
        core_.DoInfoChanged(TInfoKind::TopRow, topRow_);
}

bool TThumbGrid::PaintCells(TBitmap32& Buffer, bool& LayoutChanged, bool& TopChanged, bool& Regenerate)
{
    TPaintingGuard painting(painting_);
    ++paintSerial_;
    thumbReads_.clear();

    Buffer.BeginUpdate();
    Buffer.Clear(core_.Viewer.ThumbsBackground);
    auto show = [&] {
        Buffer.EndUpdate();
        if (pane_.Refresh)
            pane_.Refresh();
    };
    if (core_.parts_->visibleItems_.empty()) {
        show();
        return false;
    }

    if (!LayOutGrid(Buffer.Width(), Buffer.Height(), LayoutChanged, TopChanged)) {
        // Not even one cell fits: nothing is shown and nothing is reported.
        Buffer.EndUpdate();
        return false;
    }
    const int columns = layout_.Columns();
    const int cellWidth = layout_.CellWidth();
    const int cellHeight = layout_.CellHeight();
    cellBitmap_.SetSize(cellWidth, cellHeight);
    cellBitmap_.DrawMode = TDrawMode::dmOpaque;
    paintTopRow_ = topRow_;

    // A large selection is looked up through a set rather than searched for every cell.
    std::unordered_set<const TImageItem*> selected;
    const bool useSet = core_.Selection().Items().size() > 16;
    if (useSet)
        selected.insert(core_.Selection().Items().begin(), core_.Selection().Items().end());
    TCellPaintContext context = CellPaintContext();

    const bool idle = core_.LoadState() == lsIdle;
    size_t index = size_t(std::max(0, topRow_) * size_t(columns));
    int column = 0;
    int row = 0;
    cellBitmap_.BeginUpdate();
    for (int cell = 0; cell < layout_.VisibleCells() && index < core_.parts_->visibleItems_.size(); ++index) {
        TImageItem* item = core_.parts_->visibleItems_[index];
        if (!item->MatchesNameFilter)
            continue;
        // Stored thumbnails are read after the repaint; meanwhile the cell shows no cross.
        bool reading = false;
        if (!item->RemoveWhenDone && (item->NeedsThumb || !item->HasThumbnail()) && !item->RegenerateRequested) {
            if (item->ImageID != 0) {
                reading = true;
                thumbReads_.push_back(TThumbGrid::TThumbRead{item, index, column, row});
            } else if (idle) {
                core_.parts_->workers_->RequestRegenerate(item);
            }
        }
        if (item->RegenerateRequested && idle)
            Regenerate = true;

        context.Focused = item == core_.Selection().Focused();
        context.Selected = useSet ? selected.count(item) != 0 : core_.parts_->selection_.Contains(item);
        context.HoverPart = item == core_.Selection().Hovered() ? core_.Selection().HoverPart() : 0;
        // A file of the folder whose thumbnail is being made shows an empty cell until it comes;
        // one that could not be read shows its cross until the scan drops it.
        const bool pending = !idle && !item->RemoveWhenDone && item->ImageID == 0;
        ::PaintThumbCell(*item, cellBitmap_, false, !reading && !pending, context);
        Buffer.Draw(column * cellWidth, row * cellHeight, cellBitmap_);
        item->Column = column;
        item->Row = row;
        shownCells_[item] = TThumbGrid::TShownCell{index, column, row, false};
        if (!reading)
            item->NeedsThumb = false;
        if (item->Thumbnail)
            core_.Thumbs().Residency().Touch(item, ThumbBytes(*item));
        ++cell;
        if (++column >= columns) {
            column = 0;
            ++row;
        }
    }
    cellBitmap_.EndUpdate();
    gridFull_ = int(shownCells_.size()) >= layout_.VisibleCells();
    core_.Thumbs().TrimThumbnails();

    if (reordering_ && dropIndex_ >= 0)
        PaintDropMarker(Buffer, dropMarkerX_, dropMarkerY_, cellWidth, cellHeight);
    show();
    return true;
}

void TThumbGrid::ScheduleThumbReads()
{
    if (thumbReadScheduled_)
        return;
    thumbReadScheduled_ = true;
    // The context object belongs to the core, so a step never runs after it is gone.
    QTimer::singleShot(0, core_.parts_->timerContext_.get(), [this] {
        thumbReadScheduled_ = false;
        try {
            ReadThumbSlice();
        } catch (const std::exception&) {
            core_.Errors().NoteError(TError::FromCurrentException(QStringLiteral("Reading stored thumbnails failed")));
        }
    });
}

void TThumbGrid::ReadThumbSlice()
{
    if (painting_) {
        ScheduleThumbReads();
        return;
    }
    const uint64_t serial = paintSerial_;
    std::vector<TThumbGrid::TThumbRead> done;
    bool regenerate = false;
    while (!thumbReads_.empty() && int(done.size()) < TThumbGrid::kThumbReadSlice) {
        const TThumbGrid::TThumbRead read = thumbReads_.front();
        thumbReads_.pop_front();
        TImageItem* item = read.Item;
        if (item->RegenerateRequested || item->RemoveWhenDone || (!item->NeedsThumb && item->HasThumbnail()))
            continue;
        // A missing or unreadable stored thumbnail asks for a new one (LoadThumbFromDB does it).
        if (core_.Thumbs().LoadThumbFromDB(*item)) {
            core_.Thumbs().NoteThumbnailHeld(*item);
            const bool changed = core_.Db && core_.Db->CheckFileChanged(*item);
            item->NeedsThumb = false;
            if (changed && core_.LoadState() == lsIdle)
                core_.parts_->workers_->RequestRegenerate(item);
        } else {
            item->NeedsThumb = false;
            core_.parts_->workers_->RequestRegenerate(item); // also without a catalogue, so it is not read again
        }
        regenerate = regenerate || item->RegenerateRequested;
        done.push_back(read);
    }

    TBitmap32* buffer = pane_.Buffer;
    if (!done.empty() && buffer) {
        const int cellWidth = layout_.CellWidth();
        const int cellHeight = layout_.CellHeight();
        // The cells are painted again where they are, unless the grid moved since; then the
        // whole grid is (the items read stay read, so this repaint asks for nothing new).
        bool whole = serial != paintSerial_ || topRow_ != paintTopRow_ || reordering_ ||
                     buffer->Width() != layout_.LastClientWidth() || buffer->Height() != layout_.LastClientHeight() ||
                     cellBitmap_.Width() != cellWidth || cellBitmap_.Height() != cellHeight;
        for (const TThumbGrid::TThumbRead& read : done)
            whole = whole || read.Index >= core_.parts_->visibleItems_.size() ||
                    core_.parts_->visibleItems_[read.Index] != read.Item;
        if (pane_.RequestFrame) {
            // A pane that paints at its own pace shows the cells at its next frame (those still
            // on screen in the latest repaint).
            for (const TThumbGrid::TThumbRead& read : done)
                MarkCellChanged(read.Item);
        } else if (whole) {
            Redraw();
        } else {
            TPaintingGuard painting(painting_);
            for (const TThumbGrid::TThumbRead& read : done) {
                PaintThumbCell(*read.Item, cellBitmap_, false, true);
                buffer->Draw(read.Column * cellWidth, read.Row * cellHeight, cellBitmap_);
            }
            if (pane_.Refresh)
                pane_.Refresh();
        }
        if (repaintAgain_) {
            repaintAgain_ = false;
            Redraw();
        }
    }
    if (regenerate && core_.LoadState() == lsIdle)
        core_.parts_->workers_->QueueRegenerations();
    if (!thumbReads_.empty())
        ScheduleThumbReads();
}

void TThumbGrid::ReloadThumbStyles(const QString& FileName)
{
    QString error;
    if (!LoadThumbStyles(FileName, styles_, &error)) {
        core_.Errors().NoteError(TError{QStringLiteral("Thumbnail styles: ") + error, error, {}});
    }
    core_.TCoreSettings::Viewer.ThumbsBackground = styles_.ThumbsBackground;
    captionFont_ = std::make_unique<QFont>(MakeCaptionFont(styles_));
    layout_.MarkCaptionStale();
}

bool TThumbGrid::LoadIcons(const QString& FileName)
{
    std::unique_ptr<TBitmap32> strip;
    bool ok = QFileInfo(FileName).isFile() && LoadBitmapFile(strip, FileName).Ok() && strip && !strip->Empty();
    if (!ok) {
        // The built-in copy.
        QFile builtIn(QStringLiteral(":/icons.png"));
        strip.reset();
        ok = builtIn.open(QIODevice::ReadOnly) && LoadBitmapFromResource(strip, &builtIn).Ok() && strip &&
             !strip->Empty();
    }
    if (!ok) {
        icons_.Delete();
        return false;
    }
    icons_.Assign(*strip);
    icons_.DrawMode = TDrawMode::dmBlend;
    return true;
}

int TThumbGrid::CellIndexAt(int X, int Y) const
{
    return layout_.CellIndexAt(X, Y, topRow_, int(core_.parts_->visibleItems_.size()));
}

uint8_t TThumbGrid::HitPart(const TImageItem* Item, int X, int Y, bool CellRelative) const
{
    return layout_.HitPart(Item, X, Y, CellRelative);
}

bool TThumbGrid::ScrollIntoView(const TImageItem* Item)
{
    const int position = PositionOf(core_.parts_->visibleItems_, Item, Item ? Item->DisplayIndex : -1);
    const int top = layout_.TopRowShowing(position, topRow_);
    if (top == topRow_)
        return false;
    topRow_ = top;
    Redraw();
    core_.DoInfoChanged(TInfoKind::TopRow, topRow_);
    return true;
}

void TThumbGrid::BeginReorder(int /*X*/, int /*Y*/)
{
    if (core_.parts_->selection_.Focused() && !core_.Filters().IsFiltered()) {
        reordering_ = true;
        dropIndex_ = -1;
    }
}

bool TThumbGrid::ReorderDragOver(int X, int Y)
{
    if (!reordering_)
        return false;
    core_.ViewItems().EnsureNumbered();
    const int64_t count = int64_t(core_.parts_->visibleItems_.size());
    const TGridGeometry::TDropPoint point = layout_.DropPointAt(X, Y, topRow_);
    const int64_t d = point.Index;
    bool refused = d < 0 || d > count || core_.parts_->selection_.Items().empty() ||
                   d == core_.parts_->selection_.FocusIndex() ||
                   d == int64_t(core_.parts_->selection_.FocusIndex()) + 1;
    if (!refused) {
        int last = -1;
        for (const TImageItem* s : core_.parts_->selection_.Items()) {
            refused = refused || d == s->DisplayIndex;
            last = std::max(last, s->DisplayIndex);
        }
        refused = refused || d == int64_t(last) + 1;
    }
    if (refused) {
        const bool shown = dropIndex_ >= 0 || dropMarkerX_ >= 0;
        dropIndex_ = -1;
        dropMarkerX_ = -1;
        if (shown)
            Redraw();
        return false;
    }
    dropIndex_ = int(d);
    if (point.MarkerX != dropMarkerX_ || point.MarkerY != dropMarkerY_) {
        dropMarkerX_ = point.MarkerX;
        dropMarkerY_ = point.MarkerY;
        Redraw();
    }
    return true;
}

void TThumbGrid::ClearDropMarker()
{
    const bool shown = dropIndex_ >= 0 || dropMarkerX_ >= 0;
    dropIndex_ = -1;
    dropMarkerX_ = -1;
    if (shown)
        Redraw();
}

void TThumbGrid::KeepTopRowInList()
{
    if (layout_.Columns() > 0) {
        const int rows = int((core_.VisibleItems.size() + size_t(layout_.Columns()) - 1) / size_t(layout_.Columns()));
        topRow_ = std::clamp(topRow_, 0, std::max(0, rows - 1));
    } else {
        topRow_ = 0;
    }
}

void TThumbGrid::Forget(const TImageItem* Item)
{
    std::erase_if(thumbReads_, [&](const TThumbRead& r) { return r.Item == Item; });
}

void TThumbGrid::SetShowMarkBoxes(bool Show)
{
    showMarkBoxes_ = Show;
    Redraw();
}

TStatus TThumbGrid::EndReorder()
{
    const TCheckOnReturn checkOnReturn{core_};
    TStatus result;
    if (reordering_ && dropIndex_ >= 0 && !core_.Filters().IsFiltered() && core_.parts_->visibleItems_.size() >= 2 &&
        !core_.parts_->selection_.Items().empty()) {
        core_.parts_->selection_.SortSelection();
        // The block of selected items, in display order, goes between the unselected items
        // before the drop point and those after it, wherever its members were.
        std::vector<TImageItem*> before, block, after;
        for (size_t i = 0; i < core_.parts_->visibleItems_.size(); ++i) {
            TImageItem* item = core_.parts_->visibleItems_[i];
            if (core_.parts_->selection_.Contains(item))
                block.push_back(item);
            else if (int64_t(i) < dropIndex_)
                before.push_back(item);
            else
                after.push_back(item);
        }
        if (!block.empty()) {
            core_.parts_->visibleItems_ = std::move(before);
            const size_t first = core_.parts_->visibleItems_.size();
            core_.parts_->visibleItems_.insert(core_.parts_->visibleItems_.end(), block.begin(), block.end());
            core_.parts_->visibleItems_.insert(core_.parts_->visibleItems_.end(), after.begin(), after.end());
            core_.parts_->selection_.SetFocusMark(
                PositionOf(core_.parts_->visibleItems_, core_.parts_->selection_.Items().front(), int(first)));
            core_.ViewItems().RenumberItems();
            TViewSort& sorting = core_.Sorting();
            if (core_.Viewer.AutoSaveOrder && (sorting.SortMode() == smCustomFs || sorting.SortMode() == smCustomXnView)) {
                result = sorting.SaveOrder(sorting.SortMode() == smCustomXnView, false);
                if (result)
                    sorting.ApplyOrderInForce(); // the keys follow the new file, so a later sort keeps it
            }
        }
    }
    reordering_ = false;
    dropIndex_ = -1;
    Redraw();
    return result;
}
