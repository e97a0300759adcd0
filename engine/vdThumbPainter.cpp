/*
 * Paints one thumbnail cell into a bitmap and works out the grid geometry around it.
 * ComputeGridLayout and ClampTopRow give the columns, rows, cell size and first row for a pane,
 * and MeasureCaptionHeight and MakeCaptionFont size the caption band. PaintThumbCell picks a style
 * with ChooseThumbStyle and paints the background, bevels, group frame, caption band, fitted
 * thumbnail, caption text and overlay icons, in that order. As it paints, it writes the item's hit
 * rectangles for the caption, image, colour, rating and tag box. The drop-marker helpers draw a
 * bar on a half-cell column boundary.
 */
#include "vdThumbPainter.h"

#include "Blend32.h"
#include "Resample32.h"
#include "TCanvas32.h"
#include "vdImageItem.h"

#include <QFontMetrics>
#include <QStringList>

#include <algorithm>
#include <memory>

namespace {

constexpr TColor32 HighlightBevelColor = 0xFFFF6644;
constexpr TColor32 CaptionHoverTint = 0x66FFFFFF;
constexpr TColor32 IconHoverTint = 0x44FFFFFF;
constexpr TColor32 MissingCrossColor = 0xFFFF0000;
constexpr TColor32 DropMarkerColor = 0xA05028FF;
// Thickness in pixels of each of the four opaque bands of a group frame.
constexpr int GroupBand = 4;

// Null unless HasThumbnail() is true, so every later step treats the item as having no thumbnail.
const TBitmap32* Thumbnail(const TImageItem& item) { return item.HasThumbnail() ? item.Thumbnail.get() : nullptr; }

// Grows r by d on every side; a negative d shrinks it.
TRect Inflate(const TRect& r, int d) { return TRect{r.Left - d, r.Top - d, r.Right + d, r.Bottom + d}; }

// One ring along r's own edge: a flat frame for Solid bevels, otherwise a raised edge in the
// bevel's colour.
void Ring(TBitmap32& target, const TRect& r, const TThumbBevel& bevel)
{
    if (bevel.Kind == TThumbBevelKind::Solid)
        target.FrameRectTS(r, TColor32(uint32_t(bevel.Color)));
    else
        target.RaiseRectTS(r, bevel.Color);
}

// Blends icon k of the strip at (x, y); an index beyond the strip draws nothing.
void DrawIcon(TBitmap32& target, const TBitmap32& icons, int k, int x, int y)
{
    // Icon k spans strip columns k*s to (k+1)*s, so with height 16, icon 13 needs a strip at least
    // 224 wide. Pixels falling outside the target are skipped one by one.
    const int s = icons.Height();
    if (s <= 0 || k < 0 || int64_t(k + 1) * s > icons.Width())
        return;
    for (int j = 0; j < s; ++j) {
        const int ty = y + j;
        if (ty < 0 || ty >= target.Height())
            continue;
        const TColor32* src = icons.ScanLine(j) + size_t(k) * size_t(s);
        TColor32* dst = target.ScanLine(ty);
        for (int i = 0; i < s; ++i) {
            const int tx = x + i;
            if (tx >= 0 && tx < target.Width())
                dst[tx] = BlendReg(src[i], dst[tx]);
        }
    }
}

// An empty rectangle when there is no icon strip, so the hit rectangle built from it matches no
// point.
TRect IconSquare(int x, int y, int side) { return side > 0 ? TRect{x, y, x + side, y + side} : TRect{}; }

// The pixels inside a bevel drawn at rect: its rings go inwards from rect's edge for a negative
// width and outwards for a positive one, whose first ring is rect's own edge.
TRect InsideBevel(const TRect& rect, const TThumbBevel& bevel)
{
    // For example, width -3 gives rect shrunk by 3, while width 5 gives rect shrunk by 1, because
    // only its first ring lies on rect.
    if (bevel.Kind == TThumbBevelKind::None || bevel.Width == 0)
        return rect;
    return Inflate(rect, bevel.Width < 0 ? bevel.Width : -1);
}

// Not normalised: when a and b do not overlap, the result has Right < Left or Bottom < Top.
TRect Intersection(const TRect& a, const TRect& b)
{
    return TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                 std::min(a.Bottom, b.Bottom)};
}

// w x h reduced to fit within room (aspect ratio kept, at least one pixel a side); unchanged when
// it fits.
TPoint FittedSize(int w, int h, const TRect& room)
{
    const int rw = std::max(room.Width(), 1);
    const int rh = std::max(room.Height(), 1);
    if (w <= rw && h <= rh)
        return TPoint{w, h};
    // Example: 200x100 into a 150x150 room: 200*150 >= 100*150, so the width limits it, giving 150
    // x 75.
    if (int64_t(w) * rh >= int64_t(h) * rw)
        return TPoint{rw, std::max(1, int(int64_t(h) * rw / w))};
    return TPoint{std::max(1, int(int64_t(w) * rh / h)), rh};
}

} // namespace

