/*
 * Carries out the file operations on images (rename, copy, move, delete, replacing an existing
 * file, deleting a folder) and keeps the disk, the catalogue and the view in step. Each single
 * operation opens an implicit batch scope and writes a journal note before it touches the disk. It
 * then makes the disk change, and strikes the note and records the change in one catalogue
 * transaction. When recording fails the disk change is undone, and the note is struck only if that
 * undo worked, so the journal still describes any file left out of place. Overloads taking a const
 * item first get a writable one through Changed; the list operations split items into plain and
 * conflicting ones and gather their failures into one combined message.
 */
#include "vdFileOps.h"
#include "FileNameCodec.h"

#include "IDesktop.h"
#include "IPrompter.h"
#include "Seams.h"
#include "FileOperations.h"
#include "FileQueries.h"
#include "vdDatabase.h"
#include "vdFilenameConflict.h"
#include "vdImageItem.h"
#include "vdFileOpsBatchScope.h"
#include "vdVireldo.h"
#include "vdViewSort.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The POSIX calls below take the native byte form of a path rather than a QString.
std::string Native(const QString& Path) { return NativePath(Path); }

// Shared captions, so every failure of one kind shows under the same title whichever helper built
// it.
const QString RenameCaption = QStringLiteral("Rename Failure");
const QString CopyCaption = QStringLiteral("Copy Failure");
const QString MoveCaption = QStringLiteral("Move Failure");
const QString DeleteCaption = QStringLiteral("Delete Failure");

// TError takes message, cause and caption in that order, as the other builders here also pass
// them.
TError RenameFailure(const QString& Name, const QString& Target, const QString& Cause)
{
    return TError{QStringLiteral("The file ") + Name + QStringLiteral(" could not be renamed to ") + Target +
                      QStringLiteral("."),
                  Cause, RenameCaption};
}

TError MoveFailure(const QString& Name, const QString& Shown, const QString& Cause)
{
    return TError{QStringLiteral("The file ") + Name + QStringLiteral(" could not be moved to ") + Shown +
                      QStringLiteral("."),
                  Cause, MoveCaption};
}

// The message names no file: the cause does.
TError CopyFailure(const QString& Name, const QString& Target, const QString& Cause)
{
    // The message stays fixed while the cause carries both paths, for example "Copying a.jpg to
    // /out/a.jpg: <reason>".
    return TError{QStringLiteral("The file could not be copied."),
                  QStringLiteral("Copying %1 to %2: %3").arg(Name, Target, Cause), CopyCaption};
}

// A catalogue failure of an operation on Name: the catalogue's cause (SQLite's message) beneath.
TError CatalogueFailure(const TError& Found, const QString& Caption, const QString& Name)
{
    // The caption is replaced so a catalogue failure shows under the same title as the disk
    // failures of that operation.
    TError e = Found.Reworded(QStringLiteral("The catalogue could not record the change to %1.").arg(Name));
    e.Caption = Caption;
    return e;
}

// Strikes the journal's note off and records the change in one batch: a failure anywhere rolls
// both back.
template <class TRecord> TStatus EndNoteAndRecord(TDatabaseManager& Db, int Note, TRecord Record)
{
    // done holds the first failure: EndFileMove runs only once the batch has begun, Record only
    // after the note is struck, and Commit only when all three succeeded. Record is any callable
    // returning TStatus, run inside the transaction.
    TCatalogueBatch tx(Db);
    TStatus done = tx.Begun();
    if (done)
        done = Db.EndFileMove(Note);
    if (done)
        done = Record();
    if (done)
        done = tx.Commit();
    return done;
}

bool Exists(const QString& Path)
{
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link still counts as existing.
    return ::lstat(Native(Path).c_str(), &st) == 0;
}

// On failure errno is left as unlink set it, for ErrnoText at the call site.
bool RemoveFile(const QString& Path) { return ::unlink(Native(Path).c_str()) == 0; }

QString ErrnoText(int Err) { return QString::fromLocal8Bit(std::strerror(Err)); }

// Sends Path to the trash or deletes it; a failure says why, in words the user can act on.
TStatus DeleteOrTrash(const QString& Path, bool ToTrash)
{
    struct stat st {};
    // An empty path is reported the same way as a missing file; lstat looks at a link itself, so a
    // link to a folder is not taken for a folder.
    if (Path.isEmpty() || ::lstat(Native(Path).c_str(), &st) != 0)
        return TError{QStringLiteral("The file does not exist."), {}, {}};
    if (S_ISDIR(st.st_mode))
        return TError{QStringLiteral("It is a folder, not a file."), {}, {}};
    if (ToTrash) {
        TStatus trashed = Desktop().MoveToTrash(Path);
        // A refusal from the desktop that carries no text gets a fallback message, so the user
        // always sees some reason.
        if (!trashed && trashed.Error().FullText().isEmpty())
            return TError{QStringLiteral("The trash refused the file."), {}, {}};
        return trashed;
    }
    if (RemoveFile(Path))
        return {};
    // errno is read straight after unlink, before any other call can overwrite it.
    const QString why = ErrnoText(errno);
    return TError{QStringLiteral("Cannot delete \"%1\": %2").arg(Path, why), why, {}};
}

