// TFMain: the main window around the browser core: docks, menus and toolbars with every action,
// the thumbnail grid the core paints, the preview, the status bar, the grid's scroll bar, the sort
// and groups menus, "Window.ini", start-up and shut-down, and the handlers of the core's events.
// Lives on the GUI thread.
#pragma once

#include "CategoryChecks.h"
#include "CmdLineOptions.h"
#include "ErrorBox.h"
#include "Form.Main.Info.h"
#include "TShiftState.h"
#include "WindowIni.h"

#include <QElapsedTimer>
#include <QMainWindow>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

enum class TFileOpKind : uint8_t;
enum class TInfoKind : int;

struct TError;
class TStatus;

class QAction;
class QActionGroup;
class QDialog;
class QDockWidget;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QScrollBar;
class QSpinBox;
class QTabWidget;
class QToolBar;
class QTreeView;
class QFileSystemModel;
class TFolderIconProvider;
class TFolderTreeFollower;
class TFProgress;
class TStatusBar;
class TGridDragDrop;
class TToolbarCustomizer;
class TCategoryPanel;
class TCoreCategoryHost;
class QKeyEvent;
class TVireldo;
enum class THighlight : int;
class TImageItem;
class TPaintBox32;
class TPanningImgView32;
class TImgViewTarget;
class TBookmark;
class TBookmarks;
class TExtPrograms;
struct TCoreSettings;
struct TSettingsHost;

// What the program passes to the main window when it creates it.
struct TFMainStart {
    QString ProgramDir; // the program's folder; a trailing "/" is added when missing
    // The folder of the settings and INI files; empty: ProgramDir + "data/".
    QString ConfigDir;
    // The folder of the databases, "Window.ini", the wallpaper and the scripts; empty: ProgramDir.
    QString UserDataDir;
    TCmdLineOptions Options;
    // The REGEXP extension the catalogue loads; empty for the system's. For tests.
    QString PcreExtensionPath;
};

// Connection points: the window calls these when set and does nothing otherwise. Creating the
// window points them at its core; tests may replace them.
struct TFMainHooks {
    std::function<void(const QString& Folder)> LoadFolder;     // load a folder into the view
    std::function<void(const QString& Folder)> BackupDatabase; // back the databases up into a folder
    std::function<void(int GroupIndex)> SelectGroup;           // a groups-menu item was clicked
    std::function<void()> OpenViewer;                          // open the focused image in the viewer
    std::function<void()> CloseViewer;                         // close the viewer
    std::function<bool()> ViewerShown;                         // the viewer is on screen
    // The viewer's key handlers; every key that reaches this window in viewer mode goes there.
    std::function<void(int& Key, TShiftState Shift, bool Keypad)> ViewerKeyDown;
    std::function<void(int& Key, TShiftState Shift)> ViewerKeyUp;
    // Shut-down: the other forms let the core go (it is freed right after).
    std::function<void()> ReleaseCore;
    std::function<void()> OpenEditor;                               // open the focused image in the editor
    std::function<bool()> EditorShown;                              // the editor is on screen
    std::function<bool()> IsBusy;                                   // the core is loading
    std::function<void()> DestroyCore;                              // shut-down: free the core
    std::function<void()> ShowSettings;                             // the settings dialog
    std::function<void(const QString& FileName)> SearchImageOnline; // the reverse image search
    std::function<void()> BookmarksChanged;                         // after the bookmark menus were rebuilt
    // Runs a modal dialog and returns its result; unset: QDialog::exec. Tests drive dialogs here.
    std::function<int(QDialog& Dialog)> RunModal;
    // The select-items check list: Items offered, all checked, for a file-operation kind (5
    // delete); the images left checked on OK, nothing on any other close. Unset: deleting several
    // files asks one question for all of them.
    std::function<std::optional<std::vector<const TImageItem*>>(const std::vector<const TImageItem*>& Items,
                                                                TFileOpKind Kind)>
        SelectItems;
};

class TFMain : public QMainWindow {
public:
    explicit TFMain(const TFMainStart& Start, QWidget* Parent = nullptr);
    ~TFMain() override;

