// TOrganiser: find similar, newest and oldest images, stored hashes, cleared categories and the
// changes the category tree makes.
#include "vdOrganiser.h"

#include "vdVireldo.h"
#include "vdViewSort.h"
#include "vdQueryViews.h"

#include "DifferenceHash.h"
#include "vdCatalogueSearch.h"
#include "vdDatabase.h"
#include "vdSimilarity.h"
#include "vdBusyNotice.h"

#include <algorithm>

namespace {

// The error shared by every command that needs the catalogue.
TError NotOpen() { return TError{QStringLiteral("The catalogue is not open."), {}, {}}; }

} // namespace

TStatus TOrganiser::FindSimilar(int Tolerance)
{
    // Busy, or with nothing focused, it returns success and changes nothing.
    if (core_.Busy() || !core_.Selection().Focused())
        return {};
    if (!core_.Db || !core_.Db->IsOpen())
        return NotOpen();
    TImageItem* focused = core_.Own(core_.Selection().Focused(), {});
    // The hash of what the thumbnail shows now, read from the store when it is not in memory.
    if (!focused->HasThumbnail() && focused->ImageID != 0)
        core_.Thumbs().LoadThumbFromDB(*focused);
    // A hash of 0 stands for no thumbnail. It is stored on the focused item so that item is
    // compared with the same value as the others.
    const int64_t hash = focused->HasThumbnail() ? ComputeDHash(focused->Thumbnail.get()) : 0;
    focused->Hash = hash;
    const QString stem = NameStem(focused->Name);
    // A stem of at least 4 characters enables the name search. With a 3-character stem and no
    // thumbnail, the function returns without searching.
    const bool byName = stem.size() >= 4;
    if (!byName && hash == 0)
        return {};

    // Both searches run before the view changes, so a failure leaves it as it was.
    std::vector<int> ids;
    // Name matches come first and hash matches are appended, so an ID found by both appears twice
    // in ids.
    if (byName) {
        TResult<std::vector<int>> named = FindNameStem(*core_.Db, stem);
        if (!named)
            return named.Error();
        ids = std::move(named.Value());
    }
    if (hash != 0) {
        TResult<std::vector<int>> similar = FindSimilarHashes(*core_.Db, hash, Tolerance);
        if (!similar)
            return similar.Error();
        ids.insert(ids.end(), similar.Value().begin(), similar.Value().end());
    }
    // A failure here returns before any SortKey or sort order is touched.
    if (TStatus shown = core_.Queries().ShowImages(ids, true, true); !shown)
        return shown;
    // With matches by name only, the view keeps the order ShowImages left.
    if (hash == 0)
        return {};
    // Most similar first; an image without a hash is never similar (as HAMMING_DISTANCE says).
    for (TImageItem* item : core_.VisibleList({}))
        item->SortKey = item->Hash == 0 ? 0 : SimilarityPercent(item->Hash, hash);
    // Every visible item's SortKey was just overwritten, so this order rests on similarity to this
    // hash alone.
    core_.Sorting().OrderBy(CompareBySimilarity);
    // The focus is read again because the view changed since the start.
    if (core_.Selection().Focused())
        core_.Grid().ScrollIntoView(core_.Selection().Focused());
    core_.Grid().Redraw();
    return {};
}

TStatus TOrganiser::ShowNewestImages(bool ByID, bool Oldest, int Amount)
{
    // A busy core returns success without querying.
    if (core_.Busy())
        return {};
    if (!core_.Db || !core_.Db->IsOpen())
        return NotOpen();
    TResult<std::vector<int>> ids = FindNewestImages(*core_.Db, ByID, Oldest, Amount);
    if (!ids)
        return ids.Error();
    if (TStatus shown = core_.Queries().ShowImages(ids.Value(), true, true); !shown)
        return shown;
    core_.Sorting().SetSortMode(ByID ? smID : smDateModified, false, false);
    // Descending unless Oldest, so the newest come first by default. The view's sort mode follows
    // the criterion the query used: ID or date modified.
    core_.Sorting().SetDescending(!Oldest);
    core_.Sorting().Sort();
    return {};
}

TStatus TOrganiser::RebuildHashes()
{
    if (!core_.Db || !core_.Db->IsOpen())
        return NotOpen();
    // The notice lives until return, early error returns included.
    TBusyNotice busy(core_.Events().OnBusy);
    TCatalogueBatch batch(*core_.Db);
    // A failed begin returns before any write. A later failure returns without Commit.
    if (TStatus begun = batch.Begun(); !begun)
        return begun;
    for (TImageItem* item : core_.VisibleList({})) {
        // An item without a catalogue row is skipped, and so is one whose hash comes out 0; no 0
        // is ever stored.
        if (item->ImageID == 0)
            continue;
        if (!item->HasThumbnail())
            core_.Thumbs().LoadThumbFromDB(*item);
        const int64_t hash = item->HasThumbnail() ? ComputeDHash(item->Thumbnail.get()) : 0;
        if (hash == 0)
            continue;
        TResult<bool> stored = UpdateStoredHash(*core_.Db, item->ImageID, hash);
        if (!stored)
            return stored.Error();
        // The hash in memory changes only after the store accepted it.
        item->Hash = hash;
    }
    return batch.Commit();
}

