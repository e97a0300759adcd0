// Folder, image and category look-ups and updates of TDatabaseManager.
#include "vdCatalogueConnection.h"
#include "vdCatalogueGuard.h"
#include "vdCatalogueHost.h"
#include "vdDatabase.h"
#include "vdImageItem.h"
#include "vdThumbCache.h"

#include "TBitmap32.h"
#include "DifferenceHash.h"
#include "FileQueries.h"
#include "ImageFiles.h"

#include <QBuffer>
#include <QByteArray>

#include <cmath>
#include <unordered_set>

namespace {
// Every text bound into the catalogue goes through this, so stored paths, names and labels are
// UTF-8 bytes.
std::string U8(const QString& S) { return S.toUtf8().toStdString(); }
// Decodes exactly S.size() bytes from the column text, the reverse of U8.
QString FromU8(const std::string& S) { return QString::fromUtf8(S.data(), qsizetype(S.size())); }
// Two file times closer than one millisecond count as equal.
constexpr double OneMillisecond = 1.0 / 86400000.0;
} // namespace

// ---------------------------------------------------------------- folders

TResult<int> TDatabaseManager::FindFolderID(const QString& Path)
{
    // A thin public wrapper: the lower-case twin does the work and CatalogueGuard turns its
    // outcome into a TResult, with CatalogueReadFailed as the failure value; the other capitalised
    // methods below follow the same pattern.
    return CatalogueGuard(CatalogueReadFailed(), [&] { return findFolderID(Path); });
}

TResult<int> TDatabaseManager::GetOrCreateFolderID(const QString& Path)
{
    return CatalogueGuard(CatalogueWriteFailed(), [&] { return getOrCreateFolderID(Path); });
}

TResult<QString> TDatabaseManager::GetFolderPath(int FolderID)
{
    return CatalogueGuard(CatalogueReadFailed(), [&] { return getFolderPath(FolderID); });
}

// Returns 0 both for an empty path and for a folder with no row, so 0 means "not catalogued". The
// lookup matches the CatalogueForm of Path against Pathname exactly.
int TDatabaseManager::findFolderID(const QString& Path)
{
    CheckOpen();
    if (Path.isEmpty())
        return 0;
    TSQLiteCachedStatement st = MainDB->Cached("SELECT FolderID FROM Folders WHERE Pathname = ? LIMIT 1");
    st->BindText(1, U8(CatalogueForm(Path)));
    return st->Step() ? st->ColumnInt(0) : 0;
}

// The look-up comes first and the insert happens only when it finds nothing. An empty path yields
// 0 and inserts nothing. A new folder's ID is the rowid SQLite just assigned.
int TDatabaseManager::getOrCreateFolderID(const QString& Path)
{
    int id = findFolderID(Path);
    if (id != 0 || Path.isEmpty())
        return id;
    TSQLiteCachedStatement st = MainDB->Cached("INSERT INTO Folders(Pathname) VALUES(?)");
    st->BindText(1, U8(CatalogueForm(Path)));
    st->Execute();
    return int(MainDB->LastInsertRowID());
}

// Returns the stored path with a trailing '/', so callers can append a file name directly: a
// stored "/photos/trip" comes back as "/photos/trip/". An ID of 0 or less, or an unknown ID, gives
// an empty string.
QString TDatabaseManager::getFolderPath(int FolderID)
{
    QString path;
    CheckOpen();
    if (FolderID <= 0)
        return path;
    TSQLiteCachedStatement st = MainDB->Cached("SELECT Pathname FROM Folders WHERE FolderID=? LIMIT 1");
    st->BindInt(1, FolderID);
    if (st->Step()) {
        path = FromU8(st->ColumnText(0));
        if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
    }
    return path;
}

// An unknown folder reads as sort mode 0, the same as a folder whose stored mode is 0.
TResult<int> TDatabaseManager::GetFolderSortMode(int FolderID)
{
    return CatalogueGuard(CatalogueReadFailed(), [&] {
        CheckOpen();
        TSQLiteCachedStatement st = MainDB->Cached("SELECT Sortmode FROM Folders WHERE FolderID=? LIMIT 1");
        st->BindInt(1, FolderID);
        return st->Step() ? st->ColumnInt(0) : 0;
    });
}

