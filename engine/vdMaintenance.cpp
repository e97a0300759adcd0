#include "vdMaintenance.h"

#include "vdDatabase.h"
#include "vdImageItem.h"
#include "vdVireldo.h"

namespace {

TError NoCatalogue() { return TError{QStringLiteral("No catalogue is open."), {}, {}}; }

// Runs Step on the catalogue; an exception becomes the failure, worded by the catalogue.
template <class F> TStatus Run(TDatabaseManager* Db, F&& Step)
{
    if (!Db || !Db->IsOpen())
        return NoCatalogue();
    try {
        return Step(*Db);
    } catch (...) {
        return TError::FromCurrentException();
    }
}

} // namespace

bool TCatalogueMaintenance::Available() const { return db_ && db_->IsOpen(); }

TResult<TCatalogueMaintenance::TFolders> TCatalogueMaintenance::Folders() const
{
    TFolderList list;
    const TStatus done = Run(db_, [&](TDatabaseManager& Db) {
        Db.FillFolderList(list);
        return TStatus();
    });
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
    return Run(db_, [&](TDatabaseManager& Db) {
        Db.DeleteFolder(FolderID);
        return TStatus();
    });
}

TResult<TCatalogueMaintenance::TItems> TCatalogueMaintenance::FindOrphanedImages(const QStringList& FolderPaths) const
{
    TItems found;
    const TStatus done = Run(db_, [&](TDatabaseManager& Db) {
        found = Db.FindOrphanedImages(FolderPaths);
        return TStatus();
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
    return Run(db_, [&](TDatabaseManager& Db) {
        Db.Compact();
        return TStatus();
    });
}

TCatalogueMaintenance TVireldo::Maintenance() { return TCatalogueMaintenance(Db.get()); }
