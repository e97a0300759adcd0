#include "vdThumbCache.h"

#include "vdCatalogueGuard.h"
#include "vdCatalogueHost.h"
#include "vdCatalogueTransaction.h"
#include "vdDatabase.h"
#include "vdImageItem.h"

#include "TBitmap32.h"
#include "DifferenceHash.h"
#include "ImageFiles.h"

#include <QBuffer>
#include <QByteArray>

#include <vector>

namespace {
std::string U8(const QString& S) { return S.toUtf8().toStdString(); }
constexpr uint8_t ThumbJpegQuality = 95;
} // namespace

TThumbCacheManager::TThumbCacheManager(TDatabaseManager& Db, ICatalogueHost& Host) : db_(Db), host_(Host) {}

bool TThumbCacheManager::LoadThumbnail(TImageItem&) const { return false; }

TResult<int> TThumbCacheManager::SaveThumbnail(TImageItem& Item, int FolderID)
{
    return CatalogueGuard(CatalogueWriteFailed(), [&] { return saveThumbnail(Item, FolderID); });
}

TStatus TThumbCacheManager::SaveAllThumbnails(bool All)
{
    return CatalogueGuard(CatalogueWriteFailed(), [&] { saveAllThumbnails(All); });
}

int TThumbCacheManager::saveThumbnail(TImageItem& Item, int FolderID)
{
    if (!db_.IsOpen())
        throw ESQLiteError("database is not connected.");
    // An item not catalogued yet may have its save with the writer: that is taken in first.
    if (Item.ImageID == 0)
        db_.AwaitWriter();
    TSQLiteDatabase& mainDB = *db_.MainDB;
    TSQLiteDatabase& thumbsDB = *db_.ThumbsDB;
    const uint8_t flags = Item.GetDBFlags();

    TCatalogueTransaction batch(db_);
    // EnsureFolderID may set the item's folder inside this batch; a failure takes that back too.
    struct TFolderGuard {
        TImageItem& Item;
        int Saved;
        bool Keep = false;
        ~TFolderGuard()
        {
            if (!Keep)
                Item.FolderID = Saved;
        }
    } guard{Item, Item.FolderID};
    int folder = FolderID;
    if (folder == 0)
        folder = db_.findFolderID(Item.GetFolder());
    if (folder == 0)
        folder = Must(host_.EnsureFolderID(Item));

    int imageID = Item.ImageID;
    int itemFolder = Item.FolderID != 0 ? Item.FolderID : folder;
    if (imageID != 0) {
        // An item without a known folder keeps the row's folder (0 never replaces it).
        TSQLiteCachedStatement up = mainDB.Cached(
            "UPDATE Images SET FolderID=COALESCE(NULLIF(?,0),FolderID),Filename=?,Size=?,ModifiedDate=?,Rating=?,"
            "Color=? WHERE ImageID=?");
        up->BindInt(1, itemFolder).BindText(2, U8(Item.Name)).BindInt64(3, Item.Size).BindDouble(4, Item.Modified);
        up->BindInt(5, Item.Rating).BindInt(6, Item.Color).BindInt(7, imageID).Execute();
        if (mainDB.Changes() == 0) {
            imageID = 0; // the row went away meanwhile: catalogue the item afresh
        } else if (itemFolder == 0) {
            TSQLiteCachedStatement f = mainDB.Cached("SELECT FolderID FROM Images WHERE ImageID=?");
            f->BindInt(1, imageID);
            itemFolder = f->Step() ? f->ColumnInt(0) : 0;
        }
    }
    if (imageID == 0) {
        if (folder == 0)
            return 0; // nothing was written
        // The file has a row already (another program on this catalogue made it meanwhile, or it
        // was kept for a file that came back): the item takes that row with its rating and colour.
        {
            TSQLiteCachedStatement known =
                mainDB.Cached("SELECT ImageID, Rating, Color FROM Images WHERE FolderID=? AND Filename=? LIMIT 1");
            known->BindInt(1, folder).BindText(2, U8(Item.Name));
            if (known->Step()) {
                imageID = known->ColumnInt(0);
                Item.Rating = uint8_t(known->ColumnInt(1));
                Item.Color = uint8_t(known->ColumnInt(2));
            }
        }
        if (imageID != 0) {
            mainDB.Cached("UPDATE Images SET Size=?, ModifiedDate=? WHERE ImageID=?")
                ->BindInt64(1, Item.Size)
                .BindDouble(2, Item.Modified)
                .BindInt(3, imageID)
                .Execute();
        } else {
            TSQLiteCachedStatement ins = mainDB.Cached(
                "INSERT INTO Images(FolderID, Filename, Size, ModifiedDate, Rating, Color) VALUES (?,?,?,?,?,?)");
            ins->BindInt(1, folder).BindText(2, U8(Item.Name)).BindInt64(3, Item.Size).BindDouble(4, Item.Modified);
            ins->BindInt(5, Item.Rating).BindInt(6, Item.Color).Execute();
            imageID = int(mainDB.LastInsertRowID());
            // A new image never inherits thumbnail or hash rows left under its ID.
            thumbsDB.Cached("DELETE FROM Datas WHERE ImageID=?")->BindInt(1, imageID).Execute();
            thumbsDB.Cached("DELETE FROM DatasExtra WHERE ImageID=?")->BindInt(1, imageID).Execute();
        }
    }
    mainDB.Cached("INSERT OR REPLACE INTO ImagesInfo(ImageID,Width,Height,Flags,Format) VALUES (?,?,?,?,?)")
        ->BindInt(1, imageID)
        .BindInt(2, Item.Width)
        .BindInt(3, Item.Height)
        .BindInt(4, flags)
        .BindInt(5, Item.Format)
        .Execute();
    const int rowFolder = Item.ImageID == imageID ? itemFolder : folder;

    if (!Item.HasThumbnail()) {
        batch.Commit();
        guard.Keep = true;
        Item.ImageID = imageID;
        Item.FolderID = rowFolder;
        return 0;
    }

    // A worker may have encoded and hashed the thumbnail already; else it is done here.
    const bool ready = !Item.ThumbJpeg.isEmpty() && Item.ThumbJpegOf == Item.Thumbnail.get();
    QByteArray jpeg = ready ? Item.ThumbJpeg : QByteArray();
    if (!ready) {
        QBuffer buf(&jpeg);
        buf.open(QIODevice::WriteOnly);
        if (!SaveJpegToStream(*Item.Thumbnail, buf, ThumbJpegQuality))
            jpeg.clear();
    }
    const int64_t hash = ready ? Item.Hash : ComputeDHash(Item.Thumbnail.get());
    if (jpeg.isEmpty()) {
        // Rows are written; the thumbnail could not be encoded and stays unstored.
        batch.Commit();
        guard.Keep = true;
        Item.ImageID = imageID;
        Item.FolderID = rowFolder;
        Item.Hash = hash;
        return 0;
    }
    // The hash row is made when missing (an imported image has none) and keeps its Created value.
    thumbsDB
        .Cached("INSERT INTO DatasExtra(ImageID,FolderID,Created,Size,Hash) VALUES (?,?,?,?,?) "
                "ON CONFLICT(ImageID) DO UPDATE SET FolderID=excluded.FolderID, Size=excluded.Size, Hash=excluded.Hash")
        ->BindInt(1, imageID)
        .BindInt(2, rowFolder)
        .BindDouble(3, Item.Modified)
        .BindInt64(4, Item.Size)
        .BindInt64(5, hash)
        .Execute();
    thumbsDB
        .Cached("INSERT INTO Datas(ImageID,FolderID,Data) VALUES (?,?,?) "
                "ON CONFLICT(ImageID) DO UPDATE SET FolderID=excluded.FolderID, Data=excluded.Data")
        ->BindInt(1, imageID)
        .BindInt(2, rowFolder)
        .BindBlob(3, jpeg.constData(), jpeg.size())
        .Execute();
    batch.Commit();
    guard.Keep = true;
    Item.ImageID = imageID;
    Item.FolderID = rowFolder;
    Item.Hash = hash;
    Item.ThumbModified = false;
    Item.ThumbJpeg.clear();
    Item.ThumbJpegOf = nullptr;
    return imageID;
}

