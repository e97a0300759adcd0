// TPathIndex: the items of the view by path, so that the folder watch and the file operations
// find the item of a file without walking the view. GUI thread only; the core keeps it.
//
// What always holds (TCoreRules::IsSane checks it): every item of AllItems() is held under its
// FileName and nothing else is held. Whoever changes the FileName of a view item tells the core
// (TViewItems::ItemPathChanged). Two items may share a path (a query view); Find says so.
//
// A flat table probed in line, of the item and the hash of the path it is held under: a folder
// load adds one entry per file on the GUI thread, so an entry allocates nothing and the table
// stays small enough to stay in cache. A probe compares hashes before any text; Find then
// compares the item's FileName, which is the path it is held under while the rule holds.
//
// What the table always holds (IsSane checks it; debug builds assert it after each growth and
// around each removal): its size is zero or a power of two of at least 16 and it is at most half
// full; the count is the number of entries; no item is held twice under one hash; and every entry
// is reached from its home slot (hash & mask) without crossing a free slot.
#pragma once
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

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
    void Clear();
    // Room for Count entries in all, so that adding up to them never grows the table.
    void Reserve(size_t Count);

    // The item held under Path, null when none; Several is set when more than one is.
    [[nodiscard]] TImageItem* Find(const QString& Path, bool* Several = nullptr) const;
    [[nodiscard]] bool Holds(const TImageItem* Item, const QString& Path) const;
    // The entry of Item held under its FileName, writable (the core changes its own items through
    // it); null when Item is not held (not one of the view's items).
    [[nodiscard]] TImageItem* Held(const TImageItem* Item) const;
    [[nodiscard]] size_t Size() const { return count_; }

    // Checks what the table always holds (above): True, or False with the first broken rule in
    // Why. The core's IsSane runs it, so the tests check it after every command.
    [[nodiscard]] bool IsSane(QString* Why = nullptr) const;

private:
    friend struct TPathIndexTestAccess; // lets a test break a rule on purpose

    struct TSlot {
        uint64_t Hash = 0;
        TImageItem* Item = nullptr; // null: free
    };

    static uint64_t HashOf(const QString& Path);
    void Insert(TImageItem* Item, uint64_t Hash);
    // The slot holding Item under Path, or the table's size when none does.
    [[nodiscard]] size_t SlotOf(const TImageItem* Item, uint64_t Hash) const;
    void Erase(size_t At);
    // The entries of the probe run that holds slot At are each reached from their home slot.
    [[nodiscard]] bool RunIsSane(size_t At) const;
    void Rehash(size_t Slots);

    std::vector<TSlot> slots_; // a power of two in size, at most half full
    size_t count_ = 0;
};
