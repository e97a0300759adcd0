// TVireldo: the organiser's commands: find similar, newest and oldest images, stored hashes,
// cleared categories and the changes the category tree makes.
#include "vdVireldo.h"

#include "DifferenceHash.h"
#include "vdCatalogueSearch.h"
#include "vdDatabase.h"
#include "vdSimilarity.h"
#include "vdBusyNotice.h"

#include <algorithm>

namespace {

// Organiser commands that act on the catalogue behind the view. Most first check that the
// catalogue is open, then run one catalogue query or change, and report failure as a TStatus or
// TResult rather than throwing. The searches collect image IDs first and only then replace the
// view through ShowImages, which they then sort. The category commands look the category up in
// tagByID_, then refresh highlights or redraw. NotOpen is the shared error for a closed catalogue.
TError NotOpen() { return TError{QStringLiteral("The catalogue is not open."), {}, {}}; }

} // namespace

TStatus TVireldo::FindSimilar(int Tolerance)
{
    // When the view is busy or no item has focus, nothing is done and the result is success.
    if (Busy() || !focused_)
        return {};
    if (!Db || !Db->IsOpen())
        return NotOpen();
    TImageItem* focused = focused_;
    // The hash of what the thumbnail shows now, read from the store when it is not in memory.
    if (!focused->HasThumbnail() && focused->ImageID != 0)
        LoadThumbFromDB(*focused);
    // If there is still no thumbnail after reading the store, the hash is 0, which means "no
    // hash". It is written to the item so the similarity sort below treats it like any other item.
    const int64_t hash = focused->HasThumbnail() ? ComputeDHash(focused->Thumbnail.get()) : 0;
    focused->Hash = hash;
    const QString stem = NameStem(focused->Name);
    // A stem of at least 4 characters also searches by name. For example, stem "abc" uses the hash
    // alone, and with hash 0 as well nothing is searched.
    const bool byName = stem.size() >= 4;
    if (!byName && hash == 0)
        return {};

    // Both searches run before the view changes, so a failure leaves it as it was.
    std::vector<int> ids;
    if (byName) {
        TResult<std::vector<int>> named = FindNameStem(*Db, stem);
        if (!named)
            return named.Error();
        ids = std::move(named.Value());
    }
    if (hash != 0) {
        TResult<std::vector<int>> similar = FindSimilarHashes(*Db, hash, Tolerance);
        if (!similar)
            return similar.Error();
        // The IDs from the name search and the hash search are appended and passed on unchanged,
        // so one image may appear twice.
        ids.insert(ids.end(), similar.Value().begin(), similar.Value().end());
    }
    try {
        // A false return means the view was not replaced, which is not an error.
        if (!ShowImages(ids, true, true))
            return {};
    } catch (...) {
        return TError::FromCurrentException();
    }
    // A name-only search keeps the order that ShowImages gave.
    if (hash == 0)
        return {};
    // Most similar first; an image without a hash is never similar (as HAMMING_DISTANCE says).
    for (TImageItem* item : visibleItems_)
        item->SortKey = item->Hash == 0 ? 0 : SimilarityPercent(item->Hash, hash);
    std::stable_sort(visibleItems_.begin(), visibleItems_.end(), CompareBySimilarity);
    // Item numbers and sort groups follow the new order, so they are rebuilt after sorting.
    RenumberItems();
    BuildSortGroups();
    if (focused_)
        ScrollIntoView(focused_);
    Redraw();
    return {};
}

TStatus TVireldo::ShowNewestImages(bool ByID, bool Oldest, int Amount)
{
    if (Busy())
        return {};
    if (!Db || !Db->IsOpen())
        return NotOpen();
    TResult<std::vector<int>> ids = FindNewestImages(*Db, ByID, Oldest, Amount);
    if (!ids)
        return ids.Error();
    try {
        if (!ShowImages(ids.Value(), true, true))
            return {};
    } catch (...) {
        return TError::FromCurrentException();
    }
    SetSortMode(ByID ? smID : smDateModified, false, false);
    // The direction is set after the mode, and one Sort applies both: newest first unless Oldest.
    descending_ = !Oldest;
    Sort();
    return {};
}

TStatus TVireldo::RebuildHashes()
{
    if (!Db || !Db->IsOpen())
        return NotOpen();
    TBusyNotice busy(OnBusy);
    try {
        // All hashes are stored in one batch. An error returns before Commit is reached.
        TCatalogueBatch batch(*Db);
        for (TImageItem* item : visibleItems_) {
            if (item->ImageID == 0)
                continue;
            if (!item->HasThumbnail())
                LoadThumbFromDB(*item);
            const int64_t hash = item->HasThumbnail() ? ComputeDHash(item->Thumbnail.get()) : 0;
            // Items without a thumbnail are skipped and keep their stored hash.
            if (hash == 0)
                continue;
            TResult<bool> stored = UpdateStoredHash(*Db, item->ImageID, hash);
            if (!stored)
                return stored.Error();
            item->Hash = hash;
        }
        batch.Commit();
    } catch (...) {
        return TError::FromCurrentException();
    }
    return {};
}

