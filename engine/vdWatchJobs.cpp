/*
 * Tracks the folder watch's thumbnail jobs in four structures: jobs_ by ID, byPath_ from path to
 * ID, the undealt_ queue, and batches_, which holds the IDs of each generation. Add queues a job;
 * TakeUndealt empties the queue, and StartBatch records the given IDs under a new generation;
 * EndBatch drops the jobs that are neither queued again nor in another batch. Drop clears only
 * jobs_ and byPath_, leaving stale IDs that TakeUndealt and EndBatch pass over.
 */
#include "vdWatchJobs.h"

#include <algorithm>
#include <cassert>

int TWatchJobs::Add(TImageItem* Item, std::unique_ptr<TImageItem> Owned, const QString& Path)
{
    // IDs start at 1 and only grow, so 0 stays free as IDOf's "no job", and IsSane can tell
    // handed-out IDs by ID < nextID_.
    const int id = nextID_++;
    TWatchJob& job = jobs_[id];
    job.Item = Item;
    job.Owned = std::move(Owned);
    job.Path = Path;
    // QHash::insert replaces an existing entry, so a second job for the same path would leave
    // jobs_ one larger than byPath_ and fail IsSane.
    byPath_.insert(Path, id);
    undealt_.push_back(id);
    assert(IsSane());
    return id;
}

TWatchJob* TWatchJobs::ForPath(const QString& Path)
{
    const auto it = byPath_.constFind(Path);
    return it == byPath_.constEnd() ? nullptr : ForID(*it);
}

TWatchJob* TWatchJobs::ForID(int ID)
{
    const auto it = jobs_.find(ID);
    return it == jobs_.end() ? nullptr : &it->second;
}

std::unique_ptr<TImageItem> TWatchJobs::Drop(int ID)
{
    const auto it = jobs_.find(ID);
    if (it == jobs_.end())
        return nullptr;
    std::unique_ptr<TImageItem> owned = std::move(it->second.Owned);
    const auto path = byPath_.constFind(it->second.Path);
    // The path's entry is erased only while it still names this job, so dropping one job never
    // removes another job's entry.
    if (path != byPath_.constEnd() && *path == ID)
        byPath_.erase(path);
    jobs_.erase(it);
    assert(IsSane());
    return owned;
}

std::vector<int> TWatchJobs::TakeUndealt()
{
    std::vector<int> ids;
    ids.swap(undealt_);
    // IDs of jobs dropped since they were queued are left out here; after the swap, undealt_ is
    // empty.
    std::erase_if(ids, [&](int id) { return !jobs_.contains(id); });
    return ids;
}

uint64_t TWatchJobs::StartBatch(std::vector<int> IDs)
{
    // The first batch gets 2^63 | 1 and the second 2^63 | 2; the top bit is the lane that IsSane
    // demands of every generation.
    const uint64_t generation = kLane | nextBatch_++;
    batches_[generation] = std::move(IDs);
    assert(IsSane());
    return generation;
}

void TWatchJobs::EndBatch(uint64_t Generation)
{
    const auto it = batches_.find(Generation);
    if (it == batches_.end())
        return;
    for (const int id : it->second) {
        // A job dealt again sits in a later batch or waits to be dealt; it stays.
        if (std::find(undealt_.begin(), undealt_.end(), id) != undealt_.end())
            continue;
        bool later = false;
        for (const auto& [generation, ids] : batches_)
            if (generation != Generation && std::find(ids.begin(), ids.end(), id) != ids.end())
                later = true;
        // Drop on an ID already taken out, such as a job settled by its result, finds nothing and
        // returns null.
        if (!later)
            Drop(id);
    }
    batches_.erase(it);
    assert(IsSane());
}

void TWatchJobs::Forget(const TImageItem* Item)
{
    // A job that owns its item keeps Item pointing at it; only pointers into the view are cleared.
    for (auto& [id, job] : jobs_)
        if (job.Item == Item && !job.Owned)
            job.Item = nullptr;
}

void TWatchJobs::Clear()
{
    jobs_.clear();
    byPath_.clear();
    undealt_.clear();
    batches_.clear();
}

bool TWatchJobs::IsSane(QString* Why) const
{
    auto fail = [Why](const QString& Text) {
        if (Why)
            *Why = Text;
        return false;
    };
    if (size_t(byPath_.size()) != jobs_.size())
        return fail(
            QStringLiteral("the watch has %1 jobs but %2 paths with a job").arg(jobs_.size()).arg(byPath_.size()));
    for (const auto& [id, job] : jobs_) {
        if (id <= 0 || id >= nextID_)
            return fail(QStringLiteral("a watch job has the ID %1, never handed out").arg(id));
        if (byPath_.value(job.Path, 0) != id)
            return fail(QStringLiteral("the watch job for %1 is not found under its path").arg(job.Path));
        if (job.Owned && job.Item != job.Owned.get())
            return fail(QStringLiteral("the watch job for %1 owns an item that is not its item").arg(job.Path));
    }
    auto handedOut = [this](int ID) { return ID > 0 && ID < nextID_; };
    if (!std::all_of(undealt_.begin(), undealt_.end(), handedOut))
        return fail(QStringLiteral("a watch job waiting to be dealt has an ID never handed out"));
    for (const auto& [generation, ids] : batches_) {
        if (!(generation & kLane))
            return fail(QStringLiteral("a watch batch's generation lacks the watch's lane"));
        if (!std::all_of(ids.begin(), ids.end(), handedOut))
            return fail(QStringLiteral("a watch batch lists an ID never handed out"));
    }
    return true;
}
