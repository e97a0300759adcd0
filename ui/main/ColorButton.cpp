/*
 * A tool button whose icon is a swatch of its colour. Clicking it opens a colour dialog, and the
 * chosen colour replaces the current one.
 */
#include "ColorButton.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

TColorButton::TColorButton(QWidget* Parent) : QToolButton(Parent)
{
    setIconSize(QSize(48, 14));
    SetColor(color_);
    connect(this, &QToolButton::clicked, this, [this] { Pick(); });
}

void TColorButton::SetColor(const QColor& C)
{
    color_ = C;
    // The swatch has the button's 48 by 14 icon size. The outline is shrunk by one pixel so its
    // right and bottom edges fall inside the pixmap.
    QPixmap Swatch(iconSize());
    Swatch.fill(C);
    QPainter P(&Swatch);
    P.setPen(Qt::black);
    P.drawRect(Swatch.rect().adjusted(0, 0, -1, -1));
    P.end();
    setIcon(QIcon(Swatch));
}

void TColorButton::Pick()
{
    // Opened window-modal, never through a nested event loop of our own.
    auto* D = new QColorDialog(color_, this);
    D->setAttribute(Qt::WA_DeleteOnClose);
    // colorSelected fires only when the dialog is accepted, so cancelling keeps the old colour.
    connect(D, &QColorDialog::colorSelected, this, [this](const QColor& C) { SetColor(C); });
    D->open();
}
