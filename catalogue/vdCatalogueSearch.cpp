// The organiser's catalogue searches and category upkeep.
#include "vdCatalogueSearch.h"

#include "vdCatalogueConnection.h"
#include "vdCatalogueGuard.h"

#include "vdCatalogueHost.h"
#include "vdDatabase.h"
#include "vdImageItem.h"

#include <unordered_map>
#include <unordered_set>

namespace {

// Text crosses to and from the database as UTF-8. FromU8 takes the string's size rather than
// stopping at a null byte.
std::string U8(const QString& S) { return S.toUtf8().toStdString(); }
QString FromU8(const std::string& S) { return QString::fromUtf8(S.data(), qsizetype(S.size())); }

// "[1,2,3]": a list of numbers handed to json_each as one bound text.
std::string JsonIDs(const std::vector<int>& IDs)
{
    // The list is bound as a single text parameter, so a query needs one placeholder for any
    // number of IDs. For example {4, 17} gives "[4,17]", and an empty vector gives "[]".
    std::string out = "[";
    for (size_t i = 0; i < IDs.size(); ++i) {
        if (i > 0)
            out += ',';
        out += std::to_string(IDs[i]);
    }
    return out + ']';
}

// Steps the statement until it has no more rows and keeps column 0 of each row, in the order the
// statement returns them.
std::vector<int> CollectIDs(TSQLiteStatement& St)
{
    std::vector<int> ids;
    while (St.Step())
        ids.push_back(St.ColumnInt(0));
    return ids;
}

} // namespace

// The searches run on the manager's connections, which it keeps from the layers above.
class TCatalogueSearchRows {
public:
    // These accessors are the only way this file reaches the manager's connections and hash index.
    static TSQLiteDatabase& Main(TDatabaseManager& Db) { return *Db.MainDB; }
    static TSQLiteDatabase& Thumbs(TDatabaseManager& Db) { return *Db.ThumbsDB; }
    static TSQLiteDatabase& Tags(TDatabaseManager& Db) { return *Db.TagsDB; }
    static THashIndex& Hashes(TDatabaseManager& Db) { return Db.HashIndex; }
    template <typename... Args>
    static bool Exists(TSQLiteDatabase& Connection, std::string_view Sql, const Args&... Values)
    {
        return TDatabaseManager::QueryExists(Connection, Sql, Values...);
    }
};

namespace {
// Shorthands so the routines below read as MainDB(Db) and so on rather than going through the
// class each time.
TSQLiteDatabase& MainDB(TDatabaseManager& Db) { return TCatalogueSearchRows::Main(Db); }
TSQLiteDatabase& ThumbsDB(TDatabaseManager& Db) { return TCatalogueSearchRows::Thumbs(Db); }
TSQLiteDatabase& TagsDB(TDatabaseManager& Db) { return TCatalogueSearchRows::Tags(Db); }
} // namespace

// A closed database throws before the argument checks, so even Hash 0 fails then. Waiting for the
// writer first means rows it still holds are searched too. A failure from the hash index is
// rethrown by Must as ECatalogueFailure, and CatalogueGuard returns it unchanged.
static std::vector<int> FindSimilarHashesImpl(TDatabaseManager& Db, int64_t Hash, int Tolerance)
{
    if (!Db.IsOpen())
        throw ESQLiteError("database is not connected.");
    Db.AwaitWriter(); // the searched rows include the load's
    if (Hash == 0 || Tolerance <= 0)
        return {};
    // The rows of "SELECT DISTINCT ImageID FROM DatasExtra WHERE HAMMING_DISTANCE(Hash, ?1) < ?2",
    // from the hashes held in memory.
    return Must(TCatalogueSearchRows::Hashes(Db).FindSimilar(ThumbsDB(Db), Hash, Tolerance));
}

