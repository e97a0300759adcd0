// TColorButton: a button that shows a colour swatch and, when clicked, opens a colour picker
// (not modal); the picked colour becomes its colour.
#pragma once

#include <QColor>
#include <QToolButton>

class TColorButton : public QToolButton {
public:
    explicit TColorButton(QWidget* Parent = nullptr);
    QColor Color() const { return color_; }
    void SetColor(const QColor& C);

private:
    void Pick();
    QColor color_ = Qt::white;
};
