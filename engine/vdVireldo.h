// TVireldo: the browser engine. It holds the current view of images (the owning list of all
// items, the visible list in display order, selection and focus), the settings, the memory
// cache, the catalogue, and the thumbnail workers that fill in what the catalogue lacks.
//
// Threads. The core's own state changes only on the GUI thread. Other threads work for it and
// hand their results to the GUI thread: the thumbnail workers (TThumbGeneratorThread, owned by
// TThumbScheduler) run the thumbnail creator on copies of a file name and the thumbnail settings,
// and their results come through the scheduler's mailbox to OnWorkerMessage; the folder listing,
// the catalogue row readers, the background sort, the database writer, the image loader's decoder
// and the disposer (which frees what the view gave up) are the others. Every event (vdCoreEvents.h)
// is raised on the GUI thread.
//
// What always holds in it, and the check of it, are vdCoreRules.h.
#pragma once
#include "ConfigurationManager.h"
#include "TGuiPoster.h"
#include "vdCoreCatalogueHost.h"
#include "vdCoreEvents.h"
#include "vdCoreFiles.h"
#include "vdCoreItemsKey.h"
#include "vdCoreKinds.h"
#include "vdCoreRules.h"
#include "vdFileOpsBatch.h"
#include "vdError.h"
#include "vdErrorRoute.h"
#include "vdHighlights.h"
#include "vdImageItem.h"
#include "vdOwnedItemView.h"
#include "vdFolderScope.h"
#include "vdPreviewHost.h"
#include "vdSelection.h"
#include "vdThumbScheduler.h"
#include "vdThumbGrid.h"
#include "vdThumbMemory.h"
#include "vdViewFilters.h"
#include "vdViewItems.h"
// The mouse button and shift state of the paint box (a plain header of the widget layer; the
// engine does not link the widgets).
#include "../platform/gr32view/TShiftState.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class QObject;
class TDatabaseManager;
class TCatalogueMaintenance;
class TMemoryCache;
class TThumbCacheManager;
class TDisposer;
class TFolderLoad;
class TFolderWatch;
class TInMemoryEdits;
class TItemCommands;
class TPictureConversion;
class TThumbWorkers;
class TPreviewLoader;
class TOrganiser;
class TQueryViews;
class TViewSort;
class TCatalogueEdits;
struct TCoreParts;

// The settings are a private base: the windows read them through the const views below and
// change them only with ApplySettings, which keeps them in range. The preview loader sees the
// core through TCorePreviewHost (vdCorePreviewHost.h).
class TVireldo : private TCoreSettings {
    // The core's parts and state (vdCoreParts.h), first so that the views below can point into them.
    std::unique_ptr<TCoreParts> parts_;

public:
    // Builds the object with every setting at its default; touches no file or database.
    TVireldo();
    // Saves the settings and category flags, ends the workers (each finishes at most its current
    // image) and frees everything after they have ended.
    ~TVireldo();
    TVireldo(const TVireldo&) = delete;
    TVireldo& operator=(const TVireldo&) = delete;

    // Loads the settings, creates the memory cache, the workers and the catalogue. Runs once.
    // The data folder (when set before) replaces ExeDir + "data/"; an empty DbDir is ExeDir.
    // A catalogue that cannot be opened is the error (SQLite's message as its cause) and leaves
    // the object uninitialised.
    [[nodiscard]] TStatus Init(const QString& ExeDir, QObject* Preview, const QString& IniFile, const QString& DbDir);

    // --- Events (vdCoreEvents.h): the windows set them; the core raises them on the GUI thread.
    TCoreEvents& Events();
    // --- The highlights (vdHighlights.h) and the filters of the view (vdViewFilters.h).
    THighlights& Highlights();
    const THighlights& Highlights() const;
    TViewFilters& Filters();
    const TViewFilters& Filters() const;
    // --- Errors and questions (vdErrorRoute.h): shown through the window's OnError, or noted.
    TErrorRoute& Errors();
    const TErrorRoute& Errors() const;

    // --- Settings (ConfigurationManager.h), read-only; ApplySettings changes them.
    const TViewerSettings& Viewer = TCoreSettings::Viewer;
    const TTabletSettings& Tablet = TCoreSettings::Tablet;
    const TAccelerationSettings& Acceleration = TCoreSettings::Acceleration;
    const TScalingSettings& Scaling = TCoreSettings::Scaling;
    const TThumbnailSettings& Thumbnail = TCoreSettings::Thumbnail;
    const TSystemSettings& System = TCoreSettings::System;
    const TCoreSettings& CoreSettings() const { return *this; }
    // Takes Value as the settings in force, brought into range (SanitizeSettings). Once the core
    // is initialised, decoded images of the memory cache go (they were made with the old
    // settings) and the grid is repainted.
    void ApplySettings(const TCoreSettings& Value);
    using TCoreSettings::kMaxScanThreads;
    using TCoreSettings::kMinScanThreads;
    using TCoreSettings::kMinThumbHeight;
    using TCoreSettings::kMinThumbWidth;