// Builds a GLOB pattern that finds Stem anywhere in a file name. Each separator (space,
// underscore, dash, dot) becomes '?', so "my photo" also matches "my_photo". GLOB's own '*', '?'
// and '[' are put in brackets so they match literally. For example "a-b*" becomes "*a?b[*]*".
QString StemGlobPattern(const QString& Stem)
{
    QString out = QStringLiteral("*");
    out.reserve(Stem.size() + 8);
    for (const QChar ch : Stem) {
        if (ch == u' ' || ch == u'_' || ch == u'-' || ch == u'.')
            out += u'?';
        else if (ch == u'*' || ch == u'?' || ch == u'[')
            out += u'[' + QString(ch) + u']';
        else
            out += ch;
    }
    return out + u'*';
}

static std::vector<int> FindNameStemImpl(TDatabaseManager& Db, const QString& Stem)
{
    if (!Db.IsOpen())
        throw ESQLiteError("database is not connected.");
    Db.AwaitWriter(); // the searched rows include the load's
    // An empty stem would give "**", which matches every image, so it returns nothing instead.
    if (Stem.isEmpty())
        return {};
    // Joining Folders keeps only images whose folder is catalogued. DISTINCT returns each ImageID
    // once.
    TSQLiteStatement st = MainDB(Db).Prepare(
        "SELECT DISTINCT Images.ImageID FROM Folders JOIN Images USING (FolderID) WHERE Images.Filename GLOB ?1");
    st.BindText(1, U8(StemGlobPattern(Stem)));
    return CollectIDs(st);
}

// ByID orders by ImageID. Otherwise it orders by ModifiedDate and leaves out rows whose date is 0
// or less. Oldest chooses ascending order. An Amount of zero or less returns an empty list without
// querying.
static std::vector<int> FindNewestImagesImpl(TDatabaseManager& Db, bool ByID, bool Oldest, int Amount)
{
    if (!Db.IsOpen())
        throw ESQLiteError("database is not connected.");
    Db.AwaitWriter(); // the searched rows include the load's
    if (Amount <= 0)
        return {};
    const char* sql =
        ByID ? (Oldest ? "SELECT ImageID FROM Images ORDER BY ImageID ASC LIMIT ?1"
                       : "SELECT ImageID FROM Images ORDER BY ImageID DESC LIMIT ?1")
             : (Oldest ? "SELECT ImageID FROM Images WHERE ModifiedDate > 0 ORDER BY ModifiedDate ASC LIMIT ?1"
                       : "SELECT ImageID FROM Images WHERE ModifiedDate > 0 ORDER BY ModifiedDate DESC LIMIT ?1");
    TSQLiteStatement st = MainDB(Db).Prepare(sql);
    st.BindInt(1, Amount);
    return CollectIDs(st);
}

static bool UpdateStoredHashImpl(TDatabaseManager& Db, int ImageID, int64_t Hash)
{
    if (!Db.IsOpen())
        throw ESQLiteError("database is not connected.");
    Db.AwaitWriter(); // the searched rows include the load's
    TSQLiteCachedStatement st = ThumbsDB(Db).Cached("UPDATE DatasExtra SET Hash=? WHERE ImageID=?");
    st->BindInt64(1, Hash).BindInt(2, ImageID);
    st->Execute();
    // Changes() counts what the UPDATE just did on this connection, so the result is false when
    // DatasExtra has no row for ImageID.
    return ThumbsDB(Db).Changes() > 0;
}