TStatus TOrganiser::ClearSelectionCategories()
{
    // An empty selection returns success before the catalogue is checked.
    if (core_.Selection().Items().empty())
        return {};
    if (!core_.Db || !core_.Db->IsOpen())
        return NotOpen();
    std::vector<int> ids;
    // Items without an ImageID are left out of the catalogue call but are still cleared in memory
    // below.
    for (const TImageItem* item : core_.Selection().Items())
        if (item->ImageID != 0)
            ids.push_back(item->ImageID);
    if (TStatus cleared = ClearImageCategories(*core_.Db, ids); !cleared)
        return cleared;
    for (TImageItem* item : core_.OwnItems(core_.Selection().Items(), {})) {
        if (item->Categories)
            item->Categories->clear();
        // Catalogued items count their now-empty list as loaded; uncatalogued ones are marked not
        // loaded.
        item->CategoriesNotLoaded = item->ImageID == 0;
        item->HasCategories = false;
        // Highlights are updated per item because they may depend on the categories just cleared.
        core_.Highlights().Update(*item);
    }
    core_.Grid().Redraw();
    // Listeners are called only when one is set.
    if (core_.Events().OnSelectionChanged)
        core_.Events().OnSelectionChanged();
    return {};
}

TStatus TOrganiser::CountCategoryUsage()
{
    if (!core_.Db || !core_.Db->IsOpen())
        return NotOpen();
    return ::CountCategoryUsage(*core_.Db);
}

TResult<int> TOrganiser::NewCategory(const QString& Label, int ParentID)
{
    if (!core_.Db || !core_.Db->IsOpen())
        return NotOpen();
    // A label of only whitespace, such as "  ", is refused before the catalogue is touched.
    if (Label.trimmed().isEmpty())
        return TError{QStringLiteral("A category needs a name."), {}, {}};
    // A ParentID of -1 skips the check; any other parent must still be in TagByID.
    if (ParentID != -1 && core_.TagByID().count(ParentID) == 0)
        return TError{QStringLiteral("The parent category no longer exists."), {}, {}};
    const QString notMade = QStringLiteral("The category could not be made.");
    TResult<int> id = core_.Db->AddCategory(Label, ParentID, 0);
    if (!id)
        return id.Error().Reworded(notMade);
    // An ID of 0 counts as a failure even though the call itself succeeded.
    if (id.Value() == 0)
        return TError{notMade, {}, {}};
    return id.Value();
}

TStatus TOrganiser::RenameCategory(int TagID, const QString& Label)
{
    if (!core_.Db || !core_.Db->IsOpen())
        return NotOpen();
    auto it = core_.TagByID().find(TagID);
    // An unknown TagID returns success and changes nothing.
    if (it == core_.TagByID().end())
        return {};
    if (TStatus renamed = core_.Db->RenameCategory(it->second, Label); !renamed)
        return renamed.Error().Reworded(QStringLiteral("The category could not be renamed."));
    return {};
}

TResult<bool> TOrganiser::CategoryHasChildren(int TagID)
{
    if (!core_.Db || !core_.Db->IsOpen())
        return NotOpen();
    return ::CategoryHasChildren(*core_.Db, TagID);
}

TStatus TOrganiser::DeleteCategory(int TagID, bool WithChildren)
{
    if (!core_.Db || !core_.Db->IsOpen())
        return NotOpen();
    auto it = core_.TagByID().find(TagID);
    // An unknown TagID returns success and changes nothing.
    if (it == core_.TagByID().end())
        return {};
    TCategory* category = it->second;
    // Drops the rows, the categories and every item's list (they are read again).
    if (TStatus deleted = core_.Db->DeleteCategory(category, WithChildren); !deleted)
        return deleted.Error().Reworded(QStringLiteral("The category could not be deleted."));
    // Highlights are updated only for visible items, followed by one repaint.
    for (TImageItem* item : core_.VisibleList({}))
        core_.Highlights().Update(*item);
    core_.Grid().Redraw();
    return {};
}

void TOrganiser::SetCategoryExpanded(int TagID, bool Expanded)
{
    auto it = core_.TagByID().find(TagID);
    if (it == core_.TagByID().end())
        return;
    TCategory* c = it->second;
    // Bit 0 is the expanded flag, and the other bits come from Flags, not from the previous
    // CurrentFlags. With Flags 6, expanding gives 7 and collapsing gives 6. Nothing is written to
    // the catalogue here.
    c->CurrentFlags = int16_t(Expanded ? (c->Flags | 1) : (c->Flags & ~1));
}

TStatus TOrganiser::SaveCategoryPlaces(const std::vector<TCategoryPlace>& Places)
{
    if (!core_.Db || !core_.Db->IsOpen())
        return NotOpen();
    // Only the status is kept; the returned count is dropped.
    TResult<int> written = ::SaveCategoryPlaces(*core_.Db, Places);
    if (!written)
        return written.Error();
    return {};
}

TStatus TOrganiser::SaveOrder(bool XnView, bool SetMode)
{
    // Forwarded as is; this command needs no catalogue check of its own.
    return core_.Sorting().SaveOrder(XnView, SetMode);
}
