/*
 * Forwards each maintenance command to the catalogue manager through Run. Run returns a fixed
 * error when the pointer is null or the catalogue is closed. Folders turns the manager's
 * path-keyed list into TCataloguedFolder values in the list's order. FindOrphanedImages moves the
 * manager's items out through its lambda. TVireldo::Maintenance makes a new value over the core's
 * catalogue on each call.
 */
#include "vdMaintenance.h"

#include "vdDatabase.h"
#include "vdImageItem.h"
#include "vdVireldo.h"

namespace {

TError NoCatalogue() { return TError{QStringLiteral("No catalogue is open."), {}, {}}; }

// Runs Step on the open catalogue; its status, the catalogue's cause kept.
template <class F> TStatus Run(TDatabaseManager* Db, F&& Step)
{
    // The open state is checked on every command, not at construction. A value made while the
    // catalogue was open therefore fails with NoCatalogue once it is closed.
    if (!Db || !Db->IsOpen())
        return NoCatalogue();
    return Step(*Db);
}

} // namespace

bool TCatalogueMaintenance::Available() const { return db_ && db_->IsOpen(); }

TResult<TCatalogueMaintenance::TFolders> TCatalogueMaintenance::Folders() const
{
    TFolderList list;
    const TStatus done = Run(db_, [&](TDatabaseManager& Db) { return Db.FillFolderList(list); });
    if (!done)
        return done.Error();
    TFolders folders;
    folders.reserve(list.size());
    for (const auto& [path, info] : list)
        folders.push_back(TCataloguedFolder{path, info.FolderID, info.Exists});
    return folders;
}

TStatus TCatalogueMaintenance::DeleteFolder(int FolderID)
{
    return Run(db_, [&](TDatabaseManager& Db) { return Db.DeleteFolder(FolderID); });
}

TResult<TCatalogueMaintenance::TItems> TCatalogueMaintenance::FindOrphanedImages(const QStringList& FolderPaths) const
{
    TItems found;
    const TStatus done = Run(db_, [&](TDatabaseManager& Db) {
        TResult<TItems> read = Db.FindOrphanedImages(FolderPaths);
        // Items are moved into found only on a successful read. The lambda's status then decides
        // whether found or the error is returned.
        if (read)
            found = std::move(read).Value();
        return read.Status();
    });
    if (!done)
        return done.Error();
    return found;
}

TStatus TCatalogueMaintenance::DeleteImage(int ImageID)
{
    return Run(db_, [&](TDatabaseManager& Db) { return Db.DeleteImageByID(ImageID); });
}

TStatus TCatalogueMaintenance::RelocateFolder(const QString& Old, const QString& New)
{
    return Run(db_, [&](TDatabaseManager& Db) { return Db.RenameFolders(Old, New); });
}

TStatus TCatalogueMaintenance::Compact()
{
    return Run(db_, [&](TDatabaseManager& Db) { return Db.Compact(); });
}

// The value borrows the core's catalogue pointer without owning it, so it must not be used after
// Db is reset.
TCatalogueMaintenance TVireldo::Maintenance() { return TCatalogueMaintenance(Db.get()); }
