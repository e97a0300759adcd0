// TVireldo: the thumbnail grid's layout and painting into the pane's buffer, the styles and the
// icon strip. Painting never processes events; stored thumbnails of visible cells are read
// afterwards in small steps on the GUI thread.
#include "vdVireldo.h"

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

void TVireldo::RepaintThumbs()
{
    if (grid_.painting_) {
        grid_.repaintAgain_ = true;
        return;
    }
    if (grid_.skipNextRepaint_) {
        grid_.skipNextRepaint_ = false;
        return;
    }
    for (int round = 0; round < kRepaintRounds; ++round) {
        grid_.repaintAgain_ = false;
        PaintGrid();
        if (!grid_.repaintAgain_)
            return;
    }
    // A pane that keeps asking while it is painted: the last request runs from the event loop.
    grid_.repaintAgain_ = false;
    QTimer::singleShot(0, timerContext_.get(), [this] { RepaintThumbs(); });
}

const QFont& TVireldo::CaptionFont()
{
    if (!grid_.captionFont_)
        grid_.captionFont_ = std::make_unique<QFont>(MakeCaptionFont(grid_.styles_));
    return *grid_.captionFont_;
}

void TVireldo::SetThumbPane(TBitmap32* Buffer, std::function<void()> Refresh, std::function<void()> RequestFrame)
{
    grid_.pane_.Buffer = Buffer;
    grid_.pane_.Refresh = std::move(Refresh);
    grid_.pane_.RequestFrame = std::move(RequestFrame);
    grid_.frameRequested_ = false;
}

size_t TVireldo::WaitingReports() const { return scheduler_->WaitingReports(); }

void TVireldo::RequestFrame()
{
    if (grid_.frameRequested_ || !grid_.pane_.RequestFrame || !grid_.pane_.Buffer)
        return;
    grid_.frameRequested_ = true;
    grid_.pane_.RequestFrame();
}

void TVireldo::MarkCellChanged(const TImageItem* Item)
{
    const auto shown = grid_.shownCells_.find(Item);
    if (shown == grid_.shownCells_.end() || shown->second.Changed)
        return;
    shown->second.Changed = true;
    ++grid_.changedCells_;
    RequestFrame();
}

void TVireldo::MarkViewGrew()
{
    // Items join at the end of the view: they are on screen only while the grid has room.
    if (grid_.gridFull_ || grid_.gridChanged_)
        return;
    grid_.gridChanged_ = true;
    RequestFrame();
}

bool TVireldo::ShownLayoutHolds() const
{
    const TBitmap32* buffer = grid_.pane_.Buffer;
    return buffer && grid_.topRow_ == grid_.paintTopRow_ && !grid_.reordering_ &&
           buffer->Width() == grid_.layout_.LastClientWidth() && buffer->Height() == grid_.layout_.LastClientHeight() &&
           grid_.cellBitmap_.Width() == grid_.layout_.CellWidth() &&
           grid_.cellBitmap_.Height() == grid_.layout_.CellHeight();
}

void TVireldo::PaintChangedCells()
{
    grid_.frameRequested_ = false;
    if (grid_.painting_ || !grid_.pane_.Buffer)
        return;
    if (!grid_.gridChanged_ && grid_.changedCells_ == 0)
        return;
    bool whole = grid_.gridChanged_ || !ShownLayoutHolds();
    // Every mark is taken now, also when the repaint below is swallowed: later changes mark again.
    std::vector<std::pair<TImageItem*, const TThumbGrid::TShownCell*>> cells;
    cells.reserve(size_t(grid_.changedCells_));
    for (auto& [item, cell] : grid_.shownCells_) {
        if (!cell.Changed)
            continue;
        cell.Changed = false;
        // The view changed under the cell (an item left or the order changed): all again.
        if (cell.Index >= visibleItems_.size() || visibleItems_[cell.Index] != item)
            whole = true;
        else
            cells.emplace_back(visibleItems_[cell.Index], &cell);
    }
    grid_.changedCells_ = 0;
    grid_.gridChanged_ = false;
    if (whole) {
        RepaintThumbs();
        return;
    }
    TBitmap32& buffer = *grid_.pane_.Buffer;
    {
        TPaintingGuard painting(grid_.painting_);
        for (const auto& [item, cell] : cells) {
            PaintThumbCell(*item, grid_.cellBitmap_, false, true);
            buffer.Draw(cell->Column * grid_.layout_.CellWidth(), cell->Row * grid_.layout_.CellHeight(),
                        grid_.cellBitmap_);
            if (item->Thumbnail)
                ThumbResidency->Touch(item, ThumbBytes(*item));
        }
    }
    // A repaint asked for meanwhile is done now.
    if (grid_.repaintAgain_) {
        grid_.repaintAgain_ = false;
        RepaintThumbs();
    }
}

