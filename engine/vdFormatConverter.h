// TFormatConverter: converts picture files to another format on worker threads of its own: each
// file is decoded, written under a temp name in the target's folder and moved to the target
// without replacing anything, so a cancelled or failed conversion leaves no partial file and
// never touches an existing one. Results, progress and the end are handed to the GUI thread in
// the order the files finish; cancelling stops the files not begun and drops what a worker is
// writing.
//
// Threads: create, call and destroy on the GUI thread (it needs a Qt event loop); the events run
// there, from the event loop. ConvertPictureFile runs on any thread.
#pragma once
#include "ImageFiles.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

struct TConvertTask {
    QString Source;
    // 0 detects it.
    TImageFormat SourceFormat = 0;
    // The file to write; its extension decides the format.
    QString Target;
};

struct TConvertOutcome {
    // The task's index in the list given to Start.
    size_t Index = 0;
    bool Written = false;
    // Why not, in the user's words.
    QString Error;
    // What lay beneath it: the decoder's, the encoder's or the system's message; may be empty.
    QString Cause;
    // The thread that did the work.
    std::thread::id WorkedOn;
};

// Decodes Source and writes it as Target through a temp file in Target's folder that is moved to
// Target without replacing a file; nothing is left behind on failure or when Cancelled says so
// before the move.
[[nodiscard]] TConvertOutcome ConvertPictureFile(const TConvertTask& Task,
                                                 const std::function<bool()>& Cancelled = nullptr);

class TFormatConverter {
public:
    struct TEvents {
        // A file is done (written or not).
        std::function<void(const TConvertOutcome& Outcome)> FileDone;
        // Done files so far, of Total.
        std::function<void(int Done, int Total)> Progress;
        // Every file is done, or the rest was cancelled.
        std::function<void(bool Cancelled)> Finished;
    };

    TFormatConverter();
    // Cancels and waits for the workers.
    ~TFormatConverter();
    TFormatConverter(const TFormatConverter&) = delete;
    TFormatConverter& operator=(const TFormatConverter&) = delete;

    // Starts converting on up to Workers threads (0: as many as suit the machine). False while a
    // run is going on.
    bool Start(std::vector<TConvertTask> Tasks, TEvents Events, int Workers = 0);
    // The files not begun are skipped and those being written are dropped; Finished(True) comes
    // once the workers stopped.
    void Cancel();
    bool Running() const { return running_; }
    int Done() const { return done_; }
    int Total() const { return int(tasks_.size()); }
    // For tests and benches: runs the event loop until the run finished. False on time-out.
    bool WaitFinished(int TimeoutMs = 120000);

private:
    struct TShared;
    void OnOutcome(TConvertOutcome Outcome);
    void Finish();

    std::shared_ptr<TShared> shared_;
    std::vector<TConvertTask> tasks_;
    TEvents events_;
    std::vector<std::thread> workers_;
    std::unique_ptr<class TGuiPoster> poster_;
    int done_ = 0;
    int finishedWorkers_ = 0;
    bool running_ = false;
};
