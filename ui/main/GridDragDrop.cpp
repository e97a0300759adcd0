#include "GridDragDrop.h"
#include "FileNameCodec.h"

#include "vdError.h"
#include "vdImageItem.h"
#include "vdVireldo.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QUrl>
#include <QWidget>

TGridDragDrop::TGridDragDrop(QWidget* Pane, std::function<TVireldo*()> Core, QObject* Parent)
    : QObject(Parent), pane_(Pane), core_(std::move(Core))
{
    pane_->setAcceptDrops(true);
    pane_->installEventFilter(this);
}

std::unique_ptr<QMimeData> TGridDragDrop::FilesMimeData(std::span<const TImageItem* const> Items)
{
    QList<QUrl> Urls;
    Urls.reserve(qsizetype(Items.size()));
    for (const TImageItem* Item : Items)
        Urls << QUrl::fromEncoded(LocalFileUrl(Item->FileName));
    auto Data = std::make_unique<QMimeData>();
    Data->setUrls(Urls);
    return Data;
}

TVireldo* TGridDragDrop::LiveCore() const
{
    TVireldo* C = core_ ? core_() : nullptr;
    return C && C->Initialized ? C : nullptr;
}

void TGridDragDrop::Arm(int X, int Y)
{
    armed_ = true;
    pressPos_ = QPoint(X, Y);
}

void TGridDragDrop::EndReorder(TVireldo& C)
{
    if (const TStatus Saved = C.Grid().EndReorder(); !Saved && OnError)
        OnError(Saved.Error());
}

Qt::DropAction TGridDragDrop::StartDrag(int X, int Y)
{
    armed_ = false;
    TVireldo* C = LiveCore();
    if (!C || C->Selection().Items().empty() || dragging_)
        return Qt::IgnoreAction;
    // The drag owns its data; Qt frees a drag it ran, we free one a test ran.
    auto* Drag = new QDrag(pane_);
    Drag->setMimeData(FilesMimeData(C->Selection().Items()).release());
    C->Grid().BeginReorder(X, Y);
    dragging_ = true;
    droppedHere_ = false;

    const QPointer<TGridDragDrop> Self(this);
    Qt::DropAction Result = Qt::IgnoreAction;
    if (ExecDrag) {
        Result = ExecDrag(*Drag);
        Drag->deleteLater();
    } else {
        // Copy is what a plain drop onto another program does; the grid itself asks for a move.
        Result = Drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    }
    // The window may have gone while the drag ran its own event loop.
    if (!Self)
        return Result;
    dragging_ = false;
    if (TVireldo* Now = LiveCore()) {
        // A drag given up over the grid leaves no drop point behind to act on.
        if (!droppedHere_)
            Now->Grid().ClearDropMarker();
        EndReorder(*Now);
    }
    return Result;
}

bool TGridDragDrop::eventFilter(QObject* Watched, QEvent* Event)
{
    const QEvent::Type Type = Event->type();
    switch (Type) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        break;
    default:
        return false;
    }
    if (Watched != static_cast<QObject*>(pane_))
        return false;

    if (Type == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton)
            armed_ = false;
        return false;
    }
    if (Type == QEvent::MouseMove) {
        auto* Mouse = static_cast<QMouseEvent*>(Event);
        if (!armed_)
            return false;
        if (!(Mouse->buttons() & Qt::LeftButton)) {
            armed_ = false;
            return false;
        }
        const QPoint Pos = Mouse->position().toPoint();
        if ((Pos - pressPos_).manhattanLength() < QApplication::startDragDistance())
            return false;
        StartDrag(pressPos_.x(), pressPos_.y());
        return true;
    }

    TVireldo* C = LiveCore();
    if (Type == QEvent::DragLeave) {
        // The marker goes with the pointer.
        if (C && C->Grid().Reordering() && C->Grid().DropIndex() >= 0)
            C->Grid().ClearDropMarker();
        return true;
    }
    auto* Drop = static_cast<QDropEvent*>(Event);
    // Only the grid's own drag (a reorder under way) may drop here.
    if (!C || !C->Grid().Reordering() || !(Drop->possibleActions() & Qt::MoveAction)) {
        Drop->ignore();
        return true;
    }
    const QPoint Pos = Drop->position().toPoint();
    const bool Allowed = C->Grid().ReorderDragOver(Pos.x(), Pos.y());
    if (Type == QEvent::DragEnter) {
        // Entering is always taken, so the moves that follow are reported; each says yes or no.
        Drop->setDropAction(Qt::MoveAction);
        Drop->accept();
        return true;
    }
    if (!Allowed) {
        Drop->ignore();
        return true;
    }
    Drop->setDropAction(Qt::MoveAction);
    Drop->accept();
    if (Type == QEvent::Drop) {
        droppedHere_ = true;
        EndReorder(*C);
    }
    return true;
}
