// TFMain: the action list, menus, toolbars and docks. Actions whose work is not connected yet
// exist with their names, captions and shortcuts and stay disabled.
#include "Form.Main.h"

#include "TImgView32.h"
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
    const char* Name;
    const char* Caption;
};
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
    auto* A = new QAction(Caption, this);
    A->setObjectName(QLatin1String(Name));
    A->setData(Tag);
    if (!Shortcut.isEmpty())
        A->setShortcut(Shortcut);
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
    auto* A = new QAction(Caption, Owner);
    if (Name)
        A->setObjectName(QLatin1String(Name));
    A->setData(Tag);
    A->setEnabled(false);
    if (auto* W = qobject_cast<QWidget*>(Owner))
        W->addAction(A);
    return A;
}

QAction* TFMain::Placeholder(const char* Name, const QString& Caption)
{
    auto* A = new QAction(Caption, this);
    A->setObjectName(QLatin1String(Name));
    A->setData(-1);
    A->setVisible(false);
    return A;
}

// A menu or toolbar entry with a caption of its own that stands for an action.
QAction* TFMain::Proxy(QAction* Source, const QString& Caption)
{
    auto* A = new QAction(Caption, this);
    A->setObjectName(Source->objectName() + QStringLiteral("_") +
                     QString(Caption).remove(QLatin1Char(' ')).remove(QLatin1Char('.')));
    A->setData(Source->data());
    A->setToolTip(Source->toolTip());
    auto Sync = [A, Source] {
        A->setEnabled(Source->isEnabled());
        A->setVisible(Source->isVisible());
        A->setCheckable(Source->isCheckable());
        A->setChecked(Source->isChecked());
        A->setIcon(Source->icon());
    };
    Sync();
    connect(Source, &QAction::changed, A, Sync);
    connect(A, &QAction::triggered, Source, [Source] { Source->trigger(); });
    return A;
}

QMenu* TFMain::NewMenu(const char* Name, const QString& Title)
{
    auto* M = new QMenu(Title, this);
    M->setObjectName(QLatin1String(Name));
    M->menuAction()->setObjectName(QLatin1String(Name));
    M->menuAction()->setData(-1);
    return M;
}

QAction* TFMain::Action(const QString& Name) const { return findChild<QAction*>(Name); }
QMenu* TFMain::Menu(const QString& Name) const { return findChild<QMenu*>(Name); }