    TFMainHooks Hooks;

    // The browser core; nullptr once the window has closed. After a failed start it exists but is
    // not initialised.
    TVireldo* Core() const { return FCore.get(); }
    // The progress window of the core's long operation while one runs; nullptr otherwise.
    TFProgress* ProgressWindow() const { return progress_; }
    // The start could not bring the core up (the databases did not open); the error was shown and
    // the program ends without showing the window.
    bool StartFailed() const { return startFailed_; }
    // The check marks of the categories for the current selection (by TagID; absent: unchecked).
    const std::unordered_map<int, TCategoryCheck>& CategoryChecks() const { return categoryChecks_; }
    QString StartError() const { return startError_; }

    // Folders and files of the start-up.
    QString ProgramDir() const { return programDir_; }
    QString DataDir() const { return dataDir_; }
    QString SettingsFile() const { return settingsFile_; }
    QString DatabaseDir() const { return databaseDir_; }
    // The folder of the program's own writable files other than the settings (see TFMainStart).
    QString UserDataDir() const { return userDataDir_; }
    QString WindowIniPath() const { return userDataDir_ + QStringLiteral("Window.ini"); }
    const TCmdLineOptions& Options() const { return options_; }
    // The setting Viewer.StartupViewType; 1 reopens the previous folder at start.
    int StartupViewType = 0;

    // The window-state storage ("Window.ini"); other windows keep values there too.
    TWindowIni& WindowStorage() { return windowIni_; }

    // A menu by its object name; nullptr when none.
    QMenu* Menu(const QString& Name) const;
    // The sort menu's entry for a sort mode code; nullptr when none.
    QAction* SortModeAction(int Mode) const;

