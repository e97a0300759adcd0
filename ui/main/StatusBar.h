// The main window's status bar: six fixed panels with their own widths and alignments, the last
// one stretching; a panel can be owner-drawn as a progress bar instead of its text. A note (what
// the view left out, a folder that went) stands at the right end of the last panel, beside its
// text, until it is replaced or cleared; a pointer resting on it shows it whole.
#pragma once

#include <QStatusBar>

#include <array>

class TStatusBar : public QStatusBar {
public:
    static constexpr int PanelCount = 6;

    explicit TStatusBar(QWidget* Parent = nullptr);

    QString PanelText(int Index) const;
    void SetPanelText(int Index, const QString& Text);
    int PanelWidth(int Index) const;

    // The note; empty clears it.
    void SetNote(const QString& Text);
    const QString& Note() const { return note_; }
    // Where the note is drawn now (empty when there is none).
    QRect NoteRect() const;

    // Panel Index shows the progress bar (Done of Total) instead of its text.
    void SetOwnerDraw(int Index, bool OwnerDraw);
    bool IsOwnerDraw(int Index) const;
    void SetProgress(int Done, int Total);

    // The filled width of a progress bar Width pixels wide: Round(Done / Total x Width), clamped
    // to 0..Width; 0 when Total is not positive.
    static int ProgressWidth(int Done, int Total, int Width);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;
    bool event(QEvent* Event) override;

private:
    struct TPanel {
        QString Text;
        int Width;
        Qt::Alignment Align;
        int Margin;
        bool OwnerDraw = false;
    };
    QRect PanelRect(int Index) const;

    std::array<TPanel, PanelCount> panels_;
    QString note_;
    int done_ = 0;
    int total_ = 0;
};
