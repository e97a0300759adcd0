// TFFilenameConflict: the modal dialog that shows a run of file-name conflicts one by one: the
// existing file ("Replace") on the left, the incoming one ("With") on the right, each with its
// path, a preview and an information text, and the buttons that answer the run
// (TFilenameConflict::Answer). GUI thread only.
#pragma once
#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TFilenameConflict;
class TImgView32;
class IFilenameConflictPrompt;

class TFFilenameConflict : public QDialog {
public:
    // Shows Conflicts, a run that Init accepted; the run must outlive the dialog.
    explicit TFFilenameConflict(TFilenameConflict& Conflicts, QWidget* Parent = nullptr);
    ~TFFilenameConflict() override;

    // The first activation: shows the first conflict (closes at once when none is left).
    void Start();
    // Shows the dialog modally until the run is done.
    void Execute();

    QGroupBox* BoxL;
    QGroupBox* BoxR;
    QPushButton* bDeleteL;
    QPushButton* bRenameL;
    QPushButton* bFixNameL;
    QPushButton* bDeleteR;
    QPushButton* bRenameR;
    QPushButton* bFixNameR;
    QLineEdit* eFilenameL;
    QLineEdit* eFilenameR;
    TImgView32* ViewL;
    TImgView32* ViewR;
    QLabel* lDataL;
    QLabel* lDataR;
    QPushButton* bReplace;
    QPushButton* bReplaceAll;
    QPushButton* bSkip;
    QPushButton* bSkipAll;
    QPushButton* bCancel;

    // The raw information texts (lines ended by "\n\r") of the conflict shown.
    QString InfoL;
    QString InfoR;

public:
    void reject() override;

protected:
    void showEvent(QShowEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    // Shows the conflict the run has open.
    void ShowConflict();
    // Loads FileName fitted into half the screen into View; Width x Height := the picture's size.
    void LoadConflictPreview(const QString& FileName, TImgView32& View, int& Width, int& Height);
    // Passes a button's answer on and closes when the run is done.
    void Press(int Answer);
    void LayoutBoxes();

    TFilenameConflict& run_;
    bool started_ = false;
};

// The prompt that shows TFFilenameConflict modally; the default of FilenameConflictPrompt().
IFilenameConflictPrompt& DialogConflictPrompt();

// Makes Dialog stay on top while a window that stays on top (the full-screen viewer) is shown,
// so that it does not open behind it, out of the user's sight.
void KeepAboveStayingWindows(QDialog& Dialog);
