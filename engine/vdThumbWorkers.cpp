// TThumbWorkers: the core's side of the thumbnail workers (vdThumbScheduler.h): results into
// items, batched thumbnail saves, the end of a scan and regenerations.
#include "vdThumbWorkers.h"
#include "vdCoreParts.h"

#include "vdVireldo.h"
#include "vdViewSort.h"
#include "vdFolderWatch.h"
#include "vdFolderLoad.h"

#include "DifferenceHash.h"
#include "ImageFiles.h"
#include "TBitmap32.h"
#include "vdDatabase.h"
#include "vdDatabaseWriter.h"
#include "vdDisposer.h"
#include "vdMemoryCache.h"
#include "vdPathIndex.h"
#include "vdThumbCache.h"
#include "vdThumbResidency.h"

#include <QBuffer>
#include <QDebug>
#include <QTimer>

#include <chrono>

namespace {

constexpr uint8_t kThumbJpegQuality = 95; // as the thumbnail store keeps them

// Finished thumbnails are handed to the database writer in batches, one transaction each: at once
// when a batch reaches this size, else this long after its first item came (fewer, larger
// commits write less).
constexpr size_t kSaveBatch = 48;
constexpr int kSaveDelayMs = 250;

// How often the list's growth is told while results come (the scroll bar follows it).
constexpr int kListChangedMs = 250;

// Thumbnails the folder watch made wait while notices keep coming (a program writing into the
// folder makes every commit wait for the disk behind its writes): until the folder has been
// quiet this long, at most this long after the first waited, or while the waiting thumbnails
// hold less than half the thumbnail memory; then they are stored a small batch per turn of the
// event loop, so no turn holds a long commit.
constexpr int kWatchQuietMs = 300;
constexpr int64_t kWatchSaveWaitMs = 10000;
constexpr size_t kWatchSaveBatch = 16;

// The memory the thumbnails waiting in Queue hold.
int64_t WaitingBytes(const std::vector<TImageItem*>& Queue)
{
    int64_t bytes = 0;
    for (const TImageItem* item : Queue) {
        if (item->Thumbnail)
            bytes += int64_t(item->Thumbnail->Width()) * item->Thumbnail->Height() * 4;
        bytes += item->ThumbJpeg.size();
    }
    return bytes;
}

} // namespace

TThumbWorkers::TThumbWorkers(TVireldo& Core) : core_(Core) {}

int TThumbWorkers::QueuedCount() const { return core_.parts_->scheduler_->QueuedCount(); }

int TThumbWorkers::PendingCount() const { return core_.parts_->scheduler_->PendingCount(); }

int TThumbWorkers::BusyWorkerCount() const { return core_.parts_->scheduler_->BusyCount(); }

int TThumbWorkers::WorkerCount() const { return core_.parts_->scheduler_->WorkerCount(); }

const std::vector<TQueuedJob>& TThumbWorkers::WorkerQueue(int Worker) const
{
    return core_.parts_->scheduler_->Queue(Worker);
}

uint64_t TThumbWorkers::ScanGeneration() const { return core_.parts_->scheduler_->Generation(); }

void TThumbWorkers::StopScan() { core_.parts_->scheduler_->StopScan(); }

void TThumbWorkers::ClearWorkerQueues() { core_.parts_->scheduler_->ClearQueues(); }

void TThumbWorkers::DealJobs(bool Enable) { core_.parts_->scheduler_->Deal(Enable, ThumbParams()); }

TThumbParams TThumbWorkers::ThumbParams() const
{
    TThumbParams params;
    params.Thumbnail = core_.Thumbnail;
    params.UseEXIFRotation = core_.Viewer.UseEXIFRotation;
    return params;
}

void TThumbWorkers::ApplyResult(TImageItem& Item, TThumbResult& Result)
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
    // A save still with the writer was of the thumbnail before: its report leaves this one unstored.
    Item.SaveTicket = 0;
}

bool TThumbWorkers::GenerateThumb(TImageItem* Item, bool SkipCacheLookup)
{
    if (!Item)
        return false;
    Item->Format = 0;
    if (!SkipCacheLookup && core_.ThumbCache && core_.ThumbCache->LoadThumbnail(*Item))
        return true;
    TThumbResult result;
    if (!CreateThumbnail(Item->FileName, ThumbParams(), result)) {
        Item->Thumbnail.reset();
        return false;
    }
    ApplyResult(*Item, result);
    return true;
}

