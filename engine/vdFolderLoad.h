// TFolderLoad: opening a folder as the core's view, owned by the core. Every listed file joins the
// view in the order of the view's sort mode as far as the listing knows it (name, size, format by
// the extension, file dates; other modes sort at the scan's end); the files whose thumbnails are
// missing are dealt to the thumbnail workers, and their cells fill in as the thumbnails come. The work is cut into steps (the listing's rest on a
// thread of its own while the catalogue rows are read ahead, by a thread of their own too, then
// pages of rows matched to the listing and of new files), so the GUI thread is never held for
// long by a big folder; a small folder is done within the load call. At most one step waits in
// the event queue at a time. GUI thread only.
#pragma once
#include "vdError.h"

#include <QString>

#include <cstdint>
#include <memory>

class TImageItem;
class TVireldo;
struct TFolderLoadRun;

class TFolderLoad {
public:
    explicit TFolderLoad(TVireldo& Core);
    ~TFolderLoad();
    TFolderLoad(const TFolderLoad&) = delete;
    TFolderLoad& operator=(const TFolderLoad&) = delete;

    // Opens a folder as the view. A call that arrives while a step of the core runs (from an
    // event handler, or during another uninterruptible step) waits in a one-folder slot and runs
    // when that step is over; the latest such call wins.
    void Load(const QString& Path);
    // Runs the folder waiting in the slot, if any, once no step of the core runs.
    void RunPending();
    // Gives the load in progress up (and the end of a scan still sorting).
    void Cancel();
    // A load step, a worker report or a query view runs as one step of the core; a folder load
    // asked for meanwhile waits in the slot until none runs.
    [[nodiscard]] bool InStep() const { return stepDepth_ > 0; }
    // Holds a step of the core while it lives.
    class TStepScope {
    public:
        explicit TStepScope(TFolderLoad& Load) : load_(Load) { ++load_.stepDepth_; }
        ~TStepScope() { --load_.stepDepth_; }
        TStepScope(const TStepScope&) = delete;
        TStepScope& operator=(const TStepScope&) = delete;

    private:
        TFolderLoad& load_;
    };
    // The generation of the latest load; a later load gives up what an earlier one left queued.
    uint64_t Generation() const { return generation_; }

    // A folder opened for the first time gets its catalogue row from the database writer, queued
    // before the load's saves; until its report comes the open folder's ID is 0.
    // True while the open folder's row is being made so.
    [[nodiscard]] bool FolderPending() const { return !pendingFolder_.isEmpty(); }
    // The open folder's ID, waiting for the writer first when its row is being made.
    [[nodiscard]] int AwaitFolderID();
    // Whether Folder (catalogue form) is the one whose row is being made.
    [[nodiscard]] bool AwaitsFolder(const QString& Folder) const { return FolderPending() && Folder == pendingFolder_; }
    // The writer's report on a folder: the open folder learns its ID (the load's later items too).
    void FolderCatalogued(const QString& Folder, int FolderID);

private:
    // Takes the path by value: the caller may pass a field (CurrentFolder) that the load clears.
    void Run(QString Path);
    // The next step of the load with this generation (nothing when it was given up), and the
    // steps themselves: pages of the phase the load is in until the step's time is up.
    void Step(uint64_t Generation);
    void RunSteps();
    void PostStep(uint64_t Generation);
    // One page of each phase. ReadingPage is False when the step ends to wait for the listing.
    bool ReadingPage(TFolderLoadRun& Run);
    // False when the step ends to wait for the row reader's next page.
    bool CataloguePage(TFolderLoadRun& Run);
    // The next files of the view's order join the view; while the catalogue's rows are still
    // being matched (SettledOnly), only those whose row, if any, has been seen.
    void JoinPage(TFolderLoadRun& Run, bool SettledOnly);
    // The load ends where it is: the catalogue could not give its rows (noted with the cause).
    void GiveUp(const TError& Failure);
    // The load is over: the watch's listing, the load state, the custom orders and the sort.
    void Finish(TFolderLoadRun& Run, size_t VisibleBefore);
    // An item joins the view and goes to the workers for its thumbnail (dealt round the workers).
    void Queue(TFolderLoadRun& Run, std::unique_ptr<TImageItem> Item, bool CategoriesKnown);
    // A catalogue row is kept for its file's place in the view when its file is listed.
    void TakeRow(TFolderLoadRun& Run, std::unique_ptr<TImageItem> Row);

    TVireldo& core_;
    // Depth of the core's steps under way (a load, a worker report, a query view).
    int stepDepth_ = 0;
    // The load in progress between its steps; null when none.
    std::shared_ptr<TFolderLoadRun> run_;
    uint64_t generation_ = 0;
    bool hasPending_ = false;
    QString pending_;
    // The open folder while the writer makes its row; empty otherwise.
    QString pendingFolder_;
};
