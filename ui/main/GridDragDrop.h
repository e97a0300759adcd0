// TGridDragDrop: dragging the grid's selection. The files go out as a list of file URLs
// ("text/uri-list", in selection order) to other programs and to the folder tree; dropped back
// onto the grid they move there (the core's reorder drag). Watches the grid pane's mouse and drop
// events; GUI thread only.
#pragma once

#include <QObject>
#include <QPoint>

#include <functional>
#include <memory>
#include <span>
#include <vector>

class QDrag;
class QMimeData;
class QWidget;
class TImageItem;
class TVireldo;
struct TError;

class TGridDragDrop : public QObject {
public:
    // Pane: the grid's paint box (it takes drops from now on). Core answers the core or nullptr
    // once it is gone.
    TGridDragDrop(QWidget* Pane, std::function<TVireldo*()> Core, QObject* Parent);

    // Runs the drag and answers the action the drop took. Unset: QDrag::exec. Tests deliver the
    // drag events themselves from here.
    std::function<Qt::DropAction(QDrag& Drag)> ExecDrag;
    // A failed save of the order file after a reorder.
    std::function<void(const TError& Error)> OnError;

    // A left press at (X, Y) left a selection: moving the pointer past the drag distance with the
    // button held starts the drag.
    void Arm(int X, int Y);
    void Disarm() { armed_ = false; }
    bool Armed() const { return armed_; }
    bool Dragging() const { return dragging_; }

    // The data a drag of Items carries: their files as URLs, in the list's order.
    static std::unique_ptr<QMimeData> FilesMimeData(std::span<const TImageItem* const> Items);

    // Starts the drag of the selection now (the press was at X, Y); nothing without a selection.
    // Returns after the drop (or its cancelling) with the action it took.
    Qt::DropAction StartDrag(int X, int Y);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TVireldo* LiveCore() const;
    void EndReorder(TVireldo& C);

    QWidget* pane_;
    std::function<TVireldo*()> core_;
    bool armed_ = false;
    bool dragging_ = false;
    bool droppedHere_ = false;
    QPoint pressPos_;
};
