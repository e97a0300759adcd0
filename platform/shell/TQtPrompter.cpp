/*
 * Shows the program's modal prompts with Qt: message boxes, a text input box and file or folder
 * dialogs, each parented to the window PromptOwner finds. Each prompt checks Abandoned before
 * opening a box and again after it closes (SelectFolderIn through SelectFolder), so a box
 * dismissed because the program is closing never hands back a value; message boxes then answer
 * with ClosedAnswer for their buttons. MakeMessageBox and MakeFileDialog build boxes without
 * showing them; the methods run them with exec, which spins an event loop until the user answers,
 * and read the result afterwards. Filters arrive as "Name|patterns" and pass through QtFileFilter
 * first.
 */
#include "TQtPrompter.h"

#include "DialogPlacement.h"
#include "FolderIconProvider.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLabel>
#include <QMainWindow>
#include <QStyle>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include <algorithm>

namespace {

// Maps the program's icon kinds onto Qt's; None, and any value the switch does not list, falls
// through to NoIcon.
QMessageBox::Icon QtIcon(TMsgIcon Icon)
{
    switch (Icon) {
    case TMsgIcon::Information:
        return QMessageBox::Information;
    case TMsgIcon::Warning:
        return QMessageBox::Warning;
    case TMsgIcon::Error:
        return QMessageBox::Critical;
    case TMsgIcon::Question:
        return QMessageBox::Question;
    case TMsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

QString QtFileFilter(const QString& Filter)
{
    const QStringList Parts = Filter.split(QLatin1Char('|'));
    QStringList Out;
    // Parts alternate name and pattern list and are taken in pairs, so an odd trailing name is
    // dropped and an empty Filter gives an empty result. For "Text|*.txt; *.log|All|*.*" the pairs
    // become "Text (*.txt *.log)" and "All (*)", joined as "Text (*.txt *.log);;All (*)".
    for (int I = 0; I + 1 < Parts.size(); I += 2) {
        // SkipEmptyParts drops the blank after a trailing ";", so "*.txt;" gives one pattern and
        // no empty one.
        QStringList Patterns = Parts[I + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& P : Patterns) {
            P = P.trimmed();
            // "*.*" means every file here, also those without an extension.
            if (P == QLatin1String("*.*"))
                P = QStringLiteral("*");
        }
        Out << Parts[I].trimmed() + QStringLiteral(" (") + Patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return Out.join(QStringLiteral(";;"));
}

QWidget* PromptOwner()
{
    if (QWidget* Active = QApplication::activeWindow())
        return Active;
    // Without an owner a box opens in the middle of the screen, away from what it is about.
    if (QWidget* Modal = QApplication::activeModalWidget())
        return Modal;
    // Only a visible main window counts here; hidden ones and other top-level widgets are passed
    // over, and the first match wins.
    for (QWidget* W : QApplication::topLevelWidgets())
        if (W->isVisible() && qobject_cast<QMainWindow*>(W))
            return W;
    return nullptr;
}

std::unique_ptr<QMessageBox> MakeMessageBox(const QString& Caption, const QString& Text, TMsgIcon Icon,
                                            unsigned Buttons, TMsgResult Default, QWidget* Owner)
{
    // Created with no buttons so that only the ones chosen below appear, in the table's sequence.
    auto Box = std::make_unique<QMessageBox>(QtIcon(Icon), Caption, Text, QMessageBox::NoButton, Owner);
    Box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Enter presses Default (one of Buttons), never whichever button Qt would pick.
    static constexpr struct {
        unsigned Bit;
        QMessageBox::StandardButton Button;
        TMsgResult Result;
    } Order[] = {{mbYes, QMessageBox::Yes, TMsgResult::Yes},       {mbNo, QMessageBox::No, TMsgResult::No},
                 {mbOK, QMessageBox::Ok, TMsgResult::OK},          {mbAbort, QMessageBox::Abort, TMsgResult::Abort},
                 {mbRetry, QMessageBox::Retry, TMsgResult::Retry}, {mbIgnore, QMessageBox::Ignore, TMsgResult::Ignore},
                 {mbCancel, QMessageBox::Cancel, TMsgResult::Cancel}};
    // A zero Buttons mask still gives the user one button to press, OK.
    const unsigned Shown = Buttons ? Buttons : unsigned(mbOK);
    // Buttons are added in the table's order, whatever order the bits came in: mbNo|mbYes with
    // Default No shows Yes then No, with No as the default. A Default not among the shown buttons
    // sets no default button here.
    for (const auto& B : Order)
        if (Shown & B.Bit) {
            QPushButton* Added = Box->addButton(B.Button);
            if (B.Result == Default)
                Box->setDefaultButton(Added);
        }
    return Box;
}

TMsgResult TQtPrompter::ShowMessageBox(const QString& Caption, const QString& Text, TMsgIcon Icon, unsigned Buttons,
                                       TMsgResult Default)
{
    if (Abandoned())
        return ClosedAnswer(Buttons);
    // The box is held here rather than left to its parent, so it is destroyed on return although
    // Owner lives on.
    const std::unique_ptr<QMessageBox> Owned = MakeMessageBox(Caption, Text, Icon, Buttons, Default, PromptOwner());
    QMessageBox& Box = *Owned;
    Box.exec();
    // Closed because the program is closing: the action that asked stops as after Cancel.
    if (Abandoned())
        return ClosedAnswer(Buttons);
    // A null clickedButton, or Cancel, which the switch does not list, falls through to
    // ClosedAnswer for Buttons.
    QAbstractButton* Clicked = Box.clickedButton();
    switch (Clicked ? Box.standardButton(Clicked) : QMessageBox::NoButton) {
    case QMessageBox::Yes:
        return TMsgResult::Yes;
    case QMessageBox::No:
        return TMsgResult::No;
    case QMessageBox::Ok:
        return TMsgResult::OK;
    case QMessageBox::Abort:
        return TMsgResult::Abort;
    case QMessageBox::Retry:
        return TMsgResult::Retry;
    case QMessageBox::Ignore:
        return TMsgResult::Ignore;
    default:
        break;
    }
    return ClosedAnswer(Buttons);
}

void FitInputBox(QInputDialog& Box)
{
    // The title bar is the window manager's: its font is guessed bold, with room for the icon
    // and three buttons beside it, so a short box does not elide its own title.
    QFont TitleFont = QApplication::font("QMdiSubWindowTitleBar");
    TitleFont.setBold(true);
    // A title 200 pixels wide in the bold font needs 200*5/4+160 = 410 pixels.
    const int TitleNeed = QFontMetrics(TitleFont).horizontalAdvance(Box.windowTitle()) * 5 / 4 + 160;
    // The box's layout holds it to its contents' size, so the prompt's label carries the width.
    auto* Label = Box.findChild<QLabel*>();
    // Without a label the box keeps the size its layout gave it.
    if (!Label)
        return;
    // The label sits inside the left and right layout margins, so they are taken off the title's
    // need; the prompt's own width plus 4 is the floor.
    const int Margins = 2 * Box.style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    const int PromptNeed = Label->fontMetrics().horizontalAdvance(Box.labelText()) + 4;
    Label->setMinimumWidth(std::max(TitleNeed - Margins, PromptNeed));
}

bool TQtPrompter::InputQuery(const QString& Caption, const QString& Prompt, QString& Value)
{
    if (Abandoned())
        return false;
    QInputDialog Box(PromptOwner());
    Box.setWindowTitle(Caption);
    Box.setInputMode(QInputDialog::TextInput);
    Box.setLabelText(Prompt);
    Box.setTextValue(Value);
    FitInputBox(Box);
    // Value is written only on accept; on cancel or abandonment the caller's text stays as it was.
    if (Box.exec() != QDialog::Accepted || Abandoned())
        return false;
    Value = Box.textValue();
    return true;
}

std::unique_ptr<QFileDialog> MakeFileDialog(TFileDialogKind Kind, const QString& Caption, const QString& Start,
                                            const QString& QtFilter, QWidget* Owner)
{
    auto Dialog = std::make_unique<QFileDialog>(Owner, Caption, Start, QtFilter);
    // Qt's own dialog, for the icon provider: a desktop's dialog would tell the kinds of files
    // its own way, and Qt's default provider reads each file it lists.
    Dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    Dialog->setIconProvider(&TFolderIconProvider::Shared());
    switch (Kind) {
    case TFileDialogKind::Folder:
        // Directory mode with ShowDirsOnly hides files, so only a folder can be picked.
        Dialog->setFileMode(QFileDialog::Directory);
        Dialog->setOption(QFileDialog::ShowDirsOnly, true);
        break;
    case TFileDialogKind::Open:
        Dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    case TFileDialogKind::Save:
        // Save mode keeps the default AnyFile mode, so a name that does not exist yet may be
        // typed.
        Dialog->setAcceptMode(QFileDialog::AcceptSave);
        break;
    }
    KeepOverParent(*Dialog);
    return Dialog;
}

namespace {

// Runs Dialog; the file or folder chosen, empty when it was cancelled.
QString RunFileDialog(QFileDialog& Dialog)
{
    if (Dialog.exec() != QDialog::Accepted)
        return {};
    // value(0) gives an empty string when nothing is selected, which the callers treat as a
    // cancel.
    return Dialog.selectedFiles().value(0);
}

} // namespace

bool TQtPrompter::SelectFolder(const QString& Caption, const QString& StartFolder, QString& Folder)
{
    if (Abandoned())
        return false;
    const auto Dialog = MakeFileDialog(TFileDialogKind::Folder, Caption, StartFolder, QString(), PromptOwner());
    const QString Answer = RunFileDialog(*Dialog);
    if (Answer.isEmpty() || Abandoned())
        return false;
    Folder = Answer;
    return true;
}

bool TQtPrompter::SelectFolderIn(const QString& Caption, const QString& Root, const QString& StartFolder,
                                 QString& Folder)
{
    QString Start = StartFolder;
    // A start folder outside Root, or none, opens the dialog at Root itself.
    if (Start.isEmpty() || !FolderWithinRoot(Root, Start))
        Start = Root;
    QString Answer;
    // The dialog lets the user browse anywhere, so the answer is checked against Root again; one
    // outside leaves Folder unchanged and returns false.
    if (!SelectFolder(Caption, Start, Answer) || !FolderWithinRoot(Root, Answer))
        return false;
    Folder = Answer;
    return true;
}

bool TQtPrompter::OpenFileName(const QString& Caption, const QString& Filter, QString& FileName)
{
    if (Abandoned())
        return false;
    // FileName is both where the dialog starts (a folder, or a file to select) and the result.
    const auto Dialog = MakeFileDialog(TFileDialogKind::Open, Caption, FileName, QtFileFilter(Filter), PromptOwner());
    const QString Answer = RunFileDialog(*Dialog);
    if (Answer.isEmpty() || Abandoned())
        return false;
    FileName = Answer;
    return true;
}

bool TQtPrompter::SaveFileName(const QString& Caption, const QString& Filter, QString& FileName, int& FilterIndex)
{
    if (Abandoned())
        return false;
    // The list is split back into single filters so FilterIndex, counted from 1, can pick one:
    // index 2 of "Text (*.txt);;All (*)" preselects "All (*)". An index out of range preselects
    // nothing.
    const QStringList Filters = QtFileFilter(Filter).split(QStringLiteral(";;"));
    QString Selected = FilterIndex >= 1 && FilterIndex <= Filters.size() ? Filters[FilterIndex - 1] : QString();
    const auto Dialog =
        MakeFileDialog(TFileDialogKind::Save, Caption, FileName, Filters.join(QStringLiteral(";;")), PromptOwner());
    if (!Selected.isEmpty())
        Dialog->selectNameFilter(Selected);
    const QString Answer = RunFileDialog(*Dialog);
    if (Answer.isEmpty() || Abandoned())
        return false;
    FileName = Answer;
    // The chosen filter is looked up in the same list; if it is not found, FilterIndex keeps its
    // old value.
    Selected = Dialog->selectedNameFilter();
    if (const int Chosen = int(Filters.indexOf(Selected)); Chosen >= 0)
        FilterIndex = Chosen + 1;
    return true;
}

bool TQtPrompter::SaveFileName(const QString& Caption, const QString& Filter, QString& FileName)
{
    if (Abandoned())
        return false;
    const auto Dialog = MakeFileDialog(TFileDialogKind::Save, Caption, FileName, QtFileFilter(Filter), PromptOwner());
    const QString Answer = RunFileDialog(*Dialog);
    if (Answer.isEmpty() || Abandoned())
        return false;
    FileName = Answer;
    return true;
}
