// TCatalogueCommands: what the windows ask of the catalogue and the thumbnail store as a whole: a
// backup copy of both files, an import from an XnViewMP catalogue, every thumbnail of the view
// stored, the catalogued item of a file outside the view. The windows call these instead of the
// databases' own routines. Each command returns its failure with the cause as its detector found
// it (SQLite's message, the system's reason); no exception leaves it. A cheap value over the
// core's open catalogue; GUI thread only.
#pragma once
#include "vdError.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TDatabaseManager;
class TImageItem;
class TThumbCacheManager;
class TVireldo;

// What an import takes from the other catalogue.
struct TImportOptions {
    bool ExistingFoldersOnly = false; // only folders this catalogue holds already
    bool PreferOther = false;         // the other catalogue's value wins a conflict
    bool Ratings = true;
    bool Colors = true;
    bool Categories = true; // replaces this catalogue's categories
};

// What a finished import has to tell beyond its success.
struct TImportNotes {
    // Files left as they are: their size differs between the two catalogues.
    QStringList Skipped;
    // Categories the other tree could never show, made top-level, one line each.
    QStringList CategoryNotes;
};

class TCatalogueCommands {
public:
    // One progress text of a long command. It runs inside the command's transaction: it must not
    // let pending events run.
    using TProgress = std::function<void(const QString&)>;

    // Over the core's catalogue and thumbnail store (none before Init succeeded).
    explicit TCatalogueCommands(TVireldo& Core);
    // Over a catalogue alone (not owned; null is none); the thumbnail store's command fails.
    explicit TCatalogueCommands(TDatabaseManager* Db, TThumbCacheManager* ThumbCache = nullptr)
        : db_(Db), thumbCache_(ThumbCache)
    {
    }

    // A catalogue is open.
    [[nodiscard]] bool Available() const;

    // Copies both database files into Folder, made first with the parents it lacks; an older
    // copy there is replaced only by a complete one.
    [[nodiscard]] TStatus BackUpInto(const QString& Folder);

    // Imports ratings, colour labels and categories from the XnViewMP catalogue FileName in one
    // transaction: a failure leaves this catalogue as it was. Progress (may be empty) hears each
    // step; it is detached again before the command returns.
    [[nodiscard]] TResult<TImportNotes> ImportDatabase(const QString& FileName, const TImportOptions& Options,
                                                       const TProgress& Progress);

    // Stores the thumbnail of every item of the view not stored yet (every item with All), with
    // the core's progress window; a failure keeps what was committed before it.
    [[nodiscard]] TStatus SaveAllThumbnails(bool All);

    // A new item (the caller owns it) for the catalogued file Path (catalogue form); null when
    // no catalogue is open or the file has no row.
    [[nodiscard]] TResult<std::unique_ptr<TImageItem>> LoadImageItem(const QString& Path);

private:
    TDatabaseManager* db_;
    TThumbCacheManager* thumbCache_;
};
