// TFMain: the connection to the browser core: its creation and initialisation, the handlers of
// its events (which read the core and show through the presentation handlers), the grid pane
// the core paints, the preview, the sort menu, and freeing the core at shut-down.
#include "Form.Main.h"
#include "vdThumbWorkers.h"

#include "CategoryPanel.h"
#include "CoreCategoryHost.h"

#include "CategoryChecks.h"
#include "ErrorBox.h"
#include "GridDragDrop.h"
#include "GridTouch.h"
#include "Form.About.h"
#include "Form.Progress.h"
#include "IPrompter.h"
#include "MouseWheel.h"
#include "ImgViewTarget.h"
#include "Seams.h"
#include "StatusBar.h"
#include "TPanningImgView32.h"
#include "TPaintBox32.h"
#include "ImageFiles.h"
#include "TextHelpers.h"
#include "vdThumbPainter.h"
#include "vdImageItem.h"
#include "vdItemCommands.h"
#include "vdPreviewLoader.h"
#include "vdVireldo.h"
#include "vdCatalogueCommands.h"
#include "vdCatalogueEdits.h"
#include "vdFolderWatch.h"
#include "vdQueryViews.h"
#include "vdViewSort.h"

#include <QAction>
#include <QCursor>
#include <QActionGroup>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QToolBar>
#include <QTreeView>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Rows the wheel scrolls a notch.
constexpr int WheelRows = 1;

// The status bar's note on a query view's pictures left out: Missing of them, WithFolders of
// those with their folder gone. "Delete Orphaned Files" passes over folders that are gone, so
// such pictures are sent to "Delete Orphaned Folders".
QString LeftOutNote(int Missing, int WithFolders)
{
    if (Missing <= 0)
        return QString();
    const QString Where = QStringLiteral(" Tools > Preferences > Database > Delete > ");
    if (WithFolders <= 0)
        return (Missing == 1
                    ? QStringLiteral("1 catalogued picture was left out: its file is missing.")
                    : QStringLiteral("%1 catalogued pictures were left out: their files are missing.").arg(Missing)) +
               Where + QStringLiteral("\"Delete Orphaned Files\" removes such entries.");
    if (WithFolders >= Missing)
        return (Missing == 1
                    ? QStringLiteral("1 catalogued picture was left out: its folder is missing.")
                    : QStringLiteral("%1 catalogued pictures were left out: their folders are missing.").arg(Missing)) +
               Where + QStringLiteral("\"Delete Orphaned Folders\" removes such entries.");
    return QStringLiteral("%1 catalogued pictures were left out: their files are missing, %2 of them with their "
                          "folders.")
               .arg(Missing)
               .arg(WithFolders) +
           Where + QStringLiteral("\"Delete Orphaned Files\" and \"Delete Orphaned Folders\" remove such entries.");
}

} // namespace

QWidget* TFMain::ThumbsPane() const { return thumbs_; }
QWidget* TFMain::PreviewPane() const { return preview_; }

