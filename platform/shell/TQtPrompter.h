// The prompter of the running program: Qt message boxes, input boxes and file dialogs, shown
// modally over the active window. Runs on the GUI thread.
#pragma once

#include "IPrompter.h"

class QInputDialog;

class TQtPrompter : public IPrompter {
public:
    TMsgResult MessageBox(const QString& Caption, const QString& Text, TMsgIcon Icon, unsigned Buttons) override;
    bool InputQuery(const QString& Caption, const QString& Prompt, QString& Value) override;
    bool SelectFolder(const QString& Caption, const QString& StartFolder, QString& Folder) override;
    bool SelectFolderIn(const QString& Caption, const QString& Root, const QString& StartFolder,
                        QString& Folder) override;
    bool OpenFileName(const QString& Caption, const QString& Filter, QString& FileName) override;
    bool SaveFileName(const QString& Caption, const QString& Filter, QString& FileName) override;
};

// Turns a "Name|*.a;*.b|All|*.*" filter list into Qt's "Name (*.a *.b);;All (*)" form.
QString QtFileFilter(const QString& Filter);

// Widens an input box so its title and prompt show whole (the box is laid out already).
void FitInputBox(QInputDialog& Box);
