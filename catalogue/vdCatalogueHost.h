// ICatalogueHost: what the catalogue needs of the core (the category list and its dictionary,
// folder IDs for items, the list of all items, the progress window, pending events). The core implements it; tests implement it with a small in-memory version.
// Every call comes on the GUI thread, except WriterReportReady.
#pragma once
#include "vdCategories.h"
#include "vdError.h"

#include <QString>

#include <memory>
#include <vector>

class TImageItem;
struct TWriterReport;

class ICatalogueHost {
public:
    virtual ~ICatalogueHost() = default;

    // The owning category list and the dictionary by TagID (TVireldo.Tags, TVireldo.TagByID).
    virtual TCategoryList& Tags() = 0;
    virtual TCategoryDict& TagByID() = 0;
    // Categories were dropped or replaced (a deletion, an import): items must read their
    // category lists again before they show them.
    virtual void CategoriesChanged() = 0;

    // Gives an item without a folder its FolderID (cataloguing the folder); the ID, 0 for none.
    virtual TResult<int> EnsureFolderID(TImageItem& Item) = 0;
    // The core's list of all items of the view, in list order.
    virtual const std::vector<std::unique_ptr<TImageItem>>& AllItems() const = 0;

    // The core's progress window.
    virtual void ProgressStart(int Max, int Min) = 0;
    virtual void ProgressStep(int Position, const QString& Text) = 0;
    virtual void ProgressFinish() = 0;
    // Lets the interface process pending events during a long operation (SaveAllThumbnails calls it
    // every 32 items, between its transactions; never while one is open).
    virtual void ProcessPendingEvents() = 0;

    // The database writer finished a batch: on the WRITER's thread, the host asks its GUI thread
    // to call TDatabaseManager::DeliverWriterReports. A host without an event loop leaves it to
    // AwaitWriter.
    virtual void WriterReportReady() {}
    // One batch of the writer is in the files (or failed whole, with its error): the host gives
    // its items their new ImageIDs, or keeps them unstored and reports the error.
    virtual void ThumbnailsWritten(TWriterReport& Report) { (void)Report; }
};
