// TVireldo: construction, initialisation, destruction and the operations on the whole view.
#include "vdVireldo.h"
#include "vdViewItems.h"
#include "vdCoreCatalogueHost.h"
#include "vdCorePreviewHost.h"
#include "vdInMemoryEdits.h"
#include "vdItemCommands.h"
#include "vdPictureConversion.h"
#include "vdFolderLoad.h"
#include "vdOrganiser.h"
#include "vdQueryViews.h"
#include "vdViewSort.h"
#include "vdCatalogueEdits.h"
#include "vdThumbWorkers.h"

#include "vdBackgroundSort.h"
#include "TDirectoryWatch.h"
#include "ImageFiles.h"
#include "vdDatabase.h"
#include "vdDisposer.h"
#include "vdFolderLoadRun.h"
#include "vdMemoryCache.h"
#include "vdPathIndex.h"
#include "vdPreviewLoader.h"
#include "vdThumbMemory.h"
#include "vdThumbResidency.h"
#include "vdFolderWatch.h"
#include "vdThumbCache.h"
#include "vdThumbPainter.h"

#include <QDebug>
#include <QFileInfo>
#include <QFont>
#include <QObject>

#include <algorithm>

namespace {

QString WithSlash(QString Folder)
{
    if (!Folder.isEmpty() && !Folder.endsWith(u'/'))
        Folder += u'/';
    return Folder;
}

} // namespace

TVireldo::TVireldo()
{
    loadState_ = lsBusy;
    // The canvas of the accelerated viewer can always be made here.
    accelAvailable_ = true;
    TCoreSettings::Acceleration.Enabled = AccelAvailable;
    poster_ = std::make_unique<TGuiPoster>();
    errors_ = std::make_unique<TErrorRoute>(*poster_);
    catalogueHost_ = std::make_unique<TCoreCatalogueHost>(*this);
    timerContext_ = std::make_unique<QObject>();
    thumbs_ = std::make_unique<TThumbMemory>(*this);
    folderWatch_ = std::make_unique<TFolderWatch>(*this);
    viewItems_ = std::make_unique<TViewItems>(*this);
    disposer_ = std::make_unique<TDisposer>();
    organiser_ = std::make_unique<TOrganiser>(*this);
    queries_ = std::make_unique<TQueryViews>(*this);
    catalogueEdits_ = std::make_unique<TCatalogueEdits>(*this);
    folderLoad_ = std::make_unique<TFolderLoad>(*this);
    workers_ = std::make_unique<TThumbWorkers>(*this);
    inMemory_ = std::make_unique<TInMemoryEdits>(*this);
    itemCommands_ = std::make_unique<TItemCommands>(*this);
    conversion_ = std::make_unique<TPictureConversion>(*this);
    TThumbScheduler::THooks hooks;
    hooks.Deliver = [this](TWorkerReport& r) { workers_->TakeReport(r); };
    hooks.OnResult = [this](TQueuedJob& job, const TWorkerReport& r) { workers_->OnThumbResult(job, r); };
    hooks.OnWatchReport = [this](const TWorkerReport& r) { folderWatch_->OnWatchReport(r); };
    hooks.OnAllDone = [this] { workers_->OnAllThumbsDone(); };
    hooks.Retire = [this](std::vector<TWorkerReport>&& Handled) {
        disposer_->Free(std::make_shared<std::vector<TWorkerReport>>(std::move(Handled)));
    };
    scheduler_ = std::make_unique<TThumbScheduler>(*poster_, std::move(hooks));
    sorting_ = std::make_unique<TViewSort>(*this);
    previewHost_ = std::make_unique<TCorePreviewHost>(*this);
    preview_ = std::make_unique<TPreviewLoader>(*previewHost_, static_cast<const TCoreSettings&>(*this));
    sorting_->SetSortMode(smFilename, false, false);
    SetLoadState(lsIdle);
    // The first repaint request after construction paints nothing.
    grid_.SetSkipNextRepaint(true);
}

TVireldo::~TVireldo()
{
    // The pane may be gone already; nothing is painted from here on.
    grid_.DropPane();
    // No worker starts another image while the rest of the shut-down writes its files.
    scheduler_->AskToQuit();
    // A listing still reading ends before anything it reports to goes.
    folderLoad_->Cancel();
    if (TStatus saved = grid_.EndReorder(); !saved)
        errors_->NoteError(saved.Error());
    if (Db && Db->IsOpen()) {
        if (TStatus saved = Db->SaveCategoryFlags(tags_); !saved)
            qWarning() << "Saving category flags failed:" << saved.Error().FullText();
    }
    folderWatch_->StopWatching();
    // A listing handed off still reading reports to the poster: it ends before the poster does.
    (void)disposer_->Drain();
    if (initialized_ && !files_.SettingsSaved()) {
        if (TStatus saved = files_.SaveSettings(); !saved)
            errors_->NoteError(saved.Error());
    }
    // Every worker ends after its current image; nothing is freed before all have ended.
    scheduler_->Stop();
    try {
        workers_->FlushThumbnailSaves();
    } catch (...) {}
    scheduler_->CloseMailbox();
    poster_->Shutdown();
    timerContext_.reset();
    workers_->ClearWorkerQueues();
    folderWatch_->ClearJobs();
    workers_->ForgetAll();
    selection_.Reset();
    visibleItems_.clear();
    memCache_ = nullptr;
    preview_->FreeMemCache();
    thumbs_->Residency().Clear();
    thumbCache_.reset();
    // The index goes first: it reads its items' paths.
    viewItems_->PathIndex().Clear();
    allItems_.clear();
    tagByID_.clear();
    tags_.clear();
    db_.reset();
    if (jpegStarted_)
        DoneJpegSupport();
}

