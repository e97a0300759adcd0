// TVireldo: the thumbnail creator, the worker threads and the scheduler that deals jobs to them
// and takes their results in on the GUI thread.
#include "vdVireldo.h"

#include "TBitmap32.h"
#include "DifferenceHash.h"
#include "FileQueries.h"
#include "vdDatabase.h"
#include "FittedLoadingIntoItem.h"
#include "FittedLoading.h"
#include "vdMemoryCache.h"
#include "vdThumbCache.h"
#include "vdThumbResidency.h"
#include "vdWatchJobs.h"

#include "ImageFiles.h"
#include "TDecodeBudget.h"

#include <QBuffer>
#include <QDebug>
#include <QTimer>

namespace {

// Finished thumbnails are written in batches, one transaction each: at once when a batch reaches
// this size, else this long after its first item came (each commit waits for the disk, so fewer
// commits keep the GUI thread free).
constexpr size_t kSaveBatch = 48;
constexpr int kSaveDelayMs = 250;
// The quality the thumbnail database keeps its JPEGs at.
constexpr uint8_t kThumbJpegQuality = 95;

TWorkerCommand Command(int Id)
{
    TWorkerCommand c;
    c.Id = Id;
    return c;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The creator: synchronous, no threads, no items.

bool CreateThumbnail(const QString& FileName, const TThumbParams& Params, TThumbResult& Result)
{
    Result = TThumbResult{};
    int width = Params.Thumbnail.BoxWidth();
    int height = Params.Thumbnail.BoxHeight();
    TFittedImageInfo info;
    std::unique_ptr<TBitmap32> bitmap;
    if (!LoadImageFitted(FileName, bitmap, &info, Params.Thumbnail.Resampler, width, height, 0, 0,
                         Params.Thumbnail.Sharpen, Params.UseEXIFRotation))
        return false;
    if (!bitmap || bitmap->Empty())
        return false;
    Result.Format = info.Format;
    Result.ExtensionMatches = info.ExtensionMatches;
    Result.Animated = info.Animated;
    Result.Width = info.Width > 0 ? info.Width : width;
    Result.Height = info.Height > 0 ? info.Height : height;
    if (!GetFileSizeAndTimes(FileName, Result.Size, Result.Created, Result.Modified)) {
        Result.Size = 0;
        Result.Created = Result.Modified = 0;
    }
    Result.Hash = ComputeDHash(bitmap.get());
    {
        QBuffer buf(&Result.Jpeg);
        buf.open(QIODevice::WriteOnly);
        if (!SaveJpegToStream(*bitmap, buf, kThumbJpegQuality))
            Result.Jpeg.clear(); // the save encodes it then
    }
    Result.Thumbnail = std::move(bitmap);
    Result.Ok = true;
    return true;
}

// ---------------------------------------------------------------------------------------------
// One worker.

TThumbGeneratorThread::TThumbGeneratorThread(int index, TReport report, TDecodeHook hook)
    : Index(index), report_(std::move(report)), hook_(std::move(hook))
{
    thread_ = std::make_unique<TWorkerThread<TWorkerCommand>>(
        [this](std::stop_token st, TMessageQueue<TWorkerCommand>& q) { Run(st, q); });
}

TThumbGeneratorThread::~TThumbGeneratorThread()
{
    Post(Command(WorkerQuit));
    Join();
}

void TThumbGeneratorThread::Post(TWorkerCommand Command) { thread_->Post(std::move(Command)); }

void TThumbGeneratorThread::Join() { thread_->Join(); }

void TThumbGeneratorThread::Run(std::stop_token Stop, TMessageQueue<TWorkerCommand>& Queue)
{
    auto send = [&](int id, uint64_t gen, int slot = -1, std::shared_ptr<TThumbResult> result = {}) {
        report_(TWorkerReport{id, Index, gen, slot, std::move(result)}, Stop);
    };
    for (;;) {
        send(WorkerIdle, 0);
        std::optional<TWorkerCommand> cmd = Queue.Wait(Stop);
        if (!cmd)
            return;
        switch (cmd->Id) {
        case WorkerProcess: {
            const uint64_t gen = cmd->Generation;
            if (cmd->Batch.empty()) {
                remaining_ = 0;
                send(WorkerFinished, gen);
                break;
            }
            remaining_ = int(cmd->Batch.size());
            send(WorkerStarted, gen);
            for (const TThumbJob& job : cmd->Batch) {
                // Quit and abort take effect between two images; quit stays queued.
                if (Stop.stop_requested() || Queue.Any([](const TWorkerCommand& c) { return c.Id == WorkerQuit; })) {
                    send(WorkerAborted, gen);
                    break;
                }
                // An abort counts for the batch it was meant for only: one that comes late (its
                // batch already over) must not cut the next batch short.
                if (Queue.TakeIf([gen](const TWorkerCommand& c) { return c.Id == WorkerAbort && c.Generation == gen; })) {
                    send(WorkerAborted, gen);
                    break;
                }
                if (remaining_ < 1)
                    break;
                auto result = std::make_shared<TThumbResult>();
                bool ok = false;
                try {
                    if (hook_)
                        hook_(job.FileName);
                    ok = CreateThumbnail(job.FileName, cmd->Params, *result);
                } catch (...) {
                    ok = false;
                    result->Error = TError::FromCurrentException(QString()).Cause;
                }
                if (!ok && TDecodeBudget::Shared().Abandoned()) {
                    // Stopped for shutdown: no verdict on the file.
                    send(WorkerAborted, gen);
                    break;
                }
                if (!ok)
                    result->Thumbnail.reset();
                send(ok ? ThumbDone : ThumbFailed, gen, job.Slot, std::move(result));
                --remaining_;
            }
            remaining_ = 0;
            send(WorkerFinished, gen);
            break;
        }
        case WorkerQuit:
            return;
        case WorkerDisable:
            enabled_ = false;
            break;
        case WorkerEnable:
            enabled_ = true;
            break;
        case WorkerDropQueue:
            // The batch is a copy that is gone already; the core drops its own side.
            remaining_ = 0;
            break;
        default:
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The scheduler, on the GUI thread.

void TVireldo::CreateWorkers()
{
    const int count = System.MaxScanThreads;
    workerBusy_.assign(size_t(count), false);
    workerQueues_.clear();
    workerQueues_.resize(size_t(count));
    workers_.clear();
    for (int i = 0; i < count; ++i) {
        // Runs on the worker's thread: it only hands the report to the mailbox.
        auto report = [mailbox = mailbox_.get()](TWorkerReport r, std::stop_token st) {
            return mailbox->Post(std::move(r), st);
        };
        workers_.push_back(std::make_unique<TThumbGeneratorThread>(i, report, ThumbDecodeHook));
    }
}

void TVireldo::AskWorkersToQuit()
{
    for (auto& w : workers_)
        w->Post(Command(WorkerQuit));
}

void TVireldo::StopWorkers()
{
    // A decode in progress is abandoned rather than waited for; later decodes run again.
    TDecodeBudget::Shared().SetAbandoned(true);
    for (auto& w : workers_)
        w->Post(Command(WorkerQuit));
    for (auto& w : workers_)
        w->Join();
    TDecodeBudget::Shared().SetAbandoned(false);
    workers_.clear();
    std::fill(workerBusy_.begin(), workerBusy_.end(), false);
}

int TVireldo::BusyWorkerCount() const { return int(std::count(workerBusy_.begin(), workerBusy_.end(), true)); }

void TVireldo::StopScan()
{
    // Results of the abandoned batches carry the old generation and are ignored.
    const uint64_t abandoned = generation_++;
    for (size_t k = 0; k < workers_.size(); ++k)
        if (workerBusy_[k]) {
            TWorkerCommand abort = Command(WorkerAbort);
            abort.Generation = abandoned;
            workers_[k]->Post(std::move(abort));
        }
    std::fill(workerBusy_.begin(), workerBusy_.end(), false);
    ClearWorkerQueues();
    PendingCount = 0;
}

void TVireldo::DropWorkerQueue(int Worker)
{
    if (Worker >= 0 && size_t(Worker) < workerQueues_.size())
        workerQueues_[size_t(Worker)].clear(); // frees the items of files that never joined the view
}

void TVireldo::ClearWorkerQueues()
{
    for (auto& q : workerQueues_)
        q.clear();
}

void TVireldo::DealJobs(bool Enable)
{
    ++generation_;
    TThumbParams params;
    params.Thumbnail = Thumbnail;
    params.UseEXIFRotation = Viewer.UseEXIFRotation;
    for (size_t k = 0; k < workers_.size(); ++k) {
        TWorkerCommand cmd;
        cmd.Id = WorkerProcess;
        cmd.Generation = generation_;
        cmd.Params = params;
        const auto& queue = workerQueues_[k];
        for (size_t slot = 0; slot < queue.size(); ++slot)
            if (queue[slot].Item)
                cmd.Batch.push_back(TThumbJob{queue[slot].Item->FileName, int(slot)});
        // Only a worker that got jobs owes an end of batch for this generation.
        workerBusy_[k] = !cmd.Batch.empty();
        if (cmd.Batch.empty())
            continue;
        workers_[k]->Post(Command(Enable ? WorkerEnable : WorkerDisable));
        workers_[k]->Post(std::move(cmd));
    }
}

void TVireldo::ApplyResult(TImageItem& Item, TThumbResult& Result)
{
    Item.Thumbnail = std::move(Result.Thumbnail);
    Item.ThumbJpeg = std::move(Result.Jpeg);
    Item.ThumbJpegOf = Item.Thumbnail.get();
    Item.Format = Result.Format;
    Item.ExtensionMatches = Result.ExtensionMatches;
    Item.Animated = Result.Animated;
    Item.Width = Result.Width;
    Item.Height = Result.Height;
    Item.Size = Result.Size;
    Item.Created = Result.Created;
    Item.Modified = Result.Modified;
    Item.Hash = Result.Hash;
    Item.ThumbModified = true;
    Item.NeedsThumb = false;
}

bool TVireldo::GenerateThumb(TImageItem* Item, bool SkipCacheLookup)
{
    if (!Item)
        return false;
    Item->Format = 0;
    if (!SkipCacheLookup && ThumbCache && ThumbCache->LoadThumbnail(*Item))
        return true;
    TThumbParams params;
    params.Thumbnail = Thumbnail;
    params.UseEXIFRotation = Viewer.UseEXIFRotation;
    TThumbResult result;
    if (!CreateThumbnail(Item->FileName, params, result)) {
        Item->Thumbnail.reset();
        return false;
    }
    ApplyResult(*Item, result);
    return true;
}

void TVireldo::TakeReport(TWorkerReport& Report)
{
    // No exception may cross the event loop.
    ++stepDepth_;
    try {
        OnWorkerMessage(Report);
    } catch (...) {
        // Whatever a handler threw: the step still ends, or every later folder load would wait.
        NoteError(TError::FromCurrentException(QStringLiteral("Thumbnail result failed")));
    }
    --stepDepth_;
    try {
        RunPendingFolder();
    } catch (...) {
        NoteError(TError::FromCurrentException(QStringLiteral("Loading the waiting folder failed")));
    }
}

void TVireldo::OnWorkerMessage(const TWorkerReport& Report)
{
    const TCheckOnReturn checkOnReturn{*this};
    // Thumbnails the folder watch asked for.
    if (Report.Generation & TWatchJobs::kLane) {
        OnWatchReport(Report);
        return;
    }
    if (Report.Generation != generation_)
        return; // an abandoned batch (or a status without batch)
    const int k = Report.Worker;
    if (k < 0 || size_t(k) >= workerBusy_.size())
        return;
    switch (Report.Id) {
    case WorkerStarted:
        break;
    case WorkerAborted:
    case WorkerFinished:
        if (!workerBusy_[size_t(k)])
            return;
        workerBusy_[size_t(k)] = false;
        DropWorkerQueue(k);
        if (BusyWorkerCount() == 0)
            OnAllThumbsDone();
        return;
    case ThumbDone:
    case ThumbFailed: {
        auto& queue = workerQueues_[size_t(k)];
        if (Report.Slot < 0 || size_t(Report.Slot) >= queue.size())
            return;
        --PendingCount;
        TQueuedJob& job = queue[size_t(Report.Slot)];
        TImageItem* item = job.Item;
        if (!item)
            return; // left the view meanwhile
        if (Report.Id == ThumbFailed || !Report.Result || !Report.Result->Ok) {
            if (Report.Result && !Report.Result->Error.isEmpty())
                NoteError(TError{QStringLiteral("The thumbnail of %1 could not be made").arg(item->FileName),
                                 Report.Result->Error,
                                 {}});
            if (item->RegenerateRequested) {
                item->RemoveWhenDone = true;
                item->RegenerateRequested = false;
            }
        } else if (item->RegenerateRequested && !job.Owned) {
            // Only an item of the view is redone in place; one still owned by the queue joins the
            // view below (else the queue would free it with the save still pending).
            item->RegenerateRequested = false;
            ApplyResult(*item, *Report.Result);
            NoteThumbnailHeld(*item);
            if (MemCache)
                MemCache->Remove(item);
            saveQueue_.push_back(item);
            ScheduleFlush();
            RepaintThumbs();
        } else {
            ApplyResult(*item, *Report.Result);
            NoteThumbnailHeld(*item);
            item->RegenerateRequested = false; // the thumbnail is new already
            job.Item = nullptr;
            std::unique_ptr<TImageItem> owned = std::move(job.Owned);
            // Everything about the item is settled before the view takes it: taking it raises an
            // event whose handler may even remove it again.
            item->IsNew = true;
            saveQueue_.push_back(item);
            if (owned)
                AddItemInternal(std::move(owned), false);
            ScheduleFlush();
            if (visibleItems_.size() > 1 && (PendingCount <= 0 || PendingCount % 3 == 0)) {
                RepaintThumbs();
                if (OnListChanged)
                    OnListChanged();
            }
        }
        if (OnScanProgress)
            OnScanProgress();
        return;
    }
    default:
        return;
    }
}

void TVireldo::ScheduleFlush()
{
    if (saveQueue_.size() >= kSaveBatch) {
        FlushThumbnailSaves();
        return;
    }
    if (flushScheduled_)
        return;
    flushScheduled_ = true;
    // The context object belongs to the core, so the timer dies with it.
    QTimer::singleShot(kSaveDelayMs, timerContext_.get(), [this] {
        flushScheduled_ = false;
        try {
            FlushThumbnailSaves();
        } catch (...) {
            NoteError(TError::FromCurrentException(QStringLiteral("Storing thumbnails failed")));
        }
    });
}

void TVireldo::FlushThumbnailSaves()
{
    if (saveQueue_.empty())
        return;
    std::vector<TImageItem*> items = std::move(saveQueue_);
    saveQueue_.clear();
    if (!ThumbCache || !Db || !Db->IsOpen())
        return;
    // One transaction for the batch; on failure nothing of it stays and the items lose the
    // ImageIDs the failed transaction gave them.
    std::vector<std::pair<int, int>> before;
    before.reserve(items.size());
    for (TImageItem* item : items)
        before.emplace_back(item->ImageID, item->FolderID);
    try {
        TCatalogueBatch batch(*Db);
        for (TImageItem* item : items)
            ThumbCache->SaveThumbnail(*item, item->FolderID);
        batch.Commit();
    } catch (const std::exception&) {
        for (size_t i = 0; i < items.size(); ++i) {
            items[i]->ImageID = before[i].first;
            items[i]->FolderID = before[i].second;
            items[i]->ThumbModified = true;
        }
        NoteError(TError::FromCurrentException(QStringLiteral("Storing thumbnails failed")));
    }
    // The stored ones may leave memory now.
    TrimThumbnails();
}

void TVireldo::OnAllThumbsDone()
{
    FlushThumbnailSaves();
    PendingCount = 0;
    std::vector<TImageItem*> failed;
    for (const auto& item : allItems_)
        if (item->RemoveWhenDone)
            failed.push_back(item.get());
    try {
        RemoveItems(failed);
    } catch (...) {
        // A throwing handler must not leave the view marked busy for good.
        SetLoadState(lsIdle);
        throw;
    }
    // A large view is sorted (and its folders compared) on the sort thread; the scan ends when
    // its order is in.
    if (StartBackgroundSort()) {
        SetLoadState(lsListing);
        return;
    }
    CheckMixedFolders();
    SetLoadState(lsIdle);
    Sort();
    EndScan();
}

void TVireldo::RequestRegenerate(TImageItem* Item)
{
    if (!Item || Item->RemoveWhenDone)
        return;
    Item->NeedsThumb = false;
    Item->RegenerateRequested = true;
}

void TVireldo::QueueRegenerations()
{
    if (Busy() || workers_.empty())
        return;
    StopWatching();
    ClearWorkerQueues();
    QueuedCount = 0;
    int deal = 0;
    const int workers = WorkerCount();
    for (TImageItem* item : visibleItems_) {
        if (!item->RegenerateRequested || item->RemoveWhenDone)
            continue;
        workerQueues_[size_t(deal)].push_back(TQueuedJob{item, nullptr});
        ++QueuedCount;
        deal = (deal + 1) % workers;
    }
    if (QueuedCount > 0) {
        PendingCount = QueuedCount;
        DealJobs(false);
        SetLoadState(lsScanning);
    } else if (!CurrentFolder.isEmpty() && !MixedFolders) {
        // Nothing to do: the watch goes on at once.
        StartWatching(CurrentFolder);
    }
}
