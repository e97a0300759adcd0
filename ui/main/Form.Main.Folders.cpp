// TFMain: the folder tree's commands (new folder, rename, delete to the trash, relocate, copy or
// move the selection here, explore, properties) and files dropped onto its folders. They act on
// the folder the last right click chose; the disk and the catalogue change through TFolderOps and
// TFileOps, and this file asks the questions and shows what went wrong.
#include "Form.Main.h"

#include "FileQueries.h"
#include "FolderTreeDrop.h"
#include "IPrompter.h"
#include "Seams.h"
#include "StatusBar.h"
#include "vdCatalogueCommands.h"
#include "vdFileOps.h"
#include "vdFolderOps.h"
#include "vdImageItem.h"
#include "vdVireldo.h"

#include <QAction>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>
#include <memory>

namespace {

// Trailing slashes are chopped, but one character is always kept, so "/" stays "/" while "/a/b//"
// becomes "/a/b".
QString WithoutSlash(QString Path)
{
    while (Path.size() > 1 && Path.endsWith(QLatin1Char('/')))
        Path.chop(1);
    return Path;
}

} // namespace

void TFMain::ConnectFolderActions()
{
    // Each folder command is enabled here, and its trigger runs the handler through Guard.
    auto Connect = [this](QAction* A, const std::function<void()>& Handler) {
        A->setEnabled(true);
        connect(A, &QAction::triggered, this, [this, Handler] { Guard(Handler); });
    };
    // The menu's "New folder..." makes it in the folder tree's folder, the tree's popup in the
    // folder that was right-clicked.
    Connect(actFileNewFolder, [this] {
        // There is no path when the tree has no current index, and then the right-clicked folder
        // is used instead.
        QString Parent = folderModel_->filePath(folderTree_->currentIndex());
        if (Parent.isEmpty())
            Parent = ContextFolder();
        actFileNewFolderExecute(Parent);
    });
    Connect(miNewFolder, [this] { actFileNewFolderExecute(ContextFolder()); });
    Connect(miRenameFolder, [this] { miRenameFolderClick(); });
    Connect(miDeleteFolder, [this] { miDeleteFolderClick(); });
    Connect(miRelocateFolder, [this] { miRelocateFolderClick(); });
    Connect(miCopyToHere, [this] {
        if (!ContextFolder().isEmpty())
            MoveOrCopySelection(false, ContextFolder());
    });
    Connect(miMoveToHere, [this] {
        if (!ContextFolder().isEmpty())
            MoveOrCopySelection(true, ContextFolder());
    });
    Connect(miExploreFolder, [this] {
        const QString Folder = ContextFolder();
        if (!Folder.isEmpty() && !OpenInExplorer(Folder))
            ShowError(TError{
                QStringLiteral("The file manager could not open \"%1\".").arg(Folder), {}, QStringLiteral("Explore")});
    });
    Connect(miFolderProperties, [this] { ShowFileProperties(ContextFolder()); });

    // The first callback turns a drop point into the path of the folder under it, or into an empty
    // string when no node is there. The second callback carries out the drop.
    new TFolderTreeDrop(
        folderTree_,
        [this](const QPoint& At) {
            const QModelIndex Node = folderTree_->indexAt(At);
            return Node.isValid() ? folderModel_->filePath(Node) : QString();
        },
        [this](const QStringList& Files, const QString& Folder, bool Copy) {
            Guard([&] { DropFilesOnFolder(Files, Folder, Copy); });
        });
}

// The right-clicked folder is kept as the tree's tooltip, so the tooltip shows the same path that
// the popup commands act on. Without a tree, the result is empty.
QString TFMain::ContextFolder() const { return folderTree_ ? folderTree_->toolTip() : QString(); }

void TFMain::SetContextFolder(const QString& Folder)
{
    // An empty folder clears the tooltip, and any other folder is stored without its trailing
    // slashes.
    if (folderTree_)
        folderTree_->setToolTip(Folder.isEmpty() ? QString() : WithoutSlash(Folder));
}

