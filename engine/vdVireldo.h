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
// What always holds:
//  - AllItems() owns every item of the view; VisibleItems, Selection, Focused, Anchor, Hovered,
//    the memory cache, the worker queues and the save queue only refer to items AllItems() holds,
//    except that a worker queue owns the items of files not yet in the view until they are done.
//  - An item leaves the view only through RemoveItem(s) (one routine, DropItem), which clears
//    every reference to it.
//  - The path index holds every item of AllItems() under its FileName, and nothing else; a
//    change of a view item's FileName is told to the core (ItemPathChanged).
//  - Each dealing of jobs to the workers carries a new generation number; results and status of
//    an older generation are ignored, so an abandoned folder never leaks into the new view.
//  - A worker is busy from the moment jobs are dealt to it until its end-of-batch message of the
//    same generation; the scan ends (OnAllThumbsDone) once, when none is busy (vdThumbScheduler.h).
#pragma once
#include "ConfigurationManager.h"
#include "TGuiPoster.h"
#include "vdCatalogueHost.h"
#include "vdCoreEvents.h"
#include "vdCoreKinds.h"
#include "vdFileOpsBatch.h"
#include "vdError.h"
#include "vdImageItem.h"
#include "vdPreviewHost.h"
#include "vdSelection.h"
#include "vdProgressHelper.h"
#include "vdThumbScheduler.h"
#include "vdThumbGrid.h"
// The mouse button and shift state of the paint box (a plain header of the widget layer; the
// engine does not link the widgets).
#include "../platform/gr32view/TShiftState.h"
// The answers of a message box (a plain header of the prompter seam).
#include "../platform/shell/IPrompter.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

class QFont;
class QObject;
class TBitmap32;
class TDatabaseManager;
class TCatalogueMaintenance;
class TMemoryCache;
class TThumbResidency;
class TThumbCacheManager;
class TDisposer;
class TPathIndex;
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

// The key to the core's writable items: only the core's own parts make one, to change the items
// that windows, scripts and the file operations hold read-only (TVireldo::Own).
class TCoreItemsKey {
    friend class TVireldo;
    friend class TSelection;
    friend class TOrganiser;
    friend class TCatalogueEdits;
    friend class TFileOpsBatch;
    friend class TPictureConversion;
    friend class TItemCommands;
    friend class TCorePreviewHost;
    friend class TViewSort;
    TCoreItemsKey() = default;
};

// The settings are a private base: the windows read them through the const views below and
// change them only with ApplySettings, which keeps them in range. The preview loader sees the
// core through TCorePreviewHost (vdCorePreviewHost.h).
class TVireldo : private TCoreSettings, public ICatalogueHost {
public:
    // Builds the object with every setting at its default; touches no file or database.
    explicit TVireldo(QObject* MainWindow = nullptr);
    // Saves the settings and category flags, ends the workers (each finishes at most its current
    // image) and frees everything after they have ended.
    ~TVireldo() override;
    TVireldo(const TVireldo&) = delete;
    TVireldo& operator=(const TVireldo&) = delete;

    // Loads the settings, creates the memory cache, the workers and the catalogue. Runs once.
    // DataFolder (when set before) replaces ExeDir + "data/"; an empty DbDir is ExeDir.
    // A catalogue that cannot be opened is the error (SQLite's message as its cause) and leaves
    // the object uninitialised.
    [[nodiscard]] TStatus Init(const QString& ExeDir, QObject* ThumbBox, QObject* Preview, const QString& IniFile,
                               const QString& DbDir);

    // --- Events (vdCoreEvents.h): the windows set them; the core raises them on the GUI thread.
    TCoreEvents& Events() { return events_; }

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

