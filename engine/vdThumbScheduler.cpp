/*
 * Drives the thumbnail workers from the GUI thread. Start makes one worker, queue and busy flag
 * per index; Enqueue fills the queues, Deal sends each non-empty queue as one batch under a fresh
 * generation, and StopScan or Stop end the work. Worker reports come back through the mailbox to
 * hooks_.Deliver, and the owner passes each one to Take. TakeReport then checks lane, generation,
 * worker and slot before it hands results to OnResult and the end of the scan to OnAllDone.
 */
#include "vdThumbScheduler.h"

#include "TDecodeBudget.h"
#include "vdWatchJobs.h"

#include <QString>

#include <algorithm>
#include <cassert>

TThumbScheduler::TThumbScheduler(TGuiPoster& Poster, THooks Hooks) : poster_(Poster), hooks_(std::move(Hooks))
{
    // The mailbox's handler and retire callbacks capture this, so the mailbox must not outlive the
    // scheduler; the destructor shuts it down.
    mailbox_ = std::make_unique<TGuiMailbox<TWorkerReport>>(
        poster_, [this](TWorkerReport& r) { hooks_.Deliver(r); }, kReportCapacity,
        std::chrono::milliseconds(kReportBudgetMs), std::chrono::milliseconds(kReportPaceMs));
    // Retire is optional: without the hook the mailbox gets no retire callback.
    if (hooks_.Retire)
        mailbox_->SetRetire([this](std::vector<TWorkerReport>&& Handled) { hooks_.Retire(std::move(Handled)); });
}

TThumbScheduler::~TThumbScheduler()
{
    // Workers stop before the mailbox shuts down; their report lambdas hold a raw mailbox pointer,
    // and workers_, declared after mailbox_, is also destroyed before it.
    if (!workers_.empty())
        Stop();
    mailbox_->Shutdown();
}

void TThumbScheduler::Start(int Count)
{
    // Busy flags and queues are rebuilt for Count workers; generation_ and the counts are left as
    // they were.
    busy_.assign(size_t(Count), false);
    queues_.clear();
    queues_.resize(size_t(Count));
    workers_.clear();
    for (int i = 0; i < Count; ++i) {
        // Runs on the worker's thread: it only hands the report to the mailbox.
        auto report = [mailbox = mailbox_.get()](TWorkerReport r, std::stop_token st) {
            return mailbox->Post(std::move(r), st);
        };
        // Each worker gets its index, which its reports carry back as Worker, and the decode hook
        // as it is now.
        workers_.push_back(std::make_unique<TThumbGeneratorThread>(i, report, decodeHook_));
    }
}

void TThumbScheduler::AskToQuit()
{
    // Only posts the quit command: it neither waits nor marks decodes abandoned, as Stop does.
    for (auto& w : workers_)
        w->Post(TWorkerCommand::Of(WorkerQuit));
}

void TThumbScheduler::Stop()
{
    // A decode in progress is abandoned rather than waited for; later decodes run again.
    TDecodeBudget::Shared().SetAbandoned(true);
    for (auto& w : workers_)
        w->Post(TWorkerCommand::Of(WorkerQuit));
    for (auto& w : workers_)
        w->Join();
    // Cleared only after every join, so decodes of workers started later run normally.
    TDecodeBudget::Shared().SetAbandoned(false);
    workers_.clear();
    // The queues are kept; only the busy flags go, so BusyCount is 0 and IsSane's no-worker rule
    // holds.
    std::fill(busy_.begin(), busy_.end(), false);
}

void TThumbScheduler::CloseMailbox() { mailbox_->Shutdown(); }

int TThumbScheduler::BusyCount() const { return int(std::count(busy_.begin(), busy_.end(), true)); }

void TThumbScheduler::Enqueue(int Worker, TQueuedJob Job)
{
    // No bounds check: Worker must be below the number of queues Start made.
    queues_[size_t(Worker)].push_back(std::move(Job));
    ++queuedCount_;
}

void TThumbScheduler::ClearQueues()
{
    // The counts are left alone; callers reset them with ResetCounts or ClearPending.
    for (auto& q : queues_)
        q.clear();
}

void TThumbScheduler::DropQueue(int Worker)
{
    if (Worker >= 0 && size_t(Worker) < queues_.size())
        queues_[size_t(Worker)].clear(); // frees the items of files that never joined the view
}

void TThumbScheduler::Forget(const TImageItem* Item)
{
    // Jobs are blanked in place, not erased, so the other jobs' positions still match the slot
    // numbers already sent to the workers.
    for (auto& queue : queues_)
        for (TQueuedJob& job : queue)
            if (job.Item == Item) {
                job.Item = nullptr;
                job.Owned.reset();
            }
}

void TThumbScheduler::Deal(bool Enable, const TThumbParams& Params)
{
    // Every queued job counts as pending, including those blanked by Forget.
    pendingCount_ = queuedCount_;
    // The new generation makes reports of any earlier dealing fail the generation check in
    // TakeReport.
    ++generation_;
    for (size_t k = 0; k < workers_.size(); ++k) {
        TWorkerCommand cmd;
        cmd.Id = WorkerProcess;
        cmd.Generation = generation_;
        cmd.Params = Params;
        const auto& queue = queues_[k];
        // The slot is the job's position in the queue, so blank jobs leave gaps: a queue [A,
        // blank, C] sends A as slot 0 and C as slot 2.
        for (size_t slot = 0; slot < queue.size(); ++slot)
            if (queue[slot].Item)
                cmd.Batch.push_back(TThumbJob{queue[slot].Item->FileName, int(slot)});
        // Only a worker that got jobs owes an end of batch for this generation.
        busy_[k] = !cmd.Batch.empty();
        // A worker without jobs gets no command; if none gets jobs, no end-of-batch report comes
        // and Deal itself does not call OnAllDone.
        if (cmd.Batch.empty())
            continue;
        // The enable or disable command goes just before the batch it applies to.
        workers_[k]->Post(TWorkerCommand::Of(Enable ? WorkerEnable : WorkerDisable));
        workers_[k]->Post(std::move(cmd));
    }
    assert(IsSane());
}

