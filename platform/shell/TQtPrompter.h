// The prompter of the running program: Qt message boxes, input boxes and file dialogs, shown
// modally over the active window. Runs on the GUI thread.
#pragma once

#include "IPrompter.h"

#include <memory>

class QFileDialog;
class QInputDialog;
class QMessageBox;
class QWidget;

class TQtPrompter : public IPrompter {
public:
    bool InputQuery(const QString& Caption, const QString& Prompt, QString& Value) override;
    bool SelectFolder(const QString& Caption, const QString& StartFolder, QString& Folder) override;
    bool SelectFolderIn(const QString& Caption, const QString& Root, const QString& StartFolder,
                        QString& Folder) override;
    bool OpenFileName(const QString& Caption, const QString& Filter, QString& FileName) override;
    bool SaveFileName(const QString& Caption, const QString& Filter, QString& FileName) override;
    bool SaveFileName(const QString& Caption, const QString& Filter, QString& FileName, int& FilterIndex) override;

protected:
    TMsgResult ShowMessageBox(const QString& Caption, const QString& Text, TMsgIcon Icon, unsigned Buttons,
                              TMsgResult Default) override;
};

// The window a box belongs to: the active one; when none is (a file dialog just closed and the
// window manager has not given the focus back yet), the modal dialog that asked, else the
// program's main window. Null without a window on screen.
QWidget* PromptOwner();

// The box MessageBox shows (not shown yet): Buttons (OK when none), Default as the button Enter
// presses, on top of the program's windows, owned by Owner.
std::unique_ptr<QMessageBox> MakeMessageBox(const QString& Caption, const QString& Text, TMsgIcon Icon,
                                            unsigned Buttons, TMsgResult Default, QWidget* Owner);

enum class TFileDialogKind { Folder, Open, Save };

// The file or folder dialog the prompter shows (not shown yet): Qt's own, whose lists tell names
// and kinds without opening a file, at Start (a folder, or a file to select), with Qt's name
// filter QtFilter, placed over Owner each time it shows.
std::unique_ptr<QFileDialog> MakeFileDialog(TFileDialogKind Kind, const QString& Caption, const QString& Start,
                                            const QString& QtFilter, QWidget* Owner);

// Turns a "Name|*.a;*.b|All|*.*" filter list into Qt's "Name (*.a *.b);;All (*)" form.
QString QtFileFilter(const QString& Filter);

// Widens an input box so its title and prompt show whole (the box is laid out already).
void FitInputBox(QInputDialog& Box);
