/*
 * Folder commands for the core: create, rename, move under another parent, and send to the trash,
 * keeping the catalogue's folder rows and the view in step. Rename and move share MoveWithRows,
 * which notes the move in the catalogue's journal, moves the folder on disk, then renames the rows
 * and strikes off the note in one catalogue transaction. When the catalogue cannot follow, the
 * folder is moved back. ReleaseViewOf and Clear empty the view before a folder it shows changes,
 * and Follow maps a path under a moved folder to the folder's new place.
 */
#include "vdFolderOps.h"
#include "FileNameCodec.h"

#include "FileOperations.h"
#include "FileQueries.h"
#include "IDesktop.h"
#include "Seams.h"
#include "vdDatabase.h"
#include "vdFileOps.h"
#include "vdImageItem.h"
#include "vdFileOpsBatchScope.h"
#include "vdVireldo.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

const QString MoveCaption = QStringLiteral("Folder Move Failed");
const QString RenameCaption = QStringLiteral("Rename Failure");

// A folder that exists (a link to one is not followed into).
bool IsRealFolder(const QString& Path)
{
    // Uses lstat rather than stat, so a symbolic link to a folder does not count as a real folder.
    struct stat St {};
    return ::lstat(NativePath(Path).c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

QString WithoutSlash(QString Path)
{
    // "/a/b//" becomes "/a/b", while a lone "/" is kept.
    while (Path.size() > 1 && Path.endsWith(QLatin1Char('/')))
        Path.chop(1);
    return Path;
}

} // namespace

QString TFolderOps::Follow(const QString& Path, const QString& Old, const QString& New)
{
    // Both sides end in "/", so "/p/old2/" is not taken as lying under "/p/old/". For example,
    // Path "/p/old/x" with Old "/p/old" and New "/p/new" gives "/p/new/x/". A path that is not
    // under Old comes back unchanged.
    const QString P = CatalogueFolder(Path), O = CatalogueFolder(Old);
    if (O.isEmpty() || !P.startsWith(O))
        return Path;
    return CatalogueFolder(New) + P.mid(O.size());
}

void TFolderOps::ReleaseViewOf(const QString& Folder, bool KeepPlace)
{
    const QString F = CatalogueFolder(Folder);
    const bool OpenInside =
        !core_.OpenFolder().CurrentFolder().isEmpty() && core_.OpenFolder().CurrentFolder().startsWith(F);
    // The view holds the folder when the open folder or any item's file lies inside it.
    bool Holds = OpenInside;
    for (const TImageItem* Item : core_.AllItems())
        Holds = Holds || Item->FileName.startsWith(F);
    if (!Holds)
        return;
    // Only when KeepPlace is set and the open folder is inside are just the view's items cleared;
    // otherwise the whole view is.
    if (KeepPlace && OpenInside)
        core_.ClearViewItems();
    else
        core_.Clear();
}

TStatus TFolderOps::CreateFolder(const QString& Parent, const QString& Name)
{
    const QString Caption = QStringLiteral("Folder Creation Failure");
    // IsPlainFileName also refuses empty names, "." and "..".
    if (HasIllegalNameChars(Name) || !IsPlainFileName(Name))
        return TError{QStringLiteral("Cannot create folder with illegal characters in folder name!"), {}, Caption};
    const QString Path = CatalogueFolder(Parent) + Name;
    if (PathExists(Path)) {
        // A folder that already exists counts as created; only a file of that name fails.
        if (IsRealFolder(Path))
            return {};
        return TError{QStringLiteral("The folder \"%1\" could not be created: a file of that name exists.").arg(Path),
                      {},
                      Caption};
    }
    if (const TStatus Made = MakeFolders(Path); !Made)
        return TError{QStringLiteral("The folder \"%1\" could not be created.").arg(Path), Made.Error().FullText(),
                      Caption};
    return {};
}

TStatus TFolderOps::MoveWithRows(const QString& Source, const QString& Target, const QString& Caption,
                                 const QString& DiskFailure)
{
    // Without a trailing slash for the disk move. The rows use slash-ended forms, so a prefix
    // rename matches whole folder names only.
    const QString From = WithoutSlash(CatalogueForm(Source));
    const QString To = WithoutSlash(CatalogueForm(Target));
    // The folder watch is muted while the folder moves under it.
    TFileOpsBatchScope Batch(core_);
    // Noted first, so that a stop between the disk and the rows is finished at the next start.
    int Note = 0;
    // Noted only with an open catalogue and a free target; when the target exists, nothing is
    // noted.
    if (core_.Db && core_.Db->IsOpen() && !PathExists(To)) {
        TResult<int> Noted =
            core_.Db->BeginFileMove(TFileMoveKind::Folder, 0, From + QLatin1Char('/'), To + QLatin1Char('/'));
        if (!Noted)
            return Noted.Error().Reworded(QStringLiteral("The catalogue could not note the folder's move."));
        Note = Noted.Value();
    }
    // Does nothing when no note was written.
    auto Unnote = [&] {
        if (Note <= 0)
            return;
        if (TStatus Ended = core_.Db->EndFileMove(Note); !Ended)
            core_.Errors().NoteError(Ended.Error().Reworded(QStringLiteral("Striking off a file operation failed")));
    };
    if (const TStatus Moved = ShellMoveFile(From, To); !Moved) {
        Unnote();
        return TError{DiskFailure, Moved.Error().FullText(), Caption};
    }
    if (OnStep)
        OnStep(TFileOpStep::DiskDone);
    TStatus Rows;
    // Without a catalogue, Rows stays Ok and the disk move stands alone.
    if (core_.Db) {
        // The rows are renamed, the note is struck off and the transaction is committed together,
        // so the note disappears only along with the updated rows.
        TCatalogueBatch Tx(*core_.Db);
        Rows = Tx.Begun();
        if (Rows)
            Rows = core_.Db->RenameFolders(From + QLatin1Char('/'), To + QLatin1Char('/'));
        if (Rows)
            Rows = core_.Db->EndFileMove(Note);
        if (Rows)
            Rows = Tx.Commit();
        // A refusal keeps its own words; a failure of SQLite's is told as the folder's.
        if (!Rows && !Rows.Error().Cause.isEmpty())
            Rows = Rows.Error().Reworded(QStringLiteral("The catalogue could not follow the folder."));
    }
    if (Rows.Ok())
        return {};
    // The catalogue kept the old paths: the folder goes back where its rows say it is.
    TError E = Rows.Error();
    if (E.Caption.isEmpty())
        E.Caption = Caption;
    // When the folder cannot be moved back, the note is kept.
    if (!ShellMoveFile(To, From)) {
        E.Message += QStringLiteral("\n\nThe folder could not be moved back; it is now \"%1\".").arg(To);
    } else {
        Unnote();
        E.Message += QStringLiteral("\n\nThe folder was left where it was.");
    }
    return E;
}

TStatus TFolderOps::RenameFolder(const QString& Folder, const QString& NewName)
{
    if (HasIllegalNameChars(NewName) || !IsPlainFileName(NewName))
        return TError{QStringLiteral("Cannot rename; illegal characters in folder name."), {}, RenameCaption};
    const QString Source = WithoutSlash(CatalogueForm(Folder));
    QString Parent;
    GetParentFolder(Source, Parent);
    // The root, a path without a parent, and anything that is not a real folder are all refused as
    // missing.
    if (Source == QLatin1String("/") || Parent.isEmpty() || !IsRealFolder(Source))
        return TError{QStringLiteral("The folder \"%1\" does not exist.").arg(Source), {}, RenameCaption};
    const QString Target = CatalogueFolder(Parent) + NewName;
    // Renaming to the same name succeeds without doing anything.
    if (Target == Source)
        return {};
    if (PathExists(Target))
        return TError{
            QStringLiteral("A folder or file named \"%1\" already exists there.").arg(NewName), {}, RenameCaption};
    // Released before the move, so the view holds nothing inside the folder while it moves.
    ReleaseViewOf(Source);
    return MoveWithRows(Source, Target, RenameCaption,
                        QStringLiteral("The folder \"%1\" could not be renamed to \"%2\".").arg(Source, NewName));
}

bool TFolderOps::CanRelocate(const QString& Folder, const QString& NewParent)
{
    const QString Source = CatalogueFolder(Folder);
    const QString Parent = CatalogueFolder(NewParent);
    // The root and empty paths can never be moved.
    if (Source.isEmpty() || Parent.isEmpty() || Source == QLatin1String("/"))
        return false;
    QString Current;
    GetParentFolder(Source, Current);
    // Into itself or below itself cannot be done; into its own parent does nothing.
    return !Parent.startsWith(Source) && !SameFolder(Parent, Current);
}

TStatus TFolderOps::RelocateFolder(const QString& Folder, const QString& NewParent)
{
    const TError Invalid{QStringLiteral("Invalid folder selected."), {}, MoveCaption};
    // Besides passing CanRelocate, the new parent must be a real folder and not a link.
    if (!CanRelocate(Folder, NewParent) || !IsRealFolder(NewParent))
        return Invalid;
    const QString Source = WithoutSlash(CatalogueForm(Folder));
    const QString Target = CatalogueFolder(NewParent) + ExtractNamePart(Source);
    if (SameFolder(Source, Target))
        return Invalid;
    if (!IsRealFolder(Source))
        return TError{QStringLiteral("The folder \"%1\" does not exist.").arg(Source), {}, MoveCaption};
    // The view holds no image of a folder on the move.
    core_.Clear();
    return MoveWithRows(Source, Target, MoveCaption, QStringLiteral("There was an error moving the folder."));
}

TStatus TFolderOps::TrashFolder(const QString& Folder)
{
    const QString Caption = QStringLiteral("Delete Folder");
    const QString Path = CatalogueFolder(Folder);
    if (Path.isEmpty() || Path == QLatin1String("/") || !IsRealFolder(Path))
        return TError{QStringLiteral("The folder \"%1\" does not exist.").arg(Path), {}, Caption};
    // Looked up before the folder goes: a catalogue that cannot be read stops the command first.
    const TResult<int> Found = core_.Db ? core_.Db->FindFolderID(Path) : TResult<int>(0);
    if (!Found) {
        TError E = Found.Error().Reworded(QStringLiteral("The folder \"%1\" was not deleted: the catalogue could not be read.").arg(Path));
        E.Caption = Caption;
        return E;
    }
    const int FolderID = Found.Value();
    // KeepPlace is set, so an open folder inside only loses its items.
    ReleaseViewOf(Path, true);
    TFileOpsBatchScope Batch(core_);
    if (const TStatus Trashed = Desktop().MoveToTrash(WithoutSlash(Path)); !Trashed)
        return TError{QStringLiteral("The folder \"%1\" could not be moved to the trash.").arg(Path),
                      Trashed.Error().FullText(), Caption};
    // The folder is safe in the trash; its rows go only now.
    if (FolderID > 0)
        if (TStatus Dropped = core_.Db->DeleteFolder(FolderID); !Dropped)
            return Dropped.Error().Reworded(
                QStringLiteral("The folder went to the trash, but its catalogue rows could not be removed."));
    return {};
}
