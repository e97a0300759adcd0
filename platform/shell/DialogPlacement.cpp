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

// The window Dialog belongs to, when it is on screen.
const QWidget* ShownOwner(const QWidget& Dialog)
{
    const QWidget* Owner = Dialog.parentWidget() ? Dialog.parentWidget()->window() : nullptr;
    return Owner && Owner->isVisible() ? Owner : nullptr;
}

// The screen whose work area holds Dialog: its owner's.
const QScreen* WorkScreen(const QWidget& Dialog)
{
    const QWidget* Owner = ShownOwner(Dialog);
    const QScreen* Screen = Owner ? Owner->screen() : Dialog.screen();
    return Screen ? Screen : QGuiApplication::primaryScreen();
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
    QMargins M = FrameMargins(Dialog);
    if (M.isNull() && Dialog.parentWidget())
        M = FrameMargins(*Dialog.parentWidget()->window());
    return M;
}

void PlaceFrameAt(QWidget& Dialog, QRect Frame)
{
    const QScreen* Screen = WorkScreen(Dialog);
    if (!Screen)
        return;
    const QRect Avail = Screen->availableGeometry();
    Frame = CentredFrame(Frame.size(), Frame, Avail);
    // The client rectangle: the window manager puts the frame around it.
    Dialog.setGeometry(Frame.marginsRemoved(FrameMarginsOf(Dialog)));
}

void PlaceOverParent(QWidget& Dialog)
{
    if (!Dialog.testAttribute(Qt::WA_Resized))
        Dialog.adjustSize();
    const QScreen* Screen = WorkScreen(Dialog);
    if (!Screen)
        return;
    const QWidget* Owner = ShownOwner(Dialog);
    const QRect Avail = Screen->availableGeometry();
    const QSize Frame = Dialog.size().grownBy(FrameMarginsOf(Dialog));
    PlaceFrameAt(Dialog, CentredFrame(Frame, Owner ? Owner->frameGeometry() : Avail, Avail));
}

void KeepOverParent(QWidget& Dialog) { new TPlaceOnShow(Dialog); }
