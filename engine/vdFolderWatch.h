// TFolderWatch: the watch of the open folder and the core's reactions to its notices: image files
// that appear, disappear, change or are renamed outside the program keep the view, the catalogue
// and the custom order files in step. Owned by the core (TVireldo::FolderWatch()); GUI thread
// only (the directory watch's notices and the catch-up's listing come back through the core's
// poster). Paths are in catalogue form.
//
// What always holds: the watch runs (Active()) only on WatchFolder() and never during a
// file-operation batch; the thumbnail jobs it asked the workers for (Jobs()) own the items of
// files not yet in the view until their results come.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class TDirectoryWatch;
class TImageItem;
class TVireldo;
class TWatchJobs;
struct TFolderFiles;
struct TWatchCatchUp;
struct TWorkerReport;

class TFolderWatch {
public:
    explicit TFolderWatch(TVireldo& Core);
    ~TFolderWatch();
    TFolderWatch(const TFolderWatch&) = delete;
    TFolderWatch& operator=(const TFolderWatch&) = delete;

    // The watch of the open folder; made by the first StartWatching (null before). File
    // operations stop it for a batch and start it again afterwards.
    const TDirectoryWatch* Watch() const { return watch_.get(); }
    // The directory watch's target (the watch itself is started and stopped by the folder load).
    const QString& WatchFolder() const { return watchFolder_; }
    // True while the watch of WatchFolder runs (StartWatching; file-operation batches stop it), or
    // is being started off the GUI thread with a catch-up to follow (ResumeWatching after a load
    // or a pause: what changes meanwhile is caught up with once it runs).
    bool Active() const { return watchActive_; }
    // The old name of a pending rename notice.
    const QString& RenameOldName() const { return renameOldName_; }
    // The thumbnails the watch asked the workers for (vdWatchJobs.h).
    const TWatchJobs& Jobs() const { return *watchJobs_; }

    // The open folder went from under its view (deleted, moved or renamed outside the program, or
    // gone before its watch could start): the view was emptied and is no longer a folder view
    // (CurrentFolder still names the folder; the catalogue's rows stay). Set by the window; runs on the GUI thread from the event loop with
    // the folder (catalogue form) and the nearest folder above it that still exists.
    std::function<void(const QString& Folder, const QString& Nearest)> OnFolderGone;

    // The watch's notice (TDirChangeAction and a name in the watched folder), on the GUI thread:
    // keeps the view, the catalogue and the custom order files in step with image files that
    // appear, disappear, change or are renamed. Muted while a file-operation batch runs.
    void OnDirectoryChange(int Action, const QString& FileName);
    // Folder (catalogue form) was found gone by other means than the watch (a decode of one of
    // its files): handled as the watch's notice, on a later turn of the event loop.
    void PostFolderGone(const QString& Folder);

    void StopWatching();
    void StartWatching(const QString& Folder);
    // The watch stops for a while (a file-operation batch, a regeneration) and keeps the last
    // listing of the folder; ResumeWatching starts it again on the open folder and compares the
    // folder with that listing (as after a load, with the load's).
    void PauseWatching();
    void ResumeWatching();
    // Once the watch runs after a load or a pause: a fresh listing of the folder (read off the
    // GUI thread) is compared with the last one (the load's, or the one the last catch-up read),
    // a slice per event-loop turn, and what came or went before the watch ran goes the way of the
    // watch's notices. StopWatching gives it up with the listing; PauseWatching keeps the listing.
    // AwaitCatchUp keeps Files (a complete listing of Folder) for the next catch-up.
    void AwaitCatchUp(const QString& Folder, TFolderFiles Files);
    // A file the program itself wrote into the open folder while the watch was paused: the next
    // catch-up does not take it for one that came from outside.
    void NoteOwnFile(const QString& Path);
    // A worker's report on a job of the watch's.
    void OnWatchReport(const TWorkerReport& Report);
    // Item leaves the view: no job of the watch refers to it any more.
    void ForgetItem(const TImageItem* Item);
    // Every job is given up (the workers were stopped).
    void ClearJobs();

private:
    // The item whose FileName is Path: the last match among VisibleItems, else AllItems, else one
    // read from the catalogue into Owned (then the result is True and Item == Owned.get()).
    bool FindItemByPath(const QString& Path, TImageItem*& Item, std::unique_ptr<TImageItem>& Owned);
    // False when nothing changed (a known file, or no catalogue).
    bool WatchAdded(const QString& Path);
    void WatchRemoved(const QString& Path);
    void WatchModified(const QString& Path);
    void WatchRenamed(const QString& OldPath, const QString& NewPath);
    // A rename in the watched folder while the view shows something else (a query view): the
    // catalogue row, the custom order files and any view item of the file follow.
    void WatchRenamedElsewhere(const QString& OldPath, const QString& NewPath);
    // Row (an item read from the catalogue, not a view item) and the order files of its folder
    // follow a rename made outside the program.
    void RenameCatalogueRow(TImageItem& Row, const QString& OldPath, const QString& NewPath);
    // An item read from the catalogue row of Path, whether or not the file is there; null when
    // there is none.
    std::unique_ptr<TImageItem> CatalogueRowOf(const QString& Path);
    // Item (owned: a file the view does not show yet) goes to the workers for its thumbnail; the
    // result comes back through OnWatchReport. The jobs of one turn are dealt together.
    void QueueWatchJob(TImageItem* Item, std::unique_ptr<TImageItem> Owned, const QString& Path);
    void PostWatchDeal();
    void DealWatchJobs();
    // A file new to the view joins it at its place in the order in force (stored when its
    // thumbnail is new).
    void ShowWatchedItem(std::unique_ptr<TImageItem> Item);
    // Where Item goes in the visible list (Item itself not in it) by the sort mode in force: its
    // sorted place, or the end when the view has no order.
    size_t SortedPlace(TImageItem& Item);
    // The sort groups are built again once this turn's files are in.
    void PostRegroup();
    // Folder (the one watched) is gone: when it is the open folder's view, the view goes
    // (OnFolderGone); a folder at its path again is loaded afresh.
    void FolderGone(const QString& Folder);
    // Starts the watch of Folder; with CatchUp, catches up with the folder once it runs (the watch
    // then starts off the GUI thread when a listing to compare with is waiting).
    void BeginWatching(const QString& Folder, bool CatchUp);
    void CatchUpWithFolder();
    void StepCatchUp(uint64_t Generation);

    TVireldo& core_;
    std::unique_ptr<TDirectoryWatch> watch_;
    std::unique_ptr<TWatchJobs> watchJobs_;
    bool watchActive_ = false;
    QString watchFolder_;
    QString renameOldName_;
    bool watchDealPosted_ = false;
    bool regroupPosted_ = false;
    int watchDeal_ = 0;
    std::shared_ptr<TWatchCatchUp> catchUp_;
    uint64_t catchUpGeneration_ = 0;
};
