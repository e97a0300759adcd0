// TVireldo: construction, initialisation, destruction and the operations on the whole view.
#include "vdVireldo.h"
#include "vdCoreParts.h"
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
#include "vdWithSlash.h"

#include <QDebug>
#include <QFileInfo>
#include <QFont>
#include <QObject>

#include <algorithm>

TCoreParts::TCoreParts(TVireldo& Core, TCoreSettings& Settings)
    : files_(Settings), fileOps_(Core), openFolder_(Core), rules_(Core), selection_(Core), highlights_(Core),
      filters_(Core), grid_(Core)
{}

TCoreParts::~TCoreParts() = default;

// The public reference members (Initialized, VisibleItems, MemCache, Db and the rest) are bound to
// fields inside parts_, so reading them always shows the parts' current state rather than a copy
// taken here.
TVireldo::TVireldo()
    : parts_(std::make_unique<TCoreParts>(*this, static_cast<TCoreSettings&>(*this))),
      Initialized(parts_->initialized_), VisibleItems(parts_->visibleItems_), ViewerMode(parts_->viewerMode_),
      AccelAvailable(parts_->accelAvailable_), MemCache(parts_->memCache_), Db(parts_->db_),
      ThumbCache(parts_->thumbCache_), Unreadable(parts_->unreadable_)
{
    // The core reports itself busy while its parts are built; the state only becomes lsIdle near
    // the end of the constructor, once the scheduler, sorting and preview exist.
    parts_->loadState_ = lsBusy;
    // The canvas of the accelerated viewer can always be made here.
    parts_->accelAvailable_ = true;
    TCoreSettings::Acceleration.Enabled = AccelAvailable;
    parts_->poster_ = std::make_unique<TGuiPoster>();
    // The error route posts through the poster, so the poster has to exist before it.
    parts_->errors_ = std::make_unique<TErrorRoute>(*parts_->poster_);
    parts_->catalogueHost_ = std::make_unique<TCoreCatalogueHost>(*this);
    parts_->timerContext_ = std::make_unique<QObject>();
    parts_->thumbs_ = std::make_unique<TThumbMemory>(*this);
    parts_->folderWatch_ = std::make_unique<TFolderWatch>(*this);
    parts_->viewItems_ = std::make_unique<TViewItems>(*this);
    parts_->disposer_ = std::make_unique<TDisposer>();
    parts_->organiser_ = std::make_unique<TOrganiser>(*this);
    parts_->queries_ = std::make_unique<TQueryViews>(*this);
    parts_->catalogueEdits_ = std::make_unique<TCatalogueEdits>(*this);
    parts_->folderLoad_ = std::make_unique<TFolderLoad>(*this);
    parts_->workers_ = std::make_unique<TThumbWorkers>(*this);
    parts_->inMemory_ = std::make_unique<TInMemoryEdits>(*this);
    parts_->itemCommands_ = std::make_unique<TItemCommands>(*this);
    parts_->conversion_ = std::make_unique<TPictureConversion>(*this);
    // The scheduler only reaches the core through these hooks: worker reports go to the workers
    // part, watch reports go to the folder watch, and handled reports are handed to the disposer
    // to be freed. Each lambda looks up parts_ when it is called, so every part it names must
    // still exist for as long as the scheduler can call it.
    TThumbScheduler::THooks hooks;
    hooks.Deliver = [this](TWorkerReport& r) { parts_->workers_->TakeReport(r); };
    hooks.OnResult = [this](TQueuedJob& job, const TWorkerReport& r) { parts_->workers_->OnThumbResult(job, r); };
    hooks.OnWatchReport = [this](const TWorkerReport& r) { parts_->folderWatch_->OnWatchReport(r); };
    hooks.OnAllDone = [this] { parts_->workers_->OnAllThumbsDone(); };
    hooks.Retire = [this](std::vector<TWorkerReport>&& Handled) {
        parts_->disposer_->Free(std::make_shared<std::vector<TWorkerReport>>(std::move(Handled)));
    };
    parts_->scheduler_ = std::make_unique<TThumbScheduler>(*parts_->poster_, std::move(hooks));
    parts_->sorting_ = std::make_unique<TViewSort>(*this);
    parts_->previewHost_ = std::make_unique<TCorePreviewHost>(*this);
    parts_->preview_ =
        std::make_unique<TPreviewLoader>(*parts_->previewHost_, static_cast<const TCoreSettings&>(*this));
    // The default sort is by file name; it is set before the state turns idle.
    parts_->sorting_->SetSortMode(smFilename, false, false);
    SetLoadState(lsIdle);
    // The first repaint request after construction paints nothing.
    parts_->grid_.SetSkipNextRepaint(true);
}