    // --- Fields
    // The window the core was made for and the grid's widget Init was given; the core only keeps them.
    QObject* const& MainWindow = mainWindow_;
    QObject* const& ThumbBox = thumbBox_;
    // With a trailing "/"; set before Init (SetDataFolder).
    const QString& DataFolder = dataFolder_;
    // Full path of the REGEXP extension for the catalogue; empty keeps the system's. Set before
    // Init (SetPcreExtensionPath).
    const QString& PcreExtensionPath = pcreExtensionPath_;
    // The settings file chosen by Init.
    const QString& SettingsFile = settingsFile_;

private:
    // The subsystems the core owns are declared among the views, in the order they are to be
    // freed in (last first); only the core makes or replaces them.
    std::unique_ptr<TConfiguration> settings_;

public:
    // The settings file's binding (ConfigurationManager.h), made by the constructor.
    const std::unique_ptr<TConfiguration>& Settings = settings_;
    // Writes the settings file now; the window calls it as it closes, to show a failure (a full
    // disk leaves the old file and says so). The destructor writes it only when this was not called.
    [[nodiscard]] TStatus SaveSettings();
    const bool& Initialized = initialized_;
    // The open folder in catalogue form with a trailing "/"; empty for a query view.
    const QString& CurrentFolder = currentFolder_;
    // The view is the open folder's own (not a query view): it has a catalogue row, or the
    // database writer is making it.
    [[nodiscard]] bool IsFolderView() const;

    // The view, read-only: the windows change it through the commands below.
    const TItemView VisibleItems{visibleItems_};
    // The selected items, the focus, the anchor and the hover (vdSelection.h).
    const TSelection& Selection() const { return selection_; }
    // The ImageID the end of a scan or query focuses again (RememberFocus); 0 for none.
    const int& ReselectID = reselectID_;
    const bool& ViewerMode = viewerMode_;

    const bool& HLAnimated = hlAnimated_;
    const bool& HLUncategorized = hlUncategorized_;
    const bool& HLUnrated = hlUnrated_;
    const bool& HLInvalidExt = hlInvalidExt_;
    const bool& AccelAvailable = accelAvailable_;

    // The scope of the category search: every folder, or the open one (BuildTagFilterQuery).
    const bool& SearchAllFolders = searchAllFolders_;
    // The view holds items of more than one folder (a query view, CheckMixedFolders).
    const bool& MixedFolders = mixedFolders_;

private:
    // The preview loader's memory cache (it owns it); null outside Init .. shut-down.
    TMemoryCache* memCache_ = nullptr;
    std::unique_ptr<TThumbResidency> thumbResidency_;
    std::unique_ptr<TDatabaseManager> db_;
    std::unique_ptr<TThumbCacheManager> thumbCache_;
    TProgressHelper progress_;

public:
    // The subsystems Init made; other layers call into them.
    TMemoryCache* const& MemCache = memCache_;
    // Thumbnail bitmaps held by items, within a byte limit: stored ones beyond it are dropped and
    // read back from the thumbnail database when their cells are painted again.
    const std::unique_ptr<TThumbResidency>& ThumbResidency = thumbResidency_;
    // Records that Item holds its thumbnail now, then drops the least recently used stored ones
    // beyond the limit.
    void NoteThumbnailHeld(TImageItem& Item);
    // Drops the least recently used stored thumbnails beyond the limit.
    void TrimThumbnails();
    const std::unique_ptr<TDatabaseManager>& Db = db_;
    const std::unique_ptr<TThumbCacheManager>& ThumbCache = thumbCache_;
    // The progress of a long catalogue operation (ICatalogueHost); the window shows it through
    // SetProgressHandler.
    const TProgressHelper& Progress = progress_;
    void SetProgressHandler(std::function<void(const TProgressHelper&)> Handler)
    {
        progress_.OnChange = std::move(Handler);
    }

    // The last error the core met: its message and the cause it caught. Failures no caller waits
    // for (a failed thumbnail save, a throwing handler) end here and in the log (NoteError).
    const TError& LastError = lastError_;
    // Keeps E as LastError and writes it, with its cause, to the log.
    void NoteError(TError E);
    // Forgets the last error (LastError empty).
    void ClearLastError() { lastError_ = {}; }
    // A write to the catalogue that failed where no caller waits for it (stored thumbnails, the
    // watch's reactions): noted, and told to the user through OnError once, on a later turn of
    // the event loop, until the next folder load (a full disk fails every batch of a scan).
    void NoteCatalogueWriteError(TError E);
    // The user was told of a failed catalogue write since the last folder load.
    [[nodiscard]] bool CatalogueWriteErrorTold() const { return catalogueWriteErrorTold_; }
    // Names of the files of the view's folder that could not be read at its load (cut short,
    // damaged, not a picture): they stay out of the view. Emptied with the view.
    const QStringList& Unreadable = unreadable_;

