// TCatalogueEdits: assigning and removing categories, ratings and colour labels of the view's
// items. Owned by the core (TVireldo::CatalogueEdits()); GUI thread only. Each call is one
// transaction; the items change only after it committed, so memory and catalogue stay in step.
// The marks that live in memory only are TInMemoryEdits' (vdInMemoryEdits.h).
#pragma once
#include "vdError.h"

#include <cstdint>
#include <span>
#include <vector>

class TImageItem;
class TVireldo;
class TCategory;

class TCatalogueEdits {
public:
    explicit TCatalogueEdits(TVireldo& Core) : core_(Core) {}
    TCatalogueEdits(const TCatalogueEdits&) = delete;
    TCatalogueEdits& operator=(const TCatalogueEdits&) = delete;

    // Assign or remove categories; the rows, the items' Categories and HasCategories and the
    // usage counts change together, in one transaction per call. Unloaded category lists are read
    // first; categories that are not in Tags() are passed over. The error (SQLite's message as
    // its cause) when the catalogue failed or is closed: then nothing changed, in memory or on disk.
    // Items the core does not hold are passed over, except in the forms that take writable
    // records: those are the caller's own (a saved copy not in the view yet).
    [[nodiscard]] TStatus AddTag(const TImageItem* Item, const TCategory* Category);
    [[nodiscard]] TStatus RemoveTag(const TImageItem* Item, const TCategory* Category);
    [[nodiscard]] TStatus AddTags(std::span<const TImageItem* const> Items, const std::vector<int>& TagIDs);
    [[nodiscard]] TStatus RemoveTags(std::span<const TImageItem* const> Items, const std::vector<int>& TagIDs);
    [[nodiscard]] TStatus AddTags(const std::vector<TImageItem*>& Records, const std::vector<int>& TagIDs);
    [[nodiscard]] TStatus RemoveTags(const std::vector<TImageItem*>& Records, const std::vector<int>& TagIDs);
    // Reads Item's category list from the catalogue when it was never read or went stale (a
    // catalogued item that may have categories). The error when the catalogue failed or is closed
    // (also noted: callers that go on without the list need not pass it on).
    [[nodiscard]] TStatus ReadCategories(const TImageItem& Item);
    // Kind 0 sets the rating, 1 the colour label (other kinds set nothing) of every selected item
    // to Value (0 to 5) and writes them, in one transaction. The error for a value above 5 or a
    // catalogue failure (nothing changed then).
    [[nodiscard]] TStatus SetRatingOrColor(uint8_t Kind, uint8_t Value);

private:
    // Adds (Add) or removes the categories TagIDs for every item of Items.
    TStatus ChangeTags(const std::vector<TImageItem*>& Items, const std::vector<int>& TagIDs, bool Add);

    TVireldo& core_;
};
