// TFMain: the actions on image files: delete (to the trash, or for good with Shift), rename, and
// copy or move the selection to another folder. The disk and the catalogue change through
// TFileOps; this file asks the questions and keeps the focus where the user expects it.
#include "Form.Main.h"

#include "IPrompter.h"
#include "Seams.h"
#include "FileOperations.h"
#include "FileQueries.h"
#include "vdFileOps.h"
#include "vdFileOpsBatchScope.h"
#include "Form.FileMoveCopy.h"
#include "Form.Filename.Edit.h"
#include "FittedLoading.h"
#include "IDesktop.h"
#include "ImageFiles.h"
#include "TBitmap32.h"
#include "vdBookmarks.h"
#include "vdImageItem.h"
#include "vdPreviewLoader.h"
#include "vdVireldo.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString SettingsSection = QStringLiteral("Settings");
const QString RenameCaption = QStringLiteral("Rename Failure");

int IndexOf(std::span<const TImageItem* const> List, const TImageItem* Item)
{
    const auto It = std::find(List.begin(), List.end(), Item);
    return It == List.end() ? -1 : int(It - List.begin());
}

// Anything at Path, a dangling link included.
bool PathTaken(const QString& Path)
{
    const QFileInfo Info(Path);
    return Info.exists() || Info.isSymLink();
}

} // namespace

void TFMain::ConnectFileActions()
{
    if (!FCore || !FCore->Initialized)
        return;
    auto Connect = [this](QAction* A, const std::function<void()>& Handler) {
        A->setEnabled(true);
        connect(A, &QAction::triggered, this, [this, Handler] { Guard(Handler); });
    };
    Connect(actFileDelete, [this] { actFileDeleteExecute(); });
    Connect(actFileRename, [this] { actFileRenameExecute(); });
    Connect(actFileCopy, [this] { MoveOrCopySelection(false, QString()); });
    Connect(actFileMove, [this] { MoveOrCopySelection(true, QString()); });
    Connect(actFileExplore, [this] { actFileExploreExecute(); });
    Connect(actFileProperties, [this] {
        if (FCore->Selection().Focused())
            ShowFileProperties(FCore->Selection().Focused()->FileName);
    });
    Connect(actSetWallpaper, [this] { actSetWallpaperExecute(); });
    Connect(actBrowseToContaining, [this] {
        if (FCore->Selection().Items().size() == 1)
            BrowseTo(QFileInfo(FCore->Selection().Items().front()->FileName).path(), false);
    });
    Connect(actBrowseToParent, [this] { actBrowseToParentExecute(); });
    // Enabled by the selection alone.
    actBrowseToContaining->setEnabled(false);
    ConnectFolderActions();
}

// ---------------------------------------------------------------- the desktop

void TFMain::actFileExploreExecute()
{
    if (!FCore->Selection().Focused())
        return;
    const QString File = FCore->Selection().Focused()->FileName;
    if (!Desktop().ShowInFileManager(File))
        ShowError(TError{QStringLiteral("The file manager could not show \"%1\".").arg(File),
                         {},
                         QStringLiteral("Show in File Manager")});
}

void TFMain::ShowFileProperties(const QString& Path)
{
    if (Path.isEmpty())
        return;
    if (!Desktop().ShowProperties(Path))
        ShowError(TError{QStringLiteral("No file manager could show the properties of \"%1\".").arg(Path),
                         {},
                         QStringLiteral("Properties")});
}

void TFMain::actSetWallpaperExecute()
{
    if (!FCore->Selection().Focused())
        return;
    TVireldo& C = *FCore;
    const TPoint Screen = C.Preview().ScreenSize();
    if (Screen.X <= 0 || Screen.Y <= 0)
        return;
    // The desktop's own colour around a picture of another shape.
    const QColor Back = palette().color(QPalette::Window);
    std::unique_ptr<TBitmap32> Bitmap = CreateCenteredBitmap(C.Selection().Focused()->FileName, nullptr, Screen.X,
                                                             Screen.Y, true, 0xFF000000 | Back.rgb(), true);
    if (!Bitmap)
        return;
    const QString File = userDataDir_ + QStringLiteral("wallpaper.bmp");
    TStatus Set;
    if (const TStatus Saved = SaveImageFile(Bitmap.get(), File); !Saved)
        Set = TError{QStringLiteral("The picture could not be written to \"%1\".").arg(File), Saved.Error().FullText(),
                     {}};
    else
        Set = Desktop().SetWallpaper(File);
    if (!Set) {
        TError E = Set.Error();
        E.Caption = QStringLiteral("Set Wallpaper");
        ShowError(E);
    }
}