// "Error deleting NAME." and why.
TError DeleteFailure(const QString& Name, const QString& Cause)
{
    return TError{QStringLiteral("Error deleting ") + Name + QStringLiteral("."), Cause, DeleteCaption};
}

} // namespace

// A single failure is returned as it stands. Otherwise at most 25 failures are listed, one line
// each, under a counting message. For example, 30 failed moves give "30 files could not be
// moved.", 25 lines and "... and 5 more.". The callers here only call it with at least one
// failure.
TError CombinedFailure(const std::vector<TError>& Failures, const QString& Caption, const QString& Verb)
{
    if (Failures.size() == 1)
        return Failures.front();
    constexpr size_t listed = 25;
    QStringList lines;
    for (size_t i = 0; i < Failures.size() && i < listed; ++i)
        lines << Failures[i]
                     .FullText()
                     .replace(QStringLiteral("\n\n"), QStringLiteral(" "))
                     .replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (Failures.size() > listed)
        lines << QStringLiteral("... and %1 more.").arg(Failures.size() - listed);
    return TError{QStringLiteral("%1 files could not be %2.").arg(Failures.size()).arg(Verb),
                  lines.join(QLatin1Char('\n')), Caption};
}

namespace {

// The reason a step on disk gave, as the cause beneath the operation's own message.
QString Why(const TStatus& Failed) { return Failed.Error().FullText(); }

// A hidden name in Folder that is free now (the folder listing skips names starting with ".").
QString FreeTempName(const QString& Folder)
{
    // Up to 100 random names are tried, each the stage prefix plus a 64-bit value as 16
    // zero-padded hex digits. An empty result means all were taken, and ReplaceItem reports that
    // as a failure.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name =
            Folder + QLatin1String(ReplaceStagePrefix) +
            QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        if (!Exists(name))
            return name;
    }
    return {};
}

// The item as the view holds it: itself, else the view item with its ImageID, else with its path.
const TImageItem* ViewItemOf(TVireldo& Core, const TImageItem& Item)
{
    // The lookups run in order: pointer identity among the core's items, then a shared ImageID (0
    // marks an uncatalogued item and is skipped), then the path. The result can be null when the
    // view holds no such file.
    const TOwnedItemView all = Core.AllItems();
    if (std::find(all.begin(), all.end(), &Item) != all.end())
        return &Item;
    if (Item.ImageID != 0)
        for (const TImageItem* held : all)
            if (held->ImageID == Item.ImageID)
                return held;
    return Core.ViewItems().FindViewItem(Item.FileName);
}

bool InView(TVireldo& Core, const TImageItem* Item)
{
    // Pointer identity only: a clone made by Changed is never found here.
    const TOwnedItemView all = Core.AllItems();
    return std::find(all.begin(), all.end(), Item) != all.end();
}

} // namespace

TFileOpKind FileOpKindFromCode(int Code)
{
    // Codes outside 0 to Delete fall back to Process; for example, code 7 gives Process.
    return Code >= 0 && Code <= int(TFileOpKind::Delete) ? TFileOpKind(Code) : TFileOpKind::Process;
}

QString FileOpVerb(TFileOpKind Kind)
{
    // The table follows the enum's order; an index of 6 or more gives "Process".
    static const char* const verbs[] = {"Process", "Move", "Copy", "Save", "Rename", "Delete"};
    return QString::fromLatin1(verbs[size_t(Kind) < 6 ? size_t(Kind) : 0]);
}

bool IsPlainFileName(const QString& Name)
{
    // True only for one path component: not empty, not "." or "..", with no slash of either kind
    // and no NUL.
    return !Name.isEmpty() && Name != QLatin1String(".") && Name != QLatin1String("..") &&
           !Name.contains(QLatin1Char('/')) && !Name.contains(QLatin1Char('\\')) && !Name.contains(QChar(0));
}

bool HasIllegalNameChars(const QString& Name)
{
    // A stricter test than IsPlainFileName: control characters below 0x20, DEL and each listed
    // character count as illegal.
    static const QString illegal = QStringLiteral("/\\:*?<>|");
    return std::any_of(Name.begin(), Name.end(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F || illegal.contains(c); });
}

