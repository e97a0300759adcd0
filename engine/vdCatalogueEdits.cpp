// TCatalogueEdits: assigning and removing categories, ratings and colour labels.
#include "vdCatalogueEdits.h"
#include "vdVireldo.h"

#include "vdDatabase.h"

#include <QDebug>

#include <algorithm>
#include <limits>

namespace {

// Returns false when the item's list was never read, so an unloaded list counts as not holding the
// tag.
bool ListHolds(const TImageItem& Item, int TagID)
{
    return Item.Categories &&
           std::find(Item.Categories->begin(), Item.Categories->end(), TagID) != Item.Categories->end();
}

// The catalogue keys an item had before a transaction that may give it new ones.
struct TSavedKeys {
    TImageItem* Item;
    int ImageID;
    int FolderID;
};

// Puts back the keys that EnsureImageInDB or UpdateImage may have set during a batch that was then
// left uncommitted, so items do not keep IDs of rows that were never stored.
void RestoreKeys(const std::vector<TSavedKeys>& Saved)
{
    for (const TSavedKeys& s : Saved) {
        s.Item->ImageID = s.ImageID;
        s.Item->FolderID = s.FolderID;
    }
}

TError CatalogueNotOpen() { return TError{QStringLiteral("The catalogue is not open."), {}, {}}; }

TError NotCatalogued(const TImageItem& Item)
{
    return TError{QStringLiteral("%1 could not be entered in the catalogue.").arg(Item.FileName), {}, {}};
}

// Keeps the first occurrence of each value, in order, using a linear search per element: [3,1,3,2]
// gives [3,1,2].
template <typename T> std::vector<T> UniqueOf(const std::vector<T>& List)
{
    std::vector<T> out;
    out.reserve(List.size());
    for (const T& v : List)
        if (std::find(out.begin(), out.end(), v) == out.end())
            out.push_back(v);
    return out;
}

// One change of an item's category list; Row tells whether the catalogue row changed with it.
struct TTagChange {
    TImageItem* Item;
    int TagID;
    bool Row;
};

} // namespace

