// TVireldo: the thumbnail grid's layout and painting into the pane's buffer, the styles and the
// icon strip. Painting never processes events; stored thumbnails of visible cells are read
// afterwards in small steps on the GUI thread.
#include "vdVireldo.h"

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
    if (Painting) {
        repaintAgain_ = true;
        return;
    }
    if (SkipNextRepaint) {
        SkipNextRepaint = false;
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
    QTimer::singleShot(0, timerContext_.get(), [this] { RepaintThumbs(); });
}

bool TVireldo::IsSelected(const TImageItem* Item) const
{
    return std::find(selection_.begin(), selection_.end(), Item) != selection_.end();
}

TCellPaintContext TVireldo::CellPaintContext()
{
    if (!captionFont_)
        captionFont_ = std::make_unique<QFont>(MakeCaptionFont(Styles));
    TCellPaintContext context;
    context.Styles = &Styles;
    context.Icons = Icons.Empty() ? nullptr : &Icons;
    context.Font = *captionFont_;
    context.CaptionHeight = CaptionHeight;
    context.CaptionStyle = Thumbnail.CaptionStyle;
    context.ShowMarkBoxes = showMarkBoxes_;
    return context;
}

void TVireldo::PaintThumbCell(TImageItem& Item, TBitmap32& Target, bool Plain, bool DrawMissingCross)
{
    TCellPaintContext context = CellPaintContext();
    context.Focused = &Item == focused_;
    context.Selected = IsSelected(&Item);
    context.HoverPart = &Item == hovered_ ? hoverPart_ : 0;
    ::PaintThumbCell(Item, Target, Plain, DrawMissingCross, context);
}

void TVireldo::PaintGrid()
{
    TBitmap32* buffer = ThumbPane.Buffer;
    if (!buffer || buffer->Empty())
        return;
    bool layoutChanged = false;
    bool topChanged = false;
    bool regenerate = false;
    if (!PaintCells(*buffer, layoutChanged, topChanged, regenerate))
        return;
    // Reported once the repaint is over, so handlers may ask for another.
    if (layoutChanged)
        DoInfoChanged(icLayout, 0);
    if (topChanged)
        DoInfoChanged(icTopRow, topRow_);
    if (regenerate && LoadState() == lsIdle)
        QueueRegenerations();
    if (!thumbReads_.empty())
        ScheduleThumbReads();
}

bool TVireldo::PaintCells(TBitmap32& Buffer, bool& LayoutChanged, bool& TopChanged, bool& Regenerate)
{
    TPaintingGuard painting(Painting);
    ++paintSerial_;
    thumbReads_.clear();
    if (!captionFont_)
        captionFont_ = std::make_unique<QFont>(MakeCaptionFont(Styles));

    Buffer.BeginUpdate();
    Buffer.Clear(Viewer.ThumbsBackground);
    auto show = [&] {
        Buffer.EndUpdate();
        if (ThumbPane.Refresh)
            ThumbPane.Refresh();
    };
    if (visibleItems_.empty()) {
        show();
        return false;
    }

    // Layout. The caption height is measured first, so the layout is computed once.
    if (CaptionHeightStale) {
        CaptionHeight = MeasureCaptionHeight(*captionFont_);
        CaptionHeightStale = false;
    }
    const int clientWidth = Buffer.Width();
    const int clientHeight = Buffer.Height();
    const TGridLayout layout =
        ComputeGridLayout(clientWidth, clientHeight, Thumbnail.Width, Thumbnail.Height, CaptionHeight);
    Columns = layout.Columns;
    Rows = layout.Rows;
    VisibleCells = layout.VisibleCells;
    if (!layout.Valid) {
        // Not even one cell fits: nothing is shown and nothing is reported.
        Buffer.EndUpdate();
        return false;
    }
    const int top = ClampTopRow(topRow_, int(visibleItems_.size()), Columns, Rows);
    if (top != topRow_) {
        topRow_ = top;
        TopChanged = true;
    }
    if (clientWidth != LastClientWidth || clientHeight != LastClientHeight) {
        LastClientWidth = clientWidth;
        LastClientHeight = clientHeight;
        LayoutChanged = TopChanged = true;
    }
    CellWidth = layout.CellWidth;
    CellHeight = layout.CellHeight;
    CellBitmap.SetSize(CellWidth, CellHeight);
    CellBitmap.DrawMode = TDrawMode::dmOpaque;
    paintTopRow_ = topRow_;

    // A large selection is looked up through a set rather than searched for every cell.
    std::unordered_set<const TImageItem*> selected;
    const bool useSet = selection_.size() > 16;
    if (useSet)
        selected.insert(selection_.begin(), selection_.end());
    TCellPaintContext context = CellPaintContext();

    const bool idle = LoadState() == lsIdle;
    size_t index = size_t(std::max(0, topRow_) * size_t(Columns));
    int column = 0;
    int row = 0;
    CellBitmap.BeginUpdate();
    for (int cell = 0; cell < VisibleCells && index < visibleItems_.size(); ++index) {
        TImageItem* item = visibleItems_[index];
        if (!item->MatchesNameFilter)
            continue;
        // Stored thumbnails are read after the repaint; meanwhile the cell shows no cross.
        bool reading = false;
        if (!item->RemoveWhenDone && (item->NeedsThumb || !item->HasThumbnail()) && !item->RegenerateRequested) {
            if (item->ImageID != 0) {
                reading = true;
                thumbReads_.push_back(TThumbRead{item, index, column, row});
            } else if (idle) {
                RequestRegenerate(item);
            }
        }
        if (item->RegenerateRequested && idle)
            Regenerate = true;

        context.Focused = item == focused_;
        context.Selected = useSet ? selected.count(item) != 0 : IsSelected(item);
        context.HoverPart = item == hovered_ ? hoverPart_ : 0;
        ::PaintThumbCell(*item, CellBitmap, false, !reading, context);
        Buffer.Draw(column * CellWidth, row * CellHeight, CellBitmap);
        item->Column = column;
        item->Row = row;
        if (!reading)
            item->NeedsThumb = false;
        if (item->Thumbnail)
            ThumbResidency->Touch(item, ThumbBytes(*item));
        ++cell;
        if (++column >= Columns) {
            column = 0;
            ++row;
        }
    }
    CellBitmap.EndUpdate();
    TrimThumbnails();

    if (Reordering && DropIndex >= 0)
        PaintDropMarker(Buffer, DropMarkerX, DropMarkerY, CellWidth, CellHeight);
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
    for (TImageItem* item : ThumbResidency->TakeOverflow(stored))
        item->Thumbnail.reset();
}

