// TCoreRules: what always holds in the core (TVireldo), and the check of it. Held by the core
// (TVireldo::Rules()); GUI thread only. The core's commands run the check as they return
// (TCheckOnReturn) when the tests' broken-rule handler is set (TCoreTestHooks::SetBrokenRuleHandler)
// and always in debug builds.
//
// What always holds:
//  - AllItems() owns every item of the view; VisibleItems, Selection, Focused, Anchor, Hovered,
//    the memory cache, the worker queues and the save queue only refer to items AllItems() holds,
//    except that a worker queue owns the items of files not yet in the view until they are done.
//  - An item leaves the view only through TViewItems::RemoveItem(s) (one routine, DropItem),
//    which clears every reference to it.
//  - The path index holds every item of AllItems() under its FileName, and nothing else; a
//    change of a view item's FileName is told to the core (TViewItems::ItemPathChanged).
//  - Each dealing of jobs to the workers carries a new generation number; results and status of
//    an older generation are ignored, so an abandoned folder never leaks into the new view.
//  - A worker is busy from the moment jobs are dealt to it until its end-of-batch message of the
//    same generation; the scan ends (OnAllThumbsDone) once, when none is busy (vdThumbScheduler.h).
//  - The focused item is visible; the path index's, the watch jobs' and the scheduler's own
//    rules hold (TPathIndex::IsSane, TWatchJobs::IsSane, TThumbScheduler::IsSane).
#pragma once
#include <functional>

class QString;
class TVireldo;

class TCoreRules {
public:
    explicit TCoreRules(const TVireldo& Core) : core_(Core) {}
    TCoreRules(const TCoreRules&) = delete;
    TCoreRules& operator=(const TCoreRules&) = delete;

    // Checks what always holds (above): True, or False with the first broken rule in Why. The
    // tests call it after each step; debug builds through CheckSane.
    [[nodiscard]] bool IsSane(QString* Why = nullptr) const;
    // Runs IsSane when a broken-rule handler is set (the tests set it, vdCoreTestHooks.h) or in a
    // debug build, and hands the broken rule to it (a debug build without it stops).
    void CheckSane() const;

private:
    friend class TCoreTestHooks; // sets the broken-rule handler
    const TVireldo& core_;
    std::function<void(const QString& Why)> brokenRule_;
};

// Runs the core's rule check (TCoreRules::CheckSane) when the command that holds it returns.
struct TCheckOnReturn {
    const TVireldo& Core;
    ~TCheckOnReturn();
};
