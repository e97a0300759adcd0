#include "Form.Main.h"
#include "FileOperations.h"
#include "FolderTreeFollower.h"

#include "FolderIconProvider.h"

#include "CategoryPanel.h"
#include "CoreCategoryHost.h"

#include "vdBookmarks.h"
#include "vdExtPrograms.h"

#include "ErrorBox.h"
#include "FileNameCodec.h"
#include "FileQueries.h"
#include "IDesktop.h"
#include "IKeyboard.h"
#include "IPrompter.h"
#include "ImgViewTarget.h"
#include "TControlEvents.h"
#include "Seams.h"
#include "StatusBar.h"
#include "TImgView32.h"
#include "TPaintBox32.h"
#include "ToolbarCustomizer.h"
#include "vdImageItem.h"
#include "vdError.h"
#include "vdVireldo.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>

#include <clocale>
#include <exception>

namespace {

QString WithSlash(QString Path)
{
    if (!Path.endsWith(QLatin1Char('/')))
        Path += QLatin1Char('/');
    return Path;
}

} // namespace

// How long a close waits for a core step to return.
constexpr qint64 CloseWaitMs = 30000;

void SetProcessDecimalSeparator() { std::setlocale(LC_NUMERIC, "C"); }

TFMain::TFMain(const TFMainStart& Start, QWidget* Parent) : QMainWindow(Parent) { FormCreate(Start); }

TFMain::~TFMain()
{
    if (qApp)
        qApp->removeEventFilter(this);
    // A window that never closed (a failed start, a test) still frees the core before its panes.
    Guard([this] { DestroyCore(); });
    // The folder model is a child that would outlive its icon provider (a member).
    treeFollower_.reset();
    delete folderModel_;
    folderModel_ = nullptr;
}

void TFMain::FormCreate(const TFMainStart& Start)
{
    SetProcessDecimalSeparator();
    setObjectName(QStringLiteral("FMain"));
    setWindowTitle(QStringLiteral("Vireldo"));
    setMinimumSize(635, 406);

    bookmarks_ = std::make_unique<TBookmarks>();
    extPrograms_ = std::make_unique<TExtPrograms>();
    BuildActions();
    BuildMenus();
    BuildToolbars();
    BuildDocks();

    // Debug items stay out of sight.
    tbDebug->setVisible(false);
    tbDebugClear->setVisible(false);
    tabsRight_->setTabVisible(2, false);
    ShowItemInfo1->setVisible(false);

    programDir_ = WithSlash(Start.ProgramDir.isEmpty() ? QDir::currentPath() : Start.ProgramDir);
    userDataDir_ = Start.UserDataDir.isEmpty() ? programDir_ : WithSlash(Start.UserDataDir);
    dataDir_ = Start.ConfigDir.isEmpty() ? programDir_ + QStringLiteral("data/") : WithSlash(Start.ConfigDir);
    options_ = Start.Options;
    SetupPaths();

    // The core, before any other form exists; a failure to open the databases ends the start.
    CreateCore(Start);
    ConnectActions();
    if (startFailed_)
        return;
    InitOrganiser();
    ApplyDisplaySettings();

    // Width and height: 0.6 of the screen, 0.8 with tablet gestures.
    if (QScreen* S = screen()) {
        const QRect Avail = S->availableGeometry();
        const double Part = FCore->Tablet.Gestures ? 0.8 : 0.6;
        resize(std::max(minimumWidth(), static_cast<int>(std::nearbyint(Avail.width() * Part))),
               std::max(minimumHeight(), static_cast<int>(std::nearbyint(Avail.height() * Part))));
    }

    BuildRatingColorPopup();
    RestoreLayout();
    RestoreToolbarLayout();

    // No action shortcut fires while an edit control has the focus.
    qApp->installEventFilter(this);
    connect(Menu(QStringLiteral("tbGroups")), &QMenu::triggered, this,
            [this](QAction* A) { Guard([this, A] { GroupClicked(A->data().toInt()); }); });
    connect(filterClear_, &QAction::triggered, this, [this] { filter_->clear(); });
}

