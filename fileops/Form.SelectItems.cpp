/*
 * Asks which image items a file operation should touch, as a modal checklist whose rows all start
 * ticked. Execute runs Prepare, one AddEntry per item and ShowModal (FormShow, then the RunModal
 * hook or exec), and returns the ticked items still present, or nothing on cancel. While the
 * dialog is open, the current row shows its file name and thumbnail, and ticking mirrors into the
 * core's selection. Every close passes through done, which restores the focus recorded at show
 * unless the "Cancel and select checked images" action turned that off. FSyncing mutes the list's
 * handlers while the code changes the list, and ItemFreed marks rows whose items are freed.
 */
#include "Form.SelectItems.h"

#include "DialogPlacement.h"
#include "TPaintBox32.h"
#include "vdDatabase.h"
#include "vdImageItem.h"
#include "vdThumbPainter.h"
#include "vdVireldo.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include <algorithm>

namespace {

// Fixed row height; with uniform item sizes the list does not measure each row.
constexpr int RowHeight = 20;
constexpr int FontPixels = 15;
constexpr int Margin = 8;
constexpr int ButtonHeight = 27;
// Height of the lInfo strip between the list and the button row.
constexpr int InfoHeight = 36;

// Verb of the caption, OK caption and OK image of each file-operation kind.
struct TKindText {
    const char* Verb;
    const char* OK;
    // Image is the number handed to the Images callback for bOK's icon.
    int Image;
};
// Row i serves the TFileOpKind whose value is i; Prepare sends any kind past Delete to row 0.
constexpr TKindText KindTexts[] = {
    {"Process", "OK", 52}, {"Move", "Move", 38},     {"Copy", "Copy", 41},
    {"Save", "Save", 11},  {"Rename", "Rename", 46}, {"Delete", "Delete", 10},
};

} // namespace

