/*
 * Lays the thumbnail grid out for a pane and keeps that layout's numbers for the hit tests, which
 * map a pane point to a visible index, a part of a cell or a drop point. While columns or cell
 * size are 0, TopRowShowing returns TopRow, CellIndexAt returns -1 and DropPointAt returns an
 * empty point.
 */
#include "vdGridGeometry.h"

#include "vdImageItem.h"
#include "vdThumbPainter.h"

#include <algorithm>

bool TGridGeometry::Layout(int ClientWidth, int ClientHeight, int ThumbWidth, int ThumbHeight, const QFont& CaptionFont,
                           bool& PaneChanged)
{
    PaneChanged = false;
    // The caption height is measured first, so the layout is computed once.
    if (captionHeightStale_) {
        captionHeight_ = MeasureCaptionHeight(CaptionFont);
        captionHeightStale_ = false;
    }
    const TGridLayout layout = ComputeGridLayout(ClientWidth, ClientHeight, ThumbWidth, ThumbHeight, captionHeight_);
    // Stored before the Valid check, so a pane too small for one cell zeroes these and stops the
    // hit tests.
    columns_ = layout.Columns;
    rows_ = layout.Rows;
    visibleCells_ = layout.VisibleCells;
    if (!layout.Valid)
        return false;
    // A pane too small for a cell records no size, so growing back to the last size reports no
    // change.
    if (ClientWidth != lastClientWidth_ || ClientHeight != lastClientHeight_) {
        lastClientWidth_ = ClientWidth;
        lastClientHeight_ = ClientHeight;
        PaneChanged = true;
    }
    cellWidth_ = layout.CellWidth;
    cellHeight_ = layout.CellHeight;
    return true;
}

int TGridGeometry::ClampTopRow(int TopRow, int Count) const { return ::ClampTopRow(TopRow, Count, columns_, rows_); }

int TGridGeometry::TopRowShowing(int Position, int TopRow) const
{
    if (Position < 0 || columns_ < 1 || rows_ < 1 || visibleCells_ < 1)
        return TopRow;
    const int64_t first = int64_t(TopRow) * columns_;
    const int64_t last = first + visibleCells_ - 1;
    if (first <= Position && Position <= last)
        return TopRow;
    // The top row is computed at once, however far the item lies.
    const int row = Position / columns_;
    // Example: 4 columns, 3 rows and TopRow 2 show positions 8 to 19; position 25 lies in row 6,
    // below them, so the top row becomes 6 - 3 + 1 = 4.
    return Position < first ? row : std::max(row - rows_ + 1, 0);
}

int TGridGeometry::CellIndexAt(int X, int Y, int TopRow, int Count) const
{
    if (Count <= 0 || cellWidth_ <= 0 || cellHeight_ <= 0 || columns_ < 1 || X < 0 || Y < 0)
        return -1;
    const int column = X / cellWidth_;
    if (column >= columns_)
        return -1;
    // Example: cells 100 x 120, 4 columns, TopRow 2, point (250, 130): index 2 + (1 + 2) * 4 = 14.
    const int64_t index = column + (int64_t(Y / cellHeight_) + TopRow) * columns_;
    return index >= 0 && index < int64_t(Count) ? int(index) : -1;
}

uint8_t TGridGeometry::HitPart(const TImageItem* Item, int X, int Y, bool CellRelative) const
{
    if (!Item)
        return hpNone;
    if (CellRelative) {
        if (cellWidth_ <= 0 || cellHeight_ <= 0)
            return hpCell;
        X %= cellWidth_;
        Y %= cellHeight_;
    }
    if (Item->TagBoxRect.Contains(X, Y))
        return hpTagBox;
    if (Item->CaptionRect.Contains(X, Y))
        return hpCaption;
    if (Item->ImageRect.Contains(X, Y))
        return hpImage;
    if (Item->RatingRect.Contains(X, Y))
        return hpRating;
    if (Item->ColorRect.Contains(X, Y))
        return hpColor;
    return hpCell;
}

TGridGeometry::TDropPoint TGridGeometry::DropPointAt(int X, int Y, int TopRow) const
{
    TDropPoint point;
    // The width is halved below, and a width under 2 would make that a division by zero.
    if (cellWidth_ < 2 || cellHeight_ <= 0 || columns_ < 1)
        return point;
    // The boundary nearest to the point: past the middle of a cell is after it.
    const int64_t column = std::min<int64_t>((int64_t(X) + cellWidth_ / 2) / cellWidth_, columns_);
    point.Index = column + (int64_t(Y / cellHeight_) + TopRow) * columns_;
    // With 100-wide cells, X = 160 gives boundary 2 above and 160 / 50 = 3 half cells here, which
    // is rounded up to 4.
    int mx = X / (cellWidth_ / 2);
    if (mx % 2 != 0)
        ++mx;
    point.MarkerX = mx;
    point.MarkerY = Y / cellHeight_;
    return point;
}