TStatus TVireldo::ClearSelectionCategories()
{
    if (selection_.empty())
        return {};
    if (!Db || !Db->IsOpen())
        return NotOpen();
    std::vector<int> ids;
    for (const TImageItem* item : selection_)
        if (item->ImageID != 0)
            ids.push_back(item->ImageID);
    // Items with ImageID 0 are not sent to the catalogue, but they are still cleared in memory
    // below.
    if (TStatus cleared = ClearImageCategories(*Db, ids); !cleared)
        return cleared;
    for (TImageItem* item : selection_) {
        if (item->Categories)
            item->Categories->clear();
        // A catalogued item now knows it has no categories. An uncatalogued one stays marked as
        // not loaded.
        item->CategoriesNotLoaded = item->ImageID == 0;
        item->HasCategories = false;
        UpdateHighlight(*item);
    }
    Redraw();
    if (OnSelectionChanged)
        OnSelectionChanged();
    return {};
}

TStatus TVireldo::CountCategoryUsage()
{
    if (!Db || !Db->IsOpen())
        return NotOpen();
    return ::CountCategoryUsage(*Db);
}

TResult<int> TVireldo::NewCategory(const QString& Label, int ParentID)
{
    if (!Db || !Db->IsOpen())
        return NotOpen();
    if (Label.trimmed().isEmpty())
        return TError{QStringLiteral("A category needs a name."), {}, {}};
    // A ParentID of -1 skips the existence check and is passed to AddCategory as it is.
    if (ParentID != -1 && tagByID_.count(ParentID) == 0)
        return TError{QStringLiteral("The parent category no longer exists."), {}, {}};
    try {
        const int id = Db->AddCategory(Label, ParentID, 0);
        // AddCategory returning 0 is treated as failure.
        if (id == 0)
            return TError{QStringLiteral("The category could not be made."), {}, {}};
        return id;
    } catch (...) {
        return TError::FromCurrentException();
    }
}

TStatus TVireldo::RenameCategory(int TagID, const QString& Label)
{
    if (!Db || !Db->IsOpen())
        return NotOpen();
    auto it = tagByID_.find(TagID);
    // An unknown tag ID is ignored and reported as success.
    if (it == tagByID_.end())
        return {};
    try {
        Db->RenameCategory(it->second, Label);
    } catch (...) {
        return TError::FromCurrentException();
    }
    return {};
}

TResult<bool> TVireldo::CategoryHasChildren(int TagID)
{
    if (!Db || !Db->IsOpen())
        return NotOpen();
    return ::CategoryHasChildren(*Db, TagID);
}

TStatus TVireldo::DeleteCategory(int TagID, bool WithChildren)
{
    if (!Db || !Db->IsOpen())
        return NotOpen();
    auto it = tagByID_.find(TagID);
    if (it == tagByID_.end())
        return {};
    TCategory* category = it->second;
    try {
        // Drops the rows, the categories and every item's list (they are read again).
        Db->DeleteCategory(category, WithChildren);
    } catch (...) {
        return TError::FromCurrentException();
    }
    // Categories changed for any item may change its highlight, so every visible item is
    // recomputed.
    for (TImageItem* item : visibleItems_)
        UpdateHighlight(*item);
    Redraw();
    return {};
}

void TVireldo::SetCategoryExpanded(int TagID, bool Expanded)
{
    auto it = tagByID_.find(TagID);
    if (it == tagByID_.end())
        return;
    TCategory* c = it->second;
    // Only bit 1 of Flags changes, and the result goes to CurrentFlags; Flags itself stays as it
    // is. For example, Flags 6 expanded gives 7, and Flags 7 collapsed gives 6.
    c->CurrentFlags = int16_t(Expanded ? (c->Flags | 1) : (c->Flags & ~1));
}

TStatus TVireldo::SaveCategoryPlaces(const std::vector<TCategoryPlace>& Places)
{
    if (!Db || !Db->IsOpen())
        return NotOpen();
    TResult<int> written = ::SaveCategoryPlaces(*Db, Places);
    if (!written)
        return written.Error();
    return {};
}

TStatus TVireldo::SaveOrder(bool XnView, bool SetMode)
{
    TStatus saved = SaveCustomOrder(XnView ? xnViewOrder_ : fsOrder_);
    // The sort mode switches only after a successful save.
    if (saved.Ok() && SetMode)
        sortMode_ = XnView ? smCustomXnView : smCustomFs;
    return saved;
}
