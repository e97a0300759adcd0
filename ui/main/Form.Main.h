// TFMain: the main window frame around the browser: docks, menus and toolbars with every action,
// the status bar, the grid's scroll bar, the sort and groups menus, "Window.ini", start-up and
// shut-down, and the presentation side of the core's events. Lives on the GUI thread.
#pragma once

#include "CmdLineOptions.h"
#include "Form.Main.Info.h"
#include "WindowIni.h"

#include <QMainWindow>

#include <functional>

class QAction;
class QActionGroup;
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
class TStatusBar;

// What the program passes to the main window when it creates it.
struct TFMainStart {
    QString ProgramDir; // the program's folder; a trailing "/" is added when missing
    TCmdLineOptions Options;
};

// Connection points for the core: the window calls these when set and does nothing otherwise.
struct TFMainHooks {
    std::function<void(const QString& Folder)> LoadFolder;     // load a folder into the view
    std::function<void(const QString& Folder)> BackupDatabase; // back the databases up into a folder
    std::function<void(int GroupIndex)> SelectGroup;           // a groups-menu item was clicked
    std::function<void()> OpenViewer;                          // open the focused image in the viewer
    std::function<void()> OpenEditor;                          // open the focused image in the editor
    std::function<bool()> IsBusy;                              // the core is loading
    std::function<void()> DestroyCore;                         // shut-down: free the core
};

class TFMain : public QMainWindow {
public:
    explicit TFMain(const TFMainStart& Start, QWidget* Parent = nullptr);
    ~TFMain() override;

    TFMainHooks Hooks;

    // Folders and files of the start-up.
    QString ProgramDir() const { return FProgramDir; }
    QString DataDir() const { return FDataDir; }
    QString SettingsFile() const { return FSettingsFile; }
    QString DatabaseDir() const { return FDatabaseDir; }
    QString WindowIniPath() const { return FProgramDir + QStringLiteral("Window.ini"); }
    const TCmdLineOptions& Options() const { return FOptions; }
    // The setting Viewer.StartupViewType; 1 reopens the previous folder at start.
    int StartupViewType = 0;

    // The window-state storage ("Window.ini"); other windows keep values there too.
    TWindowIni& WindowStorage() { return FWindowIni; }

    // An action or menu item by its object name; nullptr when none.
    QAction* Action(const QString& Name) const;
    QMenu* Menu(const QString& Name) const;
    TStatusBar* Status() const { return FStatusBar; }
    QScrollBar* Scrollbar() const { return FScrollbar; }
    QLineEdit* LocationEdit() const { return FLocation; }
    QLineEdit* FilterEdit() const { return FFilter; }
    QWidget* ThumbsPane() const { return FThumbs; }
    QWidget* PreviewPane() const { return FPreview; }
    QTabWidget* RightTabs() const { return FTabsRight; }
    QToolBar* MainToolbar() const { return FToolbarMain; }

    // Core event handlers, presentation side. None lets an exception escape.
    // Connecting the core (its events carry no values; the handlers read the core):
    //   OnScanStart      -> OnScanStart(Core.QueuedCount)
    //   OnScanProgress   -> OnScanProgress(Core.QueuedCount, Core.PendingCount)
    //   OnScanFinished   -> OnScanFinished(Core.CurrentFolder set && Db.CurrentFolderID > 0),
    //                       OnListChanged(view), OnSelectionChanged(selection), then
    //                       TakePendingFile(visible names): SelectIndex(Index, True, False) and
    //                       Hooks.OpenViewer / Hooks.OpenEditor as it says
    //   OnSelectionChanged -> OnSelectionChanged(selection values; then the category check marks)
    //   OnListChanged    -> OnListChanged(view);  OnInfoChanged(Kind) -> OnInfoChanged(Kind, view)
    //   OnHoverItem      -> OnHoverItem(Hovered != nullptr, HoverPart, Hovered->FileName, Hovered->Name)
    void OnScanStart(int QueuedCount);
    // Returns True when panel 4 was updated (every fifth job).
    bool OnScanProgress(int QueuedCount, int PendingCount);
    void OnScanFinished(bool CurrentFolderKnown);
    void OnSelectionChanged(const TSelectionInfo& Info);
    void OnListChanged(const TViewInfo& View);
    void OnInfoChanged(int Kind, const TViewInfo& View);
    void OnHoverItem(bool HasItem, int HitPart, const QString& FileName, const QString& Name);