void TVireldo::ScheduleThumbReads()
{
    if (thumbReadScheduled_)
        return;
    thumbReadScheduled_ = true;
    // The context object belongs to the core, so a step never runs after it is gone.
    QTimer::singleShot(0, timerContext_.get(), [this] {
        thumbReadScheduled_ = false;
        try {
            ReadThumbSlice();
        } catch (const std::exception&) {
            NoteError(TError::FromCurrentException(QStringLiteral("Reading stored thumbnails failed")));
        }
    });
}

void TVireldo::ReadThumbSlice()
{
    if (Painting) {
        ScheduleThumbReads();
        return;
    }
    const uint64_t serial = paintSerial_;
    std::vector<TThumbRead> done;
    bool regenerate = false;
    while (!thumbReads_.empty() && int(done.size()) < kThumbReadSlice) {
        const TThumbRead read = thumbReads_.front();
        thumbReads_.pop_front();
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

    TBitmap32* buffer = ThumbPane.Buffer;
    if (!done.empty() && buffer) {
        // The cells are painted again where they are, unless the grid moved since; then the
        // whole grid is (the items read stay read, so this repaint asks for nothing new).
        bool whole = serial != paintSerial_ || topRow_ != paintTopRow_ || Reordering ||
                     buffer->Width() != LastClientWidth || buffer->Height() != LastClientHeight ||
                     CellBitmap.Width() != CellWidth || CellBitmap.Height() != CellHeight;
        for (const TThumbRead& read : done)
            whole = whole || read.Index >= visibleItems_.size() || visibleItems_[read.Index] != read.Item;
        if (whole) {
            Redraw();
        } else {
            TPaintingGuard painting(Painting);
            for (const TThumbRead& read : done) {
                PaintThumbCell(*read.Item, CellBitmap, false, true);
                buffer->Draw(read.Column * CellWidth, read.Row * CellHeight, CellBitmap);
            }
            if (ThumbPane.Refresh)
                ThumbPane.Refresh();
        }
        if (repaintAgain_) {
            repaintAgain_ = false;
            Redraw();
        }
    }
    if (regenerate && LoadState() == lsIdle)
        QueueRegenerations();
    if (!thumbReads_.empty())
        ScheduleThumbReads();
}

void TVireldo::ReloadThumbStyles(const QString& FileName)
{
    QString error;
    if (!LoadThumbStyles(FileName, Styles, &error)) {
        NoteError(TError{QStringLiteral("Thumbnail styles: ") + error, error, {}});
    }
    TCoreSettings::Viewer.ThumbsBackground = Styles.ThumbsBackground;
    captionFont_ = std::make_unique<QFont>(MakeCaptionFont(Styles));
    CaptionHeightStale = true;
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
        Icons.Delete();
        return false;
    }
    Icons.Assign(*strip);
    Icons.DrawMode = TDrawMode::dmBlend;
    return true;
}
