// The file-operation journal of TDatabaseManager: a move, rename or copy of a catalogued file is
// written down before the disk changes and struck off in the transaction that updates the rows,
// so a program stopped between the two (killed, crashed, power kept) leaves a note that the next
// Open acts on: the rows follow the file wherever the file is now.
#include "vdCatalogueGuard.h"
#include "vdCatalogueTransaction.h"
#include "vdDatabase.h"
#include "FileNameCodec.h"
#include "FileOperations.h"
#include "vdImageItem.h"

#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string U8(const QString& S) { return S.toUtf8().toStdString(); }
QString FromU8(const std::string& S) { return QString::fromUtf8(S.data(), qsizetype(S.size())); }

// Anything at Path (a file or a link; not followed).
bool Present(const QString& Path)
{
    struct stat st {};
    return !Path.isEmpty() && ::lstat(NativePath(Path).c_str(), &st) == 0;
}
} // namespace

void TDatabaseManager::EnsureFileMovesTable()
{
    // An added table: older catalogues get it at their next open; nothing else changes.
    MainDB->Exec("CREATE TABLE IF NOT EXISTS FileMoves(MoveID INTEGER PRIMARY KEY, Kind INTEGER NOT NULL, ImageID "
                 "INTEGER NOT NULL, Source TEXT NOT NULL, Target TEXT NOT NULL)");
}

TResult<int> TDatabaseManager::BeginFileMove(TFileMoveKind Kind, int ImageID, const QString& Source,
                                             const QString& Target)
{
    return CatalogueGuard(CatalogueWriteFailed(), [&] {
        AwaitWriter();
        CheckOpen();
        TSQLiteTransaction tr(*MainDB);
        MainDB->Cached("INSERT INTO FileMoves(Kind, ImageID, Source, Target) VALUES(?, ?, ?, ?)")
            ->BindInt(1, int(Kind))
            .BindInt(2, ImageID)
            .BindText(3, U8(CatalogueForm(Source)))
            .BindText(4, U8(CatalogueForm(Target)))
            .Execute();
        const int id = int(MainDB->LastInsertRowID());
        tr.Commit();
        return id;
    });
}

TStatus TDatabaseManager::EndFileMove(int MoveID)
{
    return CatalogueGuard(CatalogueWriteFailed(), [&] { endFileMove(MoveID); });
}

TResult<int> TDatabaseManager::FinishFileMoves()
{
    return CatalogueGuard(CatalogueWriteFailed(), [&] { return finishFileMoves(); });
}

void TDatabaseManager::endFileMove(int MoveID)
{
    if (MoveID <= 0)
        return;
    CheckOpen();
    MainDB->Cached("DELETE FROM FileMoves WHERE MoveID=?")->BindInt(1, MoveID).Execute();
}

