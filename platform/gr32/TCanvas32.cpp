/*
 * Draws text onto a TBitmap32 by wrapping its pixel buffer in a QImage and painting with QPainter,
 * then raising the bitmap's Changed(). The measuring helpers use QFontMetrics on the same Font, so
 * TextOut sizes its rectangle from TextWidth and TextHeight before it hands that rectangle to
 * TextRect.
 */
#include "TCanvas32.h"
#include "TBitmap32.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace {

// A QImage over the bitmap's own pixels; valid while the bitmap keeps its size.
QImage Wrap(TBitmap32& bitmap)
{
    // The stride is four bytes per pixel with no row padding, and Format_ARGB32 reads each 32-bit
    // word as 0xAARRGGBB, the layout TColor32 uses.
    return QImage(reinterpret_cast<uchar*>(bitmap.Bits()), bitmap.Width(), bitmap.Height(),
                  qsizetype(bitmap.Width()) * 4, QImage::Format_ARGB32);
}

QColor ToQColor(TColor32 c) { return QColor(RedComponent(c), GreenComponent(c), BlueComponent(c), AlphaComponent(c)); }

} // namespace

void TCanvas32::TextRect(const TRect& rect, const QString& text, TColor32 color, int flags) const
{
    if (bitmap_.Empty() || rect.IsEmpty() || text.isEmpty())
        return;
    QImage image = Wrap(bitmap_);
    {
        QPainter painter(&image);
        if (!painter.isActive())
            return;
        painter.setFont(Font);
        painter.setPen(ToQColor(color));
        const QRect r(rect.Left, rect.Top, rect.Width(), rect.Height());
        painter.setClipRect(r);
        painter.drawText(r, flags, text);
    }
    bitmap_.Changed();
}

void TCanvas32::TextOut(int x, int y, const QString& text, TColor32 color) const
{
    // Two pixels are added to the advance width so that the clip rectangle reaches past the
    // advance.
    const int w = TextWidth(text) + 2;
    TextRect(TRect{x, y, x + w, y + TextHeight(text)}, text, color, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine);
}

int TCanvas32::TextWidth(const QString& text) const { return QFontMetrics(Font).horizontalAdvance(text); }

int TCanvas32::TextHeight(const QString& text) const
{
    return QFontMetrics(Font).boundingRect(QRect(), Qt::TextSingleLine, text).height();
}

QString TCanvas32::ElideRight(const QString& text, int width) const
{
    return QFontMetrics(Font).elidedText(text, Qt::ElideRight, width);
}
