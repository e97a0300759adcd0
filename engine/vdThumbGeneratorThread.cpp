#include "vdThumbGeneratorThread.h"

#include "TBitmap32.h"
#include "TDecodeAttempt.h"
#include "TDecodeBudget.h"
#include "TextHelpers.h"
#include "ThreadName.h"
#include "ThreadPriority.h"
#include "vdError.h"

#include <new>
#include <string>

TThumbGeneratorThread::TThumbGeneratorThread(int index, TReport report, TDecodeHook hook)
    : Index(index), report_(std::move(report)), hook_(std::move(hook))
{
    thread_ = std::make_unique<TWorkerThread<TWorkerCommand>>(
        [this](std::stop_token st, TMessageQueue<TWorkerCommand>& q) { Run(st, q); });
}

TThumbGeneratorThread::~TThumbGeneratorThread()
{
    Post(TWorkerCommand::Of(WorkerQuit));
    Join();
}

void TThumbGeneratorThread::Post(TWorkerCommand Command) { thread_->Post(std::move(Command)); }

void TThumbGeneratorThread::Join() { thread_->Join(); }

void TThumbGeneratorThread::Run(std::stop_token Stop, TMessageQueue<TWorkerCommand>& Queue)
{
    auto send = [&](int id, uint64_t gen, int slot = -1, std::shared_ptr<TThumbResult> result = {}) {
        report_(TWorkerReport{id, Index, gen, slot, std::move(result)}, Stop);
    };
    NameThisThread(("thumbs " + std::to_string(Index)).c_str());
    // Thumbnails are background work: the window's thread gets the core first.
    LowerThisThreadsPriority();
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
                // The stamp is read first: a file that changes during the decode does not match it.
                TFileStamp stamp;
                if (!ReadFileStamp(job.FileName, stamp))
                    stamp = TFileStamp{};
                bool outOfMemory = false;
                // A decode refused memory that other decodes hold waits for it and runs again: a
                // valid picture is never called unreadable because several decoded at once.
                const auto cancelled = [&] {
                    return Stop.stop_requested() || Queue.Any([gen](const TWorkerCommand& c) {
                               return c.Id == WorkerQuit || (c.Id == WorkerAbort && c.Generation == gen);
                           });
                };
                const TBudgetedDecode decode = DecodeWithinBudget(
                    [&] {
                        *result = TThumbResult{};
                        outOfMemory = false;
                        try {
                            if (hook_)
                                hook_(job.FileName);
                            return CreateThumbnail(job.FileName, cmd->Params, *result);
                        } catch (const std::bad_alloc&) {
                            outOfMemory = true;
                            result->Error = TError::FromCurrentException(QString()).Cause;
                        } catch (...) {
                            result->Error = TError::FromCurrentException(QString()).Cause;
                        }
                        return false;
                    },
                    cancelled);
                const bool ok = decode.Outcome == TBudgetOutcome::Decoded;
                result->FileName = job.FileName;
                if (!ok) {
                    result->Stamp = stamp;
                    result->TooLarge = decode.Outcome == TBudgetOutcome::TooLarge;
                    result->Refused = outOfMemory || result->TooLarge || decode.Outcome == TBudgetOutcome::Refused;
                }
                if (result->TooLarge)
                    result->Error = QStringLiteral("The picture needs %1 to decode, more than the %2 all decodes may "
                                                   "hold at once")
                                        .arg(FormatByteSize(decode.Need),
                                             FormatByteSize(TDecodeBudget::Shared().Limit()));
                if (decode.Outcome == TBudgetOutcome::Cancelled) {
                    // Stopped for shutdown or for other work: no verdict on the file.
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

