/*
 * Draws the status bar itself instead of using child widgets: six panels laid side by side from
 * their fixed widths, each showing either its text or, when owner-drawn, a progress bar filled
 * from the one shared Done/Total pair. PanelRect is the single layout source, used by painting,
 * NoteRect and PanelWidth, so panel places always follow the bar's current width. The note lives
 * inside the last panel: NoteRect decides where it goes, paintEvent draws it and ends the panel
 * text to the left of it, and event shows it whole as a tooltip. Every setter only stores state
 * and asks for a repaint.
 */
#include "StatusBar.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include <algorithm>
#include <cmath>

// Widths are in pixels. The last panel's 50 is only its minimum, since PanelRect stretches it over
// the rest of the bar. Only the last panel is left-aligned, and it has a 6 pixel margin before its
// text.
TStatusBar::TStatusBar(QWidget* Parent)
    : QStatusBar(Parent), panels_{{{QStringLiteral("Format"), 55, Qt::AlignCenter, 0},
                                   {QStringLiteral("Dimensions"), 96, Qt::AlignCenter, 0},
                                   {QStringLiteral("Filesize"), 90, Qt::AlignCenter, 0},
                                   {QStringLiteral("Modified"), 96, Qt::AlignCenter, 0},
                                   {QStringLiteral("0 items"), 190, Qt::AlignCenter, 0},
                                   {QStringLiteral("Filename"), 50, Qt::AlignLeft | Qt::AlignVCenter, 6}}}
{
    setObjectName(QStringLiteral("StatusBar"));
    setSizeGripEnabled(true);
}

QString TStatusBar::PanelText(int Index) const
{
    // An out-of-range index gives an empty string and does not fail.
    return Index >= 0 && Index < PanelCount ? panels_[Index].Text : QString();
}

void TStatusBar::SetPanelText(int Index, const QString& Text)
{
    // An unchanged text returns early, so repeated updates cause no repaint.
    if (Index < 0 || Index >= PanelCount || panels_[Index].Text == Text)
        return;
    panels_[Index].Text = Text;
    update();
}

void TStatusBar::SetNote(const QString& Text)
{
    if (note_ == Text)
        return;
    note_ = Text;
    update();
}

QRect TStatusBar::NoteRect() const
{
    if (note_.isEmpty())
        return QRect();
    // What the panel's own text leaves, and at least half of it: the focused file's path keeps
    // some room.
    const TPanel& Last = panels_[PanelCount - 1];
    const QRect R = PanelRect(PanelCount - 1).adjusted(1, 2, -2, -2);
    // Example: a 270 pixel inner rect, margin 6 and a 100 pixel text leave 270-6-100-12 = 152. A
    // 200 pixel note then gets min(212, max(152, 135)) = 152 and is placed flush right.
    const int Left = R.width() - Last.Margin - fontMetrics().horizontalAdvance(Last.Text) - 12;
    const int W = std::min(fontMetrics().horizontalAdvance(note_) + 12, std::max(Left, R.width() / 2));
    return QRect(R.right() - W + 1, R.top(), W, R.height());
}

bool TStatusBar::event(QEvent* Event)
{
    if (Event->type() == QEvent::ToolTip) {
        auto* Help = static_cast<QHelpEvent*>(Event);
        if (NoteRect().contains(Help->pos())) {
            // Passing the rect keeps the tooltip up only while the pointer stays over the note.
            QToolTip::showText(Help->globalPos(), note_, this, NoteRect());
            return true;
        }
    }
    return QStatusBar::event(Event);
}

int TStatusBar::PanelWidth(int Index) const { return PanelRect(Index).width(); }

void TStatusBar::SetOwnerDraw(int Index, bool OwnerDraw)
{
    if (Index < 0 || Index >= PanelCount)
        return;
    panels_[Index].OwnerDraw = OwnerDraw;
    update();
}

bool TStatusBar::IsOwnerDraw(int Index) const { return Index >= 0 && Index < PanelCount && panels_[Index].OwnerDraw; }

void TStatusBar::SetProgress(int Done, int Total)
{
    done_ = Done;
    total_ = Total;
    update();
}

int TStatusBar::ProgressWidth(int Done, int Total, int Width)
{
    if (Total <= 0 || Width <= 0 || Done <= 0)
        return 0;
    // Example: 1 of 3 over 100 pixels gives 33.33, which rounds to 33. A Done above Total is
    // clamped to Width.
    const double W = std::nearbyint(static_cast<double>(Done) / Total * Width);
    return W >= Width ? Width : static_cast<int>(W);
}

QRect TStatusBar::PanelRect(int Index) const
{
    if (Index < 0 || Index >= PanelCount)
        return QRect();
    int X = 0;
    for (int I = 0; I < Index; ++I)
        X += panels_[I].Width;
    // The last panel takes what is left of the bar.
    const int W = Index == PanelCount - 1 ? std::max(panels_[Index].Width, width() - X) : panels_[Index].Width;
    return QRect(X, 0, W, height());
}

QSize TStatusBar::sizeHint() const
{
    const QSize S = QStatusBar::sizeHint();
    return QSize(S.width(), std::max(S.height(), fontMetrics().height() + 8));
}

void TStatusBar::paintEvent(QPaintEvent*)
{
    QPainter P(this);
    P.fillRect(rect(), palette().window());
    for (int I = 0; I < PanelCount; ++I) {
        const TPanel& Panel = panels_[I];
        const QRect R = PanelRect(I).adjusted(1, 2, -2, -2);
        if (Panel.OwnerDraw) {
            // Every owner-drawn panel shows the same done_/total_ pair.
            const int W = ProgressWidth(done_, total_, R.width());
            if (W > 0)
                P.fillRect(QRect(R.left(), R.top(), W, R.height()), palette().highlight());
        } else {
            QRect Text = R.adjusted(Panel.Margin, 0, 0, 0);
            if (I == PanelCount - 1 && !note_.isEmpty()) {
                const QRect Note = NoteRect();
                // The panel text ends 7 pixels before the note so the two never overlap; whatever
                // does not fit is elided in the middle below.
                Text.setRight(Note.left() - 7);
                P.fillRect(Note, palette().toolTipBase());
                P.setPen(palette().toolTipText().color());
                P.drawText(Note.adjusted(6, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                           fontMetrics().elidedText(note_, Qt::ElideRight, Note.width() - 12));
            }
            P.setPen(palette().windowText().color());
            P.drawText(Text, static_cast<int>(Panel.Align) | Qt::TextSingleLine,
                       fontMetrics().elidedText(Panel.Text, Qt::ElideMiddle, std::max(0, Text.width())));
        }
        // A separator goes after each panel except the last, one pixel right of its inner rect.
        if (I < PanelCount - 1) {
            P.setPen(palette().mid().color());
            P.drawLine(R.right() + 1, R.top(), R.right() + 1, R.bottom());
        }
    }
}
