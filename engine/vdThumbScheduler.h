// TThumbScheduler: the thumbnail workers as the GUI thread sees them. It owns the workers, their
// queues of jobs and busy flags, deals the queues out under a new generation number, takes the
// workers' reports in through a bounded mailbox and hands what concerns items back to its owner
// (the core), which alone changes items. GUI thread only, except the workers themselves.
//
// What always holds: Busy(k) is set from the dealing of jobs to worker k until its end-of-batch
// message of the same generation; results and status of an older generation are ignored; the
// scan ends (OnAllDone) once, when no worker is busy any more. IsSane checks what the scheduler
// alone can tell; the core's IsSane runs it, so the tests check it after every command, and debug
// builds assert it after each dealing, report and abandoned scan.
#pragma once
#include "TGuiMailbox.h"
#include "vdFailedDecodes.h"
#include "vdImageItem.h"
#include "vdThumbGeneratorThread.h"

#include <functional>
#include <memory>
#include <vector>

class QString;
class TGuiPoster;

// A job in a worker queue on the GUI side. Owned is set for an item not yet in the view.
struct TQueuedJob {
    TImageItem* Item = nullptr;
    std::unique_ptr<TImageItem> Owned;
};

class TThumbScheduler {
public:
    // What the scheduler hands back to its owner, on the GUI thread.
    struct THooks {
        // Every report as the mailbox hands it over; the owner passes it on to Take.
        std::function<void(TWorkerReport& Report)> Deliver;
        // The result of a job still queued whose item is set (ThumbDone or ThumbFailed).
        std::function<void(TQueuedJob& Job, const TWorkerReport& Report)> OnResult;
        // A report of a batch of the folder watch's lane (TWatchJobs::kLane).
        std::function<void(const TWorkerReport& Report)> OnWatchReport;
        // The last busy worker ended its batch: the scan is over.
        std::function<void()> OnAllDone;
        // The reports of a turn once handled: the owner drops them off the GUI thread (what the
        // workers allocated is freed where no arena lock can hold the window). Optional.
        std::function<void(std::vector<TWorkerReport>&& Handled)> Retire;
    };

    // How many worker reports may wait for the GUI thread, how long it takes them in at a time
    // before other events get their turn, and how often it takes them while they keep coming (a
    // wake-up a result would cost the GUI thread and the workers more than the results; the
    // capacity holds what all workers make in a few paces).
    static constexpr size_t kReportCapacity = 256;
    static constexpr int kReportBudgetMs = 15;
    static constexpr int kReportPaceMs = 4;

    TThumbScheduler(TGuiPoster& Poster, THooks Hooks);
    // Stops the workers (each finishes at most its current image) before anything goes.
    ~TThumbScheduler();
    TThumbScheduler(const TThumbScheduler&) = delete;
    TThumbScheduler& operator=(const TThumbScheduler&) = delete;

    // Called on a worker thread before each decode; takes effect for workers started afterwards.
    void SetDecodeHook(TThumbGeneratorThread::TDecodeHook Hook) { decodeHook_ = std::move(Hook); }
    // Starts Count workers with empty queues (replacing any running ones).
    void Start(int Count);
    // Every worker stops before its next image; Stop then waits for them.
    void AskToQuit();
    // Ends every worker (a decode in progress is abandoned) and waits for them; no worker is busy then.
    void Stop();
    // Drops the reports still waiting for the GUI thread and wakes workers waiting for room.
    void CloseMailbox();

    int WorkerCount() const { return int(workers_.size()); }
    int BusyCount() const;
    // The jobs waiting for worker k on the GUI side.
    const std::vector<TQueuedJob>& Queue(int Worker) const { return queues_[size_t(Worker)]; }
    const std::vector<std::vector<TQueuedJob>>& Queues() const { return queues_; }
    // Checks the scheduler's own rules (one busy flag and one queue per worker, no busy worker
    // without workers, a scan generation off the watch's lane, pending jobs within the queued
    // ones, a job's own item being its item): True, or False with the first broken rule in Why.
    [[nodiscard]] bool IsSane(QString* Why = nullptr) const;
    // The generation of the current dealing of jobs.
    uint64_t Generation() const { return generation_; }
    // Jobs queued for the current scan, and those whose result has not come yet.
    int QueuedCount() const { return queuedCount_; }
    int PendingCount() const { return pendingCount_; }

    // Appends Job to worker k's queue and counts it.
    void Enqueue(int Worker, TQueuedJob Job);
    void ResetCounts() { queuedCount_ = pendingCount_ = 0; }
    void ClearPending() { pendingCount_ = 0; }
    // Empties every queue (frees the items of files that never joined the view).
    void ClearQueues();
    void DropQueue(int Worker);
    // A view item leaves: no queued job refers to it any more.
    void Forget(const TImageItem* Item);
    // Every queue goes to its worker under a new generation (Enable: the queue may own items);
    // all queued jobs are pending. Only a worker that got jobs is busy.
    void Deal(bool Enable, const TThumbParams& Params);
    // A batch outside the queues (the folder watch's) for worker k, under the caller's generation.
    void Send(int Worker, uint64_t Generation, std::vector<TThumbJob> Batch, const TThumbParams& Params);
    // Abandons the running scan: its results are ignored, busy workers are told to abort, the
    // queues are emptied.
    void StopScan();

    // Reports posted by the workers and not taken in yet.
    size_t WaitingReports() const { return mailbox_->Pending(); }
    // A worker's report, on the GUI thread: the scheduler's own bookkeeping, then the hooks.
    void Take(const TWorkerReport& Report);

    // True when Path's thumbnail could not be made and the file has not changed since (size and
    // modification time): it is not decoded again. A decode refused memory is no such verdict.
    [[nodiscard]] bool FailedBefore(const QString& Path) { return failed_.FailedBefore(Path); }
    // Why Path's thumbnail could not be made (the decoder's words), while that is kept.
    [[nodiscard]] QString FailureCause(const QString& Path) const { return failed_.CauseOf(Path); }

private:
    // Take's work, before the check of the rules.
    void TakeReport(const TWorkerReport& Report);

    TGuiPoster& poster_;
    THooks hooks_;
    TThumbGeneratorThread::TDecodeHook decodeHook_;
    std::vector<bool> busy_;
    std::vector<std::vector<TQueuedJob>> queues_;
    uint64_t generation_ = 0;
    int queuedCount_ = 0;
    int pendingCount_ = 0;
    TFailedDecodes failed_;
    std::unique_ptr<TGuiMailbox<TWorkerReport>> mailbox_;
    std::vector<std::unique_ptr<TThumbGeneratorThread>> workers_;
};