void TThumbCacheManager::saveAllThumbnails(bool All)
{
    // The writer's saves are in first: what is left unstored is then known.
    db_.AwaitWriter();
    const auto& items = host_.AllItems();
    host_.ProgressStart(int(items.size()) - 1, 0);
    // What the items of the open chunk held before, so that a failed chunk leaves them as they were.
    struct TSaved {
        TImageItem* Item;
        int ImageID, FolderID;
        int64_t Hash;
        bool ThumbModified;
    };
    std::vector<TSaved> saved;
    // The saves go in chunks of 32, each its own transaction, and pending events run only between
    // chunks: whatever they write (a rating the user sets meanwhile) is never inside a transaction
    // that a later failure rolls back. The list is read by index each time, since events may change it.
    constexpr size_t Chunk = 32;
    try {
        size_t i = 0;
        while (i < items.size()) {
            {
                TCatalogueTransaction batch(db_);
                saved.clear();
                for (size_t n = 0; n < Chunk && i < items.size(); ++n, ++i) {
                    TImageItem& item = *items[i];
                    host_.ProgressStep(int(i), item.Name);
                    if (All || item.ThumbModified) {
                        saved.push_back({&item, item.ImageID, item.FolderID, item.Hash, item.ThumbModified});
                        saveThumbnail(item, item.FolderID);
                    }
                }
                batch.Commit();
                saved.clear();
            }
            // The window stays alive during a long run.
            if (i < items.size())
                host_.ProcessPendingEvents();
        }
    } catch (...) {
        for (const TSaved& s : saved) {
            s.Item->ImageID = s.ImageID;
            s.Item->FolderID = s.FolderID;
            s.Item->Hash = s.Hash;
            s.Item->ThumbModified = s.ThumbModified;
        }
        host_.ProgressFinish();
        throw;
    }
    host_.ProgressFinish();
}
