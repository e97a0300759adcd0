// TDatabaseManager: the catalogue "Vireldo.db" (folders, images, image details, categories,
// category assignments) and the thumbnail store "Thumbs.db" (JPEG thumbnails and hashes): the
// schema, opening, the HAMMING_DISTANCE function, the REGEXP extension, folder/image/category
// queries, upkeep after file operations, maintenance, backup and the XnViewMP import.
//
// Rules that hold everywhere: every value goes into SQL as a bound parameter; a change that takes
// several statements runs in one transaction (a failure leaves nothing of it); paths are in
// catalogue form (vdImageItem.h). The public routines report SQLite's errors as a TStatus or
// TResult with SQLite's message as the cause; ESQLiteError stays inside this folder. GUI thread
// only. The core reaches the databases only through these routines (and the other units of this
// folder); it issues no SQL of its own.
#pragma once
#include "SQLite3Wrap.h"
#include "vdCategories.h"
#include "vdError.h"
#include "vdHashIndex.h"

#include <QString>
#include <QStringList>

#include <charconv>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class TImageItem;
class ICatalogueHost;
class TBitmap32;
class TDatabaseWriter;

// The REGEXP extension loaded into the catalogue connection.
inline constexpr const char* DefaultPcreExtensionPath = "/usr/lib/sqlite3/pcre.so";
inline constexpr const char* DefaultPcreEntryPoint = "sqlite3_extension_init";
// Text of the one DBInfo row.
inline constexpr const char* CatalogueVersionText = "Vireldo DB 0.8";

// The number of differing bits of two hashes; 2147483647 when either is 0 (an image without a
// hash is never similar to anything). The function behind HAMMING_DISTANCE.
[[nodiscard]] int HammingDistance(int64_t A, int64_t B);

// FormatSQL: "%d" takes an integer, "%s" a number written in C form (doubles at full precision,
// '.' as decimal separator). Only numbers are accepted, so no text can enter SQL this way; text
// values are bound as parameters. "%%" gives "%".
namespace sqlfmt {
std::string Number(int64_t V);
std::string Number(double V);
void Append(std::string& Out, const char*& Fmt);
template <typename T> void AppendArg(std::string& Out, const char*& Fmt, T V)
{
    static_assert(std::is_arithmetic_v<T>, "FormatSQL accepts numbers only; bind text as a parameter");
    Append(Out, Fmt);
    if (*Fmt == '%' && (Fmt[1] == 'd' || Fmt[1] == 's')) {
        Fmt += 2;
        if constexpr (std::is_floating_point_v<T>)
            Out += Number(double(V));
        else
            Out += Number(int64_t(V));
    }
}
} // namespace sqlfmt
template <typename... Args> [[nodiscard]] std::string FormatSQL(const char* Fmt, Args... Values)
{
    std::string out;
    (sqlfmt::AppendArg(out, Fmt, Values), ...);
    sqlfmt::Append(out, Fmt);
    return out;
}

// One folder of FillFolderList.
struct TFolderListItem {
    int FolderID = 0;
    bool Exists = false; // the folder existed on disk when the list was made
};
using TFolderList = std::vector<std::pair<QString, TFolderListItem>>;

// A batch of writes on both connections in one transaction each: many thumbnail saves, a whole
// upkeep operation, a user's change of many items. Commit makes them durable; leaving the scope
// without Commit undoes them. Nests (an inner batch is a savepoint). Items saved inside a batch that
// is then abandoned keep the ImageIDs they were given; the holder resets them. Never throws: a
// batch that could not begin says so through Begun (then nothing may be written under it), and
// Commit returns the failure with SQLite's message as its cause. The rule both databases keep is
// TCatalogueTransaction's (vdCatalogueTransaction.h).
class TCatalogueBatch {
public:
    explicit TCatalogueBatch(class TDatabaseManager& Db);
    ~TCatalogueBatch();
    TCatalogueBatch(const TCatalogueBatch&) = delete;
    TCatalogueBatch& operator=(const TCatalogueBatch&) = delete;
    // Whether the batch began (the catalogue is open and both transactions started).
    [[nodiscard]] TStatus Begun() const;
    [[nodiscard]] TStatus Commit();

private:
    std::optional<TError> failure_;
    std::unique_ptr<class TCatalogueTransaction> tx_;
};

