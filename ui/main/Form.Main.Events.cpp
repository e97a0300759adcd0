// TFMain: the presentation side of the core's events: status bar, caption, action states,
// scroll bar, sort and groups menus, the command-line file after a scan.
#include "Form.Main.h"

#include "StatusBar.h"
#include "TPanningImgView32.h"
#include "TPaintBox32.h"
#include "vdSortCompare.h"
#include "vdThumbPainter.h"
#include "vdVireldo.h"

#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

#include <cmath>

namespace {

// Indexed by the focused image's Format when the selection changes; index 0 stands for any value
// outside 1..7.
const char* const FormatNames[] = {"???", "BMP", "GIF", "IFF", "JPEG", "PNG", "TIFF", "ICO"};

// A TDateTime (days since 1899-12-30, UTC) as the user's short local date.
QString ShortDate(double Value)
{
    // Days are turned into whole milliseconds, rounded to the nearest; 1.5 days gives 129600000
    // ms.
    const qint64 Ms = std::llround(Value * 86400000.0);
    const QDateTime Utc = QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).addMSecs(Ms);
    return QLocale().toString(Utc.toLocalTime().date(), QLocale::ShortFormat);
}

// "2 files could not be read: a.jpg, b.png": the first few names, the rest counted.
QString UnreadableNote(const QStringList& Names)
{
    // With five names the note reads "5 files could not be read: a, b, c and 2 more"; with three
    // or fewer every name is listed and no count is added.
    constexpr int Shown = 3;
    QString Note = Names.size() == 1 ? QStringLiteral("1 file could not be read: ")
                                     : QStringLiteral("%1 files could not be read: ").arg(Names.size());
    Note += Names.mid(0, Shown).join(QStringLiteral(", "));
    if (Names.size() > Shown)
        Note += QStringLiteral(" and %1 more").arg(Names.size() - Shown);
    return Note;
}

} // namespace

// Resets the counters that OnScanProgress and ShowScanProgress share; progressPending_ of -1 means
// no count is waiting, and the invalidated timer lets the first progress report show at once.
void TFMain::OnScanStart(int QueuedCount)
{
    Guard([&] {
        statusBar_->SetPanelText(0, QStringLiteral("SCAN"));
        // Panel 4 is left alone here; ShowScanProgress rewrites it with each count shown.
        for (int I : {1, 2, 3, 5})
            statusBar_->SetPanelText(I, QString());
        // Panel 5 stays owner-drawn for the whole scan and is switched back in OnScanFinished.
        statusBar_->SetOwnerDraw(5, true);
        scanTotal_ = QueuedCount;
        scanDone_ = 0;
        progressPending_ = -1;
        progressShown_.invalidate();
        statusBar_->SetProgress(scanDone_, scanTotal_);
    });
}

// Returns true only when the count was painted during this call; a count kept for the timer, or
// one skipped, returns false.
bool TFMain::OnScanProgress(int QueuedCount, int PendingCount)
{
    bool Updated = false;
    Guard([&] {
        // Every fifth job, and at most a few times a second: the count that comes sooner waits
        // for its turn (a later one replaces it).
        if (PendingCount == 0 || PendingCount % 5 != 0)
            return;
        if (!progressShown_.isValid() || progressShown_.elapsed() >= kProgressMs) {
            ShowScanProgress(QueuedCount, PendingCount);
            Updated = true;
            return;
        }
        // Only the newest waiting count is kept, so the timer shows the latest one and not the one
        // that started it.
        progressQueued_ = QueuedCount;
        progressPending_ = PendingCount;
        // At most one timer is armed; later counts just overwrite the stored values.
        if (progressArmed_)
            return;
        progressArmed_ = true;
        // The delay is what is left of kProgressMs since the last show, so the waiting count
        // appears kProgressMs after the previous one.
        QTimer::singleShot(int(kProgressMs - progressShown_.elapsed()), this, [this] {
            progressArmed_ = false;
            // ShowScanProgress and OnScanFinished set progressPending_ to -1, so a timer firing
            // after either of them paints nothing.
            if (progressPending_ > 0)
                Guard([this] { ShowScanProgress(progressQueued_, progressPending_); });
        });
    });
    return Updated;
}

