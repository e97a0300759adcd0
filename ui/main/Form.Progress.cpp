#include "Form.Progress.h"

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
    setObjectName(QStringLiteral("FProgress"));
    setWindowTitle(QStringLiteral("Progress"));
    setWindowModality(Qt::NonModal);
    auto* Layout = new QVBoxLayout(this);
    FLabel = new QLabel(this);
    FLabel->setObjectName(QStringLiteral("lbText"));
    // A file name is shown as it is, never taken for markup.
    FLabel->setTextFormat(Qt::PlainText);
    // The label keeps its height when empty; a name longer than the window is cut, not wrapped.
    FLabel->setMinimumHeight(FLabel->fontMetrics().height());
    FLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    FBar = new QProgressBar(this);
    FBar->setObjectName(QStringLiteral("ProgressBar"));
    FBar->setTextVisible(false);
    Layout->addWidget(FLabel);
    Layout->addWidget(FBar);
    setFixedSize(WindowWidth, sizeHint().height());
}

void TFProgress::Start(int Max, int Min)
{
    FBar->setRange(Min, Max);
    FBar->setValue(Min);
    FLabel->clear();
    if (const QWidget* Owner = parentWidget()) {
        QRect Client = geometry();
        Client.moveCenter(Owner->geometry().center());
        setGeometry(Client);
    }
    show();
}

void TFProgress::Step(int Position, const QString& Text)
{
    FBar->setValue(Position);
    FLabel->setText(Text);
}

int TFProgress::Min() const { return FBar->minimum(); }
int TFProgress::Max() const { return FBar->maximum(); }
int TFProgress::Position() const { return FBar->value(); }
QString TFProgress::Text() const { return FLabel->text(); }

void TFProgress::closeEvent(QCloseEvent* Event) { Event->ignore(); }
