/*
 * Turns the pane's touch events into gestures: Begin records the first finger, each Update
 * reclassifies the touch as it goes, and End calls at most one gesture handler. The flags moved_,
 * panned_, held_ and moving_ with maxPoints_ carry that judgement from event to event, and only
 * Begin clears them, so each touch sequence is judged on its own. Double taps also depend on
 * lastTap_ and lastTapAt_, which outlast a single touch.
 */
#include "GridTouch.h"

#include <QApplication>
#include <QTouchEvent>
#include <QWidget>

#include <algorithm>

TGridTouch::TGridTouch(QWidget* Pane, QObject* Parent) : QObject(Parent), pane_(Pane)
{
    // Without this attribute the pane receives no touch events to filter.
    pane_->setAttribute(Qt::WA_AcceptTouchEvents);
    pane_->installEventFilter(this);
}

bool TGridTouch::eventFilter(QObject* Watched, QEvent* Event)
{
    const QEvent::Type Type = Event->type();
    if (Type != QEvent::TouchBegin && Type != QEvent::TouchUpdate && Type != QEvent::TouchEnd &&
        Type != QEvent::TouchCancel)
        return false;
    if (Watched != static_cast<QObject*>(pane_))
        return false;
    const auto& Touch = *static_cast<QTouchEvent*>(Event);
    switch (Type) {
    case QEvent::TouchBegin:
        Begin(Touch);
        break;
    case QEvent::TouchUpdate:
        Update(Touch);
        break;
    default:
        End(Touch, Type == QEvent::TouchCancel);
        break;
    }
    // The touch is the grid's: no mouse events are made of it.
    Event->accept();
    return true;
}

void TGridTouch::Begin(const QTouchEvent& Event)
{
    const QList<QEventPoint>& Points = Event.points();
    // The first finger is the one followed for taps, pans and moving; a touch that begins with no
    // points follows none (id -1).
    firstId_ = Points.isEmpty() ? -1 : Points.first().id();
    firstStart_ = firstNow_ = lastPan_ = Points.isEmpty() ? QPoint() : Points.first().position().toPoint();
    maxPoints_ = int(Points.size());
    moved_ = panned_ = moving_ = held_ = false;
    firstDown_.start();
}

void TGridTouch::Update(const QTouchEvent& Event)
{
    const QList<QEventPoint>& Points = Event.points();
    const QEventPoint* First = nullptr;
    for (const QEventPoint& P : Points) {
        if (P.id() == firstId_) {
            First = &P;
            continue;
        }
        // A second finger pressed after the first has rested alone, unmoved, for at least HoldMs
        // (150 ms) marks the touch as held.
        if (P.state() == QEventPoint::Pressed && maxPoints_ == 1 && !moved_ && firstDown_.elapsed() >= HoldMs)
            held_ = true;
        if ((P.position() - P.pressPosition()).manhattanLength() >= TapSlop)
            moved_ = true;
    }
    maxPoints_ = std::max(maxPoints_, int(Points.size()));
    // A finger that rests has not moved, whatever position it reports.
    if (!First || First->state() == QEventPoint::Stationary)
        return;
    firstNow_ = First->position().toPoint();
    if ((firstNow_ - firstStart_).manhattanLength() >= TapSlop)
        moved_ = true;

    if (moving_) {
        if (OnMoveSelection)
            OnMoveSelection(firstNow_);
        return;
    }
    // A second finger that tapped while the first stayed put.
    if (held_ && maxPoints_ == 2 && !moved_ && Points.size() == 2) {
        for (const QEventPoint& P : Points)
            if (P.id() != firstId_ && P.state() == QEventPoint::Released && First->state() != QEventPoint::Released) {
                moving_ = true;
                if (OnPressAndTap)
                    OnPressAndTap(firstNow_);
                return;
            }
    }
    // One finger pans, a row at a time.
    if (maxPoints_ == 1) {
        const int Diff = firstNow_.y() - lastPan_.y();
        // For example a finger 55 pixels higher than at the last step gives Diff -55 and one row
        // down; lastPan_ then jumps to it, so the next row needs another 50 pixels.
        if (Diff <= -PanStep || Diff >= PanStep) {
            panned_ = true;
            lastPan_ = firstNow_;
            if (OnScroll)
                OnScroll(Diff < 0 ? 1 : -1);
        }
    }
}

void TGridTouch::End(const QTouchEvent& Event, bool Cancelled)
{
    // The final event still carries the last positions and the lift, which can complete a
    // press-and-tap.
    if (!Cancelled)
        Update(Event);
    const bool Moving = moving_;
    moving_ = false;
    firstId_ = -1;
    if (Moving) {
        if (OnDropSelection)
            OnDropSelection();
        return;
    }
    if (Cancelled || moved_ || panned_)
        return;
    if (maxPoints_ == 2) {
        if (!held_ && OnTwoFingerTap)
            OnTwoFingerTap(firstStart_);
        return;
    }
    if (maxPoints_ != 1)
        return;
    // A tap counts as double when it comes within the double-click interval and starts less than
    // 24 pixels (2 * TapSlop) from the previous tap's start.
    const bool Double = lastTap_.isValid() && lastTap_.elapsed() <= QApplication::doubleClickInterval() &&
                        (firstStart_ - lastTapAt_).manhattanLength() < 2 * TapSlop;
    // A double tap ends the pair; a third tap starts a new one.
    if (Double)
        lastTap_.invalidate();
    else
        lastTap_.start();
    lastTapAt_ = firstStart_;
    if (OnTap)
        OnTap(firstStart_, Double);
}
