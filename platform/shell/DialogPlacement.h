// Where the program's dialogs open: centred on the window they belong to, with their whole frame,
// title bar included, on that window's screen. A dialog placed by its own code went wherever its
// code chose (the screen's edge, its title bar above the screen's top). GUI thread.
#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

// The frame of a dialog of the size Frame centred on Owner, moved (and, when larger, shrunk)
// into Avail, the work area of the owner's screen.
QRect CentredFrame(QSize Frame, const QRect& Owner, const QRect& Avail);

// What the window manager adds around Dialog: its own frame once it has one, else its parent's.
QMargins FrameMarginsOf(const QWidget& Dialog);

// Puts Dialog's frame at Frame (its size: the dialog's size grown by FrameMarginsOf), moved (and,
// when larger, shrunk) into the work area of the screen the dialog's parent is on.
void PlaceFrameAt(QWidget& Dialog, QRect Frame);

// Places Dialog, a top-level window, by CentredFrame over its parent's window (the screen's
// centre without a parent); the frame's size is the dialog's own once it is shown, else guessed
// from its parent's.
void PlaceOverParent(QWidget& Dialog);

// Places Dialog as PlaceOverParent does, over Window (when shown) instead of its parent: for a
// dialog that outlives the window it is shown over, and so has none.
void PlaceOverWindow(QWidget& Dialog, const QWidget& Window);

// Places Dialog by PlaceOverParent each time it is shown, after Qt and its own code are done.
void KeepOverParent(QWidget& Dialog);