TCellPaintContext TVireldo::CellPaintContext()
{
    TCellPaintContext context;
    context.Styles = &grid_.styles_;
    context.Icons = grid_.icons_.Empty() ? nullptr : &grid_.icons_;
    context.Font = CaptionFont();
    context.CaptionHeight = grid_.layout_.CaptionHeight();
    context.CaptionStyle = Thumbnail.CaptionStyle;
    context.ShowMarkBoxes = grid_.showMarkBoxes_;
    return context;
}

void TVireldo::PaintThumbCell(TImageItem& Item, TBitmap32& Target, bool Plain, bool DrawMissingCross)
{
    TCellPaintContext context = CellPaintContext();
    context.Focused = &Item == selection_.focused_;
    context.Selected = selection_.Contains(&Item);
    context.HoverPart = &Item == selection_.hovered_ ? selection_.hoverPart_ : 0;
    ::PaintThumbCell(Item, Target, Plain, DrawMissingCross, context);
}

void TVireldo::PaintGrid()
{
    // Whatever happens below, the cells of an earlier repaint are no longer known to be shown.
    grid_.shownCells_.clear();
    grid_.gridFull_ = false;
    grid_.gridChanged_ = false;
    grid_.changedCells_ = 0;
    TBitmap32* buffer = grid_.pane_.Buffer;
    if (!buffer || buffer->Empty())
        return;
    bool layoutChanged = false;
    bool topChanged = false;
    bool regenerate = false;
    if (!PaintCells(*buffer, layoutChanged, topChanged, regenerate))
        return;
    // Reported once the repaint is over, so handlers may ask for another.
    if (layoutChanged)
        DoInfoChanged(TInfoKind::Layout, 0);
    if (topChanged)
        DoInfoChanged(TInfoKind::TopRow, grid_.topRow_);
    if (regenerate && LoadState() == lsIdle)
        QueueRegenerations();
    if (!grid_.thumbReads_.empty())
        ScheduleThumbReads();
}

bool TVireldo::LayOutGrid(int Width, int Height, bool& LayoutChanged, bool& TopChanged)
{
    bool paneChanged = false;
    if (!grid_.layout_.Layout(Width, Height, Thumbnail.Width, Thumbnail.Height, CaptionFont(), paneChanged))
        return false;
    const int top = grid_.layout_.ClampTopRow(grid_.topRow_, int(visibleItems_.size()));
    if (top != grid_.topRow_) {
        grid_.topRow_ = top;
        TopChanged = true;
    }
    if (paneChanged)
        LayoutChanged = TopChanged = true;
    return true;
}

void TVireldo::SetPaneSize(int Width, int Height)
{
    bool layoutChanged = false;
    bool topChanged = false;
    if (!LayOutGrid(Width, Height, layoutChanged, topChanged))
        return;
    if (layoutChanged)
        DoInfoChanged(TInfoKind::Layout, 0);
    if (topChanged)
        DoInfoChanged(TInfoKind::TopRow, grid_.topRow_);
}