void TFMain::ShowScanProgress(int QueuedCount, int PendingCount)
{
    // Also cancels any waiting count, since the armed timer checks for a value above zero.
    progressPending_ = -1;
    progressShown_.start();
    // 200 queued with 50 pending shows 150 done.
    scanDone_ = QueuedCount - PendingCount;
    statusBar_->SetProgress(scanDone_, scanTotal_);
    statusBar_->SetPanelText(4, QStringLiteral("%1 images (%2 remaining)").arg(QueuedCount).arg(PendingCount));
    // Shown with the window's next paint; no events are pumped from in here.
    statusBar_->update();
}

void TFMain::OnScanFinished(bool CurrentFolderKnown)
{
    Guard([&] {
        {
            // The blocker keeps the clearing from reaching filter_'s signal handlers.
            const QSignalBlocker Block(filter_);
            filter_->clear();
        }
        filterClear_->setVisible(false);
        filterSearchIcon_->setVisible(true);
        tbSearchFromCurrentFolder->setEnabled(CurrentFolderKnown);
        statusBar_->SetOwnerDraw(5, false);
        // A count still waiting for its turn would show after the scan's own texts.
        progressPending_ = -1;
        // The scroll bar shows the whole list at once.
        if (scrollPending_ && FCore)
            UpdateScrollbar(CoreView());
    });
}

// Forgets the file given to the program along with both open options, so neither the viewer nor
// the editor is opened for it later.
void TFMain::DropPendingFile()
{
    pendingFileGiven_ = false;
    pendingFile_.clear();
    options_.OptOpenViewer = false;
    options_.OptOpenEditor = false;
}

// Returns a default result while no file is given or it is not among the visible names; the file
// then stays given, so a later call can still find it.
TPendingFileAction TFMain::TakePendingFile(const QStringList& VisibleNames)
{
    TPendingFileAction Result;
    if (!pendingFileGiven_)
        return Result;
    // Exact, case-sensitive match against the names shown.
    const int Index = VisibleNames.indexOf(pendingFile_);
    if (Index < 0)
        return Result;
    Result.Index = Index;
    pendingFileGiven_ = false;
    // The viewer option wins when both are set; the editor option is then left untouched.
    if (options_.OptOpenViewer) {
        options_.OptOpenViewer = false;
        Result.OpenViewer = true;
    } else if (options_.OptOpenEditor) {
        options_.OptOpenEditor = false;
        Result.OpenEditor = true;
    }
    return Result;
}