void TThumbWorkers::TakeReport(TWorkerReport& Report)
{
    // No exception may cross the event loop.
    {
        const TFolderLoad::TStepScope step(*core_.parts_->folderLoad_);
        try {
            OnWorkerMessage(Report);
        } catch (...) {
            // Whatever a handler threw: the step still ends, or every later folder load would wait.
            core_.Errors().NoteError(TError::FromCurrentException(QStringLiteral("Thumbnail result failed")));
        }
    }
    try {
        core_.parts_->folderLoad_->RunPending();
    } catch (...) {
        core_.Errors().NoteError(TError::FromCurrentException(QStringLiteral("Loading the waiting folder failed")));
    }
}

QString TThumbWorkers::FailureCause(const QString& Path) const { return core_.parts_->scheduler_->FailureCause(Path); }

void TThumbWorkers::OnWorkerMessage(const TWorkerReport& Report)
{
    const TCheckOnReturn checkOnReturn{core_};
    core_.parts_->scheduler_->Take(Report);
}

void TThumbWorkers::OnThumbResult(TQueuedJob& job, const TWorkerReport& Report)
{
    TImageItem* item = job.Item;
    if (Report.Id == ThumbFailed || !Report.Result || !Report.Result->Ok) {
        // A decode refused memory says nothing about the file: it is not listed as unreadable.
        const bool refused = Report.Result && Report.Result->Refused && !Report.Result->TooLarge;
        if (!refused && !core_.parts_->unreadable_.contains(item->Name))
            core_.parts_->unreadable_.append(item->Name);
        if (Report.Result && !Report.Result->Error.isEmpty())
            core_.Errors().NoteError(TError{
                QStringLiteral("The thumbnail of %1 could not be made").arg(item->FileName), Report.Result->Error, {}});
        if (item->RegenerateRequested) {
            item->RemoveWhenDone = true;
            item->RegenerateRequested = false;
        } else if (!job.Owned && !item->HasThumbnail()) {
            // A file the load showed before its thumbnail was made: its cell shows the cross
            // until the scan ends and drops it, so no other cell moves meanwhile.
            item->RemoveWhenDone = true;
            core_.Grid().MarkCellChanged(item);
        }
    } else if (item->RegenerateRequested && !job.Owned) {
        // Only an item of the view is redone in place; one still owned by the queue joins the
        // view below (else the queue would free it with the save still pending).
        item->RegenerateRequested = false;
        ApplyResult(*item, *Report.Result);
        core_.Thumbs().NoteThumbnailHeld(*item);
        if (core_.MemCache)
            core_.MemCache->Remove(item);
        saveQueue_.push_back(item);
        ScheduleFlush();
        core_.Grid().MarkCellChanged(item);
    } else {
        ApplyResult(*item, *Report.Result);
        core_.Thumbs().NoteThumbnailHeld(*item);
        item->RegenerateRequested = false; // the thumbnail is new already
        job.Item = nullptr;
        std::unique_ptr<TImageItem> owned = std::move(job.Owned);
        // Everything about the item is settled before the view takes it: taking it raises an
        // event whose handler may even remove it again.
        item->IsNew = true;
        saveQueue_.push_back(item);
        if (owned) {
            core_.parts_->viewItems_->AddItemInternal(std::move(owned), false);
            core_.Grid().MarkViewGrew();
        } else {
            core_.Grid().MarkCellChanged(item);
        }
        ScheduleFlush();
        // The grid is painted at the pane's pace and the list's size is told a few times a
        // second: a result itself paints nothing.
        if (core_.parts_->visibleItems_.size() > 1)
            ListChangedSoon();
    }
    if (core_.Events().OnScanProgress)
        core_.Events().OnScanProgress();
}

void TThumbWorkers::ListChangedSoon()
{
    if (listChangedArmed_)
        return;
    listChangedArmed_ = true;
    QTimer::singleShot(kListChangedMs, core_.parts_->timerContext_.get(), [this] {
        listChangedArmed_ = false;
        try {
            if (core_.Events().OnListChanged)
                core_.Events().OnListChanged();
        } catch (...) {
            core_.Errors().NoteError(TError::FromCurrentException(QStringLiteral("Showing the list failed")));
        }
    });
}