    // --- Load state
    int LoadState() const { return loadState_; }
    bool Busy() const { return loadState_ != lsIdle; }
    // Stores the state; 4 raises OnScanStart.
    void SetLoadState(int State);

    // --- The view as a whole
    void Clear();
    void DoInfoChanged(TInfoKind Kind, int Value);
    void EnterViewerMode(QObject* View);
    void LeaveViewerMode();
    void RememberFocus();
    // Focuses the item RememberFocus noted, when it is visible, and forgets it.
    void FocusRemembered();
    // Empties the view as Clear does but keeps the open folder and the search scope: a query view
    // replaces the items, not the folder.
    void ClearViewItems();
    // The scope of the category search; a change empties CurrentFolder and raises
    // OnInfoChanged(TInfoKind::SearchScope).
    void SetSearchScope(bool AllFolders);
    // ImageID of the nearest unselected neighbour of the focused item (after first), or -1.
    int NeighbourUnselectedID() const;
    bool IsFiltered() const { return visibleItems_.size() < allItems_.size(); }
    // Checks what always holds (above), the path index's, the watch jobs' and the scheduler's own
    // rules too: True, or False with the first broken rule in Why. The tests call it after each
    // step; debug builds through CheckSane.
    bool IsSane(QString* Why = nullptr) const;
    // Runs IsSane when a broken-rule handler is set (the tests set it, vdCoreTestHooks.h) or in a
    // debug build, and hands the broken rule to it (a debug build without it stops). The commands
    // run it on return.
    void CheckSane() const;
    // Runs CheckSane when the command that holds it returns.
    struct TCheckOnReturn {
        const TVireldo& Core;
        ~TCheckOnReturn() { Core.CheckSane(); }
    };

    // --- Commands of the windows (and the scripts). Each changes the view and raises its own
    // events; a window never writes the core's state or fires its events.
    void SetDataFolder(const QString& Folder) { dataFolder_ = Folder; }
    void SetPcreExtensionPath(const QString& Path) { pcreExtensionPath_ = Path; }
    // Keeps in the view only the visible items Marked accepts (the others stay in AllItems), and
    // keeps the grid's top row within the shorter list.
    void ShowOnlyWhere(const std::function<bool(const TImageItem&)>& Marked);
    // Every item of AllItems visible again (undoes ShowOnlyWhere and the name filter), in the
    // order of the current sort mode; the selection and the focus stay.
    void ShowAllItems();
    // Turns a highlight on or off and marks every item again.
    void SetHighlight(THighlight Which, bool On);
    void SetShowMarkBoxes(bool Show);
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
    // Reads the stored thumbnail and hash; a missing or unreadable one counts as missing and
    // asks for the thumbnail to be made again.
    bool LoadThumbFromDB(TImageItem& Item);
    // The same for an item of the view held read-only; False for one the core does not hold.
    bool LoadThumbFromDB(const TImageItem& Item);
    // The view takes the item.
    void AddItem(std::unique_ptr<TImageItem> Item);
    // The view takes items made from catalogue rows (their HasCategories is the row's).
    void AddCataloguedItems(std::vector<std::unique_ptr<TImageItem>> Items);
    void UpdateHighlight(TImageItem& Item) const;
    void UpdateHighlights();
    void ApplyNameFilter(const QString& Text);

    // --- Folder load (vdFolderLoad.h) and the thumbnail workers (vdThumbWorkers.h)
    // Opens a folder as the view (TFolderLoad::Load).
    void LoadFolder(const QString& Path);
    TFolderLoad& FolderLoad() { return *folderLoad_; }
    // A load step, a worker report or a query view runs as one step; a folder load asked for
    // meanwhile waits in the slot until none runs.
    [[nodiscard]] bool InStep() const { return stepDepth_ > 0; }
    // Holds a step while it lives.
    class TStepScope {
    public:
        explicit TStepScope(TVireldo& Core) : core_(Core) { ++core_.stepDepth_; }
        ~TStepScope() { --core_.stepDepth_; }
        TStepScope(const TStepScope&) = delete;
        TStepScope& operator=(const TStepScope&) = delete;

