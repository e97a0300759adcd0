// This folder's own work on a connection it holds (the manager's, the writer's, a row reader's):
// setting the connection up for the write-ahead log and reading image rows into items. The calls
// throw ESQLiteError as the storage layer does, so only this folder's sources include this header;
// the layers above go through TDatabaseManager's routines.
#pragma once
#include <QString>

#include <memory>
#include <vector>

class TImageItem;
class TSQLiteDatabase;
class TSQLiteStatement;

// Which file a connection reaches.
enum class TDatabaseFile { Catalogue, Thumbs };
// Puts the connection's file into WAL mode with commits that do not sync and gives the
// connection a checkpointer, as Open does; False when the file keeps its rollback journal.
[[nodiscard]] bool StartWriteAheadLog(TSQLiteDatabase& Db, TDatabaseFile File);

// An item from a row whose first columns are ImageID, FolderID, Filename, Size, ModifiedDate,
// Rating, Color, then ImagesInfo's Width, Height, Format, Flags (null when absent) and whether it
// has categories; its file is Folder + the name. It still needs its thumbnail.
[[nodiscard]] std::unique_ptr<TImageItem> ImageRowItem(TSQLiteStatement& St, const QString& Folder);
// Up to Limit of the folder's rows (as ImageRowItem makes them) whose name comes after After (and,
// when UpTo is not empty, not after UpTo), in file-name order (byte order), read through the
// connection Db to the catalogue; Folder is the folder's catalogue path. Any thread that owns Db.
[[nodiscard]] std::vector<std::unique_ptr<TImageItem>> ReadFolderItemsPage(TSQLiteDatabase& Db, int FolderID,
                                                                          const QString& Folder,
                                                                          const QString& After, int Limit,
                                                                          const QString& UpTo = QString());
