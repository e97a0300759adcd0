/*
 * These functions draw the viewer's five pointer shapes in code and keep them in one table built
 * on first use. The table is indexed by cursor number minus crViewerCross, in the order cross,
 * left, right, up, down. LoadViewerCursors fills the table once. ViewerCursor fills it when
 * needed, returns the blank pointer for crViewerNone and the standard arrow for numbers outside 11
 * to 15.
 */
#include "ViewerCursors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>
#include <optional>

namespace {

constexpr int kSize = 32;

// An arrow pointing right, turned by Degrees, white with a black outline; hot spot at its tip.
QCursor ArrowCursor(int Degrees)
{
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Rotation happens about the pixmap's centre. Qt's y axis points down, so 90 degrees points
    // the arrow down and -90 points it up.
    p.translate(kSize / 2.0, kSize / 2.0);
    p.rotate(Degrees);
    QPainterPath path;
    path.moveTo(14, 0);
    path.lineTo(2, -10);
    path.lineTo(2, -4);
    path.lineTo(-12, -4);
    path.lineTo(-12, 4);
    path.lineTo(2, 4);
    path.lineTo(2, 10);
    path.closeSubpath();
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(Qt::white);
    p.drawPath(path);
    p.end();
    QTransform t;
    t.rotate(Degrees);
    // The hot spot is the tip (14, 0) turned by the same angle and moved to the centre. For
    // example, 180 degrees gives (2, 16) and 90 degrees gives (16, 30).
    const QPointF tip = t.map(QPointF(14, 0)) + QPointF(kSize / 2.0, kSize / 2.0);
    return QCursor(pm, int(tip.x()), int(tip.y()));
}

QCursor CrossCursor()
{
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    const int c = kSize / 2;
    // A 3-pixel black cross sits under a 1-pixel white one, so the pointer shows on both light and
    // dark pictures.
    p.setPen(QPen(Qt::black, 3));
    p.drawLine(c, 4, c, kSize - 4);
    p.drawLine(4, c, kSize - 4, c);
    p.setPen(QPen(Qt::white, 1));
    p.drawLine(c, 4, c, kSize - 4);
    p.drawLine(4, c, kSize - 4, c);
    p.end();
    return QCursor(pm, c, c);
}

std::optional<std::array<QCursor, 5>>& Table()
{
    // A function-local static builds the table on first use, after the application object exists,
    // which QPixmap needs.
    static std::optional<std::array<QCursor, 5>> table;
    return table;
}

} // namespace

void LoadViewerCursors()
{
    auto& table = Table();
    if (table)
        return;
    table = std::array<QCursor, 5>{CrossCursor(), ArrowCursor(180), ArrowCursor(0), ArrowCursor(-90), ArrowCursor(90)};
}

QCursor ViewerCursor(int Number)
{
    if (Number == crViewerNone)
        return QCursor(Qt::BlankCursor);
    if (Number < crViewerCross || Number > crViewerDown)
        return QCursor(Qt::ArrowCursor);
    LoadViewerCursors();
    return (*Table())[size_t(Number - crViewerCross)];
}