    private:
        TVireldo& core_;
    };
    void CheckMixedFolders();
    TThumbWorkers& Workers() { return *workers_; }
    const TThumbWorkers& Workers() const { return *workers_; }
    // Thumbnail bitmaps held in memory at most (about 1,500 cells of the default size): many
    // screens' worth, while a folder of any size stays bounded.
    static constexpr int64_t kThumbMemoryBytes = int64_t(192) << 20;

    // --- The thumbnail grid: its state, layout and painting (vdThumbGrid.h).
    TThumbGrid& Grid() { return grid_; }
    const TThumbGrid& Grid() const { return grid_; }

    // --- The selection and its commands (vdSelection.h); the hit tests and the reorder drag are
    // the grid's (vdThumbGrid.h).
    TSelection& Selection() { return selection_; }
    // ClearFullscreen empties the memory cache; ClearPreview has nothing to clear here.
    void ClearMemoryCache(bool ClearPreview, bool ClearFullscreen);
    // Removes the item from the view and frees it, clearing every reference to it (selection,
    // focus, anchor, hover, sort groups, memory cache, worker queues, pending saves and reads).
    // When it was selected the selection and the focus are emptied.
    void RemoveItem(TImageItem* Item);
    // The same for an item held read-only; one the core does not hold is left alone.
    void RemoveItem(const TImageItem* Item);
    // RemoveItem for every entry, last to first, with one repaint.
    void RemoveItems(const std::vector<TImageItem*>& List);
    // The same for items held read-only; those the core does not hold are left alone.
    void RemoveItems(std::span<const TImageItem* const> List);
    // DisplayIndex := position for every visible item; FocusIndex follows the focused item.
    void RenumberItems();
    // DisplayIndex brought up to date now, when additions or removals left it for later.
    void EnsureNumbered();

    // --- The order of the view: sort modes, sort groups, custom order files and the end of a
    // scan (vdViewSort.h).
    TViewSort& Sorting() { return *sorting_; }
    const TViewSort& Sorting() const { return *sorting_; }

    // --- Preview and viewer loading (vdPreviewLoader.h; the core's side is vdVireldo.PreviewHost.cpp).
    // GUI thread only. The loader's targets, screen, GIF player and screen-turn rule are reached
    // through Preview(); the two loads of the focused item are the core's commands.
    TPreviewLoader& Preview() { return *preview_; }
    const TPreviewLoader& Preview() const { return *preview_; }
    // Shows an error the user must see now (a file that cannot be converted or shown, a search
    // while busy); the window sets it (ErrorBox.h). Unset, the error is only noted (NoteError).
    std::function<void(const TError& Error, TMsgIcon Icon)> OnError;
    // Shows E through OnError and notes it: for failures of one step of a longer command that
    // goes on (a file of a list that could not be moved).
    void ReportFailure(TError E) { ReportError(std::move(E), TMsgIcon::Error); }
    // Shows E through OnError (unset: only noted) and notes it.
    void ReportError(TError E, TMsgIcon Icon);
    // Item is one of AllItems (it may have left while a question was open).
    bool HoldsItem(const TImageItem* Item) const;
    // The catalogue's upkeep commands (vdMaintenance.h) over the open catalogue.
    TCatalogueMaintenance Maintenance();
    // Asks the user a question; the window sets it (to the prompter seam). Unset, the answer is No
    // (Cancel, OK when neither is offered) and the question is noted.
    std::function<TMsgResult(const QString& Caption, const QString& Text, TMsgIcon Icon, unsigned Buttons)> OnQuestion;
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
    TFolderWatch& FolderWatch() { return *folderWatch_; }
    const TFolderWatch& FolderWatch() const { return *folderWatch_; }

    // --- Format conversion of the view's pictures (vdPictureConversion.h).
    TPictureConversion& Conversion() { return *conversion_; }
    const TPictureConversion& Conversion() const { return *conversion_; }