// Reads the items on the main connection and their hashes on the thumbnails connection, both
// filtered by the same JSON list. The result follows the order of IDs. IDs the catalogue lacks are
// dropped, and an item with no DatasExtra row keeps the Hash that ImageRowItem gave it.
static std::vector<std::unique_ptr<TImageItem>> LoadImageItemsImpl(TDatabaseManager& Db, const std::vector<int>& IDs)
{
    if (!Db.IsOpen())
        throw ESQLiteError("database is not connected.");
    std::vector<std::unique_ptr<TImageItem>> items;
    if (IDs.empty())
        return items;
    const std::string json = JsonIDs(IDs);

    std::unordered_map<int, std::unique_ptr<TImageItem>> byID;
    byID.reserve(IDs.size());
    std::unordered_map<int, QString> folders;
    {
        TSQLiteStatement st =
            MainDB(Db).Prepare("SELECT i.ImageID, i.FolderID, i.Filename, i.Size, i.ModifiedDate, i.Rating, i.Color, "
                               "n.Width, n.Height, n.Format, n.Flags, "
                               "EXISTS (SELECT 1 FROM TagsTree t WHERE t.ImageID = i.ImageID), f.Pathname "
                               "FROM Images i JOIN Folders f ON f.FolderID = i.FolderID "
                               "LEFT JOIN ImagesInfo n ON n.ImageID = i.ImageID "
                               "WHERE i.ImageID IN (SELECT value FROM json_each(?1))");
        st.BindText(1, json);
        while (st.Step()) {
            // The folder is passed empty because each row brings its own folder path in column 12.
            // FileName is completed below.
            std::unique_ptr<TImageItem> item = ImageRowItem(st, QString());
            auto folder = folders.find(item->FolderID);
            // Each folder's path is read and given a trailing '/' only once. For example Pathname
            // "/pics" with Name "a.jpg" gives "/pics/a.jpg".
            if (folder == folders.end()) {
                QString path = FromU8(st.ColumnText(12));
                if (!path.isEmpty() && !path.endsWith(u'/'))
                    path += u'/';
                folder = folders.emplace(item->FolderID, path).first;
            }
            item->FileName = folder->second + item->Name;
            byID.emplace(item->ImageID, std::move(item));
        }
    }
    {
        TSQLiteStatement st = ThumbsDB(Db).Prepare(
            "SELECT ImageID, Hash FROM DatasExtra WHERE ImageID IN (SELECT value FROM json_each(?1))");
        st.BindText(1, json);
        while (st.Step()) {
            auto it = byID.find(st.ColumnInt(0));
            if (it != byID.end())
                it->second->Hash = st.ColumnInt64(1);
        }
    }
    items.reserve(byID.size());
    // For a duplicated ID, the first occurrence moves the item out of the map. Later occurrences
    // find a null pointer and are skipped, so each item appears once.
    for (int id : IDs) {
        auto it = byID.find(id);
        if (it != byID.end() && it->second)
            items.push_back(std::move(it->second));
    }
    return items;
}

static void CountCategoryUsageImpl(TDatabaseManager& Db)
{
    if (!Db.IsOpen())
        throw ESQLiteError("database is not connected.");
    Db.AwaitWriter(); // the searched rows include the load's
    TCategoryDict& dict = Db.Host().TagByID();
    // Every count is zeroed first, so a category with no TagsTree rows ends at 0 rather than
    // keeping an old count.
    for (auto& c : Db.Host().Tags())
        c->UsageCount = 0;
    TSQLiteStatement st = TagsDB(Db).Prepare("SELECT TagID, COUNT(*) FROM TagsTree GROUP BY TagID");
    while (st.Step()) {
        auto it = dict.find(st.ColumnInt(0));
        // TagsTree rows for TagIDs missing from the dictionary are ignored.
        if (it == dict.end())
            continue;
        const int64_t n = st.ColumnInt64(1);
        // UsageCount is 16-bit, so a count is clamped before the cast; 70000 uses become 65535.
        it->second->UsageCount = uint16_t(std::min<int64_t>(n, 65535));
    }
}

static bool CategoryHasChildrenImpl(TDatabaseManager& Db, int TagID)
{
    // The TagID<>? test keeps a row whose ParentID is its own TagID from counting as its own
    // child.
    return TCatalogueSearchRows::Exists(TagsDB(Db), "SELECT TagID FROM Tags WHERE ParentID=? AND TagID<>? LIMIT 1",
                                        TagID, TagID);
}

