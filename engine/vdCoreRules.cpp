// TCoreRules: the check of what always holds in the core. The tests call it after each step of
// the core (the tests' broken-rule handler); debug builds check it always.
#include "vdCoreRules.h"
#include "vdCoreParts.h"

#include "vdFolderWatch.h"
#include "vdMemoryCache.h"
#include "vdPathIndex.h"
#include "vdThumbWorkers.h"
#include "vdViewItems.h"
#include "vdViewSort.h"
#include "vdVireldo.h"
#include "vdWatchJobs.h"

#include <unordered_set>

// The check runs in the destructor, so a command that declares a TCheckOnReturn gets it on every
// return path, early returns included; CheckSane decides whether anything is checked at all.
TCheckOnReturn::~TCheckOnReturn() { Core.Rules().CheckSane(); }

// Stops at the first broken rule, so the order of the checks decides which message Why gets; Why
// may be null when only the result is wanted.
bool TCoreRules::IsSane(QString* Why) const
{
    const TVireldo& c = core_;
    // fail stores the message only when the caller asked for one and always yields false, so each
    // check can return it directly.
    auto fail = [Why](const QString& Text) {
        if (Why)
            *Why = Text;
        return false;
    };
    // The path index's own rules are checked before the cross-checks with AllItems, so a broken
    // index is reported in its own words.
    const TPathIndex& index = c.parts_->viewItems_->PathIndex();
    if (QString indexWhy; !index.IsSane(&indexWhy))
        return fail(indexWhy);
    // owned is built once from AllItems, so every later reference check is a set look-up rather
    // than a scan of AllItems.
    std::unordered_set<const TImageItem*> owned;
    owned.reserve(c.parts_->allItems_.size());
    for (const auto& item : c.parts_->allItems_) {
        if (!item)
            return fail(QStringLiteral("AllItems holds a null item"));
        // insert gives false in .second when the pointer is already in the set, which is how a
        // duplicate item is caught.
        if (!owned.insert(item.get()).second)
            return fail(QStringLiteral("AllItems holds %1 twice").arg(item->FileName));
        if (!index.Holds(item.get(), item->FileName))
            return fail(QStringLiteral("the path index does not hold %1 under its path").arg(item->FileName));
    }
    // With every item under its own path, an index of the same size holds nothing else.
    if (index.Size() != c.parts_->allItems_.size())
        return fail(QStringLiteral("the path index holds %1 items, AllItems %2")
                        .arg(index.Size())
                        .arg(c.parts_->allItems_.size()));
    // held is false for a null pointer too, since owned never holds null.
    auto held = [&](const TImageItem* Item) { return owned.count(Item) != 0; };
    // Generic over the list type so the vectors, the save queue and the batch's list share it; it
    // writes into Out instead of calling fail, so the four checks below can be chained with || and
    // reported once.
    auto checkList = [&](const auto& List, const QString& Name, QString& Out) {
        for (const TImageItem* item : List)
            if (!item || !held(item)) {
                Out = QStringLiteral("%1 refers to an item AllItems does not hold").arg(Name);
                return false;
            }
        return true;
    };

    QString why;
    if (!checkList(c.parts_->visibleItems_, QStringLiteral("VisibleItems"), why) ||
        !checkList(c.parts_->selection_.Items(), QStringLiteral("Selection"), why) ||
        !checkList(c.parts_->workers_->SaveQueue(), QStringLiteral("the save queue"), why) ||
        !checkList(c.FileOps().Removed(), QStringLiteral("the file-operation batch"), why))
        return fail(why);
    // Every visible item is already known to be owned, so a longer list must repeat an item; this
    // cheap test runs before the set is built.
    if (c.parts_->visibleItems_.size() > c.parts_->allItems_.size())
        return fail(QStringLiteral("VisibleItems is longer than AllItems"));
    // A set drops repeats, so a set smaller than the list means a duplicate; for example, three
    // visible entries with one repeated give a set of two.
    std::unordered_set<const TImageItem*> visible(c.parts_->visibleItems_.begin(), c.parts_->visibleItems_.end());
    if (visible.size() != c.parts_->visibleItems_.size())
        return fail(QStringLiteral("VisibleItems holds an item twice"));
    std::unordered_set<const TImageItem*> selected(c.parts_->selection_.Items().begin(),
                                                   c.parts_->selection_.Items().end());
    if (selected.size() != c.parts_->selection_.Items().size())
        return fail(QStringLiteral("Selection holds an item twice"));

    // Anchor, Focused and Hovered may each be null; only a non-null one must be owned.
    for (const auto& [item, name] :
         {std::pair{c.parts_->selection_.Anchor(), "Anchor"}, std::pair{c.parts_->selection_.Focused(), "Focused"},
          std::pair{c.parts_->selection_.Hovered(), "Hovered"}})
        if (item && !held(item))
            return fail(QStringLiteral("%1 refers to an item AllItems does not hold").arg(QLatin1String(name)));
    if (c.parts_->selection_.Focused() && !visible.count(c.parts_->selection_.Focused()))
        return fail(QStringLiteral("Focused is not in VisibleItems"));
    // The range test comes first so the vector is never read out of bounds; for example,
    // FocusIndex 2 with two visible items fails before indexing.
    if (c.parts_->selection_.FocusIndex() >= 0 &&
        (size_t(c.parts_->selection_.FocusIndex()) >= c.parts_->visibleItems_.size() ||
         c.parts_->visibleItems_[size_t(c.parts_->selection_.FocusIndex())] != c.parts_->selection_.Focused()))
        return fail(QStringLiteral("FocusIndex %1 does not point at Focused").arg(c.parts_->selection_.FocusIndex()));
    // A negative FocusIndex is allowed with or without a focused item; a non-negative one needs
    // one.
    if (!c.parts_->selection_.Focused() && c.parts_->selection_.FocusIndex() >= 0)
        return fail(QStringLiteral("FocusIndex is set with nothing focused"));

    for (const TThumbGrid::TThumbRead& read : c.parts_->grid_.ThumbReads())
        if (!held(read.Item))
            return fail(QStringLiteral("a pending thumbnail read refers to an item AllItems does not hold"));
    // The memory cache is checked only while it exists; a null entry fails as well.
    if (c.MemCache)
        for (const auto& entry : c.MemCache->Items)
            if (!entry || !held(entry->Item))
                return fail(QStringLiteral("the memory cache refers to an item AllItems does not hold"));
    if (QString schedulerWhy; !c.parts_->scheduler_->IsSane(&schedulerWhy))
        return fail(schedulerWhy);
    // A queued job refers to an item of the view, or owns one not in it yet, or was dropped.
    for (const auto& queue : c.parts_->scheduler_->Queues())
        for (const TQueuedJob& job : queue) {
            // An owned item that AllItems also holds would have two owners; a job with neither an
            // owned item nor an Item passes.
            if (job.Owned && held(job.Owned.get()))
                return fail(QStringLiteral("a worker queue owns an item AllItems holds too"));
            if (!job.Owned && job.Item && !held(job.Item))
                return fail(QStringLiteral("a worker queue refers to an item AllItems does not hold"));
        }
    // The folder watch may not exist; when it does, its jobs follow the same ownership rule as the
    // worker queues.
    if (c.parts_->folderWatch_) {
        const TWatchJobs& watchJobs = c.parts_->folderWatch_->Jobs();
        if (QString jobsWhy; !watchJobs.IsSane(&jobsWhy))
            return fail(jobsWhy);
        for (const auto& [id, job] : watchJobs.Jobs()) {
            if (job.Owned && held(job.Owned.get()))
                return fail(QStringLiteral("a watch job owns an item AllItems holds too"));
            if (!job.Owned && job.Item && !held(job.Item))
                return fail(QStringLiteral("a watch job refers to an item AllItems does not hold"));
        }
    }
    // Null groups and groups with no first item are skipped.
    for (const auto& group : c.parts_->sorting_->Groups())
        if (group && group->FirstItem && !held(group->FirstItem))
            return fail(QStringLiteral("a sort group starts with an item AllItems does not hold"));
    return true;
}

// In a release build (NDEBUG) nothing is checked unless a broken-rule handler is set; a debug
// build always checks.
void TCoreRules::CheckSane() const
{
#ifdef NDEBUG
    if (!brokenRule_)
        return;
#endif
    QString why;
    if (IsSane(&why))
        return;
    // A handler takes the message and the program goes on; without one, qFatal stops the program.
    if (brokenRule_)
        brokenRule_(why);
    else
        qFatal("The core broke a rule: %s", qPrintable(why));
}