    // --- The file operations' batch record (vdFileOpsBatch.h).
    TFileOpsBatch& FileOps() { return fileOps_; }
    const TFileOpsBatch& FileOps() const { return fileOps_; }
    // The view item whose FileName is exactly FileName (the first in AllItems when several
    // are), or null.
    const TImageItem* FindViewItem(const QString& FileName) const;
    // Item's FileName was OldPath until now (renamed or moved on disk): the view finds it under
    // its new path. Nothing for an item the view does not hold. Whoever changes a view item's
    // FileName calls it.
    void ItemPathChanged(TImageItem& Item, const QString& OldPath);

    // --- Query views and the category search (vdQueryViews.h; the search statement itself is
    // vdCategorySearch.h).
    TQueryViews& Queries() { return *queries_; }

    // --- Categories, ratings and grid keys (.Keys.cpp).
    // Categories, ratings and colour labels written to the catalogue (vdCatalogueEdits.h).
    TCatalogueEdits& CatalogueEdits() { return *catalogueEdits_; }

    // The core's own item behind Item, which the windows hold read-only, to change it; null when
    // Item is not one of AllItems. Only the core's parts hold the key (TCoreItemsKey).
    TImageItem* Own(const TImageItem* Item, TCoreItemsKey) const;
    // Own for each of Items, those the core does not hold left out.
    std::vector<TImageItem*> OwnItems(std::span<const TImageItem* const> Items, TCoreItemsKey) const;

    // The visible list as the core's parts that change its items see it.
    const std::vector<TImageItem*>& VisibleList(TCoreItemsKey) const { return visibleItems_; }

    // Marks of single items and the visible list changed in memory only (vdInMemoryEdits.h).
    TInMemoryEdits& InMemory() { return *inMemory_; }
    // Changes of single items for those who hold them read-only (vdItemCommands.h).
    TItemCommands& ItemCommands() { return *itemCommands_; }
    // The grid's keys (Qt key codes): arrows, Page Up/Down, Home/End (with Shift: extending),
    // Space (tag the selection), Ctrl+Space (tag the hovered item), Q in the viewer (the doubling
    // resampler). True when the key was one of them.
    bool KeyDown(int Key, TShiftState Shift);

    // --- The organiser's commands (vdOrganiser.h): find similar, newest and oldest, stored
    // hashes, cleared categories, the category tree's changes, the visible order saved.
    TOrganiser& Organiser() { return *organiser_; }

    // --- ICatalogueHost
    TCategoryList& Tags() override { return tags_; }
    TCategoryDict& TagByID() override { return tagByID_; }
    void CategoriesChanged() override;
    TResult<int> EnsureFolderID(TImageItem& Item) override;
    const std::vector<std::unique_ptr<TImageItem>>& AllItems() const override { return allItems_; }
    void ProgressStart(int Max, int Min) override { progress_.Start(Max, Min); }
    void ProgressStep(int Position, const QString& Text) override { progress_.Step(Position, Text); }
    void ProgressFinish() override { progress_.Finish(); }
    void ProcessPendingEvents() override;
    // The database writer's reports (vdThumbWorkers.h): the first on the writer's thread.
    void WriterReportReady() override;
    void ThumbnailsWritten(TWriterReport& Report) override;

private:
    std::unique_ptr<TOrganiser> organiser_;
    std::unique_ptr<TQueryViews> queries_;
    std::unique_ptr<TCatalogueEdits> catalogueEdits_;
    std::unique_ptr<IPreviewHost> previewHost_;
    // Friends below are the core's own parts that build or reorder its item lists in place; the
    // other objects go through the commands and accessors above.
    friend class TInMemoryEdits; // hides and shows items of the visible list
    std::unique_ptr<TInMemoryEdits> inMemory_;
    std::unique_ptr<TItemCommands> itemCommands_;
    std::unique_ptr<TPictureConversion> conversion_;
    TFileOpsBatch fileOps_{*this};
    void AddItemInternal(std::unique_ptr<TImageItem> Item, bool CategoriesKnown);

