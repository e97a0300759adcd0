// TThumbGeneratorThread: one thumbnail worker, a thread that waits for commands, runs each batch
// through the creator and reports every result and its status back; with the messages and
// commands it exchanges with the scheduler (vdThumbScheduler.h).
#pragma once
#include "TWorkerThread.h"
#include "vdThumbCreator.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

// Worker messages: 0-5 from a worker to the core, 10-52 from the core to a worker.
enum TWorkerMessage : int {
    ThumbFailed = 0,
    ThumbDone = 1,
    WorkerAborted = 2,
    WorkerStarted = 3,
    WorkerFinished = 4,
    WorkerIdle = 5,
    WorkerAbort = 10,
    WorkerProcess = 11,
    WorkerQuit = 12,
    WorkerDisable = 50,
    WorkerEnable = 51,
    WorkerDropQueue = 52,
};

// One job of a batch: a copy of the file name.
struct TThumbJob {
    QString FileName;
    int Slot = 0; // position in the worker's queue on the GUI side
};

// A command for a worker. A process command carries its batch and the settings to use.
struct TWorkerCommand {
    int Id = 0;
    uint64_t Generation = 0;
    std::vector<TThumbJob> Batch;
    TThumbParams Params;

    // A command that carries nothing but its kind (quit, enable, disable, abort).
    static TWorkerCommand Of(int Id)
    {
        TWorkerCommand c;
        c.Id = Id;
        return c;
    }
};

// A message from a worker to the core.
struct TWorkerReport {
    int Id = 0;
    int Worker = 0;
    uint64_t Generation = 0;
    int Slot = -1;                        // ThumbDone / ThumbFailed: the job's slot
    std::shared_ptr<TThumbResult> Result; // ThumbDone / ThumbFailed
};

// Between two images of a batch the worker looks for an abort or quit command, so either takes
// effect after the current image.
class TThumbGeneratorThread {
public:
    using TDecodeHook = std::function<void(const QString& FileName)>;

    // Hands a report to the core; runs on this worker's thread, may wait for room, and gives
    // False when the stop token was set meanwhile.
    using TReport = std::function<bool(TWorkerReport, std::stop_token)>;

    TThumbGeneratorThread(int Index, TReport Report, TDecodeHook Hook);
    ~TThumbGeneratorThread(); // asks the loop to quit and joins

    const int Index;
    // Any thread.
    void Post(TWorkerCommand Command);
    // Requests a stop and waits until the loop has returned.
    void Join();

private:
    void Run(std::stop_token Stop, TMessageQueue<TWorkerCommand>& Queue);

    TReport report_;
    TDecodeHook hook_;
    bool enabled_ = true; // worker thread only
    int remaining_ = 0;   // worker thread only
    std::unique_ptr<TWorkerThread<TWorkerCommand>> thread_;
};
