// TLabeledScrollbar: the effect panels' slider. A caption on the left, a horizontal scroll bar
// and a label that shows the value: Position x Multiplier (single precision) through FormatString
// ("%d" a whole number, "%f" two decimals, "%f%%" two decimals and a percent sign). Tag holds the
// slider's default position. OnMouseDown hears every press on the bar (so a panel can put a right
// or middle click to the default); OnMouseUp hears the release of a left press anywhere on the
// bar (handle, arrows, track), which is when panels recompute. GUI thread only.
#pragma once
#include "TShiftState.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollBar;

class TLabeledScrollbar : public QWidget {
public:
    explicit TLabeledScrollbar(const QString& Caption, QWidget* Parent = nullptr);

    int Position() const;
    // Kept within Min..Max; raises OnChange when the position changes.
    void SetPosition(int Value);
    int Min() const;
    int Max() const;
    void SetRange(int Min, int Max);
    void SetSmallChange(int Value);
    void SetLargeChange(int Value);
    int SmallChange() const;
    int LargeChange() const;

    float Multiplier = 1.0f;
    QString FormatString = QStringLiteral("%d");
    // The value a panel reads: Position x Multiplier in single precision.
    float Value() const { return float(Position()) * Multiplier; }
    // The value as the position label shows it.
    QString ValueText() const;
    // The slider's default position (the base of the panels fills it in).
    int Tag = 0;

    QString Caption() const;
    void SetCaption(const QString& Text);
    // The colour of the handle (the red, green and blue sliders of the colour panel).
    void SetHandleColor(const QColor& Color);

    // The wheel over this slider: one SmallChange a notch (120), up raises the value. True when
    // it was taken (a delta of 0 is not).
    bool DoMouseWheel(TShiftState Shift, int WheelDelta);

    QScrollBar* Bar() const { return bar_; }
    QLabel* CaptionLabel() const { return caption_; }
    QLabel* PositionLabel() const { return value_; }

    std::function<void()> OnChange;
    std::function<void(TLabeledScrollbar& Sender, TMouseButton Button, TShiftState Shift)> OnMouseDown;
    std::function<void(TLabeledScrollbar& Sender, TMouseButton Button, TShiftState Shift)> OnMouseUp;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;

private:
    void ShowValue();

    QLabel* caption_;
    QScrollBar* bar_;
    QLabel* value_;
    bool leftDown_ = false;
};