    // --- The data folder, the settings file and the REGEXP extension (vdCoreFiles.h).
    TCoreFiles& Files();
    const TCoreFiles& Files() const;
    const bool& Initialized;

    // The view, read-only: the windows change it through the commands below.
    const TItemView VisibleItems;
    // The selected items, the focus, the anchor and the hover, and the commands that change them
    // (vdSelection.h); the hit tests and the reorder drag are the grid's (vdThumbGrid.h).
    TSelection& Selection();
    const TSelection& Selection() const;
    const bool& ViewerMode;
    const bool& AccelAvailable;

    // The subsystems Init made; other layers call into them.
    TMemoryCache* const& MemCache;
    // Thumbnails held by items, within a byte limit, and read from the store (vdThumbMemory.h).
    TThumbMemory& Thumbs();
    const std::unique_ptr<TDatabaseManager>& Db;
    const std::unique_ptr<TThumbCacheManager>& ThumbCache;

    // Names of the files of the view's folder that could not be read at its load (cut short,
    // damaged, not a picture): they stay out of the view. Emptied with the view.
    const QStringList& Unreadable;

    // --- Load state
    int LoadState() const;
    bool Busy() const { return LoadState() != lsIdle; }
    // Stores the state; 4 raises OnScanStart.
    void SetLoadState(int State);

    // --- Items joining and leaving the view, their numbers and the path index (vdViewItems.h).
    TViewItems& ViewItems();
    const TViewItems& ViewItems() const;

    // --- The view as a whole
    void Clear();
    void DoInfoChanged(TInfoKind Kind, int Value);
    void EnterViewerMode(QObject* View);
    void LeaveViewerMode();
    // Empties the view as Clear does but keeps the open folder and the search scope: a query view
    // replaces the items, not the folder.
    void ClearViewItems();
    // The open folder and the scope of the category search (vdFolderScope.h).
    TFolderScope& OpenFolder();
    const TFolderScope& OpenFolder() const;
    // What always holds in the core and its check (vdCoreRules.h).
    const TCoreRules& Rules() const;

    // --- Commands of the windows (and the scripts). Each changes the view and raises its own
    // events; a window never writes the core's state or fires its events.
    // The first visible row of the grid (the scroll bar); clears the hover and repaints.
    void SetTopRow(int Row);
    // Viewer.ColorizeGroups and Viewer.AutoSaveOrder; a change of colouring sorts again.
    void SetColorizeGroups(bool Value);
    void SetAutoSaveOrder(bool Value) { TCoreSettings::Viewer.AutoSaveOrder = Value; }
    // Drops the window's event handlers (TCoreEvents::ClearWindowEvents), the pane, the preview
    // target and the window's other hooks: the window is going.
    void DetachWindow();

    // --- Items of the view
    // A new item of the catalogued image (path from its own folder) with its stored thumbnail;
    // null when it has no row. The caller owns it.
    std::unique_ptr<TImageItem> ItemByID(int ImageID);

    // --- Folder load (vdFolderLoad.h) and the thumbnail workers (vdThumbWorkers.h)
    // Opens a folder as the view (TFolderLoad::Load).
    void LoadFolder(const QString& Path);
    TFolderLoad& FolderLoad();
    TThumbWorkers& Workers();
    const TThumbWorkers& Workers() const;

    // --- The thumbnail grid: its state, layout and painting (vdThumbGrid.h).
    TThumbGrid& Grid();
    const TThumbGrid& Grid() const;

    // ClearFullscreen empties the memory cache; ClearPreview has nothing to clear here.
    void ClearMemoryCache(bool ClearPreview, bool ClearFullscreen);

    // --- The order of the view: sort modes, sort groups, custom order files and the end of a
    // scan (vdViewSort.h).
    TViewSort& Sorting();
    const TViewSort& Sorting() const;