    // The window's actions, each named as its object name; made by BuildActions and BuildMenus.
    // Ratings and colours by value (0 clears).
    std::array<QAction*, 6> actRating{};
    std::array<QAction*, 6> actColor{};
    // Categories of the selection and the category tree.
    QAction* actCatImgCopy = nullptr;
    QAction* actCatImgPaste = nullptr;
    QAction* actCatImgClear = nullptr;
    QAction* actCatNewCategory = nullptr;
    QAction* actCatNewSubCategory = nullptr;
    QAction* actCatRename = nullptr;
    QAction* actCatDelete = nullptr;
    QAction* actCatProperties = nullptr;
    QAction* actCatSort = nullptr;
    QAction* actCatSearch = nullptr;
    QAction* actCatSearchClear = nullptr;
    // Files and folders.
    QAction* actFileCopy = nullptr;
    QAction* actFileMove = nullptr;
    QAction* actFileDelete = nullptr;
    QAction* actFileRename = nullptr;
    QAction* actFileEdit = nullptr;
    QAction* actFileExplore = nullptr;
    QAction* actFileProperties = nullptr;
    QAction* actFileNewFolder = nullptr;
    QAction* actFileConvert = nullptr;
    QAction* actFileFindSimilar_Curr = nullptr;
    QAction* actFileFindSimilar_All = nullptr;
    // Highlights, tags and selection.
    QAction* actClearRatingColor = nullptr;
    QAction* actHLDoSelect = nullptr;
    QAction* actHLDoFilter = nullptr;
    QAction* actSelectAll = nullptr;
    QAction* actSelectNone = nullptr;
    QAction* actSelectInvert = nullptr;
    QAction* actTagsClear = nullptr;
    QAction* actTagsFilter = nullptr;
    QAction* actTagsSelectTagged = nullptr;
    QAction* actTagsShowBox = nullptr;
    QAction* actHLAnimated = nullptr;
    QAction* actHLInvalidExt = nullptr;
    QAction* actHLUncategorized = nullptr;
    QAction* actHLUnrated = nullptr;
    // Other commands of the window.
    QAction* actRefresh = nullptr;
    QAction* actSaveThumbnails = nullptr;
    QAction* actSettings = nullptr;
    QAction* actCustomizeToolbar = nullptr;
    QAction* actSetWallpaper = nullptr;
    QAction* actBackupDB = nullptr;
    QAction* actBrowseToParent = nullptr;
    QAction* actBrowseToContaining = nullptr;
    QAction* actBookmarkItem = nullptr;
    QAction* actReverseImageSearch = nullptr;
    // Menu and toolbar entries.
    QAction* RebuildThumbnails1 = nullptr;
    QAction* RecreateThumbnail1 = nullptr;
    QAction* ReloadThumbnailStyles1 = nullptr;
    QAction* ScanMissingThumbnails1 = nullptr;
    QAction* ShowAllFiles1 = nullptr;
    QAction* ShowItemInfo1 = nullptr;
    QAction* XnViewMPDatabase1 = nullptr;
    QAction* bWriteHashes = nullptr;
    QAction* tbAbout = nullptr;
    QAction* tbAddBookmark = nullptr;
    QAction* tbBookmarkEditor = nullptr;
    QAction* tbConvertBMP = nullptr;
    QAction* tbConvertJPG = nullptr;
    QAction* tbConvertPNG = nullptr;
    QAction* tbDebug = nullptr;
    QAction* tbDebugClear = nullptr;
    QAction* tbOpenWithExtDefault = nullptr;
    QAction* tbProgramsEditor = nullptr;
    QAction* tbSaveSort_fssort = nullptr;
    QAction* tbSaveSort_xnview = nullptr;
    QAction* tbScriptsFlatView = nullptr;
    QAction* tbScriptsRefresh = nullptr;
    QAction* tbSearchFromAllFolders = nullptr;
    QAction* tbSearchFromCurrentFolder = nullptr;
    QAction* tbSearchNewest = nullptr;
    QAction* tbSearchNewestByDate = nullptr;
    QAction* tbSearchNewestByID = nullptr;
    QAction* tbSearchOldest = nullptr;
    QAction* tbSortAutoSave = nullptr;
    QAction* tbSort_Colorize = nullptr;
    QAction* tbSort_Descending = nullptr;
    QAction* tbUp = nullptr;
    QAction* tbEditImage = nullptr;
    QAction* tbGo = nullptr;
    // The folder tree's popup.
    QAction* miNewFolder = nullptr;
    QAction* miRenameFolder = nullptr;
    QAction* miDeleteFolder = nullptr;
    QAction* miRelocateFolder = nullptr;
    QAction* miCopyToHere = nullptr;
    QAction* miMoveToHere = nullptr;
    QAction* miExploreFolder = nullptr;
    QAction* miFolderProperties = nullptr;

    TStatusBar* Status() const { return statusBar_; }
    QScrollBar* Scrollbar() const { return scrollbar_; }
    QLineEdit* LocationEdit() const { return location_; }
    QLineEdit* FilterEdit() const { return filter_; }
    QWidget* ThumbsPane() const;
    QWidget* PreviewPane() const;
    TPaintBox32* ThumbsBox() const { return thumbs_; }
    TPanningImgView32* PreviewView() const { return preview_; }
    QTabWidget* RightTabs() const { return tabsRight_; }
    QToolBar* MainToolbar() const { return toolbarMain_; }
    QTreeView* FolderTree() const { return folderTree_; }

