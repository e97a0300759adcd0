/*
 * Blits a bitmap area to a QPainter as opaque pixels. AreaOpaque checks the alpha bytes of the
 * area, and when all of them are 0xFF the bitmap's buffer is wrapped as an RGB32 image without a
 * copy. Otherwise the area is copied with its alpha forced to 0xFF.
 */
#include "ShowBitmap.h"

#include <QImage>
#include <QPainter>
#include <QRect>

namespace {

bool AreaOpaque(const TBitmap32& Bitmap, const QRect& R)
{
    for (int Y = R.top(); Y <= R.bottom(); ++Y) {
        const TColor32* P = Bitmap.ScanLine(Y) + R.left();
        // ANDing every pixel of a row keeps the alpha byte at 0xFF only if each pixel's alpha is
        // 0xFF; a single pixel with alpha 0x80 brings it to 0x80 or lower.
        TColor32 All = 0xFF000000u;
        for (int X = 0; X < R.width(); ++X)
            All &= P[X];
        if ((All & 0xFF000000u) != 0xFF000000u)
            return false;
    }
    return true;
}

} // namespace

void ShowBitmapOpaque(QPainter& Painter, const TBitmap32& Bitmap, const QRect& Area)
{
    // Clipping first keeps both the opacity scan and the copy inside the bitmap, and an area
    // wholly outside it draws nothing.
    const QRect R = Area.intersected(QRect(0, 0, Bitmap.Width(), Bitmap.Height()));
    if (R.isEmpty())
        return;
    const qsizetype Stride = qsizetype(Bitmap.Width()) * 4;
    if (AreaOpaque(Bitmap, R)) {
        const QImage View(reinterpret_cast<const uchar*>(Bitmap.Bits()), Bitmap.Width(), Bitmap.Height(), Stride,
                          QImage::Format_RGB32);
        Painter.drawImage(R.topLeft(), View, R);
        return;
    }
    // QImage's RGB32 expects 0xFF alpha bytes; other values would leak into the composition.
    QImage Copy(R.size(), QImage::Format_RGB32);
    if (Copy.isNull())
        return;
    for (int Y = 0; Y < R.height(); ++Y) {
        const TColor32* Src = Bitmap.ScanLine(R.top() + Y) + R.left();
        auto* Dst = reinterpret_cast<uint32_t*>(Copy.scanLine(Y));
        for (int X = 0; X < R.width(); ++X)
            Dst[X] = Src[X] | 0xFF000000u;
    }
    Painter.drawImage(R.topLeft(), Copy);
}
