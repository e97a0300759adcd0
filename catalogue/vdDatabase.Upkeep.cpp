// Catalogue upkeep after file operations, and maintenance (folder list, relocation, deletion,
// compaction) of TDatabaseManager. Each operation is one transaction on each file it touches.
#include "vdCatalogueGuard.h"
#include "vdCatalogueHost.h"
#include "vdCatalogueTransaction.h"
#include "vdDatabase.h"
#include "vdImageItem.h"
#include "vdThumbCache.h"

#include "FileQueries.h"


namespace {
// Turns a path or name into UTF-8 bytes for binding as SQL text; FromU8 reads column text back the
// same way, so the text round-trips through the Folders and Images tables.
std::string U8(const QString& S) { return S.toUtf8().toStdString(); }
QString FromU8(const std::string& S) { return QString::fromUtf8(S.data(), qsizetype(S.size())); }
} // namespace

// Appends one entry per catalogued folder, holding its path, its ID and whether the folder exists
// on disk now. Entries already in Strings stay in front of the new ones.
TStatus TDatabaseManager::FillFolderList(TFolderList& Strings)
{
    // Read into a list of its own: a failure half-way leaves Strings as it was.
    TFolderList read;
    TStatus done = CatalogueGuard(CatalogueReadFailed(), [&] { fillFolderList(read); });
    // Rows are moved in only when the guard reports success, so an exception inside fillFolderList
    // adds nothing.
    if (done)
        Strings.insert(Strings.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    return done;
}

// Throws when the catalogue is closed. IsFolder runs once for each row, so the cost grows with the
// number of catalogued folders.
void TDatabaseManager::fillFolderList(TFolderList& Strings)
{
    CheckOpen();
    TSQLiteStatement st = MainDB->Prepare("SELECT FolderID, Pathname FROM Folders");
    while (st.Step()) {
        const QString path = FromU8(st.ColumnText(1));
        Strings.emplace_back(path, TFolderListItem{st.ColumnInt(0), IsFolder(path)});
    }
}

// Points one Folders row at a new path in catalogue form. A non-positive ID, an empty path or a
// target that is already catalogued returns success with nothing written.
TStatus TDatabaseManager::UpdateFolderPath(int FolderID, const QString& Path)
{
    return CatalogueGuard(CatalogueWriteFailed(), [&] {
        // The wait comes before the argument checks, so pending writer batches are finished even
        // for a call that then does nothing.
        AwaitWriter();
        if (FolderID <= 0 || Path.isEmpty())
            return;
        CheckOpen();
        const QString cf = CatalogueFolder(Path);
        // When the new path is already a catalogued folder the two stay separate.
        if (findFolderID(cf) != 0)
            return;
        MainDB->Cached("UPDATE Folders SET Pathname=? WHERE FolderID=?")
            ->BindText(1, U8(cf))
            .BindInt(2, FolderID)
            .Execute();
    });
}

TStatus TDatabaseManager::RenameFolders(const QString& OldPrefix, const QString& NewPrefix)
{
    TStatus refused;
    // The guard's status reports thrown errors, while refused carries the refusal that
    // renameFolders returns as a value.
    TStatus ran = CatalogueGuard(CatalogueWriteFailed(), [&] { refused = renameFolders(OldPrefix, NewPrefix); });
    // A thrown error outranks a refusal. Otherwise the refusal, or an empty status on success, is
    // returned.
    return ran ? refused : ran;
}

// Moves every folder whose catalogue path starts with the old prefix under the new one and keeps
// the rest of the path: with oldP "/p/old/" and newP "/p/new/", "/p/old/sub/" becomes
// "/p/new/sub/" because mid(7) yields "sub/". Empty prefixes, or two prefixes with the same
// catalogue form, return success with nothing done.
TStatus TDatabaseManager::renameFolders(const QString& OldPrefix, const QString& NewPrefix)
{
    AwaitWriter();
    if (OldPrefix.isEmpty() || NewPrefix.isEmpty())
        return {};
    CheckOpen();
    const QString oldP = CatalogueFolder(OldPrefix);
    const QString newP = CatalogueFolder(NewPrefix);
    if (oldP == newP)
        return {};
    TFolderList list;
    fillFolderList(list);
    std::vector<std::pair<int, QString>> moves;
    for (const auto& [path, info] : list)
        if (path.startsWith(oldP))
            moves.emplace_back(info.FolderID, newP + path.mid(oldP.size()));
    // A target that is already catalogued (and not itself moving away) would leave two folders
    // for one path, or half a tree moved: refuse the whole relocation before changing anything.
    for (const auto& [id, target] : moves) {
        // findFolderID gives 0 for an uncatalogued path. A target held by a folder that is itself
        // under the old prefix is allowed, because that folder moves away in the same batch.
        const int existing = findFolderID(target);
        if (existing != 0 && !CatalogueFolder(getFolderPath(existing)).startsWith(oldP)) {
            // The refusal is returned before the transaction begins, so not one row has changed.
            return TError{QStringLiteral("The folder \"%1\" is already in the catalogue, so \"%2\" cannot be "
                                         "relocated there. Delete one of the two from the catalogue first.")
                              .arg(target, getFolderPath(id)),
                          QString(), QStringLiteral("Relocate Folder")};
        }
    }
    // Both passes share this transaction, and it is committed only after the second pass has run.
    TSQLiteTransaction tr(*MainDB);
    // Two steps, so that folders trading places inside the tree never meet on the unique path.
    TSQLiteCachedStatement park = MainDB->Cached("UPDATE Folders SET Pathname=? WHERE FolderID=?");
    for (const auto& [id, target] : moves) {
        // The first pass parks each moving row on a path built from its own ID, which no other row
        // holds. Without it, a folder moving onto a path still held by a row that has not moved
        // yet would break the unique Pathname.
        park->BindText(1, U8(QStringLiteral("\x01relocating/") + QString::number(id))).BindInt(2, id).Execute();
        // Reset lets the cached statement be bound and run again for the next row.
        park->Reset();
    }
    for (const auto& [id, target] : moves) {
        park->BindText(1, U8(target)).BindInt(2, id).Execute();
        park->Reset();
    }
    tr.Commit();
    return {};
}

TStatus TDatabaseManager::DeleteFolder(int FolderID)
{
    return CatalogueGuard(CatalogueWriteFailed(), [&] {
        AwaitWriter();
        if (FolderID <= 0)
            return;
        CheckOpen();
        // One batch covers both files, so the folder, its images and their thumbnails go together
        // or not at all.
        TCatalogueTransaction batch(*this);
        // Thumbnail rows go by the folder they were written with and by their images' IDs.
        {
            // Thumbnail rows are deleted by ImageID before the Images rows they hang on are
            // deleted.
            TSQLiteStatement ids = MainDB->Prepare("SELECT ImageID FROM Images WHERE FolderID=?");
            ids.BindInt(1, FolderID);
            while (ids.Step()) {
                const int id = ids.ColumnInt(0);
                ThumbsDB->Cached("DELETE FROM Datas WHERE ImageID=?")->BindInt(1, id).Execute();
                ThumbsDB->Cached("DELETE FROM DatasExtra WHERE ImageID=?")->BindInt(1, id).Execute();
            }
        }
        // Images rows are deleted explicitly as well. The delete_file trigger on Images then
        // removes their categories and ImagesInfo rows.
        MainDB->Cached("DELETE FROM Folders WHERE FolderID=?")->BindInt(1, FolderID).Execute();
        MainDB->Cached("DELETE FROM Images WHERE FolderID=?")->BindInt(1, FolderID).Execute();
        // Thumbnail rows that still carry this FolderID go too, including rows whose image is no
        // longer in Images.
        ThumbsDB->Cached("DELETE FROM Datas WHERE FolderID=?")->BindInt(1, FolderID).Execute();
        ThumbsDB->Cached("DELETE FROM DatasExtra WHERE FolderID=?")->BindInt(1, FolderID).Execute();
        batch.Commit();
    });
}

// Returns the catalogued images of the given folders whose files are missing on disk. Folders that
// are missing themselves, or that are not catalogued, are skipped.
TResult<std::vector<std::unique_ptr<TImageItem>>> TDatabaseManager::FindOrphanedImages(const QStringList& FolderPaths)
{
    return CatalogueGuard(CatalogueReadFailed(), [&] {
        AwaitWriter();
        CheckOpen();
        std::vector<std::unique_ptr<TImageItem>> found;
        for (const QString& p : FolderPaths) {
            const QString folder = CatalogueFolder(p);
            // A folder that is gone examines nothing: deleting orphaned folders is the other command.
            if (!IsFolder(folder))
                continue;
            const int folderID = findFolderID(folder);
            if (folderID < 1)
                continue;
            // The IDs are gathered first, so the scan's statement is finished before any item is
            // loaded.
            std::vector<int> gone;
            {
                TSQLiteCachedStatement st = MainDB->Cached("SELECT ImageID, Filename FROM Images WHERE FolderID=?");
                st->BindInt(1, folderID);
                while (st->Step())
                    if (!IsFile(folder + FromU8(st->ColumnText(1))))
                        gone.push_back(st->ColumnInt(0));
            }
            for (const int id : gone)
                if (auto item = loadImageItemByID(id, false))
                    found.push_back(std::move(item));
        }
        return found;
    });
}

TStatus TDatabaseManager::Compact()
{
    return CatalogueGuard(CatalogueWriteFailed(), [&] {
        AwaitWriter();
        CheckOpen();
        // VACUUM rewrites each file. SQLite refuses it inside an open transaction, and the guard
        // turns that error into the returned status.
        MainDB->Exec("VACUUM;");
        ThumbsDB->Exec("VACUUM;");
    });
}

TStatus TDatabaseManager::DeleteImage(TImageItem* Item)
{
    return CatalogueGuard(CatalogueWriteFailed(), [&] {
        AwaitWriter();
        // Only items that IsItemInDatabase accepts are deleted, and other items return success.
        if (IsItemInDatabase(Item))
            deleteImageByID(Item->ImageID);
    });
}

TStatus TDatabaseManager::DeleteImageByID(int ImageID)
{
    return CatalogueGuard(CatalogueWriteFailed(), [&] { deleteImageByID(ImageID); });
}

// Inside an outer batch this batch becomes a savepoint, so the outermost batch decides the commit.
// The delete_file trigger clears the image's categories and ImagesInfo row, and the thumbnails are
// deleted by hand because they are in the other file.
void TDatabaseManager::deleteImageByID(int ImageID)
{
    AwaitWriter();
    CheckOpen();
    TCatalogueTransaction batch(*this);
    MainDB->Cached("DELETE FROM Images WHERE ImageID=?")->BindInt(1, ImageID).Execute();
    ThumbsDB->Cached("DELETE FROM Datas WHERE ImageID=?")->BindInt(1, ImageID).Execute();
    ThumbsDB->Cached("DELETE FROM DatasExtra WHERE ImageID=?")->BindInt(1, ImageID).Execute();
    batch.Commit();
}

TStatus TDatabaseManager::DeleteImagesByID(const std::vector<int>& ImageIDs)
{
    return CatalogueGuard(CatalogueWriteFailed(), [&] {
        AwaitWriter();
        // An empty list returns before CheckOpen, so it succeeds even on a closed catalogue.
        if (ImageIDs.empty())
            return;
        CheckOpen();
        // The outer batch makes the whole list succeed or fail as one, and each deleteImageByID
        // only commits its savepoint.
        TCatalogueTransaction batch(*this);
        for (const int id : ImageIDs)
            deleteImageByID(id);
        batch.Commit();
    });
}

// Runs inside the caller's batch. KeepImageID spares the item's own row, so renaming an item to
// its own name deletes nothing.
void TDatabaseManager::DropStaleImageRow(int FolderID, const QString& Name, int KeepImageID)
{
    // A file operation never replaces a file, so a row already naming the target is left from a
    // file deleted behind the program's back: it goes, with its details, categories and thumbnail.
    std::vector<int> stale;
    {
        TSQLiteCachedStatement st = MainDB->Cached("SELECT ImageID FROM Images WHERE FolderID=? AND Filename=?");
        st->BindInt(1, FolderID).BindText(2, U8(Name));
        // Stale IDs are collected before any delete, so no row is removed while the select is
        // still stepping.
        while (st->Step())
            if (st->ColumnInt(0) != KeepImageID)
                stale.push_back(st->ColumnInt(0));
    }
    for (const int id : stale)
        deleteImageByID(id);
}

TResult<int> TDatabaseManager::CopyImageRecord(TImageItem& Item, const QString& Dest)
{
    // The wrapped copy returns the new ImageID, or -1 when nothing was copied.
    return CatalogueGuard(CatalogueWriteFailed(), [&] { return copyImageRecord(Item, Dest); });
}

TStatus TDatabaseManager::MoveImageRecord(TImageItem& Item, const QString& NewPath)
{
    return CatalogueGuard(CatalogueWriteFailed(), [&] { moveImageRecord(Item, NewPath); });
}

TStatus TDatabaseManager::RenameImageRecord(TImageItem& Item, const QString& NewName)
{
    return CatalogueGuard(CatalogueWriteFailed(), [&] { renameImageRecord(Item, NewName); });
}

int TDatabaseManager::copyImageRecord(TImageItem& Item, const QString& Dest)
{
    AwaitWriter();
    if (!IsItemInDatabase(&Item) || Dest.isEmpty())
        return -1;
    CheckOpen();
    // Dest in catalogue form is split into a folder part and a name part. A Dest without a name
    // keeps the item's own name.
    const QString cf = CatalogueForm(Dest);
    QString folder = ExtractFolderPart(cf);
    QString name = ExtractNamePart(cf);
    if (name.isEmpty())
        name = Item.Name;
    TCatalogueTransaction batch(*this);
    // getOrCreateFolderID may insert a Folders row, and that row belongs to this batch.
    const int folderID = getOrCreateFolderID(folder);
    if (folderID <= 0)
        return -1;
    // Clears any row already at the target name, since UNIQUE(Filename, FolderID) would otherwise
    // reject the insert.
    DropStaleImageRow(folderID, name, Item.ImageID);
    // One statement a table, values bound; no temporary tables.
    TSQLiteCachedStatement img =
        MainDB->Cached("INSERT INTO Images(FolderID, Filename, Size, ModifiedDate, Rating, Color) "
                       "SELECT ?, ?, Size, ModifiedDate, Rating, Color FROM Images WHERE ImageID=?");
    img->BindInt(1, folderID).BindText(2, U8(name)).BindInt(3, Item.ImageID).Execute();
    if (MainDB->Changes() == 0)
        return -1; // the source row is gone; the batch undoes the folder insert
    const int newID = int(MainDB->LastInsertRowID());
    // OR REPLACE overwrites any ImagesInfo row left over under the new ID.
    MainDB
        ->Cached("INSERT OR REPLACE INTO ImagesInfo(ImageID, Width, Height, Flags, Format) "
                 "SELECT ?, Width, Height, Flags, Format FROM ImagesInfo WHERE ImageID=?")
        ->BindInt(1, newID)
        .BindInt(2, Item.ImageID)
        .Execute();
    // OR IGNORE skips pairs that already exist under UNIQUE(ImageID, TagID).
    MainDB->Cached("INSERT OR IGNORE INTO TagsTree(ImageID, TagID) SELECT ?, TagID FROM TagsTree WHERE ImageID=?")
        ->BindInt(1, newID)
        .BindInt(2, Item.ImageID)
        .Execute();
    // Thumbnail rows of the copy belong to its folder; rows left under the new ID go first.
    ThumbsDB->Cached("DELETE FROM Datas WHERE ImageID=?")->BindInt(1, newID).Execute();
    ThumbsDB->Cached("DELETE FROM DatasExtra WHERE ImageID=?")->BindInt(1, newID).Execute();
    // The thumbnail copies are filed under the destination folder, not the source's.
    ThumbsDB->Cached("INSERT INTO Datas(ImageID, FolderID, Data) SELECT ?, ?, Data FROM Datas WHERE ImageID=?")
        ->BindInt(1, newID)
        .BindInt(2, folderID)
        .BindInt(3, Item.ImageID)
        .Execute();
    ThumbsDB
        ->Cached("INSERT INTO DatasExtra(ImageID, FolderID, Created, Size, Hash) "
                 "SELECT ?, ?, Created, Size, Hash FROM DatasExtra WHERE ImageID=?")
        ->BindInt(1, newID)
        .BindInt(2, folderID)
        .BindInt(3, Item.ImageID)
        .Execute();
    batch.Commit();
    return newID;
}

void TDatabaseManager::moveImageRecord(TImageItem& Item, const QString& NewPath)
{
    AwaitWriter();
    if (!IsItemInDatabase(&Item) || NewPath.isEmpty())
        return;
    CheckOpen();
    const QString cf = CatalogueForm(NewPath);
    const QString folder = ExtractFolderPart(cf);
    const QString name = ExtractNamePart(cf);
    // A move within the same folder is handled as a rename.
    if (folder == Item.GetFolder()) {
        renameImageRecord(Item, name);
        return;
    }
    TCatalogueTransaction batch(*this);
    const int folderID = getOrCreateFolderID(folder);
    if (folderID == 0)
        return;
    DropStaleImageRow(folderID, name, Item.ImageID);
    // The row keeps its ImageID, so its ImagesInfo and TagsTree rows need no change. Only the
    // thumbnail rows' FolderID follows the move.
    MainDB->Cached("UPDATE Images SET Filename=?, FolderID=? WHERE ImageID=?")
        ->BindText(1, U8(name))
        .BindInt(2, folderID)
        .BindInt(3, Item.ImageID)
        .Execute();
    ThumbsDB->Cached("UPDATE Datas SET FolderID=? WHERE ImageID=?")
        ->BindInt(1, folderID)
        .BindInt(2, Item.ImageID)
        .Execute();
    ThumbsDB->Cached("UPDATE DatasExtra SET FolderID=? WHERE ImageID=?")
        ->BindInt(1, folderID)
        .BindInt(2, Item.ImageID)
        .Execute();
    batch.Commit();
    // Item is updated only after the commit, so a commit that throws leaves Item describing the
    // row as it still is.
    Item.FolderID = folderID;
    Item.Name = name;
    Item.FileName = folder + name;
}

void TDatabaseManager::renameImageRecord(TImageItem& Item, const QString& NewName)
{
    AwaitWriter();
    if (!IsItemInDatabase(&Item) || NewName.isEmpty())
        return;
    CheckOpen();
    TCatalogueTransaction batch(*this);
    DropStaleImageRow(Item.FolderID, NewName, Item.ImageID);
    MainDB->Cached("UPDATE Images SET Filename=? WHERE ImageID=?")
        ->BindText(1, U8(NewName))
        .BindInt(2, Item.ImageID)
        .Execute();
    // The old values are kept so that Item can be restored if a later step throws.
    const QString oldName = Item.Name, oldFileName = Item.FileName;
    const bool oldMatches = Item.ExtensionMatches;
    Item.Name = NewName;
    Item.FileName = Item.GetFolder() + NewName;
    // Recomputed from the new name and the stored Format, since a rename can change the extension.
    Item.ExtensionMatches = ExtensionMatchesFormat(NewName, Item.Format);
    try {
        // The flags byte of ImagesInfo follows the extension.
        if (Item.ExtensionMatches != oldMatches)
            TThumbCacheManager(*this, host_).saveThumbnail(Item, Item.FolderID);
        batch.Commit();
    } catch (...) {
        Item.Name = oldName;
        Item.FileName = oldFileName;
        Item.ExtensionMatches = oldMatches;
        throw;
    }
}
