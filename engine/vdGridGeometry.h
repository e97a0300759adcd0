// TGridGeometry: the thumbnail grid's layout in the pane as the core holds it (columns, rows, cell
// and caption size, the pane size it was laid out for) and the hit tests that turn a pane point
// into a visible index, a part of a cell or a reorder drop point. Numbers only: it knows an item
// through the hit rectangles the cell painter records in it. GUI thread only.
#pragma once

#include <cstdint>

class QFont;
class TImageItem;

class TGridGeometry {
public:
    // The numbers of the last layout; 0 before the first.
    const int& Columns() const { return columns_; }
    const int& Rows() const { return rows_; }
    const int& VisibleCells() const { return visibleCells_; }
    const int& CellWidth() const { return cellWidth_; }
    const int& CellHeight() const { return cellHeight_; }
    const int& CaptionHeight() const { return captionHeight_; }
    const bool& CaptionHeightStale() const { return captionHeightStale_; }
    // The pane size of the last layout that fitted a cell.
    const int& LastClientWidth() const { return lastClientWidth_; }
    const int& LastClientHeight() const { return lastClientHeight_; }

    // The caption font changed: the next layout measures the caption band again.
    void MarkCaptionStale() { captionHeightStale_ = true; }
    // The next layout counts as one for a new pane size (it reports PaneChanged).
    void ForgetPaneSize() { lastClientWidth_ = lastClientHeight_ = 0; }

    // Lays the grid out for a pane of ClientWidth x ClientHeight and thumbnails of ThumbWidth x
    // ThumbHeight, measuring the caption band in CaptionFont first when it is stale. False when
    // not even one cell fits: then Columns, Rows and VisibleCells are 0 and the rest stays.
    // PaneChanged: the pane size differs from the last one laid out.
    bool Layout(int ClientWidth, int ClientHeight, int ThumbWidth, int ThumbHeight, const QFont& CaptionFont,
                bool& PaneChanged);

    // TopRow kept inside a list of Count items: the last full screen at most, 0 at least.
    int ClampTopRow(int TopRow, int Count) const;
    // The top row that shows the cell of visible index Position: TopRow when it is shown already
    // (or nothing is laid out), else the row that brings it in at the top (above) or the bottom
    // (below).
    int TopRowShowing(int Position, int TopRow) const;

    // The visible index of the cell under the pane point, -1 for none (outside the columns, above
    // or left of the pane, past the last of Count items).
    int CellIndexAt(int X, int Y, int TopRow, int Count) const;
    // The part of Item's cell under the point (THitPart): cell-relative, or pane coordinates with
    // CellRelative. The tag box wins over the caption, then the image, the rating, the colour.
    uint8_t HitPart(const TImageItem* Item, int X, int Y, bool CellRelative) const;

    // Where a dragged selection would go for a pane point: Index is the visible index it would be
    // inserted before (-1: no place, nothing laid out); the marker is drawn at the nearest column
    // boundary MarkerX (in half cells, always even) of row MarkerY of the pane.
    struct TDropPoint {
        int64_t Index = -1;
        int MarkerX = -1;
        int MarkerY = -1;
    };
    TDropPoint DropPointAt(int X, int Y, int TopRow) const;

private:
    int columns_ = 0;
    int rows_ = 0;
    int visibleCells_ = 0;
    int cellWidth_ = 0;
    int cellHeight_ = 0;
    int captionHeight_ = 0;
    bool captionHeightStale_ = true;
    int lastClientWidth_ = 0;
    int lastClientHeight_ = 0;
};