void TFMain::actBrowseToParentExecute()
{
    // The open folder; in a view of search results the focused image's folder.
    QString Path = FCore->OpenFolder().CurrentFolder();
    const bool FolderView = FCore->OpenFolder().IsFolderView();
    if (!FolderView && FCore->Selection().Focused())
        Path = QFileInfo(FCore->Selection().Focused()->FileName).path();
    if (Path.isEmpty()) {
        ShowError(TError{QStringLiteral("No folder is open."), {}, QStringLiteral("Browse to Parent")});
        return;
    }
    // A folder removed from disk: its nearest parent that still exists.
    QString Parent = QDir::cleanPath(Path + QStringLiteral("/.."));
    while (!IsFolder(Parent) && Parent != QDir::cleanPath(Parent + QStringLiteral("/..")))
        Parent = QDir::cleanPath(Parent + QStringLiteral("/.."));
    if (!IsFolder(Parent) || QDir::cleanPath(Parent) == QDir::cleanPath(Path)) {
        ShowError(TError{QStringLiteral("The folder \"%1\" has no parent folder to open.").arg(Path),
                         {},
                         QStringLiteral("Browse to Parent")});
        return;
    }
    BrowseTo(Parent, false);
}

// ---------------------------------------------------------------- delete

void TFMain::actFileDeleteExecute()
{
    if (!FCore || !FCore->Initialized || FCore->Selection().Items().empty())
        return;
    TVireldo& C = *FCore;
    // Only pictures the grid shows go: a filter ("Show tagged files") may hide selected ones.
    if (!C.ViewerMode) {
        std::vector<const TImageItem*> Shown;
        for (const TImageItem* Item : C.Selection().Items())
            if (IndexOf(C.VisibleItems, Item) >= 0)
                Shown.push_back(Item);
        if (Shown.empty()) {
            ShowError(TError{QStringLiteral("The selected files are hidden by the current filter, so none was deleted. "
                                            "Show all files (Ctrl+Alt+A) to see them."),
                             {},
                             QStringLiteral("File Deletion")});
            return;
        }
        if (Shown.size() != C.Selection().Items().size())
            C.Selection().SetSelection(std::move(Shown));
    }
    const bool Permanent = IsShiftDown();
    const QString How = Permanent ? QStringLiteral("permanently ") : QString();
    // One image: the viewer's, else the one selected image.
    const bool Single = C.ViewerMode || C.Selection().Items().size() == 1;
    const TImageItem* One = C.ViewerMode ? C.Selection().Focused() : C.Selection().Items().front();
    if (Single && !One)
        return;
    if (Single || !Hooks.SelectItems) {
        const QString Text = Single ? QStringLiteral("Are you sure you want to %1delete the current file?").arg(How)
                                    : QStringLiteral("Are you sure you want to %1delete the %2 selected files?")
                                          .arg(How)
                                          .arg(C.Selection().Items().size());
        if (Prompter().MessageBox(QStringLiteral("File Deletion"), Text, TMsgIcon::Warning, mbYesNoCancel) !=
            TMsgResult::Yes)
            return;
    } else {
        // Several files: the check list confirms which of them go.
        const std::optional<std::vector<const TImageItem*>> Picked =
            Hooks.SelectItems(C.Selection().Items().Copy(), TFileOpKind::Delete);
        if (!Picked || Picked->empty())
            return;
        // Only images the view still holds (one may have gone while the list was open).
        std::vector<const TImageItem*> Keep;
        for (const TImageItem* Item : *Picked)
            if (IndexOf(C.VisibleItems, Item) >= 0 && IndexOf(Keep, Item) < 0)
                Keep.push_back(Item);
        if (Keep.empty())
            return;
        C.Selection().SetSelection(std::move(Keep));
    }

    TFileOps Ops(C, Prompter());
    if (Single) {
        int Index = IndexOf(C.VisibleItems, One);
        {
            TFileOpsBatchScope Batch(C);
            const TStatus Deleted = Ops.DeleteItem(*One, !Permanent);
            if (!Deleted)
                ShowError(Deleted.Error());
        }
        // Clamped after the deleted image left the list: the image that took its place, or
        // the new last one.
        Index = std::min(Index, int(C.VisibleItems.size()) - 1);
        C.Selection().SelectIndex(Index, true, false);
    } else {
        const int NextID = C.Selection().NeighbourUnselectedID();
        // The selection may change while files go; work on the list as it was confirmed.
        const std::vector<const TImageItem*> Items = C.Selection().Items().Copy();
        {
            TFileOpsBatchScope Batch(C);
            // The failures in one box, not one a file.
            if (const TStatus Deleted = Ops.DeleteItems(Items, !Permanent); !Deleted)
                ShowError(Deleted.Error());
        }
        C.Selection().SelectByID(NextID, true);
    }
    // The deleted images' categories no longer count.
    RecountCategoryUsage();
    C.Grid().Redraw();
}

// ---------------------------------------------------------------- rename

