// TFListManager: the manager dialog shared by the bookmark and program lists: the list on the
// left with add, delete, up and down, the properties of the shown entry on the right (title,
// path, parameters for programs, keyboard shortcut). Edits change the list's entries at once and
// raise no change event; there is no cancel. TFBookmarks and TFExtPrograms fill in the list.
#pragma once

#include <QDialog>

#include <functional>

class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

class TFListManager : public QDialog {
public:
    QListWidget* List = nullptr;
    QToolButton* bAdd = nullptr;
    QToolButton* bDelete = nullptr;
    QToolButton* bUp = nullptr;
    QToolButton* bDn = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLineEdit* eTitle = nullptr;
    QLineEdit* ePath = nullptr;
    QToolButton* bPath = nullptr;
    QLineEdit* eParams = nullptr;   // programs only
    QToolButton* bParams = nullptr; // programs only
    QLineEdit* eSc = nullptr;
    QToolButton* bScClear = nullptr;
    QPushButton* bOK = nullptr;

    // The index of the entry shown in the property fields; -1 for none.
    int Edited() const { return edited_; }

    // Fills the list and shows the entry whose path is CurrentFolder, else the first.
    void FormShow(const QString& CurrentFolder);
    // Empties and refills the list, then shows the entry at the list's remembered index.
    void RefreshList();
    // Shows the entry at Index in the property fields; outside the list the fields are disabled.
    void ShowItem(int Index);
    void bAddClick();
    void bDeleteClick();
    // Moves the shown entry by Delta (up -1, down +1) when it stays inside the list.
    void MoveItem(int Delta);
    void bUpClick();
    void bDnClick();
    virtual void bPathClick() = 0;
    void bScClearClick();
    // The change handler of the property fields; Sender is the field that changed.
    void FieldChanged(QLineEdit* Sender);
    // The shortcut field's key handling: the key with its modifiers becomes the field's text.
    void ScKeyDown(int Key, Qt::KeyboardModifiers Modifiers);

protected:
    // What a manager needs of its list.
    struct TEntry {
        QString* Name = nullptr;
        QString* Path = nullptr;
        QString* Params = nullptr; // nullptr for bookmarks
        int* Shortcut = nullptr;
    };
    struct TTexts {
        QString Caption, ListName, GroupCaption, PathLabel, NewHint, DeleteHint;
        bool WithParams = false;
    };
    TFListManager(const TTexts& Texts, QWidget* Parent);

    virtual int EntryCount() const = 0;
    virtual TEntry Entry(int Index) = 0;
    // Appends a new "<Untitled>" entry through the list's Add (its change event refills the list).
    virtual int AddEntry() = 0;
    virtual bool DeleteEntry(int Index) = 0;
    virtual bool MoveEntry(int From, int To) = 0;

    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool updating_ = false;
    int edited_ = -1;
    // The index to show after the list is refilled.
    int showIndex_ = 0;
};
