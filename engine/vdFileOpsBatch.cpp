// TFileOpsBatch: the batch record of the file operations.
#include "vdFileOpsBatch.h"

#include "vdVireldo.h"
#include "vdFolderWatch.h"

#include <algorithm>
#include <unordered_set>

void TFileOpsBatch::Begin()
{
    if (active_)
        return;
    core_.FolderWatch().PauseWatching();
    removed_.clear();
    active_ = true;
    auto_ = false;
}

void TFileOpsBatch::End()
{
    if (!active_)
        return;
    active_ = false;
    auto_ = false;
    std::vector<TImageItem*> removed;
    removed.swap(removed_);
    // A folder load during the batch may have freed some of them already. A batch may remove
    // thousands from a view of a hundred thousand: many are looked up in a set of the view.
    const TOwnedItemView all = core_.AllItems();
    if (removed.size() > 16) {
        std::unordered_set<const TImageItem*> held;
        held.reserve(all.size());
        held.insert(all.begin(), all.end());
        std::erase_if(removed, [&held](TImageItem* Item) { return !held.count(Item); });
    } else {
        std::erase_if(removed,
                      [&all](TImageItem* Item) { return std::find(all.begin(), all.end(), Item) == all.end(); });
    }
    core_.ViewItems().RemoveItems(removed);
    // The watch runs again on the open folder; a running load starts it when it ends, and a
    // query view or a view of several folders has nothing to watch.
    if (!core_.FolderWatch().Active() && !core_.Busy() && !core_.OpenFolder().MixedFolders() &&
        !core_.OpenFolder().CurrentFolder().isEmpty() &&
        core_.FolderWatch().WatchFolder() == core_.OpenFolder().CurrentFolder())
        core_.FolderWatch().ResumeWatching();
}

TImageItem* TFileOpsBatch::Writable(const TImageItem* Item, TFileOpsKey) const { return core_.Own(Item, {}); }

void TFileOpsBatch::AddRemoved(const TImageItem* Item)
{
    if (!Item)
        return;
    const auto& all = core_.AllList({});
    TImageItem* found = nullptr;
    for (const auto& own : all)
        if (own.get() == Item) {
            found = own.get();
            break;
        }
    if (!found && Item->ImageID != 0)
        for (const auto& own : all)
            if (own->ImageID == Item->ImageID) {
                found = own.get();
                break;
            }
    if (!found)
        found = core_.Own(core_.ViewItems().FindViewItem(Item->FileName), {});
    if (!found || std::find(removed_.begin(), removed_.end(), found) != removed_.end())
        return;
    if (active_)
        removed_.push_back(found);
    else
        core_.ViewItems().RemoveItem(found);
}

void TFileOpsBatch::BeginAuto()
{
    const TCheckOnReturn checkOnReturn{core_};
    if (active_)
        return;
    Begin();
    auto_ = true;
}
