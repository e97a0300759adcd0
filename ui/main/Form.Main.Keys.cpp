// TFMain: the window's own keys, seen before the control with the focus gets them: Shift+Enter
// edits, the function keys move the keyboard focus between the panes, F jumps to the name filter,
// and Enter or Space over the category tree act on the node under the pointer.
#include "Form.Main.h"

#include "CategoryTreeView.h"
#include "TPaintBox32.h"
#include "vdVireldo.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeView>

namespace {

bool IsEditControl(const QWidget* W)
{
    return qobject_cast<const QLineEdit*>(W) || qobject_cast<const QAbstractSpinBox*>(W) ||
           qobject_cast<const QPlainTextEdit*>(W) || qobject_cast<const QTextEdit*>(W);
}

} // namespace

bool TFMain::FormKeyPreview(int Key, TShiftState Shift)
{
    if (!FCore || !FCore->Initialized || FCore->ViewerMode)
        return false;
    // The window is hidden behind the editor; none of its keys act.
    if (Hooks.EditorShown && Hooks.EditorShown())
        return true;
    const bool Enter = Key == Qt::Key_Return || Key == Qt::Key_Enter;
    if (Enter && (Shift & (ssShift | ssCtrl | ssAlt)) == ssShift) {
        if (actFileEdit->isEnabled())
            actFileEdit->trigger();
        return true;
    }

    switch (Key) {
    case Qt::Key_F9:
        return FocusSearchTree(Shift);
    case Qt::Key_F:
        if (Shift & ssCtrl)
            return FocusSearchTree(Shift);
        // Typing an F into an edit stays typing.
        if (IsEditControl(focusWidget()))
            return false;
        filter_->setFocus(Qt::ShortcutFocusReason);
        return true;
    case Qt::Key_F5:
        FocusGrid();
        return true;
    case Qt::Key_F6:
        location_->setFocus(Qt::ShortcutFocusReason);
        // Shift starts a new path; otherwise a placeholder such as "<Database>" makes room for one.
        if ((Shift & ssShift) || location_->text().startsWith(QLatin1Char('<')))
            location_->clear();
        // Typing replaces the path, also when the box had the focus already (after a path that
        // does not exist, say).
        location_->selectAll();
        return true;
    case Qt::Key_F7:
        folderTree_->setFocus(Qt::ShortcutFocusReason);
        return true;
    case Qt::Key_F8:
        if (categoryTree_->isEnabled()) {
            tabsRight_->setCurrentIndex(0);
            categoryTree_->setFocus(Qt::ShortcutFocusReason);
        }
        return true;
    default:
        break;
    }
    return (Enter || Key == Qt::Key_Space) && HotCategoryKey(Key);
}

bool TFMain::FocusSearchTree(TShiftState Shift)
{
    if (!categoryFilterTree_->isEnabled())
        return true;
    tabsRight_->setCurrentIndex(1);
    categoryFilterTree_->setFocus(Qt::ShortcutFocusReason);
    if (Shift & ssShift)
        if (actCatSearchClear->isEnabled())
            actCatSearchClear->trigger();
    return true;
}

bool TFMain::HotCategoryKey(int Key)
{
    // The node under the pointer of a category tree that does not have the keyboard focus.
    auto* Tree = dynamic_cast<TCategoryTreeView*>(categoryTree_);
    if (!Tree || Tree->hasFocus() || !Tree->isVisible())
        return false;
    const QModelIndex Hot = Tree->HotNode();
    if (!Hot.isValid())
        return false;
    const bool HasChildren = Tree->model()->rowCount(Hot) > 0;
    if (Key != Qt::Key_Space) {
        Tree->setExpanded(Hot, !Tree->isExpanded(Hot));
        return true;
    }
    if (HasChildren && !Tree->isExpanded(Hot)) {
        Tree->expand(Hot);
        return true;
    }
    // As a click on its check box: the selection takes the category or gives it up.
    if (!Tree->isEnabled())
        return true;
    Tree->ClickCheck(Hot);
    return true;
}
