// Whether an action runs anything of the program's own: the signal connections an action has
// beyond those the menus and toolbars showing it make.
#pragma once

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QToolBar>
#include <QWidgetAction>

// QObject::receivers through a member pointer named in a derived class, which C++ allows for a
// protected member.
struct TSignalProbe : QObject {
    static int Receivers(const QObject* Sender, const char* Signal)
    {
        constexpr auto Probe = &TSignalProbe::receivers;
        return (Sender->*Probe)(Signal);
    }
};

// Menus and tool buttons connect to every action they show; what they add is measured with a
// fresh action put into the same places, so only the program's own handlers count.
inline int OwnReceivers(QAction* A, const char* Signal)
{
    QAction Probe;
    const QList<QObject*> Places = A->associatedObjects();
    auto Holds = [](QObject* O) -> QWidget* {
        if (qobject_cast<QMenu*>(O) || qobject_cast<QToolBar*>(O))
            return static_cast<QWidget*>(O);
        return nullptr;
    };
    for (QObject* O : Places)
        if (QWidget* W = Holds(O))
            W->addAction(&Probe);
    const int Shown = TSignalProbe::Receivers(&Probe, Signal);
    for (QObject* O : Places)
        if (QWidget* W = Holds(O))
            W->removeAction(&Probe);
    return TSignalProbe::Receivers(A, Signal) - Shown;
}

inline bool HasHandler(QAction* A)
{
    if (OwnReceivers(A, SIGNAL(triggered(bool))) > 0 || OwnReceivers(A, SIGNAL(toggled(bool))) > 0)
        return true;
    // A member of a group whose triggered signal is handled, a submenu, or a widget on a bar.
    if (const QActionGroup* G = A->actionGroup())
        if (TSignalProbe::Receivers(G, SIGNAL(triggered(QAction*))) > 0)
            return true;
    return A->menu() != nullptr || qobject_cast<const QWidgetAction*>(A) != nullptr;
}

// The action an entry stands for: a menu or toolbar entry with a caption of its own is named
// after its action, "actName_Caption", and forwards to it.
inline QAction* StandsFor(QWidget& Window, QAction* A)
{
    const int Cut = A->objectName().indexOf(QLatin1Char('_'));
    if (Cut > 0)
        if (auto* Source = Window.findChild<QAction*>(A->objectName().left(Cut)))
            return Source;
    return A;
}