    // The command-line file after a scan: the first visible name equal to it, with -f / -e
    // consumed with it. The file stays pending while no name matches.
    TPendingFileAction TakePendingFile(const QStringList& VisibleNames);
    bool HasPendingFile() const { return FPendingFileGiven; }
    QString PendingFile() const { return FPendingFile; }

    void UpdateScrollbar(const TViewInfo& View);
    void UpdateSortMenu(int SortMode, bool Descending);
    void RebuildGroupsMenu(const QStringList& Captions);
    // Range and page of the scroll bar as last set (rows in all, rows that fit).
    int ScrollRange() const { return FScrollRange; }
    int ScrollWindow() const { return FScrollWindow; }
    int ScanTotal() const { return FScanTotal; }
    int ScanDone() const { return FScanDone; }

    // Loads a folder (not forced: see BrowseTo's checks).
    void BrowseTo(const QString& Path, bool Force);
    // Asks for a backup folder and hands it to the backup hook.
    void AskBackupFolder();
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
    // Target takes Source's window state and, when that is normal, its position and size.
    static void CopyWindowPlacement(const QWidget* Source, QWidget* Target);

    // Runs F; an exception is shown in an error box and goes no further.
    void Guard(const std::function<void()>& F);
    // An error box, on top.
    static void ShowError(const QString& Caption, const QString& Text);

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

    QAction* AddAction(const char* Name, const QString& Caption, const QKeySequence& Shortcut = {},
                       int Tag = 0, const QString& Hint = {});
    QAction* Item(QObject* Owner, const char* Name, const QString& Caption, int Tag = -1);
    QAction* Placeholder(const char* Name, const QString& Caption);
    QAction* Proxy(QAction* Source, const QString& Caption);
    QMenu* NewMenu(const char* Name, const QString& Title);
    void SearchScopeChanged();
    void GroupClicked(int Tag);

    QString FProgramDir;
    QString FDataDir;
    QString FSettingsFile;
    QString FDatabaseDir;
    TCmdLineOptions FOptions;
    TWindowIni FWindowIni;

    QString FPendingFile;
    bool FPendingFileGiven = false;
    bool FShown = false;
    bool FClosed = false;

    int FScanTotal = 0;
    int FScanDone = 0;
    int FScrollRange = 0;
    int FScrollWindow = 0;

    QActionGroup* FSortGroup = nullptr;
    QToolBar* FToolbarMain = nullptr;
    TStatusBar* FStatusBar = nullptr;
    QScrollBar* FScrollbar = nullptr;
    QWidget* FThumbs = nullptr;
    QWidget* FPreview = nullptr;
    QLineEdit* FLocation = nullptr;
    QLineEdit* FFilter = nullptr;
    QLineEdit* FCatSearch = nullptr;
    QTreeView* FFolderTree = nullptr;
    QFileSystemModel* FFolderModel = nullptr;
    QTreeView* FCategoryTree = nullptr;
    QTreeView* FCategoryFilterTree = nullptr;
    QTabWidget* FTabsRight = nullptr;
    QPlainTextEdit* FLogMemo = nullptr;
    QSpinBox* FFindAmount = nullptr;
    QDockWidget* FDockPreview = nullptr;
    QDockWidget* FDockNavigation = nullptr;
    QDockWidget* FDockCategories = nullptr;
    QAction* FFilterSearchIcon = nullptr;
    QAction* FFilterClear = nullptr;
};

// '.' as the decimal separator for the whole process (C library formatting and parsing), set
// after the application object exists, whatever the user's locale.
void SetProcessDecimalSeparator();