bool TVireldo::PaintCells(TBitmap32& Buffer, bool& LayoutChanged, bool& TopChanged, bool& Regenerate)
{
    TPaintingGuard painting(grid_.painting_);
    ++grid_.paintSerial_;
    grid_.thumbReads_.clear();

    Buffer.BeginUpdate();
    Buffer.Clear(Viewer.ThumbsBackground);
    auto show = [&] {
        Buffer.EndUpdate();
        if (grid_.pane_.Refresh)
            grid_.pane_.Refresh();
    };
    if (visibleItems_.empty()) {
        show();
        return false;
    }

    if (!LayOutGrid(Buffer.Width(), Buffer.Height(), LayoutChanged, TopChanged)) {
        // Not even one cell fits: nothing is shown and nothing is reported.
        Buffer.EndUpdate();
        return false;
    }
    const int columns = grid_.layout_.Columns();
    const int cellWidth = grid_.layout_.CellWidth();
    const int cellHeight = grid_.layout_.CellHeight();
    grid_.cellBitmap_.SetSize(cellWidth, cellHeight);
    grid_.cellBitmap_.DrawMode = TDrawMode::dmOpaque;
    grid_.paintTopRow_ = grid_.topRow_;

    // A large selection is looked up through a set rather than searched for every cell.
    std::unordered_set<const TImageItem*> selected;
    const bool useSet = selection_.items_.size() > 16;
    if (useSet)
        selected.insert(selection_.items_.begin(), selection_.items_.end());
    TCellPaintContext context = CellPaintContext();

    const bool idle = LoadState() == lsIdle;
    size_t index = size_t(std::max(0, grid_.topRow_) * size_t(columns));
    int column = 0;
    int row = 0;
    grid_.cellBitmap_.BeginUpdate();
    for (int cell = 0; cell < grid_.layout_.VisibleCells() && index < visibleItems_.size(); ++index) {
        TImageItem* item = visibleItems_[index];
        if (!item->MatchesNameFilter)
            continue;
        // Stored thumbnails are read after the repaint; meanwhile the cell shows no cross.
        bool reading = false;
        if (!item->RemoveWhenDone && (item->NeedsThumb || !item->HasThumbnail()) && !item->RegenerateRequested) {
            if (item->ImageID != 0) {
                reading = true;
                grid_.thumbReads_.push_back(TThumbGrid::TThumbRead{item, index, column, row});
            } else if (idle) {
                RequestRegenerate(item);
            }
        }
        if (item->RegenerateRequested && idle)
            Regenerate = true;

        context.Focused = item == selection_.focused_;
        context.Selected = useSet ? selected.count(item) != 0 : selection_.Contains(item);
        context.HoverPart = item == selection_.hovered_ ? selection_.hoverPart_ : 0;
        ::PaintThumbCell(*item, grid_.cellBitmap_, false, !reading, context);
        Buffer.Draw(column * cellWidth, row * cellHeight, grid_.cellBitmap_);
        item->Column = column;
        item->Row = row;
        grid_.shownCells_[item] = TThumbGrid::TShownCell{index, column, row, false};
        if (!reading)
            item->NeedsThumb = false;
        if (item->Thumbnail)
            ThumbResidency->Touch(item, ThumbBytes(*item));
        ++cell;
        if (++column >= columns) {
            column = 0;
            ++row;
        }
    }
    grid_.cellBitmap_.EndUpdate();
    grid_.gridFull_ = int(grid_.shownCells_.size()) >= grid_.layout_.VisibleCells();
    TrimThumbnails();

    if (grid_.reordering_ && grid_.dropIndex_ >= 0)
        PaintDropMarker(Buffer, grid_.dropMarkerX_, grid_.dropMarkerY_, cellWidth, cellHeight);
    show();
    return true;
}

void TVireldo::NoteThumbnailHeld(TImageItem& Item)
{
    if (!Item.Thumbnail) {
        ThumbResidency->Forget(&Item);
        return;
    }
    ThumbResidency->Touch(&Item, ThumbBytes(Item));
    TrimThumbnails();
}

void TVireldo::TrimThumbnails()
{
    if (ThumbResidency->UsedBytes() <= ThumbResidency->MaxBytes())
        return;
    // Only what the thumbnail database holds may go: a thumbnail not stored yet would be lost.
    const auto stored = [](const TImageItem* Item) { return Item->ImageID != 0 && !Item->ThumbModified; };
    // Freed off the window's thread: most were allocated by a worker, and freeing them here
    // would wait for that worker's allocator lock.
    std::vector<std::unique_ptr<TBitmap32>> gone;
    for (TImageItem* item : ThumbResidency->TakeOverflow(stored))
        if (item->Thumbnail)
            gone.push_back(std::move(item->Thumbnail));
    if (!gone.empty())
        disposer_->Free(std::make_shared<std::vector<std::unique_ptr<TBitmap32>>>(std::move(gone)));
}

void TVireldo::ScheduleThumbReads()
{
    if (grid_.thumbReadScheduled_)
        return;
    grid_.thumbReadScheduled_ = true;
    // The context object belongs to the core, so a step never runs after it is gone.
    QTimer::singleShot(0, timerContext_.get(), [this] {
        grid_.thumbReadScheduled_ = false;
        try {
            ReadThumbSlice();
        } catch (const std::exception&) {
            NoteError(TError::FromCurrentException(QStringLiteral("Reading stored thumbnails failed")));
        }
    });
}