    // Core event handlers, presentation side. None lets an exception escape.
    // Connecting the core (its events carry no values; the handlers read the core):
    //   OnScanStart      -> OnScanStart(Core.QueuedCount)
    //   OnScanProgress   -> OnScanProgress(Core.QueuedCount, Core.PendingCount)
    //   OnScanFinished   -> OnScanFinished(Core.IsFolderView),
    //                       OnListChanged(view), OnSelectionChanged(selection), then
    //                       TakePendingFile(visible names): SelectIndex(Index, True, False) and
    //                       Hooks.OpenViewer / Hooks.OpenEditor as it says
    //   OnSelectionChanged -> OnSelectionChanged(selection values; then the category check marks)
    //   OnListChanged    -> OnListChanged(view);  OnInfoChanged(Kind) -> OnInfoChanged(Kind, view)
    //   OnHoverItem      -> OnHoverItem(Hovered != nullptr, HoverPart, Hovered->FileName, Hovered->Name)
    void OnScanStart(int QueuedCount);
    // Returns True when panel 4 was updated at once (every fifth job, at most a few times a
    // second; a count that comes sooner is shown when that time is up, unless the scan ended
    // first). Never pumps events: it runs inside the core's handling of a worker's message.
    bool OnScanProgress(int QueuedCount, int PendingCount);
    // How long the status texts stay at least between two changes during a scan.
    static constexpr int kProgressMs = 250;
    void OnScanFinished(bool CurrentFolderKnown);
    void OnSelectionChanged(const TSelectionInfo& Info);
    // The commands on the selection (marks, categories, convert, copy or move here) and on the
    // focused image (the online search) are enabled only when there is one to act on.
    void EnableSelectionActions(int SelectedCount, bool HasFocused);
    void OnListChanged(const TViewInfo& View);
    // Status panel 4: "N images (S selected)", or "N of M images (S selected)" under a filter.
    void ShowImageCount(int Visible, int All, int Selected);
    void OnInfoChanged(TInfoKind Kind, const TViewInfo& View);
    void OnHoverItem(bool HasItem, int HitPart, const QString& FileName, const QString& Name);

    // The command-line file after a scan: the first visible name equal to it, with -f / -e
    // consumed with it. The file stays pending while no name matches, and only while the view
    // shows its folder.
    TPendingFileAction TakePendingFile(const QStringList& VisibleNames);
    // Ends the wait for the command-line file, -f and -e with it.
    void DropPendingFile();
    // The command-line file could not be read (it is listed as unreadable) and -f or -e asked to
    // open it: shows why (through ShowError, once the core's event is over) and ends the wait.
    void ReportUnreadablePendingFile();
    bool HasPendingFile() const { return pendingFileGiven_; }
    QString PendingFile() const { return pendingFile_; }

    void UpdateScrollbar(const TViewInfo& View);
    void UpdateSortMenu(int SortMode, bool Descending);
    void RebuildGroupsMenu(const QStringList& Captions);
    // Range and page of the scroll bar as last set (rows in all, rows that fit).
    int ScrollRange() const { return scrollRange_; }
    int ScrollWindow() const { return scrollWindow_; }
    int ScanTotal() const { return scanTotal_; }
    int ScanDone() const { return scanDone_; }

    // Loads a folder (not forced: see BrowseTo's checks).
    void BrowseTo(const QString& Path, bool Force);
    // Asks for a backup folder and hands it to the backup hook.
    void AskBackupFolder();
    // Copies both databases into Folder (empty: the stored backup folder, else the program
    // folder), remembers the folder and the date, and says how it went.
    void BackupDatabase(const QString& Folder);
    // Writes "Window.ini".
    bool SaveLayout(QString* Error = nullptr);
    // Fills the rating and colour popup from the items of the "Rating && Color" submenu.
    void BuildRatingColorPopup();

    // A path not starting with "/" is taken relative to the program folder.
    QString MakeAppRelative(const QString& Path) const;
    // True while Shift is held at the moment of the call.
    static bool IsShiftDown();
    // Opens a folder in the file manager.
    static bool OpenInExplorer(const QString& Folder);
    // The file manager's properties of a file or folder; a failure is shown. Nothing for "".
    void ShowFileProperties(const QString& Path);
    // Target takes Source's window state and, when that is normal, its position and size.
    static void CopyWindowPlacement(const QWidget* Source, QWidget* Target);

