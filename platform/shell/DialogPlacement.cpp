#include "DialogPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

QMargins FrameMargins(const QWidget& W)
{
    const QRect F = W.frameGeometry();
    const QRect G = W.geometry();
    return {G.left() - F.left(), G.top() - F.top(), F.right() - G.right(), F.bottom() - G.bottom()};
}

// Owner's window, when it is on screen.
const QWidget* ShownWindow(const QWidget* Owner)
{
    const QWidget* W = Owner ? Owner->window() : nullptr;
    return W && W->isVisible() ? W : nullptr;
}

// The window Dialog belongs to, when it is on screen.
const QWidget* ShownOwner(const QWidget& Dialog) { return ShownWindow(Dialog.parentWidget()); }

// The screen whose work area holds a dialog of Owner: Owner's.
const QScreen* WorkScreen(const QWidget& Dialog, const QWidget* Owner)
{
    const QScreen* Screen = Owner ? Owner->screen() : Dialog.screen();
    return Screen ? Screen : QGuiApplication::primaryScreen();
}

// What the window manager adds around Dialog: its own frame once it has one, else Guess's.
QMargins FrameMarginsOr(const QWidget& Dialog, const QWidget* Guess)
{
    QMargins M = FrameMargins(Dialog);
    if (M.isNull() && Guess)
        M = FrameMargins(*Guess->window());
    return M;
}

void PlaceOver(QWidget& Dialog, const QWidget* Owner)
{
    if (!Dialog.testAttribute(Qt::WA_Resized))
        Dialog.adjustSize();
    const QScreen* Screen = WorkScreen(Dialog, Owner);
    if (!Screen)
        return;
    const QRect Avail = Screen->availableGeometry();
    const QMargins Margins = FrameMarginsOr(Dialog, Owner ? Owner : Dialog.parentWidget());
    const QSize Frame = Dialog.size().grownBy(Margins);
    const QRect At = CentredFrame(Frame, Owner ? Owner->frameGeometry() : Avail, Avail);
    // The client rectangle: the window manager puts the frame around it.
    Dialog.setGeometry(At.marginsRemoved(Margins));
}

// Places its dialog whenever it is shown; the show event comes before the window is mapped.
class TPlaceOnShow : public QObject {
public:
    explicit TPlaceOnShow(QWidget& Dialog) : QObject(&Dialog), dialog_(Dialog) { Dialog.installEventFilter(this); }

    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Watched == &dialog_ && Event->type() == QEvent::Show)
            PlaceOverParent(dialog_);
        return false;
    }

private:
    QWidget& dialog_;
};

} // namespace

QRect CentredFrame(QSize Frame, const QRect& Owner, const QRect& Avail)
{
    QRect R(QPoint(), Frame.boundedTo(Avail.size()));
    R.moveCenter(Owner.center());
    R.moveLeft(std::clamp(R.left(), Avail.left(), Avail.right() + 1 - R.width()));
    R.moveTop(std::clamp(R.top(), Avail.top(), Avail.bottom() + 1 - R.height()));
    return R;
}

QMargins FrameMarginsOf(const QWidget& Dialog)
{
    // Before its first showing a window has no frame yet: its parent's frame is the best guess
    // of what the window manager adds.
    return FrameMarginsOr(Dialog, Dialog.parentWidget());
}

void PlaceFrameAt(QWidget& Dialog, QRect Frame)
{
    const QScreen* Screen = WorkScreen(Dialog, ShownOwner(Dialog));
    if (!Screen)
        return;
    const QRect Avail = Screen->availableGeometry();
    Frame = CentredFrame(Frame.size(), Frame, Avail);
    // The client rectangle: the window manager puts the frame around it.
    Dialog.setGeometry(Frame.marginsRemoved(FrameMarginsOf(Dialog)));
}

void PlaceOverParent(QWidget& Dialog) { PlaceOver(Dialog, ShownOwner(Dialog)); }

void PlaceOverWindow(QWidget& Dialog, const QWidget& Window) { PlaceOver(Dialog, ShownWindow(&Window)); }

void KeepOverParent(QWidget& Dialog) { new TPlaceOnShow(Dialog); }
