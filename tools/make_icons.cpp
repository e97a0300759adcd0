// Draws resources/icons.png, the overlay icon strip of the thumbnail grid: one row of 16x16
// icons. 0-4 rating 1-5, 5-9 colour labels 1-5, 10 animated, 11 has categories,
// 12 empty tag box, 13 tagged box.
//
// Build and run:
//   g++ -std=c++20 -fPIC tools/make_icons.cpp -o /tmp/make_icons $(pkg-config --cflags --libs Qt6Gui)
//   QT_QPA_PLATFORM=offscreen /tmp/make_icons resources/icons.png
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>

#include <cstdio>

namespace {

constexpr int S = 16;
constexpr int Count = 14;

// The colour labels 1 to 5: red, yellow, green, blue, purple.
const QColor LabelColors[5] = {QColor(0xE0, 0x30, 0x30), QColor(0xF0, 0xC8, 0x20), QColor(0x38, 0xB0, 0x40),
                               QColor(0x30, 0x70, 0xE0), QColor(0xA0, 0x40, 0xC0)};

QPolygonF Star(QPointF c, double outer, double inner)
{
    QPolygonF p;
    for (int i = 0; i < 10; ++i) {
        const double a = -M_PI / 2 + i * M_PI / 5;
        const double r = (i % 2) ? inner : outer;
        p << QPointF(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    }
    return p;
}

// A gold star with the rating digit on it.
void DrawRating(QPainter& p, int k, int rating)
{
    p.save();
    p.translate(k * S, 0);
    p.setPen(QPen(QColor(0x80, 0x50, 0x00), 1.0));
    p.setBrush(QColor(0xFF, 0xC8, 0x20));
    p.drawPolygon(Star(QPointF(8, 8.4), 7.6, 3.4));
    QFont f("DejaVu Sans");
    f.setPixelSize(8);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x40, 0x20, 0x00));
    p.drawText(QRectF(0, 3, S, 11), Qt::AlignCenter, QString::number(rating));
    p.restore();
}

// A round colour dot with a dark rim and a small highlight.
void DrawLabel(QPainter& p, int k, const QColor& c)
{
    p.save();
    p.translate(k * S, 0);
    p.setPen(QPen(c.darker(170), 1.0));
    p.setBrush(c);
    p.drawEllipse(QPointF(8, 8), 6.3, 6.3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 110));
    p.drawEllipse(QPointF(6, 5.8), 2.2, 1.6);
    p.restore();
}

// A film frame with a play triangle.
void DrawAnimated(QPainter& p, int k)
{
    p.save();
    p.translate(k * S, 0);
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1.0));
    p.setBrush(QColor(0xF4, 0xF4, 0xF4));
    p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 2, 2);
    QPolygonF tri;
    tri << QPointF(6, 5) << QPointF(11.5, 8) << QPointF(6, 11);
    p.setBrush(QColor(0x20, 0x90, 0x30));
    p.setPen(QPen(QColor(0x10, 0x50, 0x18), 1.0));
    p.drawPolygon(tri);
    p.restore();
}

// A price label with a hole: the item carries categories.
void DrawCategories(QPainter& p, int k)
{
    p.save();
    p.translate(k * S, 0);
    QPainterPath path;
    path.moveTo(1.5, 4);
    path.lineTo(9.5, 4);
    path.lineTo(14.5, 8);
    path.lineTo(9.5, 12);
    path.lineTo(1.5, 12);
    path.closeSubpath();
    p.setPen(QPen(QColor(0x60, 0x40, 0x10), 1.0));
    p.setBrush(QColor(0xF0, 0xB0, 0x50));
    p.drawPath(path);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(10, 8), 1.3, 1.3);
    p.restore();
}

// A check box, empty or ticked.
void DrawTagBox(QPainter& p, int k, bool ticked)
{
    p.save();
    p.translate(k * S, 0);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.0));
    p.setBrush(QColor(255, 255, 255, ticked ? 255 : 200));
    p.drawRoundedRect(QRectF(1.5, 1.5, 12, 12), 2, 2);
    if (ticked) {
        QPainterPath tick;
        tick.moveTo(4, 8);
        tick.lineTo(6.8, 11);
        tick.lineTo(12, 4.5);
        p.setPen(QPen(QColor(0x10, 0x90, 0x20), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }
    p.restore();
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icons OUTPUT.png\n");
        return 2;
    }
    QImage strip(S * Count, S, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    {
        QPainter p(&strip);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        for (int i = 0; i < 5; ++i)
            DrawRating(p, i, i + 1);
        for (int i = 0; i < 5; ++i)
            DrawLabel(p, 5 + i, LabelColors[i]);
        DrawAnimated(p, 10);
        DrawCategories(p, 11);
        DrawTagBox(p, 12, false);
        DrawTagBox(p, 13, true);
    }
    if (!strip.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "make_icons: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
