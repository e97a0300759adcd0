/*
 * Builds the manager dialog's widgets and keeps its property fields in step with the derived
 * class's entries. Control goes from the list's current row to ShowItem, which fills the fields,
 * and from each field's textChanged to FieldChanged, which writes back through the TEntry pointers
 * of the entry at edited_. The updating_ flag, set by TUpdating while code fills the list or the
 * fields, stops both paths, so filling never writes back or reshows. Add, delete and move go
 * through the derived class, and showIndex_ picks the row that the next refill shows.
 */
#include "Form.Manage.List.h"

#include "vdShortCut.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// An entry with an empty name is listed as "<Untitled>", but the name itself stays empty.
QString ShownName(const QString& Name) { return Name.isEmpty() ? QStringLiteral("<Untitled>") : Name; }

// The icon comes from Parent's style, so Parent must be non-null.
QToolButton* ImageButton(QWidget* Parent, const char* Name, const QString& Hint, QStyle::StandardPixmap Icon)
{
    auto* B = new QToolButton(Parent);
    B->setObjectName(QString::fromLatin1(Name));
    B->setToolTip(Hint);
    B->setIcon(Parent->style()->standardIcon(Icon));
    return B;
}

// Scoped "filling the controls": their change handlers store nothing meanwhile.
struct TUpdating {
    bool& Flag;
    bool Old;
    // Old keeps the flag as it was, so nested scopes restore correctly. FormShow sets it and
    // RefreshList inside sets it again; leaving RefreshList puts back true, not false.
    explicit TUpdating(bool& F) : Flag(F), Old(F) { Flag = true; }
    ~TUpdating() { Flag = Old; }
};

} // namespace

