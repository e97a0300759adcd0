// TPathIndex: the items of the view by path, so that the folder watch and the file operations
// find the item of a file without walking the view. GUI thread only; the core keeps it.
//
// What always holds (TVireldo::IsSane checks it): every item of AllItems() is held under its
// FileName and nothing else is held. Whoever changes the FileName of a view item tells the core
// (TVireldo::ItemPathChanged). Two items may share a path (a query view); Find says so.
#pragma once
#include <QMultiHash>
#include <QString>

#include <cstddef>

class TImageItem;

class TPathIndex {
public:
    // Item joins under its FileName.
    void Add(TImageItem* Item);
    // Item, held under Path, leaves.
    void Remove(TImageItem* Item, const QString& Path);
    // Item, held under OldPath, is held under its FileName now; an item not held under OldPath
    // (not one of the view's) is left out.
    void Rename(TImageItem* Item, const QString& OldPath);
    void Clear() { items_.clear(); }
    void Reserve(size_t Count) { items_.reserve(qsizetype(Count)); }

    // The item held under Path, null when none; Several is set when more than one is.
    [[nodiscard]] TImageItem* Find(const QString& Path, bool* Several = nullptr) const;
    [[nodiscard]] bool Holds(const TImageItem* Item, const QString& Path) const;
    [[nodiscard]] size_t Size() const { return size_t(items_.size()); }

private:
    QMultiHash<QString, TImageItem*> items_;
};