void TThumbWorkers::ScheduleFlush()
{
    if (saveQueue_.size() >= kSaveBatch) {
        FlushSaveBatch(saveQueue_.size());
        return;
    }
    if (flushScheduled_)
        return;
    flushScheduled_ = true;
    // The context object belongs to the core, so the timer dies with it.
    QTimer::singleShot(kSaveDelayMs, core_.parts_->timerContext_.get(), [this] {
        flushScheduled_ = false;
        try {
            FlushSaveBatch(saveQueue_.size());
        } catch (...) {
            core_.Errors().NoteCatalogueWriteError(
                TError::FromCurrentException(QStringLiteral("Storing thumbnails failed")));
        }
    });
}

void TThumbWorkers::FlushThumbnailSaves()
{
    FlushSaveBatch(saveQueue_.size());
    // Stored when this returns (also at close, and before a folder's items go): the writer's
    // reports come in while the items are still there, and its errors are noted.
    if (core_.Db)
        core_.Db->AwaitWriter();
}

int64_t TThumbWorkers::SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TThumbWorkers::SaveWatched(TImageItem& Item)
{
    saveQueue_.push_back(&Item);
    ScheduleWatchFlush();
}

void TThumbWorkers::ScheduleWatchFlush()
{
    if (watchSavesSince_ < 0)
        watchSavesSince_ = SteadyMs();
    ArmWatchFlush(kWatchQuietMs);
}

void TThumbWorkers::ArmWatchFlush(int DelayMs)
{
    if (watchFlushArmed_)
        return;
    watchFlushArmed_ = true;
    auto step = [this] {
        watchFlushArmed_ = false;
        try {
            StepWatchFlush();
        } catch (...) {
            core_.Errors().NoteCatalogueWriteError(
                TError::FromCurrentException(QStringLiteral("Storing thumbnails failed")));
        }
    };
    // The next batch at once goes through the poster, which runs it on a later turn (a zero
    // timer may fire again within the same one); the timer's context object belongs to the
    // core, so the timer dies with it.
    if (DelayMs <= 0)
        core_.parts_->poster_->Post(step);
    else
        QTimer::singleShot(DelayMs, core_.parts_->timerContext_.get(), step);
}

void TThumbWorkers::StepWatchFlush()
{
    if (saveQueue_.empty()) {
        watchSavesSince_ = -1;
        return;
    }
    const int64_t now = SteadyMs();
    const int64_t quietFor = now - watchNoticeAt_;
    if (quietFor < kWatchQuietMs && watchSavesSince_ >= 0 && now - watchSavesSince_ < kWatchSaveWaitMs &&
        WaitingBytes(saveQueue_) < TThumbMemory::kThumbMemoryBytes / 2) {
        ArmWatchFlush(int(kWatchQuietMs - quietFor));
        return;
    }
    FlushSaveBatch(kWatchSaveBatch);
    if (saveQueue_.empty())
        watchSavesSince_ = -1;
    else
        ArmWatchFlush(0);
}