    // --- Preview and viewer loading (vdPreviewLoader.h; the core's side is vdVireldo.PreviewHost.cpp).
    // GUI thread only. The loader's targets, screen, GIF player and screen-turn rule are reached
    // through Preview(); the two loads of the focused item are the core's commands.
    TPreviewLoader& Preview();
    const TPreviewLoader& Preview() const;
    // The catalogue's upkeep commands (vdMaintenance.h) over the open catalogue.
    TCatalogueMaintenance Maintenance();
    // Shows Focused in the preview target (TPreviewLoader::PreviewLoad).
    void PreviewLoad(bool Show);
    // Focuses Item and shows it in the viewer target (TPreviewLoader::ViewerLoad).
    void ViewerLoad(const TImageItem* Item, bool UseCache);
    // Deletes the item's catalogue records and removes it from the view (which frees it); Item
    // is null afterwards. Nothing for null.
    void DeleteFromCatalogue(TImageItem*& Item);
    // Reads the file's size and dates into the item when Force or when they are unknown; a zero
    // Width/Height takes the argument. The (possibly raised) Force.
    bool RefreshFileInfo(TImageItem* Item, bool Force, int Width, int Height);

    // --- The watch of the open folder and its reactions (vdFolderWatch.h).
    TFolderWatch& FolderWatch();
    const TFolderWatch& FolderWatch() const;

    // --- Format conversion of the view's pictures (vdPictureConversion.h).
    TPictureConversion& Conversion();
    const TPictureConversion& Conversion() const;

    // --- The file operations' batch record (vdFileOpsBatch.h).
    TFileOpsBatch& FileOps();
    const TFileOpsBatch& FileOps() const;

    // --- Query views and the category search (vdQueryViews.h; the search statement itself is
    // vdCategorySearch.h).
    TQueryViews& Queries();

    // --- Categories, ratings and grid keys (.Keys.cpp).
    // Categories, ratings and colour labels written to the catalogue (vdCatalogueEdits.h).
    TCatalogueEdits& CatalogueEdits();

    // The core's own item behind Item, which the windows hold read-only, to change it; null when
    // Item is not one of AllItems. Only the core's parts hold the key (TCoreItemsKey).
    TImageItem* Own(const TImageItem* Item, TCoreItemsKey) const;
    // Own for each of Items, those the core does not hold left out.
    std::vector<TImageItem*> OwnItems(std::span<const TImageItem* const> Items, TCoreItemsKey) const;

    // The visible list and every item as the core's parts that change its items see them.
    const std::vector<TImageItem*>& VisibleList(TCoreItemsKey) const;
    const std::vector<std::unique_ptr<TImageItem>>& AllList(TCoreItemsKey) const;

    // Marks of single items and the visible list changed in memory only (vdInMemoryEdits.h).
    TInMemoryEdits& InMemory();
    // Changes of single items for those who hold them read-only (vdItemCommands.h).
    TItemCommands& ItemCommands();
    // The grid's keys (Qt key codes): arrows, Page Up/Down, Home/End (with Shift: extending),
    // Space (tag the selection), Ctrl+Space (tag the hovered item), Q in the viewer (the doubling
    // resampler). True when the key was one of them.
    bool KeyDown(int Key, TShiftState Shift);

    // --- The organiser's commands (vdOrganiser.h): find similar, newest and oldest, stored
    // hashes, cleared categories, the category tree's changes, the visible order saved.
    TOrganiser& Organiser();

    // --- The core as the catalogue sees it, with the progress of a long catalogue operation
    // (vdCoreCatalogueHost.h).
    TCoreCatalogueHost& CatalogueHost();
    // The category list and its dictionary by TagID.
    TCategoryList& Tags();
    TCategoryDict& TagByID();
    // Categories were dropped or replaced: items read their category lists again.
    void CategoriesChanged();
    // Gives an item without a folder its FolderID (cataloguing its folder); the ID, 0 for none.
    TResult<int> EnsureFolderID(TImageItem& Item);
    // Every item of the view, in list order, read-only (the core's parts: AllList).
    TOwnedItemView AllItems() const;

private:
    // The core's own parts that build, reorder or check its item lists in place; the other
    // objects go through the commands and accessors above.
    friend class TCoreRules;     // checks every list and part
    friend class TCoreTestHooks; // the tests' way in, kept out of the public face
    friend class TFolderLoad;    // fills the item lists and the open folder
    friend class TFolderWatch;   // adds, drops and renames items as the folder changes
    friend class TInMemoryEdits; // hides and shows items of the visible list
    friend class TThumbGrid;     // a drag reorders the visible list
    friend class TThumbMemory;   // frees dropped thumbnails off the GUI thread
    friend class TThumbWorkers;  // adds the items of new files and posts the scan's steps
    friend class TViewFilters;   // shows and hides items of the visible list
    friend class TViewItems;     // adds and removes items, keeps the path index
    friend class TViewSort;      // reorders the visible list, takes a background sort's verdict
};
