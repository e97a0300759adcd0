// TFMain: the action list, menus, toolbars and docks. Actions whose work is not connected yet
// exist with their names, captions and shortcuts and stay disabled.
#include "Form.Main.h"

#include "FolderIconProvider.h"
#include "FolderTreeFollower.h"

#include "ImageViewCursors.h"
#include "TPanningImgView32.h"
#include "TPaintBox32.h"

#include "Seams.h"
#include "IDesktop.h"
#include "StatusBar.h"

#include <QActionGroup>
#include <QDockWidget>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

// The sort modes' items, Tag = mode code.
struct TSortItem {
    // Name becomes the action's object name and Caption its menu text; the mode code is not stored
    // in the item but given by its position in SortItems.
    const char* Name;
    const char* Caption;
};
// Order matters: BuildMenus numbers these entries from 1 in this order, so Custom gets code 1,
// Filename code 3 and Hash code 17. Inserting or moving an entry shifts the code of every entry
// after it, and SortModeAction then finds a different action for the same code.
constexpr TSortItem SortItems[] = {
    {"tbSort_Custom_fssort", "Custom"},
    {"tbSort_Custom_xnview", "Custom (XnView)"},
    {"tbSort_Filename", "Filename"},
    {"tbSort_FilenameNoNum", "Filename (Ignore numbers)"},
    {"tbSort_FilePath", "Folder"},
    {"tbSort_Filesize", "File Size"},
    {"tbSort_FileExt", "File Format"},
    {"tbSort_DateCreated", "Date Created"},
    {"tbSort_DateModified", "Date Modified"},
    {"tbSort_Width", "Dimensions: Width"},
    {"tbSort_Height", "Dimensions: Height"},
    {"tbSort_Ratio", "Dimensions: Aspect Ratio"},
    {"tbSort_Megapixels", "Dimensions: Megapixels"},
    {"tbSort_Rating", "Rating"},
    {"tbSort_Color", "Color"},
    {"tbSort_ID", "Database ID"},
    {"tbSort_Hash", "Hash"},
};

// Makes an auto-raised, text-only tool button on Bar whose default action is the menu's own
// action, so it shows the menu's title and follows that action's state. InstantPopup opens the
// menu on any press; the caller may pass MenuButtonPopup instead to split the button into a main
// part and a separate arrow.
QToolButton* MenuButton(QToolBar* Bar, QMenu* Menu, QToolButton::ToolButtonPopupMode Mode = QToolButton::InstantPopup)
{
    auto* B = new QToolButton(Bar);
    B->setMenu(Menu);
    B->setDefaultAction(Menu->menuAction());
    B->setPopupMode(Mode);
    B->setToolButtonStyle(Qt::ToolButtonTextOnly);
    B->setAutoRaise(true);
    Bar->addWidget(B);
    return B;
}

// A menu on a panel's toolbar, added as the menu's own action: when the panel is too narrow for
// it, the toolbar's overflow menu still offers it, where a button added as a widget is left out.
void PanelMenu(QToolBar* Bar, QMenu* Menu)
{
    Bar->addAction(Menu->menuAction());
    // widgetForAction returns the button the toolbar made for the menu action; if it is not a
    // QToolButton the cast gives null and the button keeps its default popup mode.
    if (auto* B = qobject_cast<QToolButton*>(Bar->widgetForAction(Menu->menuAction())))
        B->setPopupMode(QToolButton::InstantPopup);
}

// The folder tree passes its own name; a single column of names needs no header, so it is hidden.
QTreeView* NewTree(QWidget* Parent, const char* Name)
{
    auto* T = new QTreeView(Parent);
    T->setObjectName(QLatin1String(Name));
    T->setHeaderHidden(true);
    return T;
}

} // namespace

QAction* TFMain::AddAction(const char* Name, const QString& Caption, const QKeySequence& Shortcut, int Tag,
                           const QString& Hint)
{
    // Every action made here is owned by the window, starts disabled and has HelpContext 0; the
    // file actions that still run while the editor is shown are set to 1 afterwards.
    auto* A = new QAction(Caption, this);
    A->setObjectName(QLatin1String(Name));
    // The Tag goes into data() so one handler can serve several actions and read its value there,
    // e.g. actRating3 carries 3.
    A->setData(Tag);
    // A default-constructed sequence is empty and leaves the action without a shortcut.
    if (!Shortcut.isEmpty())
        A->setShortcut(Shortcut);
    // One Hint serves both as the hover tooltip and as the status-bar text.
    if (!Hint.isEmpty()) {
        A->setToolTip(Hint);
        A->setStatusTip(Hint);
    }
    A->setProperty("HelpContext", 0);
    A->setEnabled(false);
    // Shortcuts belong to the window, whichever menu shows the action.
    addAction(A);
    return A;
}

QAction* TFMain::Item(QObject* Owner, const char* Name, const QString& Caption, int Tag)
{
    // The entry is owned by Owner, which may be a menu, a toolbar or the window; when Owner is a
    // widget the action is also added to it, so it appears there at once. A plain QObject owner
    // only parents it.
    auto* A = new QAction(Caption, Owner);
    // Name may be null, which leaves the object name empty.
    if (Name)
        A->setObjectName(QLatin1String(Name));
    A->setData(Tag);
    // Items start disabled like AddAction's; the few that must work at once are enabled by their
    // callers.
    A->setEnabled(false);
    if (auto* W = qobject_cast<QWidget*>(Owner))
        W->addAction(A);
    return A;
}

QAction* TFMain::Placeholder(const char* Name, const QString& Caption)
{
    // Marks a spot in a menu or toolbar under a name such as scrFile; Tag -1 marks it as a fixed
    // item, and being hidden it takes no room.
    auto* A = new QAction(Caption, this);
    A->setObjectName(QLatin1String(Name));
    A->setData(-1);
    A->setVisible(false);
    return A;
}

// A menu or toolbar entry with a caption of its own that stands for an action.
QAction* TFMain::Proxy(QAction* Source, const QString& Caption, bool FollowVisible)
{
    // Owned by the window, not by the menu or toolbar that shows it.
    auto* A = new QAction(Caption, this);
    // The name is the source's plus "_" and the caption without spaces or dots, e.g. actFileEdit
    // with "Edit image" gives actFileEdit_Editimage, so several proxies of one action get distinct
    // names; callers that need a fixed name overwrite it afterwards.
    A->setObjectName(Source->objectName() + QStringLiteral("_") +
                     QString(Caption).remove(QLatin1Char(' ')).remove(QLatin1Char('.')));
    // The proxy carries the source's Tag unless the caller replaces it.
    A->setData(Source->data());
    A->setToolTip(Source->toolTip());
    // Sync copies enabled, checkable, checked and icon from the source, and visibility only when
    // FollowVisible; Up and Refresh on the main toolbar pass false so they stay hidden while their
    // sources are shown.
    auto Sync = [A, Source, FollowVisible] {
        A->setEnabled(Source->isEnabled());
        if (FollowVisible)
            A->setVisible(Source->isVisible());
        A->setCheckable(Source->isCheckable());
        A->setChecked(Source->isChecked());
        A->setIcon(Source->icon());
    };
    // Runs once now so the proxy starts in the source's present state; changed only fires on later
    // edits.
    Sync();
    // With A as context the connection ends when the proxy is deleted.
    connect(Source, &QAction::changed, A, Sync);
    // A proxy has no handlers of its own: triggering it triggers the source, which toggles the
    // source when checkable, and the source's changed signal then runs Sync to give the proxy the
    // source's new checked state.
    connect(A, &QAction::triggered, Source, [Source] { Source->trigger(); });
    return A;
}

