// TGridTouch: the grid's touch gestures (with the setting Tablet.Gestures). A finger moved up or
// down scrolls a row per 50 pixels of travel; a tap clicks (a second tap soon after double-clicks);
// a tap of two fingers opens the viewer; a finger held still while a second one taps starts moving
// the selection, which follows the held finger and drops where it is lifted. The window says what
// each gesture does through the handlers. GUI thread only.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>

#include <functional>

class QTouchEvent;
class QWidget;

class TGridTouch : public QObject {
public:
    // Pane: the grid's paint box; it takes touch events from now on.
    TGridTouch(QWidget* Pane, QObject* Parent);

    // Finger travel that scrolls one row; a finger that moves less than TapSlop still taps.
    static constexpr int PanStep = 50;
    static constexpr int TapSlop = 12;
    // How long the first finger rests alone before a second one makes a press-and-tap rather than
    // a tap of two fingers.
    static constexpr int HoldMs = 150;

    std::function<void(int Rows)> OnScroll; // +1: one row further down
    std::function<void(QPoint At, bool Double)> OnTap;
    std::function<void(QPoint At)> OnTwoFingerTap;
    std::function<void(QPoint At)> OnPressAndTap;
    // The held finger moved while the selection is being moved.
    std::function<void(QPoint At)> OnMoveSelection;
    // The fingers were lifted after a press-and-tap (or the touch was cancelled then).
    std::function<void()> OnDropSelection;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Begin(const QTouchEvent& Event);
    void Update(const QTouchEvent& Event);
    void End(const QTouchEvent& Event, bool Cancelled);

    QWidget* pane_;
    int firstId_ = -1;
    QPoint firstStart_;
    QPoint firstNow_;
    QPoint lastPan_;
    int maxPoints_ = 0;
    bool moved_ = false;
    bool panned_ = false;
    bool moving_ = false; // the selection follows the held finger
    bool held_ = false;   // a second finger came after the first had rested
    QElapsedTimer firstDown_;
    QElapsedTimer lastTap_;
    QPoint lastTapAt_;
};
