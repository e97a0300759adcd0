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

const char* const FormatNames[] = {"???", "BMP", "GIF", "IFF", "JPEG", "PNG", "TIFF", "ICO"};

// A TDateTime (days since 1899-12-30, UTC) as the user's short local date.
QString ShortDate(double Value)
{
    const qint64 Ms = std::llround(Value * 86400000.0);
    const QDateTime Utc = QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).addMSecs(Ms);
    return QLocale().toString(Utc.toLocalTime().date(), QLocale::ShortFormat);
}

// "2 files could not be read: a.jpg, b.png": the first few names, the rest counted.
QString UnreadableNote(const QStringList& Names)
{
    constexpr int Shown = 3;
    QString Note = Names.size() == 1 ? QStringLiteral("1 file could not be read: ")
                                     : QStringLiteral("%1 files could not be read: ").arg(Names.size());
    Note += Names.mid(0, Shown).join(QStringLiteral(", "));
    if (Names.size() > Shown)
        Note += QStringLiteral(" and %1 more").arg(Names.size() - Shown);
    return Note;
}

} // namespace

void TFMain::OnScanStart(int QueuedCount)
{
    Guard([&] {
        FStatusBar->SetPanelText(0, QStringLiteral("SCAN"));
        for (int I : {1, 2, 3, 5})
            FStatusBar->SetPanelText(I, QString());
        FStatusBar->SetOwnerDraw(5, true);
        FScanTotal = QueuedCount;
        FScanDone = 0;
        FProgressPending = -1;
        FProgressShown.invalidate();
        FStatusBar->SetProgress(FScanDone, FScanTotal);
    });
}

bool TFMain::OnScanProgress(int QueuedCount, int PendingCount)
{
    bool Updated = false;
    Guard([&] {
        // Every fifth job, and at most a few times a second: the count that comes sooner waits
        // for its turn (a later one replaces it).
        if (PendingCount == 0 || PendingCount % 5 != 0)
            return;
        if (!FProgressShown.isValid() || FProgressShown.elapsed() >= kProgressMs) {
            ShowScanProgress(QueuedCount, PendingCount);
            Updated = true;
            return;
        }
        FProgressQueued = QueuedCount;
        FProgressPending = PendingCount;
        if (FProgressArmed)
            return;
        FProgressArmed = true;
        QTimer::singleShot(int(kProgressMs - FProgressShown.elapsed()), this, [this] {
            FProgressArmed = false;
            if (FProgressPending > 0)
                Guard([this] { ShowScanProgress(FProgressQueued, FProgressPending); });
        });
    });
    return Updated;
}

void TFMain::ShowScanProgress(int QueuedCount, int PendingCount)
{
    FProgressPending = -1;
    FProgressShown.start();
    FScanDone = QueuedCount - PendingCount;
    FStatusBar->SetProgress(FScanDone, FScanTotal);
    FStatusBar->SetPanelText(4, QStringLiteral("%1 images (%2 remaining)").arg(QueuedCount).arg(PendingCount));
    // Shown with the window's next paint; no events are pumped from in here.
    FStatusBar->update();
}

void TFMain::OnScanFinished(bool CurrentFolderKnown)
{
    Guard([&] {
        {
            const QSignalBlocker Block(FFilter);
            FFilter->clear();
        }
        FFilterClear->setVisible(false);
        FFilterSearchIcon->setVisible(true);
        tbSearchFromCurrentFolder->setEnabled(CurrentFolderKnown);
        FStatusBar->SetOwnerDraw(5, false);
        // A count still waiting for its turn would show after the scan's own texts.
        FProgressPending = -1;
    });
}

void TFMain::DropPendingFile()
{
    FPendingFileGiven = false;
    FPendingFile.clear();
    FOptions.OptOpenViewer = false;
    FOptions.OptOpenEditor = false;
}

TPendingFileAction TFMain::TakePendingFile(const QStringList& VisibleNames)
{
    TPendingFileAction Result;
    if (!FPendingFileGiven)
        return Result;
    const int Index = VisibleNames.indexOf(FPendingFile);
    if (Index < 0)
        return Result;
    Result.Index = Index;
    FPendingFileGiven = false;
    if (FOptions.OptOpenViewer) {
        FOptions.OptOpenViewer = false;
        Result.OpenViewer = true;
    } else if (FOptions.OptOpenEditor) {
        FOptions.OptOpenEditor = false;
        Result.OpenEditor = true;
    }
    return Result;
}

