// TVireldo: the watch of the open folder and the reactions to its notices: image files that
// appear, disappear, change or are renamed outside the program keep the view, the catalogue and
// the custom order files in step.
#include "vdVireldo.h"

#include "TDirectoryWatch.h"
#include "FileQueries.h"
#include "vdDatabase.h"
#include "vdMemoryCache.h"

#include <QDebug>

#include <algorithm>

namespace {

// The image files the watch reacts to: these extensions exactly, in any case.
bool IsWatchedImage(const QString& FileName)
{
    const int dot = FileName.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    const QString ext = FileName.mid(dot).toLower();
    return ext == u".png" || ext == u".jpg" || ext == u".jpeg" || ext == u".gif" || ext == u".bmp";
}

// A name the folder load would list: a plain name, not hidden.
bool IsListedName(const QString& FileName)
{
    return !FileName.isEmpty() && !FileName.startsWith(u'.') && !FileName.contains(u'/');
}

template <typename List> TImageItem* LastWithPath(const List& Items, const QString& Path)
{
    for (auto it = Items.rbegin(); it != Items.rend(); ++it) {
        TImageItem* item = &**it;
        if (item->FileName == Path)
            return item;
    }
    return nullptr;
}

} // namespace

void TVireldo::StopWatching()
{
    WatchActive = false;
    if (Watch)
        Watch->Stop();
}

void TVireldo::StartWatching(const QString& Folder)
{
    WatchFolder = Folder;
    WatchActive = false;
    if (Folder.isEmpty()) {
        if (Watch)
            Watch->Stop();
        return;
    }
    // A file-operation batch keeps the watch stopped; the batch's end starts it.
    if (FileOps.Active)
        return;
    if (!Watch) {
        Watch = std::make_unique<TDirectoryWatch>();
        Watch->OnNotify = [this](TDirChangeAction Action, const QString& FileName) {
            // No exception may cross the event loop.
            try {
                OnDirectoryChange(int(Action), FileName);
            } catch (...) {
                NoteError(TError::FromCurrentException(QStringLiteral("Reacting to a change in the folder failed")));
            }
        };
    }
    if (Watch->Start(Folder)) {
        WatchActive = true;
    } else {
        NoteError(TError{Watch->LastError(), {}, {}});
    }
}

bool TVireldo::FindItemByPath(const QString& Path, TImageItem*& Item, std::unique_ptr<TImageItem>& Owned)
{
    Owned.reset();
    Item = LastWithPath(visibleItems_, Path);
    if (!Item)
        Item = LastWithPath(allItems_, Path);
    if (Item)
        return false;
    if (Db && Db->IsOpen())
        Owned = Db->LoadImageItem(Path, false);
    Item = Owned.get();
    return Item != nullptr;
}

void TVireldo::OnDirectoryChange(int Action, const QString& FileName)
{
    // The program's own file operations stop the watch; a notice that slips through is theirs.
    if (FileOps.Active || FileName.isEmpty())
        return;
    // Only while the view shows the watched folder (not after it was cleared or replaced by a
    // query view).
    const QString base = CatalogueFolder(Watch ? Watch->Directory() : QString());
    if (base.isEmpty() || base != CurrentFolder || MixedFolders)
        return;

    if (Action == caRenamedOld) {
        // Both names of a rename are needed to know what it means for the view.
        RenameOldName = FileName;
        return;
    }
    if (Action == caRenamedNew) {
        const QString oldName = RenameOldName;
        RenameOldName.clear();
        const bool oldImage = !oldName.isEmpty() && IsWatchedImage(oldName) && IsListedName(oldName);
        const bool newImage = IsWatchedImage(FileName) && IsListedName(FileName);
        if (oldImage && newImage)
            WatchRenamed(CatalogueForm(base + oldName), CatalogueForm(base + FileName));
        else if (oldImage)
            WatchRemoved(CatalogueForm(base + oldName));
        else if (newImage)
            WatchAdded(CatalogueForm(base + FileName));
        else
            return;
        Redraw();
        return;
    }

    if (!IsWatchedImage(FileName) || !IsListedName(FileName))
        return;
    const QString path = CatalogueForm(base + FileName);
    switch (Action) {
    case caAdded:
        if (!WatchAdded(path))
            return;
        break;
    case caRemoved:
        WatchRemoved(path);
        break;
    case caModified:
        WatchModified(path);
        break;
    default:
        return;
    }
    Redraw();
}

