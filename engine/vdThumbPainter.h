// The thumbnail grid's geometry (columns, rows, cell size, top row) and the painter of one cell:
// style choice, backgrounds, bevels, group frame, thumbnail, caption and overlay icons, and the
// hit rectangles it records in the item. Pixels are drawn by TBitmap32's own primitives; only
// the caption text goes through QPainter (a QGuiApplication must exist). GUI thread only.
#pragma once

#include "TBitmap32.h"
#include "TRect.h"
#include "vdThumbStyles.h"

#include <QFont>
#include <QString>

#include <functional>

class TImageItem;

// Hit parts of a cell, as the hit test answers them.
enum THitPart : uint8_t { hpNone = 0, hpCell = 1, hpRating = 2, hpColor = 3, hpTagBox = 4, hpCaption = 5, hpImage = 6 };

// The grid's layout for one pane size. Valid is False when not even one cell fits (or the
// thumbnail size is not positive); the other fields are then 0.
struct TGridLayout {
    bool Valid = false;
    int Columns = 0;
    int Rows = 0;
    int VisibleCells = 0;
    int CellWidth = 0;
    int CellHeight = 0;
    friend bool operator==(const TGridLayout&, const TGridLayout&) = default;
};

TGridLayout ComputeGridLayout(int clientWidth, int clientHeight, int thumbWidth, int thumbHeight, int captionHeight);

// The top row kept inside the list: when topRow + rows passes the last row it becomes the last
// full screen (not below 0). A negative top row becomes 0.
int ClampTopRow(int topRow, int visibleCount, int columns, int rows);

// The caption band's height for a font: the text height of "Wq!Xj" + 5.
int MeasureCaptionHeight(const QFont& font);

// The caption font of the styles ("Tahoma" falls back to the system's sans font).
QFont MakeCaptionFont(const TThumbStyles& styles);

// The top-left corner of the cell at (column, row) in the pane.
inline TPoint CellOrigin(int column, int row, const TGridLayout& layout)
{
    return TPoint{column * layout.CellWidth, row * layout.CellHeight};
}

// The cell at (column, row) in the pane.
inline TRect CellRect(int column, int row, const TGridLayout& layout)
{
    const TPoint o = CellOrigin(column, row, layout);
    return TRect{o.X, o.Y, o.X + layout.CellWidth, o.Y + layout.CellHeight};
}

// The rectangle of the reorder drop marker: 6 pixels wide around x = markerX * (cellWidth div 2),
// one cell high from y = markerY * cellHeight.
TRect DropMarkerRect(int markerX, int markerY, int cellWidth, int cellHeight);
// Blends the drop marker ($A05028FF) into the pane's buffer.
void PaintDropMarker(TBitmap32& target, int markerX, int markerY, int cellWidth, int cellHeight);

// Draws a bevel's rings at rect and gives the rectangle inside (or around) them; a bevel of
// kind none or width 0 draws nothing and gives rect back.
TRect DrawBevel(TBitmap32& target, const TRect& rect, const TThumbBevel& bevel);

// The caption text for a name in a rectangle width pixels wide: style 0 cuts the end with an
// ellipsis, style 1 keeps the beginning and end around "..." (the longest such text that fits),
// other styles show nothing. textWidth measures a text in the caption font.
QString CaptionText(const QString& name, int width, int captionStyle,
                    const std::function<int(const QString&)>& textWidth);

// What the cell painter needs besides the item and the target.
struct TCellPaintContext {
    const TThumbStyles* Styles = nullptr;
    // The overlay icon strip: square icons of side = its height (may be empty).
    const TBitmap32* Icons = nullptr;
    QFont Font;
    int CaptionHeight = 0;
    int CaptionStyle = 0;
    bool ShowMarkBoxes = false;
    // The resampler (TResamplerCode) that reduces a stored thumbnail larger than the cell: the
    // thumbnails' own, so it looks as the thumbnail made again will.
    uint8_t Resampler = 1;
    // The item's state in the view.
    bool Focused = false;
    bool Selected = false;
    // The hover part of the item (0 when it is not the hovered item).
    int HoverPart = 0;
};

// Which style a cell gets (an index of TThumbStyles::Styles).
int ChooseThumbStyle(const TImageItem& item, bool plain, bool focused, bool selected);

// Paints item into target (the cell's size) and records the item's hit rectangles. Plain paints
// without regard to focus and selection and without the empty tag box; drawMissingCross marks
// an item without thumbnail with a red cross. A thumbnail larger than the room inside the cell's
// bevels (one stored before the thumbnail size was made smaller) is drawn reduced to fit it.
void PaintThumbCell(TImageItem& item, TBitmap32& target, bool plain, bool drawMissingCross,
                    const TCellPaintContext& context);
