// TVireldo: single items of the view: made from catalogue rows, stored thumbnails, adding,
// highlights and the name filter.
#include "vdVireldo.h"

#include "DifferenceHash.h"
#include "vdDatabase.h"

namespace {

// Puts the load state back when a step ends, also by an exception.
class TLoadStateGuard {
public:
    TLoadStateGuard(TVireldo& Core, int Final) : core_(Core), final_(Final) {}
    ~TLoadStateGuard()
    {
        if (core_.LoadState() != final_)
            core_.SetLoadState(final_);
    }

private:
    TVireldo& core_;
    int final_;
};

} // namespace

std::unique_ptr<TImageItem> TVireldo::ItemFromRow(int /*ImageID*/, TSQLiteStatement& Stmt, bool WithThumb)
{
    auto item = std::make_unique<TImageItem>();
    item->ImageID = Stmt.ColumnInt(0);
    item->FolderID = Stmt.ColumnInt(1);
    item->Name = QString::fromStdString(Stmt.ColumnText(2));
    // The path comes from the row's own folder (a query row may lie anywhere).
    QString folder;
    if (!CurrentFolder.isEmpty() && Db && item->FolderID == Db->CurrentFolderID)
        folder = CurrentFolder;
    else if (Db)
        folder = Db->GetFolderPath(item->FolderID);
    item->FileName = folder + item->Name;
    item->Size = Stmt.ColumnInt64(3);
    item->Modified = Stmt.ColumnDouble(4);
    item->Rating = uint8_t(Stmt.ColumnInt(5));
    item->Color = uint8_t(Stmt.ColumnInt(6));

    item->NeedsThumb = false;
    bool haveThumb = false;
    if (WithThumb) {
        haveThumb = LoadThumbFromDB(*item);
        if (haveThumb && Db && Db->CheckFileChanged(*item))
            item->NeedsThumb = true;
    }
    if (!haveThumb)
        item->NeedsThumb = true;

    if (Db) {
        TSQLiteStatement info;
        if (Db->Query(*Db->MainDB, "SELECT Width, Height, Format, Flags FROM ImagesInfo WHERE ImageID=?", info,
                      item->ImageID)) {
            item->Width = info.ColumnInt(0);
            item->Height = info.ColumnInt(1);
            item->Format = uint8_t(info.ColumnInt(2));
            const int flags = info.ColumnInt(3);
            item->Animated = (flags & 1) != 0;
            item->ExtensionMatches = (flags & 2) == 0;
        }
    }
    return item;
}

std::unique_ptr<TImageItem> TVireldo::ItemByID(int ImageID)
{
    if (!Db)
        return nullptr;
    TSQLiteStatement st;
    if (!Db->Query(*Db->MainDB, "SELECT * FROM Images WHERE ImageID=? LIMIT 1", st, ImageID))
        return nullptr;
    return ItemFromRow(ImageID, st, true);
}

bool TVireldo::LoadThumbFromDB(TImageItem& Item)
{
    if (!Db || !Db->IsOpen())
        return false;
    bool ok = false;
    try {
        ok = Db->ReadStoredThumbnail(Item);
    } catch (const std::exception&) {
        LastError = TError::FromCurrentException(QStringLiteral("Reading the stored thumbnail failed"));
        ok = false;
    }
    // A missing or unreadable stored thumbnail is made again from the file.
    if (!ok && Item.ImageID != 0)
        RequestRegenerate(&Item);
    return ok;
}

void TVireldo::AddItem(std::unique_ptr<TImageItem> Item)
{
    const TCheckOnReturn checkOnReturn{*this};
    AddItemInternal(std::move(Item), false);
}

void TVireldo::AddItemInternal(std::unique_ptr<TImageItem> Item, bool CategoriesKnown)
{
    if (!Item)
        return;
    TImageItem* item = Item.get();
    allItems_.push_back(std::move(Item));
    visibleItems_.push_back(item);
    item->CategoriesNotLoaded = true;
    if (item->ImageID != 0) {
        if (!CategoriesKnown && !item->HasCategories && Db)
            item->HasCategories =
                Db->QueryExists(*Db->TagsDB, "SELECT ImageID FROM TagsTree WHERE ImageID=? LIMIT 1", item->ImageID);
        if (item->Hash == 0)
            item->Hash = item->HasThumbnail() ? ComputeDHash(item->Thumbnail.get()) : 0;
    }
    UpdateHighlight(*item);
    DoInfoChanged(icItemAdded, item->ImageID);
}

void TVireldo::UpdateHighlight(TImageItem& Item) const
{
    Item.Highlighted = (hlAnimated_ && Item.Animated) || (hlUncategorized_ && !Item.HasCategories) ||
                       (hlUnrated_ && Item.Rating == 0) || (hlInvalidExt_ && !Item.ExtensionMatches);
}

void TVireldo::UpdateHighlights()
{
    for (TImageItem* item : visibleItems_)
        UpdateHighlight(*item);
    Redraw();
}

void TVireldo::ApplyNameFilter(const QString& Text)
{
    const TCheckOnReturn checkOnReturn{*this};
    {
        TLoadStateGuard guard(*this, lsIdle);
        SetLoadState(lsBusy);
        visibleItems_.clear();
        for (const auto& item : allItems_) {
            if (Text.isEmpty())
                item->MatchesNameFilter = true;
            if (Text.isEmpty() || item->MatchNameFilter(Text))
                visibleItems_.push_back(item.get());
        }
        // Selected items that are filtered out leave the selection.
        std::erase_if(selection_, [&](TImageItem* s) { return !s->MatchesNameFilter; });
        topRow_ = 0;
        SetLoadState(lsIdle);
        Sort();
        SetLoadState(lsBusy);
        if (focused_) {
            auto it = std::find(visibleItems_.begin(), visibleItems_.end(), focused_);
            SelectIndex(it == visibleItems_.end() ? -1 : int(it - visibleItems_.begin()), true, false);
        }
        Redraw();
        if (OnListChanged)
            OnListChanged();
    }
    RunPendingFolder();
}