TStatus TDatabaseManager::SetFolderSortMode(int FolderID, int SortMode)
{
    return CatalogueGuard(CatalogueWriteFailed(), [&] {
        CheckOpen();
        TSQLiteCachedStatement st = MainDB->Cached("UPDATE Folders SET Sortmode=? WHERE FolderID=?");
        // BindAll fills the placeholders in order, SortMode first and then FolderID; an unknown
        // FolderID updates no row and is not reported.
        st->BindAll(SortMode, FolderID).Execute();
    });
}

// ---------------------------------------------------------------- images

TResult<int> TDatabaseManager::GetImageID(const QString& FileName, int FolderID)
{
    // Gives 0 when the name is empty or the file is not on disk. A negative FolderID asks for the
    // folder to be looked up from the path; any other value is used as given, 0 included.
    return CatalogueGuard(CatalogueReadFailed(), [&] {
        CheckOpen();
        if (FileName.isEmpty() || !IsFile(FileName))
            return 0;
        const QString cf = CatalogueForm(FileName);
        if (FolderID < 0)
            FolderID = findFolderID(ExtractFolderPart(cf));
        TSQLiteCachedStatement st = MainDB->Cached("SELECT ImageID FROM Images WHERE FolderID=? AND Filename=? LIMIT 1");
        st->BindInt(1, FolderID).BindText(2, U8(ExtractNamePart(cf)));
        return st->Step() ? st->ColumnInt(0) : 0;
    });
}

// Unlike GetImageID, this never checks the disk, so it still finds the row of a file that has
// gone. An uncatalogued folder ends the search with 0.
TResult<int> TDatabaseManager::FindImageID(const QString& FileName)
{
    return CatalogueGuard(CatalogueReadFailed(), [&] {
        CheckOpen();
        if (FileName.isEmpty())
            return 0;
        const QString cf = CatalogueForm(FileName);
        const int folderID = findFolderID(ExtractFolderPart(cf));
        if (folderID == 0)
            return 0;
        TSQLiteCachedStatement st = MainDB->Cached("SELECT ImageID FROM Images WHERE FolderID=? AND Filename=? LIMIT 1");
        st->BindInt(1, folderID).BindText(2, U8(ExtractNamePart(cf)));
        return st->Step() ? st->ColumnInt(0) : 0;
    });
}

TResult<std::unique_ptr<TImageItem>> TDatabaseManager::LoadImageItem(const QString& FileName, bool WithThumb)
{
    return CatalogueGuard(CatalogueReadFailed(), [&] { return loadImageItem(FileName, WithThumb); });
}

TResult<std::unique_ptr<TImageItem>> TDatabaseManager::LoadImageItemByID(int ImageID, bool WithThumb)
{
    return CatalogueGuard(CatalogueReadFailed(), [&] { return loadImageItemByID(ImageID, WithThumb); });
}

TResult<bool> TDatabaseManager::ReadStoredThumbnail(TImageItem& Item)
{
    return CatalogueGuard(CatalogueReadFailed(), [&] { return readStoredThumbnail(Item); });
}

