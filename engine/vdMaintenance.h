// TCatalogueMaintenance: the catalogue's upkeep the settings dialog offers (its folders with
// whether each is still on disk, dropping folders and orphaned images, relocating a folder,
// compacting). Each command returns its failure with the catalogue's own message ("SQLite3
// error: ..."); no exception leaves it. A cheap value over the catalogue; GUI thread only.
#pragma once
#include "vdError.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TDatabaseManager;
class TImageItem;

// One catalogued folder.
struct TCataloguedFolder {
    QString Path; // catalogue form, ending in "/"
    int FolderID = 0;
    bool Exists = false; // the folder existed on disk when the list was made
};

class TCatalogueMaintenance {
public:
    using TFolders = std::vector<TCataloguedFolder>;
    using TItems = std::vector<std::unique_ptr<TImageItem>>;

    // Db: the catalogue to work on (not owned); null or closed makes Available False and every
    // command fail.
    explicit TCatalogueMaintenance(TDatabaseManager* Db) : db_(Db) {}

    // A catalogue is open to maintain.
    [[nodiscard]] bool Available() const;
    // The catalogued folders, sorted by path.
    [[nodiscard]] TResult<TFolders> Folders() const;
    // Drops a folder's rows and those of its images (ratings, colour labels, categories, thumbnails).
    [[nodiscard]] TStatus DeleteFolder(int FolderID);
    // Items (the caller owns them) for the catalogued images of FolderPaths whose files are gone.
    [[nodiscard]] TResult<TItems> FindOrphanedImages(const QStringList& FolderPaths) const;
    // Drops one image's rows.
    [[nodiscard]] TStatus DeleteImage(int ImageID);
    // Every catalogued folder under Old moves under New; refused (nothing changed) when a target
    // is a catalogued folder already.
    [[nodiscard]] TStatus RelocateFolder(const QString& Old, const QString& New);
    // Compacts both database files.
    [[nodiscard]] TStatus Compact();

private:
    TDatabaseManager* db_;
};