// A busy core leaves every action, panel and the caption as they were.
void TFMain::OnSelectionChanged(const TSelectionInfo& Info)
{
    Guard([&] {
        if (Info.Busy)
            return;
        const int Count = Info.SelectedCount;
        // actFileEdit is in this list but is set again on the next line, which adds the editor
        // hook as a condition.
        for (QAction* A :
             {actFileDelete, actFileMove, actFileCopy, actFileExplore, actFileRename, actFileProperties,
              actSetWallpaper, actFileEdit, actFileFindSimilar_All, actFileFindSimilar_Curr, actFileConvert})
            A->setEnabled(Count > 0);
        // Edit works only when there is an editor to open.
        actFileEdit->setEnabled(Count > 0 && Hooks.OpenEditor);
        categoryTree_->setEnabled(Count > 0);
        Menu(QStringLiteral("tbMenuEdit"))->menuAction()->setEnabled(Count > 0);
        actBrowseToContaining->setEnabled(Count == 1);
        EnableSelectionActions(Count, Info.HasFocused);

        // An empty selection clears the preview onto the core's own background colour.
        if (Count == 0) {
            preview_->SetColor(Info.PreviewBackground);
            preview_->SetBitmap(TBitmap32());
        }

        ShowImageCount(Info.VisibleCount, Info.AllCount, Count);

        if (Info.HasFocused) {
            const TFocusedImage& F = Info.Focused;
            setWindowTitle(F.Name + QStringLiteral(" - Vireldo"));
            statusBar_->SetPanelText(1, QStringLiteral("%1*%2").arg(F.Width).arg(F.Height));
            statusBar_->SetPanelText(2, F.SizeText);
            // A Modified value of 1.0 or less leaves panel 3 empty instead of showing a date.
            statusBar_->SetPanelText(3, F.Modified > 1.0 ? ShortDate(F.Modified) : QString());
            statusBar_->SetPanelText(5, QStringLiteral(" ") + F.FileName);
            // FormatNames has eight entries, so 7 is the highest index read directly.
            QString Format = QLatin1String(F.Format >= 1 && F.Format <= 7 ? FormatNames[F.Format] : FormatNames[0]);
            if (!F.ExtensionMatches)
                Format += QStringLiteral(" (!)");
            statusBar_->SetPanelText(0, Format);
        } else {
            // trimmed() drops the trailing space when applicationVersion() returns nothing.
            const QString Caption = QStringLiteral("Vireldo ") + QCoreApplication::applicationVersion();
            setWindowTitle(Caption.trimmed());
            for (int I : {0, 1, 2, 3})
                statusBar_->SetPanelText(I, QString());
            statusBar_->SetPanelText(
                5, QStringLiteral(" ") + (Info.Unreadable.isEmpty()
                                              ? Caption.trimmed() + QStringLiteral(" - an image viewer and organiser")
                                              : UnreadableNote(Info.Unreadable)));
            // A fixed colour here, not Info.PreviewBackground as in the empty-selection case
            // above.
            preview_->SetColor(0xFF000000);
            preview_->SetBitmap(TBitmap32());
        }
        // The whole list of files that could not be read, wherever the pointer rests on the bar.
        statusBar_->setToolTip(Info.Unreadable.isEmpty()
                                   ? QString()
                                   : QStringLiteral("Not shown, could not be read:\n") + Info.Unreadable.join('\n'));
        statusBar_->update();
    });
}

// actClearRatingColor and the others in the brace list may be null and are skipped then; the
// rating and colour lists are not checked.
void TFMain::EnableSelectionActions(int SelectedCount, bool HasFocused)
{
    // With nothing to act on these would do nothing at all; disabled, they say so.
    const bool Any = SelectedCount > 0;
    for (QAction* A : actRating)
        A->setEnabled(Any);
    for (QAction* A : actColor)
        A->setEnabled(Any);
    for (QAction* A : {actClearRatingColor, actCatImgCopy, actCatImgPaste, tbConvertJPG, tbConvertPNG, tbConvertBMP,
                       miCopyToHere, miMoveToHere})
        if (A)
            A->setEnabled(Any);
    actReverseImageSearch->setEnabled(HasFocused && bool(Hooks.SearchImageOnline));
}

void TFMain::OnHoverItem(bool HasItem, int HitPart, const QString& FileName, const QString& Name)
{
    Guard([&] {
        if (HasItem && HitPart == hpCaption) {
            // The folder keeps its trailing slash; a name with no slash gives lastIndexOf -1 and
            // an empty folder.
            const QString Folder = FileName.left(FileName.lastIndexOf(QLatin1Char('/')) + 1);
            thumbs_->setToolTip(Folder + QLatin1Char('\n') + Name);
            // The tip is shown at once only while the grid is visible; otherwise it just waits on
            // the widget.
            if (thumbs_->isVisible())
                QToolTip::showText(QCursor::pos(), thumbs_->toolTip(), thumbs_);
        } else {
            thumbs_->setToolTip(QString());
            QToolTip::hideText();
        }
    });
}

// 40 shown of 100 with 3 selected reads "40 of 100 images (3 selected)"; with no filter the "of"
// part is dropped.
void TFMain::ShowImageCount(int Visible, int All, int Selected)
{
    if (Visible == All)
        statusBar_->SetPanelText(4, QStringLiteral("%1 images (%2 selected)").arg(Visible).arg(Selected));
    else
        statusBar_->SetPanelText(4,
                                 QStringLiteral("%1 of %2 images (%3 selected)").arg(Visible).arg(All).arg(Selected));
}