// One pixel of the client is left out of both sums, and rows step by thumb height + caption - 4.
// Example: client 801x601, thumb 160x120, caption 24: step 140, 5 columns, 4 rows, cells 160x150.
// Returns an invalid layout when not one cell fits.
TGridLayout ComputeGridLayout(int clientWidth, int clientHeight, int thumbWidth, int thumbHeight, int captionHeight)
{
    TGridLayout g;
    const int rowStep = thumbHeight + captionHeight - 4;
    if (thumbWidth <= 0 || rowStep <= 0 || clientWidth < 1 || clientHeight < 1)
        return g;
    const int columns = (clientWidth - 1) / thumbWidth;
    const int rows = (clientHeight - 1) / rowStep;
    if (columns < 1 || rows < 1)
        return g;
    g.Valid = true;
    g.Columns = columns;
    g.Rows = rows;
    g.VisibleCells = columns * rows;
    g.CellWidth = (clientWidth - 1) / columns;
    // An even width makes cellWidth/2 exact, so the half-cell drop boundaries fall on whole
    // pixels.
    if (g.CellWidth % 2 != 0)
        --g.CellWidth;
    g.CellHeight = (clientHeight - 1) / rows;
    return g;
}

int ClampTopRow(int topRow, int visibleCount, int columns, int rows)
{
    if (columns < 1)
        return 0;
    // Total rows rounded up. Example: 23 items in 5 columns make 5 rows, so with 4 rows shown a
    // top row of 3 becomes 1. A negative count counts as none.
    const int64_t total = (int64_t(std::max(visibleCount, 0)) + columns - 1) / columns;
    int64_t top = std::max(topRow, 0);
    if (top + rows > total)
        top = std::max<int64_t>(total - rows, 0);
    return int(top);
}

int MeasureCaptionHeight(const QFont& font)
{
    // The canvas's text height is the font's line height, whatever the text.
    return QFontMetrics(font).height() + 5;
}

QFont MakeCaptionFont(const TThumbStyles& styles)
{
    // DejaVu Sans is a fallback family for when the style's font is missing; the point size is
    // clamped to 1..200.
    QFont font;
    QStringList families;
    families << styles.FontName << QStringLiteral("DejaVu Sans");
    font.setFamilies(families);
    font.setPointSize(std::clamp(styles.FontSize, 1, 200));
    return font;
}

TRect DropMarkerRect(int markerX, int markerY, int cellWidth, int cellHeight)
{
    // markerX counts half cells. Example: cellWidth 160 and markerX 3 give x = 240, the middle of
    // the second column; the bar is 6 pixels wide and one cell high.
    const int x = markerX * (cellWidth / 2);
    const int y = markerY * cellHeight;
    return TRect{x - 3, y, x + 3, y + cellHeight};
}

void PaintDropMarker(TBitmap32& target, int markerX, int markerY, int cellWidth, int cellHeight)
{
    target.FillRectTS(DropMarkerRect(markerX, markerY, cellWidth, cellHeight), DropMarkerColor);
}

TRect DrawBevel(TBitmap32& target, const TRect& rect, const TThumbBevel& bevel)
{
    if (bevel.Kind == TThumbBevelKind::None || bevel.Width == 0)
        return rect;
    // A one-pixel bevel is just the ring on rect's edge, and the result is the rect inside it.
    // Wider bevels return rect moved by Width: shrunk for inward rings, grown for outward ones.
    if (bevel.Width == 1 || bevel.Width == -1) {
        Ring(target, rect, bevel);
        return Inflate(rect, -1);
    }
    // Rings beyond the bitmap's size change nothing; stop there.
    const int limit = std::max(target.Width(), target.Height()) + 1;
    const int n = std::min(std::abs(bevel.Width), limit);
    const int step = bevel.Width > 0 ? 1 : -1;
    for (int i = 0; i < n; ++i)
        Ring(target, Inflate(rect, i * step), bevel);
    return Inflate(rect, bevel.Width);
}

// Style 0 keeps the full name, style 1 elides its middle, and any other style gives no text.
QString CaptionText(const QString& name, int width, int captionStyle,
                    const std::function<int(const QString&)>& textWidth)
{
    if (captionStyle == 0)
        return name;
    if (captionStyle != 1)
        return QString();
    if (textWidth(name) <= width)
        return name;
    const QString dots = QStringLiteral("...");
    QString best = dots;
    // Candidates grow with n; the longest that fits is drawn.
    for (qsizetype n = 1; n <= name.size() / 2; ++n) {
        const QString candidate = name.left(n) + dots + name.right(n);
        if (textWidth(candidate) > width)
            break;
        best = candidate;
    }
    return best;
}