TFSelectItems::TFSelectItems(TVireldo& Core, QWidget* Parent) : QDialog(Parent), FCore(Core)
{
    setObjectName(QStringLiteral("FSelectItems"));
    setWindowTitle(QStringLiteral("Select Items"));
    // Only a close button in the title bar. On top, so that a script's output window (which stays
    // on top while the script runs) never hides the question.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    setMinimumSize(450, 282);
    resize(450, 282);

    lbChecks = new QListWidget(this);
    lbChecks->setObjectName(QStringLiteral("lbChecks"));
    QFont F = lbChecks->font();
    F.setPixelSize(FontPixels);
    lbChecks->setFont(F);
    lbChecks->setUniformItemSizes(true);

    Thumb = new TPaintBox32(this);
    Thumb->setObjectName(QStringLiteral("Thumb"));
    Thumb->setCursor(Qt::PointingHandCursor);
    Thumb->hide();
    // Only a left press acts; other buttons do nothing.
    Thumb->OnMouseDown = [this](TMouseButton Button, TShiftState, int, int) {
        if (Button == TMouseButton::Left)
            ThumbClick();
    };

    lInfo = new QLabel(this);
    lInfo->setObjectName(QStringLiteral("lInfo"));
    lInfo->setAlignment(Qt::AlignCenter);
    // Plain text, so a file name is never read as rich-text markup.
    lInfo->setTextFormat(Qt::PlainText);

    bCheckAll = new QPushButton(QStringLiteral("Check All"), this);
    bCheckAll->setObjectName(QStringLiteral("bCheckAll"));
    bCheckNone = new QPushButton(QStringLiteral("Uncheck All"), this);
    bCheckNone->setObjectName(QStringLiteral("bCheckNone"));
    bOK = new QPushButton(QStringLiteral("OK"), this);
    bOK->setObjectName(QStringLiteral("bOK"));
    bOK->setDefault(true);
    // Enter in the list answers OK or Cancel (keyPressEvent), never "Check All".
    bCheckAll->setAutoDefault(false);
    bCheckNone->setAutoDefault(false);
    bCancel = new QToolButton(this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bCancel->setText(QStringLiteral("Cancel"));
    // A click on the main part rejects, and the arrow opens the menu with the select-and-cancel
    // action.
    bCancel->setPopupMode(QToolButton::MenuButtonPopup);
    auto* CancelMenu = new QMenu(bCancel);
    SelectlistedandCancel1 = CancelMenu->addAction(QStringLiteral("Cancel and select checked images"));
    SelectlistedandCancel1->setObjectName(QStringLiteral("SelectlistedandCancel1"));
    bCancel->setMenu(CancelMenu);

    connect(bCheckAll, &QPushButton::clicked, this, [this] { bCheckAllClick(); });
    connect(bCheckNone, &QPushButton::clicked, this, [this] { bCheckNoneClick(); });
    connect(bOK, &QPushButton::clicked, this, [this] { accept(); });
    connect(bCancel, &QToolButton::clicked, this, [this] { reject(); });
    connect(SelectlistedandCancel1, &QAction::triggered, this, [this] { SelectlistedandCancel1Click(); });
    // Both list signals are ignored while FSyncing is set, which the code does around its own
    // changes to the list.
    connect(lbChecks, &QListWidget::currentRowChanged, this, [this](int) {
        if (!FSyncing)
            lbChecksClick();
    });
    connect(lbChecks, &QListWidget::itemChanged, this, [this](QListWidgetItem* Row) {
        if (!FSyncing)
            lbChecksClickCheck(lbChecks->row(Row));
    });
    PlaceControls();
}

TFSelectItems::~TFSelectItems()
{
    // Muted first, because clearing the list would otherwise raise the row and check handlers into
    // a dialog that is being destroyed.
    FSyncing = true;
    ClearEntries();
}

TCheckItem* TFSelectItems::EntryAt(int Row) const
{
    // Null for -1 (no current row) and for any row past the entries.
    return Row >= 0 && size_t(Row) < FEntries.size() ? FEntries[size_t(Row)].get() : nullptr;
}

int TFSelectItems::Count() const { return int(FEntries.size()); }

// at() throws std::out_of_range for a bad Index, unlike EntryAt.
const TCheckItem& TFSelectItems::Entry(int Index) const { return *FEntries.at(size_t(Index)); }

bool TFSelectItems::IsChecked(int Index) const
{
    // The list's check box holds the tick; TCheckItem::Checked is only a copy, refreshed from it
    // in the click handlers.
    const QListWidgetItem* Row = lbChecks->item(Index);
    return Row && Row->checkState() == Qt::Checked;
}

std::vector<bool> TFSelectItems::CheckedList() const
{
    std::vector<bool> Out;
    for (int I = 0; I < Count(); ++I)
        Out.push_back(IsChecked(I));
    return Out;
}

int TFSelectItems::CheckedCount() const
{
    int N = 0;
    for (int I = 0; I < Count(); ++I)
        N += IsChecked(I) ? 1 : 0;
    return N;
}

void TFSelectItems::SetChecked(int Index, bool Checked)
{
    // The list raises the check handler itself.
    if (QListWidgetItem* Row = lbChecks->item(Index))
        Row->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
}

void TFSelectItems::SelectEntry(int Index)
{
    // setCurrentRow on the row that is already current emits no change, so the handler is called
    // directly to refresh the info and thumbnail.
    if (Index == lbChecks->currentRow())
        lbChecksClick();
    else
        lbChecks->setCurrentRow(Index);
}

const TImageItem* TFSelectItems::InView(const TCheckItem& Entry) const
{
    // Freed items and items outside the core's visible items are left out, so the selection is
    // never changed for an item the grid does not show.
    if (!Entry.Item || Entry.Gone)
        return nullptr;
    const auto& V = FCore.VisibleItems;
    return std::find(V.begin(), V.end(), Entry.Item) != V.end() ? Entry.Item : nullptr;
}

std::optional<std::vector<const TImageItem*>> TFSelectItems::Execute(const std::vector<const TImageItem*>& Items,
                                                                     TFileOpKind Kind, TSelectDefault Default)
{
    // An empty request returns nullopt without showing anything, the same as a cancel.
    if (Items.empty())
        return std::nullopt;
    // Only Process gets a fixed title; for the other kinds Prepare builds "Select Images To" plus
    // the kind's verb.
    Prepare(Kind == TFileOpKind::Process ? QStringLiteral("File Operations") : QString(), Kind, Default);
    // Null items are skipped; each row is captioned with the item's Name and carries no extra
    // info.
    for (const TImageItem* Item : Items)
        if (Item)
            AddEntry(Item->Name, QString(), Item);
    if (!ShowModal())
        return std::nullopt;
    std::vector<const TImageItem*> Out;
    // Accepting with every row unticked gives an empty vector, not nullopt; rows whose items were
    // freed meanwhile are dropped even when ticked.
    for (int I = 0; I < Count(); ++I)
        if (IsChecked(I) && FEntries[size_t(I)]->Item && !FEntries[size_t(I)]->Gone)
            Out.push_back(FEntries[size_t(I)]->Item);
    return Out;
}

void TFSelectItems::Prepare(const QString& Title, TFileOpKind Kind, TSelectDefault Default)
{
    FDefault = Default;
    // With TSelectDefault::Cancel no button is default, and keyPressEvent maps Enter to reject.
    bOK->setDefault(Default == TSelectDefault::Confirm);
    // Reset on every run, because the select-and-cancel action switches it off.
    FCloseHandler = true;
    FCurrent = nullptr;
    lInfo->clear();
    ClearEntries();
    // A kind value past Delete falls back to row 0, the Process texts.
    const TKindText& K = KindTexts[size_t(Kind) <= size_t(TFileOpKind::Delete) ? size_t(Kind) : 0];
    setWindowTitle(!Title.isEmpty() ? Title : QStringLiteral("Select Images To ") + QLatin1String(K.Verb));
    bOK->setText(QLatin1String(K.OK));
    // Images is an optional hook; without it the OK button has no icon.
    bOK->setIcon(Images ? Images(K.Image) : QIcon());
}

void TFSelectItems::AddEntry(const QString& Caption, const QString& Info, const TImageItem* Item)
{
    auto E = std::make_unique<TCheckItem>();
    E->Caption = Caption;
    E->Info = Info;
    // The entry's position before push_back, which matches the list row created below.
    E->Index = Count();
    E->Checked = true;
    E->Item = Item;
    // Any entry with an item makes FormShow show the thumbnail pane.
    if (Item)
        FThumbWanted = true;
    // setCheckState raises itemChanged; the handler is muted because this entry is not in FEntries
    // yet.
    FSyncing = true;
    auto* Row = new QListWidgetItem(Caption, lbChecks);
    Row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    Row->setCheckState(Qt::Checked);
    Row->setSizeHint(QSize(0, RowHeight));
    FSyncing = false;
    FEntries.push_back(std::move(E));
}

void TFSelectItems::ClearEntries()
{
    FThumbWanted = false;
    // FCurrent is dropped before the entries it may point into are destroyed.
    FCurrent = nullptr;
    // Saved and restored rather than cleared, so a call from the destructor stays muted.
    const bool Was = FSyncing;
    FSyncing = true;
    lbChecks->clear();
    while (!FEntries.empty())
        FEntries.pop_back();
    FSyncing = Was;
}

bool TFSelectItems::ShowModal()
{
    FormShow();
    // RunModal, when set, replaces exec; either way only QDialog::Accepted counts as OK.
    const int Result = RunModal ? RunModal(*this) : exec();
    return Result == QDialog::Accepted;
}

void TFSelectItems::ItemFreed(const TImageItem* Item)
{
    // Null: the core frees all of its items, and only those (a caller's own items stay).
    const TOwnedItemView All = FCore.AllItems();
    auto Owned = [&](const TImageItem* I) { return std::find(All.begin(), All.end(), I) != All.end(); };
    // A null Item matches every entry whose item is among the core's own items.
    for (auto& E : FEntries)
        if (E->Item && (Item ? E->Item == Item : Owned(E->Item))) {
            E->Item = nullptr;
            E->Gone = true;
            // The thumbnail pane must not paint a freed item.
            if (FCurrent == E.get())
                FCurrent = nullptr;
        }
}

void TFSelectItems::bCheckAllClick()
{
    // Each change of tick raises the list's check handler, so the row's item is also selected or
    // deselected in turn.
    for (int I = 0; I < Count(); ++I)
        SetChecked(I, true);
}

void TFSelectItems::bCheckNoneClick()
{
    for (int I = 0; I < Count(); ++I)
        SetChecked(I, false);
}

void TFSelectItems::FormShow()
{
    // Recorded so that FormClose can put the focus back on the same image, matched by ID.
    FFocusedAtShow = FCore.Selection().Focused() != nullptr;
    FFocusedAtShowID = FCore.Selection().Focused() ? FCore.Selection().Focused()->ImageID : 0;
    if (FThumbWanted) {
        // One grid cell, as the grid lays it out.
        int W = FCore.Grid().Layout().CellWidth();
        int H = FCore.Grid().Layout().CellHeight();
        // The grid reports no cell size before it is laid out. The cell is then computed for a
        // 16384 x 16384 area from the thumbnail size and caption height, and the caption is
        // measured from the grid's styles when the layout has none.
        if (W <= 0 || H <= 0) {
            const int Caption = FCore.Grid().Layout().CaptionHeight() > 0
                                    ? FCore.Grid().Layout().CaptionHeight()
                                    : MeasureCaptionHeight(MakeCaptionFont(FCore.Grid().Styles()));
            const TGridLayout L =
                ComputeGridLayout(1 << 14, 1 << 14, FCore.Thumbnail.Width, FCore.Thumbnail.Height, Caption);
            W = L.Valid ? L.CellWidth : 0;
            H = L.Valid ? L.CellHeight : 0;
        }
        // At least 1x1, even when no valid layout came out.
        Thumb->setFixedSize(std::max(W, 1), std::max(H, 1));
        Thumb->show();
        // Room for the pane, a 9-pixel gap and 200 pixels of list: a 180x220 cell gives max(450,
        // 405) = 450 wide and max(282, 220 + 16 + 36 + 27 + 8 = 307) = 307 high.
        setMinimumSize(std::max(450, Thumb->width() + 9 + 200 + 2 * Margin),
                       std::max(282, Thumb->height() + 2 * Margin + InfoHeight + ButtonHeight + Margin));
    } else {
        Thumb->hide();
        setMinimumSize(450, 282);
    }
    // Grows to the new minimum but never shrinks the current size.
    resize(std::max(width(), minimumWidth()), std::max(height(), minimumHeight()));
    PlaceControls();
    PlaceOverParent(*this);
    lInfo->clear();
    lbChecks->setFocus();
    if (Count() > 0) {
        // Row 0 is made current while muted, so lbChecksClick below runs exactly once, also when
        // the list is empty.
        FSyncing = true;
        lbChecks->setCurrentRow(0);
        FSyncing = false;
    }
    lbChecksClick();
}

void TFSelectItems::lbChecksClick()
{
    lInfo->clear();
    FCurrent = nullptr;
    if (TCheckItem* E = EntryAt(lbChecks->currentRow())) {
        // Refreshes the cached tick from the list.
        E->Checked = IsChecked(E->Index);
        if (E->Item && !E->Gone) {
            FCurrent = E;
            // File name first, then the extra info on its own line when there is any; rows without
            // a live item show only their info.
            lInfo->setText(E->Info.isEmpty() ? E->Item->FileName : E->Item->FileName + QLatin1Char('\n') + E->Info);
        } else {
            lInfo->setText(E->Info);
        }
    }
    // The pane shows the current image, or nothing.
    if (Thumb->isVisibleTo(this))
        PaintThumb();
    FCore.Selection().SetFocusMark(-1);
    FCore.Grid().Redraw();
}

void TFSelectItems::PaintThumb()
{
    TBitmap32& B = Thumb->Buffer();
    // The pane may not have been laid out yet (its buffer follows its size at the first resize).
    if (B.Width() != Thumb->width() || B.Height() != Thumb->height())
        B.SetSize(Thumb->width(), Thumb->height());
    const QColor Face = palette().color(QPalette::Button);
    // Cleared to the dialog's button colour, which is all the pane shows when there is no image.
    B.Clear(Color32(uint8_t(Face.red()), uint8_t(Face.green()), uint8_t(Face.blue())));
    const TImageItem* Item = FCurrent ? FCurrent->Item : nullptr;
    // A zero-size buffer paints no cell.
    if (Item && !B.Empty()) {
        // A copy made on an earlier visit is reused. Otherwise the conditions run left to right:
        // nothing more happens when the item has a thumbnail or LoadThumbFromDB succeeds, and a
        // copy is only made for an item the view does not hold while the database is open.
        if (FCurrent->Shown) {
            Item = FCurrent->Shown.get();
        } else if (!Item->HasThumbnail() && !FCore.Thumbs().LoadThumbFromDB(*Item) &&
                   !FCore.ViewItems().HoldsItem(Item) && FCore.Db && FCore.Db->IsOpen()) {
            // An image the view does not hold (a record of a missing file) only reads what is
            // stored, into a copy of its own; nothing may be queued for it.
            FCurrent->Shown = Item->Clone();
            FCurrent->Shown->ImageID = Item->ImageID;
            // A stored thumbnail that cannot be read shows as none.
            (void)FCore.Db->ReadStoredThumbnail(*FCurrent->Shown);
            Item = FCurrent->Shown.get();
        }
        FCore.Grid().PaintThumbCell(*Item, B, true, !Item->HasThumbnail());
    }
    Thumb->Refresh();
}

void TFSelectItems::lbChecksClickCheck(int Index)
{
    TCheckItem* E = EntryAt(Index);
    if (!E)
        return;
    E->Checked = IsChecked(Index);
    const TImageItem* Item = InView(*E);
    if (!Item)
        return;
    // Ticking adds the item by ID. Unticking rebuilds the selection without it and sets the
    // selection only if something was removed, but redraws either way.
    if (E->Checked) {
        FCore.Selection().SelectByID(Item->ImageID, false);
    } else {
        std::vector<const TImageItem*> Rest = FCore.Selection().Items().Copy();
        std::erase(Rest, Item);
        if (Rest.size() != FCore.Selection().Items().size())
            FCore.Selection().SetSelection(std::move(Rest));
        FCore.Grid().Redraw();
    }
}

void TFSelectItems::ThumbClick()
{
    // Only the current row's item, and only while it is still in view.
    const TImageItem* Item = FCurrent ? InView(*FCurrent) : nullptr;
    if (!Item)
        return;
    FCore.Selection().SelectByID(Item->ImageID, false);
    // An unticked row's item is taken out of the selection again right away, so the selection does
    // not keep an item whose row is unticked.
    if (!IsChecked(FCurrent->Index)) {
        std::vector<const TImageItem*> Rest = FCore.Selection().Items().Copy();
        std::erase(Rest, Item);
        FCore.Selection().SetSelection(std::move(Rest));
        FCore.Selection().SetFocusMark(-1);
        FCore.Grid().Redraw();
    }
}

void TFSelectItems::SelectlistedandCancel1Click()
{
    std::vector<const TImageItem*> Picked;
    // Ticked, in-view items in list order; an item listed twice is taken once.
    for (int I = 0; I < Count(); ++I)
        if (IsChecked(I))
            if (const TImageItem* Item = InView(*FEntries[size_t(I)]);
                Item && std::find(Picked.begin(), Picked.end(), Item) == Picked.end())
                Picked.push_back(Item);
    // SetSelection repaints and raises the selection event.
    FCore.Selection().SetSelection(std::move(Picked));
    // Turned off so that done skips FormClose, which would otherwise call SelectByID or
    // SelectIndex on the core right after this selection.
    FCloseHandler = false;
    // Rejected, so Execute returns nullopt; the outcome of this action is the selection itself.
    done(QDialog::Rejected);
}

void TFSelectItems::FormClose()
{
    // The image focused at show is focused again only if it had a non-zero ID and is still
    // visible; otherwise SelectIndex(-1, ...) is called.
    if (FFocusedAtShow && FFocusedAtShowID != 0) {
        const auto& V = FCore.VisibleItems;
        if (std::any_of(V.begin(), V.end(), [&](const TImageItem* I) { return I->ImageID == FFocusedAtShowID; })) {
            FCore.Selection().SelectByID(FFocusedAtShowID, true);
            return;
        }
    }
    FCore.Selection().SelectIndex(-1, true, false);
}

void TFSelectItems::done(int Result)
{
    // QDialog sends accept, reject and the title bar's close through done, so FormClose runs once
    // for each close.
    if (FCloseHandler)
        FormClose();
    QDialog::done(Result);
}

void TFSelectItems::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    PlaceControls();
}