QMenu* TFMain::NewMenu(const char* Name, const QString& Title)
{
    // The menu is owned by the window and is found later by its object name through Menu().
    auto* M = new QMenu(Title, this);
    M->setObjectName(QLatin1String(Name));
    // The menu action gets the same name and Tag -1, the mark of fixed items.
    M->menuAction()->setObjectName(QLatin1String(Name));
    M->menuAction()->setData(-1);
    return M;
}

QAction* TFMain::SortModeAction(int Mode) const
{
    // A linear search of the radio group by Tag; a code with no entry, such as 0 or 18, gives
    // null.
    for (QAction* A : sortGroup_->actions())
        if (A->data().toInt() == Mode)
            return A;
    return nullptr;
}
// findChild searches all descendants recursively and returns the first menu with that name, or
// null; with two menus of one name the result is whichever is found first.
QMenu* TFMain::Menu(const QString& Name) const { return findChild<QMenu*>(Name); }

// Must run before BuildMenus, BuildToolbars and BuildDocks, which place these actions through the
// members set here.
void TFMain::BuildActions()
{
    // Ratings and colour labels share one handler each and tell their value by the Tag.
    actRating[0] = AddAction("actRating0", QStringLiteral("Clear rating"), QKeySequence(Qt::ALT | Qt::Key_0), 0);
    for (int I = 1; I <= 5; ++I)
        actRating[I] = AddAction(QStringLiteral("actRating%1").arg(I).toLatin1().constData(),
                                 QStringLiteral("Rating %1").arg(I), QKeySequence(Qt::ALT | (Qt::Key_0 + I)), I);
    // Colour labels use Shift with the digits in the same way: Shift+0 clears, Shift+3 gives
    // colour 3 with Tag 3.
    actColor[0] = AddAction("actColor0", QStringLiteral("Clear color"), QKeySequence(Qt::SHIFT | Qt::Key_0), 0);
    for (int I = 1; I <= 5; ++I)
        actColor[I] = AddAction(QStringLiteral("actColor%1").arg(I).toLatin1().constData(),
                                QStringLiteral("Color %1").arg(I), QKeySequence(Qt::SHIFT | (Qt::Key_0 + I)), I);
    actClearRatingColor = AddAction("actClearRatingColor", QStringLiteral("Clear rating and color"),
                                    QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_0));
    actCatImgCopy =
        AddAction("actCatImgCopy", QStringLiteral("Copy categories"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    actCatImgPaste =
        AddAction("actCatImgPaste", QStringLiteral("Paste categories"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    actCatImgClear =
        AddAction("actCatImgClear", QStringLiteral("Clear categories"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_X));
    // New category carries Tag 0 and New subcategory Tag 1, so one handler can tell them apart.
    actCatNewCategory = AddAction("actCatNewCategory", QStringLiteral("New category"), {}, 0);
    actCatNewSubCategory = AddAction("actCatNewSubCategory", QStringLiteral("New subcategory"), {}, 1);
    actCatRename = AddAction("actCatRename", QStringLiteral("Rename category"));
    actCatDelete = AddAction("actCatDelete", QStringLiteral("Remove category"));
    (actCatProperties = AddAction("actCatProperties", QStringLiteral("Category properties")))->setVisible(false);
    actCatSort =
        AddAction("actCatSort", QStringLiteral("Sort"), {}, 0, QStringLiteral("Sort child categories alphabetically"));
    actCatSearch = AddAction("actCatSearch", QStringLiteral("Search"), {}, 0, QStringLiteral("Start database search"));
    (actCatSearchClear = AddAction("actCatSearchClear", QString(), {}, 0, QStringLiteral("Clear search")))
        ->setIcon(style()->standardIcon(QStyle::SP_LineEditClearButton));
    // Shift+F5 reloads the current folder.
    actRefresh = AddAction("actRefresh", QStringLiteral("Refresh"), QKeySequence(Qt::SHIFT | Qt::Key_F5), 0,
                           QStringLiteral("Reload current folder"));

    // File actions; HelpContext 1 marks those that still run while the editor is shown.
    (actFileCopy = AddAction("actFileCopy", QStringLiteral("Copy to...")))->setProperty("HelpContext", 1);
    // Unlike Copy, Delete and Show in Explorer, Move keeps HelpContext 0.
    actFileMove = AddAction("actFileMove", QStringLiteral("Move to..."));
    (actFileDelete = AddAction("actFileDelete", QStringLiteral("Delete")))->setProperty("HelpContext", 1);
    actFileRename = AddAction("actFileRename", QStringLiteral("Rename..."), QKeySequence(Qt::Key_F2));
    actFileEdit = AddAction("actFileEdit", QStringLiteral("Edit"), QKeySequence(Qt::CTRL | Qt::Key_E), 0,
                            QStringLiteral("Image editor"));
    (actFileExplore = AddAction("actFileExplore", QStringLiteral("Show in Explorer")))->setProperty("HelpContext", 1);
    actFileProperties =
        AddAction("actFileProperties", QStringLiteral("Properties"), {}, 0, QStringLiteral("File properties"));
    actFileNewFolder =
        AddAction("actFileNewFolder", QStringLiteral("New folder..."), {}, 0, QStringLiteral("Create new folder here"));

    // Highlights, tags, selection and the rest.
    for (auto [Member, Name, Caption, Hint] :
         {std::tuple{&TFMain::actHLAnimated, "actHLAnimated", "Animated", "Highlight animated images"},
          std::tuple{&TFMain::actHLUncategorized, "actHLUncategorized", "Uncategorized",
                     "Highlight uncategorized images"},
          std::tuple{&TFMain::actHLUnrated, "actHLUnrated", "Unrated", "Highlight unrated images"},
          std::tuple{&TFMain::actHLInvalidExt, "actHLInvalidExt", "Incorrect extension",
                     "Highlight images with incorrect extension"}})
        (this->*Member = AddAction(Name, QLatin1String(Caption), {}, 0, QLatin1String(Hint)))->setCheckable(true);
    // These two act on whatever the four highlight toggles above mark.
    actHLDoSelect = AddAction("actHLDoSelect", QStringLiteral("Select highlighted files"));
    actHLDoFilter = AddAction("actHLDoFilter", QStringLiteral("Show highlighted files"));
    actSelectAll = AddAction("actSelectAll", QStringLiteral("Select all"), QKeySequence(Qt::CTRL | Qt::Key_A));
    actSelectNone = AddAction("actSelectNone", QStringLiteral("Select none"));
    actSelectInvert = AddAction("actSelectInvert", QStringLiteral("Invert selection"));
    actTagsClear =
        AddAction("actTagsClear", QStringLiteral("Clear tags"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    actTagsFilter =
        AddAction("actTagsFilter", QStringLiteral("Show tagged files"), QKeySequence(Qt::SHIFT | Qt::Key_T));
    actTagsSelectTagged =
        AddAction("actTagsSelectTagged", QStringLiteral("Select tagged files"), QKeySequence(Qt::CTRL | Qt::Key_T));
    (actTagsShowBox = AddAction("actTagsShowBox", QStringLiteral("Show tag box"), QKeySequence(Qt::Key_F4)))
        ->setCheckable(true);
    actSaveThumbnails = AddAction("actSaveThumbnails", QStringLiteral("Save thumbnails"));
    // Preferences on F12, and toolbar customizing on Shift+F12.
    actSettings = AddAction("actSettings", QStringLiteral("Preferences"), QKeySequence(Qt::Key_F12));
    actCustomizeToolbar = AddAction("actCustomizeToolbar", QStringLiteral("Customize toolbar and visual style"),
                                    QKeySequence(Qt::SHIFT | Qt::Key_F12));
    actSetWallpaper = AddAction("actSetWallpaper", QStringLiteral("Set as wallpaper"), {}, 0,
                                QStringLiteral("Set image as Windows background image"));
    actBackupDB = AddAction("actBackupDB", QStringLiteral("Backup database"));
    actBrowseToParent = AddAction("actBrowseToParent", QStringLiteral("Browse to parent"));
    actBrowseToContaining = AddAction("actBrowseToContaining", QStringLiteral("Browse containing folder"));
    actBookmarkItem = AddAction("actBookmarkItem", QStringLiteral("Bookmark"));
    actFileConvert = AddAction("actFileConvert", QStringLiteral("Convert"));
    // The current-folder search has Tag 0 and the shortcut; the preview toolbar shows it through a
    // proxy captioned "Find similar images", while the all-folders action below has Tag 1 and that
    // full caption itself because it sits directly in the Tools and search menus.
    actFileFindSimilar_Curr =
        AddAction("actFileFindSimilar_Curr", QStringLiteral("Current folder"),
                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), 0, QStringLiteral("Find similar images"));
    actFileFindSimilar_All = AddAction("actFileFindSimilar_All", QStringLiteral("Find similar images"), {}, 1);
    actReverseImageSearch = AddAction("actReverseImageSearch", QStringLiteral("Search for image online"));
}

// Needs the actions from BuildActions. BuildToolbars and BuildDocks look up tbMenuFile, tbScripts,
// tbBookmarks, tbRenameMenu, tbSort, tbSaveSort, tbGroups and miRatingColor by name, so this must
// run before them.
void TFMain::BuildMenus()
{

    // Convert format, shared by the Edit menu and the thumbnail popup.
    QMenu* Convert = NewMenu("Convert1", QStringLiteral("Convert format"));
    // Owned by the Convert menu itself; the same menu is added to both Edit and the thumbnail
    // popup, so these entries appear in both.
    tbConvertJPG = Item(Convert, "tbConvertJPG", QStringLiteral("To JPEG"));
    tbConvertPNG = Item(Convert, "tbConvertPNG", QStringLiteral("To PNG"));
    tbConvertBMP = Item(Convert, "tbConvertBMP", QStringLiteral("To BMP"));

    // Rename drop-down, shared by the toolbar button and the popup.
    QMenu* RenameMenu = NewMenu("tbRenameMenu", QStringLiteral("Rename"));
    // A QAction may sit in several menus: actFileRename is also in Edit, and its shortcut stays
    // registered once on the window.
    RenameMenu->addAction(actFileRename);
    RenameMenu->addSeparator();
    QMenu* RenameCase = NewMenu("scrRenameCase", QStringLiteral("<RenameCase>"));
    // The case submenu is hidden through its menu action, so it neither shows nor opens.
    RenameCase->menuAction()->setToolTip(QStringLiteral("Case Conversion"));
    RenameCase->menuAction()->setVisible(false);
    RenameMenu->addMenu(RenameCase);
    RenameMenu->addAction(Placeholder("scrRename", QStringLiteral("<Rename>")));

    // Rating and colour, shared by the popup and the preview panel.
    QMenu* RatingColor = NewMenu("miRatingColor", QStringLiteral("Rating && Color"));
    RatingColor->addAction(actClearRatingColor);
    RatingColor->addSeparator();
    RatingColor->addAction(Placeholder("scrRatingColor", QStringLiteral("<Rating><Color>")));
    RatingColor->addSeparator();
    // Index 0 is the clear entry, 1 to 5 the values.
    for (int I = 0; I <= 5; ++I)
        RatingColor->addAction(actRating[I]);
    RatingColor->addSeparator();
    for (int I = 0; I <= 5; ++I)
        RatingColor->addAction(actColor[I]);

    // Scripts and bookmarks: the fixed items (Tag -1); the lists go in front of them later.
    QMenu* Scripts = NewMenu("tbScripts", QStringLiteral("Scripts "));
    // The separator is named so other code can find it in the menu; addSeparator returns that
    // separator, which is also the menu's last action.
    Scripts->addSeparator()->setObjectName(QStringLiteral("tbScriptsSeparator"));
    // The separator gets Tag -1 like the other fixed items.
    Scripts->actions().last()->setData(-1);
    QAction* Flat = tbScriptsFlatView = Item(Scripts, "tbScriptsFlatView", QStringLiteral("Flat list"));
    Flat->setToolTip(QStringLiteral("Toggle between submenus or flat, grouped list"));
    Flat->setCheckable(true);
    Flat->setChecked(true);
    // Flat list is usable from the start, checked, unlike the other Items that begin disabled.
    Flat->setEnabled(true);
    (tbScriptsRefresh = Item(Scripts, "tbScriptsRefresh", QStringLiteral("Refresh list")))
        ->setToolTip(QStringLiteral("Recreate script listing"));

    QMenu* Bookmarks = NewMenu("tbBookmarks", QStringLiteral("Bookmarks "));
    // Tag -1 marks the separator as fixed; unlike the scripts one it has no name.
    Bookmarks->addSeparator()->setData(-1);
    tbAddBookmark = Item(Bookmarks, "tbAddBookmark", QStringLiteral("Add current folder"));
    tbBookmarkEditor = Item(Bookmarks, "tbBookmarkEditor", QStringLiteral("Edit bookmarks"));

    // File
    QMenu* File = NewMenu("tbMenuFile", QStringLiteral("File"));
    File->addAction(actBrowseToParent);
    File->addAction(actBrowseToContaining);
    File->addSeparator();
    File->addAction(actFileNewFolder);
    File->addAction(actFileProperties);
    File->addAction(actFileExplore);
    File->addSeparator();
    File->addAction(Placeholder("scrFile", QStringLiteral("<File>")));
    File->addSeparator();
    QAction* Quit = Item(File, "Close1", QStringLiteral("Quit"));
    // Quit is enabled at once and closes the window through close(), so the window's normal close
    // handling runs.
    Quit->setEnabled(true);
    connect(Quit, &QAction::triggered, this, [this] { close(); });

    // Edit
    QMenu* Edit = NewMenu("tbMenuEdit", QStringLiteral("Edit"));
    // A proxy lets the Edit menu show its own caption, "Edit image", while the popup below shows
    // actFileEdit as "Edit".
    Edit->addAction(Proxy(actFileEdit, QStringLiteral("Edit image")));
    Edit->addSeparator();
    Edit->addAction(Placeholder("scrEdit", QStringLiteral("<Edit>")));
    Edit->addSeparator();
    Edit->addAction(actFileCopy);
    Edit->addAction(actFileMove);
    Edit->addMenu(Convert);
    Edit->addSeparator();
    Edit->addAction(actFileDelete);
    Edit->addAction(actFileRename);
    Edit->addSeparator();
    Edit->addAction(actCatImgCopy);
    Edit->addAction(actCatImgPaste);
    Edit->addAction(actCatImgClear);
    Edit->addSeparator();
    Edit->addAction(actSelectAll);
    Edit->addAction(actSelectNone);
    Edit->addAction(actSelectInvert);
    Edit->addAction(actTagsSelectTagged);
    Edit->addAction(Placeholder("scrSelect", QStringLiteral("<Select>")));

    // View
    QMenu* View = NewMenu("tbMenuView", QStringLiteral("View"));
    View->addAction(actRefresh);
    View->addSeparator();
    QMenu* Highlight = NewMenu("Highlight1", QStringLiteral("Highlight"));
    Highlight->addAction(actHLAnimated);
    Highlight->addAction(actHLInvalidExt);
    Highlight->addAction(actHLUncategorized);
    Highlight->addAction(actHLUnrated);
    Highlight->addAction(Placeholder("scrHighlight", QStringLiteral("<Highlight>")));
    Highlight->addSeparator();
    Highlight->addAction(actHLDoSelect);
    Highlight->addAction(actHLDoFilter);
    View->addMenu(Highlight);
    View->addSeparator();
    View->addAction(actTagsShowBox);
    View->addSeparator();
    View->addAction(Placeholder("scrShow", QStringLiteral("<Show><View>")));
    View->addAction(actTagsFilter);
    // The item is owned by the View menu and starts disabled.
    ShowAllFiles1 = Item(View, "ShowAllFiles1", QStringLiteral("Show all files"));
    ShowAllFiles1->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A));
    // An action added only to a menu reacts to its shortcut only while that menu is open; adding
    // it to the window as well keeps Ctrl+Alt+A working, as AddAction does for its actions.
    addAction(ShowAllFiles1);
    View->addSeparator();
    RebuildThumbnails1 = Item(View, "RebuildThumbnails1", QStringLiteral("Rebuild all thumbnails"));

    // Tools
    QMenu* Tools = NewMenu("tbMenuTools", QStringLiteral("Tools"));
    Tools->addAction(Placeholder("scrList", QStringLiteral("<Tools><List>")));
    Tools->addAction(actSetWallpaper);
    Tools->addSeparator();
    Tools->addAction(actFileFindSimilar_All);
    Tools->addAction(actReverseImageSearch);
    Tools->addSeparator();
    QMenu* Maintenance = NewMenu("Maintenance1", QStringLiteral("Maintenance"));
    Maintenance->addAction(actBackupDB);
    Maintenance->addAction(Placeholder("scrMaintenance", QStringLiteral("<Maintenance>")));
    Maintenance->addSeparator();
    QMenu* Import = NewMenu("Import1", QStringLiteral("Import"));
    // The Import submenu holds this one entry, disabled like the other Items.
    XnViewMPDatabase1 = Item(Import, "XnViewMPDatabase1", QStringLiteral("From XnViewMP..."));
    Maintenance->addMenu(Import);
    QMenu* Export = NewMenu("Export1", QStringLiteral("Export"));
    // Disabling Export's menu action greys the submenu so it cannot be opened.
    Export->menuAction()->setEnabled(false);
    Maintenance->addMenu(Export);
    Maintenance->addSeparator();
    QMenu* Debug = NewMenu("Debug1", QStringLiteral("Debug"));
    ScanMissingThumbnails1 = Item(Debug, "ScanMissingThumbnails1", QStringLiteral("Scan missing thumbnails"));
    Debug->addAction(actSaveThumbnails);
    bWriteHashes = Item(Debug, "bWriteHashes", QStringLiteral("Rebuild hashes"));
    Debug->addAction(Placeholder("scrDebug2", QStringLiteral("<Debug>")));
    Maintenance->addMenu(Debug);
    Tools->addMenu(Maintenance);
    // Reload thumbnail styles sits directly in Tools, after Maintenance.
    ReloadThumbnailStyles1 = Item(Tools, "ReloadThumbnailStyles1", QStringLiteral("Reload thumbnail styles"));
    Tools->addSeparator();
    // A proxy gives the shorter caption here while actCustomizeToolbar keeps its longer one.
    Tools->addAction(Proxy(actCustomizeToolbar, QStringLiteral("Customize toolbar")));
    Tools->addAction(actSettings);

    // Help: the two web links open their Hint.
    QMenu* Help = NewMenu("tbMenuHelp", QStringLiteral("Help"));
    // Each link is enabled at once and keeps its address in its tooltip, which is also what
    // hovering shows.
    for (auto [Name, Caption, Url] :
         {std::tuple{"tbURLVireldo", "Vireldo website", "https://www.vireldo.org/"},
          std::tuple{"tbURLForum", "Vireldo support forum", "https://www.vireldo.org/forum/"}}) {
        QAction* Link = Item(Help, Name, QLatin1String(Caption));
        Link->setToolTip(QLatin1String(Url));
        Link->setEnabled(true);
        // The lambda reads the tooltip when triggered, so a changed tooltip opens the new address;
        // Link is owned by the Help menu.
        connect(Link, &QAction::triggered, this,
                [this, Link] { Guard([Link] { Desktop().OpenUrl(Link->toolTip()); }); });
    }
    Help->addSeparator();
    Help->addAction(Placeholder("scrHelp", QStringLiteral("<Help>")));
    Help->addSeparator();
    tbAbout = Item(Help, "tbAbout", QStringLiteral("About Vireldo..."));

    // Sort: one radio group of the 17 modes, Tag = mode code.
    QMenu* Sort = NewMenu("tbSort", QStringLiteral("Sort "));
    // Exclusive: checking one mode unchecks the one checked before; Descending and Colorize stay
    // outside the group and are checked on their own.
    sortGroup_ = new QActionGroup(this);
    sortGroup_->setExclusive(true);
    // Codes start at 1 and follow SortItems' order; 0 is never a mode code.
    int Code = 1;
    for (const TSortItem& S : SortItems) {
        QAction* It = Item(Sort, S.Name, QLatin1String(S.Caption), Code++);
        It->setCheckable(true);
        // This mode gets only a status tip explaining itself; it stays checkable and in the group
        // like the others.
        if (QLatin1String(S.Name) == QLatin1String("tbSort_FilenameNoNum"))
            It->setStatusTip(QStringLiteral("Not available: it would sort exactly as \"Filename\""));
        sortGroup_->addAction(It);
    }
    Sort->addSeparator();
    (tbSort_Descending = Item(Sort, "tbSort_Descending", QStringLiteral("Descending")))->setCheckable(true);
    (tbSort_Colorize = Item(Sort, "tbSort_Colorize", QStringLiteral("Colorize")))->setCheckable(true);
    Sort->addSeparator();
    Sort->addAction(Placeholder("scrSort", QStringLiteral("<Sort>")));

    QMenu* SaveSort = NewMenu("tbSaveSort", QStringLiteral("Save order"));
    // The two save entries are disabled Items; Auto save below is a separate check item.
    tbSaveSort_fssort = Item(SaveSort, "tbSaveSort_fssort", QStringLiteral("Save as fssort.ini"));
    tbSaveSort_xnview = Item(SaveSort, "tbSaveSort_xnview", QStringLiteral("Save as .XnViewSort"));
    SaveSort->addSeparator();
    (tbSortAutoSave = Item(SaveSort, "tbSortAutoSave", QStringLiteral("Auto save")))->setCheckable(true);

    QMenu* Groups = NewMenu("tbGroups", QStringLiteral("Groups "));
    // Hiding the menu action hides the menu's entry wherever it is shown as an action.
    Groups->menuAction()->setVisible(false);

    // Thumbnail popup.
    QMenu* Popup = NewMenu("popupList", QString());
    Popup->addAction(actFileEdit);
    Popup->addSeparator();
    Popup->addAction(actBrowseToContaining);
    QMenu* Search = NewMenu("Search1", QStringLiteral("Search"));
    Search->addAction(actFileFindSimilar_All);
    Search->addAction(actReverseImageSearch);
    Search->addAction(Placeholder("scrSearch2", QStringLiteral("<Search>")));
    Popup->addMenu(Search);
    QMenu* PopupScripts = NewMenu("Scripts1", QStringLiteral("Scripts"));
    // Each time the popup's Scripts submenu opens it copies the current actions of the Scripts
    // menu, so scripts added there later also show here. clear() deletes only actions this menu
    // owns and shows nowhere else, so the copied entries survive.
    connect(PopupScripts, &QMenu::aboutToShow, this, [PopupScripts, Scripts] {
        PopupScripts->clear();
        PopupScripts->addActions(Scripts->actions());
    });
    Popup->addMenu(PopupScripts);
    Popup->addSeparator();
    QMenu* ExtPrograms = NewMenu("tbExtPrograms", QStringLiteral("Open with..."));
    tbOpenWithExtDefault = Item(ExtPrograms, "tbOpenWithExtDefault", QStringLiteral("Default program"));
    // Both separators carry Tag -1, the mark of fixed items.
    ExtPrograms->addSeparator()->setData(-1);
    ExtPrograms->addSeparator()->setData(-1);
    tbProgramsEditor = Item(ExtPrograms, "tbProgramsEditor", QStringLiteral("Manage programs"));
    Popup->addMenu(ExtPrograms);
    Popup->addAction(actFileExplore);
    Popup->addAction(actSetWallpaper);
    Popup->addSeparator();
    QMenu* QuickCopy = NewMenu("tbQuickCopy", QStringLiteral("Copy to"));
    // The proxy opens the copy dialog through actFileCopy; its generated name is replaced by a
    // fixed one, and its Tag by -1 so it counts as fixed.
    QAction* CopyBrowse = Proxy(actFileCopy, QStringLiteral("Browse..."));
    CopyBrowse->setObjectName(QStringLiteral("tbCopyToBrowse"));
    CopyBrowse->setData(-1);
    QuickCopy->addAction(CopyBrowse);
    // The named separator marks where the menu's fixed part ends.
    QuickCopy->addSeparator()->setObjectName(QStringLiteral("tbCopyToSep"));
    Popup->addMenu(QuickCopy);
    QMenu* QuickMove = NewMenu("tbQuickMove", QStringLiteral("Move to"));
    QAction* MoveBrowse = Proxy(actFileMove, QStringLiteral("Browse..."));
    MoveBrowse->setObjectName(QStringLiteral("tMoveToBrowse"));
    MoveBrowse->setData(-1);
    QuickMove->addAction(MoveBrowse);
    QuickMove->addSeparator()->setObjectName(QStringLiteral("tbMoveToSep"));
    Popup->addMenu(QuickMove);
    // Convert and the rename menu are the same menus used in Edit and on the toolbar.
    Popup->addMenu(Convert);
    Popup->addMenu(RenameMenu);
    Popup->addAction(actFileDelete);
    Popup->addSeparator();
    Popup->addMenu(RatingColor);
    QMenu* Categories = NewMenu("Categories1", QStringLiteral("Categories"));
    Categories->addAction(actCatImgCopy);
    Categories->addAction(actCatImgPaste);
    Categories->addSeparator();
    Categories->addAction(Placeholder("scrCategories", QStringLiteral("<Categories>")));
    Categories->addSeparator();
    Categories->addAction(actCatImgClear);
    Popup->addMenu(Categories);
    QMenu* Tag = NewMenu("Tag1", QStringLiteral("Tag"));
    Tag->addAction(actTagsClear);
    Tag->addSeparator();
    Tag->addAction(Placeholder("scrTags", QStringLiteral("<Tags>")));
    Tag->addSeparator();
    Tag->addAction(actTagsFilter);
    Tag->addAction(actTagsShowBox);
    Popup->addMenu(Tag);
    Popup->addSeparator();
    Popup->addAction(Placeholder("scrPopup", QStringLiteral("<Popup>")));
    Popup->addSeparator();
    QMenu* PopupDebug = NewMenu("Debug2", QStringLiteral("Debug"));
    ShowItemInfo1 = Item(PopupDebug, "ShowItemInfo1", QStringLiteral("Show item info"));
    RecreateThumbnail1 = Item(PopupDebug, "RecreateThumbnail1", QStringLiteral("Recreate thumbnail"));
    PopupDebug->addAction(Placeholder("scrDebug", QStringLiteral("<Debug>")));
    Popup->addMenu(PopupDebug);
    Popup->addAction(actFileProperties);

    // Folder-tree popup.
    QMenu* Folder = NewMenu("PopupFolder", QString());
    // The action's entry, on the folder that was right-clicked (not the tree's current one).
    miNewFolder = Item(Folder, "miNewFolder", actFileNewFolder->text());
    miNewFolder->setToolTip(actFileNewFolder->toolTip());
    miRenameFolder = Item(Folder, "miRenameFolder", QStringLiteral("Rename Folder..."));
    miDeleteFolder = Item(Folder, "miDeleteFolder", QStringLiteral("Delete Folder"));
    miRelocateFolder = Item(Folder, "miRelocateFolder", QStringLiteral("Relocate Folder..."));
    Folder->addSeparator();
    miCopyToHere = Item(Folder, "miCopyToHere", QStringLiteral("Copy Here"));
    miMoveToHere = Item(Folder, "miMoveToHere", QStringLiteral("Move Here"));
    Folder->addSeparator();
    miExploreFolder = Item(Folder, "miExploreFolder", QStringLiteral("Explore"));
    miFolderProperties = Item(Folder, "miFolderProperties", QStringLiteral("Properties"));

    // Only creates an empty untitled menu under this name; it is reached through Menu() or
    // findChild.
    NewMenu("RatingsColorMenu", QString());
}

// Needs BuildMenus first: the menu buttons below find their menus by name, and a name not found
// would hand MenuButton a null menu.
void TFMain::BuildToolbars()
{

    toolbarMain_ = new QToolBar(QStringLiteral("Main Toolbar"), this);
    toolbarMain_->setObjectName(QStringLiteral("ToolbarMain"));
    // Text-only buttons, as these entries have no icons of their own.
    toolbarMain_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    addToolBar(Qt::TopToolBarArea, toolbarMain_);
    QToolBar* T = toolbarMain_;
    // The five main menus become text buttons at the start of the toolbar.
    for (const char* M : {"tbMenuFile", "tbMenuEdit", "tbMenuView", "tbMenuTools", "tbMenuHelp"})
        MenuButton(T, Menu(QLatin1String(M)));
    T->addSeparator();
    QAction* Go = tbGo = Item(this, "tbGo", QStringLiteral("Go"));
    // Up and Refresh are proxies with FollowVisible false, so hiding them below is not undone when
    // their sources change visibility.
    QAction* Up = tbUp = Proxy(actBrowseToParent, QStringLiteral("Up"), false);
    Up->setObjectName(QStringLiteral("tbUp"));
    QAction* Refresh = Proxy(actRefresh, QStringLiteral("Refresh"), false);
    Refresh->setObjectName(QStringLiteral("tbRefresh"));
    // Hidden after being added, so they keep their place in the toolbar but take no room.
    for (QAction* Hidden : {Go, Up, Refresh}) {
        T->addAction(Hidden);
        Hidden->setVisible(false);
    }
    MenuButton(T, Menu(QStringLiteral("tbScripts")));
    MenuButton(T, Menu(QStringLiteral("tbBookmarks")));
    T->addAction(Placeholder("scrToolbar", QStringLiteral("<Toolbar>")));
    // The Edit proxy gets a fixed name in place of actFileEdit_Edit.
    QAction* EditImage = tbEditImage = Proxy(actFileEdit, QStringLiteral("Edit"));
    EditImage->setObjectName(QStringLiteral("tbEditImage"));
    T->addAction(EditImage);
    // Copy to and Move to keep their generated names, e.g. actFileCopy_Copyto.
    T->addAction(Proxy(actFileCopy, QStringLiteral("Copy to")));
    T->addAction(Proxy(actFileMove, QStringLiteral("Move to")));
    QAction* Rename = Proxy(actFileRename, QStringLiteral("Rename"));
    Rename->setObjectName(QStringLiteral("tbRename"));
    // A split button: the main part triggers the Rename proxy and the arrow opens tbRenameMenu.
    // Being added as a widget, it is left out of the overflow menu when the toolbar is too narrow.
    auto* RenameButton = new QToolButton(T);
    RenameButton->setDefaultAction(Rename);
    RenameButton->setMenu(Menu(QStringLiteral("tbRenameMenu")));
    RenameButton->setPopupMode(QToolButton::MenuButtonPopup);
    RenameButton->setAutoRaise(true);
    T->addWidget(RenameButton);
    T->addAction(actFileDelete);
    T->addAction(actFileProperties);
    T->addSeparator();
    MenuButton(T, Menu(QStringLiteral("tbSort")));
    // Save order gets a split button too, its main part being the menu's own action.
    MenuButton(T, Menu(QStringLiteral("tbSaveSort")), QToolButton::MenuButtonPopup);
    QToolButton* GroupsButton = MenuButton(T, Menu(QStringLiteral("tbGroups")));
    // The button gets its own name, as the Groups menu already uses tbGroups.
    GroupsButton->setObjectName(QStringLiteral("tbGroupsButton"));

    // Right end: the name filter and the debug items.
    auto* Spacer = new QWidget(T);
    // The expanding spacer pushes the filter box and the debug entries to the right end.
    Spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    T->addWidget(Spacer);
    filter_ = new QLineEdit(T);
    filter_->setObjectName(QStringLiteral("edFilter"));
    filter_->setMaximumWidth(160);
    filter_->setPlaceholderText(QStringLiteral("Filter"));
    // addAction puts icons inside the line edit and returns their actions; the clear icon starts
    // hidden.
    filterSearchIcon_ =
        filter_->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
    filterClear_ =
        filter_->addAction(style()->standardIcon(QStyle::SP_LineEditClearButton), QLineEdit::TrailingPosition);
    filterClear_->setVisible(false);
    T->addWidget(filter_);
    // Items owned by the toolbar are added to it as buttons, so these two appear after the filter
    // box, disabled.
    tbDebug = Item(T, "tbDebug", QStringLiteral("Debug"));
    tbDebugClear = Item(T, "tbDebugClear", QStringLiteral("Clear log"));
}

// Needs BuildMenus first, as the panel toolbars find their menus by name.
void TFMain::BuildDocks()
{
    // Panel toolbars use 16-pixel icons and text-only buttons.
    auto PanelBar = [](QWidget* Parent, const char* Name) {
        auto* B = new QToolBar(Parent);
        B->setObjectName(QLatin1String(Name));
        B->setIconSize(QSize(16, 16));
        B->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return B;
    };

    // Left: preview.
    dockPreview_ = new QDockWidget(QStringLiteral("Preview"), this);
    dockPreview_->setObjectName(QStringLiteral("pnlPreview"));
    auto* PreviewBox = new QWidget(dockPreview_);
    auto* PreviewLayout = new QVBoxLayout(PreviewBox);
    PreviewLayout->setContentsMargins(0, 0, 0, 0);
    PreviewLayout->setSpacing(0);
    QToolBar* PreviewBar = PanelBar(PreviewBox, "ToolbarPreview");
    // Added through PanelMenu so the rating menu stays reachable in the overflow menu of a narrow
    // panel.
    PanelMenu(PreviewBar, Menu(QStringLiteral("miRatingColor")));
    PreviewBar->addAction(Placeholder("scrPreview", QStringLiteral("<Preview>")));
    PreviewBar->addAction(actFileEdit);
    PreviewBar->addAction(Proxy(actFileFindSimilar_Curr, QStringLiteral("Find similar images")));
    PreviewBar->addAction(actFileProperties);
    preview_ = new TPanningImgView32(PreviewBox);
    preview_->setObjectName(QStringLiteral("pbPreview"));
    preview_->SetColor(0xFF000000);
    preview_->SetScrollBarsVisible(false);
    preview_->setMinimumSize(120, 120);
    // Fitted under the magnifier; a left press shows the picture at actual size.
    preview_->SetSavedCursor(ImageViewCursor(crMagnifier));
    // Fitting is turned on here; the magnifier cursor above goes with it.
    preview_->SetEnableScaling(true);
    PreviewLayout->addWidget(PreviewBar);
    PreviewLayout->addWidget(preview_, 1);
    dockPreview_->setWidget(PreviewBox);
    addDockWidget(Qt::LeftDockWidgetArea, dockPreview_);

    // Left: navigation.
    dockNavigation_ = new QDockWidget(QStringLiteral("Navigation"), this);
    dockNavigation_->setObjectName(QStringLiteral("pnlNavigation"));
    auto* NavBox = new QWidget(dockNavigation_);
    auto* NavLayout = new QVBoxLayout(NavBox);
    NavLayout->setContentsMargins(0, 0, 0, 0);
    NavLayout->setSpacing(2);
    QToolBar* NavBar = PanelBar(NavBox, "ToolbarNavigation");
    PanelMenu(NavBar, Menu(QStringLiteral("tbBookmarks")));
    NavBar->addAction(Placeholder("scrNavigation", QStringLiteral("<Navigation>")));
    QAction* NavGo = Item(NavBar, "tbNavGo", QStringLiteral("Go"));
    NavGo->setEnabled(true);
    NavBar->addAction(actBrowseToParent);
    NavBar->addAction(Proxy(actRefresh, QStringLiteral("Refresh")));
    location_ = new QLineEdit(NavBox);
    location_->setObjectName(QStringLiteral("eLocation"));
    // Folders only, without "." and "..", starting from the file system's root.
    folderModel_ = new QFileSystemModel(this);
    // The model does not take ownership of the icon provider, so the window keeps it in a
    // unique_ptr that must outlive the model's use.
    folderIcons_ = std::make_unique<TFolderIconProvider>();
    folderModel_->setIconProvider(folderIcons_.get());
    folderModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    folderModel_->setRootPath(QStringLiteral("/"));
    folderTree_ = NewTree(NavBox, "FolderTree");
    folderTree_->setModel(folderModel_);
    // Every folder row is one line high: the view need not measure each row to lay out and
    // scroll, which it otherwise does whenever a shown folder changes (files being converted or
    // copied into it) and for every level of a deep path.
    folderTree_->setUniformRowHeights(true);
    // Columns from 1 on (size, type, date) are hidden so only the name column shows.
    for (int C = 1; C < folderModel_->columnCount(); ++C)
        folderTree_->hideColumn(C);
    // Deep folders' names scroll into view instead of being cut to nothing.
    TFolderTreeFollower::ScrollSideways(*folderTree_);
    NavLayout->addWidget(NavBar);
    NavLayout->addWidget(location_);
    NavLayout->addWidget(folderTree_, 1);
    dockNavigation_->setWidget(NavBox);
    addDockWidget(Qt::LeftDockWidgetArea, dockNavigation_);
    // The tree follows a folder while its levels are listed, for 5 seconds without progress.
    treeFollower_ = std::make_unique<TFolderTreeFollower>(folderTree_, folderModel_, 5000);
    // Each folder the model has finished listing goes to FolderTreeLoaded.
    connect(folderModel_, &QFileSystemModel::directoryLoaded, this, [this](const QString& F) { FolderTreeLoaded(F); });
    connect(folderModel_, &QFileSystemModel::rowsInserted, this,
            [this](const QModelIndex& Parent) { treeFollower_->RowsInserted(Parent); });
    connect(folderModel_, &QFileSystemModel::layoutChanged, this, [this] { treeFollower_->Sorted(); });
    // A press in the tree stops the follower; an expansion stops it only under the mouse, so
    // expansions made by code do not.
    connect(folderTree_, &QTreeView::pressed, this, [this] { treeFollower_->Stop(); });
    connect(folderTree_, &QTreeView::expanded, this, [this] {
        if (folderTree_->underMouse())
            treeFollower_->Stop();
    });
    // A click and Enter on a row both browse to that row's path; each handler runs inside Guard.
    connect(folderTree_, &QTreeView::clicked, this,
            [this](const QModelIndex& I) { Guard([&] { BrowseTo(folderModel_->filePath(I), false); }); });
    // Enter on the folder the arrow keys went to opens it, as a click does.
    connect(folderTree_, &QTreeView::activated, this,
            [this](const QModelIndex& I) { Guard([&] { BrowseTo(folderModel_->filePath(I), false); }); });
    // Return in the location box browses to whatever text it holds.
    connect(location_, &QLineEdit::returnPressed, this,
            [this] { Guard([this] { BrowseTo(location_->text(), false); }); });
    connect(NavGo, &QAction::triggered, this, [this] { Guard([this] { tbGoClick(); }); });

    // Right: categories and search.
    dockCategories_ = new QDockWidget(QStringLiteral("Categories"), this);
    dockCategories_->setObjectName(QStringLiteral("pnlCategories"));
    // One tab widget holds the Categories, Search and Debug pages.
    tabsRight_ = new QTabWidget(dockCategories_);
    tabsRight_->setObjectName(QStringLiteral("tabsRight"));

    auto* CatPage = new QWidget(tabsRight_);
    auto* CatLayout = new QVBoxLayout(CatPage);
    CatLayout->setContentsMargins(0, 0, 0, 0);
    QToolBar* CatBar = PanelBar(CatPage, "ToolbarCategories");
    CatBar->addAction(actCatNewCategory);
    CatBar->addAction(actCatNewSubCategory);
    CatBar->addAction(actCatRename);
    CatBar->addAction(actCatDelete);
    CatBar->addAction(actCatProperties);
    CatBar->addAction(Placeholder("scrToolbarCategories", QStringLiteral("<ToolbarCategories>")));
    QMenu* CatMore = NewMenu("CategoriesMore1", QStringLiteral("More"));
    // The More menu shows proxies with longer captions than the Edit menu's entries.
    CatMore->addAction(Proxy(actCatImgCopy, QStringLiteral("Copy image categories")));
    CatMore->addAction(Proxy(actCatImgPaste, QStringLiteral("Paste image categories")));
    CatMore->addAction(Proxy(actCatImgClear, QStringLiteral("Clear image categories")));
    CatMore->addSeparator();
    CatMore->addAction(Placeholder("scrCategories2", QStringLiteral("<Categories>")));
    CatMore->addSeparator();
    CatMore->addAction(Proxy(actCatSort, QStringLiteral("Sort subcategories")));
    PanelMenu(CatBar, CatMore);
    auto* SearchPage = new QWidget(tabsRight_);
    // categoryTree_ and categoryFilterTree_ are used only after this call, which is given both
    // pages.
    CreateCategoryPanel(CatPage, SearchPage);
    CatLayout->addWidget(CatBar);
    CatLayout->addWidget(categoryTree_, 1);
    tabsRight_->addTab(CatPage, QStringLiteral("Categories"));

    auto* SearchLayout = new QVBoxLayout(SearchPage);
    SearchLayout->setContentsMargins(0, 0, 0, 0);
    QToolBar* SearchBar = PanelBar(SearchPage, "ToolbarSearch");
    SearchBar->addAction(actCatSearch);
    QMenu* Scope = NewMenu("tbSearchFrom", QStringLiteral("In"));
    // A QActionGroup is exclusive by default, so one scope is checked at a time.
    auto* ScopeGroup = new QActionGroup(this);
    QAction* All = tbSearchFromAllFolders = Item(Scope, "tbSearchFromAllFolders", QStringLiteral("All folders"));
    QAction* Here = tbSearchFromCurrentFolder =
        Item(Scope, "tbSearchFromCurrentFolder", QStringLiteral("Current folder"));
    QAction* Sub = Item(Scope, "tbSearchFromCurrentSubfolders", QStringLiteral("Current folder and subfolders"));
    // The subfolders scope is hidden but still in the group.
    Sub->setVisible(false);
    for (QAction* S : {All, Here, Sub}) {
        S->setCheckable(true);
        ScopeGroup->addAction(S);
        connect(S, &QAction::triggered, this, [this] { Guard([this] { SearchScopeChanged(); }); });
    }
    // All folders starts checked and enabled; Current folder starts disabled like other Items.
    All->setChecked(true);
    All->setEnabled(true);
    PanelMenu(SearchBar, Scope);
    SearchBar->addAction(Placeholder("scrToolbarSearch", QStringLiteral("<ToolbarSearch>")));
    QMenu* SearchMore = NewMenu("SearchMore1", QStringLiteral("More"));
    // Newest and oldest carry Tags 0 and 1, so one handler can tell them apart.
    tbSearchNewest = Item(SearchMore, "tbSearchNewest", QStringLiteral("Find newest images"), 0);
    tbSearchOldest = Item(SearchMore, "tbSearchOldest", QStringLiteral("Find oldest images"), 1);
    SearchMore->addSeparator();
    auto* ByGroup = new QActionGroup(this);
    // Both orderings are enabled from the start and exclusive in their group; by date starts
    // checked.
    QAction* ByDate = tbSearchNewestByDate =
        Item(SearchMore, "tbSearchNewestByDate", QStringLiteral("By modification date"));
    QAction* ById = tbSearchNewestByID = Item(SearchMore, "tbSearchNewestByID", QStringLiteral("By database ID"));
    for (QAction* B : {ByDate, ById}) {
        B->setCheckable(true);
        B->setEnabled(true);
        ByGroup->addAction(B);
    }
    ByDate->setChecked(true);
    // A spin box inside the menu through a QWidgetAction: from 10 to 10000 in steps of 10,
    // starting at 50.
    auto* AmountBox = new QWidget(SearchMore);
    auto* AmountLayout = new QHBoxLayout(AmountBox);
    AmountLayout->setContentsMargins(8, 2, 8, 2);
    AmountLayout->addWidget(new QLabel(QStringLiteral("How many:"), AmountBox));
    findAmount_ = new QSpinBox(AmountBox);
    findAmount_->setObjectName(QStringLiteral("seFindIDAmount"));
    findAmount_->setRange(10, 10000);
    findAmount_->setSingleStep(10);
    findAmount_->setValue(50);
    AmountLayout->addWidget(findAmount_);
    auto* AmountAction = new QWidgetAction(SearchMore);
    AmountAction->setDefaultWidget(AmountBox);
    SearchMore->addAction(AmountAction);
    SearchMore->addSeparator();
    SearchMore->addAction(actFileFindSimilar_All);
    SearchMore->addAction(actReverseImageSearch);
    SearchMore->addAction(Placeholder("scrSearch", QStringLiteral("<Search>")));
    PanelMenu(SearchBar, SearchMore);
    QToolBar* SearchBar2 = PanelBar(SearchPage, "ToolbarSearch2");
    // The search box is a widget on the second search toolbar, with the clear action after it.
    catSearch_ = new QLineEdit(SearchBar2);
    catSearch_->setObjectName(QStringLiteral("eCatSearch"));
    SearchBar2->addWidget(catSearch_);
    // The clear button has an icon and no caption.
    SearchBar2->setToolButtonStyle(Qt::ToolButtonIconOnly);
    SearchBar2->addAction(actCatSearchClear);
    SearchLayout->addWidget(SearchBar);
    SearchLayout->addWidget(SearchBar2);
    SearchLayout->addWidget(categoryFilterTree_, 1);
    tabsRight_->addTab(SearchPage, QStringLiteral("Search"));

    // The log is read-only and becomes the third tab.
    logMemo_ = new QPlainTextEdit(tabsRight_);
    logMemo_->setObjectName(QStringLiteral("LogMemo"));
    logMemo_->setReadOnly(true);
    tabsRight_->addTab(logMemo_, QStringLiteral("Debug"));
    // widget(2) is logMemo_, the tab just added, as Categories and Search take indexes 0 and 1.
    tabsRight_->widget(2)->setProperty("tabName", QStringLiteral("tabDebug"));

    dockCategories_->setWidget(tabsRight_);
    addDockWidget(Qt::RightDockWidgetArea, dockCategories_);

    // Centre: the grid and its scroll bar.
    auto* PanelViewer = new QWidget(this);
    PanelViewer->setObjectName(QStringLiteral("PanelViewer"));
    auto* Centre = new QHBoxLayout(PanelViewer);
    Centre->setContentsMargins(0, 0, 0, 0);
    Centre->setSpacing(0);
    // Strong focus lets the grid take keyboard focus by click and by Tab.
    thumbs_ = new TPaintBox32(PanelViewer);
    thumbs_->setObjectName(QStringLiteral("pbThumbs"));
    thumbs_->setFocusPolicy(Qt::StrongFocus);
    scrollbar_ = new QScrollBar(Qt::Vertical, PanelViewer);
    scrollbar_->setObjectName(QStringLiteral("Scrollbar"));
    // The range stays 0 to 0, so nothing scrolls until something else sets it.
    scrollbar_->setRange(0, 0);
    Centre->addWidget(thumbs_, 1);
    Centre->addWidget(scrollbar_);
    setCentralWidget(PanelViewer);

    // The grid keeps at least 160 pixels when docks grow.
    thumbs_->setMinimumWidth(160);
    // Preview and Categories start 240 and 220 pixels wide; the two left docks stack vertically,
    // Preview 220 and Navigation 400 pixels high.
    resizeDocks({dockPreview_, dockCategories_}, {240, 220}, Qt::Horizontal);
    resizeDocks({dockPreview_, dockNavigation_}, {220, 400}, Qt::Vertical);

    // The status bar is created last, after the docks and central widget.
    statusBar_ = new TStatusBar(this);
    setStatusBar(statusBar_);
}