void TFMain::CreateCore(const TFMainStart& Start)
{
    FCore = std::make_unique<TVireldo>();
    TVireldo& C = *FCore;
    C.Events().OnSelectionChanged = [this] { Guard([this] { CoreSelectionChanged(); }); };
    C.Events().OnListChanged = [this] { Guard([this] { CoreListChanged(); }); };
    C.Events().OnScanStart = [this] { Guard([this] { CoreScanStart(); }); };
    C.Events().OnScanProgress = [this] { Guard([this] { CoreScanProgress(); }); };
    C.Events().OnScanFinished = [this] { Guard([this] { CoreScanFinished(); }); };
    C.Events().OnInfoChanged = [this](TInfoKind Kind, int Value) {
        Guard([=, this] { CoreInfoChanged(Kind, Value); });
    };
    C.Events().OnHoverItem = [this] { Guard([this] { CoreHoverItem(); }); };
    C.Events().OnViewerItemShown = nullptr;
    // The progress window lives from the operation's start to its finish; the core words the text.
    C.CatalogueHost().SetProgressHandler([this](const TProgressHelper& P) {
        Guard([&] {
            if (!P.Shown) {
                delete std::exchange(progress_, nullptr);
                return;
            }
            const bool Fresh = !progress_;
            if (Fresh)
                progress_ = new TFProgress(this);
            // Only a start leaves the text empty.
            if (Fresh || P.Text.isEmpty())
                progress_->Start(P.Max, P.Min);
            if (!P.Text.isEmpty())
                progress_->Step(P.Position, P.Text);
        });
    });
    // The grid is drawn into the pane's buffer. A refresh asked for while the pane paints itself
    // is part of that paint.
    C.Grid().SetThumbPane(
        &thumbs_->Buffer(),
        [this] {
            if (!paintingThumbs_)
                thumbs_->Refresh();
        },
        // Cells that change while thumbnails come are painted at the screen's pace.
        [this] { thumbs_->UpdateSoon(); });
    // The core draws the focused image into the preview itself, and asks through the prompter
    // when it cannot load one.
    previewTarget_ = std::make_unique<TImgViewTarget>(*preview_);
    C.Preview().SetPreviewTarget(previewTarget_.get());
    C.Events().OnPreviewLoad = nullptr;
    C.Errors().OnError = [](const TError& E, TMsgIcon Icon) { ::ShowError(E, Icon); };
    C.Errors().OnQuestion = [](const QString& Caption, const QString& Text, TMsgIcon Icon, unsigned Buttons) {
        return Prompter().MessageBox(Caption, Text, Icon, Buttons);
    };
    C.Events().OnHandCursor = [this](bool Hand) {
        thumbs_->setCursor(Hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
    };
    C.Events().OnBusy = [](bool Busy) {
        if (Busy)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        else
            QGuiApplication::restoreOverrideCursor();
    };

    C.Files().SetDataFolder(dataDir_);
    if (!Start.PcreExtensionPath.isEmpty())
        C.Files().SetPcreExtensionPath(Start.PcreExtensionPath);
    if (TStatus Started = C.Init(programDir_, preview_, settingsFile_, databaseDir_); !Started) {
        // The catalogue cannot be worked without: the error is shown and the program ends.
        startFailed_ = true;
        TError E = Started.Error();
        startError_ = E.FullText();
        if (E.Caption.isEmpty())
            E.Caption = QStringLiteral("Vireldo");
        ShowError(E);
        return;
    }

    StartupViewType = C.Viewer.StartupViewType;
    tbSort_Colorize->setChecked(C.Viewer.ColorizeGroups);
    tbSortAutoSave->setChecked(C.Viewer.AutoSaveOrder);

    Hooks.LoadFolder = [this](const QString& Folder) {
        if (FCore && FCore->Initialized)
            FCore->LoadFolder(Folder);
    };
    Hooks.BackupDatabase = [this](const QString& Folder) { BackupDatabase(Folder); };
    Hooks.IsBusy = [this] { return FCore && FCore->Busy(); };
    Hooks.SelectGroup = [this](int Index) { SelectGroup(Index); };
    Hooks.DestroyCore = [this] { DestroyCore(); };
    // The open folder went from under the view: the core emptied it; the window says where to.
    C.FolderWatch().OnFolderGone = [this](const QString& Folder, const QString& Nearest) {
        Guard([&] {
            ShowFolderGone(Nearest,
                           QStringLiteral("The folder %1 is gone (deleted, moved or renamed outside Vireldo); its "
                                          "pictures keep their catalogue entries.")
                               .arg(Folder));
        });
    };
}

void TFMain::ConnectActions()
{
    // The wheel scrolls the control under the pointer, not only the focused one.
    new TMouseWheelRouter(this);
    if (QAction* About = tbAbout) {
        About->setEnabled(true);
        connect(About, &QAction::triggered, this, [this] {
            Guard([this] {
                TFAbout Box(this);
                RunModal(Box);
            });
        });
    }

    // The grid: painted by the core into the pane's buffer.
    thumbs_->OnPaintBuffer = [this](TPaintBox32& Box) {
        if (!FCore || !FCore->Initialized) {
            Box.Buffer().Clear(0xFF000000);
            return;
        }
        paintingThumbs_ = true;
        Guard([this] { FCore->Grid().RepaintThumbs(); });
        paintingThumbs_ = false;
    };
    thumbs_->OnFrame = [this](TPaintBox32&) {
        if (!FCore || !FCore->Initialized)
            return;
        paintingThumbs_ = true;
        Guard([this] { FCore->Grid().PaintChangedCells(); });
        paintingThumbs_ = false;
    };
    thumbs_->OnMouseMove = [this](TShiftState Shift, int X, int Y) {
        Guard([=, this] {
            if (FCore && FCore->Initialized)
                FCore->Selection().MouseMove(Shift, X, Y);
        });
    };
    thumbs_->OnMouseUp = [this](TMouseButton Button, TShiftState, int, int) {
        Guard([=, this] {
            if (Button == TMouseButton::Left && FCore && FCore->Initialized)
                if (const TStatus Saved = FCore->Grid().EndReorder(); !Saved)
                    ShowError(Saved.Error());
        });
    };
    thumbs_->OnKeyDown = [this](int& Key, TShiftState Shift) { Guard([&] { ThumbsKeyDown(Key, Shift); }); };
    ConnectPreview();
    thumbs_->OnMouseDown = [this](TMouseButton Button, TShiftState Shift, int X, int Y) {
        Guard([=, this] { ThumbsMouseDown(Button, Shift, X, Y); });
    };
    thumbs_->OnMouseLeave = [this] {
        Guard([this] {
            if (FCore && FCore->Selection().Hovered())
                FCore->Selection().SetHover(nullptr, 0);
        });
    };
    // Dragging the selection out of the grid, and back into it to reorder.
    gridDrag_ = new TGridDragDrop(
        thumbs_, [this] { return FCore.get(); }, this);
    gridDrag_->OnError = [](const TError& E) { ShowError(E); };
    if (FCore && FCore->Initialized && FCore->Tablet.Gestures)
        ConnectGridTouch();
    thumbs_->OnResize = [this] { Guard([this] { ThumbsResized(); }); };
    thumbs_->OnMouseWheel = [this](TShiftState, int Delta, TPoint) {
        const int Notches = Delta / 120;
        if (Notches != 0)
            scrollbar_->setValue(scrollbar_->value() - Notches * WheelRows);
        return true;
    };
    connect(scrollbar_, &QScrollBar::valueChanged, this, [this](int V) { Guard([=, this] { ScrollbarChanged(V); }); });

    // Sort menu.
    for (QAction* A : sortGroup_->actions()) {
        // "Filename (Ignore numbers)" would sort exactly as "Filename": it is not offered.
        A->setEnabled(A->data().toInt() != smFilenameNoNum);
        connect(A, &QAction::triggered, this, [this, A] { Guard([=, this] { SortItemClicked(A); }); });
    }
    QAction* Descending = tbSort_Descending;
    Descending->setEnabled(true);
    connect(Descending, &QAction::triggered, this, [this](bool Checked) {
        Guard([=, this] {
            if (!FCore || !FCore->Initialized)
                return;
            FCore->Sorting().SetDescending(Checked);
            // The folder's stored mode takes the new sign.
            FCore->Sorting().SetSortMode(FCore->Sorting().SortMode(), true, true);
            FCore->Sorting().Sort();
        });
    });
    QAction* Colorize = tbSort_Colorize;
    Colorize->setEnabled(true);
    connect(Colorize, &QAction::triggered, this, [this](bool Checked) {
        Guard([=, this] {
            if (!FCore || !FCore->Initialized)
                return;
            FCore->SetColorizeGroups(Checked);
        });
    });
    QAction* AutoSave = tbSortAutoSave;
    AutoSave->setEnabled(true);
    connect(AutoSave, &QAction::triggered, this, [this](bool Checked) {
        if (FCore)
            FCore->SetAutoSaveOrder(Checked);
    });

    ConnectMarkActions();
    ConnectFileActions();
    ConnectListActions();
    ConnectToolActions();
    ConnectEditAction();

    ConnectPaneCommands();
    ConnectToolbarCustomizer();

    QAction* Backup = actBackupDB;
    Backup->setEnabled(true);
    connect(Backup, &QAction::triggered, this, [this] { Guard([this] { AskBackupFolder(); }); });

    ConnectOrganiserActions();
}

void TFMain::ConnectPaneCommands()
{
    auto Connect = [this](QAction* A, const std::function<void()>& Handler) {
        A->setEnabled(true);
        connect(A, &QAction::triggered, this, [this, Handler] { Guard(Handler); });
    };
    // The selection's thumbnails, or the whole view's when nothing is selected, made again.
    auto Rebuild = [this] {
        TVireldo& C = *FCore;
        if (C.VisibleItems.empty())
            return;
        C.ItemCommands().RemakeThumbnails(C.Selection().Items().empty() ? C.VisibleItems : C.Selection().Items());
    };
    Connect(RebuildThumbnails1, Rebuild);
    Connect(RecreateThumbnail1, Rebuild);
    Connect(ScanMissingThumbnails1, [this] { FCore->Workers().QueueRegenerations(); });
    // Undoes "Show tagged files", "Show highlighted files" and the name filter.
    Connect(ShowAllFiles1, [this] {
        if (FCore->AllItems().empty())
            return;
        {
            const QSignalBlocker Block(filter_);
            filter_->clear();
        }
        filterClear_->setVisible(false);
        filterSearchIcon_->setVisible(true);
        FCore->Filters().ShowAllItems();
    });
    Connect(ReloadThumbnailStyles1, [this] {
        if (FCore->Busy())
            return;
        FCore->Grid().ReloadThumbStyles(dataDir_ + QStringLiteral("thumbstyles.ini"));
        FCore->Grid().Redraw();
    });
}

void TFMain::ApplyDisplaySettings()
{
    TVireldo& C = *FCore;
    auto NodeHeight = [](QTreeView* Tree, int Height) {
        Tree->setStyleSheet(QStringLiteral("QTreeView::item { height: %1px; }").arg(Height));
    };
    // Denser screens get taller tree rows.
    if (logicalDpiY() > 96) {
        categoryTree_->setFont(font());
        categoryFilterTree_->setFont(font());
        for (QTreeView* T : {folderTree_, categoryTree_, categoryFilterTree_})
            NodeHeight(T, 20);
    }
    // Large controls for touch screens.
    if (C.Tablet.Enlarge) {
        toolbarMain_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        QFont Form = font();
        Form.setPointSize(14);
        setFont(Form);
        QFont Bar = toolbarMain_->font();
        Bar.setPointSize(11);
        toolbarMain_->setFont(Bar);
        folderTree_->setFont(Form);
        NodeHeight(folderTree_, 28);
        Menu(QStringLiteral("tbMenuFile"))->menuAction()->setText(QStringLiteral(" File "));
        Menu(QStringLiteral("tbSort"))->menuAction()->setText(QStringLiteral("  Sort  "));
        for (auto [A, Caption] : {std::pair{tbEditImage, "Edit Image"}, {tbGo, "   Go   "}, {tbUp, "   Up   "}})
            A->setText(QLatin1String(Caption));
        filterSearchIcon_->setIcon(QIcon());
        filterClear_->setIcon(QIcon());
        scrollbar_->setFixedWidth(30);
    }
}

void TFMain::BackupDatabase(const QString& FolderArg)
{
    if (!FCore || !TCatalogueCommands(*FCore).Available() || FCore->Busy())
        return;
    const QString Section = QStringLiteral("Settings");
    QString Folder = FolderArg;
    if (Folder.isEmpty()) {
        Folder = windowIni_.ReadString(Section, QStringLiteral("DBBackupDirectory")).trimmed();
        if (Folder.isEmpty() || !QFileInfo(Folder).isDir())
            Folder = userDataDir_;
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const TStatus Copied = TCatalogueCommands(*FCore).BackUpInto(Folder);
    QGuiApplication::restoreOverrideCursor();
    if (!Copied) {
        ShowError(TError{QStringLiteral("There was an error while backing up database."), Copied.Error().FullText(),
                         QStringLiteral("Backup Failed")});
        return;
    }
    windowIni_.WriteString(Section, QStringLiteral("DBBackupDirectory"), Folder);
    // Local date and time, days since 1899-12-30.
    const QDateTime Now = QDateTime::currentDateTime();
    const double Days = double(QDate(1899, 12, 30).daysTo(Now.date())) + Now.time().msecsSinceStartOfDay() / 86400000.0;
    windowIni_.WriteFloat(Section, QStringLiteral("DBBackupDate"), Days);
    Prompter().MessageBox(QStringLiteral("Vireldo"), QStringLiteral("Database backed up successfully."), TMsgIcon::None,
                          mbOK);
}

void TFMain::DestroyCore()
{
    if (!FCore)
        return;
    // The viewer holds the core: it goes first.
    if (Hooks.ReleaseCore) {
        const auto Release = std::move(Hooks.ReleaseCore);
        Hooks.ReleaseCore = nullptr;
        Release();
    }
    // Nothing the core raises while it goes down reaches the window any more.
    if (thumbs_) {
        thumbs_->OnPaintBuffer = nullptr;
        thumbs_->OnFrame = nullptr;
    }
    FCore->DetachWindow();
    FCore->FolderWatch().OnFolderGone = nullptr;
    FCore->CatalogueHost().SetProgressHandler(nullptr);
    delete std::exchange(progress_, nullptr);
    // The settings go to their file while a failure can still be shown; a full disk keeps the old file.
    const TStatus Saved = FCore->Initialized ? FCore->Files().SaveSettings() : TStatus();
    // The core's destruction waits for its workers to end, then frees the view.
    std::unique_ptr<TVireldo> Core = std::move(FCore);
    Core.reset();
    if (!Saved)
        ShowError(Saved.Error());
}

bool TFMain::CoreInStep() const
{
    if (!FCore)
        return false;
    // A long operation lets events run between its chunks with the core on the stack.
    if (FCore->CatalogueHost().Progress().Shown)
        return true;
    const int State = FCore->LoadState();
    // A scan runs on the workers with nothing of the core on the stack; the other busy states
    // only exist inside a call.
    return State != lsIdle && State != lsScanning;
}

// ---------------------------------------------------------------- the core's events

void TFMain::CoreScanStart()
{
    if (FCore)
        OnScanStart(FCore->Workers().QueuedCount());
}

void TFMain::CoreScanProgress()
{
    if (FCore)
        OnScanProgress(FCore->Workers().QueuedCount(), FCore->Workers().PendingCount());
}

void TFMain::CoreScanFinished()
{
    if (!FCore)
        return;
    TVireldo& C = *FCore;
    OnScanFinished(C.OpenFolder().IsFolderView());
    ShowViewSource();
    CoreListChanged();
    CoreSelectionChanged();
    ShowPreview();

    if (!HasPendingFile())
        return;
    // The file was given in its own folder: once the view shows anything else, the wait is over,
    // or a later scan of another folder would open a file that merely has the same name.
    if (C.OpenFolder().MixedFolders() || C.OpenFolder().CurrentFolder() != pendingFolder_) {
        DropPendingFile();
        return;
    }
    QStringList Names;
    Names.reserve(qsizetype(C.VisibleItems.size()));
    for (const TImageItem* Item : C.VisibleItems)
        Names << Item->Name;
    const TPendingFileAction Pending = TakePendingFile(Names);
    if (Pending.Index < 0) {
        ReportUnreadablePendingFile();
        return;
    }
    C.Selection().SelectIndex(Pending.Index, true, false);
    // As any other way of opening it: nothing while the viewer is already on screen.
    if (Pending.OpenViewer)
        OpenFocusedInViewer();
    else if (Pending.OpenEditor && Hooks.OpenEditor)
        Hooks.OpenEditor();
}

void TFMain::ShowViewSource()
{
    TVireldo& C = *FCore;
    if (C.OpenFolder().IsFolderView()) {
        statusBar_->SetNote(QString());
        return;
    }
    // A query view is the catalogue's, whichever folders its pictures lie in.
    location_->setText(QStringLiteral("<Database>"));
    statusBar_->SetNote(LeftOutNote(C.Queries().MissingLeftOut(), C.Queries().MissingFoldersLeftOut()));
}

void TFMain::ReportUnreadablePendingFile()
{
    // A file that could not be read stays out of the view: -f or -e on it would do nothing at all,
    // so the user is told what the decoder found.
    TVireldo& C = *FCore;
    const bool Editor = options_.OptOpenEditor;
    if ((!Editor && !options_.OptOpenViewer) || !C.Unreadable.contains(pendingFile_))
        return;
    const QString Name = pendingFile_;
    QString Cause = C.Workers().FailureCause(C.OpenFolder().CurrentFolder() + Name);
    if (Cause.isEmpty())
        Cause = QStringLiteral("The file could not be read.");
    DropPendingFile();
    // Shown once the core's event is over, as the editor's and the viewer's own boxes are.
    const TError E = Editor ? TError{QStringLiteral("Could not open ") + Name, Cause, QStringLiteral("Image Editor")}
                            : TError{QStringLiteral("Failed to load ") + Name + QStringLiteral("!"), Cause, {}};
    QTimer::singleShot(0, this, [E] { ShowError(E); });
}

void TFMain::CoreSelectionChanged()
{
    if (!FCore)
        return;
    TVireldo& C = *FCore;
    TSelectionInfo Info;
    Info.Busy = C.Busy();
    if (Info.Busy)
        return;
    UpdateScrollbar(CoreView());
    Info.VisibleCount = int(C.VisibleItems.size());
    Info.AllCount = int(C.Filters().ViewableCount());
    Info.SelectedCount = int(C.Selection().Items().size());
    Info.PreviewBackground = 0xFF000000 | C.Viewer.PreviewBackground;
    Info.Unreadable = C.Unreadable;
    // Found in the order the workers finished; shown by name.
    Info.Unreadable.sort(Qt::CaseInsensitive);
    if (const TImageItem* F = C.Selection().Focused()) {
        Info.HasFocused = true;
        Info.Focused.Name = F->Name;
        Info.Focused.FileName = F->FileName;
        Info.Focused.Width = F->Width;
        Info.Focused.Height = F->Height;
        Info.Focused.SizeText = FormatByteSize(F->Size);
        Info.Focused.Modified = F->Modified;
        Info.Focused.Format = F->Format;
        Info.Focused.ExtensionMatches = F->ExtensionMatches;
    }
    OnSelectionChanged(Info);
    // A new focus is shown by the core's own preview loading; an empty one empties the pane.
    if (!C.Selection().Focused() && !C.ViewerMode)
        ShowPreview();
    ShowCategoryChecks();
}

void TFMain::ShowPreview()
{
    if (FCore && FCore->Initialized && !FCore->ViewerMode)
        FCore->PreviewLoad(true);
}

void TFMain::ShowCategoryChecks()
{
    TVireldo& C = *FCore;
    categoryChecks_.clear();
    const bool Any =
        C.Selection().Items().size() > 1 || (C.Selection().Focused() && C.Selection().Focused()->HasCategories);
    if (!Any || !TCatalogueCommands(C).Available()) {
        categoryPanel_->ShowSelectionChecks(categoryChecks_);
        return;
    }
    std::vector<std::vector<int>> Lists;
    Lists.reserve(C.Selection().Items().size());
    for (const TImageItem* Item : C.Selection().Items()) {
        // A list that cannot be read counts as empty here; the failure is noted.
        (void)C.CatalogueEdits().ReadCategories(*Item);
        Lists.push_back(Item->Categories ? *Item->Categories : std::vector<int>());
    }
    categoryChecks_ = CountCategoryChecks(Lists);
    categoryPanel_->ShowSelectionChecks(categoryChecks_);
}

void TFMain::CoreListChanged()
{
    if (!FCore)
        return;
    OnListChanged(CoreView());
    // Files that came or went behind the program's back change the count too.
    if (!FCore->Busy())
        Guard([this] {
            ShowImageCount(int(FCore->VisibleItems.size()), int(FCore->Filters().ViewableCount()),
                           int(FCore->Selection().Items().size()));
        });
}

void TFMain::CoreInfoChanged(TInfoKind Kind, int /*Value*/)
{
    if (FCore)
        OnInfoChanged(Kind, CoreView());
}

void TFMain::CoreHoverItem()
{
    if (!FCore)
        return;
    const TImageItem* H = FCore->Selection().Hovered();
    OnHoverItem(H != nullptr, FCore->Selection().HoverPart(), H ? H->FileName : QString(), H ? H->Name : QString());
}

TViewInfo TFMain::CoreView() const
{
    TViewInfo V;
    const TVireldo& C = *FCore;
    V.Columns = C.Grid().Layout().Columns();
    V.VisibleCount = int(C.VisibleItems.size());
    V.CellHeight = C.Grid().Layout().CellHeight();
    V.TopRow = C.Grid().TopRow();
    V.SortMode = C.Sorting().SortMode();
    V.Descending = C.Sorting().Descending();
    V.SearchAllFolders = C.OpenFolder().SearchAllFolders();
    for (const auto& G : C.Sorting().Groups())
        V.GroupCaptions << G->Caption;
    return V;
}

// ---------------------------------------------------------------- grid input

void TFMain::ThumbsMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    thumbs_->setFocus();
    gridDrag_->Disarm();
    if (!FCore || !FCore->Initialized)
        return;
    TVireldo& C = *FCore;
    // The part under the press itself decides: the last hover may be older than the click.
    C.Selection().MouseMove(Shift, X, Y);
    if (Button == TMouseButton::Right) {
        // A right click on a selected image keeps the selection the menu acts on.
        C.Selection().MouseDown(Button, Shift, X, Y);
        if (!C.Selection().Items().empty())
            PopupAt(Menu(QStringLiteral("popupList")), X, Y);
        return;
    }
    if (Button == TMouseButton::Middle) {
        C.Selection().MouseDown(Button, TShiftState(0), X, Y);
        OpenFocusedInViewer();
        return;
    }
    switch (C.Selection().HoverPart()) {
    case hpRating:
    case hpColor:
        C.Selection().MouseDown(Button, Shift, X, Y);
        // The square is done with; a click elsewhere starts afresh.
        C.Selection().SetHover(C.Selection().Hovered(), hpNone);
        PopupAt(Menu(QStringLiteral("RatingsColorMenu")), X, Y);
        return;
    case hpTagBox:
        // Tags the image under the pointer; selection and focus stay.
        (void)C.KeyDown(Qt::Key_Space, ssCtrl);
        return;
    default:
        break;
    }
    C.Selection().MouseDown(Button, Shift, X, Y);
    if (Shift & ssDouble)
        ThumbsDblClick(X, Y);
    else if (!C.Selection().Items().empty())
        gridDrag_->Arm(X, Y);
}

void TFMain::ConnectGridTouch()
{
    auto* Touch = new TGridTouch(thumbs_, this);
    Touch->OnScroll = [this](int Rows) { scrollbar_->setValue(scrollbar_->value() + Rows); };
    // A tap is a click of the left button, pressed and released.
    Touch->OnTap = [this](QPoint At, bool Double) {
        Guard([=, this] {
            ThumbsMouseDown(TMouseButton::Left, TShiftState(ssLeft | (Double ? ssDouble : 0)), At.x(), At.y());
            gridDrag_->Disarm();
            if (FCore && FCore->Initialized && FCore->Grid().Reordering())
                if (const TStatus Saved = FCore->Grid().EndReorder(); !Saved)
                    ShowError(Saved.Error());
        });
    };
    // As a double click over the grid: the viewer opens over an image or its cell.
    Touch->OnTwoFingerTap = [this](QPoint At) {
        Guard([=, this] {
            if (!FCore || !FCore->Initialized)
                return;
            FCore->Selection().MouseMove(TShiftState(0), At.x(), At.y());
            const uint8_t Part = FCore->Selection().HoverPart();
            if (Part == hpCell || Part == hpCaption || Part == hpImage)
                OpenFocusedInViewer();
        });
    };
    Touch->OnPressAndTap = [this](QPoint At) {
        Guard([=, this] {
            if (FCore && FCore->Initialized)
                FCore->Grid().BeginReorder(At.x(), At.y());
        });
    };
    Touch->OnMoveSelection = [this](QPoint At) {
        Guard([=, this] {
            if (FCore && FCore->Initialized && FCore->Grid().Reordering())
                (void)FCore->Grid().ReorderDragOver(At.x(), At.y());
        });
    };
    Touch->OnDropSelection = [this] {
        Guard([this] {
            if (FCore && FCore->Initialized)
                if (const TStatus Saved = FCore->Grid().EndReorder(); !Saved)
                    ShowError(Saved.Error());
        });
    };
}

void TFMain::PopupAt(QMenu* Popup, int X, int Y) { Popup->popup(thumbs_->mapToGlobal(QPoint(X, Y))); }

void TFMain::ThumbsDblClick(int X, int Y)
{
    if (!FCore || !FCore->Initialized)
        return;
    // The part under the second press itself: the hover part may be older than the click.
    const int Index = FCore->Grid().CellIndexAt(X, Y);
    if (Index < 0 || size_t(Index) >= FCore->VisibleItems.size())
        return;
    const uint8_t Part = FCore->Grid().HitPart(FCore->VisibleItems[size_t(Index)], X, Y, true);
    // The caption renames; rating, colour and tag boxes
    // keep their own clicks.
    if (Part == hpCell || Part == hpImage)
        OpenFocusedInViewer();
    else if (Part == hpCaption)
        RenameItem(*FCore->VisibleItems[size_t(Index)]);
}

void TFMain::OpenFocusedInViewer()
{
    if (!FCore || !FCore->Initialized || !FCore->Selection().Focused() || !Hooks.OpenViewer)
        return;
    if (Hooks.ViewerShown && Hooks.ViewerShown())
        return;
    Hooks.OpenViewer();
}

void TFMain::ThumbsKeyDown(int& Key, TShiftState Shift) { HandleThumbKey(Key, Shift); }

void TFMain::HandleThumbKey(int& Key, TShiftState Shift)
{
    if (!FCore || !FCore->Initialized)
        return;
    if (EditorKeyDown(Key, Shift))
        return;
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        if (Shift & (ssShift | ssCtrl | ssAlt))
            return;
        Key = 0;
        if (Hooks.ViewerShown && Hooks.ViewerShown()) {
            if (Hooks.CloseViewer)
                Hooks.CloseViewer();
        } else {
            OpenFocusedInViewer();
        }
        return;
    }
    if (Key == Qt::Key_Delete || Key == Qt::Key_C || Key == Qt::Key_M) {
        const int Pressed = Key;
        Key = 0;
        if (Pressed == Qt::Key_Delete)
            actFileDeleteExecute();
        else
            MoveOrCopySelection(Pressed == Qt::Key_M, QString());
        return;
    }
    if (FCore->KeyDown(Key, Shift)) {
        Key = 0;
        return;
    }
    if (FCore->VisibleItems.empty())
        return;
    const bool Extend = (Shift & ssShift) != 0;
    const int Columns = std::max(1, FCore->Grid().Layout().Columns());
    const int Page = std::max(1, FCore->Grid().Layout().VisibleCells());
    int Delta = 0;
    switch (Key) {
    case Qt::Key_Left:
        Delta = -1;
        break;
    case Qt::Key_Right:
        Delta = 1;
        break;
    case Qt::Key_Up:
        Delta = -Columns;
        break;
    case Qt::Key_Down:
        Delta = Columns;
        break;
    case Qt::Key_PageUp:
        Delta = -Page;
        break;
    case Qt::Key_PageDown:
        Delta = Page;
        break;
    case Qt::Key_Home:
        FCore->Selection().SelectIndex(0, !Extend, Extend);
        Key = 0;
        return;
    case Qt::Key_End:
        FCore->Selection().SelectIndex(int(FCore->VisibleItems.size()) - 1, !Extend, Extend);
        Key = 0;
        return;
    default:
        return;
    }
    FCore->Selection().MoveFocus(Delta, false, false, Extend);
    Key = 0;
}