void TThumbWorkers::FlushSaveBatch(size_t Count)
{
    if (saveQueue_.empty() || Count == 0)
        return;
    std::vector<TImageItem*> items;
    if (Count >= saveQueue_.size()) {
        items = std::move(saveQueue_);
        saveQueue_.clear();
    } else {
        const auto end = saveQueue_.begin() + std::ptrdiff_t(Count);
        items.assign(saveQueue_.begin(), end);
        saveQueue_.erase(saveQueue_.begin(), end);
    }
    if (!core_.ThumbCache || !core_.Db || !core_.Db->IsOpen())
        return;
    if (TDatabaseWriter* writer = core_.Db->Writer()) {
        // The writer stores copies; the items stay unstored (their thumbnails held) until its
        // report says otherwise.
        std::vector<TThumbSave> batch;
        batch.reserve(items.size());
        for (TImageItem* item : items) {
            TThumbSave save;
            save.Ticket = ++lastSaveTicket_;
            item->SaveTicket = save.Ticket;
            save.FileName = item->FileName;
            save.Folder = item->GetFolder();
            save.Name = item->Name;
            save.ImageID = item->ImageID;
            save.FolderID = item->FolderID;
            save.Size = item->Size;
            save.Modified = item->Modified;
            save.Rating = item->Rating;
            save.Color = item->Color;
            save.Width = item->Width;
            save.Height = item->Height;
            save.Flags = item->GetDBFlags();
            save.Format = item->Format;
            if (item->HasThumbnail()) {
                if (!item->ThumbJpeg.isEmpty() && item->ThumbJpegOf == item->Thumbnail.get()) {
                    save.Jpeg = item->ThumbJpeg;
                    save.Hash = item->Hash;
                } else {
                    // Workers encode what they make; this is a thumbnail made here.
                    QBuffer buf(&save.Jpeg);
                    buf.open(QIODevice::WriteOnly);
                    if (!SaveJpegToStream(*item->Thumbnail, buf, kThumbJpegQuality))
                        save.Jpeg.clear();
                    save.Hash = ComputeDHash(item->Thumbnail.get());
                    item->Hash = save.Hash;
                }
            }
            batch.push_back(std::move(save));
        }
        writer->Write(std::move(batch));
        return;
    }
    // One transaction for the batch; on failure nothing of it stays and the items lose the
    // ImageIDs the failed transaction gave them.
    std::vector<std::pair<int, int>> before;
    before.reserve(items.size());
    for (TImageItem* item : items)
        before.emplace_back(item->ImageID, item->FolderID);
    const QString notStored = QStringLiteral("Storing thumbnails failed");
    TStatus stored;
    {
        TCatalogueBatch batch(*core_.Db);
        stored = batch.Begun();
        for (size_t i = 0; stored && i < items.size(); ++i)
            stored = core_.ThumbCache->SaveThumbnail(*items[i], items[i]->FolderID).Status();
        if (stored)
            stored = batch.Commit();
    }
    if (!stored) {
        for (size_t i = 0; i < items.size(); ++i) {
            items[i]->ImageID = before[i].first;
            items[i]->FolderID = before[i].second;
            items[i]->ThumbModified = true;
        }
        core_.Errors().NoteCatalogueWriteError(stored.Error().Reworded(notStored));
    }
    // The stored ones may leave memory now.
    core_.Thumbs().TrimThumbnails();
}

void TThumbWorkers::WriterReportReady()
{
    core_.parts_->poster_->Post([this] {
        try {
            if (core_.Db)
                core_.Db->DeliverWriterReports();
            ResumeScanEnd();
        } catch (...) {
            core_.Errors().NoteError(TError::FromCurrentException(QStringLiteral("Storing thumbnails failed")));
        }
    });
}

void TThumbWorkers::ThumbnailsWritten(TWriterReport& Report)
{
    // The item a save was of: found by its path, since it may have left the view meanwhile; in a
    // view that shows a file twice, the one that was handed over.
    auto itemOf = [this](const QString& FileName, uint64_t Ticket) -> TImageItem* {
        bool several = false;
        TImageItem* item = core_.parts_->viewItems_->PathIndex().Find(FileName, &several);
        if (several)
            for (const auto& i : core_.parts_->allItems_)
                if (i->SaveTicket == Ticket && i->FileName == FileName)
                    return i.get();
        return item;
    };
    if (!Report.Folder.isEmpty())
        core_.parts_->folderLoad_->FolderCatalogued(Report.Folder, Report.FolderID);
    // The stored JPEGs a worker encoded are freed off the window's thread (see TrimThumbnails).
    std::vector<QByteArray> stored;
    for (const TThumbSaved& s : Report.Saved) {
        TImageItem* item = itemOf(s.FileName, s.Ticket);
        if (!item)
            continue;
        if (item->ImageID == 0 && s.ImageID != 0) {
            item->ImageID = s.ImageID;
            if (s.FolderID != 0)
                item->FolderID = s.FolderID;
            if (s.TookRow && (item->Rating != s.Rating || item->Color != s.Color)) {
                // A row that was there already keeps its rating and colour; the item shows them.
                item->Rating = s.Rating;
                item->Color = s.Color;
                core_.Grid().MarkCellChanged(item);
            }
        }
        if (item->SaveTicket != s.Ticket)
            continue; // a newer thumbnail came meanwhile and waits for its own save
        item->SaveTicket = 0;
        if (s.Stored && item->ImageID == s.ImageID) {
            item->ThumbModified = false;
            if (!item->ThumbJpeg.isEmpty())
                stored.push_back(std::exchange(item->ThumbJpeg, QByteArray()));
            item->ThumbJpegOf = nullptr;
        }
    }
    if (!stored.empty())
        core_.parts_->disposer_->Free(std::make_shared<std::vector<QByteArray>>(std::move(stored)));
    if (Report.Error) {
        for (size_t i = 0; i < Report.Failed.size(); ++i)
            if (TImageItem* item = itemOf(Report.FailedFiles[i], Report.Failed[i]);
                item && item->SaveTicket == Report.Failed[i])
                item->SaveTicket = 0; // stays unstored: a later save tries again
        core_.Errors().NoteCatalogueWriteError(*Report.Error);
    }
    // The stored ones may leave memory now.
    core_.Thumbs().TrimThumbnails();
    ResumeScanEnd();
}