    TCoreEvents events_;
    // The state behind the read-only views above.
    QObject* mainWindow_ = nullptr;
    QObject* thumbBox_ = nullptr;
    QString settingsFile_;
    QString currentFolder_;
    int reselectID_ = 0;
    bool accelAvailable_ = true;
    bool searchAllFolders_ = false;
    bool mixedFolders_ = false;
    TError lastError_;
    bool catalogueWriteErrorTold_ = false;
    QStringList unreadable_;
    // The tests' hooks (vdCoreTestHooks.h): the load states as they come, the broken rules.
    friend class TCoreTestHooks; // the tests' way in, kept out of the public face
    std::function<void(int State)> loadStateTrace_;
    std::function<void(const QString& Why)> brokenRule_;
    QString dataFolder_;
    QString pcreExtensionPath_;
    bool initialized_ = false;
    bool settingsSaved_ = false;
    std::vector<TImageItem*> visibleItems_;
    TSelection selection_{*this};
    bool viewerMode_ = false;
    bool hlAnimated_ = false;
    bool hlUncategorized_ = false;
    bool hlUnrated_ = false;
    bool hlInvalidExt_ = false;
    // Shows the focused item in the preview and the viewer; sees the core as IPreviewHost.
    std::unique_ptr<TPreviewLoader> preview_;

    int loadState_ = lsBusy;
    bool jpegStarted_ = false;
    std::vector<std::unique_ptr<TImageItem>> allItems_;
    // AllItems by FileName (vdPathIndex.h); kept by AddItemInternal, DropItem, Clear and
    // ItemPathChanged.
    std::unique_ptr<TPathIndex> pathIndex_;
    // The item with FileName Path: the last such among VisibleItems, else among AllItems; null
    // when none.
    TImageItem* ItemWithPath(const QString& Path) const;
    // Own and OwnItems for the core itself and its friends.
    TImageItem* Own(const TImageItem* Item) const { return Own(Item, {}); }
    std::vector<TImageItem*> OwnItems(std::span<const TImageItem* const> Items) const { return OwnItems(Items, {}); }
    TCategoryList tags_;
    TCategoryDict tagByID_;
    // Depth of steps during which a folder load must wait in the slot (a load, a worker report).
    int stepDepth_ = 0;
    // Opens folders as the view, a step per event-loop turn.
    friend class TFolderLoad; // fills the item lists and the open folder
    std::unique_ptr<TFolderLoad> folderLoad_;
    std::unique_ptr<TGuiPoster> poster_;
    std::unique_ptr<QObject> timerContext_; // GUI thread; owns the save timer
    // The thumbnail workers, their queues and their reports; made after the poster it posts through.
    std::unique_ptr<TThumbScheduler> scheduler_;
    // The core's side of the workers: results into items, thumbnail saves, the end of a scan.
    friend class TThumbWorkers; // adds the items of new files and posts the scan's steps
    std::unique_ptr<TThumbWorkers> workers_;

    // The grid's state, layout and painting (vdThumbGrid.h).
    friend class TThumbGrid; // a drag reorders the visible list
    TThumbGrid grid_{*this};
    // The view item it freed (Item or the one with its ImageID), null when none was in the view.
    TImageItem* DropItem(TImageItem* Item);
    // The watch's additions and removals leave DisplayIndex to be renumbered once per turn of the
    // event loop (else a large view would be walked per file); the relative order of the other
    // items, and so the selection's, stays. FocusIndex follows at once. EnsureNumbered brings
    // DisplayIndex up to date at once for whoever needs it exact.
    void RenumberSoon();
    bool numberingStale_ = false;
    bool renumberPosted_ = false;
    // The order of the view; it reorders the visible list in place, takes a background sort's
    // verdict on mixed folders and posts its steps. Made after the poster it posts through.
    friend class TViewSort;
    std::unique_ptr<TViewSort> sorting_;

    // The watch of the open folder and its reactions.
    friend class TFolderWatch; // adds, drops and renames items as the folder changes
    std::unique_ptr<TFolderWatch> folderWatch_;
    // Frees the catch-up's listings off the GUI thread (vdDisposer.h).
    std::unique_ptr<TDisposer> disposer_;
};
