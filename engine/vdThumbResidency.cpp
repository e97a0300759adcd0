/*
 * Touch and Forget keep the recency list and the index in step, adjusting usedBytes_ by each
 * change so it stays the sum of the entries' sizes.
 */
#include "vdThumbResidency.h"

void TThumbResidency::Touch(const TImageItem* Item, int64_t Bytes)
{
    if (!Item)
        return;
    auto found = index_.find(Item);
    if (found != index_.end()) {
        // A re-touched item may change size; the difference updates the total.
        usedBytes_ += Bytes - found->second->Bytes;
        found->second->Bytes = Bytes;
        order_.splice(order_.begin(), order_, found->second);
        return;
    }
    order_.push_front(TEntry{Item, Bytes});
    index_.emplace(Item, order_.begin());
    usedBytes_ += Bytes;
}

void TThumbResidency::Forget(const TImageItem* Item)
{
    auto found = index_.find(Item);
    if (found == index_.end())
        return;
    usedBytes_ -= found->second->Bytes;
    order_.erase(found->second);
    index_.erase(found);
}

void TThumbResidency::Clear()
{
    order_.clear();
    index_.clear();
    usedBytes_ = 0;
}
