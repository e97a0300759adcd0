// TFProgress: the progress window of a long operation of the core: a label over a bar, captioned
// "Progress", above every window and centred on its owner. It is not modal; the owner frees it
// when the operation finishes. Lives on the GUI thread.
#pragma once

#include <QString>
#include <QWidget>

class QCloseEvent;
class QLabel;
class QProgressBar;

class TFProgress : public QWidget {
public:
    // A window over Owner (which also frees it with itself), not shown yet.
    explicit TFProgress(QWidget* Owner);

    // The bar runs from Min to Max and stands at Min, the label is empty; the window is shown,
    // centred on its owner.
    void Start(int Max, int Min);
    // The bar moves to Position and the label shows Text (the core has already worded it).
    void Step(int Position, const QString& Text);

    int Min() const;
    int Max() const;
    int Position() const;
    QString Text() const;

protected:
    // Only the operation ends the window: a close request is refused.
    void closeEvent(QCloseEvent* Event) override;

private:
    QLabel* label_ = nullptr;
    QProgressBar* bar_ = nullptr;
};
