// TFMain's side of the image editor: the Edit action and Shift+Enter, and the window hidden and
// limited while the editor is shown.
#include "Form.Main.h"

#include "vdVireldo.h"

#include <QAction>
#include <QToolBar>

void TFMain::ConnectEditAction()
{
    QAction* A = actFileEdit;
    connect(A, &QAction::triggered, this, [this] { Guard([this] { actFileEditExecute(); }); });
}

void TFMain::actFileEditExecute()
{
    if (!FCore || !FCore->Initialized || !FCore->Selection().Focused() || !Hooks.OpenEditor)
        return;
    if (Hooks.EditorShown && Hooks.EditorShown())
        return;
    Hooks.OpenEditor();
}

bool TFMain::EditorKeyDown(int& Key, TShiftState Shift)
{
    // While the editor is shown the window's keys do nothing.
    if (Hooks.EditorShown && Hooks.EditorShown()) {
        Key = 0;
        return true;
    }
    if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && (Shift & (ssShift | ssCtrl | ssAlt)) == ssShift) {
        Key = 0;
        QAction* Edit = actFileEdit;
        if (Edit->isEnabled())
            Edit->trigger();
        return true;
    }
    return false;
}

void TFMain::SetEditorMode(bool Shown)
{
    if (Shown) {
        // Every action but those marked to run beside the editor, and the toolbar's shortcuts.
        for (QAction* A : findChildren<QAction*>()) {
            if (A->property("HelpContext").toInt() == 1 || !A->isEnabled())
                continue;
            if (A->property("HelpContext").isValid() || A->parent() == toolbarMain_) {
                A->setEnabled(false);
                editorMuted_.push_back(A);
            }
        }
        if (toolbarMain_)
            toolbarMain_->setEnabled(false);
        hide();
        return;
    }
    for (QAction* A : editorMuted_)
        A->setEnabled(true);
    editorMuted_.clear();
    if (toolbarMain_)
        toolbarMain_->setEnabled(true);
    show();
}
