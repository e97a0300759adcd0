#include "TProgramCloser.h"

#include "Form.HTTP.h"
#include "Form.ScriptHandler.h"
#include "Forms.h"
#include "IPrompter.h"
#include "Seams.h"
#include "TApplication.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

namespace {

// Closes the popup menus and the modal dialogs now open, innermost first. A dialog is rejected
// (its exec returns as after Cancel); a modal window of another kind is closed.
void CloseModals()
{
    for (int Guard = 0; Guard < 64; ++Guard) {
        QWidget* W = QApplication::activePopupWidget();
        if (!W)
            W = QApplication::activeModalWidget();
        if (!W || !W->isVisible())
            return;
        if (auto* D = qobject_cast<QDialog*>(W))
            D->reject();
        else
            W->close();
        // A window that refuses to close is left; the retry comes back to it.
        if (W->isVisible())
            return;
    }
}

// The number of event handlers on the stack below the caller's own.
int HandlersBelow()
{
    const auto* App = dynamic_cast<const TApplication*>(QCoreApplication::instance());
    return App ? App->EventDepth() - 1 : 0;
}

} // namespace

TProgramCloser::TProgramCloser(TForms& Forms, std::function<void()> Closed, QObject* Parent)
    : QObject(Parent), FForms(Forms), FOnClosed(std::move(Closed))
{
    FRetry.setInterval(50);
    connect(&FRetry, &QTimer::timeout, this, [this] { Try(); });
}

void TProgramCloser::Request()
{
    if (FClosed)
        return;
    if (!FRequested) {
        FRequested = true;
        // Nothing asks the user any more: an open box closes, a later one answers as closed.
        Prompter().Abandon();
        if (FForms.FScript.Script)
            FForms.FScript.Script->Stop();
        if (FForms.FHTTP)
            FForms.FHTTP->Cancel();
    }
    FRetry.start();
    Try();
}

void TProgramCloser::Try()
{
    if (FClosed)
        return;
    CloseModals();
    // An action is still on the stack (its box's loop is ending): the window must outlive it.
    if (HandlersBelow() > 0)
        return;
    if (FForms.FMain && !FForms.FMain->close())
        return; // the window waits for a core step; tried again
    FRetry.stop();
    FClosed = true;
    if (FOnClosed)
        FOnClosed();
}