// --- Batches

void TFileOps::BeginUpdate() { core_.FileOps().Begin(); }

void TFileOps::EndUpdate() { core_.FileOps().End(); }

void TFileOps::AutoBegin() { core_.FileOps().BeginAuto(); }

// Only a batch that is active and was opened automatically is closed here, so a batch begun by
// BeginUpdate is left open.
void TFileOps::AutoEnd()
{
    if (core_.FileOps().Active() && core_.FileOps().Auto())
        EndUpdate();
}

void TFileOps::AddRemoved(const TImageItem* Item) { core_.FileOps().AddRemoved(Item); }

// A null result means the core does not hand out a writable version of this item; Changed then
// works on a clone.
TImageItem* TFileOps::Writable(const TImageItem* Item) const { return core_.FileOps().Writable(Item, TFileOpsKey()); }

TImageItem& TFileOps::Changed(const TImageItem& Item, std::unique_ptr<TImageItem>& Copy) const
{
    // Copy receives the clone, and the returned reference stays valid only as long as the caller
    // keeps Copy alive.
    if (TImageItem* own = Writable(&Item))
        return *own;
    // The same record: its rows and a save on its way follow the file.
    Copy = Item.Clone();
    Copy->ImageID = Item.ImageID;
    Copy->SaveTicket = Item.SaveTicket;
    return *Copy;
}

TStatus TFileOps::RenameItem(const TImageItem& Item, const QString& NewName)
{
    // The clone dies on return, so the caller's record is left as it was; the view learns of the
    // change through ItemPathChanged and SyncViewCopies.
    std::unique_ptr<TImageItem> copy;
    return RenameItem(Changed(Item, copy), NewName);
}

TStatus TFileOps::CopyItem(const TImageItem& Item, const QString& Dest, bool CopyRecord, bool DestIsFileName)
{
    std::unique_ptr<TImageItem> copy;
    return CopyItem(Changed(Item, copy), Dest, CopyRecord, DestIsFileName);
}

TStatus TFileOps::MoveItem(const TImageItem& Item, const QString& Dest)
{
    std::unique_ptr<TImageItem> copy;
    return MoveItem(Changed(Item, copy), Dest);
}

TStatus TFileOps::MoveItemTo(const TImageItem& Item, const QString& Target)
{
    std::unique_ptr<TImageItem> copy;
    return MoveItemTo(Changed(Item, copy), Target);
}

TStatus TFileOps::DeleteItem(const TImageItem& Item, bool ToRecycleBin)
{
    std::unique_ptr<TImageItem> copy;
    return DeleteItem(Changed(Item, copy), ToRecycleBin);
}

bool TFileOps::Active() const { return core_.FileOps().Active(); }

bool TFileOps::Auto() const { return core_.FileOps().Auto(); }

void TFileOps::RenameInSortOrders(const QString& ItemFolder, const QString& OldName, const QString& NewPath)
{
    // An empty NewPath passes an empty name, which moves use when the file leaves its folder. A
    // failure is only noted, because the file operation itself has already succeeded.
    const TStatus renamed =
        core_.Sorting().RenameCustomOrderEntry(ItemFolder, OldName, NewPath.isEmpty() ? QString() : ExtractNamePart(NewPath));
    if (!renamed)
        core_.Errors().NoteError(renamed.Error());
}

void TFileOps::SyncViewCopies(const TImageItem& Item)
{
    // Only catalogued items share an ImageID; other held items with the same ID that the core lets
    // be written take the new name and path. Item itself is skipped.
    if (Item.ImageID == 0)
        return;
    for (const TImageItem* held : core_.AllItems()) {
        TImageItem* own = held == &Item || held->ImageID != Item.ImageID ? nullptr : Writable(held);
        if (!own)
            continue;
        const QString oldPath = own->FileName;
        own->Name = Item.Name;
        own->FileName = Item.FileName;
        own->ExtensionMatches = Item.ExtensionMatches;
        core_.ViewItems().ItemPathChanged(*own, oldPath);
        core_.Highlights().Update(*own);
    }
}

// --- The journal

TResult<int> TFileOps::Note(int Kind, const TImageItem& Item, const QString& Target)
{
    // 0 means no note: there is no catalogue, the item is not catalogued, or the target already
    // exists. Unnote ignores 0, so callers can pass the result on unchecked. Step marks Noted only
    // when a note was made.
    if (!core_.Db || !IsItemInDatabase(&Item) || Exists(Target))
        return 0;
    TResult<int> id = core_.Db->BeginFileMove(TFileMoveKind(Kind), Item.ImageID, Item.FileName, Target);
    if (id)
        Step(TFileOpStep::Noted);
    return id;
}