void TFMain::SetupPaths()
{
    auto MakeFolder = [](const QString& Folder) {
        if (const TStatus Made = MakeFolders(Folder); !Made)
            ShowError(TError{QStringLiteral("Cannot create the folder \"%1\".").arg(Folder), Made.Error().FullText(),
                             QStringLiteral("Folder Creation Failure")});
    };
    // -c: an existing file is the settings file; anything else is the data folder.
    if (options_.OptConfig.HasValue) {
        const QString Value = MakeAppRelative(options_.OptConfig.Value);
        if (QFileInfo(Value).isFile()) {
            settingsFile_ = Value;
        } else {
            dataDir_ = WithSlash(Value);
            MakeFolder(dataDir_);
        }
    } else if (!QFileInfo(dataDir_).isDir()) {
        // The settings and the category tree are written there at shut-down.
        MakeFolder(dataDir_);
    }
    // The databases and "Window.ini" live there.
    if (!QFileInfo(userDataDir_).isDir())
        MakeFolder(userDataDir_);
    if (options_.OptDatabase.HasValue) {
        databaseDir_ = WithSlash(MakeAppRelative(options_.OptDatabase.Value));
        MakeFolder(databaseDir_);
    } else if (userDataDir_ != programDir_) {
        databaseDir_ = userDataDir_;
    }
}

QString TFMain::MakeAppRelative(const QString& Path) const
{
    // Taken from the current folder, as every Linux command does: the program's folder may be an
    // install prefix or a build folder.
    if (Path.isEmpty() || Path.startsWith(QLatin1Char('/')))
        return Path;
    return WithSlash(CurrentWorkingFolder()) + Path;
}

bool TFMain::IsShiftDown() { return Keyboard().Modifiers().testFlag(Qt::ShiftModifier); }

bool TFMain::OpenInExplorer(const QString& Folder) { return Desktop().OpenFolder(Folder); }

void TFMain::CopyWindowPlacement(const QWidget* Source, QWidget* Target)
{
    const Qt::WindowStates State =
        Source->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen);
    Target->setWindowState(
        (Target->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) | State);
    if (State == Qt::WindowNoState)
        Target->setGeometry(Source->geometry());
}

void TFMain::showEvent(QShowEvent* Event)
{
    QMainWindow::showEvent(Event);
    if (shown_)
        return;
    shown_ = true;
    // Panels restored floating were shown before the window itself; shown again once it is up,
    // the window manager keeps them above it instead of behind.
    QTimer::singleShot(0, this, [this] {
        for (QDockWidget* Dock : findChildren<QDockWidget*>())
            if (Dock->isFloating() && Dock->isVisible()) {
                Dock->hide();
                Dock->show();
            }
    });
    Guard([this] { FormShow(); });
}

void TFMain::FormShow()
{
    LoadLists();
    SearchScopeChanged();

    // The folder tree starts at the home folder.
    ShowInFolderTree(QDir::homePath());
    thumbs_->setFocus();
    if (FCore && FCore->Initialized) {
        FCore->Selection().SelectIndex(-1, true, false);
        // The highlight and tag-box options restored from "Window.ini".
        using H = THighlight;
        FCore->Highlights().Set(H::Animated, actHLAnimated->isChecked());
        FCore->Highlights().Set(H::Uncategorized, actHLUncategorized->isChecked());
        FCore->Highlights().Set(H::Unrated, actHLUnrated->isChecked());
        FCore->Highlights().Set(H::InvalidExt, actHLInvalidExt->isChecked());
        FCore->Grid().SetShowMarkBoxes(actTagsShowBox->isChecked());
    }

    QString StartFolder;
    if (StartupViewType == 1)
        StartFolder = windowIni_.ReadString(QStringLiteral("Settings"), QStringLiteral("PreviousDirectory")).trimmed();

    if (options_.OptBackup.Given) {
        if (options_.OptBackup.HasValue) {
            if (Hooks.BackupDatabase)
                Hooks.BackupDatabase(MakeAppRelative(options_.OptBackup.Value));
        } else {
            AskBackupFolder();
        }
    }

    if (options_.OptPath.HasValue) {
        const QString Path = MakeAppRelative(options_.OptPath.Value);
        const QFileInfo Info(Path);
        if (IsFile(Path)) {
            StartFolder = Info.absolutePath();
            // File names keep their case here: a.jpg and A.jpg are two files.
            pendingFile_ = Info.fileName();
            pendingFolder_ = CatalogueFolder(StartFolder);
            pendingFileGiven_ = true;
        } else {
            StartFolder = Path;
        }
    }

    if (!StartFolder.isEmpty())
        BrowseTo(StartFolder, false);
}