void TThumbScheduler::Send(int Worker, uint64_t Generation, std::vector<TThumbJob> Batch, const TThumbParams& Params)
{
    // Neither busy_ nor generation_ changes: the caller's generation decides how TakeReport routes
    // the reports.
    if (Worker < 0 || size_t(Worker) >= workers_.size())
        return;
    TWorkerCommand cmd;
    cmd.Id = WorkerProcess;
    cmd.Params = Params;
    cmd.Batch = std::move(Batch);
    cmd.Generation = Generation;
    workers_[size_t(Worker)]->Post(std::move(cmd));
}

void TThumbScheduler::StopScan()
{
    // Results of the abandoned batches carry the old generation and are ignored.
    const uint64_t abandoned = generation_++;
    // Only busy workers are told, each with the generation it is running, so the abort names the
    // abandoned batch.
    for (size_t k = 0; k < workers_.size(); ++k)
        if (busy_[k]) {
            TWorkerCommand abort = TWorkerCommand::Of(WorkerAbort);
            abort.Generation = abandoned;
            workers_[k]->Post(std::move(abort));
        }
    // Busy flags drop at once; the workers' later end-of-batch reports carry the old generation
    // and are ignored.
    std::fill(busy_.begin(), busy_.end(), false);
    ClearQueues();
    pendingCount_ = 0;
    assert(IsSane());
}

void TThumbScheduler::Take(const TWorkerReport& Report)
{
    TakeReport(Report);
    assert(IsSane());
}

void TThumbScheduler::TakeReport(const TWorkerReport& Report)
{
    // A verdict on a file holds whichever batch it came from.
    if ((Report.Id == ThumbDone || Report.Id == ThumbFailed) && Report.Result) {
        const TThumbResult& result = *Report.Result;
        // A good thumbnail clears the record; a failure, or a done report without Ok, is noted
        // with the file's stamp unless the decode was refused. This comes before the generation
        // check, so abandoned and watch batches update it too.
        if (Report.Id == ThumbDone && result.Ok)
            failed_.Forget(result.FileName);
        else if (!result.Refused)
            failed_.Note(result.FileName, result.Stamp, result.Error);
    }
    // Thumbnails the folder watch asked for.
    if (Report.Generation & TWatchJobs::kLane) {
        if (hooks_.OnWatchReport)
            hooks_.OnWatchReport(Report);
        return;
    }
    if (Report.Generation != generation_)
        return; // an abandoned batch (or a status without batch)
    const int k = Report.Worker;
    if (k < 0 || size_t(k) >= busy_.size())
        return;
    switch (Report.Id) {
    case WorkerStarted:
        break;
    case WorkerAborted:
    case WorkerFinished:
        // A second end for the same batch finds the flag already clear and is ignored, so
        // OnAllDone fires once.
        if (!busy_[size_t(k)])
            return;
        busy_[size_t(k)] = false;
        // The finished batch's queue is freed, with any items it owned.
        DropQueue(k);
        if (BusyCount() == 0 && hooks_.OnAllDone)
            hooks_.OnAllDone();
        return;
    case ThumbDone:
    case ThumbFailed: {
        auto& queue = queues_[size_t(k)];
        if (Report.Slot < 0 || size_t(Report.Slot) >= queue.size())
            return;
        // Counted before the item check, so a job blanked by Forget still leaves the pending
        // count.
        --pendingCount_;
        TQueuedJob& job = queue[size_t(Report.Slot)];
        if (!job.Item)
            return; // left the view meanwhile
        if (hooks_.OnResult)
            hooks_.OnResult(job, Report);
        return;
    }
    default:
        return;
    }
}

bool TThumbScheduler::IsSane(QString* Why) const
{
    auto fail = [Why](const QString& Text) {
        if (Why)
            *Why = Text;
        return false;
    };
    // Rules are checked in this order and only the first broken one is reported.
    if (busy_.size() != queues_.size())
        return fail(QStringLiteral("the scheduler has %1 busy flags but %2 queues").arg(busy_.size()).arg(queues_.size()));
    // After Stop no workers remain while flags and queues stay, which this allows.
    if (!workers_.empty() && workers_.size() != busy_.size())
        return fail(QStringLiteral("the scheduler has %1 workers but %2 busy flags").arg(workers_.size()).arg(busy_.size()));
    if (workers_.empty() && BusyCount() != 0)
        return fail(QStringLiteral("a worker is busy while none runs"));
    // Reports of the watch's lane go to the watch: a scan of that lane would never end.
    if (generation_ & TWatchJobs::kLane)
        return fail(QStringLiteral("the scan's generation carries the watch's lane"));
    if (pendingCount_ < 0 || pendingCount_ > queuedCount_)
        return fail(QStringLiteral("%1 jobs are pending of %2 queued").arg(pendingCount_).arg(queuedCount_));
    for (const auto& queue : queues_)
        for (const TQueuedJob& job : queue)
            if (job.Owned && job.Item != job.Owned.get())
                return fail(QStringLiteral("a worker queue's job owns an item that is not its item"));
    return true;
}
