// TCoreTestHooks: what the tests and the benches reach inside the core and the program never does:
// a decode hook, the load states as they come, the rule checker's report, limits lowered so that
// a small fixture reaches them, waits for work on other threads. GUI thread only (the decode hook
// runs on a worker thread, before each decode).
#pragma once
#include "vdThumbGeneratorThread.h"

#include <cstddef>
#include <cstdint>
#include <functional>

class QString;
class TImageItem;
class TVireldo;

class TCoreTestHooks {
public:
    explicit TCoreTestHooks(TVireldo& Core) : core_(Core) {}

    // Called on a worker thread before each decode; set it before Init.
    void SetThumbDecodeHook(TThumbGeneratorThread::TDecodeHook Hook);
    // Called with every new load state (TLoadState), on the GUI thread; null stops it.
    void SetLoadStateTrace(std::function<void(int State)> Trace);
    // Gets the first broken rule after each command of the core (TCoreRules::CheckSane) instead of
    // a debug build's stop; release builds check the rules only while it is set.
    void SetBrokenRuleHandler(std::function<void(const QString& Why)> Handler);
    // The limit of the thumbnail bitmaps held (TThumbMemory::kThumbMemoryBytes unless set); the ones
    // held now count against it at once.
    void SetThumbMemoryLimit(int64_t Bytes);
    // A view of at least Count items is sorted at the end of a scan on the sort thread.
    void SetBackgroundSortMin(size_t Count);
    // Takes Folder (catalogue form) as the open folder without reading it, as a finished load
    // would leave it.
    void AssumeOpenFolder(const QString& Folder);
    // Waits until the folder listings handed off the GUI thread so far are freed; how many things
    // were freed there in all.
    size_t WaitForDisposals();
    // Runs the event loop until the conversion in progress finished; False on time-out.
    bool WaitConverted(int TimeoutMs = 120000);
    // The core's own item behind Item, for a test that sets an item's fields as a fixture; null
    // when the core does not hold it.
    TImageItem* Writable(const TImageItem* Item) const;

private:
    TVireldo& core_;
};
