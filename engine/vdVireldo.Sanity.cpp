// TVireldo: the check of what always holds (see the head of vdVireldo.h). The tests call it
// after each step of the core (the tests' broken-rule handler); debug builds check it always.
#include "vdMemoryCache.h"
#include "vdPathIndex.h"
#include "vdVireldo.h"
#include "vdViewSort.h"
#include "vdFolderWatch.h"
#include "vdWatchJobs.h"
#include "vdThumbWorkers.h"

#include <unordered_set>

// The rules are checked in a fixed order and the check stops at the first one broken. Why, when
// given, receives that rule's text, and the result is true only when every check passes.
bool TVireldo::IsSane(QString* Why) const
{
    // The text is stored only if the caller gave a place for it. The lambda always returns false,
    // so each check can return it directly.
    auto fail = [Why](const QString& Text) {
        if (Why)
            *Why = Text;
        return false;
    };
    // The path index checks its own structure first, and its reason is passed on unchanged.
    if (QString indexWhy; !pathIndex_->IsSane(&indexWhy))
        return fail(indexWhy);
    // owned collects every item that AllItems holds. It is the set that every later list and
    // pointer is checked against.
    std::unordered_set<const TImageItem*> owned;
    owned.reserve(allItems_.size());
    for (const auto& item : allItems_) {
        if (!item)
            return fail(QStringLiteral("AllItems holds a null item"));
        // insert reports false for a pointer already seen, so one object owned by two entries is
        // caught here.
        if (!owned.insert(item.get()).second)
            return fail(QStringLiteral("AllItems holds %1 twice").arg(item->FileName));
        if (!pathIndex_->Holds(item.get(), item->FileName))
            return fail(QStringLiteral("the path index does not hold %1 under its path").arg(item->FileName));
    }
    // With every item under its own path, an index of the same size holds nothing else.
    if (pathIndex_->Size() != allItems_.size())
        return fail(
            QStringLiteral("the path index holds %1 items, AllItems %2").arg(pathIndex_->Size()).arg(allItems_.size()));
    // held answers whether a pointer is one of the owned items.
    auto held = [&](const TImageItem* Item) { return owned.count(Item) != 0; };
    // checkList accepts any list of item pointers. It rejects a null entry as well as one that
    // AllItems does not hold, and writes the list's name into Out.
    auto checkList = [&](const auto& List, const QString& Name, QString& Out) {
        for (const TImageItem* item : List)
            if (!item || !held(item)) {
                Out = QStringLiteral("%1 refers to an item AllItems does not hold").arg(Name);
                return false;
            }
        return true;
    };

    QString why;
    // The checks run in this order, and the first list that fails is the one named in why.
    if (!checkList(visibleItems_, QStringLiteral("VisibleItems"), why) ||
        !checkList(selection_.Items(), QStringLiteral("Selection"), why) ||
        !checkList(workers_->SaveQueue(), QStringLiteral("the save queue"), why) ||
        !checkList(FileOps().Removed(), QStringLiteral("the file-operation batch"), why))
        return fail(why);
    // Since every visible entry has just been found among the owned items, a longer list must
    // repeat some item.
    if (visibleItems_.size() > allItems_.size())
        return fail(QStringLiteral("VisibleItems is longer than AllItems"));
    // A set drops repeats, so a smaller set means a repeat. For example, the list [a, b, a] gives
    // the set {a, b}, of size 2 against 3.
    std::unordered_set<const TImageItem*> visible(visibleItems_.begin(), visibleItems_.end());
    if (visible.size() != visibleItems_.size())
        return fail(QStringLiteral("VisibleItems holds an item twice"));
    std::unordered_set<const TImageItem*> selected(selection_.Items().begin(), selection_.Items().end());
    if (selected.size() != selection_.Items().size())
        return fail(QStringLiteral("Selection holds an item twice"));

    // Anchor, Focused and Hovered may each be null; when one is set, it must be an owned item.
    for (const auto& [item, name] : {std::pair{selection_.Anchor(), "Anchor"}, std::pair{selection_.Focused(), "Focused"},
                                     std::pair{selection_.Hovered(), "Hovered"}})
        if (item && !held(item))
            return fail(QStringLiteral("%1 refers to an item AllItems does not hold").arg(QLatin1String(name)));
    if (selection_.Focused() && !visible.count(selection_.Focused()))
        return fail(QStringLiteral("Focused is not in VisibleItems"));
    // A FocusIndex of 0 or more must be inside VisibleItems and name the focused item itself. A
    // negative index is not checked against the list, so a focused item with FocusIndex -1 passes.
    if (selection_.FocusIndex() >= 0 && (size_t(selection_.FocusIndex()) >= visibleItems_.size() ||
                                        visibleItems_[size_t(selection_.FocusIndex())] != selection_.Focused()))
        return fail(QStringLiteral("FocusIndex %1 does not point at Focused").arg(selection_.FocusIndex()));
    if (!selection_.Focused() && selection_.FocusIndex() >= 0)
        return fail(QStringLiteral("FocusIndex is set with nothing focused"));

    // Pending thumbnail reads of the grid may only name owned items.
    for (const TThumbGrid::TThumbRead& read : grid_.ThumbReads())
        if (!held(read.Item))
            return fail(QStringLiteral("a pending thumbnail read refers to an item AllItems does not hold"));
    // MemCache may be absent. When present, each entry must be non-null and point at an owned
    // item.
    if (MemCache)
        for (const auto& entry : MemCache->Items)
            if (!entry || !held(entry->Item))
                return fail(QStringLiteral("the memory cache refers to an item AllItems does not hold"));
    if (QString schedulerWhy; !scheduler_->IsSane(&schedulerWhy))
        return fail(schedulerWhy);
    // A queued job refers to an item of the view, or owns one not in it yet, or was dropped.
    for (const auto& queue : scheduler_->Queues())
        for (const TQueuedJob& job : queue) {
            // A job either owns its item, which must then not also be in AllItems, or refers to an
            // owned item by pointer. A job with neither passes.
            if (job.Owned && held(job.Owned.get()))
                return fail(QStringLiteral("a worker queue owns an item AllItems holds too"));
            if (!job.Owned && job.Item && !held(job.Item))
                return fail(QStringLiteral("a worker queue refers to an item AllItems does not hold"));
        }
    // The watch is optional. When it exists, its jobs follow the same ownership rule as the worker
    // queues.
    if (folderWatch_) {
        const TWatchJobs& watchJobs = folderWatch_->Jobs();
        if (QString jobsWhy; !watchJobs.IsSane(&jobsWhy))
            return fail(jobsWhy);
        for (const auto& [id, job] : watchJobs.Jobs()) {
            if (job.Owned && held(job.Owned.get()))
                return fail(QStringLiteral("a watch job owns an item AllItems holds too"));
            if (!job.Owned && job.Item && !held(job.Item))
                return fail(QStringLiteral("a watch job refers to an item AllItems does not hold"));
        }
    }
    // Null groups and groups without a FirstItem pass; any other group must start with an owned
    // item.
    for (const auto& group : sorting_->Groups())
        if (group && group->FirstItem && !held(group->FirstItem))
            return fail(QStringLiteral("a sort group starts with an item AllItems does not hold"));
    return true;
}

// In release builds the check runs only when a broken-rule handler is set. In debug builds it
// always runs, and without a handler a broken rule ends the program through qFatal with the
// reason.
void TVireldo::CheckSane() const
{
#ifdef NDEBUG
    if (!brokenRule_)
        return;
#endif
    QString why;
    if (IsSane(&why))
        return;
    if (brokenRule_)
        brokenRule_(why);
    else
        qFatal("TVireldo broke a rule: %s", qPrintable(why));
}