// Filters the inputs, then in one batch reads stale lists, works out for each item which tags
// really change, enters the item in the catalogue and writes each row. Memory is changed only
// after the commit succeeded.
TStatus TCatalogueEdits::ChangeTags(const std::vector<TImageItem*>& ItemList, const std::vector<int>& TagIDs, bool Add)
{
    const std::unique_ptr<TDatabaseManager>& Db = core_.Db;
    TCategoryDict& tagByID = core_.TagByID();
    std::vector<int> tags;
    // Unknown IDs are dropped here, which is what keeps tagByID.at below from throwing.
    for (int id : UniqueOf(TagIDs))
        if (tagByID.count(id) != 0)
            tags.push_back(id);
    std::vector<TImageItem*> items = UniqueOf(ItemList);
    std::erase(items, nullptr);
    // With nothing to do the call succeeds, and this check comes before the open check, so it
    // succeeds even with no catalogue.
    if (tags.empty() || items.empty())
        return {};
    if (!Db || !Db->IsOpen())
        return CatalogueNotOpen();

    std::vector<TTagChange> changes;
    std::vector<TSavedKeys> saved;
    saved.reserve(items.size());
    const QString notChanged = Add ? QStringLiteral("The categories could not be assigned.")
                                   : QStringLiteral("The categories could not be removed.");
    // Any failure leaves the batch uncommitted: nothing of this call stays.
    const auto change = [&]() -> TStatus {
        // The batch lives only inside the lambda; any return before Commit leaves it uncommitted.
        TCatalogueBatch batch(*Db);
        if (TStatus begun = batch.Begun(); !begun)
            return begun.Error().Reworded(notChanged);
        for (TImageItem* item : items) {
            // Keys are saved before anything can change them, including for items that are later
            // skipped.
            saved.push_back({item, item->ImageID, item->FolderID});
            // A list that was never read (or went stale) is read first, so that the decision
            // below, and the usage counts, follow the catalogue.
            if (item->ImageID != 0 && (!item->Categories || item->CategoriesNotLoaded))
                if (TResult<bool> read = Db->RefreshImageTags(*item); !read)
                    return read.Error().Reworded(notChanged);
            std::vector<int> todo;
            // The test ListHolds != Add picks the work: when adding, the tags missing from the
            // list; when removing, the tags present in it.
            for (int id : tags)
                if (ListHolds(*item, id) != Add)
                    todo.push_back(id);
            // Items that already match need no change, so they are not entered in the catalogue.
            if (todo.empty())
                continue;
            TResult<bool> entered = Db->EnsureImageInDB(*item);
            if (!entered)
                return entered.Error().Reworded(notChanged);
            // A successful call that returns false means the item could not be given a row.
            if (!entered.Value())
                return NotCatalogued(*item);
            for (int id : todo) {
                TResult<bool> row = Db->SetImageCategory(item->ImageID, id, Add);
                if (!row)
                    return row.Error().Reworded(notChanged);
                // Row records whether the catalogue row really changed, so the usage count below
                // moves only in that case.
                changes.push_back({item, id, row.Value()});
            }
        }
        if (TStatus committed = batch.Commit(); !committed)
            return committed.Error().Reworded(notChanged);
        return {};
    };
    // On failure only the keys need restoring, because changes is applied to memory only after the
    // commit.
    if (TStatus changed = change(); !changed) {
        RestoreKeys(saved);
        return changed;
    }

    for (const TTagChange& c : changes) {
        TCategory* category = tagByID.at(c.TagID);
        if (!c.Item->Categories)
            c.Item->Categories.emplace();
        std::vector<int>& list = *c.Item->Categories;
        if (Add) {
            list.push_back(c.TagID);
            // The usage count stops at the uint16_t maximum when adding and at zero when removing.
            if (c.Row && category->UsageCount < std::numeric_limits<uint16_t>::max())
                ++category->UsageCount;
        } else {
            std::erase(list, c.TagID);
            if (c.Row && category->UsageCount > 0)
                --category->UsageCount;
        }
    }
    for (TImageItem* item : items) {
        if (!item->Categories)
            continue;
        // A list read or completed here holds every category of the image.
        if (item->ImageID != 0)
            item->CategoriesNotLoaded = false;
        // HasCategories is derived from the final list, after every change to the item.
        item->HasCategories = !item->Categories->empty();
        core_.Highlights().Update(*item);
    }
    core_.Grid().Redraw();
    return {};
}

TStatus TCatalogueEdits::ReadCategories(const TImageItem& Handle)
{
    // Works on the core's own copy of Handle; an item the core does not hold is passed over as a
    // success.
    TImageItem* own = core_.Own(&Handle, {});
    if (!own)
        return {};
    TImageItem& Item = *own;
    // An item known to have no category needs no read.
    if (Item.ImageID == 0 || !(Item.CategoriesNotLoaded || (Item.HasCategories && !Item.Categories)))
        return {};
    const TCheckOnReturn check{core_};
    TError failure;
    if (!core_.Db || !core_.Db->IsOpen()) {
        failure = CatalogueNotOpen();
    } else {
        TResult<bool> read = core_.Db->RefreshImageTags(Item);
        if (read)
            return {};
        failure = read.Error().Reworded(QStringLiteral("The categories of %1 could not be read.").arg(Item.FileName));
    }
    // Callers that go on with what they have leave the error here, and in the log.
    core_.Errors().NoteError(failure);
    return failure;
}

TStatus TCatalogueEdits::AddTag(const TImageItem* Item, const TCategory* Category)
{
    // The category must be one of ours; it is compared by address before it is read.
    const TCategoryList& tags = core_.Tags();
    const auto it = std::find_if(tags.begin(), tags.end(), [&](const auto& c) { return c.get() == Category; });
    if (!Item || !Category || it == tags.end())
        return {};
    // The ID is read from the core's own entry, and the single item goes through the span form, so
    // the core must hold it.
    return AddTags(std::span<const TImageItem* const>(&Item, 1), {(*it)->TagID});
}