// The order of shut-down matters. Painting stops first. Workers are told to quit so no new image
// starts. Listings and watches end before the poster they report to. Settings are written while
// the workers finish. Only after the scheduler has stopped are results flushed and items freed.
TVireldo::~TVireldo()
{
    // The pane may be gone already; nothing is painted from here on.
    parts_->grid_.DropPane();
    // No worker starts another image while the rest of the shut-down writes its files.
    parts_->scheduler_->AskToQuit();
    // A listing still reading ends before anything it reports to goes.
    parts_->folderLoad_->Cancel();
    // A failure to store the reordering is only noted; the destructor goes on regardless.
    if (TStatus saved = parts_->grid_.EndReorder(); !saved)
        parts_->errors_->NoteError(saved.Error());
    if (Db && Db->IsOpen()) {
        if (TStatus saved = Db->SaveCategoryFlags(parts_->tags_); !saved)
            qWarning() << "Saving category flags failed:" << saved.Error().FullText();
    }
    parts_->folderWatch_->StopWatching();
    // A listing handed off still reading reports to the poster: it ends before the poster does.
    (void)parts_->disposer_->Drain();
    if (parts_->initialized_ && !parts_->files_.SettingsSaved()) {
        if (TStatus saved = parts_->files_.SaveSettings(); !saved)
            parts_->errors_->NoteError(saved.Error());
    }
    // Every worker ends after its current image; nothing is freed before all have ended.
    parts_->scheduler_->Stop();
    // The last finished thumbnails are written once no worker can add more. Any exception is
    // swallowed because a destructor must not throw.
    try {
        parts_->workers_->FlushThumbnailSaves();
    } catch (...) {}
    parts_->scheduler_->CloseMailbox();
    parts_->poster_->Shutdown();
    // Destroying the timer context cancels any delayed save still pending, so it cannot run
    // against a half-destroyed core.
    parts_->timerContext_.reset();
    parts_->workers_->ClearWorkerQueues();
    parts_->folderWatch_->ClearJobs();
    parts_->workers_->ForgetAll();
    parts_->selection_.Reset();
    parts_->visibleItems_.clear();
    // memCache_ points at the cache the preview loader created in Init, so it is nulled before the
    // preview frees that cache.
    parts_->memCache_ = nullptr;
    parts_->preview_->FreeMemCache();
    parts_->thumbs_->Residency().Clear();
    parts_->thumbCache_.reset();
    // The index goes first: it reads its items' paths.
    parts_->viewItems_->PathIndex().Clear();
    parts_->allItems_.clear();
    parts_->tagByID_.clear();
    parts_->tags_.clear();
    parts_->db_.reset();
    // JPEG support is shut down only if Init started it.
    if (parts_->jpegStarted_)
        DoneJpegSupport();
}

// A second call returns success and does nothing. A bad settings file is only noted. A database
// failure returns an error naming whichever file failed, and in that case initialized_ stays false
// and the half-opened manager is discarded.
TStatus TVireldo::Init(const QString& ExeDir, QObject* preview, const QString& IniFile, const QString& DbDir)
{
    if (parts_->initialized_)
        return {};
    InitJpegSupport();
    parts_->jpegStarted_ = true;
    // An empty DbDir falls back to the program folder. For example, ExeDir "/app" puts both
    // databases in "/app/".
    const QString dbDir = WithSlash(DbDir.isEmpty() ? ExeDir : DbDir);
    if (TStatus read = parts_->files_.Load(ExeDir, IniFile); !read)
        parts_->errors_->NoteError(read.Error());
    SanitizeSettings();
    const QString& dataFolder = parts_->files_.DataFolder();

    parts_->preview_->SetPreviewView(preview);
    parts_->grid_.ReloadThumbStyles(dataFolder + QStringLiteral("thumbstyles.ini"));
    // The setting is in megabytes. The int64_t cast comes before the multiply, so a value such as
    // 4096 gives 4294967296 bytes instead of overflowing int.
    parts_->preview_->CreateMemCache(int64_t(System.MemCache.Fullscreen) * 1048576);
    parts_->memCache_ = parts_->preview_->MemCache();
    // One worker is started per allowed scan thread.
    parts_->scheduler_->Start(System.MaxScanThreads);
    parts_->grid_.LoadIcons(dataFolder + QStringLiteral("icons.png"));

    parts_->tags_.clear();
    parts_->tagByID_.clear();
    auto db = std::make_unique<TDatabaseManager>(*parts_->catalogueHost_);
    db->DatabaseFile = dbDir + QStringLiteral("Vireldo.db");
    db->ThumbsFile = dbDir + QStringLiteral("Thumbs.db");
    if (!parts_->files_.PcreExtensionPath().isEmpty())
        db->PcreExtensionPath = parts_->files_.PcreExtensionPath();
    // The message names the file; the cause is SQLite's.
    const QString notOpened = QStringLiteral("The catalogue %1 could not be opened.").arg(db->DatabaseFile);
    if (TStatus opened = db->Open(); !opened) {
        // FailedFile tells whether the thumbnail database or the catalogue failed to open, which
        // decides the wording of the error.
        if (db->FailedFile() == db->ThumbsFile)
            return opened.Error().Reworded(
                QStringLiteral("The thumbnail database %1 could not be opened.").arg(db->ThumbsFile));
        return opened.Error().Reworded(notOpened);
    }
    if (TStatus read = db->LoadCategories(parts_->tags_, parts_->tagByID_); !read)
        return read.Error().Reworded(notOpened);
    // The manager is only kept once both opening and loading the categories have succeeded. The
    // thumbnail cache is then built on it through the Db reference.
    parts_->db_ = std::move(db);
    parts_->thumbCache_ = std::make_unique<TThumbCacheManager>(*Db, *parts_->catalogueHost_);

    parts_->initialized_ = true;
    if (TStatus saved = parts_->grid_.EndReorder(); !saved)
        parts_->errors_->NoteError(saved.Error());
    // An index of -1 leaves nothing selected.
    parts_->selection_.SelectIndex(-1, true, false);
    return {};
}