// What a note of the file-operation journal says was under way.
enum class TFileMoveKind : int {
    Move = 1,   // a move or a rename: the rows follow the file
    Copy = 2,   // a copy that gets rows of its own
    Folder = 3, // a folder moved or renamed (no ImageID): its folders' rows follow it
    // The incoming file of a replace moved (or copied) from Source to the temporary name Target,
    // where it waits until the existing file is in the trash. ImageID may be 0.
    StagedMove = 4,
    StagedCopy = 5,
};

class TDatabaseManager {
public:
    // Host: the core (categories, folder IDs, stored thumbnails, progress).
    explicit TDatabaseManager(ICatalogueHost& Host);
    ~TDatabaseManager();
    TDatabaseManager(const TDatabaseManager&) = delete;
    TDatabaseManager& operator=(const TDatabaseManager&) = delete;

    QString DatabaseFile;    // full path of the catalogue
    QString ThumbsFile;      // full path of the thumbnail store
    QString TagsFile;        // always empty: categories live in the catalogue
    int CurrentFolderID = 0; // folder open in the grid; 0 for none or a query view
    // Progress texts of the import.
    std::function<void(const QString&)> OnProgress;
    // Full path of the REGEXP extension; settable for tests.
    QString PcreExtensionPath = QString::fromLatin1(DefaultPcreExtensionPath);
    // After a failed Open: the file it failed on (ThumbsFile for a damaged thumbnail store),
    // so that the message names that one.
    const QString& FailedFile() const { return failedFile_; }

    // Opens both files, creating a missing one with its schema; loads REGEXP into the catalogue
    // connection (its absence fails the open); registers HAMMING_DISTANCE on the thumbnail
    // connection. On any failure both connections are closed again and the error names SQLite's
    // cause.
    //
    // While open, a file whose folder can be written keeps a write-ahead log beside it
    // ("-wal", "-shm"): a commit appends to the log without waiting for the disk, and a thread of
    // each file's own checkpoints the log into the file. A file that cannot have a log (a
    // read-only folder) keeps its rollback journal and is read as before. Thumbnail rows of
    // images the catalogue does not hold (left by a stop between the two commits of a batch) are
    // taken out.
    [[nodiscard]] TStatus Open();
    [[nodiscard]] bool IsOpen() const { return MainDB && ThumbsDB; }
    // True while a transaction is open on the catalogue connection (a TCatalogueBatch, or one of
    // this folder's own): its changes are not seen yet by the writer's or the row reader's
    // connections.
    [[nodiscard]] bool InTransaction() const;
    // Checkpoints both logs to their end and turns the files back into single files with a
    // rollback journal (while no other program has them open), then closes both connections.
    // The destructor closes too. The writer's queue is written first and its reports handed to
    // the host.
    void Close();

    // The writer of the load's thumbnails (vdDatabaseWriter.h), made by Open while both files keep
    // a write-ahead log; null otherwise (then the load's saves run here, as SaveThumbnail).
    [[nodiscard]] TDatabaseWriter* Writer() const { return writer_.get(); }
    // Waits until everything handed to the writer is committed (or has failed) and hands its
    // reports to the host (ICatalogueHost::ThumbnailsWritten). The routines below that need the
    // load's rows, or could race a batch, call it first: searches, deletes, renames, moves,
    // copies, folder changes, maintenance, the backup, cataloguing an item not catalogued yet,
    // and every outermost TCatalogueBatch (the user's changes). Inside a transaction of these
    // connections it only hands over the reports (the writer could not begin meanwhile).
    void AwaitWriter();
    // Hands the reports the writer has finished so far to the host, without waiting.
    void DeliverWriterReports();

    // Backup copies of both files into Folder through the backup API (temp file, then rename over
    // any older copy). The error, with the system's or SQLite's cause, when Folder is missing, a
    // target is a live database file, or a copy fails; the thumbnail copy is not tried after a
    // failed catalogue copy.
    [[nodiscard]] TStatus CopyDatabasesTo(const QString& Folder);