void TFMain::ShowFolderStatus(const TStatus& Status)
{
    if (!Status.Ok())
        ShowError(Status.Error());
}

void TFMain::actFileNewFolderExecute(const QString& Parent)
{
    if (!FCore)
        return;
    // A missing or vanished parent is reported before any name is asked for, so the user never
    // types a name that could not be used.
    if (Parent.isEmpty() || !QFileInfo(Parent).isDir()) {
        ShowError(TError{Parent.isEmpty() ? QStringLiteral("No folder is selected in the folder tree.")
                                          : QStringLiteral("The folder \"%1\" does not exist.").arg(Parent),
                         {},
                         QStringLiteral("Folder Creation Failure")});
        return;
    }
    QString Name;
    if (!Prompter().InputQuery(QStringLiteral("New Folder"), QStringLiteral("Please enter a name for the new folder:"),
                               Name) ||
        Name.isEmpty())
        return;
    ShowFolderStatus(TFolderOps(*FCore).CreateFolder(Parent, Name));
}

void TFMain::miRenameFolderClick()
{
    const QString Folder = ContextFolder();
    if (Folder.isEmpty() || !FCore)
        return;
    // A path with no last component, such as a root, gives an empty Name, and such a folder is
    // never renamed.
    const QString Name = QFileInfo(Folder).fileName();
    QString Parent;
    GetParentFolder(Folder, Parent);
    if (Name.isEmpty() || Parent.isEmpty())
        return;
    QString Answer = Name;
    if (!Prompter().InputQuery(QStringLiteral("Rename Folder"),
                               QStringLiteral("Please enter a new name for the folder:"), Answer) ||
        Answer.isEmpty())
        return;
    // The folder open in the view comes back under its new path.
    const QString Open = FCore->OpenFolder().CurrentFolder();
    // WasOpen is true when the open folder is the renamed one or lies below it, tested by prefix
    // on the catalogue form. It has to be read before the rename, because the rename may change
    // what is open.
    const bool WasOpen = !Open.isEmpty() && Open.startsWith(CatalogueFolder(Folder));
    // The new path is built from the parent and the typed name. For the parent "/p" and the name
    // "b", it is the catalogue form of "/p" followed by "b".
    const QString NewPath = CatalogueFolder(Parent) + Answer;
    const TStatus Done = TFolderOps(*FCore).RenameFolder(Folder, Answer);
    ShowFolderStatus(Done);
    if (!Done.Ok()) {
        // The view may have been emptied for a rename that did not happen.
        if (WasOpen && FCore->OpenFolder().CurrentFolder().isEmpty())
            BrowseTo(Open, true);
        return;
    }
    // The context follows the rename, so the next popup command finds the folder under its new
    // name.
    SetContextFolder(NewPath);
    if (WasOpen)
        BrowseTo(TFolderOps::Follow(Open, Folder, NewPath), true);
    else
        ShowInFolderTree(NewPath);
}

void TFMain::miDeleteFolderClick()
{
    const QString Folder = ContextFolder();
    if (Folder.isEmpty() || !FCore)
        return;
    // The catalogue form of the folder is used both in the question and for the trash, so the user
    // confirms exactly the path that is removed.
    const QString Path = CatalogueFolder(Folder);
    if (Prompter().MessageBox(QStringLiteral("Delete Folder"),
                              QStringLiteral("Do you wish to delete the directory\n") + Path + QStringLiteral("?"),
                              TMsgIcon::Question, mbYesNoCancel) != TMsgResult::Yes)
        return;
    // The open folder (or one above it) leaves the view with it.
    const QString Open = FCore->OpenFolder().CurrentFolder();
    // This is measured before the folder goes to the trash, because afterwards the open folder may
    // already be cleared.
    const bool WasOpen = !Open.isEmpty() && Open.startsWith(Path);
    const TStatus Done = TFolderOps(*FCore).TrashFolder(Path);
    ShowFolderStatus(Done);
    if (!Done.Ok())
        return;
    QString Parent;
    GetParentFolder(Path, Parent);
    // The trashed folder no longer exists, so no popup command may act on it.
    SetContextFolder(QString());
    if (WasOpen)
        ShowFolderGone(Parent, QStringLiteral("The folder %1 went to the trash.").arg(Path));
    else
        ShowInFolderTree(Parent);
}