int TDatabaseManager::finishFileMoves()
{
    CheckOpen();
    struct TNote {
        int MoveID;
        TFileMoveKind Kind;
        int ImageID;
        QString Source, Target;
    };
    std::vector<TNote> notes;
    {
        TSQLiteStatement st = MainDB->Prepare("SELECT MoveID, Kind, ImageID, Source, Target FROM FileMoves ORDER BY MoveID");
        while (st.Step())
            notes.push_back({st.ColumnInt(0), TFileMoveKind(st.ColumnInt(1)), st.ColumnInt(2),
                             FromU8(st.ColumnText(3)), FromU8(st.ColumnText(4))});
    }
    // The rows of the note's ImageID follow its file to Path (a copy's rows are made there).
    auto rowsFollow = [&](const TNote& n, const QString& Path, bool AsCopy) {
        std::unique_ptr<TImageItem> item = n.ImageID > 0 ? loadImageItemByID(n.ImageID, false) : nullptr;
        if (!item || item->FileName != n.Source)
            return false;
        if (AsCopy)
            copyImageRecord(*item, Path);
        else
            moveImageRecord(*item, Path);
        return true;
    };
    QStringList folders;
    // Notes of operations that left nothing under their target, struck off only once no temp
    // file beside it is held: a killed process stuck in a write to a slow disk still holds its
    // copy's temp file, which the next start removes then.
    std::vector<std::pair<int, QString>> waiting;
    int finished = 0;
    for (const TNote& n : notes) {
        // The rows and the strike-off commit together; a disk step comes before both, so that a
        // stop after it leaves the note to finish the rest.
        TCatalogueTransaction batch(*this);
        bool strike = true;
        if (n.Kind != TFileMoveKind::Folder)
            folders << ExtractFolderPart(n.Source) << ExtractFolderPart(n.Target);
        const bool atSource = Present(n.Source), atTarget = Present(n.Target);
        if (n.Kind != TFileMoveKind::Folder && !atTarget) {
            waiting.emplace_back(n.MoveID, ExtractFolderPart(n.Target));
            strike = false;
        }
        if (n.Kind == TFileMoveKind::StagedMove || n.Kind == TFileMoveKind::StagedCopy) {
            // The stage is gone: never filled, or placed (the note of the placing settles the rows).
            if (atTarget && n.Kind == TFileMoveKind::StagedCopy) {
                strike = ::unlink(NativePath(n.Target).c_str()) == 0;
            } else if (atTarget) {
                const QString placed = unstage(n.Source, n.Target, atSource);
                strike = !placed.isEmpty();
                if (!strike)
                    qWarning("A file kept under a temporary name could not be put back: %s", qUtf8Printable(n.Target));
                else if (placed != n.Source)
                    finished += rowsFollow(n, placed, false);
            }
        } else if (n.Kind == TFileMoveKind::Folder) {
            // A relocation the catalogue refuses (the target is catalogued already) leaves the rows.
            if (atTarget && !atSource && renameFolders(n.Source, n.Target).Ok())
                ++finished;
        } else if (atTarget) {
            // The target did not exist when the note was written (nothing is ever replaced), so a
            // file there now is the one the operation put there; a copy appears under its name
            // only when complete and synced.
            if (n.Kind == TFileMoveKind::Move && atSource && SameFileContent(n.Source, n.Target)) {
                // A move to another file system stopped after the copy, before the source went:
                // it is finished.
                if (::unlink(NativePath(n.Source).c_str()) == 0)
                    finished += rowsFollow(n, n.Target, false);
                else
                    qWarning("The source of an interrupted move could not be removed: %s", qUtf8Printable(n.Source));
            } else if (n.Kind == TFileMoveKind::Move && !atSource) {
                finished += rowsFollow(n, n.Target, false);
            } else if (n.Kind == TFileMoveKind::Copy && atSource) {
                finished += rowsFollow(n, n.Target, true);
            }
        }
        // Otherwise the disk never changed: the rows stay with the source.
        if (strike)
            endFileMove(n.MoveID);
        batch.Commit();
    }
    // What a stopped copy, move or replace left under a temporary name beside its target.
    folders.removeDuplicates();
    QStringList held;
    for (const QString& folder : folders)
        if (RemoveLeftoverTempFiles(folder).Held > 0)
            held << folder;
    TCatalogueTransaction batch(*this);
    for (const auto& [moveID, folder] : waiting)
        if (!held.contains(folder))
            endFileMove(moveID);
    batch.Commit();
    return finished;
}

QString TDatabaseManager::unstage(const QString& Source, const QString& Stage, bool AtSource)
{
    if (!AtSource)
        return ShellMoveFile(Stage, Source) ? Source : QString();
    // A copy to another file system stopped before the source went: the source is whole.
    if (SameFileContent(Stage, Source))
        return ::unlink(NativePath(Stage).c_str()) == 0 ? Source : QString();
    // Another file took the source's name: the moved file goes on to its name in the target
    // folder when that is free (the existing file is in the trash then), else it stays staged.
    const QString onward = ExtractFolderPart(Stage) + ExtractNamePart(Source);
    return ShellMoveFile(Stage, onward) ? onward : QString();
}