    // --- Folders
    // FolderID of the folder (catalogue form, trailing "/" needed to match); 0 when none.
    [[nodiscard]] TResult<int> FindFolderID(const QString& Path);
    // FindFolderID, inserting the folder when missing.
    [[nodiscard]] TResult<int> GetOrCreateFolderID(const QString& Path);
    // The folder's path in catalogue form; empty for an ID <= 0 or a missing row.
    [[nodiscard]] TResult<QString> GetFolderPath(int FolderID);
    // The folder's stored sort mode (0 = never set).
    [[nodiscard]] TResult<int> GetFolderSortMode(int FolderID);
    [[nodiscard]] TStatus SetFolderSortMode(int FolderID, int SortMode);

    // --- Images
    // ImageID of a file that exists on disk (exact name); FolderID < 0 looks the folder up.
    [[nodiscard]] TResult<int> GetImageID(const QString& FileName, int FolderID = -1);
    // ImageID of the row for the path, whether or not the file is on disk (one renamed or moved
    // away outside the program); 0 when none.
    [[nodiscard]] TResult<int> FindImageID(const QString& FileName);
    // A new item for a catalogued existing file, or null. The caller owns it.
    [[nodiscard]] TResult<std::unique_ptr<TImageItem>> LoadImageItem(const QString& FileName, bool WithThumb);
    // A new item from the Images row (path built from the row's own folder), or null.
    [[nodiscard]] TResult<std::unique_ptr<TImageItem>> LoadImageItemByID(int ImageID, bool WithThumb);
    // Every Images row of a folder with its details and whether it has categories, in one query
    // (FileName = FolderPath + name; NeedsThumb set). The caller owns the items.
    [[nodiscard]] TResult<std::vector<std::unique_ptr<TImageItem>>> LoadFolderItems(int FolderID,
                                                                                    const QString& FolderPath);
    // One page of LoadFolderItems in file-name order (byte order): at most Limit rows whose name
    // sorts after After ("" for the first page). No read stays open between two pages.
    [[nodiscard]] TResult<std::vector<std::unique_ptr<TImageItem>>>
    LoadFolderItemsPage(int FolderID, const QString& FolderPath, const QString& After, int Limit);
    // Reads the stored thumbnail and hash of the item; True when a non-empty thumbnail was
    // decoded. A damaged blob counts as none and leaves the item as it was.
    [[nodiscard]] TResult<bool> ReadStoredThumbnail(TImageItem& Item);
    // The hash kept with the image's stored thumbnail; 0 when none is kept.
    [[nodiscard]] TResult<int64_t> StoredHash(int ImageID);
    // True (and the item updated) when the file's size or modification time differ from the item's.
    bool CheckFileChanged(TImageItem& Item);
    // Catalogues the item with its thumbnail (TThumbCacheManager.SaveThumbnail); its ImageID.
    [[nodiscard]] TResult<int> SaveImage(TImageItem& Item);
    // True when the item is catalogued, cataloguing it when needed (a thumbnail is not needed).
    [[nodiscard]] TResult<bool> EnsureImageInDB(TImageItem& Item);
    // EnsureImageInDB, then with Write the item's Images row is written. An item that could not
    // be catalogued is left with ImageID 0.
    [[nodiscard]] TStatus UpdateImage(TImageItem& Item, bool Write);

    // --- Categories
    // Reads the item's category IDs; False when the item is not catalogued.
    [[nodiscard]] TResult<bool> RefreshImageTags(TImageItem& Item);
    // True when the image carries at least one category.
    [[nodiscard]] TResult<bool> ImageHasCategories(int ImageID);
    // Assigns (Assigned) or removes one category of a catalogued image; True when a row changed
    // (False for one already assigned, or not assigned, as asked).
    [[nodiscard]] TResult<bool> SetImageCategory(int ImageID, int TagID, bool Assigned);
    // Gives ToImageID every category FromImageID carries (those it has already stay once).
    [[nodiscard]] TStatus CopyImageCategories(int FromImageID, int ToImageID);
    // Appends every Tags row (ORDER BY ParentID, Position) to List and Dictionary.
    // On failure List and Dictionary are as they were.
    [[nodiscard]] TStatus LoadCategories(TCategoryList& List, TCategoryDict& Dictionary);
    // A new category (label made unique among its siblings with " 1", " 2"...); its TagID or 0.
    [[nodiscard]] TResult<int> AddCategory(const QString& Label, int ParentID, int Position);
    [[nodiscard]] TStatus RenameCategory(TCategory* Category, const QString& NewLabel);
    // Deletes the category; with WithChildren its whole subtree, else its direct children move to
    // the top level. One transaction; Category is dropped from the host's list and set to null.
    [[nodiscard]] TStatus DeleteCategory(TCategory*& Category, bool WithChildren);
    // Writes CurrentFlags of every category whose flags changed (shut-down).
    [[nodiscard]] TStatus SaveCategoryFlags(TCategoryList& List);