void TFMain::OnSelectionChanged(const TSelectionInfo& Info)
{
    Guard([&] {
        if (Info.Busy)
            return;
        const int Count = Info.SelectedCount;
        for (QAction* A :
             {actFileDelete, actFileMove, actFileCopy, actFileExplore, actFileRename, actFileProperties,
              actSetWallpaper, actFileEdit, actFileFindSimilar_All, actFileFindSimilar_Curr, actFileConvert})
            A->setEnabled(Count > 0);
        // Edit works only when there is an editor to open.
        actFileEdit->setEnabled(Count > 0 && Hooks.OpenEditor);
        FCategoryTree->setEnabled(Count > 0);
        Menu(QStringLiteral("tbMenuEdit"))->menuAction()->setEnabled(Count > 0);
        actBrowseToContaining->setEnabled(Count == 1);

        if (Count == 0) {
            FPreview->SetColor(Info.PreviewBackground);
            FPreview->SetBitmap(TBitmap32());
        }

        ShowImageCount(Info.VisibleCount, Info.AllCount, Count);

        if (Info.HasFocused) {
            const TFocusedImage& F = Info.Focused;
            setWindowTitle(F.Name + QStringLiteral(" - Vireldo"));
            FStatusBar->SetPanelText(1, QStringLiteral("%1*%2").arg(F.Width).arg(F.Height));
            FStatusBar->SetPanelText(2, F.SizeText);
            FStatusBar->SetPanelText(3, F.Modified > 1.0 ? ShortDate(F.Modified) : QString());
            FStatusBar->SetPanelText(5, QStringLiteral(" ") + F.FileName);
            QString Format = QLatin1String(F.Format >= 1 && F.Format <= 7 ? FormatNames[F.Format] : FormatNames[0]);
            if (!F.ExtensionMatches)
                Format += QStringLiteral(" (!)");
            FStatusBar->SetPanelText(0, Format);
        } else {
            const QString Caption = QStringLiteral("Vireldo ") + QCoreApplication::applicationVersion();
            setWindowTitle(Caption.trimmed());
            for (int I : {0, 1, 2, 3})
                FStatusBar->SetPanelText(I, QString());
            FStatusBar->SetPanelText(
                5, QStringLiteral(" ") + (Info.Unreadable.isEmpty()
                                              ? Caption.trimmed() + QStringLiteral(" - an image viewer and organiser")
                                              : UnreadableNote(Info.Unreadable)));
            FPreview->SetColor(0xFF000000);
            FPreview->SetBitmap(TBitmap32());
        }
        // The whole list of files that could not be read, wherever the pointer rests on the bar.
        FStatusBar->setToolTip(Info.Unreadable.isEmpty()
                                   ? QString()
                                   : QStringLiteral("Not shown, could not be read:\n") + Info.Unreadable.join('\n'));
        FStatusBar->update();
    });
}

void TFMain::OnHoverItem(bool HasItem, int HitPart, const QString& FileName, const QString& Name)
{
    Guard([&] {
        if (HasItem && HitPart == hpCaption) {
            const QString Folder = FileName.left(FileName.lastIndexOf(QLatin1Char('/')) + 1);
            FThumbs->setToolTip(Folder + QLatin1Char('\n') + Name);
            if (FThumbs->isVisible())
                QToolTip::showText(QCursor::pos(), FThumbs->toolTip(), FThumbs);
        } else {
            FThumbs->setToolTip(QString());
            QToolTip::hideText();
        }
    });
}

void TFMain::ShowImageCount(int Visible, int All, int Selected)
{
    if (Visible == All)
        FStatusBar->SetPanelText(4, QStringLiteral("%1 images (%2 selected)").arg(Visible).arg(Selected));
    else
        FStatusBar->SetPanelText(4,
                                 QStringLiteral("%1 of %2 images (%3 selected)").arg(Visible).arg(All).arg(Selected));
}

void TFMain::OnListChanged(const TViewInfo& View)
{
    Guard([&] { UpdateScrollbar(View); });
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
            if (View.SearchAllFolders)
                FLocation->setText(QStringLiteral("<Database>"));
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
    FScrollRange = (std::max(0, View.VisibleCount) + View.Columns - 1) / View.Columns;
    FScrollWindow = std::max(0, (FThumbs->height() - 1) / View.CellHeight);
    {
        const QSignalBlocker Block(FScrollbar);
        FScrollbar->setRange(0, std::max(0, FScrollRange - FScrollWindow));
        FScrollbar->setPageStep(std::max(1, FScrollWindow));
        FScrollbar->setSingleStep(1);
        FScrollbar->setValue(View.TopRow);
    }
    FScrollbar->update();
}

void TFMain::UpdateSortMenu(int SortMode, bool Descending)
{
    if (IsValidSortMode(SortMode)) {
        for (QAction* A : FSortGroup->actions())
            if (A->data().toInt() == SortMode)
                A->setChecked(true);
    }
    tbSort_Descending->setChecked(Descending);
}

void TFMain::RebuildGroupsMenu(const QStringList& Captions)
{
    QMenu* Groups = Menu(QStringLiteral("tbGroups"));
    Groups->clear();
    Groups->menuAction()->setVisible(!Captions.isEmpty());
    for (int I = 0; I < Captions.size(); ++I) {
        auto* A = new QAction(Captions[I], Groups);
        A->setData(I);
        Groups->addAction(A);
    }
}

void TFMain::GroupClicked(int Tag)
{
    if (Tag < 0)
        return;
    if (Hooks.SelectGroup)
        Hooks.SelectGroup(Tag);
}