bool TFMain::FormKeyDown(int& Key, TShiftState Shift, bool Keypad)
{
    if (!FCore || !FCore->ViewerMode || !Hooks.ViewerKeyDown)
        return EditorKeyDown(Key, Shift);
    Hooks.ViewerKeyDown(Key, Shift, Keypad);
    Key = 0;
    return true;
}

void TFMain::ThumbsResized()
{
    if (!FCore || !FCore->Initialized)
        return;
    // The buffer has the new size; the pane's next paint lays the grid out again.
    if (!FCore->VisibleItems.empty()) {
        CoreListChanged();
        if (FCore->Selection().Focused())
            FCore->Grid().ScrollIntoView(FCore->Selection().Focused());
    }
}

void TFMain::ScrollbarChanged(int Value)
{
    if (!FCore || !FCore->Initialized)
        return;
    FCore->SetTopRow(Value);
}

void TFMain::SelectGroup(int Index)
{
    // The whole group ends selected with its first item focused.
    if (FCore && FCore->Initialized)
        FCore->Selection().SelectGroup(Index);
}

void TFMain::SortItemClicked(QAction* Item)
{
    if (!FCore || !FCore->Initialized)
        return;
    FCore->Sorting().SetSortMode(Item->data().toInt() & 0xFF, true, true);
    FCore->Sorting().Sort();
    // A mode without groups (a custom order without its file) empties them without telling.
    RebuildGroupsMenu(CoreView().GroupCaptions);
}