// Outside loading, or once kProgressMs has passed since the last update, the bar is updated at
// once; otherwise the view waits for a timer, in the same way as the scan progress.
void TFMain::OnListChanged(const TViewInfo& View)
{
    Guard([&] {
        const bool loading = FCore && FCore->LoadState() != lsIdle;
        if (!loading || !scrollShown_.isValid() || scrollShown_.elapsed() >= kProgressMs) {
            UpdateScrollbar(View);
            return;
        }
        scrollPending_ = true;
        // A copy of the newest view is kept; OnScanFinished also applies it when the scan ends.
        scrollWaiting_ = View;
        if (scrollArmed_)
            return;
        scrollArmed_ = true;
        QTimer::singleShot(int(kProgressMs - scrollShown_.elapsed()), this, [this] {
            scrollArmed_ = false;
            // UpdateScrollbar clears scrollPending_, so a timer firing after an update in between
            // does nothing.
            if (scrollPending_)
                Guard([this] { UpdateScrollbar(scrollWaiting_); });
        });
    });
}

void TFMain::OnInfoChanged(TInfoKind Kind, const TViewInfo& View)
{
    Guard([&] {
        switch (Kind) {
        case TInfoKind::TopRow:
        case TInfoKind::Layout:
            UpdateScrollbar(View);
            break;
        case TInfoKind::SortMode:
            UpdateSortMenu(View.SortMode, View.Descending);
            break;
        case TInfoKind::SearchScope:
            // Other scopes leave the location text as it was.
            if (View.SearchAllFolders)
                location_->setText(QStringLiteral("<Database>"));
            break;
        case TInfoKind::Groups:
            RebuildGroupsMenu(View.GroupCaptions);
            break;
        default:
            break;
        }
    });
}

void TFMain::UpdateScrollbar(const TViewInfo& View)
{
    // Nothing before the grid is laid out; a cell height from nowhere would divide by zero.
    if (View.Columns < 1 || View.CellHeight < 1)
        return;
    // Cleared only past the check above, so a view that arrives before layout stays pending.
    scrollPending_ = false;
    scrollShown_.start();
    // Rows rounded up: 23 images in 5 columns give 5 rows.
    scrollRange_ = (std::max(0, View.VisibleCount) + View.Columns - 1) / View.Columns;
    // Whole rows that fit: a height of 401 with cells of 100 gives 4.
    scrollWindow_ = std::max(0, (thumbs_->height() - 1) / View.CellHeight);
    {
        // Without the blocker, setValue would signal a scroll back into the grid.
        const QSignalBlocker Block(scrollbar_);
        // 5 rows with a window of 4 give a maximum of 1; a window of all the rows gives 0.
        scrollbar_->setRange(0, std::max(0, scrollRange_ - scrollWindow_));
        scrollbar_->setPageStep(std::max(1, scrollWindow_));
        scrollbar_->setSingleStep(1);
        scrollbar_->setValue(View.TopRow);
    }
    // The bar repaints itself when one of these changed.
}

void TFMain::UpdateSortMenu(int SortMode, bool Descending)
{
    // An invalid mode leaves the checked item as it was, while the descending toggle is always
    // set.
    if (IsValidSortMode(SortMode)) {
        for (QAction* A : sortGroup_->actions())
            if (A->data().toInt() == SortMode)
                A->setChecked(true);
    }
    tbSort_Descending->setChecked(Descending);
}

void TFMain::RebuildGroupsMenu(const QStringList& Captions)
{
    QMenu* Groups = Menu(QStringLiteral("tbGroups"));
    Groups->clear();
    // The menu is hidden when there are no groups; each item's data is its index in Captions.
    Groups->menuAction()->setVisible(!Captions.isEmpty());
    for (int I = 0; I < Captions.size(); ++I) {
        auto* A = new QAction(Captions[I], Groups);
        A->setData(I);
        Groups->addAction(A);
    }
}

void TFMain::GroupClicked(int Tag)
{
    // Negative tags are ignored, and nothing happens without a SelectGroup hook.
    if (Tag < 0)
        return;
    if (Hooks.SelectGroup)
        Hooks.SelectGroup(Tag);
}