TFListManager::TFListManager(const TTexts& Texts, QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(Texts.Caption);
    resize(534, 285);
    setMinimumSize(450, 215);

    List = new QListWidget(this);
    List->setObjectName(Texts.ListName);
    bAdd = ImageButton(this, "bAdd", Texts.NewHint, QStyle::SP_FileDialogNewFolder);
    bDelete = ImageButton(this, "bDelete", Texts.DeleteHint, QStyle::SP_TrashIcon);
    bUp = ImageButton(this, "bUp", QStringLiteral("Move up"), QStyle::SP_ArrowUp);
    bDn = ImageButton(this, "bDn", QStringLiteral("Move down"), QStyle::SP_ArrowDown);

    GroupBox1 = new QGroupBox(Texts.GroupCaption, this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    eTitle = new QLineEdit(GroupBox1);
    eTitle->setObjectName(QStringLiteral("eTitle"));
    ePath = new QLineEdit(GroupBox1);
    ePath->setObjectName(QStringLiteral("ePath"));
    bPath = ImageButton(GroupBox1, "bPath",
                        Texts.WithParams ? QStringLiteral("Browse for executable...")
                                         : QStringLiteral("Browse for folder..."),
                        QStyle::SP_DirOpenIcon);
    eSc = new QLineEdit(GroupBox1);
    eSc->setObjectName(QStringLiteral("eSc"));
    eSc->setReadOnly(true);
    // The field is read-only text. Keys reach it only through eventFilter, which turns them into a
    // shortcut.
    eSc->installEventFilter(this);
    bScClear = ImageButton(GroupBox1, "bScClear", QStringLiteral("Clear shortcut"), QStyle::SP_LineEditClearButton);

    auto* Props = new QGridLayout(GroupBox1);
    // Row counts grid rows as they are filled, so the optional parameters rows push the shortcut
    // rows down without fixed indexes.
    int Row = 0;
    Props->addWidget(new QLabel(QStringLiteral("Title:"), GroupBox1), Row++, 0, 1, 2);
    Props->addWidget(eTitle, Row++, 0, 1, 2);
    Props->addWidget(new QLabel(Texts.PathLabel, GroupBox1), Row++, 0, 1, 2);
    Props->addWidget(ePath, Row, 0);
    Props->addWidget(bPath, Row++, 1);
    if (Texts.WithParams) {
        eParams = new QLineEdit(GroupBox1);
        eParams->setObjectName(QStringLiteral("eParams"));
        bParams = ImageButton(GroupBox1, "bParams", QStringLiteral("Browse for folder..."), QStyle::SP_DirIcon);
        Props->addWidget(new QLabel(QStringLiteral("Parameters:"), GroupBox1), Row++, 0, 1, 2);
        Props->addWidget(eParams, Row, 0);
        Props->addWidget(bParams, Row++, 1);
    }
    Props->addWidget(new QLabel(QStringLiteral("Keyboard shortcut:"), GroupBox1), Row++, 0, 1, 2);
    Props->addWidget(eSc, Row, 0);
    Props->addWidget(bScClear, Row++, 1);
    // The stretch on the row after the last one keeps the fields at the top of the group box.
    Props->setRowStretch(Row, 1);

    bOK = new QPushButton(QStringLiteral("OK"), this);
    bOK->setObjectName(QStringLiteral("bOK"));
    bOK->setDefault(true);

    auto* ListButtons = new QHBoxLayout;
    for (QToolButton* B : {bAdd, bDelete, bUp, bDn})
        ListButtons->addWidget(B);
    ListButtons->addStretch(1);
    auto* Left = new QVBoxLayout;
    Left->addWidget(List, 1);
    Left->addLayout(ListButtons);
    auto* Right = new QVBoxLayout;
    Right->addWidget(GroupBox1, 1);
    auto* OkRow = new QHBoxLayout;
    OkRow->addStretch(1);
    OkRow->addWidget(bOK);
    Right->addLayout(OkRow);
    auto* Layout = new QHBoxLayout(this);
    Layout->addLayout(Left, 1);
    Layout->addLayout(Right, 1);

    // Row changes made while updating_ is set, such as refills or ShowItem's own setCurrentRow, do
    // not show the entry again.
    connect(List, &QListWidget::currentRowChanged, this, [this](int Row) {
        if (!updating_)
            ShowItem(Row);
    });
    connect(bAdd, &QToolButton::clicked, this, [this] { bAddClick(); });
    connect(bDelete, &QToolButton::clicked, this, [this] { bDeleteClick(); });
    connect(bUp, &QToolButton::clicked, this, [this] { bUpClick(); });
    connect(bDn, &QToolButton::clicked, this, [this] { bDnClick(); });
    connect(bPath, &QToolButton::clicked, this, [this] { bPathClick(); });
    connect(bScClear, &QToolButton::clicked, this, [this] { bScClearClick(); });
    connect(bOK, &QPushButton::clicked, this, &QDialog::accept);
    // eParams is null for bookmarks, so it is skipped. Each connection hands its own field to
    // FieldChanged as Sender.
    for (QLineEdit* E : {eTitle, ePath, eParams, eSc})
        if (E)
            connect(E, &QLineEdit::textChanged, this, [this, E] { FieldChanged(E); });
}

void TFListManager::FormShow(const QString& CurrentFolder)
{
    TUpdating U(updating_);
    RefreshList();
    // RefreshList has already shown the entry at showIndex_. A matching path only replaces that
    // choice with the first entry whose Path equals CurrentFolder.
    if (!CurrentFolder.isEmpty()) {
        for (int I = 0; I < EntryCount(); ++I)
            if (*Entry(I).Path == CurrentFolder) {
                ShowItem(I);
                return;
            }
    }
}

void TFListManager::RefreshList()
{
    TUpdating U(updating_);
    List->clear();
    for (int I = 0; I < EntryCount(); ++I)
        List->addItem(ShownName(*Entry(I).Name));
    ShowItem(showIndex_);
}

void TFListManager::ShowItem(int Index)
{
    // An index outside 0..EntryCount()-1, such as row -1 after refilling an empty list, leaves
    // edited_ at -1, so FieldChanged stores nothing. The fields keep their old text but are
    // disabled.
    if (Index < 0 || Index >= EntryCount()) {
        edited_ = -1;
        GroupBox1->setEnabled(false);
        return;
    }
    // Filling the fields fires their textChanged handlers, but under the flag they write nothing
    // back.
    TUpdating U(updating_);
    if (List->currentRow() != Index)
        List->setCurrentRow(Index);
    GroupBox1->setEnabled(true);
    edited_ = Index;
    const TEntry E = Entry(Index);
    eTitle->setText(*E.Name);
    ePath->setText(*E.Path);
    eSc->setText(ShortCutToText(*E.Shortcut));
    // Parameters are shown only when the field exists (programs) and the entry has them.
    if (eParams && E.Params)
        eParams->setText(*E.Params);
}

void TFListManager::bAddClick()
{
    const int Index = AddEntry();
    // showIndex_ is set first, so the refill that the entry's addition triggers shows the new
    // entry too.
    showIndex_ = Index;
    ShowItem(Index);
}

void TFListManager::bDeleteClick()
{
    // Row 0 is what the refill after the deletion shows. edited_ is cleared before the call, so no
    // field writes into the removed index meanwhile.
    showIndex_ = 0;
    if (edited_ >= 0) {
        const int Index = edited_;
        edited_ = -1;
        // The list's change event refills the list, which shows the first remaining entry.
        DeleteEntry(Index);
    }
}

void TFListManager::MoveItem(int Delta)
{
    if (edited_ < 0)
        return;
    const int To = edited_ + Delta;
    // MoveEntry refuses a move it cannot make, and then the list and showIndex_ stay as they are.
    if (!MoveEntry(edited_, To))
        return;
    // The moved entry stays shown, because the refill selects row To.
    showIndex_ = To;
    RefreshList();
}

void TFListManager::bUpClick()
{
    // Guarding on the list's row keeps the first entry from moving to -1.
    if (List->currentRow() > 0)
        MoveItem(-1);
}

void TFListManager::bDnClick()
{
    const int Row = List->currentRow();
    // With 3 entries, row 2 is the last and does not move; rows 0 and 1 move to 1 and 2.
    if (Row >= 0 && Row < List->count() - 1)
        MoveItem(+1);
}

// Clearing the text fires textChanged, so FieldChanged stores the shortcut parsed from the empty
// text.
void TFListManager::bScClearClick() { eSc->clear(); }

void TFListManager::FieldChanged(QLineEdit* Sender)
{
    // The bounds check guards against an edited_ left behind by a list that shrank.
    if (updating_ || edited_ < 0 || edited_ >= EntryCount())
        return;
    const TEntry E = Entry(edited_);
    if (Sender == eTitle) {
        *E.Name = eTitle->text();
        if (QListWidgetItem* Item = List->item(List->currentRow()))
            Item->setText(ShownName(*E.Name));
    }
    *E.Path = ePath->text();
    if (eParams && E.Params)
        *E.Params = eParams->text();
    // The shortcut is stored only on a change of its own field, parsed back from its text by
    // TextToShortCut.
    if (Sender == eSc)
        *E.Shortcut = TextToShortCut(eSc->text());
}

void TFListManager::ScKeyDown(int Key, Qt::KeyboardModifiers Modifiers)
{
    // A modifier alone makes no shortcut.
    if (Key == Qt::Key_Shift || Key == Qt::Key_Control || Key == Qt::Key_Alt || Key == Qt::Key_Meta ||
        Key == Qt::Key_AltGr || Key == 0 || Key == Qt::Key_unknown)
        return;
    // Control keys (Backspace, Tab, Enter, Escape) stand without modifiers.
    const bool Control = Key == Qt::Key_Backspace || Key == Qt::Key_Tab || Key == Qt::Key_Backtab ||
                         Key == Qt::Key_Return || Key == Qt::Key_Enter || Key == Qt::Key_Escape;
    // Only Shift, Control and Alt are kept; a Meta or keypad flag, for example, is dropped.
    Qt::KeyboardModifiers M = Modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (Control)
        M = Qt::NoModifier;
    // Shift+Tab arrives as Backtab. As a control key it has already lost its modifiers, so it is
    // stored as plain Tab.
    if (Key == Qt::Key_Backtab)
        Key = Qt::Key_Tab;
    eSc->setText(ShortCutToText(QKeyCombination(M, Qt::Key(Key)).toCombined()));
}

bool TFListManager::eventFilter(QObject* Watched, QEvent* Event)
{
    // ShortcutOverride is taken too, so a key bound to a shortcut elsewhere reaches this field
    // instead of firing.
    if (Watched == eSc && (Event->type() == QEvent::KeyPress || Event->type() == QEvent::ShortcutOverride)) {
        auto* K = static_cast<QKeyEvent*>(Event);
        if (Event->type() == QEvent::KeyPress)
            ScKeyDown(K->key(), K->modifiers());
        // The key is swallowed: nothing else (not even the dialog's Escape or Enter) acts on it.
        Event->accept();
        // Returning true stops the event here. Other objects and events go to the base filter.
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}