// Succeeds only when the file is on disk and both its folder row and its Images row exist. A
// missing ImagesInfo row leaves Width, Height and Format at their defaults.
std::unique_ptr<TImageItem> TDatabaseManager::loadImageItem(const QString& FileName, bool WithThumb)
{
    CheckOpen();
    if (FileName.isEmpty() || !IsFile(FileName))
        return nullptr;
    const QString cf = CatalogueForm(FileName);
    const int folderID = findFolderID(ExtractFolderPart(cf));
    if (folderID == 0)
        return nullptr;
    auto item = std::make_unique<TImageItem>();
    item->FolderID = folderID;
    item->FileName = cf;
    item->Name = ExtractNamePart(cf);
    {
        // Names compare exactly: "a.jpg" and "A.jpg" are two files here.
        TSQLiteCachedStatement st =
            MainDB->Cached("SELECT ImageID, Rating, Color FROM Images WHERE FolderID=? AND Filename=? LIMIT 1");
        st->BindInt(1, folderID).BindText(2, U8(item->Name));
        if (!st->Step())
            return nullptr;
        item->ImageID = st->ColumnInt(0);
        item->Rating = uint8_t(st->ColumnInt(1));
        item->Color = uint8_t(st->ColumnInt(2));
    }
    {
        TSQLiteCachedStatement st =
            MainDB->Cached("SELECT Width, Height, Format FROM ImagesInfo WHERE ImageID=? LIMIT 1");
        st->BindInt(1, item->ImageID);
        if (st->Step()) {
            item->Width = st->ColumnInt(0);
            item->Height = st->ColumnInt(1);
            item->Format = uint8_t(st->ColumnInt(2));
        }
    }
    // Whether a thumbnail was found is ignored here, and NeedsThumb is left as TImageItem sets it.
    if (WithThumb)
        readStoredThumbnail(*item);
    return item;
}

// The file is not checked on disk; only the Images row must exist, or the result is null.
std::unique_ptr<TImageItem> TDatabaseManager::loadImageItemByID(int ImageID, bool WithThumb)
{
    CheckOpen();
    auto item = std::make_unique<TImageItem>();
    {
        TSQLiteCachedStatement st = MainDB->Cached("SELECT ImageID, FolderID, Filename, Size, ModifiedDate, Rating, "
                                                   "Color FROM Images WHERE ImageID=? LIMIT 1");
        st->BindInt(1, ImageID);
        if (!st->Step())
            return nullptr;
        item->ImageID = st->ColumnInt(0);
        item->FolderID = st->ColumnInt(1);
        item->Name = FromU8(st->ColumnText(2));
        item->Size = st->ColumnInt64(3);
        item->Modified = st->ColumnDouble(4);
        item->Rating = uint8_t(st->ColumnInt(5));
        item->Color = uint8_t(st->ColumnInt(6));
    }
    // The path always comes from the row's own folder, whatever folder the view shows.
    item->FileName = getFolderPath(item->FolderID) + item->Name;
    {
        TSQLiteCachedStatement st =
            MainDB->Cached("SELECT Width, Height, Format, Flags FROM ImagesInfo WHERE ImageID=? LIMIT 1");
        st->BindInt(1, item->ImageID);
        if (st->Step()) {
            item->Width = st->ColumnInt(0);
            item->Height = st->ColumnInt(1);
            item->Format = uint8_t(st->ColumnInt(2));
            // Bit 1 marks an animated image and bit 2 marks a file whose extension does not match
            // its content: Flags 3 gives Animated true and ExtensionMatches false.
            const int flags = st->ColumnInt(3);
            item->Animated = (flags & 1) != 0;
            item->ExtensionMatches = (flags & 2) == 0;
        }
    }
    // The item wants a new thumbnail unless a stored one was read and CheckFileChanged finds the
    // file unchanged. That check also copies the file's current size and times into the item.
    item->NeedsThumb = true;
    if (WithThumb && readStoredThumbnail(*item))
        item->NeedsThumb = CheckFileChanged(*item);
    return item;
}

// Reads a row in the column order of kFolderRowColumns. folder must already end in '/', because
// the name is appended as is. Columns 7 to 10 are NULL when the LEFT JOIN found no ImagesInfo row,
// and the item then keeps its defaults.
std::unique_ptr<TImageItem> ImageRowItem(TSQLiteStatement& st, const QString& folder)
{
    auto item = std::make_unique<TImageItem>();
    item->ImageID = st.ColumnInt(0);
    item->FolderID = st.ColumnInt(1);
    // The name straight from the row's bytes (no interim copy; read them before their length).
    const auto* name = static_cast<const char*>(st.ColumnBlobData(2));
    // A NULL Filename gives a null pointer, and the length is then taken as 0, so the name comes
    // out empty.
    item->Name = QString::fromUtf8(name, name ? st.ColumnBytes(2) : 0);
    item->FileName = folder + item->Name;
    item->Size = st.ColumnInt64(3);
    item->Modified = st.ColumnDouble(4);
    item->Rating = uint8_t(st.ColumnInt(5));
    item->Color = uint8_t(st.ColumnInt(6));
    if (!st.ColumnIsNull(7)) {
        item->Width = st.ColumnInt(7);
        item->Height = st.ColumnInt(8);
        item->Format = uint8_t(st.ColumnInt(9));
        const int flags = st.ColumnInt(10);
        item->Animated = (flags & 1) != 0;
        item->ExtensionMatches = (flags & 2) == 0;
    }
    // Column 11 is the EXISTS subquery, 1 when the image has at least one TagsTree row.
    item->HasCategories = st.ColumnInt(11) != 0;
    item->NeedsThumb = true;
    return item;
}