void TThumbWorkers::ResumeScanEnd()
{
    if (scanEndAwaitsWriter_ && !(core_.Db && core_.Db->Writer() && core_.Db->Writer()->Pending())) {
        // On a later turn: this may be inside a routine of the catalogue that awaited the writer.
        scanEndAwaitsWriter_ = false;
        core_.parts_->poster_->Post([this, generation = core_.parts_->folderLoad_->Generation()] {
            // Unless a load came meanwhile (which gives the old scan's end up).
            if (generation != core_.parts_->folderLoad_->Generation() || core_.LoadState() != lsScanning ||
                BusyWorkerCount() != 0)
                return;
            // A step of the core, as a worker's report is: a load asked for meanwhile waits for its end.
            {
                const TFolderLoad::TStepScope step(*core_.parts_->folderLoad_);
                try {
                    const TCheckOnReturn checkOnReturn{core_};
                    OnAllThumbsDone();
                } catch (...) {
                    core_.Errors().NoteError(TError::FromCurrentException(QStringLiteral("Ending the scan failed")));
                }
            }
            try {
                core_.parts_->folderLoad_->RunPending();
            } catch (...) {
                core_.Errors().NoteError(
                    TError::FromCurrentException(QStringLiteral("Loading the waiting folder failed")));
            }
        });
    }
}

void TThumbWorkers::OnAllThumbsDone()
{
    FlushSaveBatch(saveQueue_.size());
    // The scan ends once its thumbnails are in the files: the writer's last report brings it
    // back here (the window's thread does not wait for it meanwhile).
    scanEndAwaitsWriter_ = core_.LoadState() == lsScanning && core_.Db && core_.Db->Writer() && core_.Db->Writer()->Pending();
    if (scanEndAwaitsWriter_)
        return;
    core_.parts_->scheduler_->ClearPending();
    std::vector<TImageItem*> failed;
    for (const auto& item : core_.parts_->allItems_)
        if (item->RemoveWhenDone)
            failed.push_back(item.get());
    try {
        core_.ViewItems().RemoveItems(failed);
    } catch (...) {
        // A throwing handler must not leave the view marked busy for good.
        core_.SetLoadState(lsIdle);
        throw;
    }
    // A large view is sorted (and its folders compared) on the sort thread; the scan ends when
    // its order is in.
    if (core_.Sorting().StartBackgroundSort()) {
        core_.SetLoadState(lsListing);
        return;
    }
    core_.OpenFolder().CheckMixedFolders();
    core_.SetLoadState(lsIdle);
    core_.Sorting().Sort();
    core_.Sorting().EndScan();
}

void TThumbWorkers::RequestRegenerate(const TImageItem* Item) { RequestRegenerate(core_.Own(Item, {})); }

void TThumbWorkers::RequestRegenerate(TImageItem* Item)
{
    if (!Item || Item->RemoveWhenDone)
        return;
    Item->NeedsThumb = false;
    Item->RegenerateRequested = true;
}

void TThumbWorkers::QueueRegenerations()
{
    if (core_.Busy() || WorkerCount() == 0)
        return;
    core_.parts_->folderWatch_->PauseWatching();
    ClearWorkerQueues();
    core_.parts_->scheduler_->ResetCounts();
    int deal = 0;
    const int workers = WorkerCount();
    for (TImageItem* item : core_.parts_->visibleItems_) {
        if (!item->RegenerateRequested || item->RemoveWhenDone)
            continue;
        core_.parts_->scheduler_->Enqueue(deal, TQueuedJob{item, nullptr});
        deal = (deal + 1) % workers;
    }
    if (QueuedCount() > 0) {
        DealJobs(false);
        core_.SetLoadState(lsScanning);
    } else if (!core_.OpenFolder().CurrentFolder().isEmpty() && !core_.OpenFolder().MixedFolders()) {
        // Nothing to do: the watch goes on at once.
        core_.parts_->folderWatch_->ResumeWatching();
    }
}

size_t TThumbWorkers::WaitingReports() const { return core_.parts_->scheduler_->WaitingReports(); }
