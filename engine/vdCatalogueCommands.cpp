/*
 * Gives the windows catalogue-wide commands over a catalogue and a thumbnail store, both held as
 * non-owning pointers. Each command first checks that a catalogue is open and returns its failure
 * as a TStatus or TResult error. ImportDatabase routes the catalogue's progress texts to the
 * caller's handler only for its own duration. A scoped listener does this and puts the previous
 * handler back afterwards.
 */
#include "vdCatalogueCommands.h"

#include "FileOperations.h"
#include "vdDatabase.h"
#include "vdImageItem.h"
#include "vdThumbCache.h"
#include "vdVireldo.h"

#include <utility>

namespace {

TError NoCatalogue() { return TError{QStringLiteral("No catalogue is open."), {}, {}}; }

// The catalogue's progress texts go to one listener while it lives, and to the one before it
// afterwards, also when the import fails half-way.
class TProgressListener {
public:
    // std::exchange installs Progress and hands back the handler that was set before, in one step.
    TProgressListener(TDatabaseManager& Db, const TCatalogueCommands::TProgress& Progress)
        : db_(Db), before_(std::exchange(Db.OnProgress, Progress))
    {
    }
    // Restores the earlier handler on every exit from the scope, including the early error return
    // of an import.
    ~TProgressListener() { db_.OnProgress = std::move(before_); }
    TProgressListener(const TProgressListener&) = delete;
    TProgressListener& operator=(const TProgressListener&) = delete;

private:
    TDatabaseManager& db_;
    TCatalogueCommands::TProgress before_;
};

} // namespace

// The pointers come from the core's owners and may be null; Available treats a null catalogue as
// none open.
TCatalogueCommands::TCatalogueCommands(TVireldo& Core) : db_(Core.Db.get()), thumbCache_(Core.ThumbCache.get()) {}

bool TCatalogueCommands::Available() const { return db_ && db_->IsOpen(); }

TStatus TCatalogueCommands::BackUpInto(const QString& Folder)
{
    if (!Available())
        return NoCatalogue();
    // The folder and its missing parents are made first; on failure, the system's text is kept as
    // the cause.
    if (const TStatus made = MakeFolders(Folder); !made)
        return TError{QStringLiteral("The folder %1 could not be created.").arg(Folder), made.Error().FullText(), {}};
    return db_->CopyDatabasesTo(Folder);
}

TResult<TImportNotes> TCatalogueCommands::ImportDatabase(const QString& FileName, const TImportOptions& Options,
                                                         const TProgress& Progress)
{
    if (!Available())
        return NoCatalogue();
    const TProgressListener listener(*db_, Progress);
    TImportNotes notes;
    // Skipped and CategoryNotes are filled through out-pointers, and the notes are returned only
    // when the import succeeded.
    const TStatus done =
        db_->ImportDatabase(FileName, Options.ExistingFoldersOnly, Options.PreferOther, Options.Ratings,
                            Options.Colors, Options.Categories, &notes.Skipped, &notes.CategoryNotes);
    if (!done)
        return done.Error();
    return notes;
}

TStatus TCatalogueCommands::SaveAllThumbnails(bool All)
{
    // A missing thumbnail store reports the same error as a closed catalogue.
    if (!Available() || !thumbCache_)
        return NoCatalogue();
    return thumbCache_->SaveAllThumbnails(All);
}

TResult<std::unique_ptr<TImageItem>> TCatalogueCommands::LoadImageItem(const QString& Path)
{
    // A closed catalogue is not an error here: an empty pointer comes back as a success.
    if (!Available())
        return std::unique_ptr<TImageItem>();
    return db_->LoadImageItem(Path, false);
}
