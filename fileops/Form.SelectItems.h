// TFSelectItems: the modal check list in which the user confirms which images a file operation acts
// on (or, for the scripts, which text entries to accept). Checking mirrors into the grid's
// selection and the entry shown is painted with the grid's own cell painter. Created once and kept;
// each use is Prepare (or Execute), entries, a modal show and the reading of the checks. GUI thread.
#pragma once
#include "vdFileOps.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QIcon;
class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;
class TImageItem;
class TPaintBox32;
class TVireldo;

// One entry of the list. Item is not owned (null for a text entry); Gone is set when the core
// freed the entry's image while the list held it, so it is never handed back.
struct TCheckItem {
    QString Caption;
    QString Info;
    int Index = 0;
    bool Checked = true;
    const TImageItem* Item = nullptr;
    bool Gone = false;
    // A copy of a record the view does not hold, with its stored thumbnail, once it was shown.
    std::unique_ptr<TImageItem> Shown;
};

// What Enter (with the list focused) answers: the OK button, or Cancel for a list whose OK
// destroys what cannot be had back (catalogue rows with the user's ratings and categories).
enum class TSelectDefault { Confirm, Cancel };

class TFSelectItems : public QDialog {
public:
    explicit TFSelectItems(TVireldo& Core, QWidget* Parent = nullptr);
    ~TFSelectItems() override;

    // Runs the dialog modally and returns its result; unset: exec. The program points it at the
    // main window's modal runner, through which tests answer.
    std::function<int(QDialog& Dialog)> RunModal;
    // The main window's icon list, for the OK button's image; unset: no image.
    std::function<QIcon(int Image)> Images;

    // Items listed, all checked, for a file-operation kind; the images left checked when closed
    // with OK, in list order; nothing when Items is empty or on any other close.
    std::optional<std::vector<const TImageItem*>> Execute(const std::vector<const TImageItem*>& Items,
                                                          TFileOpKind Kind,
                                                          TSelectDefault Default = TSelectDefault::Confirm);
    // Ready for new entries: the close handler back, no current entry, empty info, no entries;
    // the caption Title, or "Select Images To " and the kind's verb; the kind's OK button; what
    // Enter answers.
    void Prepare(const QString& Title, TFileOpKind Kind, TSelectDefault Default = TSelectDefault::Confirm);
    // What Enter answers in this use.
    TSelectDefault DefaultAnswer() const { return FDefault; }
    // A new checked entry at the end; one with an image asks for the thumbnail pane.
    void AddEntry(const QString& Caption, const QString& Info, const TImageItem* Item);
    void AddText(const QString& Caption, const QString& Info) { AddEntry(Caption, Info, nullptr); }
    void ClearEntries();
    // FormShow, then the modal run; True when closed with OK.
    bool ShowModal();

    // The entries and their check marks as the list holds them now.
    int Count() const;
    const TCheckItem& Entry(int Index) const;
    bool IsChecked(int Index) const;
    std::vector<bool> CheckedList() const;
    int CheckedCount() const;
    // Checks or unchecks an entry as a click on its box would (the grid follows).
    void SetChecked(int Index, bool Checked);
    // Makes an entry the current one as a click on it would.
    void SelectEntry(int Index);
    // The entry shown (null for none).
    const TCheckItem* Current() const { return FCurrent; }
    bool ThumbWanted() const { return FThumbWanted; }

    // The core is about to free Item (null: all of its items): entries that hold it forget it.
    void ItemFreed(const TImageItem* Item);

    void bCheckAllClick();
    void bCheckNoneClick();
    void FormShow();
    void lbChecksClick();
    void lbChecksClickCheck(int Index);
    void ThumbClick();
    void SelectlistedandCancel1Click();
    void FormClose();

    QListWidget* lbChecks;
    TPaintBox32* Thumb;
    QLabel* lInfo;
    QPushButton* bCheckAll;
    QPushButton* bCheckNone;
    QPushButton* bOK;
    QToolButton* bCancel;
    QAction* SelectlistedandCancel1;

    void done(int Result) override;

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    TCheckItem* EntryAt(int Row) const;
    void PaintThumb();
    void PlaceControls();
    // The entry's image when it is still one of the view's items (the grid acts only on those).
    const TImageItem* InView(const TCheckItem& Entry) const;

    TVireldo& FCore;
    std::vector<std::unique_ptr<TCheckItem>> FEntries;
    TCheckItem* FCurrent = nullptr;
    bool FThumbWanted = false;
    bool FCloseHandler = true;
    int FFocusedAtShowID = 0;
    bool FFocusedAtShow = false;
    bool FSyncing = false;
    TSelectDefault FDefault = TSelectDefault::Confirm;
};