// Precedence: focus, then selection (both ignored when plain), then tag, then an extension
// mismatch, then the format. Unknown formats use the default style.
int ChooseThumbStyle(const TImageItem& item, bool plain, bool focused, bool selected)
{
    if (!plain && focused)
        return tsActive;
    if (!plain && selected)
        return tsSelected;
    if (item.Tagged)
        return tsTagged;
    if (!item.ExtensionMatches)
        return tsExtInvalid;
    switch (item.Format) {
    case 1:
        return tsExtBMP;
    case 2:
        return tsExtGIF;
    case 3:
        return tsExtIFF;
    case 4:
        return tsExtJPG;
    case 5:
        return tsExtPNG;
    case 6:
        return tsExtTIF;
    case 7:
        return tsExtICO;
    default:
        return tsDefault;
    }
}

void PaintThumbCell(TImageItem& item, TBitmap32& target, bool plain, bool drawMissingCross,
                    const TCellPaintContext& context)
{
    if (target.Empty() || context.Styles == nullptr)
        return;
    const TThumbStyles& styles = *context.Styles;
    const TThumbStyle& style = styles.Styles[size_t(ChooseThumbStyle(item, plain, context.Focused, context.Selected))];
    const int W = target.Width();
    const int H = target.Height();
    const int captionHeight = context.CaptionHeight;
    const int hover = context.HoverPart;

    // Every drawing step sits between BeginUpdate and EndUpdate, and Changed is raised once at the
    // end.
    target.BeginUpdate();

    // Background.
    if (item.IsNew && !context.Selected) {
        target.Clear(styles.NewBackground);
    } else if (AlphaComponent(style.ColorBackground) == 255) {
        target.Clear(style.ColorBackground);
    } else {
        // A translucent style colour is blended over the default style's background, not over what
        // the bitmap held before.
        target.Clear(styles.Styles[tsDefault].ColorBackground);
        target.FillRectTS(target.BoundsRect(), style.ColorBackground);
    }

    // Thumbnail area with its outer and inner bevels.
    const TRect cellArea{0, 0, W, H - (captionHeight + 1)};
    // The thumbnail area stops captionHeight + 1 pixels above the bottom. The outer bevel shrinks
    // it before the inner bevel is drawn.
    TRect area = DrawBevel(target, cellArea, style.BevelOuter);
    // A highlighted item gets this solid 3-pixel inward ring in place of the style's inner bevel.
    const TThumbBevel highlight{TThumbBevelKind::Solid, -3, int(HighlightBevelColor)};
    const TThumbBevel& inner = item.Highlighted ? highlight : style.BevelInner;
    DrawBevel(target, area, inner);
    // The room a thumbnail and the rings of its own bevel have inside both bevels.
    TRect room = Intersection(InsideBevel(cellArea, style.BevelOuter), InsideBevel(area, inner));
    // The image bevel's rings go outwards around the image, so their width is taken off the room
    // to keep them inside the bevels.
    if (style.BevelImage.Kind != TThumbBevelKind::None && style.BevelImage.Width > 0)
        room = Inflate(room, -style.BevelImage.Width);

    // Group frame.
    if (item.GroupColor != 0) {
        const TColor32 c = SetAlpha(item.GroupColor, 255);
        target.FillRectS(TRect{area.Left, area.Top, area.Right, area.Top + GroupBand}, c);
        target.FillRectS(TRect{area.Left, area.Bottom - GroupBand, area.Right, area.Bottom}, c);
        target.FillRectS(TRect{area.Left, area.Top, area.Left + GroupBand, area.Bottom}, c);
        target.FillRectS(TRect{area.Right - GroupBand, area.Top, area.Right, area.Bottom}, c);
    }

    // Caption band.
    const TRect caption{0, H - captionHeight, W, H};
    // Recorded for every cell, whatever is drawn in the band.
    item.CaptionRect = caption;
    if (item.GroupColor != 0)
        target.FillRectS(caption, SetAlpha(item.GroupColor, 255));
    else if (style.ColorTextBackground != 0)
        target.FillRectTS(caption, style.ColorTextBackground);
    if (hover == hpCaption)
        target.FillRectTS(caption, CaptionHoverTint);
    DrawBevel(target, caption, style.BevelTextBox);

    if (hover != hpNone && hover != hpCaption)
        target.FillRectTS(target.BoundsRect(), styles.HoveredBackground);

    // Thumbnail.
    const TBitmap32* thumb = Thumbnail(item);
    item.ImageRect = TRect{};
    // Items marked RemoveWhenDone, or without a thumbnail, get no image, and ImageRect stays
    // empty.
    if (!item.RemoveWhenDone && thumb != nullptr) {
        const TPoint size = FittedSize(thumb->Width(), thumb->Height(), room);
        const int w = size.X;
        const int h = size.Y;
        int x = W / 2 - w / 2;
        int y = (H - 26) / 2 - h / 2 + 4;
        // A thumbnail that fits is drawn as it is. A reduced one is clamped into the room, because
        // the centred position may push it across a bevel.
        if (w == thumb->Width() && h == thumb->Height()) {
            target.Draw(x, y, *thumb);
        } else {
            // Made at a larger size than the cell has now; drawn reduced until it is made again.
            x = std::clamp(x, room.Left, std::max(room.Left, room.Right - w));
            y = std::clamp(y, room.Top, std::max(room.Top, room.Bottom - h));
            // Resampler values above 4 are capped at 4.
            StretchTransfer(target, TRect{x, y, x + w, y + h}, *thumb, thumb->BoundsRect(),
                            TResamplerCode(std::min<uint8_t>(context.Resampler, 4)), thumb->DrawMode,
                            thumb->MasterAlpha);
        }
        const TRect image{x, y, x + w, y + h};
        DrawBevel(target, image, style.BevelImage);
        item.ImageRect = image;
    }

    // Caption text.
    const TRect textRect{2, H - captionHeight + 1, W - 2, H + 2};
    // Style 0 elides the end through the canvas, and style 1 elides the middle through
    // CaptionText.
    if (context.CaptionStyle == 0 || context.CaptionStyle == 1) {
        TCanvas32 canvas(target);
        canvas.Font = context.Font;
        const int textWidth = textRect.Width();
        const QString text =
            context.CaptionStyle == 0
                ? canvas.ElideRight(item.Name, textWidth)
                : CaptionText(item.Name, textWidth, 1, [&canvas](const QString& s) { return canvas.TextWidth(s); });
        if (!text.isEmpty())
            canvas.TextRect(textRect, text, WindowsColorToArgb(style.ColorText),
                            int(Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine));
    }

    // Overlay icons.
    const TBitmap32* icons = context.Icons;
    const int side = icons != nullptr ? icons->Height() : 0;
    const int T = textRect.Top;
    // The colour label and the rating share the square at the top right, so both rectangles are
    // equal and the rating icon is drawn over the label. Colour c uses icon c + 4 and rating r
    // uses icon r - 1.
    const TRect labelSquare = IconSquare(W - 16, 5, side);
    if (icons != nullptr && item.Color > 0)
        DrawIcon(target, *icons, item.Color + 4, W - 16, 5);
    item.ColorRect = labelSquare;
    if (hover == hpColor)
        target.FillRectTS(labelSquare, IconHoverTint);
    if (icons != nullptr && item.Rating > 0)
        DrawIcon(target, *icons, item.Rating - 1, W - 16, 5);
    item.RatingRect = labelSquare;
    if (hover == hpRating)
        target.FillRectTS(labelSquare, IconHoverTint);

    // Tagged items always show icon 13. Untagged ones show the empty box, icon 12, only when mark
    // boxes are on and the cell is not plain; otherwise TagBoxRect is empty, so clicks there miss.
    int tagIcon = -1;
    if (item.Tagged)
        tagIcon = 13;
    else if (!plain && context.ShowMarkBoxes)
        tagIcon = 12;
    if (tagIcon < 0) {
        item.TagBoxRect = TRect{};
    } else {
        if (icons != nullptr)
            DrawIcon(target, *icons, tagIcon, 5, T - 18);
        item.TagBoxRect = IconSquare(5, T - 18, side);
        if (hover == hpTagBox)
            target.FillRectTS(item.TagBoxRect, IconHoverTint);
    }
    if (icons != nullptr && item.HasCategories)
        DrawIcon(target, *icons, 11, 4, 5);
    if (icons != nullptr && item.Animated)
        DrawIcon(target, *icons, 10, W - 16, T - 18);

    // Missing thumbnail.
    if (drawMissingCross && thumb == nullptr) {
        // The cross runs corner to corner over the whole cell, caption included, and any image hit
        // rectangle is cleared.
        target.LineS(0, 0, W - 1, H - 1, MissingCrossColor);
        target.LineS(W - 1, 0, 0, H - 1, MissingCrossColor);
        item.ImageRect = TRect{};
    }

    target.Changed();
    target.EndUpdate();
}