    // Opens the viewer on the focused item: nothing without one or while the viewer is shown.
    void OpenFocusedInViewer();
    // The categories' usage counts read again and shown in the search tree (after anything that
    // changes which images carry them: assigning, deleting, copying).
    void RecountCategoryUsage();
    // The editor side (Form.Main.Editor.cpp). Edit (Ctrl+E, Shift+Enter, the toolbar and preview
    // Edit buttons, -e): with a focused image, Hooks.OpenEditor. While the editor is shown the
    // window is hidden, its keys do nothing and only the actions marked HelpContext 1 (copy,
    // delete, show in the file manager) stay enabled; SetEditorMode(false) gives all back.
    void actFileEditExecute();
    void SetEditorMode(bool Shown);
    // The window's key preview while the editor is shown, and Shift+Enter; True when it took the key.
    bool EditorKeyDown(int& Key, TShiftState Shift);
    // A double click on the grid opens the viewer over a cell's image or its empty part, never
    // over its caption, rating, colour or tag box.
    void ThumbsDblClick(int X, int Y);
    // The key map of the grid and the preview: Enter opens or closes the viewer, Delete deletes,
    // C and M copy or move the selection through the folder question, the rest goes to
    // the core's keys, then to the pane's own navigation.
    void HandleThumbKey(int& Key, TShiftState Shift);
    // The window's key preview: in viewer mode every key goes to the viewer. True when taken.
    bool FormKeyDown(int& Key, TShiftState Shift, bool Keypad);

    // Moves or copies the selection into Target; an empty Target asks for the folder first.
    void MoveOrCopySelection(bool Move, const QString& Target);
    // The window's own keys, before the focused control sees them (Shift+Enter, F, F5 to F9,
    // Ctrl+F, Enter and Space over the category tree). True when the key was taken.
    bool FormKeyPreview(int Key, TShiftState Shift);
    // Dragging from the grid (out to other programs, back in to reorder).
    TGridDragDrop* GridDrag() const { return gridDrag_; }
    // The main toolbar's buttons and style as the user set them ("Customize toolbar").
    TToolbarCustomizer* ToolbarCustomizer() const { return toolbarCustomizer_.get(); }
    void actCustomizeToolbarExecute();
    // Focuses Item (an image of the view) and opens the rename dialog on it.
    void RenameItem(const TImageItem& Item);
    // The folder of the folder tree's commands: the one the last right click on the tree chose;
    // empty before any. Setting it is the right click's half that tests and scripts can reach.
    QString ContextFolder() const;
    void SetContextFolder(const QString& Folder);

    // Bookmarks and external programs (Form.Main.Lists.cpp): the two lists, loaded from the data
    // folder when the window is first shown and written back when it closes, and their menus.
    TBookmarks& Bookmarks() { return *bookmarks_; }
    TExtPrograms& ExtPrograms() { return *extPrograms_; }
    // Replaces the list items (Tag 0 or more) of Menu by one item a bookmark, in list order, in
    // front of the fixed items; OnClick gets the bookmark's index. Also the editor's quick-save menu.
    void FillBookmarkMenu(QMenu* Menu, const std::function<void(int Index)>& OnClick, bool WithShortcuts = false);
    void RebuildBookmarkMenus();
    void RebuildExtProgramsMenu();
    // A bookmark of the "Bookmarks " menu: Shift deletes it, else its folder is opened.
    void BookmarkItemClick(int Index);
    // Copies or moves the selection into the bookmark's folder.
    void QuickCopyItemClick(int Index);
    void QuickMoveItemClick(int Index);
    // True when the bookmark names a folder that exists; otherwise says why.
    bool BookmarkFolderUsable(const TBookmark& B);
    // Bookmarks the current folder (in a mixed view: the focused item's folder).
    void tbAddBookmarkClick();
    void tbBookmarkEditorClick();
    void tbProgramsEditorClick();
    // Opens the focused file with the program at Tag, or with its default program for a Tag below 0.
    void OpenExtProgram(int Tag);
    // Tools (Form.Main.Tools.cpp): settings, the XnViewMP import, the reverse search, saving thumbnails.
    void actSettingsExecute();
    void ImportXnViewClick();
    void actReverseImageSearchExecute();
    void actSaveThumbnailsExecute();
    // What the settings dialog needs of the core.
    TSettingsHost SettingsHost();
    // Gives the core new settings and shows them: clears the memory cache and redraws.
    void ApplySettings(const TCoreSettings& Settings);
    // Enables the actions whose hooks are set (settings, reverse search); call after setting them.
    void HooksChanged();
    // Runs a modal dialog through Hooks.RunModal, or exec.
    int RunModal(QDialog& Dialog);
    // The category panel (both trees) and the categories copied by "Copy categories" (TagIDs).
    TCategoryPanel* CategoryPanel() const { return categoryPanel_; }
    const std::vector<int>& CopiedCategories() const { return copiedCategories_; }
    QLineEdit* CategorySearchEdit() const { return catSearch_; }