void TFMain::AskBackupFolder()
{
    if (Hooks.IsBusy && Hooks.IsBusy())
        return;
    QString Start = windowIni_.ReadString(QStringLiteral("Settings"), QStringLiteral("DBBackupDirectory"));
    if (Start.isEmpty())
        Start = userDataDir_;
    QString Folder;
    if (!Prompter().SelectFolder(QStringLiteral("Select Folder for Backups"), Start, Folder))
        return;
    if (Hooks.BackupDatabase)
        Hooks.BackupDatabase(Folder);
}

void TFMain::BrowseTo(const QString& PathArg, bool Force)
{
    // A copy: the caller's string may be the core's current folder, which loading clears.
    const QString Path = PathArg;
    if (Path.isEmpty())
        return;
    // A folder removed from disk is reported even while the view still shows it.
    if (!IsFolder(Path)) {
        Prompter().MessageBox(QStringLiteral("Invalid Directory Path"),
                              QStringLiteral("The path \"") + Path + QStringLiteral("\" does not exist."),
                              TMsgIcon::Error, mbOK);
        return;
    }
    // The folder shown already is not loaded again; a query view (its folder ID is 0) is not the
    // folder, even when every hit lies in it.
    if (!Force && FCore && !FCore->OpenFolder().MixedFolders() && !FCore->OpenFolder().CurrentFolder().isEmpty() &&
        CatalogueFolder(Path) == FCore->OpenFolder().CurrentFolder() && FCore->OpenFolder().IsFolderView())
        return;
    if (StartupViewType == 1)
        windowIni_.WriteString(QStringLiteral("Settings"), QStringLiteral("PreviousDirectory"), Path);
    scrollbar_->setValue(0);
    if (location_->text() != Path)
        location_->setText(Path);
    if (Hooks.LoadFolder)
        Hooks.LoadFolder(Path);
    const QString TreePath = QFileInfo(Path).absoluteFilePath();
    if (folderModel_->filePath(folderTree_->currentIndex()) != TreePath)
        ShowInFolderTree(TreePath);
}

void TFMain::ShowInFolderTree(const QString& Folder)
{
    if (treeFollower_)
        treeFollower_->Show(Folder);
}

void TFMain::FolderTreeLoaded(const QString& Folder)
{
    if (treeFollower_)
        treeFollower_->Loaded(Folder);
}

void TFMain::SearchScopeChanged()
{
    QMenu* Scope = Menu(QStringLiteral("tbSearchFrom"));
    if (tbSearchFromAllFolders->isChecked())
        Scope->menuAction()->setText(QStringLiteral("All"));
    else if (tbSearchFromCurrentFolder->isChecked())
        Scope->menuAction()->setText(QStringLiteral("Here"));
}

void TFMain::BuildRatingColorPopup()
{
    QMenu* Popup = Menu(QStringLiteral("RatingsColorMenu"));
    Popup->clear();
    for (QAction* A : Menu(QStringLiteral("miRatingColor"))->actions()) {
        // Plain items bound to the same actions; anything else becomes a separator.
        if (A->isSeparator() || A->objectName().startsWith(QLatin1String("scr")))
            Popup->addSeparator();
        else
            Popup->addAction(A);
    }
}

void TFMain::closeEvent(QCloseEvent* Event)
{
    if (closed_) {
        Event->accept();
        return;
    }
    // A close that arrives inside a core step (a load pumping its messages) waits for that step
    // to return: the core must not be freed under its own feet. A state left busy by a fault
    // does not keep the window open for ever; a long catalogue run always ends (its progress
    // closes on success and on failure), so it is waited for however long it takes.
    const bool LongRun = FCore && FCore->CatalogueHost().Progress().Shown;
    if (CoreInStep() && (LongRun || !(closeDeferredSince_.isValid() && closeDeferredSince_.elapsed() > CloseWaitMs))) {
        if (!closeDeferredSince_.isValid())
            closeDeferredSince_.start();
        Event->ignore();
        QTimer::singleShot(50, this, [this] { close(); });
        return;
    }
    closed_ = true;
    Guard([this] {
        QString Error;
        if (!SaveLayout(&Error))
            ShowError(TError{Error, {}, QStringLiteral("Window State")});
    });
    setEnabled(false);
    if (FCore)
        FCore->Events().ClearWindowEvents(); // nothing reaches the closing window any more
    // Freeing the core waits for a running scan's workers to stop, then stores the settings.
    Guard([this] {
        if (Hooks.DestroyCore)
            Hooks.DestroyCore();
    });
    // The bookmark and program lists go back to their files after the settings.
    Guard([this] { SaveLists(); });
    Event->accept();
}

