// TFEditFilename: the rename dialog of one image file: the name and its extension in two boxes,
// "Correct Extension" that puts the extension fitting the file's content and closes with OK, and
// "Trim" that drops a leading run of digits and separators. GUI thread only.
#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;

class TFEditFilename : public QDialog {
public:
    explicit TFEditFilename(QWidget* Parent = nullptr);

    // Fills the boxes from a file name: the name without its extension (caret at the start,
    // nothing selected) and the extension without its first dot. A non-empty Proposed (with its
    // dot, such as ".jpg") marks the extension light red and offers "Correct Extension".
    void Init(const QString& FileName, const QString& Proposed);
    // The name the boxes give: the name, then "." and the extension when it is not empty.
    QString NewName() const;
    // The name box is empty and the extension is not: the new name would be ".jpg" or the like,
    // a hidden file on this system.
    [[nodiscard]] bool NothingBeforeExtension() const;

    // "Correct Extension": the proposed extension without its dot, and close with OK.
    void bExtensionClick();
    // "Trim": the leading characters among " _0123456789.,-!" leave the name.
    void bTrimClick();

    // Showing a dialog hands its focus widget a tab focus, which would select the whole name:
    // the caret goes back to the start with nothing selected.
    void setVisible(bool Visible) override;

    QLineEdit* eFilename;
    QLineEdit* eExtension;
    QPushButton* bExtension;
    QPushButton* bTrim;
    QPushButton* bOK;
    QPushButton* bCancel;
};

// The name with its leading run of " _0123456789.,-!" removed ("001_-_Holiday" gives "Holiday").
[[nodiscard]] QString TrimNamePrefix(const QString& Name);
// The extension to propose for a file named Name whose content is Format, with its dot: empty
// when the name part is not empty and the extension fits; upper case when the current extension
// is all upper case.
[[nodiscard]] QString ProposedExtension(const QString& Name, bool ExtensionMatches, const QString& FormatExt);
