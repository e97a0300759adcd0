// TThumbWorkers: the core's side of the thumbnail workers (the workers themselves and their
// queues are TThumbScheduler, vdThumbScheduler.h): jobs dealt for a scan, results taken into
// items, finished thumbnails handed to the database writer in batches and its reports taken back
// (new ImageIDs, errors), the end of a scan once its thumbnails are in the files, and
// regenerations. Owned by the core (TVireldo::Workers()); GUI thread only, except
// WriterReportReady, which the writer calls on its own thread.
//
// What always holds: the save queue only refers to items of the core's AllItems(); an item is in
// it at most once, and only while its thumbnail is not stored (ThumbModified).
#pragma once
#include "vdThumbScheduler.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class TImageItem;
class TVireldo;
struct TWriterReport;

class TThumbWorkers {
public:
    explicit TThumbWorkers(TVireldo& Core);
    TThumbWorkers(const TThumbWorkers&) = delete;
    TThumbWorkers& operator=(const TThumbWorkers&) = delete;

    // Jobs queued for the current scan, and those whose result has not come yet.
    int QueuedCount() const;
    int PendingCount() const;
    int BusyWorkerCount() const;
    int WorkerCount() const;
    // The jobs waiting for worker k on the GUI side (read-only).
    const std::vector<TQueuedJob>& WorkerQueue(int Worker) const;
    // The generation of the current dealing of jobs.
    uint64_t ScanGeneration() const;
    // Worker reports waiting for the GUI thread.
    size_t WaitingReports() const;
    // Items whose thumbnails wait to be handed to the database writer.
    const std::vector<TImageItem*>& SaveQueue() const { return saveQueue_; }
    // Why the thumbnail of the file at Path could not be made, while the scheduler keeps that
    // (the decoder's words); empty otherwise.
    QString FailureCause(const QString& Path) const;

    // Makes the item's thumbnail on the calling thread (the GUI thread), filling in the item.
    bool GenerateThumb(TImageItem* Item, bool SkipCacheLookup);
    void RequestRegenerate(TImageItem* Item);
    // The same for an item held read-only; one the core does not hold is left alone.
    void RequestRegenerate(const TImageItem* Item);
    void QueueRegenerations();
    // A worker's report, on the GUI thread: the scheduler takes it in and hands results back.
    void OnWorkerMessage(const TWorkerReport& Report);
    void OnAllThumbsDone();
    // Stores thumbnails of finished items now (normally handed to the database writer in batches
    // shortly after they come): hands the rest over and waits for the writer.
    void FlushThumbnailSaves();
    // The database writer's reports: the first on the writer's thread (it posts the second).
    void WriterReportReady();
    void ThumbnailsWritten(TWriterReport& Report);

    // The scheduler's commands the core's other steps use (a load, the watch, a query view):
    // abandon the scan's jobs, empty the queues, deal the queued jobs to the workers.
    void StopScan();
    void ClearWorkerQueues();
    void DealJobs(bool Enable);
    // The thumbnail settings in force, as the workers get them.
    TThumbParams ThumbParams() const;
    // What the scheduler hands back (the core wires it): a report to take in, and a job's result,
    // which the item takes (or is marked to go).
    void TakeReport(TWorkerReport& Report);
    void OnThumbResult(TQueuedJob& Job, const TWorkerReport& Report);
    // An item takes a worker's result (a scan's or the watch's).
    static void ApplyResult(TImageItem& Item, TThumbResult& Result);
    // The watch's side: the folder is being written to (its saves wait for it to calm), and a
    // thumbnail it made goes to the writer with its saves.
    void NoteFolderActivity() { watchNoticeAt_ = SteadyMs(); }
    void SaveWatched(TImageItem& Item);
    // The item leaves the view (ForgetAll: every item goes): it is not saved.
    void Forget(const TImageItem* Item) { std::erase(saveQueue_, Item); }
    void ForgetAll() { saveQueue_.clear(); }
    // A new load gives up the end of the last scan that waits for the writer.
    void ForgetScanEnd() { scanEndAwaitsWriter_ = false; }

private:
    void ScheduleFlush();
    // Thumbnails the watch made are stored apart from a scan's: once the folder is quiet or after
    // a bounded wait, then a small batch per event-loop turn.
    void ScheduleWatchFlush();
    void ArmWatchFlush(int DelayMs);
    void StepWatchFlush();
    // Stores the first Count items of the save queue in one transaction (on the database
    // writer's thread when there is one).
    void FlushSaveBatch(size_t Count);
    // The scan's end waits for the writer's report of its last saves (then it runs again, on a
    // later turn, through ResumeScanEnd once the writer is idle).
    void ResumeScanEnd();
    // Milliseconds on the steady clock.
    static int64_t SteadyMs();
    // OnListChanged for results, at most a few times a second.
    void ListChangedSoon();

    TVireldo& core_;
    bool listChangedArmed_ = false;
    std::vector<TImageItem*> saveQueue_;
    bool flushScheduled_ = false;
    uint64_t lastSaveTicket_ = 0;
    bool scanEndAwaitsWriter_ = false;
    bool watchFlushArmed_ = false;
    // When the oldest waiting save of the watch came (-1: none waits), and the last notice.
    int64_t watchSavesSince_ = -1;
    int64_t watchNoticeAt_ = 0;
};