void TFMain::actFileRenameExecute()
{
    if (!FCore || !FCore->Initialized || FCore->Selection().FocusIndex() < 0 || !FCore->Selection().Focused())
        return;
    TVireldo& C = *FCore;
    const TImageItem& Item = *C.Selection().Focused();
    QString FormatExt;
    ImageTypeToExt(TImageFormat(Item.Format), FormatExt);
    TFEditFilename Dialog(this);
    Dialog.Init(Item.Name, ProposedExtension(Item.Name, Item.ExtensionMatches, FormatExt));
    if (RunModal(Dialog) != QDialog::Accepted)
        return;
    // The item may have left the view while the dialog was open.
    if (C.Selection().Focused() != &Item)
        return;
    const QString NewName = Dialog.NewName();
    if (NewName.isEmpty() || NewName == Item.Name)
        return;
    if (Dialog.NothingBeforeExtension()) {
        ShowError(TError{QStringLiteral("Cannot rename; the name before the extension is empty."), {}, RenameCaption});
        return;
    }
    // "." and ".." name no file either.
    if (HasIllegalNameChars(NewName) || !IsPlainFileName(NewName)) {
        ShowError(TError{QStringLiteral("Cannot rename; illegal characters in filename."), {}, RenameCaption});
        return;
    }
    // A change of case alone is let through only when the new name is this very file (a file
    // system that ignores case); names that differ only in case are two files here.
    const QString Folder = QFileInfo(Item.FileName).path() + QLatin1Char('/');
    const QString Target = Folder + NewName;
    const bool CaseOnly = NewName.compare(Item.Name, Qt::CaseInsensitive) == 0;
    if (PathTaken(Target) && !(CaseOnly && SameFile(Item.FileName, Target))) {
        ShowError(TError{QStringLiteral("A file with this name already exists."), {}, RenameCaption});
        return;
    }
    TFileOps Ops(C, Prompter());
    if (const TStatus Renamed = Ops.RenameItem(Item, NewName); !Renamed)
        ShowError(Renamed.Error());
    C.Grid().Redraw();
    C.Selection().SelectedItemsChanged();
}

// ---------------------------------------------------------------- copy and move

void TFMain::MoveOrCopySelection(bool Move, const QString& Target)
{
    if (!FCore || !FCore->Initialized || FCore->Selection().Items().empty())
        return;
    TVireldo& C = *FCore;
    int Index = Move && C.ViewerMode ? IndexOf(C.VisibleItems, C.Selection().Focused()) : 0;
    const QString Key = Move ? QStringLiteral("FileMoveDirectory") : QStringLiteral("FileCopyDirectory");
    TFileOps Ops(C, Prompter());
    // The selection is copied: the operations change the core's lists.
    const std::vector<const TImageItem*> Items = C.Selection().Items().Copy();
    QString Used = Target;
    if (!Target.isEmpty()) {
        Ops.MoveCopyFiles(Target, Move, &Items, true);
    } else {
        QString Start = windowIni_.ReadString(SettingsSection, Key);
        if (Start.isEmpty())
            Start = C.OpenFolder().CurrentFolder();
        // A search or similarity view has no folder of its own: the picture's folder is offered,
        // never the program's, where Enter would put the user's pictures.
        if (Start.isEmpty()) {
            const bool FocusedSelected = std::find(Items.begin(), Items.end(), C.Selection().Focused()) != Items.end();
            const TImageItem* One =
                C.Selection().Focused() && FocusedSelected ? C.Selection().Focused() : Items.front();
            Start = ExtractFolderPart(One->FileName);
        }
        TFMoveCopy Dialog(*bookmarks_, this);
        Dialog.Init(Start, Move);
        // Moves always take the catalogue rows along.
        if (Move) {
            Dialog.cbUpdateDB->setVisible(false);
            Dialog.cbUpdateDB->setEnabled(false);
        }
        const int Bookmarked = bookmarks_->Count();
        const bool Accepted = RunModal(Dialog) == QDialog::Accepted;
        // Favourites added in the dialog show in the menus, and are in the file, at once.
        RebuildBookmarkMenus();
        if (bookmarks_->Count() != Bookmarked)
            SaveBookmarks();
        const QString Chosen = Dialog.Path();
        if (!Accepted || Chosen.isEmpty() || !IsFolder(Chosen)) {
            if (Accepted && !Chosen.isEmpty())
                ShowError(TError{QStringLiteral("The folder \"%1\" does not exist.").arg(Chosen),
                                 {},
                                 Move ? QStringLiteral("Move Failure") : QStringLiteral("Copy Failure")});
            // Nothing moved or copied: the start folder is offered again next time.
            windowIni_.WriteString(SettingsSection, Key, Start);
            return;
        }
        Used = Chosen;
        Ops.MoveCopyFiles(Chosen, Move, &Items, Move || Dialog.cbUpdateDB->isChecked());
    }
    windowIni_.WriteString(SettingsSection, Key, Used);
    if (Move && C.ViewerMode) {
        if (int(C.VisibleItems.size()) < Index)
            Index = 0;
        C.Selection().SelectIndex(Index, true, false);
    }
    C.Grid().Redraw();
}
