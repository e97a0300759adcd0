// TThumbCacheManager: writes an image into the catalogue together with its thumbnail: its
// "Images" and "ImagesInfo" rows in the catalogue and its JPEG thumbnail (quality 95) and dHash
// in the thumbnail store. The only writer of thumbnail blobs and the place where a new file gets
// its ImageID. GUI thread only. Hold a TCatalogueBatch (vdDatabase.h) around many saves.
#pragma once
#include "vdError.h"

#include <cstdint>

class TDatabaseManager;
class ICatalogueHost;
class TImageItem;

class TThumbCacheManager {
public:
    TThumbCacheManager(TDatabaseManager& Db, ICatalogueHost& Host);

    // Every thumbnail is made from the file: always False.
    [[nodiscard]] bool LoadThumbnail(TImageItem& Item) const;
    // Writes the item's rows and thumbnail. The item's ImageID when the thumbnail was stored; 0
    // when the item has no folder or no thumbnail (its rows may still have been written, and then
    // it carries its ImageID). A failure (SQLite's message as its cause) leaves nothing
    // half-written and the item as it was.
    [[nodiscard]] TResult<int> SaveThumbnail(TImageItem& Item, int FolderID);
    // SaveThumbnail for every item of the core's list whose thumbnail is not stored yet (or for
    // every item with All), with the core's progress window. Commits every 32 items and lets
    // pending events run only then, never inside an open transaction; a failure undoes the
    // current 32 only and ends the run.
    [[nodiscard]] TStatus SaveAllThumbnails(bool All);

private:
    friend class TDatabaseManager;
    // The throwing form, for the catalogue's own transactions.
    int saveThumbnail(TImageItem& Item, int FolderID);
    void saveAllThumbnails(bool All);

    TDatabaseManager& db_;
    ICatalogueHost& host_;
};