TResult<int> TFileOps::NoteStage(bool IsMove, const TImageItem& Incoming, const QString& Stage)
{
    if (!core_.Db || !core_.Db->IsOpen())
        return 0;
    const bool catalogued = IsItemInDatabase(&Incoming);
    // An uncatalogued file is staged with ImageID 0, and its path still lets the journal put it
    // back.
    TResult<int> id = core_.Db->BeginFileMove(IsMove ? TFileMoveKind::StagedMove : TFileMoveKind::StagedCopy,
                                              catalogued ? Incoming.ImageID : 0, Incoming.FileName, Stage);
    // A file the catalogue does not know is replaced without a note when the catalogue is read-only.
    if (!id && !catalogued)
        return 0;
    return id;
}

void TFileOps::SettlePendingSave(const TImageItem& Item)
{
    // A nonzero SaveTicket means a save of this item is on its way; waiting for the writer lets
    // that row exist before the file's path changes.
    if (Item.SaveTicket != 0 && core_.Db && core_.Db->IsOpen())
        core_.Db->AwaitWriter();
}

void TFileOps::Unnote(int MoveID)
{
    // IDs of 0 or below are ignored. A failure to strike the note is only noted, since the
    // operation has already gone through.
    if (MoveID <= 0 || !core_.Db)
        return;
    if (TStatus ended = core_.Db->EndFileMove(MoveID); !ended)
        core_.Errors().NoteError(ended.Error().Reworded(QStringLiteral("Striking off a file operation failed")));
}

// --- Single operations

TStatus TFileOps::RenameItem(TImageItem& Item, const QString& NewName)
{
    // A name that is not one plain component is refused with only a caption and nothing on disk
    // changed.
    if (!IsPlainFileName(NewName))
        return TError{{}, {}, RenameCaption};
    const QString folder = Item.GetFolder();
    const QString target = folder + NewName;
    // The old values are kept to put the item back if the catalogue cannot record the rename.
    const QString oldName = Item.Name, oldFileName = Item.FileName;
    const bool oldMatches = Item.ExtensionMatches;
    TFileOpsBatchScope batch(core_, TFileOpsBatchKind::Implicit);
    SettlePendingSave(Item);
    TResult<int> noted = Note(int(TFileMoveKind::Move), Item, target);
    if (!noted)
        return CatalogueFailure(noted.Error(), RenameCaption, oldName);
    const int note = noted.Value();
    // When the disk move fails the note is struck and the item is untouched.
    if (const TStatus moved = ShellMoveFile(oldFileName, target); !moved) {
        Unnote(note);
        return RenameFailure(oldName, target, Why(moved));
    }
    Step(TFileOpStep::DiskDone);
    // A default TStatus is a success, so the uncatalogued branch passes the check below.
    TStatus recorded;
    if (core_.Db && IsItemInDatabase(&Item)) {
        recorded = EndNoteAndRecord(*core_.Db, note, [&] { return core_.Db->RenameImageRecord(Item, NewName); });
    } else {
        // Not catalogued: the view shows the new name all the same.
        Item.Name = NewName;
        Item.FileName = target;
        // A Format of 0 leaves ExtensionMatches as it was.
        if (Item.Format != 0)
            Item.ExtensionMatches = ExtensionMatchesFormat(NewName, Item.Format);
    }
    // The item is restored and the file moved back. The note is struck only when the move back
    // worked; otherwise it stays for the journal's next start.
    if (!recorded) {
        Item.Name = oldName;
        Item.FileName = oldFileName;
        Item.ExtensionMatches = oldMatches;
        if (ShellMoveFile(target, oldFileName))
            Unnote(note);
        return CatalogueFailure(recorded.Error(), RenameCaption, oldName);
    }
    // Only after a recorded rename are the view, the folder's custom order, the highlights and the
    // other view copies told.
    core_.ViewItems().ItemPathChanged(Item, oldFileName);
    RenameInSortOrders(folder, oldName, target);
    core_.Highlights().Update(Item);
    SyncViewCopies(Item);
    return {};
}

