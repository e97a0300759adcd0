#include "Form.Progress.h"

#include "DialogPlacement.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

// A fixed width, so that a long item name neither grows the window nor moves it off centre.
constexpr int WindowWidth = 400;

} // namespace

TFProgress::TFProgress(QWidget* Owner)
    : QWidget(Owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("progress_"));
    setWindowTitle(QStringLiteral("Progress"));
    setWindowModality(Qt::NonModal);
    auto* Layout = new QVBoxLayout(this);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("lbText"));
    // A file name is shown as it is, never taken for markup.
    label_->setTextFormat(Qt::PlainText);
    // The label keeps its height when empty; a name longer than the window is cut, not wrapped.
    label_->setMinimumHeight(label_->fontMetrics().height());
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("ProgressBar"));
    bar_->setTextVisible(false);
    Layout->addWidget(label_);
    Layout->addWidget(bar_);
    setFixedSize(WindowWidth, sizeHint().height());
}

void TFProgress::Start(int Max, int Min)
{
    bar_->setRange(Min, Max);
    bar_->setValue(Min);
    label_->clear();
    PlaceOverParent(*this);
    show();
}

void TFProgress::Step(int Position, const QString& Text)
{
    bar_->setValue(Position);
    label_->setText(Text);
}

int TFProgress::Min() const { return bar_->minimum(); }
int TFProgress::Max() const { return bar_->maximum(); }
int TFProgress::Position() const { return bar_->value(); }
QString TFProgress::Text() const { return label_->text(); }

void TFProgress::closeEvent(QCloseEvent* Event) { Event->ignore(); }