    // Runs F; an exception (a fault: commands return their failures) is logged, shown in an error
    // box and goes no further.
    void Guard(const std::function<void()>& F);

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // Creation, in the order of the start-up.
    void FormCreate(const TFMainStart& Start);
    void FormShow();
    void SetupPaths();
    void BuildWidgets();
    void BuildActions();
    void BuildMenus();
    void BuildToolbars();
    void BuildDocks();
    void RestoreLayout();

    QAction* AddAction(const char* Name, const QString& Caption, const QKeySequence& Shortcut = {}, int Tag = 0,
                       const QString& Hint = {});
    QAction* Item(QObject* Owner, const char* Name, const QString& Caption, int Tag = -1);
    QAction* Placeholder(const char* Name, const QString& Caption);
    // FollowVisible False: the entry is shown or hidden on its own (a toolbar button hidden from the start).
    QAction* Proxy(QAction* Source, const QString& Caption, bool FollowVisible = true);
    QMenu* NewMenu(const char* Name, const QString& Title);
    void SearchScopeChanged();
    void GroupClicked(int Tag);
    // Selects and shows Folder in the folder tree, again as the model lists its levels.
    void ShowInFolderTree(const QString& Folder);
    void FolderTreeLoaded(const QString& Folder);

    // The core: created and initialised by FormCreate, connected to the handlers below.
    void CreateCore(const TFMainStart& Start);
    void ConnectActions();
    // The preview pane's input (Form.Main.Preview.cpp): keys, the middle button, wheel browsing;
    // the press-to-magnify is the pane's own.
    void ConnectPreview();
    bool PreviewMouseWheel(int WheelDelta);
    // Rebuild thumbnails, scan missing thumbnails, reload thumbnail styles.
    void ConnectPaneCommands();
    // Tree row heights on dense screens and the large controls of Tablet.Enlarge.
    void ApplyDisplaySettings();
    void DestroyCore();
    // The core's events: read the core, then show through the presentation handlers above.
    void CoreScanStart();
    void CoreScanProgress();
    void CoreScanFinished();
    void CoreSelectionChanged();
    void CoreListChanged();
    void CoreInfoChanged(TInfoKind Kind, int Value);
    void CoreHoverItem();
    // After a scan or query: the location box and the status bar's note say what the view shows
    // ("<Database>" for a query view, with the pictures it left out for missing files).
    void ShowViewSource();
    TViewInfo CoreView() const;
    void ShowCategoryChecks();
    // Shows the focused image in the preview (the pane is emptied when nothing is focused).
    void ShowPreview();
    // Grid input.
    void ThumbsMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    // "Customize toolbar": made when the actions are connected, applied after "Window.ini" is read.
    void ConnectToolbarCustomizer();
    // Go, "Bookmark" and "Convert": the buttons the customizer can put on the toolbar.
    void ConnectToolbarActions();
    // Go: opens the folder the location box names (or, with none, the folder tree's).
    void tbGoClick();
    void RestoreToolbarLayout();
    void StoreToolbarLayout();
    std::unique_ptr<TToolbarCustomizer> toolbarCustomizer_;
    // The grid's touch gestures (Tablet.Gestures).
    void ConnectGridTouch();
    // Opens a menu at a point of the grid.
    void PopupAt(QMenu* Popup, int X, int Y);
    bool FocusSearchTree(TShiftState Shift);
    bool HotCategoryKey(int Key);
    void ThumbsKeyDown(int& Key, TShiftState Shift);
    void ThumbsResized();
    void ScrollbarChanged(int Value);
    void SortItemClicked(QAction* Item);
    void SelectGroup(int Index);
    // True while the core runs a step that must not lose its object (a load or a long operation on
    // the stack).
    bool CoreInStep() const;

