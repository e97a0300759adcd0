/*
 * Shows the wait cursor only when a QGuiApplication runs, and notes it in shown_ so that the
 * destructor restores only what it set.
 */
#include "vdWaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

TWaitCursor::TWaitCursor(bool Show)
{
    if (Show && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        shown_ = true;
    }
}

TWaitCursor::~TWaitCursor()
{
    if (shown_)
        QGuiApplication::restoreOverrideCursor();
}
