// TCoreParts: the core's parts and state, held by the core alone (TVireldo::parts_). Included
// only by the core's own .cpp files and the parts it lets in (its friends); everyone else reaches
// them through the core's commands and accessors.
//
// The members are freed in the reverse of their order here, and that order matters: the poster
// and the error route go last, since every other part may report through them until it is freed,
// and the catalogue host outlives the catalogue that calls it. Only the core makes or replaces a
// part (TVireldo's constructor and Init).
#pragma once
#include "vdVireldo.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

struct TCoreParts {
    // Settings is the core's own settings base, which the settings file binds to.
    TCoreParts(TVireldo& Core, TCoreSettings& Settings);
    ~TCoreParts();
    TCoreParts(const TCoreParts&) = delete;
    TCoreParts& operator=(const TCoreParts&) = delete;

    std::unique_ptr<TGuiPoster> poster_;
    std::unique_ptr<TErrorRoute> errors_;
    TCoreFiles files_;
    TMemoryCache* memCache_ = nullptr; // the preview loader's; null outside Init .. shut-down
    std::unique_ptr<TThumbMemory> thumbs_;
    std::unique_ptr<TCoreCatalogueHost> catalogueHost_;
    std::unique_ptr<TDatabaseManager> db_;
    std::unique_ptr<TThumbCacheManager> thumbCache_;
    std::unique_ptr<TOrganiser> organiser_;
    std::unique_ptr<TQueryViews> queries_;
    std::unique_ptr<TCatalogueEdits> catalogueEdits_;
    std::unique_ptr<IPreviewHost> previewHost_;
    std::unique_ptr<TInMemoryEdits> inMemory_;
    std::unique_ptr<TItemCommands> itemCommands_;
    std::unique_ptr<TPictureConversion> conversion_;
    TFileOpsBatch fileOps_;
    TCoreEvents events_;
    bool accelAvailable_ = true;
    TFolderScope openFolder_;
    QStringList unreadable_;
    // The tests' hook (vdCoreTestHooks.h): the load states as they come.
    std::function<void(int State)> loadStateTrace_;
    TCoreRules rules_;
    bool initialized_ = false;
    std::vector<TImageItem*> visibleItems_;
    TSelection selection_;
    bool viewerMode_ = false;
    THighlights highlights_;
    TViewFilters filters_;
    // Shows the focused item in the preview and the viewer; sees the core as IPreviewHost.
    std::unique_ptr<TPreviewLoader> preview_;
    int loadState_ = lsBusy;
    bool jpegStarted_ = false;
    std::vector<std::unique_ptr<TImageItem>> allItems_;
    std::unique_ptr<TViewItems> viewItems_;
    TCategoryList tags_;
    TCategoryDict tagByID_;
    // Opens folders as the view, a step per event-loop turn.
    std::unique_ptr<TFolderLoad> folderLoad_;
    std::unique_ptr<QObject> timerContext_; // GUI thread; owns the save timer
    // The thumbnail workers, their queues and their reports; made after the poster it posts through.
    std::unique_ptr<TThumbScheduler> scheduler_;
    // The core's side of the workers: results into items, thumbnail saves, the end of a scan.
    std::unique_ptr<TThumbWorkers> workers_;
    TThumbGrid grid_;
    // The order of the view; made after the poster it posts through.
    std::unique_ptr<TViewSort> sorting_;
    std::unique_ptr<TFolderWatch> folderWatch_;
    // Frees the catch-up's listings and dropped thumbnails off the GUI thread (vdDisposer.h).
    std::unique_ptr<TDisposer> disposer_;
};
