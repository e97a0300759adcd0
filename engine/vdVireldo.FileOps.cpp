// TVireldo: the batch record of the file operations. A batch mutes the folder watch (the
// program's own renames, moves and deletions reach no watch handler) and keeps the items whose
// files left the disk until it ends, so that they leave the view together.
#include "vdVireldo.h"

#include "vdPathIndex.h"

#include <algorithm>
#include <unordered_set>

void TVireldo::BeginFileOpsBatch()
{
    if (fileOps_.Active)
        return;
    PauseWatching();
    fileOps_.Removed.clear();
    fileOps_.Active = true;
    fileOps_.Auto = false;
}

void TVireldo::EndFileOpsBatch()
{
    if (!fileOps_.Active)
        return;
    fileOps_.Active = false;
    fileOps_.Auto = false;
    std::vector<TImageItem*> removed;
    removed.swap(fileOps_.Removed);
    // A folder load during the batch may have freed some of them already. A batch may remove
    // thousands from a view of a hundred thousand: many are looked up in a set of the view.
    if (removed.size() > 16) {
        std::unordered_set<const TImageItem*> held;
        held.reserve(allItems_.size());
        for (const auto& own : allItems_)
            held.insert(own.get());
        std::erase_if(removed, [&held](TImageItem* Item) { return !held.count(Item); });
    } else {
        std::erase_if(removed, [this](TImageItem* Item) {
            return std::none_of(allItems_.begin(), allItems_.end(),
                                [Item](const std::unique_ptr<TImageItem>& Own) { return Own.get() == Item; });
        });
    }
    RemoveItems(removed);
    // The watch runs again on the open folder; a running load starts it when it ends, and a
    // query view or a view of several folders has nothing to watch.
    if (!WatchActive && !Busy() && !MixedFolders && !CurrentFolder.isEmpty() && WatchFolder == CurrentFolder)
        ResumeWatching();
}

void TVireldo::AddFileOpsRemoved(const TImageItem* Item)
{
    if (!Item)
        return;
    TImageItem* found = nullptr;
    for (const auto& own : allItems_)
        if (own.get() == Item) {
            found = own.get();
            break;
        }
    if (!found && Item->ImageID != 0)
        for (const auto& own : allItems_)
            if (own->ImageID == Item->ImageID) {
                found = own.get();
                break;
            }
    if (!found)
        found = FindViewItem(Item->FileName);
    if (!found || std::find(fileOps_.Removed.begin(), fileOps_.Removed.end(), found) != fileOps_.Removed.end())
        return;
    if (fileOps_.Active)
        fileOps_.Removed.push_back(found);
    else
        RemoveItem(found);
}

TImageItem* TVireldo::FindViewItem(const QString& FileName) const
{
    if (FileName.isEmpty())
        return nullptr;
    bool several = false;
    TImageItem* item = pathIndex_->Find(FileName, &several);
    if (!several)
        return item;
    // Which of the items sharing the path counts is the view's order.
    for (const auto& own : allItems_)
        if (own->FileName == FileName)
            return own.get();
    return nullptr;
}

void TVireldo::ItemPathChanged(TImageItem& Item, const QString& OldPath)
{
    const TCheckOnReturn checkOnReturn{*this};
    pathIndex_->Rename(&Item, OldPath);
    if (&Item == selection_.focused_ && OnFocusedPathChanged)
        OnFocusedPathChanged(Item);
}
