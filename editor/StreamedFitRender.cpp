/*
 * The decoding thread publishes its row count through the atomic ready_. The thread started in the
 * constructor advances the TStretchRows stretcher up to that count and sleeps on the atomic
 * between batches. Storing -1 tells it to stop. Finish joins it once all rows came, and Cancel
 * joins it at any time. The destructor cancels, joining the thread if it still runs.
 */
#include "StreamedFitRender.h"

#include "StretchRows.h"
#include "TBitmap32.h"

namespace {
// The thread is woken every this many rows (and at the end), not for every piece the decoder gives.
constexpr int kWakeRows = 32;
} // namespace

TStreamedFitRender::TStreamedFitRender(TBitmap32& Target, const TBitmap32& Source, TResamplerCode Code)
    : stretch_(std::make_unique<TStretchRows>(Target, Target.BoundsRect(), Source, Source.BoundsRect(), Code,
                                              Source.DrawMode, Source.MasterAlpha)),
      sourceRows_(Source.Height())
{
    thread_ = std::thread([this] { Run(); });
}

TStreamedFitRender::~TStreamedFitRender() { Cancel(); }

void TStreamedFitRender::Run()
{
    int seen = 0;
    for (;;) {
        const int rows = ready_.load(std::memory_order_acquire);
        if (rows < 0)
            return;
        if (rows > seen) {
            stretch_->Advance(rows);
            seen = rows;
            if (stretch_->Done())
                return;
            continue;
        }
        // The wait returns once ready_ differs from rows, so a count stored before the wait is not
        // missed. The loop then rereads it.
        ready_.wait(rows, std::memory_order_acquire);
    }
}

void TStreamedFitRender::RowsReady(int Rows)
{
    if (!thread_.joinable() || ready_.load(std::memory_order_relaxed) < 0)
        return;
    ready_.store(Rows, std::memory_order_release);
    // Wakes the thread only every kWakeRows rows or on the last row. Counts stored in between are
    // still seen by the thread's next read.
    if (Rows >= sourceRows_ || Rows - notified_ >= kWakeRows) {
        notified_ = Rows;
        ready_.notify_one();
    }
}

bool TStreamedFitRender::Finish()
{
    // Fewer rows than the source height means the decoder stopped early. The drawing is cancelled,
    // and the call reports failure.
    if (ready_.load() < sourceRows_) {
        // Not every row came: nothing more to wait for.
        Cancel();
        return false;
    }
    if (thread_.joinable()) {
        ready_.notify_one();
        thread_.join();
    }
    return ready_.load() >= sourceRows_ && stretch_->Done();
}

void TStreamedFitRender::Cancel()
{
    if (!thread_.joinable())
        return;
    ready_.store(-1, std::memory_order_release);
    ready_.notify_one();
    thread_.join();
}