void TFMain::BuildActions()
{
    // Ratings and colour labels share one handler each and tell their value by the Tag.
    AddAction("actRating0", QStringLiteral("Clear rating"), QKeySequence(Qt::ALT | Qt::Key_0), 0);
    for (int I = 1; I <= 5; ++I)
        AddAction(QStringLiteral("actRating%1").arg(I).toLatin1().constData(), QStringLiteral("Rating %1").arg(I),
                  QKeySequence(Qt::ALT | (Qt::Key_0 + I)), I);
    AddAction("actColor0", QStringLiteral("Clear color"), QKeySequence(Qt::SHIFT | Qt::Key_0), 0);
    for (int I = 1; I <= 5; ++I)
        AddAction(QStringLiteral("actColor%1").arg(I).toLatin1().constData(), QStringLiteral("Color %1").arg(I),
                  QKeySequence(Qt::SHIFT | (Qt::Key_0 + I)), I);
    AddAction("actClearRatingColor", QStringLiteral("Clear rating and color"),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_0));
    AddAction("actCatImgCopy", QStringLiteral("Copy categories"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    AddAction("actCatImgPaste", QStringLiteral("Paste categories"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    AddAction("actCatImgClear", QStringLiteral("Clear categories"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_X));
    AddAction("actCatNewCategory", QStringLiteral("New category"), {}, 0);
    AddAction("actCatNewSubCategory", QStringLiteral("New subcategory"), {}, 1);
    AddAction("actCatRename", QStringLiteral("Rename category"));
    AddAction("actCatDelete", QStringLiteral("Remove category"));
    AddAction("actCatProperties", QStringLiteral("Category properties"))->setVisible(false);
    AddAction("actCatSort", QStringLiteral("Sort"), {}, 0, QStringLiteral("Sort child categories alphabetically"));
    AddAction("actCatSearch", QStringLiteral("Search"), {}, 0, QStringLiteral("Start database search"));
    AddAction("actCatSearchClear", QString(), {}, 0, QStringLiteral("Clear search"))
        ->setIcon(style()->standardIcon(QStyle::SP_LineEditClearButton));
    AddAction("actRefresh", QStringLiteral("Refresh"), QKeySequence(Qt::SHIFT | Qt::Key_F5), 0,
              QStringLiteral("Reload current folder"));

    // File actions; HelpContext 1 marks those that still run while the editor is shown.
    AddAction("actFileCopy", QStringLiteral("Copy to..."))->setProperty("HelpContext", 1);
    AddAction("actFileMove", QStringLiteral("Move to..."));
    AddAction("actFileDelete", QStringLiteral("Delete"))->setProperty("HelpContext", 1);
    AddAction("actFileRename", QStringLiteral("Rename..."), QKeySequence(Qt::Key_F2));
    AddAction("actFileEdit", QStringLiteral("Edit"), QKeySequence(Qt::CTRL | Qt::Key_E), 0,
              QStringLiteral("Image editor"));
    AddAction("actFileExplore", QStringLiteral("Show in Explorer"))->setProperty("HelpContext", 1);
    AddAction("actFileProperties", QStringLiteral("Properties"), {}, 0, QStringLiteral("File properties"));
    AddAction("actFileNewFolder", QStringLiteral("New folder..."), {}, 0, QStringLiteral("Create new folder here"));

    // Highlights, tags, selection and the rest.
    for (auto [Name, Caption, Hint] :
         {std::tuple{"actHLAnimated", "Animated", "Highlight animated images"},
          std::tuple{"actHLUncategorized", "Uncategorized", "Highlight uncategorized images"},
          std::tuple{"actHLUnrated", "Unrated", "Highlight unrated images"},
          std::tuple{"actHLInvalidExt", "Incorrect extension", "Highlight images with incorrect extension"}})
        AddAction(Name, QLatin1String(Caption), {}, 0, QLatin1String(Hint))->setCheckable(true);
    AddAction("actHLDoSelect", QStringLiteral("Select highlighted files"));
    AddAction("actHLDoFilter", QStringLiteral("Show highlighted files"));
    AddAction("actSelectAll", QStringLiteral("Select all"), QKeySequence(Qt::CTRL | Qt::Key_A));
    AddAction("actSelectNone", QStringLiteral("Select none"));
    AddAction("actSelectInvert", QStringLiteral("Invert selection"));
    AddAction("actTagsClear", QStringLiteral("Clear tags"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    AddAction("actTagsFilter", QStringLiteral("Show tagged files"), QKeySequence(Qt::SHIFT | Qt::Key_T));
    AddAction("actTagsSelectTagged", QStringLiteral("Select tagged files"), QKeySequence(Qt::CTRL | Qt::Key_T));
    AddAction("actTagsShowBox", QStringLiteral("Show tag box"), QKeySequence(Qt::Key_F4))->setCheckable(true);
    AddAction("actSaveThumbnails", QStringLiteral("Save thumbnails"));
    AddAction("actSettings", QStringLiteral("Preferences"), QKeySequence(Qt::Key_F12));
    AddAction("actCustomizeToolbar", QStringLiteral("Customize toolbar and visual style"),
              QKeySequence(Qt::SHIFT | Qt::Key_F12));
    AddAction("actSetWallpaper", QStringLiteral("Set as wallpaper"), {}, 0,
              QStringLiteral("Set image as Windows background image"));
    AddAction("actBackupDB", QStringLiteral("Backup database"));
    AddAction("actBrowseToParent", QStringLiteral("Browse to parent"));
    AddAction("actBrowseToContaining", QStringLiteral("Browse containing folder"));
    AddAction("actBookmarkItem", QStringLiteral("Bookmark"));
    AddAction("actFileConvert", QStringLiteral("Convert"));
    AddAction("actFileFindSimilar_Curr", QStringLiteral("Current folder"),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), 0, QStringLiteral("Find similar images"));
    AddAction("actFileFindSimilar_All", QStringLiteral("Find similar images"), {}, 1);
    AddAction("actReverseImageSearch", QStringLiteral("Search for image online"));
}

void TFMain::BuildMenus()
{
    auto A = [this](const char* Name) { return Action(QLatin1String(Name)); };

    // Convert format, shared by the Edit menu and the thumbnail popup.
    QMenu* Convert = NewMenu("Convert1", QStringLiteral("Convert format"));
    Item(Convert, "tbConvertJPG", QStringLiteral("To JPEG"));
    Item(Convert, "tbConvertPNG", QStringLiteral("To PNG"));
    Item(Convert, "tbConvertBMP", QStringLiteral("To BMP"));

    // Rename drop-down, shared by the toolbar button and the popup.
    QMenu* RenameMenu = NewMenu("tbRenameMenu", QStringLiteral("Rename"));
    RenameMenu->addAction(A("actFileRename"));
    RenameMenu->addSeparator();
    QMenu* RenameCase = NewMenu("scrRenameCase", QStringLiteral("<RenameCase>"));
    RenameCase->menuAction()->setToolTip(QStringLiteral("Case Conversion"));
    RenameCase->menuAction()->setVisible(false);
    RenameMenu->addMenu(RenameCase);
    RenameMenu->addAction(Placeholder("scrRename", QStringLiteral("<Rename>")));

    // Rating and colour, shared by the popup and the preview panel.
    QMenu* RatingColor = NewMenu("miRatingColor", QStringLiteral("Rating && Color"));
    RatingColor->addAction(A("actClearRatingColor"));
    RatingColor->addSeparator();
    RatingColor->addAction(Placeholder("scrRatingColor", QStringLiteral("<Rating><Color>")));
    RatingColor->addSeparator();
    for (int I = 0; I <= 5; ++I)
        RatingColor->addAction(A(QStringLiteral("actRating%1").arg(I).toLatin1().constData()));
    RatingColor->addSeparator();
    for (int I = 0; I <= 5; ++I)
        RatingColor->addAction(A(QStringLiteral("actColor%1").arg(I).toLatin1().constData()));

    // Scripts and bookmarks: the fixed items (Tag -1); the lists go in front of them later.
    QMenu* Scripts = NewMenu("tbScripts", QStringLiteral("Scripts "));
    Scripts->addSeparator()->setObjectName(QStringLiteral("tbScriptsSeparator"));
    Scripts->actions().last()->setData(-1);
    QAction* Flat = Item(Scripts, "tbScriptsFlatView", QStringLiteral("Flat list"));
    Flat->setToolTip(QStringLiteral("Toggle between submenus or flat, grouped list"));
    Flat->setCheckable(true);
    Flat->setChecked(true);
    Flat->setEnabled(true);
    Item(Scripts, "tbScriptsRefresh", QStringLiteral("Refresh list"))
        ->setToolTip(QStringLiteral("Recreate script listing"));

    QMenu* Bookmarks = NewMenu("tbBookmarks", QStringLiteral("Bookmarks "));
    Bookmarks->addSeparator()->setData(-1);
    Item(Bookmarks, "tbAddBookmark", QStringLiteral("Add current folder"));
    Item(Bookmarks, "tbBookmarkEditor", QStringLiteral("Edit bookmarks"));

    // File
    QMenu* File = NewMenu("tbMenuFile", QStringLiteral("File"));
    File->addAction(A("actBrowseToParent"));
    File->addAction(A("actBrowseToContaining"));
    File->addSeparator();
    File->addAction(A("actFileNewFolder"));
    File->addAction(A("actFileProperties"));
    File->addAction(A("actFileExplore"));
    File->addSeparator();
    File->addAction(Placeholder("scrFile", QStringLiteral("<File>")));
    File->addSeparator();
    QAction* Quit = Item(File, "Close1", QStringLiteral("Quit"));
    Quit->setEnabled(true);
    connect(Quit, &QAction::triggered, this, [this] { close(); });

    // Edit
    QMenu* Edit = NewMenu("tbMenuEdit", QStringLiteral("Edit"));
    Edit->addAction(Proxy(A("actFileEdit"), QStringLiteral("Edit image")));
    Edit->addSeparator();
    Edit->addAction(Placeholder("scrEdit", QStringLiteral("<Edit>")));
    Edit->addSeparator();
    Edit->addAction(A("actFileCopy"));
    Edit->addAction(A("actFileMove"));
    Edit->addMenu(Convert);
    Edit->addSeparator();
    Edit->addAction(A("actFileDelete"));
    Edit->addAction(A("actFileRename"));
    Edit->addSeparator();
    Edit->addAction(A("actCatImgCopy"));
    Edit->addAction(A("actCatImgPaste"));
    Edit->addAction(A("actCatImgClear"));
    Edit->addSeparator();
    Edit->addAction(A("actSelectAll"));
    Edit->addAction(A("actSelectNone"));
    Edit->addAction(A("actSelectInvert"));
    Edit->addAction(A("actTagsSelectTagged"));
    Edit->addAction(Placeholder("scrSelect", QStringLiteral("<Select>")));

    // View
    QMenu* View = NewMenu("tbMenuView", QStringLiteral("View"));
    View->addAction(A("actRefresh"));
    View->addSeparator();
    QMenu* Highlight = NewMenu("Highlight1", QStringLiteral("Highlight"));
    Highlight->addAction(A("actHLAnimated"));
    Highlight->addAction(A("actHLInvalidExt"));
    Highlight->addAction(A("actHLUncategorized"));
    Highlight->addAction(A("actHLUnrated"));
    Highlight->addAction(Placeholder("scrHighlight", QStringLiteral("<Highlight>")));
    Highlight->addSeparator();
    Highlight->addAction(A("actHLDoSelect"));
    Highlight->addAction(A("actHLDoFilter"));
    View->addMenu(Highlight);
    View->addSeparator();
    View->addAction(A("actTagsShowBox"));
    View->addSeparator();
    View->addAction(Placeholder("scrShow", QStringLiteral("<Show><View>")));
    View->addAction(A("actTagsFilter"));
    QAction* ShowAll = Item(View, "ShowAllFiles1", QStringLiteral("Show all files"));
    ShowAll->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A));
    addAction(ShowAll);
    View->addSeparator();
    Item(View, "RebuildThumbnails1", QStringLiteral("Rebuild all thumbnails"));

    // Tools
    QMenu* Tools = NewMenu("tbMenuTools", QStringLiteral("Tools"));
    Tools->addAction(Placeholder("scrList", QStringLiteral("<Tools><List>")));
    Tools->addAction(A("actSetWallpaper"));
    Tools->addSeparator();
    Tools->addAction(A("actFileFindSimilar_All"));
    Tools->addAction(A("actReverseImageSearch"));
    Tools->addSeparator();
    QMenu* Maintenance = NewMenu("Maintenance1", QStringLiteral("Maintenance"));
    Maintenance->addAction(A("actBackupDB"));
    Maintenance->addAction(Placeholder("scrMaintenance", QStringLiteral("<Maintenance>")));
    Maintenance->addSeparator();
    QMenu* Import = NewMenu("Import1", QStringLiteral("Import"));
    Item(Import, "XnViewMPDatabase1", QStringLiteral("From XnViewMP..."));
    Maintenance->addMenu(Import);
    QMenu* Export = NewMenu("Export1", QStringLiteral("Export"));
    Export->menuAction()->setEnabled(false);
    Maintenance->addMenu(Export);
    Maintenance->addSeparator();
    QMenu* Debug = NewMenu("Debug1", QStringLiteral("Debug"));
    Item(Debug, "ScanMissingThumbnails1", QStringLiteral("Scan missing thumbnails"));
    Debug->addAction(A("actSaveThumbnails"));
    Item(Debug, "bWriteHashes", QStringLiteral("Rebuild hashes"));
    Debug->addAction(Placeholder("scrDebug2", QStringLiteral("<Debug>")));
    Maintenance->addMenu(Debug);
    Tools->addMenu(Maintenance);
    Item(Tools, "ReloadThumbnailStyles1", QStringLiteral("Reload thumbnail styles"));
    Tools->addSeparator();
    Tools->addAction(Proxy(A("actCustomizeToolbar"), QStringLiteral("Customize toolbar")));
    Tools->addAction(A("actSettings"));

    // Help: the two web links open their Hint.
    QMenu* Help = NewMenu("tbMenuHelp", QStringLiteral("Help"));
    for (auto [Name, Caption, Url] :
         {std::tuple{"tbURLVireldo", "Vireldo website", "https://www.vireldo.org/"},
          std::tuple{"tbURLForum", "Vireldo support forum", "https://www.vireldo.org/forum/"}}) {
        QAction* Link = Item(Help, Name, QLatin1String(Caption));
        Link->setToolTip(QLatin1String(Url));
        Link->setEnabled(true);
        connect(Link, &QAction::triggered, this,
                [this, Link] { Guard([Link] { Desktop().OpenUrl(Link->toolTip()); }); });
    }
    Help->addSeparator();
    Help->addAction(Placeholder("scrHelp", QStringLiteral("<Help>")));
    Help->addSeparator();
    Item(Help, "tbAbout", QStringLiteral("About Vireldo..."));

    // Sort: one radio group of the 17 modes, Tag = mode code.
    QMenu* Sort = NewMenu("tbSort", QStringLiteral("Sort "));
    FSortGroup = new QActionGroup(this);
    FSortGroup->setExclusive(true);
    int Code = 1;
    for (const TSortItem& S : SortItems) {
        QAction* It = Item(Sort, S.Name, QLatin1String(S.Caption), Code++);
        It->setCheckable(true);
        FSortGroup->addAction(It);
    }
    Sort->addSeparator();
    Item(Sort, "tbSort_Descending", QStringLiteral("Descending"))->setCheckable(true);
    Item(Sort, "tbSort_Colorize", QStringLiteral("Colorize"))->setCheckable(true);
    Sort->addSeparator();
    Sort->addAction(Placeholder("scrSort", QStringLiteral("<Sort>")));

    QMenu* SaveSort = NewMenu("tbSaveSort", QStringLiteral("Save order"));
    Item(SaveSort, "tbSaveSort_fssort", QStringLiteral("Save as fssort.ini"));
    Item(SaveSort, "tbSaveSort_xnview", QStringLiteral("Save as .XnViewSort"));
    SaveSort->addSeparator();
    Item(SaveSort, "tbSortAutoSave", QStringLiteral("Auto save"))->setCheckable(true);

    QMenu* Groups = NewMenu("tbGroups", QStringLiteral("Groups "));
    Groups->menuAction()->setVisible(false);

    // Thumbnail popup.
    QMenu* Popup = NewMenu("popupList", QString());
    Popup->addAction(A("actFileEdit"));
    Popup->addSeparator();
    Popup->addAction(A("actBrowseToContaining"));
    QMenu* Search = NewMenu("Search1", QStringLiteral("Search"));
    Search->addAction(A("actFileFindSimilar_All"));
    Search->addAction(A("actReverseImageSearch"));
    Search->addAction(Placeholder("scrSearch2", QStringLiteral("<Search>")));
    Popup->addMenu(Search);
    QMenu* PopupScripts = NewMenu("Scripts1", QStringLiteral("Scripts"));
    connect(PopupScripts, &QMenu::aboutToShow, this, [PopupScripts, Scripts] {
        PopupScripts->clear();
        PopupScripts->addActions(Scripts->actions());
    });
    Popup->addMenu(PopupScripts);
    Popup->addSeparator();
    QMenu* ExtPrograms = NewMenu("tbExtPrograms", QStringLiteral("Open with..."));
    Item(ExtPrograms, "tbOpenWithExtDefault", QStringLiteral("Default program"));
    ExtPrograms->addSeparator()->setData(-1);
    ExtPrograms->addSeparator()->setData(-1);
    Item(ExtPrograms, "tbProgramsEditor", QStringLiteral("Manage programs"));
    Popup->addMenu(ExtPrograms);
    Popup->addAction(A("actFileExplore"));
    Popup->addAction(A("actSetWallpaper"));
    Popup->addSeparator();
    QMenu* QuickCopy = NewMenu("tbQuickCopy", QStringLiteral("Copy to"));
    QAction* CopyBrowse = Proxy(A("actFileCopy"), QStringLiteral("Browse..."));
    CopyBrowse->setObjectName(QStringLiteral("tbCopyToBrowse"));
    CopyBrowse->setData(-1);
    QuickCopy->addAction(CopyBrowse);
    QuickCopy->addSeparator()->setObjectName(QStringLiteral("tbCopyToSep"));
    Popup->addMenu(QuickCopy);
    QMenu* QuickMove = NewMenu("tbQuickMove", QStringLiteral("Move to"));
    QAction* MoveBrowse = Proxy(A("actFileMove"), QStringLiteral("Browse..."));
    MoveBrowse->setObjectName(QStringLiteral("tMoveToBrowse"));
    MoveBrowse->setData(-1);
    QuickMove->addAction(MoveBrowse);
    QuickMove->addSeparator()->setObjectName(QStringLiteral("tbMoveToSep"));
    Popup->addMenu(QuickMove);
    Popup->addMenu(Convert);
    Popup->addMenu(RenameMenu);
    Popup->addAction(A("actFileDelete"));
    Popup->addSeparator();
    Popup->addMenu(RatingColor);
    QMenu* Categories = NewMenu("Categories1", QStringLiteral("Categories"));
    Categories->addAction(A("actCatImgCopy"));
    Categories->addAction(A("actCatImgPaste"));
    Categories->addSeparator();
    Categories->addAction(Placeholder("scrCategories", QStringLiteral("<Categories>")));
    Categories->addSeparator();
    Categories->addAction(A("actCatImgClear"));
    Popup->addMenu(Categories);
    QMenu* Tag = NewMenu("Tag1", QStringLiteral("Tag"));
    Tag->addAction(A("actTagsClear"));
    Tag->addSeparator();
    Tag->addAction(Placeholder("scrTags", QStringLiteral("<Tags>")));
    Tag->addSeparator();
    Tag->addAction(A("actTagsFilter"));
    Tag->addAction(A("actTagsShowBox"));
    Popup->addMenu(Tag);
    Popup->addSeparator();
    Popup->addAction(Placeholder("scrPopup", QStringLiteral("<Popup>")));
    Popup->addSeparator();
    QMenu* PopupDebug = NewMenu("Debug2", QStringLiteral("Debug"));
    Item(PopupDebug, "ShowItemInfo1", QStringLiteral("Show item info"));
    Item(PopupDebug, "RecreateThumbnail1", QStringLiteral("Recreate thumbnail"));
    PopupDebug->addAction(Placeholder("scrDebug", QStringLiteral("<Debug>")));
    Popup->addMenu(PopupDebug);
    Popup->addAction(A("actFileProperties"));

    // Folder-tree popup.
    QMenu* Folder = NewMenu("PopupFolder", QString());
    QAction* NewFolder = Proxy(A("actFileNewFolder"), A("actFileNewFolder")->text());
    NewFolder->setObjectName(QStringLiteral("miNewFolder"));
    Folder->addAction(NewFolder);
    Item(Folder, "miRenameFolder", QStringLiteral("Rename Folder..."));
    Item(Folder, "miDeleteFolder", QStringLiteral("Delete Folder"));
    Item(Folder, "miRelocateFolder", QStringLiteral("Relocate Folder..."));
    Folder->addSeparator();
    Item(Folder, "miCopyToHere", QStringLiteral("Copy Here"));
    Item(Folder, "miMoveToHere", QStringLiteral("Move Here"));
    Folder->addSeparator();
    Item(Folder, "miExploreFolder", QStringLiteral("Explore"));
    Item(Folder, "miFolderProperties", QStringLiteral("Properties"));

    NewMenu("RatingsColorMenu", QString());
}

void TFMain::BuildToolbars()
{
    auto A = [this](const char* Name) { return Action(QLatin1String(Name)); };

    FToolbarMain = new QToolBar(QStringLiteral("Main Toolbar"), this);
    FToolbarMain->setObjectName(QStringLiteral("ToolbarMain"));
    FToolbarMain->setToolButtonStyle(Qt::ToolButtonTextOnly);
    addToolBar(Qt::TopToolBarArea, FToolbarMain);
    QToolBar* T = FToolbarMain;
    for (const char* M : {"tbMenuFile", "tbMenuEdit", "tbMenuView", "tbMenuTools", "tbMenuHelp"})
        MenuButton(T, Menu(QLatin1String(M)));
    T->addSeparator();
    QAction* Go = Item(this, "tbGo", QStringLiteral("Go"));
    QAction* Up = Proxy(A("actBrowseToParent"), QStringLiteral("Up"));
    Up->setObjectName(QStringLiteral("tbUp"));
    QAction* Refresh = Proxy(A("actRefresh"), QStringLiteral("Refresh"));
    Refresh->setObjectName(QStringLiteral("tbRefresh"));
    for (QAction* Hidden : {Go, Up, Refresh}) {
        T->addAction(Hidden);
        Hidden->setVisible(false);
    }
    MenuButton(T, Menu(QStringLiteral("tbScripts")));
    MenuButton(T, Menu(QStringLiteral("tbBookmarks")));
    T->addAction(Placeholder("scrToolbar", QStringLiteral("<Toolbar>")));
    QAction* EditImage = Proxy(A("actFileEdit"), QStringLiteral("Edit"));
    EditImage->setObjectName(QStringLiteral("tbEditImage"));
    T->addAction(EditImage);
    T->addAction(Proxy(A("actFileCopy"), QStringLiteral("Copy to")));
    T->addAction(Proxy(A("actFileMove"), QStringLiteral("Move to")));
    QAction* Rename = Proxy(A("actFileRename"), QStringLiteral("Rename"));
    Rename->setObjectName(QStringLiteral("tbRename"));
    auto* RenameButton = new QToolButton(T);
    RenameButton->setDefaultAction(Rename);
    RenameButton->setMenu(Menu(QStringLiteral("tbRenameMenu")));
    RenameButton->setPopupMode(QToolButton::MenuButtonPopup);
    RenameButton->setAutoRaise(true);
    T->addWidget(RenameButton);
    T->addAction(A("actFileDelete"));
    T->addAction(A("actFileProperties"));
    T->addSeparator();
    MenuButton(T, Menu(QStringLiteral("tbSort")));
    MenuButton(T, Menu(QStringLiteral("tbSaveSort")), QToolButton::MenuButtonPopup);
    QToolButton* GroupsButton = MenuButton(T, Menu(QStringLiteral("tbGroups")));
    GroupsButton->setObjectName(QStringLiteral("tbGroupsButton"));

    // Right end: the name filter and the debug items.
    auto* Spacer = new QWidget(T);
    Spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    T->addWidget(Spacer);
    FFilter = new QLineEdit(T);
    FFilter->setObjectName(QStringLiteral("edFilter"));
    FFilter->setMaximumWidth(160);
    FFilter->setPlaceholderText(QStringLiteral("Filter"));
    FFilterSearchIcon =
        FFilter->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
    FFilterClear =
        FFilter->addAction(style()->standardIcon(QStyle::SP_LineEditClearButton), QLineEdit::TrailingPosition);
    FFilterClear->setVisible(false);
    T->addWidget(FFilter);
    Item(T, "tbDebug", QStringLiteral("Debug"));
    Item(T, "tbDebugClear", QStringLiteral("Clear log"));
}

void TFMain::BuildDocks()
{
    auto A = [this](const char* Name) { return Action(QLatin1String(Name)); };
    auto PanelBar = [this](QWidget* Parent, const char* Name) {
        auto* B = new QToolBar(Parent);
        B->setObjectName(QLatin1String(Name));
        B->setIconSize(QSize(16, 16));
        B->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return B;
    };

    // Left: preview.
    FDockPreview = new QDockWidget(QStringLiteral("Preview"), this);
    FDockPreview->setObjectName(QStringLiteral("pnlPreview"));
    auto* PreviewBox = new QWidget(FDockPreview);
    auto* PreviewLayout = new QVBoxLayout(PreviewBox);
    PreviewLayout->setContentsMargins(0, 0, 0, 0);
    PreviewLayout->setSpacing(0);
    QToolBar* PreviewBar = PanelBar(PreviewBox, "ToolbarPreview");
    MenuButton(PreviewBar, Menu(QStringLiteral("miRatingColor")));
    PreviewBar->addAction(Placeholder("scrPreview", QStringLiteral("<Preview>")));
    PreviewBar->addAction(A("actFileEdit"));
    PreviewBar->addAction(Proxy(A("actFileFindSimilar_Curr"), QStringLiteral("Find similar images")));
    PreviewBar->addAction(A("actFileProperties"));
    FPreview = new TImgView32(PreviewBox);
    FPreview->setObjectName(QStringLiteral("pbPreview"));
    FPreview->SetColor(0xFF000000);
    FPreview->SetScaleMode(TScaleMode::smResize);
    FPreview->SetScrollBarsVisible(false);
    FPreview->setMinimumSize(120, 120);
    FPreview->setCursor(Qt::CrossCursor);
    PreviewLayout->addWidget(PreviewBar);
    PreviewLayout->addWidget(FPreview, 1);
    FDockPreview->setWidget(PreviewBox);
    addDockWidget(Qt::LeftDockWidgetArea, FDockPreview);

    // Left: navigation.
    FDockNavigation = new QDockWidget(QStringLiteral("Navigation"), this);
    FDockNavigation->setObjectName(QStringLiteral("pnlNavigation"));
    auto* NavBox = new QWidget(FDockNavigation);
    auto* NavLayout = new QVBoxLayout(NavBox);
    NavLayout->setContentsMargins(0, 0, 0, 0);
    NavLayout->setSpacing(2);
    QToolBar* NavBar = PanelBar(NavBox, "ToolbarNavigation");
    MenuButton(NavBar, Menu(QStringLiteral("tbBookmarks")));
    NavBar->addAction(Placeholder("scrNavigation", QStringLiteral("<Navigation>")));
    QAction* NavGo = Item(NavBar, "tbNavGo", QStringLiteral("Go"));
    NavGo->setEnabled(true);
    NavBar->addAction(A("actBrowseToParent"));
    NavBar->addAction(Proxy(A("actRefresh"), QStringLiteral("Refresh")));
    FLocation = new QLineEdit(NavBox);
    FLocation->setObjectName(QStringLiteral("eLocation"));
    FFolderModel = new QFileSystemModel(this);
    FFolderModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    FFolderModel->setRootPath(QStringLiteral("/"));
    FFolderTree = NewTree(NavBox, "FolderTree");
    FFolderTree->setModel(FFolderModel);
    for (int C = 1; C < FFolderModel->columnCount(); ++C)
        FFolderTree->hideColumn(C);
    NavLayout->addWidget(NavBar);
    NavLayout->addWidget(FLocation);
    NavLayout->addWidget(FFolderTree, 1);
    FDockNavigation->setWidget(NavBox);
    addDockWidget(Qt::LeftDockWidgetArea, FDockNavigation);
    connect(FFolderModel, &QFileSystemModel::directoryLoaded, this, [this](const QString& F) { FolderTreeLoaded(F); });
    connect(FFolderTree, &QTreeView::pressed, this, [this] { FTreePending.clear(); });
    connect(FFolderTree, &QTreeView::expanded, this, [this] {
        if (FFolderTree->underMouse())
            FTreePending.clear();
    });
    connect(FFolderTree, &QTreeView::clicked, this,
            [this](const QModelIndex& I) { Guard([&] { BrowseTo(FFolderModel->filePath(I), false); }); });
    connect(FLocation, &QLineEdit::returnPressed, this,
            [this] { Guard([this] { BrowseTo(FLocation->text(), false); }); });
    connect(NavGo, &QAction::triggered, this, [this] {
        Guard([this] {
            if (FLocation->text().isEmpty() || FLocation->text().startsWith(QLatin1Char('<')))
                FLocation->setText(FFolderModel->filePath(FFolderTree->currentIndex()));
            BrowseTo(FLocation->text(), false);
        });
    });

    // Right: categories and search.
    FDockCategories = new QDockWidget(QStringLiteral("Categories"), this);
    FDockCategories->setObjectName(QStringLiteral("pnlCategories"));
    FTabsRight = new QTabWidget(FDockCategories);
    FTabsRight->setObjectName(QStringLiteral("tabsRight"));

    auto* CatPage = new QWidget(FTabsRight);
    auto* CatLayout = new QVBoxLayout(CatPage);
    CatLayout->setContentsMargins(0, 0, 0, 0);
    QToolBar* CatBar = PanelBar(CatPage, "ToolbarCategories");
    CatBar->addAction(A("actCatNewCategory"));
    CatBar->addAction(A("actCatNewSubCategory"));
    CatBar->addAction(A("actCatRename"));
    CatBar->addAction(A("actCatDelete"));
    CatBar->addAction(A("actCatProperties"));
    CatBar->addAction(Placeholder("scrToolbarCategories", QStringLiteral("<ToolbarCategories>")));
    QMenu* CatMore = NewMenu("CategoriesMore1", QStringLiteral("More"));
    CatMore->addAction(Proxy(A("actCatImgCopy"), QStringLiteral("Copy image categories")));
    CatMore->addAction(Proxy(A("actCatImgPaste"), QStringLiteral("Paste image categories")));
    CatMore->addAction(Proxy(A("actCatImgClear"), QStringLiteral("Clear image categories")));
    CatMore->addSeparator();
    CatMore->addAction(Placeholder("scrCategories2", QStringLiteral("<Categories>")));
    CatMore->addSeparator();
    CatMore->addAction(Proxy(A("actCatSort"), QStringLiteral("Sort subcategories")));
    MenuButton(CatBar, CatMore);
    auto* SearchPage = new QWidget(FTabsRight);
    CreateCategoryPanel(CatPage, SearchPage);
    CatLayout->addWidget(CatBar);
    CatLayout->addWidget(FCategoryTree, 1);
    FTabsRight->addTab(CatPage, QStringLiteral("Categories"));

    auto* SearchLayout = new QVBoxLayout(SearchPage);
    SearchLayout->setContentsMargins(0, 0, 0, 0);
    QToolBar* SearchBar = PanelBar(SearchPage, "ToolbarSearch");
    SearchBar->addAction(A("actCatSearch"));
    QMenu* Scope = NewMenu("tbSearchFrom", QStringLiteral("In"));
    auto* ScopeGroup = new QActionGroup(this);
    QAction* All = Item(Scope, "tbSearchFromAllFolders", QStringLiteral("All folders"));
    QAction* Here = Item(Scope, "tbSearchFromCurrentFolder", QStringLiteral("Current folder"));
    QAction* Sub = Item(Scope, "tbSearchFromCurrentSubfolders", QStringLiteral("Current folder and subfolders"));
    Sub->setVisible(false);
    for (QAction* S : {All, Here, Sub}) {
        S->setCheckable(true);
        ScopeGroup->addAction(S);
        connect(S, &QAction::triggered, this, [this] { Guard([this] { SearchScopeChanged(); }); });
    }
    All->setChecked(true);
    All->setEnabled(true);
    MenuButton(SearchBar, Scope);
    SearchBar->addAction(Placeholder("scrToolbarSearch", QStringLiteral("<ToolbarSearch>")));
    QMenu* SearchMore = NewMenu("SearchMore1", QStringLiteral("More"));
    Item(SearchMore, "tbSearchNewest", QStringLiteral("Find newest images"), 0);
    Item(SearchMore, "tbSearchOldest", QStringLiteral("Find oldest images"), 1);
    SearchMore->addSeparator();
    auto* ByGroup = new QActionGroup(this);
    QAction* ByDate = Item(SearchMore, "tbSearchNewestByDate", QStringLiteral("By modification date"));
    QAction* ById = Item(SearchMore, "tbSearchNewestByID", QStringLiteral("By database ID"));
    for (QAction* B : {ByDate, ById}) {
        B->setCheckable(true);
        B->setEnabled(true);
        ByGroup->addAction(B);
    }
    ByDate->setChecked(true);
    auto* AmountBox = new QWidget(SearchMore);
    auto* AmountLayout = new QHBoxLayout(AmountBox);
    AmountLayout->setContentsMargins(8, 2, 8, 2);
    AmountLayout->addWidget(new QLabel(QStringLiteral("How many:"), AmountBox));
    FFindAmount = new QSpinBox(AmountBox);
    FFindAmount->setObjectName(QStringLiteral("seFindIDAmount"));
    FFindAmount->setRange(10, 10000);
    FFindAmount->setSingleStep(10);
    FFindAmount->setValue(50);
    AmountLayout->addWidget(FFindAmount);
    auto* AmountAction = new QWidgetAction(SearchMore);
    AmountAction->setDefaultWidget(AmountBox);
    SearchMore->addAction(AmountAction);
    SearchMore->addSeparator();
    SearchMore->addAction(A("actFileFindSimilar_All"));
    SearchMore->addAction(A("actReverseImageSearch"));
    SearchMore->addAction(Placeholder("scrSearch", QStringLiteral("<Search>")));
    MenuButton(SearchBar, SearchMore);
    QToolBar* SearchBar2 = PanelBar(SearchPage, "ToolbarSearch2");
    FCatSearch = new QLineEdit(SearchBar2);
    FCatSearch->setObjectName(QStringLiteral("eCatSearch"));
    SearchBar2->addWidget(FCatSearch);
    SearchBar2->addAction(A("actCatSearchClear"));
    SearchLayout->addWidget(SearchBar);
    SearchLayout->addWidget(SearchBar2);
    SearchLayout->addWidget(FCategoryFilterTree, 1);
    FTabsRight->addTab(SearchPage, QStringLiteral("Search"));

    FLogMemo = new QPlainTextEdit(FTabsRight);
    FLogMemo->setObjectName(QStringLiteral("LogMemo"));
    FLogMemo->setReadOnly(true);
    FTabsRight->addTab(FLogMemo, QStringLiteral("Debug"));
    FTabsRight->widget(2)->setProperty("tabName", QStringLiteral("tabDebug"));

    FDockCategories->setWidget(FTabsRight);
    addDockWidget(Qt::RightDockWidgetArea, FDockCategories);

    // Centre: the grid and its scroll bar.
    auto* PanelViewer = new QWidget(this);
    PanelViewer->setObjectName(QStringLiteral("PanelViewer"));
    auto* Centre = new QHBoxLayout(PanelViewer);
    Centre->setContentsMargins(0, 0, 0, 0);
    Centre->setSpacing(0);
    FThumbs = new TPaintBox32(PanelViewer);
    FThumbs->setObjectName(QStringLiteral("pbThumbs"));
    FThumbs->setFocusPolicy(Qt::StrongFocus);
    FScrollbar = new QScrollBar(Qt::Vertical, PanelViewer);
    FScrollbar->setObjectName(QStringLiteral("Scrollbar"));
    FScrollbar->setRange(0, 0);
    Centre->addWidget(FThumbs, 1);
    Centre->addWidget(FScrollbar);
    setCentralWidget(PanelViewer);

    FThumbs->setMinimumWidth(160);
    resizeDocks({FDockPreview, FDockCategories}, {240, 220}, Qt::Horizontal);
    resizeDocks({FDockPreview, FDockNavigation}, {220, 400}, Qt::Vertical);

    FStatusBar = new TStatusBar(this);
    setStatusBar(FStatusBar);
}
