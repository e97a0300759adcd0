#include "vdPathIndex.h"

#include "vdImageItem.h"

void TPathIndex::Add(TImageItem* Item)
{
    if (Item)
        items_.insert(Item->FileName, Item);
}

void TPathIndex::Remove(TImageItem* Item, const QString& Path) { items_.remove(Path, Item); }

void TPathIndex::Rename(TImageItem* Item, const QString& OldPath)
{
    if (!Item || OldPath == Item->FileName || items_.remove(OldPath, Item) == 0)
        return;
    items_.insert(Item->FileName, Item);
}

TImageItem* TPathIndex::Find(const QString& Path, bool* Several) const
{
    auto it = items_.constFind(Path);
    if (Several)
        *Several = false;
    if (it == items_.constEnd())
        return nullptr;
    TImageItem* item = *it;
    if (Several && ++it != items_.constEnd() && it.key() == Path)
        *Several = true;
    return item;
}

bool TPathIndex::Holds(const TImageItem* Item, const QString& Path) const
{
    return items_.contains(Path, const_cast<TImageItem*>(Item));
}