TStatus TCatalogueEdits::RemoveTag(const TImageItem* Item, const TCategory* Category)
{
    const TCategoryList& tags = core_.Tags();
    const auto it = std::find_if(tags.begin(), tags.end(), [&](const auto& c) { return c.get() == Category; });
    if (!Item || !Category || it == tags.end())
        return {};
    return RemoveTags(std::span<const TImageItem* const>(&Item, 1), {(*it)->TagID});
}

TStatus TCatalogueEdits::AddTags(const std::vector<TImageItem*>& Records, const std::vector<int>& TagIDs)
{
    return ChangeTags(Records, TagIDs, true);
}

TStatus TCatalogueEdits::RemoveTags(const std::vector<TImageItem*>& Records, const std::vector<int>& TagIDs)
{
    return ChangeTags(Records, TagIDs, false);
}

TStatus TCatalogueEdits::AddTags(std::span<const TImageItem* const> Items, const std::vector<int>& TagIDs)
{
    // OwnItems maps the caller's const pointers to the core's writable items, dropping the ones it
    // does not hold.
    return ChangeTags(core_.OwnItems(Items, {}), TagIDs, true);
}

TStatus TCatalogueEdits::RemoveTags(std::span<const TImageItem* const> Items, const std::vector<int>& TagIDs)
{
    return ChangeTags(core_.OwnItems(Items, {}), TagIDs, false);
}

// Sets the value on each selected item and writes it inside one batch; on any failure, the old
// ratings, colours and keys are put back.
TStatus TCatalogueEdits::SetRatingOrColor(uint8_t Kind, uint8_t Value)
{
    const std::vector<TImageItem*> items = core_.OwnItems(core_.Selection().Items(), {}); // a handler cannot change what is written
    if (items.empty())
        return {};
    // The range check comes after the empty-selection check, so a value above 5 with nothing
    // selected still succeeds.
    if (Value > 5)
        return TError{QStringLiteral("A rating or colour label runs from 0 to 5, not %1.").arg(Value), {}, {}};
    const std::unique_ptr<TDatabaseManager>& Db = core_.Db;
    if (!Db || !Db->IsOpen())
        return CatalogueNotOpen();
    struct TSaved {
        TImageItem* Item;
        uint8_t Rating;
        uint8_t Color;
    };
    std::vector<TSaved> values;
    std::vector<TSavedKeys> keys;
    const QString notStored = Kind == 0 ? QStringLiteral("The rating could not be stored.")
                                        : QStringLiteral("The colour label could not be stored.");
    // Any failure leaves the batch uncommitted: nothing of this call stays.
    const auto store = [&]() -> TStatus {
        TCatalogueBatch batch(*Db);
        if (TStatus begun = batch.Begun(); !begun)
            return begun.Error().Reworded(notStored);
        for (TImageItem* item : items) {
            // Both old values are saved whatever Kind is, so the restore below need not know which
            // field changed.
            values.push_back({item, item->Rating, item->Color});
            keys.push_back({item, item->ImageID, item->FolderID});
            // A Kind other than 0 or 1 changes neither field but still writes each item.
            if (Kind == 0)
                item->Rating = Value;
            else if (Kind == 1)
                item->Color = Value;
            if (TStatus written = Db->UpdateImage(*item, true); !written)
                return written.Error().Reworded(notStored);
            // UpdateImage may give the item its ImageID; if it is still 0 after a successful
            // write, the item was not entered.
            if (item->ImageID == 0)
                return NotCatalogued(*item);
        }
        if (TStatus committed = batch.Commit(); !committed)
            return committed.Error().Reworded(notStored);
        return {};
    };
    // The fields were changed before the write, so unlike ChangeTags, the restore must undo memory
    // as well as keys.
    if (TStatus stored = store(); !stored) {
        for (const TSaved& v : values) {
            v.Item->Rating = v.Rating;
            v.Item->Color = v.Color;
        }
        RestoreKeys(keys);
        return stored;
    }
    // The unrated highlight follows the rating.
    for (TImageItem* item : items)
        core_.Highlights().Update(*item);
    core_.Grid().Redraw();
    return {};
}
