// TFTextEntry: a resizable box with a multi-line, tab-accepting editor and OK / Cancel, used to
// let the user edit a text (such as a built SQL query) before it is used.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TFTextEntry : public QDialog {
public:
    explicit TFTextEntry(QWidget* Parent = nullptr);

    QPlainTextEdit* Memo = nullptr;
    QPushButton* Button1 = nullptr; // OK
    QPushButton* Button2 = nullptr; // Cancel

    // Replaces the editor's text.
    void SetText(const QString& Text);
    // What the box hands back for a modal result: the edited text on OK, empty otherwise.
    QString ResultText(int ModalResult) const;

    // Shows the box modally with Text in it; on OK Text receives the edited text and the answer
    // is true, on Cancel Text becomes empty and the answer is false.
    static bool Query(QWidget* Owner, const QString& Caption, QString& Text);
};