TStatus TFileOps::CopyItem(TImageItem& Item, const QString& Dest, bool CopyRecord, bool DestIsFileName)
{
    if (Dest.isEmpty())
        return CopyFailure(Item.Name, Dest, QStringLiteral("No target was named."));
    // With DestIsFileName the destination is the full new path; otherwise the file keeps its name
    // inside the destination folder.
    const QString target = DestIsFileName ? CatalogueForm(Dest) : CatalogueFolder(Dest) + Item.Name;
    TFileOpsBatchScope batch(core_, TFileOpsBatchKind::Implicit);
    int note = 0;
    // Without CopyRecord no note is made and no row is copied, so note stays 0.
    if (CopyRecord) {
        SettlePendingSave(Item);
        TResult<int> noted = Note(int(TFileMoveKind::Copy), Item, target);
        if (!noted)
            return CatalogueFailure(noted.Error(), CopyCaption, Item.Name);
        note = noted.Value();
    }
    if (const TStatus copied = ShellCopyFile(Item.FileName, target); !copied) {
        Unnote(note);
        return CopyFailure(Item.Name, target, Why(copied));
    }
    Step(TFileOpStep::DiskDone);
    if (CopyRecord && core_.Db && IsItemInDatabase(&Item)) {
        const TStatus recorded = EndNoteAndRecord(
            *core_.Db, note, [&] { return core_.Db->CopyImageRecord(Item, target).Status(); });
        // The new copy is removed, and the note is struck only if that removal worked.
        if (!recorded) {
            if (RemoveFile(target))
                Unnote(note);
            return CatalogueFailure(recorded.Error(), CopyCaption, Item.Name);
        }
    }
    return {};
}

TStatus TFileOps::MoveItem(TImageItem& Item, const QString& Dest)
{
    if (Dest.isEmpty())
        return MoveFailure(Item.Name, Dest, QStringLiteral("No target was named."));
    QString dest = Dest;
    // A last part without a "." after its first character names a folder.
    if (ExtractNamePart(dest).indexOf(QLatin1Char('.'), 1) < 0 && !dest.endsWith(QLatin1Char('/')))
        dest += QLatin1Char('/');
    const QString target = dest.endsWith(QLatin1Char('/')) ? CatalogueFolder(dest) + Item.Name : CatalogueForm(dest);
    return MoveToPath(Item, target, dest);
}

TStatus TFileOps::MoveItemTo(TImageItem& Item, const QString& Target)
{
    // An empty target or one ending in "/" takes MoveItem's folder handling.
    if (Target.isEmpty() || Target.endsWith(QLatin1Char('/')))
        return MoveItem(Item, Target);
    // A full path whatever its last part: a name without a dot stays a file name.
    const QString target = CatalogueForm(Target);
    return MoveToPath(Item, target, target);
}

TStatus TFileOps::MoveToPath(TImageItem& Item, const QString& Target, const QString& Shown)
{
    TFileOpsBatchScope batch(core_, TFileOpsBatchKind::Implicit);
    SettlePendingSave(Item);
    const QString oldFolder = Item.GetFolder(), oldName = Item.Name, oldFileName = Item.FileName;
    // The view item is found before anything changes, while its path still matches the old file.
    const TImageItem* inView = ViewItemOf(core_, Item);
    TResult<int> noted = Note(int(TFileMoveKind::Move), Item, Target);
    if (!noted)
        return CatalogueFailure(noted.Error(), MoveCaption, oldName);
    const int note = noted.Value();
    if (const TStatus moved = ShellMoveFile(oldFileName, Target); !moved) {
        Unnote(note);
        return MoveFailure(oldName, Shown, Why(moved));
    }
    Step(TFileOpStep::DiskDone);
    // FolderID and ExtensionMatches are kept after the disk move but before the record call, which
    // may change them; the rollback below restores them.
    const int oldFolderID = Item.FolderID;
    const bool oldMatches = Item.ExtensionMatches;
    TStatus recorded;
    if (core_.Db && IsItemInDatabase(&Item)) {
        recorded = EndNoteAndRecord(*core_.Db, note, [&] { return core_.Db->MoveImageRecord(Item, Target); });
    } else {
        Item.Name = ExtractNamePart(Target);
        Item.FileName = Target;
    }
    if (!recorded) {
        Item.Name = oldName;
        Item.FileName = oldFileName;
        Item.FolderID = oldFolderID;
        Item.ExtensionMatches = oldMatches;
        if (ShellMoveFile(Target, oldFileName))
            Unnote(note);
        return CatalogueFailure(recorded.Error(), MoveCaption, oldName);
    }
    core_.ViewItems().ItemPathChanged(Item, oldFileName);
    // The empty path takes the file out of its old folder's custom order, and the view item leaves
    // the view.
    RenameInSortOrders(oldFolder, oldName, QString());
    AddRemoved(inView);
    return {};
}

TStatus TFileOps::DeleteItem(TImageItem& Item, bool ToRecycleBin)
{
    TFileOpsBatchScope batch(core_, TFileOpsBatchKind::Implicit);
    // The disk comes first. A catalogue failure after it is reported, but the call still succeeds,
    // because the file is gone.
    if (const TStatus gone = DeleteOrTrash(Item.FileName, ToRecycleBin); !gone)
        return DeleteFailure(Item.Name, Why(gone));
    // The file is gone: the item leaves the view even when its rows cannot be deleted.
    AddRemoved(ViewItemOf(core_, Item));
    if (core_.Db)
        if (TStatus dropped = core_.Db->DeleteImage(&Item); !dropped)
            core_.Errors().ReportFailure(CatalogueFailure(dropped.Error(), DeleteCaption, Item.Name));
    return {};
}