// The folder shown in the view has disappeared. The status bar says why, the grid scrolls back to
// the top, and the location box and the tree move to the nearest folder that remains.
void TFMain::ShowFolderGone(const QString& Nearest, const QString& Why)
{
    statusBar_->SetNote(Why);
    scrollbar_->setValue(0);
    location_->setText(Nearest);
    ShowInFolderTree(Nearest);
}

void TFMain::miRelocateFolderClick()
{
    const QString Source = ContextFolder();
    if (Source.isEmpty() || !FCore)
        return;
    QString Start;
    GetParentFolder(Source, Start);
    // The folder dialog starts in the parent only if that parent still exists. Otherwise it opens
    // with no start folder.
    if (!QFileInfo(Start).isDir())
        Start.clear();
    QString Chosen;
    if (!Prompter().SelectFolder(QStringLiteral("Select new parent folder for \n") + CatalogueFolder(Source), Start,
                                 Chosen) ||
        Chosen.isEmpty())
        return;
    const TStatus Done = TFolderOps(*FCore).RelocateFolder(Source, Chosen);
    ShowFolderStatus(Done);
    // The context moves with the folder: with Source "/p/a" and Chosen "/q", it becomes the
    // catalogue form of "/q" followed by "a".
    if (Done.Ok())
        SetContextFolder(CatalogueFolder(Chosen) + QFileInfo(Source).fileName());
}

void TFMain::DropFilesOnFolder(const QStringList& Files, const QString& Folder, bool Copy)
{
    // Nothing happens without an initialized core, when no files are given, or when the target is
    // not a folder.
    if (!FCore || !FCore->Initialized || Files.isEmpty() || !QFileInfo(Folder).isDir())
        return;
    TVireldo& C = *FCore;
    // Images of the view go as they are; other files with their catalogue rows when they have
    // some, else as plain files.
    std::vector<std::unique_ptr<TImageItem>> Own;
    std::vector<const TImageItem*> Items;
    for (const QString& File : Files) {
        const QString Path = CatalogueForm(File);
        if (const TImageItem* InView = C.ViewItems().FindViewItem(Path)) {
            Items.push_back(InView);
            continue;
        }
        std::unique_ptr<TImageItem> Item;
        // A file whose entry cannot be read is offered without it.
        TResult<std::unique_ptr<TImageItem>> Read = TCatalogueCommands(C).LoadImageItem(Path);
        // A failed read is noted with the core's errors, and the file is still moved as a plain
        // item.
        if (Read)
            Item = std::move(Read).Value();
        else
            C.Errors().NoteError(Read.Error());
        // This covers both a failed read and a successful read that returned no item. The plain
        // item then carries only its path and its name.
        if (!Item) {
            Item = std::make_unique<TImageItem>();
            Item->FileName = Path;
            Item->Name = ExtractNamePart(Path);
        }
        Items.push_back(Item.get());
        Own.push_back(std::move(Item));
    }
    // MoveCopyFiles takes a move flag, so Copy is negated here.
    TFileOps(C, Prompter()).MoveCopyFiles(Folder, !Copy, &Items, true);
    C.Grid().Redraw();
}

void TFMain::RenameItem(const TImageItem& Item)
{
    if (!FCore || !FCore->Initialized)
        return;
    // An item that is not focused is first selected by its index in VisibleItems. An item that is
    // not visible cannot be renamed, so the function returns.
    if (FCore->Selection().Focused() != &Item) {
        const auto& V = FCore->VisibleItems;
        const auto It = std::find(V.begin(), V.end(), &Item);
        if (It == V.end())
            return;
        FCore->Selection().SelectIndex(int(It - V.begin()), true, false);
    }
    // The rename command acts on the focused item, which is why the focus has to be set first.
    actFileRenameExecute();
}
