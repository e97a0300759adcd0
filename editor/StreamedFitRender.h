// TStreamedFitRender: draws a picture that is still being decoded, top to bottom, over the whole
// of a view bitmap on a thread of its own, so the fitted view is ready as the last row decodes.
#pragma once
#include "TCustomResampler.h"

#include <atomic>
#include <memory>
#include <thread>

class TBitmap32;
class TStretchRows;

class TStreamedFitRender {
public:
    // Draws as Target.Draw(Target's bounds, Source's bounds, Source) does with the resampler Code
    // (the same pixels), Source of another size than Target. Source must keep its size and memory,
    // and nobody else may touch Target, until Finish or Cancel has returned.
    TStreamedFitRender(TBitmap32& Target, const TBitmap32& Source, TResamplerCode Code);
    ~TStreamedFitRender();
    TStreamedFitRender(const TStreamedFitRender&) = delete;
    TStreamedFitRender& operator=(const TStreamedFitRender&) = delete;

    // Rows 0 .. Rows - 1 of Source are final (from the decoding thread, in growing counts).
    void RowsReady(int Rows);
    // Once every row is ready: waits for the drawing; true when all of Target was drawn.
    bool Finish();
    // Stops the drawing (Target is then partly drawn) and waits for the thread.
    void Cancel();

private:
    void Run();

    std::unique_ptr<TStretchRows> stretch_;
    int sourceRows_;
    int notified_ = 0;
    // Rows ready, or -1 to stop.
    std::atomic<int> ready_{0};
    std::thread thread_;
};
