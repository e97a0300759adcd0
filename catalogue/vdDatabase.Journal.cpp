// The file-operation journal of TDatabaseManager: a move, rename or copy of a catalogued file is
// written down before the disk changes and struck off in the transaction that updates the rows,
// so a program stopped between the two (killed, crashed, power kept) leaves a note that the next
// Open acts on: the rows follow the file wherever the file is now.
#include "vdCatalogueGuard.h"
#include "vdCatalogueTransaction.h"
#include "vdDatabase.h"
#include "FileNameCodec.h"
#include "vdImageItem.h"

#include <sys/stat.h>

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
    int finished = 0;
    for (const TNote& n : notes) {
        const bool atSource = Present(n.Source), atTarget = Present(n.Target);
        TCatalogueTransaction batch(*this);
        if (n.Kind == TFileMoveKind::Folder) {
            // A relocation the catalogue refuses (the target is catalogued already) leaves the rows.
            if (atTarget && !atSource && renameFolders(n.Source, n.Target).Ok())
                ++finished;
            endFileMove(n.MoveID);
            batch.Commit();
            continue;
        }
        // The target did not exist when the note was written (nothing is ever replaced), so a
        // file there now is the one the operation put there.
        if (atTarget) {
            std::unique_ptr<TImageItem> item = loadImageItemByID(n.ImageID, false);
            if (item && item->FileName == n.Source) {
                if (n.Kind == TFileMoveKind::Move && !atSource) {
                    // The file went: its rows follow it.
                    moveImageRecord(*item, n.Target);
                    ++finished;
                } else if (n.Kind == TFileMoveKind::Copy && atSource) {
                    // The copy is complete (copies appear under their name only when whole).
                    copyImageRecord(*item, n.Target);
                    ++finished;
                }
            }
        }
        // Otherwise the disk never changed (or a move to another file system stopped before the
        // source went): the rows stay with the source.
        endFileMove(n.MoveID);
        batch.Commit();
    }
    return finished;
}