TStatus TVireldo::Init(const QString& ExeDir, QObject* preview, const QString& IniFile, const QString& DbDir)
{
    if (initialized_)
        return {};
    InitJpegSupport();
    jpegStarted_ = true;
    const QString dbDir = WithSlash(DbDir.isEmpty() ? ExeDir : DbDir);
    files_.Load(ExeDir, IniFile);
    SanitizeSettings();
    const QString& dataFolder = files_.DataFolder();

    preview_->SetPreviewView(preview);
    grid_.ReloadThumbStyles(dataFolder + QStringLiteral("thumbstyles.ini"));
    preview_->CreateMemCache(int64_t(System.MemCache.Fullscreen) * 1048576);
    memCache_ = preview_->MemCache();
    scheduler_->Start(System.MaxScanThreads);
    grid_.LoadIcons(dataFolder + QStringLiteral("icons.png"));

    tags_.clear();
    tagByID_.clear();
    auto db = std::make_unique<TDatabaseManager>(*catalogueHost_);
    db->DatabaseFile = dbDir + QStringLiteral("Vireldo.db");
    db->ThumbsFile = dbDir + QStringLiteral("Thumbs.db");
    if (!files_.PcreExtensionPath().isEmpty())
        db->PcreExtensionPath = files_.PcreExtensionPath();
    // The message names the file; the cause is SQLite's.
    const QString notOpened = QStringLiteral("The catalogue %1 could not be opened.").arg(db->DatabaseFile);
    if (TStatus opened = db->Open(); !opened)
        return opened.Error().Reworded(notOpened);
    if (TStatus read = db->LoadCategories(tags_, tagByID_); !read)
        return read.Error().Reworded(notOpened);
    db_ = std::move(db);
    thumbCache_ = std::make_unique<TThumbCacheManager>(*Db, *catalogueHost_);

    initialized_ = true;
    if (TStatus saved = grid_.EndReorder(); !saved)
        errors_->NoteError(saved.Error());
    selection_.SelectIndex(-1, true, false);
    return {};
}

void TVireldo::SetLoadState(int State)
{
    loadState_ = State;
    if (loadStateTrace_)
        loadStateTrace_(State);
    if (State == lsScanning && events_.OnScanStart)
        events_.OnScanStart();
}

void TVireldo::DoInfoChanged(TInfoKind Kind, int Value)
{
    if (events_.OnInfoChanged)
        events_.OnInfoChanged(Kind, Value);
}

void TVireldo::Clear()
{
    const TCheckOnReturn checkOnReturn{*this};
    // A folder load still in progress is given up.
    folderLoad_->Cancel();
    // Thumbnails already made are stored before their items go.
    workers_->FlushThumbnailSaves();
    if (workers_->BusyWorkerCount() > 0) {
        workers_->StopScan();
        SetLoadState(lsIdle);
    }
    workers_->ClearWorkerQueues();
    folderWatch_->ClearJobs();
    if (MemCache)
        MemCache->Clear();
    thumbs_->Residency().Clear();
    selection_.Reset();
    visibleItems_.clear();
    grid_.ForgetAll();
    // Items a file-operation batch meant to remove are freed here; their addresses may be
    // reused by the next view's items, so the batch forgets them.
    fileOps_.ForgetAll();
    sorting_->ClearGroups(true);
    if (events_.OnItemFreed && !allItems_.empty())
        events_.OnItemFreed(nullptr);
    // The index goes first: it reads its items' paths.
    viewItems_->PathIndex().Clear();
    allItems_.clear();
    unreadable_.clear();
    scheduler_->ResetCounts();
    openFolder_.currentFolder_.clear();
    if (Db)
        Db->CurrentFolderID = 0;
    openFolder_.searchAllFolders_ = false;
    grid_.SetSkipNextRepaint(false);
    grid_.SetTopRow(0);
    sorting_->SetSortMode(smNone, false, true);
    selection_.SelectIndex(-1, true, false);
    grid_.Redraw();
    if (events_.OnListChanged)
        events_.OnListChanged();
}

void TVireldo::EnterViewerMode(QObject* View)
{
    viewerMode_ = true;
    preview_->SetViewerImage(View);
}

void TVireldo::LeaveViewerMode()
{
    viewerMode_ = false;
    preview_->SetViewerImage(nullptr);
    int index = -1;
    if (selection_.Focused()) {
        auto it = std::find(visibleItems_.begin(), visibleItems_.end(), selection_.Focused());
        if (it != visibleItems_.end())
            index = int(it - visibleItems_.begin());
    }
    selection_.SelectIndex(index, true, false);
}

void TVireldo::ClearViewItems()
{
    const QString folder = openFolder_.CurrentFolder();
    const bool allFolders = openFolder_.SearchAllFolders();
    Clear();
    openFolder_.currentFolder_ = folder;
    openFolder_.searchAllFolders_ = allFolders;
    openFolder_.mixedFolders_ = false;
}

void TVireldo::CategoriesChanged()
{
    for (const auto& item : allItems_) {
        item->Categories.reset();
        item->CategoriesNotLoaded = true;
    }
}

void TVireldo::LoadFolder(const QString& Path) { folderLoad_->Load(Path); }
