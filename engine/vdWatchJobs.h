// TWatchJobs: the thumbnails the folder watch has asked the workers for, between the notice and
// the result. GUI thread only; the core deals the jobs to its workers and takes their results.
//
// What always holds: a job refers to an item of the view (a changed file, Owned null), or owns
// the item of a file the view does not show yet (Item == Owned), or to nothing when its view
// item left meanwhile; each path has at most one job; a batch lists jobs that exist or were
// settled already. IsSane checks what the jobs alone can tell; the core's IsSane runs it (so the
// tests check it after every command) and checks that the jobs' items are the view's; debug
// builds assert it after each job added or dropped and each batch started or ended.
#pragma once
#include "vdImageItem.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

struct TWatchJob {
    TImageItem* Item = nullptr;
    std::unique_ptr<TImageItem> Owned;
    QString Path;
    // The file was written again while its thumbnail was being made.
    bool Again = false;
};

class TWatchJobs {
public:
    // Batches of watch jobs carry this bit in their generation, so they never pass for a
    // folder load's batch (nor its abort).
    static constexpr uint64_t kLane = uint64_t(1) << 63;

    // A new job for Path; its ID. The caller checked that Path has none.
    int Add(TImageItem* Item, std::unique_ptr<TImageItem> Owned, const QString& Path);
    // The job of a path or of an ID, or null.
    TWatchJob* ForPath(const QString& Path);
    TWatchJob* ForID(int ID);
    // The ID of a path's job, 0 when it has none.
    int IDOf(const QString& Path) const { return byPath_.value(Path, 0); }
    // Takes a job out (its own item with it).
    std::unique_ptr<TImageItem> Drop(int ID);
    // The jobs waiting to be dealt, taken.
    std::vector<int> TakeUndealt();
    // Puts a job back among those waiting to be dealt.
    void Redeal(int ID) { undealt_.push_back(ID); }
    bool HasUndealt() const { return !undealt_.empty(); }
    // A new batch generation for the given jobs.
    uint64_t StartBatch(std::vector<int> IDs);
    // The batch ended: jobs of it that got no result are dropped.
    void EndBatch(uint64_t Generation);
    // A view item leaves: jobs refer to it no more.
    void Forget(const TImageItem* Item);
    // Everything dropped (a new view).
    void Clear();
    bool Empty() const { return jobs_.empty(); }
    const std::unordered_map<int, TWatchJob>& Jobs() const { return jobs_; }
    // Checks the rules above (each job found under its path and nothing else there, an own item
    // being the job's item, only IDs handed out waiting or in batches): True, or False with the
    // first broken rule in Why.
    [[nodiscard]] bool IsSane(QString* Why = nullptr) const;

private:
    std::unordered_map<int, TWatchJob> jobs_;
    QHash<QString, int> byPath_;
    std::vector<int> undealt_;
    std::unordered_map<uint64_t, std::vector<int>> batches_;
    int nextID_ = 1;
    uint64_t nextBatch_ = 1;
};