TStatus TFileOps::DeleteFolder(const QString& Path)
{
    const QString caption = QStringLiteral("Delete Folder");
    const QString folder = CatalogueFolder(Path);
    // CatalogueFolder ends a folder with "/", so "/" alone is the root.
    if (folder.isEmpty() || folder == QLatin1String("/"))
        return TError{QStringLiteral("The root folder is never deleted."), {}, caption};
    // The folder's row is looked up before the disk changes: a catalogue that cannot be read
    // stops the command while nothing is lost.
    const TResult<int> found = core_.Db ? core_.Db->FindFolderID(folder) : TResult<int>(0);
    if (!found)
        return CatalogueFailure(found.Error(), caption, folder);
    const int folderID = found.Value();
    auto dropRows = [&]() -> TStatus {
        // An ID of 0 or below means the catalogue has no row for the folder.
        if (folderID <= 0)
            return {};
        TStatus dropped = core_.Db->DeleteFolder(folderID);
        return dropped ? dropped : TStatus(CatalogueFailure(dropped.Error(), caption, folder));
    };
    struct stat st {};
    // The trailing "/" is cut so lstat examines the entry itself; a link to a folder is accepted
    // without being followed.
    const std::string native = Native(folder.chopped(1));
    // A folder that is missing on disk still has its rows dropped, since they point at nothing,
    // and the user is told it does not exist.
    if (::lstat(native.c_str(), &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode))) {
        if (TStatus dropped = dropRows(); !dropped)
            return dropped;
        return TError{QStringLiteral("The folder \"%1\" does not exist.").arg(folder), {}, caption};
    }
    // The disk first: rows of files that could not be deleted must stay.
    if (const TStatus removed = RemoveTree(folder); !removed)
        return TError{QStringLiteral("The folder \"%1\" could not be deleted completely.").arg(folder),
                      Why(removed), caption};
    return dropRows();
}

