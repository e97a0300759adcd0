/*
 * Gives the primary screen's size in pixels, or an empty point when the application has no GUI or
 * no screen.
 */
#include "vdScreen.h"

#include <QGuiApplication>
#include <QScreen>

TPoint TQtScreen::ScreenSize() const
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QSize size = screen->size();
    return {size.width(), size.height()};
}
