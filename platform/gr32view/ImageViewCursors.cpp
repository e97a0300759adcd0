/*
 * Keeps the view cursors in a table indexed by cursor number, with slot 0 unused. The table is
 * filled once, either by the first ImageViewCursor call or by an explicit LoadImageViewCursors
 * call.
 */
#include "ImageViewCursors.h"

#include <QPainter>
#include <QPixmap>

#include <array>
#include <optional>

namespace {

std::array<std::optional<QCursor>, 4>& Table()
{
    static std::array<std::optional<QCursor>, 4> T;
    return T;
}

// A lens with a handle, drawn in code: no cursor file has to ship with the program.
QCursor MakeMagnifier()
{
    QPixmap P(32, 32);
    P.fill(Qt::transparent);
    QPainter G(&P);
    G.setRenderHint(QPainter::Antialiasing);
    // A wide white stroke drawn under a narrow black one gives a black lens and handle edged in
    // white.
    G.setPen(QPen(Qt::white, 4));
    G.drawEllipse(QRectF(3, 3, 17, 17));
    G.drawLine(QPointF(18, 18), QPointF(28, 28));
    G.setPen(QPen(Qt::black, 2));
    G.drawEllipse(QRectF(3, 3, 17, 17));
    G.drawLine(QPointF(18, 18), QPointF(28, 28));
    G.end();
    // The hot spot (11, 11) lies near the lens centre, which is at 3 + 17 / 2.
    return QCursor(P, 11, 11);
}

} // namespace

void LoadImageViewCursors()
{
    auto& T = Table();
    // The first hand slot stands for the whole table, because all three slots are filled together.
    if (T[crHand1])
        return;
    T[crHand1] = QCursor(Qt::OpenHandCursor);
    T[crHand2] = QCursor(Qt::ClosedHandCursor);
    T[crMagnifier] = MakeMagnifier();
}

QCursor ImageViewCursor(int Number)
{
    LoadImageViewCursors();
    const auto& T = Table();
    if (Number >= 1 && Number <= 3 && T[size_t(Number)])
        return *T[size_t(Number)];
    return QCursor(Qt::ArrowCursor);
}