static int SaveCategoryPlacesImpl(TDatabaseManager& Db, const std::vector<TCategoryPlace>& Places)
{
    if (!Db.IsOpen())
        throw ESQLiteError("database is not connected.");
    TCategoryDict& dict = Db.Host().TagByID();
    std::vector<TCategoryPlace> changed;
    // Only places that differ from the in-memory category are written. Unknown TagIDs are skipped,
    // and if a TagID appears twice, the later entry wins.
    for (const TCategoryPlace& p : Places) {
        auto it = dict.find(p.TagID);
        if (it == dict.end())
            continue;
        if (it->second->ParentID != p.ParentID || it->second->Position != p.Position)
            changed.push_back(p);
    }
    if (changed.empty())
        return 0;
    TSQLiteTransaction tr(TagsDB(Db));
    for (const TCategoryPlace& p : changed) {
        TSQLiteCachedStatement st = TagsDB(Db).Cached("UPDATE Tags SET ParentID=?, Position=? WHERE TagID=?");
        st->BindInt(1, p.ParentID).BindInt(2, p.Position).BindInt(3, p.TagID);
        st->Execute();
    }
    tr.Commit();
    // Memory is updated only after the commit. If a statement throws, the transaction is undone
    // and the categories in memory still match the file.
    for (const TCategoryPlace& p : changed) {
        TCategory* c = dict.at(p.TagID);
        c->ParentID = p.ParentID;
        c->Position = p.Position;
    }
    return int(changed.size());
}

static void ClearImageCategoriesImpl(TDatabaseManager& Db, const std::vector<int>& ImageIDs)
{
    if (!Db.IsOpen())
        throw ESQLiteError("database is not connected.");
    Db.AwaitWriter(); // the searched rows include the load's
    // All deletions happen in one transaction, so either every listed image loses its categories
    // or none does. ImageID 0 is skipped.
    TSQLiteTransaction tr(TagsDB(Db));
    for (int id : ImageIDs) {
        if (id == 0)
            continue;
        TagsDB(Db).Cached("DELETE FROM TagsTree WHERE ImageID=?")->BindInt(1, id).Execute();
    }
    tr.Commit();
}

// The public routines: the database's exceptions end here.

TResult<std::vector<int>> FindSimilarHashes(TDatabaseManager& Db, int64_t Hash, int Tolerance)
{
    // Each public routine wraps its Impl in CatalogueGuard. Reads report CatalogueReadFailed and
    // changes report CatalogueWriteFailed, with SQLite's message as the cause.
    return CatalogueGuard(CatalogueReadFailed(), [&] { return FindSimilarHashesImpl(Db, Hash, Tolerance); });
}

TResult<std::vector<int>> FindNameStem(TDatabaseManager& Db, const QString& Stem)
{
    return CatalogueGuard(CatalogueReadFailed(), [&] { return FindNameStemImpl(Db, Stem); });
}

TResult<std::vector<int>> FindNewestImages(TDatabaseManager& Db, bool ByID, bool Oldest, int Amount)
{
    return CatalogueGuard(CatalogueReadFailed(), [&] { return FindNewestImagesImpl(Db, ByID, Oldest, Amount); });
}

TResult<bool> UpdateStoredHash(TDatabaseManager& Db, int ImageID, int64_t Hash)
{
    return CatalogueGuard(CatalogueWriteFailed(), [&] { return UpdateStoredHashImpl(Db, ImageID, Hash); });
}

TResult<std::vector<std::unique_ptr<TImageItem>>> LoadImageItems(TDatabaseManager& Db, const std::vector<int>& IDs)
{
    return CatalogueGuard(CatalogueReadFailed(), [&] { return LoadImageItemsImpl(Db, IDs); });
}

TStatus CountCategoryUsage(TDatabaseManager& Db)
{
    // Because the Impl returns void, CatalogueGuard gives a TStatus here instead of a TResult.
    return CatalogueGuard(CatalogueReadFailed(), [&] { CountCategoryUsageImpl(Db); });
}

TResult<bool> CategoryHasChildren(TDatabaseManager& Db, int TagID)
{
    // This routine only reads, so it uses the read-failure message.
    return CatalogueGuard(CatalogueReadFailed(), [&] { return CategoryHasChildrenImpl(Db, TagID); });
}

TResult<int> SaveCategoryPlaces(TDatabaseManager& Db, const std::vector<TCategoryPlace>& Places)
{
    return CatalogueGuard(CatalogueWriteFailed(), [&] { return SaveCategoryPlacesImpl(Db, Places); });
}

TStatus ClearImageCategories(TDatabaseManager& Db, const std::vector<int>& ImageIDs)
{
    // Because the Impl returns void, the guard's result is a TStatus carrying only success or the
    // error.
    return CatalogueGuard(CatalogueWriteFailed(), [&] { ClearImageCategoriesImpl(Db, ImageIDs); });
}