void TFSelectItems::keyPressEvent(QKeyEvent* Event)
{
    // The dialog keeps its OK button as Qt's main default, so a list that is kept by default
    // answers Enter itself; only a press on OK (or Space on it) confirms.
    const bool Enter = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
    // Enter on OK itself still presses OK; elsewhere, when Cancel is the default, Enter rejects.
    if (Enter && FDefault == TSelectDefault::Cancel && focusWidget() != bOK) {
        Event->accept();
        reject();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TFSelectItems::PlaceControls()
{
    const int W = width();
    const int H = height();
    const bool Pane = Thumb->isVisibleTo(this);
    // At the minimum 450x282, ButtonsTop = 282 - 8 - 27 = 247, InfoTop = 211, and the list is 203
    // pixels high.
    const int ButtonsTop = H - Margin - ButtonHeight;
    const int InfoTop = ButtonsTop - InfoHeight;
    // With a 180-pixel pane the list starts at 8 + 180 + 9 = 197 and ends at W - 9.
    const int ListLeft = Pane ? Margin + Thumb->width() + 9 : Margin;
    const int ListRight = W - (Pane ? 9 : Margin);
    if (Pane)
        Thumb->move(Margin, Margin);
    // Sizes are clamped at 10 pixels, so a tiny dialog never yields negative geometry.
    lbChecks->setGeometry(ListLeft, Margin, std::max(ListRight - ListLeft, 10), std::max(InfoTop - Margin, 10));
    lInfo->setGeometry(Margin, InfoTop, std::max(W - 2 * Margin, 10), InfoHeight);
    bCheckAll->setGeometry(Margin, ButtonsTop, 90, ButtonHeight);
    bCheckNone->setGeometry(Margin + 96, ButtonsTop, 90, ButtonHeight);
    bCancel->setGeometry(W - Margin - 100, ButtonsTop, 100, ButtonHeight);
    // OK sits 6 pixels left of the 100-pixel Cancel: x = 450 - 8 - 100 - 6 - 90 = 246 at the
    // minimum width.
    bOK->setGeometry(W - Margin - 100 - 6 - 90, ButtonsTop, 90, ButtonHeight);
}