bool TFMain::eventFilter(QObject* Watched, QEvent* Event)
{
    // The key preview: in viewer mode every key that reaches this window belongs to the viewer,
    // also a shortcut of this window's actions.
    const QEvent::Type Type = Event->type();
    if (Watched == filter_ && Type == QEvent::KeyPress) {
        bool Taken = false;
        Guard([&] { Taken = FilterKeyDown(static_cast<QKeyEvent*>(Event)); });
        if (Taken)
            return true;
    }
    if ((Type == QEvent::KeyPress || Type == QEvent::KeyRelease || Type == QEvent::ShortcutOverride) && FCore &&
        FCore->ViewerMode) {
        const auto* Target = qobject_cast<QWidget*>(Watched);
        if (Target && Target->window() == this) {
            auto* KeyEvent = static_cast<QKeyEvent*>(Event);
            if (Type == QEvent::ShortcutOverride) {
                Event->accept();
                return true;
            }
            int Key = KeyEvent->key();
            const TShiftState Shift = ShiftStateOf(KeyEvent->modifiers(), Qt::NoButton);
            bool Taken = false;
            Guard([&] {
                if (Type == QEvent::KeyPress) {
                    Taken = FormKeyDown(Key, Shift, (KeyEvent->modifiers() & Qt::KeypadModifier) != 0);
                } else if (Hooks.ViewerKeyUp) {
                    Hooks.ViewerKeyUp(Key, Shift);
                    Taken = true;
                }
            });
            if (Taken) {
                Event->accept();
                return true;
            }
        }
    }
    // The window's own keys come before those of the control with the focus (seen once, where
    // the key is delivered first).
    if (Type == QEvent::KeyPress && FCore && !FCore->ViewerMode) {
        auto* Target = qobject_cast<QWidget*>(Watched);
        if (Target && Target->window() == this && (Target == focusWidget() || (Target == this && !focusWidget()))) {
            auto* KeyEvent = static_cast<QKeyEvent*>(Event);
            bool Taken = false;
            Guard([&] { Taken = FormKeyPreview(KeyEvent->key(), ShiftStateOf(KeyEvent->modifiers(), Qt::NoButton)); });
            if (Taken) {
                Event->accept();
                return true;
            }
        }
    }
    // The shortcut test: while an edit control has the focus the key goes to it, never to an
    // action, so typing a capital T does not run "Show tagged files".
    if (Event->type() == QEvent::ShortcutOverride) {
        QWidget* Focus = QApplication::focusWidget();
        if (Focus && Focus->window() == this &&
            (qobject_cast<QLineEdit*>(Focus) || qobject_cast<QAbstractSpinBox*>(Focus) ||
             qobject_cast<QPlainTextEdit*>(Focus) || qobject_cast<QTextEdit*>(Focus))) {
            Event->accept();
            return true;
        }
    }
    return QMainWindow::eventFilter(Watched, Event);
}

void TFMain::Guard(const std::function<void()>& F)
{
    // Commands report their failures as values; what arrives here is a fault of the program, so
    // it goes to the log as well as to the user.
    try {
        F();
    } catch (const std::exception&) {
        TError E = TError::FromCurrentException();
        E.Caption = QStringLiteral("Error");
        qWarning().noquote() << "Unexpected exception in a command:" << E.Message;
        ShowError(E);
    } catch (...) {
        qWarning().noquote() << "Unexpected exception in a command of unknown type";
        ShowError(TError{QStringLiteral("An unknown error occurred."), {}, QStringLiteral("Error")});
    }
}