    // Highlights, tags, selection, ratings and colour labels (Form.Main.Marks.cpp).
    void ConnectMarkActions();
    void FollowHighlightAction(const QAction* Source, THighlight Which);
    void actHLAnimatedExecute();
    void actHLUncategorizedExecute();
    void actHLUnratedExecute();
    void actHLInvalidExtExecute();
    void actHLDoSelectExecute();
    void actHLDoFilterExecute();
    void actSelectAllExecute();
    void actSelectNoneExecute();
    void actSelectInvertExecute();
    void actTagsClearExecute();
    void actTagsFilterExecute();
    void actTagsSelectTaggedExecute();
    void actTagsShowBoxExecute();
    void actRating0Execute(QAction* Sender);
    void actColor0Execute(QAction* Sender);
    void actClearRatingColorExecute();
    // The visible items that pass (highlighted or tagged) become the selection, the first focused.
    void SelectMarked(bool (*Marked)(const TImageItem&));
    // The visible items that do not pass leave the visible list (the selection stays).
    void ShowMarked(bool (*Marked)(const TImageItem&));
    // Sets a rating (kind 0) or colour label (kind 1) on the selection; a failure is shown.
    bool ApplyRatingOrColor(uint8_t Kind, int Value);

    // Bookmarks, programs and the tools (Form.Main.Lists.cpp, Form.Main.Tools.cpp).
    void ConnectListActions();
    void ConnectToolActions();
    void LoadLists();
    void SaveLists();
    // Writes one list back to its file now (a loaded list only); a failure is shown.
    void SaveBookmarks();
    void SaveExtPrograms();
    std::unique_ptr<TBookmarks> bookmarks_;
    std::unique_ptr<TExtPrograms> extPrograms_;

    // Delete, rename, copy to and move to (Form.Main.Files.cpp).
    void ConnectFileActions();
    void ConnectEditAction();
    // The actions SetEditorMode(true) disabled, enabled again when the editor closes.
    std::vector<QAction*> editorMuted_;
    void actFileDeleteExecute();
    void actFileRenameExecute();
    // The folder tree's commands and drops (Form.Main.Folders.cpp).
    void ConnectFolderActions();
    // Asks for a name and makes that folder in Parent (a message when there is no such folder).
    void actFileNewFolderExecute(const QString& Parent);
    void miRenameFolderClick();
    void miDeleteFolderClick();
    void miRelocateFolderClick();
    void DropFilesOnFolder(const QStringList& Files, const QString& Folder, bool Copy);
    void ShowFolderStatus(const TStatus& Status);
    // The open folder went (Why says how): the status bar says so, and the location box and the
    // folder tree show Nearest, the nearest folder above it that exists.
    void ShowFolderGone(const QString& Nearest, const QString& Why);
    void actFileExploreExecute();
    void actSetWallpaperExecute();
    void actBrowseToParentExecute();

    // The organiser (Form.Main.Organiser.cpp).
    void CreateCategoryPanel(QWidget* CategoryPage, QWidget* SearchPage);
    // Reads "CategoryTree.ini", counts the categories' use and builds both trees (start-up).
    void InitOrganiser();
    void InitCategoryTrees();
    void ConnectOrganiserActions();
    // Ctrl/Shift+Backspace empties the name filter, Enter and Escape go to the grid. True when taken.
    bool FilterKeyDown(QKeyEvent* Event);
    // The grid gets the keyboard focus; with nothing focused the first image is focused.
    void FocusGrid();
    void edFilterChange(const QString& Text);
    void actCatImgCopyExecute();
    void actCatImgPasteExecute();
    void actCatImgClearExecute();
    bool AskNewCategoryName(QString& Name);
    void actCatNewSubCategoryExecute(QAction* Sender);
    void actCatRenameExecute();
    void actCatDeleteExecute();
    void actCatSortExecute();
    void actCatSearchExecute();
    void actCatSearchClearExecute();
    void actRefreshExecute();
    // Writes each selected image beside itself in Format (1 BMP, 4 JPEG, 5 PNG).
    void ConvertSelection(int Format);
    void SaveOrder(bool XnView, bool SetMode);
    void tbSearchNewestClick(QAction* Sender);
    void bWriteHashesClick();
    void actFileFindSimilar_CurrExecute();
    std::unique_ptr<TCoreCategoryHost> categoryHost_;
    TCategoryPanel* categoryPanel_ = nullptr;
    std::vector<int> copiedCategories_;