// Puts Incoming, moved or copied, at Target in place of the file there, whose catalogued item
// Existing may be. At each step a journal note describes any file that is out of place.
TStatus TFileOps::ReplaceItem(TImageItem& Incoming, const QString& Target, TImageItem* Existing, bool IsMove,
                              bool CopyRecord)
{
    const QString target = CatalogueForm(Target);
    const QString caption = IsMove ? MoveCaption : CopyCaption;
    // One file under two paths: there is nothing to replace.
    if (target.isEmpty() || SameFile(Incoming.FileName, target))
        return TError{QStringLiteral("The file is already there."), {}, caption};
    // The temporary name goes in the target's folder, so the final step is a rename within one
    // folder.
    const QString folder = ExtractFolderPart(target);
    const QString source = Incoming.FileName;
    // A failed move names the destination folder, a failed copy the full target path.
    auto bringInFailed = [&](const QString& Cause) {
        return IsMove ? MoveFailure(Incoming.Name, folder, Cause) : CopyFailure(Incoming.Name, target, Cause);
    };
    TFileOpsBatchScope batch(core_, TFileOpsBatchKind::Implicit);
    SettlePendingSave(Incoming);
    // Existing is settled as well, because its rows are deleted in step 4.
    if (Existing)
        SettlePendingSave(*Existing);

    // 1. The incoming file in place under a temporary name, noted first: a stop while it waits
    //    there finds it put back at the next start.
    const QString temp = FreeTempName(folder);
    if (temp.isEmpty())
        return bringInFailed(QStringLiteral("No free temporary name was found in %1.").arg(folder));
    TResult<int> staged = NoteStage(IsMove, Incoming, temp);
    if (!staged)
        return CatalogueFailure(staged.Error(), caption, Incoming.Name);
    const int stageNote = staged.Value();
    // A move takes the source file itself into the stage; a copy leaves the source where it is.
    if (const TStatus brought = IsMove ? ShellMoveFile(source, temp) : ShellCopyFile(source, temp); !brought) {
        Unnote(stageNote);
        return bringInFailed(Why(brought));
    }
    Step(TFileOpStep::Staged);
    // A later step failed: the incoming file goes back. When even that fails the file stays
    // where it is (so does the note, for the next start to try again) and the message says where.
    auto backOut = [&](TError Failed) -> TStatus {
        // For a copy, backing out removes the temporary file, and errno's text becomes the cause
        // when that fails. The stage note is struck only after a successful back out.
        TStatus back;
        if (IsMove)
            back = ShellMoveFile(temp, source);
        else if (!RemoveFile(temp))
            back = TError{ErrnoText(errno), {}, {}};
        if (back) {
            Unnote(stageNote);
            return Failed;
        }
        const QString also =
            IsMove ? QStringLiteral("Moving it back to %1 failed too: the file is kept as %2.").arg(source, temp)
                   : QStringLiteral("Its temporary copy %1 could not be removed.").arg(temp);
        // The extra sentence tells the user where the file is now, and the cause gains the reason
        // for the failed back out.
        Failed.Message += QLatin1Char(' ') + also;
        Failed.Cause += (Failed.Cause.isEmpty() ? QString() : QStringLiteral("\n")) +
                        (IsMove ? QStringLiteral("Moving back: ") : QStringLiteral("Removing: ")) + Why(back);
        return Failed;
    };
    // 2. The existing file to the trash.
    if (const TStatus trashed = DeleteOrTrash(target, true); !trashed)
        return backOut(DeleteFailure(ExtractNamePart(target), Why(trashed)));
    // 3. The new file takes the name (noted first: a stop after it gives the rows to it).
    TResult<int> noted = Note(int(IsMove ? TFileMoveKind::Move : TFileMoveKind::Copy), Incoming, target);
    // The old file is safe in the trash; the incoming one goes back.
    if (!noted)
        return backOut(CatalogueFailure(noted.Error(), caption, Incoming.Name));
    const int note = noted.Value();
    // The final note is struck at once; backOut then deals with the stage note and the temporary
    // file.
    if (const TStatus placed = ShellMoveFile(temp, target); !placed) {
        Unnote(note);
        return backOut(bringInFailed(Why(placed)));
    }
    Step(TFileOpStep::DiskDone);

    // 4. The catalogue, in one transaction.
    const TImageItem* leftView = Existing ? ViewItemOf(core_, *Existing) : core_.ViewItems().FindViewItem(target);
    const TImageItem* rightView = IsMove ? ViewItemOf(core_, Incoming) : nullptr;
    const QString oldFolder = Incoming.GetFolder(), oldName = Incoming.Name;
    const int oldFolderID = Incoming.FolderID;
    TStatus recorded;
    // Without a catalogue recorded stays a success, and both notes were never made.
    if (core_.Db) {
        recorded = EndNoteAndRecord(*core_.Db, note, [&] {
            // The stage note, Existing's rows and Incoming's new record all share the transaction
            // in which EndNoteAndRecord strikes the final note.
            TStatus done = core_.Db->EndFileMove(stageNote);
            if (done && Existing)
                done = core_.Db->DeleteImage(Existing);
            if (done && IsMove)
                done = core_.Db->MoveImageRecord(Incoming, target);
            else if (done && CopyRecord)
                done = core_.Db->CopyImageRecord(Incoming, target).Status();
            return done;
        });
    }
    // The incoming file goes back to its source for a move and is removed for a copy. The old file
    // stays in the trash, and both notes are struck only if the file went back.
    if (!recorded) {
        Incoming.Name = oldName;
        Incoming.FileName = source;
        Incoming.FolderID = oldFolderID;
        if (IsMove ? ShellMoveFile(target, source).Ok() : RemoveFile(target)) {
            Unnote(note);
            Unnote(stageNote);
        }
        return CatalogueFailure(recorded.Error(), caption, oldName);
    }
    // An uncatalogued moved item gets its new path here; a catalogued one is left to
    // MoveImageRecord, as in MoveToPath.
    if (IsMove && !IsItemInDatabase(&Incoming)) {
        Incoming.Name = ExtractNamePart(target);
        Incoming.FileName = target;
    }
    core_.ViewItems().ItemPathChanged(Incoming, source);
    if (IsMove)
        RenameInSortOrders(oldFolder, oldName, QString());
    if (leftView)
        AddRemoved(leftView);
    if (rightView)
        AddRemoved(rightView);
    return {};
}

