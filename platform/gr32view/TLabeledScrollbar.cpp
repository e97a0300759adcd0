/*
 * Wraps a QScrollBar between a caption label and a value label, and turns the bar's Qt signals and
 * mouse events into the plain std::function callbacks that the panels set. Every position change,
 * whether from code or from the user, runs through the valueChanged connection, which rewrites the
 * value label and then raises OnChange. An event filter on the bar sorts the mouse input: left
 * presses reach the bar for dragging, right and middle presses go only to OnMouseDown, and a left
 * release is replayed to the bar before OnMouseUp. Wheel input never scrolls the bar itself;
 * DoMouseWheel is the entry for a wheel step.
 */
#include "TLabeledScrollbar.h"

#include "TControlEvents.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

TLabeledScrollbar::TLabeledScrollbar(const QString& Caption, QWidget* Parent)
    : QWidget(Parent), caption_(new QLabel(Caption, this)), bar_(new QScrollBar(Qt::Horizontal, this)),
      value_(new QLabel(this))
{
    auto* L = new QHBoxLayout(this);
    L->setContentsMargins(2, 1, 2, 1);
    L->setSpacing(6);
    // Reserves room for a sample caption and for the widest expected value text, so sliders with
    // shorter captions or values keep the same label widths.
    caption_->setMinimumWidth(caption_->fontMetrics().horizontalAdvance(QStringLiteral("Highlights clip:")) + 4);
    value_->setMinimumWidth(value_->fontMetrics().horizontalAdvance(QStringLiteral("-0000.00%")) + 4);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    L->addWidget(caption_);
    L->addWidget(bar_, 1);
    L->addWidget(value_);
    bar_->setContextMenuPolicy(Qt::NoContextMenu);
    // Filtering the bar's own events lets eventFilter see presses, releases and wheel steps before
    // the bar acts on them.
    bar_->installEventFilter(this);
    // Connected to valueChanged rather than to slider moves, so SetPosition, arrow clicks, track
    // clicks and drags all refresh the label and reach OnChange; setting the current value again
    // emits nothing.
    connect(bar_, &QScrollBar::valueChanged, this, [this] {
        ShowValue();
        if (OnChange)
            OnChange();
    });
    // Fills the label for the initial position before any change arrives.
    ShowValue();
}

int TLabeledScrollbar::Position() const { return bar_->value(); }
void TLabeledScrollbar::SetPosition(int Value) { bar_->setValue(Value); }
int TLabeledScrollbar::Min() const { return bar_->minimum(); }
int TLabeledScrollbar::Max() const { return bar_->maximum(); }

void TLabeledScrollbar::SetRange(int Min, int Max)
{
    // setRange may clamp the position, which then emits valueChanged; the explicit ShowValue
    // covers the case where the position stays the same.
    bar_->setRange(Min, Max);
    ShowValue();
}

void TLabeledScrollbar::SetSmallChange(int Value) { bar_->setSingleStep(Value); }
void TLabeledScrollbar::SetLargeChange(int Value) { bar_->setPageStep(Value); }
int TLabeledScrollbar::SmallChange() const { return bar_->singleStep(); }
int TLabeledScrollbar::LargeChange() const { return bar_->pageStep(); }

QString TLabeledScrollbar::Caption() const { return caption_->text(); }
void TLabeledScrollbar::SetCaption(const QString& Text) { caption_->setText(Text); }

void TLabeledScrollbar::SetHandleColor(const QColor& Color)
{
    QPalette P = bar_->palette();
    P.setColor(QPalette::Button, Color);
    bar_->setPalette(P);
}

QString TLabeledScrollbar::ValueText() const
{
    // Example: Position 150, Multiplier 0.1 and FormatString "%f%%" give V near 15, written as
    // "15.00", and "%%" then collapses to "%", giving "15.00%". With "%d", Position 7 and
    // Multiplier 0.5 give 3.5, which lround turns into 4. Only one placeholder kind is filled, so
    // a string holding both keeps its "%f".
    const float V = Value();
    QString Text = FormatString;
    // The two forms the panels use; "%f" has two decimals, as the format routine of the
    // panels' toolkit writes it.
    if (Text.contains(QStringLiteral("%d")))
        Text.replace(QStringLiteral("%d"), QString::number(std::lround(V)));
    else if (Text.contains(QStringLiteral("%f")))
        Text.replace(QStringLiteral("%f"), QString::number(double(V), 'f', 2));
    return Text.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

void TLabeledScrollbar::ShowValue() { value_->setText(ValueText()); }

bool TLabeledScrollbar::DoMouseWheel(TShiftState, int WheelDelta)
{
    if (WheelDelta == 0)
        return false;
    // Whole notches are multiples of 120, and a smaller delta from a fine-grained wheel still
    // moves one step in its direction. Example: 240 gives 2 notches, 60 gives 1 and -30 gives -1;
    // with SmallChange 5 and position 10, a delta of 240 moves to 20, which setValue clamps to the
    // range.
    const int Notches = WheelDelta / 120 != 0 ? WheelDelta / 120 : (WheelDelta > 0 ? 1 : -1);
    SetPosition(Position() + Notches * SmallChange());
    return true;
}

void TLabeledScrollbar::wheelEvent(QWheelEvent* Event)
{
    // The panels route the wheel themselves (so a wheel step recomputes like a release); a bar
    // on its own still moves.
    Event->ignore();
}

bool TLabeledScrollbar::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched != bar_)
        return QWidget::eventFilter(Watched, Event);
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* M = static_cast<QMouseEvent*>(Event);
        const TShiftState Shift = ShiftStateOf(M->modifiers(), M->buttons());
        // Returning false leaves the left press to the bar, so handle drags, arrows and track
        // clicks work; leftDown_ records that the coming release belongs to a press the bar saw.
        if (M->button() == Qt::LeftButton) {
            leftDown_ = true;
            if (OnMouseDown)
                OnMouseDown(*this, TMouseButton::Left, Shift);
            return false;
        }
        // Any button that is neither left nor right is reported as middle.
        const TMouseButton B = M->button() == Qt::RightButton ? TMouseButton::Right : TMouseButton::Middle;
        if (OnMouseDown)
            OnMouseDown(*this, B, Shift);
        // The bar's own middle-click jump is not wanted: right and middle belong to the panel.
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* M = static_cast<QMouseEvent*>(Event);
        // Releases of other buttons are swallowed, just as their presses were.
        if (M->button() != Qt::LeftButton)
            return true;
        // A left release with no press seen here passes to the bar untouched and raises nothing.
        if (!leftDown_)
            return false;
        leftDown_ = false;
        // The bar finishes its own handling first, so the handler sees the final position.
        bar_->removeEventFilter(this);
        QCoreApplication::sendEvent(bar_, Event);
        bar_->installEventFilter(this);
        if (OnMouseUp)
            OnMouseUp(*this, TMouseButton::Left, ShiftStateOf(M->modifiers(), M->buttons()));
        return true;
    }
    case QEvent::Wheel:
        // Not the bar's own scrolling: the panel decides what a wheel step does.
        static_cast<QWheelEvent*>(Event)->ignore();
        // Ignoring the event and returning true keeps it from the bar, while Qt passes the
        // unaccepted wheel event on to the parent widgets.
        return true;
    default:
        return QWidget::eventFilter(Watched, Event);
    }
}