namespace {

// The columns of a folder's rows as the folder load reads them.
constexpr const char* kFolderRowColumns =
    "SELECT i.ImageID, i.FolderID, i.Filename, i.Size, i.ModifiedDate, i.Rating, i.Color, "
    "n.Width, n.Height, n.Format, n.Flags, "
    "EXISTS (SELECT 1 FROM TagsTree t WHERE t.ImageID = i.ImageID) "
    "FROM Images i LEFT JOIN ImagesInfo n ON n.ImageID = i.ImageID ";

// An empty folder path stays empty, so FileName is then the bare name.
QString WithTrailingSlash(const QString& FolderPath)
{
    QString folder = FolderPath;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace

// Reads every row of one folder in no defined order, since the SQL has no ORDER BY. The static
// string is built once and reused for every call.
TResult<std::vector<std::unique_ptr<TImageItem>>> TDatabaseManager::LoadFolderItems(int FolderID,
                                                                                 const QString& FolderPath)
{
    return CatalogueGuard(CatalogueReadFailed(), [&] {
        CheckOpen();
        std::vector<std::unique_ptr<TImageItem>> items;
        static const std::string sql = std::string(kFolderRowColumns) + "WHERE i.FolderID=?";
        TSQLiteCachedStatement st = MainDB->Cached(sql);
        st->BindInt(1, FolderID);
        const QString folder = WithTrailingSlash(FolderPath);
        while (st->Step())
            items.push_back(ImageRowItem(*st, folder));
        return items;
    });
}

TResult<std::vector<std::unique_ptr<TImageItem>>>
TDatabaseManager::LoadFolderItemsPage(int FolderID, const QString& FolderPath, const QString& After, int Limit)
{
    return CatalogueGuard(CatalogueReadFailed(), [&] {
        CheckOpen();
        return ReadFolderItemsPage(*MainDB, FolderID, FolderPath, After, Limit);
    });
}

// Keyset paging: After is an exclusive lower bound on the name, and a non-empty UpTo is an
// inclusive upper bound. With names a, b, c, d, an After of "b" and a Limit of 2 give c and d. An
// empty After starts at the first non-empty name.
std::vector<std::unique_ptr<TImageItem>> ReadFolderItemsPage(TSQLiteDatabase& Db, int FolderID, const QString& FolderPath,
                                                             const QString& After, int Limit, const QString& UpTo)
{
    std::vector<std::unique_ptr<TImageItem>> items;
    // The folder's index walks the names in order, so each page starts where the last one ended.
    static const std::string sql =
        std::string(kFolderRowColumns) + "WHERE i.FolderID=? AND i.Filename>? ORDER BY i.Filename LIMIT ?";
    static const std::string sqlUpTo = std::string(kFolderRowColumns) +
                                       "WHERE i.FolderID=? AND i.Filename>? AND i.Filename<=? ORDER BY i.Filename LIMIT ?";
    TSQLiteCachedStatement st = Db.Cached(UpTo.isEmpty() ? sql : sqlUpTo);
    st->BindInt(1, FolderID).BindText(2, U8(After));
    // With an UpTo bound the limit moves to the fourth placeholder, so the bindings differ between
    // the two statements.
    if (UpTo.isEmpty())
        st->BindInt(3, Limit);
    else
        st->BindText(3, U8(UpTo)).BindInt(4, Limit);
    const QString folder = WithTrailingSlash(FolderPath);
    // A negative Limit reserves nothing; SQLite then treats LIMIT as no limit.
    items.reserve(size_t(std::max(Limit, 0)));
    while (st->Step())
        items.push_back(ImageRowItem(*st, folder));
    return items;
}

// Takes the blob from ThumbsDB and tries a JPEG decode first, then the general stream decoder.
// Only a successful decode replaces Thumbnail and clears the cached JPEG bytes, which belonged to
// the previous bitmap.
bool TDatabaseManager::readStoredThumbnail(TImageItem& Item)
{
    CheckOpen();
    QByteArray data;
    {
        TSQLiteCachedStatement st = ThumbsDB->Cached("SELECT Data FROM Datas WHERE ImageID=? LIMIT 1");
        st->BindInt(1, Item.ImageID);
        if (!st->Step() || st->ColumnBytes(0) <= 0)
            return false;
        data = QByteArray(static_cast<const char*>(st->ColumnBlobData(0)), st->ColumnBytes(0));
    }
    std::unique_ptr<TBitmap32> bmp;
    QBuffer buf(&data);
    buf.open(QIODevice::ReadOnly);
    int w = 0, h = 0;
    if (!LoadJpegScaled(bmp, buf, w, h, 0, 0, 100).Ok() || !bmp || bmp->Empty()) {
        bmp.reset();
        // The failed JPEG attempt may have read part of the buffer, so the second decoder starts
        // again from byte 0.
        buf.seek(0);
        if (!LoadBitmapFromStream(bmp, &buf).Ok() || !bmp || bmp->Empty())
            return false; // damaged blob: no thumbnail, the item keeps what it had
    }
    Item.Thumbnail = std::move(bmp);
    Item.ThumbJpeg.clear();
    Item.ThumbJpegOf = nullptr;
    {
        TSQLiteCachedStatement st = ThumbsDB->Cached("SELECT Hash FROM DatasExtra WHERE ImageID=? LIMIT 1");
        st->BindInt(1, Item.ImageID);
        if (st->Step())
            Item.Hash = st->ColumnInt64(0);
    }
    // A hash of 0, or a missing DatasExtra row, counts as no hash; the difference hash is then
    // computed from the new thumbnail and is not written back.
    if (Item.Hash == 0)
        Item.Hash = ComputeDHash(Item.Thumbnail.get());
    return true;
}

// Gives 0 when the image has no DatasExtra row.
TResult<int64_t> TDatabaseManager::StoredHash(int ImageID)
{
    return CatalogueGuard(CatalogueReadFailed(), [&] {
        CheckOpen();
        TSQLiteCachedStatement st = ThumbsDB->Cached("SELECT Hash FROM DatasExtra WHERE ImageID=? LIMIT 1");
        st->BindInt(1, ImageID);
        return st->Step() ? st->ColumnInt64(0) : 0;
    });
}

bool TDatabaseManager::CheckFileChanged(TImageItem& Item)
{
    int64_t size = 0;
    TDateTime created = 0, modified = 0;
    if (!GetFileSizeAndTimes(Item.FileName, size, created, modified))
        return false;
    if (size == Item.Size && std::fabs(modified - Item.Modified) < OneMillisecond)
        return false;
    Item.Size = size;
    Item.Created = created;
    Item.Modified = modified;
    return true;
}

// A TThumbCacheManager is made for each call and stores the row and thumbnail under the item's
// FolderID; its return value is passed through unchanged.
int TDatabaseManager::saveImage(TImageItem& Item)
{
    TThumbCacheManager cache(*this, host_);
    return cache.saveThumbnail(Item, Item.FolderID);
}

bool TDatabaseManager::ensureImageInDB(TImageItem& Item)
{
    // A save of the item may be with the writer: its ImageID comes back first, so the row is
    // not made twice and the user's change lands on the row the writer made.
    if (Item.ImageID == 0)
        AwaitWriter();
    // The folder is resolved before saveImage, which files the item under Item.FolderID.
    if (Item.FolderID == 0)
        (void)Must(host_.EnsureFolderID(Item));
    if (Item.ImageID != 0)
        return true;
    saveImage(Item);
    // Catalogued even when there was no thumbnail to store.
    return Item.ImageID != 0;
}

TResult<int> TDatabaseManager::SaveImage(TImageItem& Item)
{
    return CatalogueGuard(CatalogueWriteFailed(), [&] { return saveImage(Item); });
}

TResult<bool> TDatabaseManager::EnsureImageInDB(TImageItem& Item)
{
    return CatalogueGuard(CatalogueWriteFailed(), [&] { return ensureImageInDB(Item); });
}

// Overwrites every listed column from the item, so a changed Name or FolderID moves the row to
// that name or folder. Callers must have made sure the row exists.
void TDatabaseManager::WriteImageRow(TImageItem& Item)
{
    TSQLiteCachedStatement st = MainDB->Cached(
        "UPDATE Images SET FolderID=?,Filename=?,Size=?,ModifiedDate=?,Rating=?,Color=? WHERE ImageID=?");
    st->BindInt(1, Item.FolderID)
        .BindText(2, U8(Item.Name))
        .BindInt64(3, Item.Size)
        .BindDouble(4, Item.Modified)
        .BindInt(5, Item.Rating)
        .BindInt(6, Item.Color)
        .BindInt(7, Item.ImageID);
    st->Execute();
}

// With Write false, this only makes sure the image is catalogued. If the row cannot be made,
// nothing is written.
TStatus TDatabaseManager::UpdateImage(TImageItem& Item, bool Write)
{
    return CatalogueGuard(CatalogueWriteFailed(), [&] {
        if (!ensureImageInDB(Item))
            return;
        if (Write)
            WriteImageRow(Item);
    });
}

// ---------------------------------------------------------------- categories

TResult<bool> TDatabaseManager::RefreshImageTags(TImageItem& Item)
{
    // An uncatalogued item (ImageID 0) returns false and its Categories are left as they were. Tag
    // IDs the host's dictionary does not know are dropped, so rows of categories missing from
    // memory do not reach the item.
    return CatalogueGuard(CatalogueReadFailed(), [&] {
        CheckOpen();
        if (Item.ImageID == 0)
            return false;
        std::vector<int> ids;
        TSQLiteCachedStatement st = TagsDB->Cached("SELECT TagID FROM TagsTree WHERE ImageID=?");
        st->BindInt(1, Item.ImageID);
        const TCategoryDict& dict = host_.TagByID();
        while (st->Step()) {
            const int id = st->ColumnInt(0);
            if (dict.count(id))
                ids.push_back(id);
        }
        Item.Categories = std::move(ids);
        Item.CategoriesNotLoaded = false;
        return true;
    });
}

TResult<bool> TDatabaseManager::ImageHasCategories(int ImageID)
{
    return CatalogueGuard(CatalogueReadFailed(), [&] {
        CheckOpen();
        TSQLiteCachedStatement st = TagsDB->Cached("SELECT ImageID FROM TagsTree WHERE ImageID=? LIMIT 1");
        st->BindInt(1, ImageID);
        return st->Step();
    });
}

// Returns true only when a row was actually added or removed; an ignored insert or a delete that
// matches nothing reports false.
TResult<bool> TDatabaseManager::SetImageCategory(int ImageID, int TagID, bool Assigned)
{
    return CatalogueGuard(CatalogueWriteFailed(), [&] {
        CheckOpen();
        TSQLiteCachedStatement st = TagsDB->Cached(Assigned ? "INSERT OR IGNORE INTO TagsTree (ImageID, TagID) VALUES (?,?)"
                                                            : "DELETE FROM TagsTree WHERE ImageID=? AND TagID=?");
        st->BindInt(1, ImageID).BindInt(2, TagID);
        st->Execute();
        return TagsDB->Changes() > 0;
    });
}

// Adds the source image's categories to the target and keeps the ones the target already has.
TStatus TDatabaseManager::CopyImageCategories(int FromImageID, int ToImageID)
{
    return CatalogueGuard(CatalogueWriteFailed(), [&] {
        CheckOpen();
        TSQLiteCachedStatement st =
            TagsDB->Cached("INSERT OR IGNORE INTO TagsTree(ImageID, TagID) SELECT ?, TagID FROM TagsTree WHERE ImageID=?");
        st->BindInt(1, ToImageID).BindInt(2, FromImageID);
        st->Execute();
    });
}

// Appends to the caller's containers without clearing them. The dictionary points into the objects
// now owned by List; moving the unique_ptrs keeps those objects at the same addresses. The scratch
// dictionary is thrown away.
TStatus TDatabaseManager::LoadCategories(TCategoryList& List, TCategoryDict& Dictionary)
{
    // Read into copies first: a failure half-way leaves the caller's lists as they were.
    TCategoryList list;
    TCategoryDict unused;
    TStatus read = CatalogueGuard(CatalogueReadFailed(), [&] { loadCategories(list, unused); });
    if (!read)
        return read;
    for (auto& c : list) {
        Dictionary[c->TagID] = c.get();
        List.push_back(std::move(c));
    }
    return {};
}

// Rows come grouped by parent and, within a parent, in Position order. A NULL ParentID becomes -1,
// the value used for top-level categories.
void TDatabaseManager::loadCategories(TCategoryList& List, TCategoryDict& Dictionary)
{
    CheckOpen();
    TSQLiteStatement st =
        TagsDB->Prepare("SELECT TagID, ParentID, Label, Position, Flags FROM Tags ORDER BY ParentID, Position");
    while (st.Step()) {
        auto c = std::make_unique<TCategory>();
        c->TagID = st.ColumnInt(0);
        c->ParentID = st.ColumnIsNull(1) ? -1 : st.ColumnInt(1);
        c->Label = FromU8(st.ColumnText(2));
        c->Position = st.ColumnInt(3);
        c->Flags = int16_t(st.ColumnInt(4));
        Dictionary[c->TagID] = c.get();
        List.push_back(std::move(c));
    }
}

// The uniqueness check and the insert run in one transaction. The suffix is always added to the
// original Label: if "Trips" and "Trips 1" exist, n=1 finds "Trips 1" taken and n=2 gives "Trips
// 2". The in-memory category is added only after the commit.
TResult<int> TDatabaseManager::AddCategory(const QString& Label, int ParentID, int Position)
{
    return CatalogueGuard(CatalogueWriteFailed(), [&] {
        CheckOpen();
        TSQLiteTransaction tr(*TagsDB);
        // A label is made unique among its siblings: "Trips", "Trips 1", "Trips 2"...
        QString label = Label;
        for (int n = 1;; ++n) {
            TSQLiteCachedStatement st = TagsDB->Cached("SELECT 1 FROM Tags WHERE Label=? AND ParentID=? LIMIT 1");
            st->BindText(1, U8(label)).BindInt(2, ParentID);
            if (!st->Step())
                break;
            label = Label + QLatin1Char(' ') + QString::number(n);
        }
        TSQLiteCachedStatement ins =
            TagsDB->Cached("INSERT INTO Tags(Label, ParentID, Position, Flags) VALUES(?, ?, ?, 0)");
        ins->BindText(1, U8(label)).BindInt(2, ParentID).BindInt(3, Position);
        ins->Execute();
        const int tagID = int(TagsDB->LastInsertRowID());
        tr.Commit();
        // A tag ID of 0 means no row was made, and the host's lists are then left untouched.
        if (tagID == 0)
            return 0;
        auto c = std::make_unique<TCategory>();
        c->TagID = tagID;
        c->ParentID = ParentID;
        c->Label = label;
        c->Position = Position;
        c->IsRoot = ParentID == -1;
        host_.TagByID()[tagID] = c.get();
        host_.Tags().push_back(std::move(c));
        return tagID;
    });
}

// A null category, an empty label or an unchanged label does nothing. Sibling labels are not made
// unique here, unlike in AddCategory, and the object's label changes only after the update has
// run.
TStatus TDatabaseManager::RenameCategory(TCategory* Category, const QString& NewLabel)
{
    return CatalogueGuard(CatalogueWriteFailed(), [&] {
        if (!Category || NewLabel.isEmpty() || NewLabel == Category->Label)
            return;
        CheckOpen();
        TSQLiteCachedStatement st = TagsDB->Cached("UPDATE Tags SET Label=? WHERE TagID=?");
        st->BindText(1, U8(NewLabel)).BindInt(2, Category->TagID).Execute();
        Category->Label = NewLabel;
    });
}

// Removes the category from the dictionary before the list erase destroys it. Only the first list
// entry with that TagID is removed.
void TDatabaseManager::DropCategory(int TagID)
{
    host_.TagByID().erase(TagID);
    auto& list = host_.Tags();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if ((*it)->TagID == TagID) {
            list.erase(it);
            return;
        }
    }
}

// Either deletes the whole subtree or moves the direct children to the top level, and removes
// TagsTree links for every deleted category. Category is set to null because DropCategory frees
// the object.
TStatus TDatabaseManager::DeleteCategory(TCategory*& Category, bool WithChildren)
{
    return CatalogueGuard(CatalogueWriteFailed(), [&] {
        if (!Category)
            return;
        CheckOpen();
        const int tagID = Category->TagID;
        std::vector<int> dropped; // categories that leave (the category itself last)
        std::vector<int> orphans; // direct children that move to the top level
        TSQLiteTransaction tr(*TagsDB);
        if (WithChildren) {
            // The whole subtree; UNION stops on a cycle in damaged data.
            TSQLiteStatement st =
                TagsDB->Prepare("WITH RECURSIVE sub(id) AS (SELECT TagID FROM Tags WHERE ParentID=?1 AND TagID<>?1 "
                                "UNION SELECT t.TagID FROM Tags t JOIN sub ON t.ParentID = sub.id) SELECT id FROM sub");
            st.BindInt(1, tagID);
            while (st.Step())
                if (st.ColumnInt(0) != tagID)
                    dropped.push_back(st.ColumnInt(0));
        } else {
            TSQLiteStatement st = TagsDB->Prepare("SELECT TagID FROM Tags WHERE ParentID=? AND TagID<>?");
            st.BindInt(1, tagID).BindInt(2, tagID);
            while (st.Step())
                orphans.push_back(st.ColumnInt(0));
            TSQLiteStatement up = TagsDB->Prepare("UPDATE Tags SET ParentID=-1 WHERE ParentID=? AND TagID<>?");
            // TagID<>? keeps a category that names itself as parent from being moved along with
            // its real children.
            up.BindInt(1, tagID).BindInt(2, tagID).Execute();
        }
        dropped.push_back(tagID);
        for (int id : dropped) {
            TagsDB->Cached("DELETE FROM TagsTree WHERE TagID=?")->BindInt(1, id).Execute();
            TagsDB->Cached("DELETE FROM Tags WHERE TagID=?")->BindInt(1, id).Execute();
        }
        tr.Commit();
        // Memory follows only once the catalogue has changed.
        Category = nullptr;
        // Moved children are updated in memory before the drops, so the lookup still finds them.
        for (int id : orphans) {
            auto it = host_.TagByID().find(id);
            if (it != host_.TagByID().end())
                it->second->ParentID = -1;
        }
        for (int id : dropped)
            DropCategory(id);
        host_.CategoriesChanged();
    });
}

// Writes only the categories whose CurrentFlags differ from Flags, all in one transaction. Flags
// is brought up to CurrentFlags only after Commit has run, so a failed write leaves the
// differences in place for the next call.
TStatus TDatabaseManager::SaveCategoryFlags(TCategoryList& List)
{
    return CatalogueGuard(CatalogueWriteFailed(), [&] {
        CheckOpen();
        TSQLiteTransaction tr(*TagsDB);
        for (auto& c : List) {
            if (c->CurrentFlags != c->Flags)
                TagsDB->Cached("UPDATE Tags SET Flags=? WHERE TagID=?")
                    ->BindInt(1, c->CurrentFlags)
                    .BindInt(2, c->TagID)
                    .Execute();
        }
        tr.Commit();
        for (auto& c : List)
            c->Flags = c->CurrentFlags;
    });
}