    QString programDir_;
    QString userDataDir_;
    QString dataDir_;
    QString settingsFile_;
    QString databaseDir_;
    TCmdLineOptions options_;
    TWindowIni windowIni_;

    QString pendingFile_;
    // The folder the command-line file lies in: only a scan of it may take the file.
    QString pendingFolder_;
    bool pendingFileGiven_ = false;
    bool shown_ = false;
    bool closed_ = false;

    int scanTotal_ = 0;
    int scanDone_ = 0;
    // The scan's progress as last shown, and the one waiting for its turn (Pending < 0: none).
    QElapsedTimer progressShown_;
    int progressQueued_ = 0;
    int progressPending_ = -1;
    bool progressArmed_ = false;
    void ShowScanProgress(int QueuedCount, int PendingCount);
    int scrollRange_ = 0;
    int scrollWindow_ = 0;
    // While a folder loads, the list grows every step: the scroll bar follows at most once every
    // kProgressMs (each of its paints waits for Qt's paint helper threads); the view that waits
    // for its turn is the newest one reported; the end of a scan shows the core's own at once.
    QElapsedTimer scrollShown_;
    TViewInfo scrollWaiting_;
    bool scrollPending_ = false;
    bool scrollArmed_ = false;

    QActionGroup* sortGroup_ = nullptr;
    QToolBar* toolbarMain_ = nullptr;
    TStatusBar* statusBar_ = nullptr;
    QScrollBar* scrollbar_ = nullptr;
    // Owned as a child of this window while shown.
    TFProgress* progress_ = nullptr;
    std::unique_ptr<TVireldo> FCore;
    bool startFailed_ = false;
    QString startError_;
    bool paintingThumbs_ = false;
    std::unordered_map<int, TCategoryCheck> categoryChecks_;

    TPaintBox32* thumbs_ = nullptr;
    TGridDragDrop* gridDrag_ = nullptr;
    TPanningImgView32* preview_ = nullptr;
    // Wheel turns over the preview not yet worth a whole notch (fine-grained wheels and pads).
    int previewWheel_ = 0;
    // The preview pane as the core's target; the core's preview drawing goes there.
    std::unique_ptr<TImgViewTarget> previewTarget_;
    QLineEdit* location_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QLineEdit* catSearch_ = nullptr;
    QTreeView* folderTree_ = nullptr;
    // The folder model's icons; the destructor deletes the model first.
    std::unique_ptr<TFolderIconProvider> folderIcons_;
    QFileSystemModel* folderModel_ = nullptr;
    std::unique_ptr<TFolderTreeFollower> treeFollower_;
    QElapsedTimer closeDeferredSince_;
    QTreeView* categoryTree_ = nullptr;
    QTreeView* categoryFilterTree_ = nullptr;
    QTabWidget* tabsRight_ = nullptr;
    QPlainTextEdit* logMemo_ = nullptr;
    QSpinBox* findAmount_ = nullptr;
    QDockWidget* dockPreview_ = nullptr;
    QDockWidget* dockNavigation_ = nullptr;
    QDockWidget* dockCategories_ = nullptr;
    QAction* filterSearchIcon_ = nullptr;
    QAction* filterClear_ = nullptr;
};

// '.' as the decimal separator for the whole process (C library formatting and parsing), set
// after the application object exists, whatever the user's locale.
void SetProcessDecimalSeparator();