    // --- Upkeep
    // Appends every catalogued folder to Strings.
    [[nodiscard]] TStatus FillFolderList(TFolderList& Strings);
    // Gives the folder a new path, unless that path is a catalogued folder already.
    [[nodiscard]] TStatus UpdateFolderPath(int FolderID, const QString& Path);
    // Relocates every folder whose path starts with OldPrefix under NewPrefix, in one transaction.
    // Refuses (an error, nothing changed) when a target path is already a catalogued folder that
    // is not itself moving.
    [[nodiscard]] TStatus RenameFolders(const QString& OldPrefix, const QString& NewPrefix);
    // Deletes the folder's row and the rows of its images in both databases, in one transaction.
    [[nodiscard]] TStatus DeleteFolder(int FolderID);
    // Items (without thumbnails) for the catalogued images of the given folders whose files are
    // gone; folders that do not exist or are not catalogued are passed over. The caller owns them.
    [[nodiscard]] TResult<std::vector<std::unique_ptr<TImageItem>>> FindOrphanedImages(const QStringList& FolderPaths);
    // Rebuilds both files (VACUUM).
    [[nodiscard]] TStatus Compact();
    // Deletes the image's rows in both databases (details, categories, thumbnail), in one
    // transaction; an item not catalogued is passed over.
    [[nodiscard]] TStatus DeleteImage(TImageItem* Item);
    [[nodiscard]] TStatus DeleteImageByID(int ImageID);
    // DeleteImageByID for each, in one transaction.
    [[nodiscard]] TStatus DeleteImagesByID(const std::vector<int>& ImageIDs);
    // Copies the item's records (image, details, categories, thumbnail rows) to Dest (a folder
    // ending in "/" or a full path); the new ImageID, or -1.
    // Copy, move and rename drop a stale row already naming the target first, in the same
    // transaction: a file operation never replaces a file, so such a row names a file that is gone.
    // On failure nothing changed, the item neither.
    [[nodiscard]] TResult<int> CopyImageRecord(TImageItem& Item, const QString& Dest);
    [[nodiscard]] TStatus MoveImageRecord(TImageItem& Item, const QString& NewPath);
    [[nodiscard]] TStatus RenameImageRecord(TImageItem& Item, const QString& NewName);

    // --- File-operation journal (vdDatabase.Journal.cpp). A move, rename or copy of a catalogued
    // file writes a note (committed at once) before the disk changes, and strikes it off with
    // EndFileMove inside the transaction that updates the rows. Open finishes what notes are left
    // (FinishFileMoves): a file found at its target takes its rows there (a copy gets its own); a
    // move whose complete copy is at the target while the source is still there (stopped between
    // the copy to another file system and the removal of the source) is finished: rows to the
    // target, the source removed; otherwise the rows stay with the source. A staged replace's
    // file goes back to its source (or, when that name is taken, on to the target the replace
    // cleared). The program's left-over temp files in the folders the notes name are removed (a
    // note whose target stays empty is kept while a temp file beside it is still held).
    // Source and Target are full paths; Target must not exist when the note is written.
    [[nodiscard]] TResult<int> BeginFileMove(TFileMoveKind Kind, int ImageID, const QString& Source,
                                             const QString& Target);
    [[nodiscard]] TStatus EndFileMove(int MoveID);
    // Acts on the notes left by operations that never ended (Open does); the number of files
    // whose rows followed them.
    [[nodiscard]] TResult<int> FinishFileMoves();