void TVireldo::ReadThumbSlice()
{
    if (grid_.painting_) {
        ScheduleThumbReads();
        return;
    }
    const uint64_t serial = grid_.paintSerial_;
    std::vector<TThumbGrid::TThumbRead> done;
    bool regenerate = false;
    while (!grid_.thumbReads_.empty() && int(done.size()) < TThumbGrid::kThumbReadSlice) {
        const TThumbGrid::TThumbRead read = grid_.thumbReads_.front();
        grid_.thumbReads_.pop_front();
        TImageItem* item = read.Item;
        if (item->RegenerateRequested || item->RemoveWhenDone || (!item->NeedsThumb && item->HasThumbnail()))
            continue;
        // A missing or unreadable stored thumbnail asks for a new one (LoadThumbFromDB does it).
        if (LoadThumbFromDB(*item)) {
            NoteThumbnailHeld(*item);
            const bool changed = Db && Db->CheckFileChanged(*item);
            item->NeedsThumb = false;
            if (changed && LoadState() == lsIdle)
                RequestRegenerate(item);
        } else {
            item->NeedsThumb = false;
            RequestRegenerate(item); // also without a catalogue, so it is not read again
        }
        regenerate = regenerate || item->RegenerateRequested;
        done.push_back(read);
    }

    TBitmap32* buffer = grid_.pane_.Buffer;
    if (!done.empty() && buffer) {
        const int cellWidth = grid_.layout_.CellWidth();
        const int cellHeight = grid_.layout_.CellHeight();
        // The cells are painted again where they are, unless the grid moved since; then the
        // whole grid is (the items read stay read, so this repaint asks for nothing new).
        bool whole = serial != grid_.paintSerial_ || grid_.topRow_ != grid_.paintTopRow_ || grid_.reordering_ ||
                     buffer->Width() != grid_.layout_.LastClientWidth() ||
                     buffer->Height() != grid_.layout_.LastClientHeight() || grid_.cellBitmap_.Width() != cellWidth ||
                     grid_.cellBitmap_.Height() != cellHeight;
        for (const TThumbGrid::TThumbRead& read : done)
            whole = whole || read.Index >= visibleItems_.size() || visibleItems_[read.Index] != read.Item;
        if (grid_.pane_.RequestFrame) {
            // A pane that paints at its own pace shows the cells at its next frame (those still
            // on screen in the latest repaint).
            for (const TThumbGrid::TThumbRead& read : done)
                MarkCellChanged(read.Item);
        } else if (whole) {
            Redraw();
        } else {
            TPaintingGuard painting(grid_.painting_);
            for (const TThumbGrid::TThumbRead& read : done) {
                PaintThumbCell(*read.Item, grid_.cellBitmap_, false, true);
                buffer->Draw(read.Column * cellWidth, read.Row * cellHeight, grid_.cellBitmap_);
            }
            if (grid_.pane_.Refresh)
                grid_.pane_.Refresh();
        }
        if (grid_.repaintAgain_) {
            grid_.repaintAgain_ = false;
            Redraw();
        }
    }
    if (regenerate && LoadState() == lsIdle)
        QueueRegenerations();
    if (!grid_.thumbReads_.empty())
        ScheduleThumbReads();
}

void TVireldo::ReloadThumbStyles(const QString& FileName)
{
    QString error;
    if (!LoadThumbStyles(FileName, grid_.styles_, &error)) {
        NoteError(TError{QStringLiteral("Thumbnail styles: ") + error, error, {}});
    }
    TCoreSettings::Viewer.ThumbsBackground = grid_.styles_.ThumbsBackground;
    grid_.captionFont_ = std::make_unique<QFont>(MakeCaptionFont(grid_.styles_));
    grid_.layout_.MarkCaptionStale();
}

bool TVireldo::LoadIcons(const QString& FileName)
{
    std::unique_ptr<TBitmap32> strip;
    bool ok = QFileInfo(FileName).isFile() && LoadBitmapFile(strip, FileName) && strip && !strip->Empty();
    if (!ok) {
        // The built-in copy.
        QFile builtIn(QStringLiteral(":/icons.png"));
        strip.reset();
        ok = builtIn.open(QIODevice::ReadOnly) && LoadBitmapFromResource(strip, &builtIn) && strip && !strip->Empty();
    }
    if (!ok) {
        grid_.icons_.Delete();
        return false;
    }
    grid_.icons_.Assign(*strip);
    grid_.icons_.DrawMode = TDrawMode::dmBlend;
    return true;
}