// The trace hook sees every state change. OnScanStart fires each time lsScanning is set, even if
// the state already was lsScanning.
void TVireldo::SetLoadState(int State)
{
    parts_->loadState_ = State;
    if (parts_->loadStateTrace_)
        parts_->loadStateTrace_(State);
    if (State == lsScanning && parts_->events_.OnScanStart)
        parts_->events_.OnScanStart();
}

void TVireldo::DoInfoChanged(TInfoKind Kind, int Value)
{
    if (parts_->events_.OnInfoChanged)
        parts_->events_.OnInfoChanged(Kind, Value);
}

void TVireldo::Clear()
{
    // The check object does its work when Clear returns, after all the steps below.
    const TCheckOnReturn checkOnReturn{*this};
    // A folder load still in progress is given up.
    parts_->folderLoad_->Cancel();
    // Thumbnails already made are stored before their items go.
    parts_->workers_->FlushThumbnailSaves();
    // A scan is stopped only when some worker still owes a batch; its late results then carry an
    // old generation and are dropped.
    if (parts_->workers_->BusyWorkerCount() > 0) {
        parts_->workers_->StopScan();
        SetLoadState(lsIdle);
    }
    parts_->workers_->ClearWorkerQueues();
    parts_->folderWatch_->ClearJobs();
    if (MemCache)
        MemCache->Clear();
    parts_->thumbs_->Residency().Clear();
    parts_->selection_.Reset();
    parts_->visibleItems_.clear();
    parts_->grid_.ForgetAll();
    // Items a file-operation batch meant to remove are freed here; their addresses may be
    // reused by the next view's items, so the batch forgets them.
    parts_->fileOps_.ForgetAll();
    parts_->sorting_->ClearGroups(true);
    // Listeners get a single OnItemFreed(nullptr) for the whole view, and only when there were
    // items to free.
    if (parts_->events_.OnItemFreed && !parts_->allItems_.empty())
        parts_->events_.OnItemFreed(nullptr);
    // The index goes first: it reads its items' paths.
    parts_->viewItems_->PathIndex().Clear();
    parts_->allItems_.clear();
    parts_->unreadable_.clear();
    parts_->scheduler_->ResetCounts();
    parts_->openFolder_.currentFolder_.clear();
    if (Db)
        Db->CurrentFolderID = 0;
    parts_->openFolder_.searchAllFolders_ = false;
    // The view starts again at the top, with no sort and no selection.
    parts_->grid_.SetSkipNextRepaint(false);
    parts_->grid_.SetTopRow(0);
    parts_->sorting_->SetSortMode(smNone, false, true);
    parts_->selection_.SelectIndex(-1, true, false);
    parts_->grid_.Redraw();
    if (parts_->events_.OnListChanged)
        parts_->events_.OnListChanged();
}

void TVireldo::EnterViewerMode(QObject* View)
{
    parts_->viewerMode_ = true;
    parts_->preview_->SetViewerImage(View);
}

void TVireldo::LeaveViewerMode()
{
    parts_->viewerMode_ = false;
    parts_->preview_->SetViewerImage(nullptr);
    int index = -1;
    // The item that was focused in the viewer is selected again at its position in the view. If it
    // is no longer visible, the index stays -1 and nothing is selected.
    if (parts_->selection_.Focused()) {
        auto it = std::find(parts_->visibleItems_.begin(), parts_->visibleItems_.end(), parts_->selection_.Focused());
        if (it != parts_->visibleItems_.end())
            index = int(it - parts_->visibleItems_.begin());
    }
    parts_->selection_.SelectIndex(index, true, false);
}

// The view is emptied but the folder and the all-folders flag survive, so the same place can be
// listed again. The mixed-folders flag is reset.
void TVireldo::ClearViewItems()
{
    const QString folder = parts_->openFolder_.CurrentFolder();
    const bool allFolders = parts_->openFolder_.SearchAllFolders();
    Clear();
    parts_->openFolder_.currentFolder_ = folder;
    parts_->openFolder_.searchAllFolders_ = allFolders;
    parts_->openFolder_.mixedFolders_ = false;
}

void TVireldo::CategoriesChanged()
{
    // Every item drops its cached categories and is marked for loading them again.
    for (const auto& item : parts_->allItems_) {
        item->Categories.reset();
        item->CategoriesNotLoaded = true;
    }
}

void TVireldo::LoadFolder(const QString& Path) { parts_->folderLoad_->Load(Path); }
