// TBackgroundSort: sorts a copy of the view's sort fields on a thread of its own and finds the
// runs of the sort groups there, so that a large view is ordered without holding the GUI thread.
//
// Threads: create, take and destroy it on one thread. OnDone runs on the sort's own thread, once,
// when the work is done; it must only hand the news to the GUI thread (a poster).
#pragma once
#include "vdSortCompare.h"

#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

class TBackgroundSort {
public:
    struct TResult {
        // The positions of the fields in sorted order.
        std::vector<int> Order;
        // The sort groups' runs over the sorted order.
        std::vector<TSortRun> Runs;
        // Creation times read from the files (position, time), for fields that had none.
        std::vector<std::pair<int, double>> Created;
        // The files are not all in one folder.
        bool MixedFolders = false;
    };

    // Sorts Fields in Mode; ReadCreated first reads the creation time of the files whose field
    // has none (the mode orders by it); KeepTies sorts by the mode's key alone, keeping the order
    // of ties (SortOrderKeepingTies).
    TBackgroundSort(std::vector<TSortFields> Fields, int Mode, bool Descending, bool ReadCreated,
                    std::function<void()> OnDone, bool KeepTies = false);
    // Asks the thread to stop (it ends after its current stage) and waits for it.
    ~TBackgroundSort();
    TBackgroundSort(const TBackgroundSort&) = delete;
    TBackgroundSort& operator=(const TBackgroundSort&) = delete;

    // The result; call after OnDone ran. Once.
    [[nodiscard]] TResult Take();

private:
    struct TState;
    std::shared_ptr<TState> state_;
    std::jthread thread_;
};