bool TVireldo::WatchAdded(const QString& Path)
{
    if (!Db || !Db->IsOpen())
        return false;
    // A file the catalogue knows was replaced rather than added (moved over it).
    if (Db->GetImageID(Path) > 0) {
        WatchModified(Path);
        return false;
    }
    // A file that is gone already needs no waiting for.
    if (!IsFile(Path))
        return false;
    if (Watch)
        Watch->WaitForFileReady(Path);
    // Already in the view (its catalogue entry could not be written before): no second item.
    if (LastWithPath(allItems_, Path))
        return true;
    auto item = std::make_unique<TImageItem>();
    item->FileName = Path;
    item->Name = ExtractNamePart(Path);
    item->IsNew = true;
    if (!GenerateThumb(item.get(), false))
        return true;
    EnsureFolderID(*item);
    TImageItem* added = item.get();
    AddItem(std::move(item));
    auto owner = std::find_if(allItems_.begin(), allItems_.end(),
                              [&](const std::unique_ptr<TImageItem>& p) { return p.get() == added; });
    // A handler of the added event may have removed it again; then there is nothing to store.
    if (owner == allItems_.end())
        return true;
    // The new file comes first in both lists; the sort order is applied by the next sort.
    if (auto v = std::find(visibleItems_.begin(), visibleItems_.end(), added); v != visibleItems_.end())
        std::rotate(visibleItems_.begin(), v, v + 1);
    std::rotate(allItems_.begin(), owner, owner + 1);
    RenumberItems();
    Db->SaveImage(*added);
    if (OnListChanged)
        OnListChanged();
    return true;
}

void TVireldo::WatchRemoved(const QString& Path)
{
    TImageItem* item = nullptr;
    std::unique_ptr<TImageItem> owned;
    FindItemByPath(Path, item, owned);
    if (!item)
        return;
    if (Db && Db->IsOpen())
        Db->DeleteImage(item);
    if (!owned) {
        if (item == focused_)
            FreeGif();
        RemoveItem(item);
        if (OnListChanged)
            OnListChanged();
    }
}

void TVireldo::WatchModified(const QString& Path)
{
    if (!IsFile(Path))
        return;
    if (Watch)
        Watch->WaitForFileReady(Path);
    TImageItem* item = nullptr;
    std::unique_ptr<TImageItem> owned;
    FindItemByPath(Path, item, owned);
    if (!item || !Db || !Db->CheckFileChanged(*item))
        return;
    if (owned)
        return;
    // The decoded copies of the old picture are stale.
    if (MemCache)
        MemCache->Remove(item);
    RequestRegenerate(item);
    QueueRegenerations();
}

void TVireldo::WatchRenamed(const QString& OldPath, const QString& NewPath)
{
    TImageItem* item = nullptr;
    std::unique_ptr<TImageItem> owned;
    FindItemByPath(OldPath, item, owned);
    const QString folder = ExtractFolderPart(NewPath);
    const QString newName = ExtractNamePart(NewPath);
    if (!item || owned) {
        // Not in the view: the new name is a file of its own.
        WatchAdded(NewPath);
        return;
    }
    // A rename over another picture replaced it: that one's entry and item go.
    TImageItem* replaced = nullptr;
    std::unique_ptr<TImageItem> replacedOwned;
    FindItemByPath(NewPath, replaced, replacedOwned);
    if (replaced && replaced != item) {
        if (Db && Db->IsOpen())
            Db->DeleteImage(replaced);
        if (!replacedOwned) {
            if (replaced == focused_)
                FreeGif();
            RemoveItem(replaced);
        }
    }
    if (Db && Db->IsOpen() && item->ImageID != 0) {
        Db->RenameImageRecord(*item, newName);
    } else {
        item->Name = newName;
        item->FileName = folder + newName;
        item->ExtensionMatches = ExtensionMatchesFormat(newName, item->Format);
    }
    UpdateHighlight(*item);
    if (TStatus renamed = RenameCustomOrderEntry(ExtractFolderPart(OldPath), ExtractNamePart(OldPath), newName);
        !renamed)
        NoteError(renamed.Error());
}