    // --- Import from an XnViewMP catalogue, in one transaction: a failure (SQLite's message as
    // its cause) leaves the catalogue as it was.
    // A file whose size differs between the two catalogues is left as it is here and its path
    // added to Skipped (and reported as progress). A category the tree could never show (its own
    // parent, a parent that does not exist, a cycle of parents) is made a top-level category and
    // a line about it added to CategoryNotes (and reported as progress). OnProgress runs inside
    // the import's transaction: it must not let pending events run.
    [[nodiscard]] TStatus ImportDatabase(const QString& FileName, bool ExistingFoldersOnly, bool PreferOther,
                                         bool ImportRatings, bool ImportColors, bool ImportCategories,
                                         QStringList* Skipped = nullptr, QStringList* CategoryNotes = nullptr);

    ICatalogueHost& Host() { return host_; }

private:
    // The connections and their query helpers throw ESQLiteError, so they stay inside this folder:
    // the manager's own units and the friends below. Tests reach them through
    // TCatalogueTestAccess (tests/support) to check what was stored.
    friend class TThumbCacheManager;
    friend class TCatalogueTransaction;
    friend class TQueryView;
    friend class TCatalogueSearchRows; // the organiser's searches (vdCatalogueSearch.cpp)
    friend class TCatalogueTestAccess;
    std::unique_ptr<TSQLiteDatabase> MainDB;
    std::unique_ptr<TSQLiteDatabase> ThumbsDB;
    TSQLiteDatabase* TagsDB = nullptr; // the same connection as MainDB
    // The stored hashes in memory for find similar (read again after any change to the store).
    THashIndex HashIndex;

    // Prepares Sql on Db, binds Args from parameter 1, steps once; True when a row came. The
    // statement stays open for reading the columns.
    template <typename... Args>
    static bool Query(TSQLiteDatabase& Db, std::string_view Sql, TSQLiteStatement& Statement, const Args&... Values)
    {
        Statement = Db.Prepare(Sql);
        Statement.BindAll(Values...);
        return Statement.Step();
    }
    template <typename... Args>
    static bool QueryExists(TSQLiteDatabase& Db, std::string_view Sql, const Args&... Values)
    {
        TSQLiteStatement st;
        return Query(Db, Sql, st, Values...);
    }

    void DoProgress(const QString& Text);
    void DropRowsAboveTheCatalogue();
    void EnsureFileMovesTable();
    void CheckOpen() const;
    void DropCategory(int TagID);
    void WriteImageRow(TImageItem& Item);
    // The throwing forms of the routines above that others of this folder build on.
    friend class TThumbCacheManager;
    void open();
    int findFolderID(const QString& Path);
    int getOrCreateFolderID(const QString& Path);
    QString getFolderPath(int FolderID);
    void fillFolderList(TFolderList& Strings);
    void importDatabase(const QString& FileName, bool ExistingFoldersOnly, bool PreferOther, bool ImportRatings,
                        bool ImportColors, bool ImportCategories, QStringList* Skipped, QStringList* CategoryNotes);
    std::unique_ptr<TImageItem> loadImageItem(const QString& FileName, bool WithThumb);
    std::unique_ptr<TImageItem> loadImageItemByID(int ImageID, bool WithThumb);
    bool readStoredThumbnail(TImageItem& Item);
    void deleteImageByID(int ImageID);
    TStatus renameFolders(const QString& OldPrefix, const QString& NewPrefix);
    int copyImageRecord(TImageItem& Item, const QString& Dest);
    void moveImageRecord(TImageItem& Item, const QString& NewPath);
    void renameImageRecord(TImageItem& Item, const QString& NewName);
    void endFileMove(int MoveID);
    int finishFileMoves();
    // Settles a replace's staged moved file: back to Source (AtSource: something is there now),
    // or on to its name in the stage's folder when another file took Source. Where the file is
    // now; empty when it stays staged.
    QString unstage(const QString& Source, const QString& Stage, bool AtSource);
    int saveImage(TImageItem& Item);
    bool ensureImageInDB(TImageItem& Item);
    void loadCategories(TCategoryList& List, TCategoryDict& Dictionary);
    // Deletes the rows of the image named Name in the folder unless it is KeepImageID.
    void DropStaleImageRow(int FolderID, const QString& Name, int KeepImageID);

    ICatalogueHost& host_;
    std::unique_ptr<TDatabaseWriter> writer_;
    QString failedFile_;
};