TStatus TFileOps::RenamePlainFile(const QString& Source, const QString& Target)
{
    // Both paths are turned into catalogue form first, so the view lookups and the folder
    // comparisons below use the same form.
    const QString source = CatalogueForm(Source), target = CatalogueForm(Target);
    TFileOpsBatchScope batch(core_, TFileOpsBatchKind::Implicit);
    // A view item whose row the writer was still making is catalogued now: its row follows it.
    if (const TImageItem* item = core_.ViewItems().FindViewItem(source); item && item->SaveTicket != 0) {
        SettlePendingSave(*item);
        // A settled item that is now catalogued goes the catalogued way: RenameItem within one
        // folder, MoveItemTo across folders. One still without an ImageID falls through to the
        // plain move.
        if (item->ImageID != 0)
            return ExtractFolderPart(source) == ExtractFolderPart(target) ? RenameItem(*item, ExtractNamePart(target))
                                                                          : MoveItemTo(*item, target);
    }
    if (const TStatus moved = ShellMoveFile(source, target); !moved)
        return RenameFailure(ExtractNamePart(source), target, Why(moved));
    // Within one folder the custom order entry takes the new name; across folders it is dropped
    // from the old folder's order.
    if (ExtractFolderPart(source) == ExtractFolderPart(target))
        RenameInSortOrders(ExtractFolderPart(source), ExtractNamePart(source), target);
    else
        RenameInSortOrders(ExtractFolderPart(source), ExtractNamePart(source), QString());
    // A view item of the file (not catalogued) follows it.
    if (TImageItem* item = Writable(core_.ViewItems().FindViewItem(source))) {
        item->Name = ExtractNamePart(target);
        item->FileName = target;
        core_.ViewItems().ItemPathChanged(*item, source);
    }
    return {};
}

// --- Lists

void TFileOps::MoveCopyFiles(const QString& Dest, bool IsMove, const std::vector<const TImageItem*>* Items,
                             bool UpdateDB)
{
    // An empty destination ends the command silently.
    const QString dest = CatalogueFolder(Dest);
    if (dest.isEmpty())
        return;
    std::vector<const TImageItem*> given;
    // In viewer mode only the focused item is acted on; otherwise the given list or a copy of the
    // selection.
    if (core_.ViewerMode) {
        if (core_.Selection().Focused())
            given.push_back(core_.Selection().Focused());
    } else {
        given = Items ? *Items : core_.Selection().Items().Copy();
    }
    // The core's own items; copies of the caller's records, which stay as they are.
    std::vector<std::unique_ptr<TImageItem>> copies;
    // candidates may point into copies, so copies must live until the function returns.
    std::vector<TImageItem*> candidates;
    for (const TImageItem* item : given) {
        if (!item)
            continue;
        std::unique_ptr<TImageItem> copy;
        candidates.push_back(&Changed(*item, copy));
        if (copy)
            copies.push_back(std::move(copy));
    }
    std::vector<TImageItem*> plain, conflicts;
    for (TImageItem* item : candidates) {
        if (!item)
            continue;
        const QString target = dest + item->Name;
        // Already there, under this path or another one.
        if (item->FileName == target || SameFile(item->FileName, target))
            continue;
        (IsFile(target) ? conflicts : plain).push_back(item);
    }
    // View items may leave the view while the conflicts are resolved; those are not touched again.
    std::vector<bool> plainInView;
    // Each plain item's presence in the view is taken before the conflict prompt runs, since
    // resolving conflicts can take view items away. A clone was never in view, so it is always
    // processed.
    for (TImageItem* item : plain)
        plainInView.push_back(InView(core_, item));

    // One explicit batch spans both the conflict prompt and the plain items.
    TFileOpsBatchScope batch(core_, TFileOpsBatchKind::Explicit);
    if (!conflicts.empty()) {
        TFilenameConflict run(*this);
        // When Init reports nothing to resolve, no prompt is shown.
        if (run.Init(dest, conflicts, IsMove))
            FilenameConflictPrompt().Run(run);
    }
    std::vector<TError> failures;
    for (size_t i = 0; i < plain.size(); ++i) {
        TImageItem* item = plain[i];
        if (plainInView[i] && !InView(core_, item))
            continue;
        // Copies keep the file's name in dest, and UpdateDB decides whether the catalogue row is
        // copied too.
        const TStatus done = IsMove ? MoveItem(*item, dest) : CopyItem(*item, dest, UpdateDB, false);
        if (!done)
            failures.push_back(done.Error());
    }
    // All failures of the plain items go to the user as one combined report.
    if (!failures.empty())
        core_.Errors().ReportFailure(CombinedFailure(failures, IsMove ? MoveCaption : CopyCaption,
                                                     IsMove ? QStringLiteral("moved") : QStringLiteral("copied")));
}

TStatus TFileOps::DeleteItems(const std::vector<const TImageItem*>& Items, bool ToRecycleBin)
{
    TFileOpsBatchScope batch(core_, TFileOpsBatchKind::Implicit);
    std::vector<TError> failures;
    // Null entries are skipped, and a failed delete does not stop the rest; the result combines
    // every failure.
    for (const TImageItem* item : Items)
        if (item)
            if (const TStatus gone = DeleteItem(*item, ToRecycleBin); !gone)
                failures.push_back(gone.Error());
    if (failures.empty())
        return {};
    return CombinedFailure(failures, DeleteCaption, QStringLiteral("deleted"));
}
