// TVireldo: catalogue query results shown as the view, the category search and the folder IDs
// of items.
#include "vdVireldo.h"
#include "vdFolderWatch.h"
#include "vdFolderLoad.h"
#include "vdThumbWorkers.h"

#include "vdCatalogueSearch.h"
#include "vdDatabase.h"
#include "vdQueryView.h"
#include "vdBusyNotice.h"
#include "FileQueries.h"

#include <exception>
#include <memory>
#include <optional>
#include <unordered_set>

namespace {

TError CatalogueNotOpen() { return TError{QStringLiteral("The catalogue is not open."), {}, {}}; }

} // namespace

TStatus TVireldo::ShowQueryResults(const QString& SQL, bool Clear, bool Finish)
{
    return ShowQueryResults(TCatalogueQuery{SQL, {}}, Clear, Finish);
}

TStatus TVireldo::ShowQueryResults(const TCatalogueQuery& Query, bool Clear, bool Finish)
{
    // A call from an event handler inside a load step, or one that would add to a view whose
    // workers are still running, would pull the lists from under them.
    if (stepDepth_ > 0 || LoadState() == lsBusy || (!Clear && LoadState() == lsScanning))
        return TError{};

    // The statement is checked before the view is touched: a query that does not compile, or one
    // that would change something, leaves the view as it is.
    std::optional<TQueryView> view;
    if (!Query.IsEmpty()) {
        if (!Db || !Db->IsOpen())
            return CatalogueNotOpen();
        try {
            view.emplace(*Db, Query);
        } catch (const std::exception&) {
            return TError::FromCurrentException(QStringLiteral("The query could not be run."));
        }
    }
    return ShowImageRows([&] { return view ? view->ReadImageIDs() : std::vector<int>(); }, Clear, Finish);
}

TStatus TVireldo::ShowImages(const std::vector<int>& ImageIDs, bool Clear, bool Finish)
{
    return ShowImageRows([&] { return ImageIDs; }, Clear, Finish);
}

TStatus TVireldo::ShowImageRows(const std::function<std::vector<int>()>& ReadIDs, bool Clear, bool Finish)
{
    if (stepDepth_ > 0 || LoadState() == lsBusy || (!Clear && LoadState() == lsScanning))
        return TError{};

    auto finishView = [this] {
        SetLoadState(lsIdle);
        CheckMixedFolders();
        Sort();
        selection_.SelectIndex(-1, true, false);
        if (OnScanFinished)
            OnScanFinished();
        selection_.SelectByID(ReselectID, true);
        reselectID_ = 0;
        // The watch looks at the view's one folder; a view of several (or none) keeps watching the
        // folder opened last, so that renames there still reach the catalogue.
        if (!MixedFolders && !visibleItems_.empty())
            folderWatch_->StartWatching(visibleItems_.front()->GetFolder());
        else if (!CurrentFolder.isEmpty() && IsFolder(CurrentFolder))
            folderWatch_->StartWatching(CurrentFolder);
        grid_.Redraw();
    };

    TBusyNotice busy(OnBusy);
    ++stepDepth_;
    // Set when the rows could not be read: the view then shows what was read before.
    std::optional<TError> failure;
    try {
        if (Clear) {
            RememberFocus();
            folderWatch_->StopWatching();
            if (workers_->BusyWorkerCount() > 0) {
                SetLoadState(lsBusy);
                workers_->StopScan();
            }
            // The view's own clearing drops every reference to the items; the folder and the
            // search scope stay as they were.
            const QString folder = CurrentFolder;
            const bool allFolders = SearchAllFolders;
            TVireldo::Clear();
            currentFolder_ = folder;
            searchAllFolders_ = allFolders;
            mixedFolders_ = false;
            SetLoadState(lsListing);
        }
        std::vector<int> ImageIDs;
        try {
            ImageIDs = ReadIDs();
        } catch (const std::exception&) {
            failure = TError::FromCurrentException(QStringLiteral("The query could not be run."));
        }
        if (!ImageIDs.empty()) {
            // One item per image: images already shown (or repeated by the query) are skipped.
            std::unordered_set<int> shown;
            for (const auto& item : allItems_)
                if (item->ImageID != 0)
                    shown.insert(item->ImageID);
            std::vector<int> wanted;
            wanted.reserve(ImageIDs.size());
            for (int id : ImageIDs)
                if (id > 0 && shown.insert(id).second)
                    wanted.push_back(id);
            if (!Db || !Db->IsOpen()) {
                failure = CatalogueNotOpen();
            } else {
                // Every row at once, each item with the folder of its own row; thumbnails are
                // read when their cells are painted.
                TResult<std::vector<std::unique_ptr<TImageItem>>> items = LoadImageItems(*Db, wanted);
                if (!items) {
                    failure = items.Error();
                } else {
                    allItems_.reserve(allItems_.size() + items.Value().size());
                    visibleItems_.reserve(visibleItems_.size() + items.Value().size());
                    for (std::unique_ptr<TImageItem>& item : items.Value())
                        AddItemInternal(std::move(item), true);
                }
            }
        }
        if (Finish && !failure)
            finishView();
    } catch (...) {
        // A handler of the view's events threw.
        failure = TError::FromCurrentException(QStringLiteral("Showing the images failed."));
    }
    --stepDepth_;
    if (failure) {
        // The view is never left busy: it shows what was read before the failure.
        if (LoadState() == lsListing) {
            try {
                finishView();
            } catch (...) {
                SetLoadState(lsIdle);
            }
        }
        return *failure;
    }
    folderLoad_->RunPending();
    return {};
}

TTagFilterResult TVireldo::BuildTagFilterQuery(const std::vector<int>& Include, const std::vector<int>& Exclude,
                                               TFilterSet IncludeSet, TFilterSet ExcludeSet,
                                               const TFilenameCondition& FilenameCond, bool AllFolders,
                                               TCatalogueQuery& SQL)
{
    SQL = TCatalogueQuery{};
    if (Busy()) {
        lastError_ = TError{QString::fromLatin1(BusyWaitMessage), {}, QStringLiteral("Vireldo")};
        if (OnError)
            OnError(LastError, TMsgIcon::Information);
        return TTagFilterResult::Busy;
    }
    const int folderID = Db && !AllFolders ? folderLoad_->AwaitFolderID() : 0;
    if (!AllFolders && (CurrentFolder.isEmpty() || folderID == 0))
        return TTagFilterResult::NoFolder;

    SQL = BuildTagFilterSQL(Include, Exclude, IncludeSet, ExcludeSet, FilenameCond, AllFolders, folderID);

    if (AllFolders != SearchAllFolders) {
        searchAllFolders_ = AllFolders;
        // The folder tree may open the same folder again afterwards.
        currentFolder_.clear();
        DoInfoChanged(TInfoKind::SearchScope, 0);
    }
    return TTagFilterResult::Built;
}

int TVireldo::EnsureFolderID(TImageItem& Item)
{
    // An item that has its folder keeps it.
    if (Item.FolderID != 0 || !Db || !Db->IsOpen())
        return Item.FolderID;
    // Always the item's own folder: the open folder of a view may not be where the item lies
    // (a query view keeps the last folder), and a row under the wrong folder would point at a
    // file that is not there. CurrentFolder is left alone: it names a folder the user opened.
    const QString own = Item.GetFolder();
    const QString folder = own.isEmpty() && !MixedFolders ? CurrentFolder : own;
    if (folder.isEmpty())
        return 0;
    // The writer is making this folder's row: it is taken from there, never made twice.
    if (folderLoad_->AwaitsFolder(folder))
        Db->AwaitWriter();
    Item.FolderID = Db->GetOrCreateFolderID(folder);
    return Item.FolderID;
}
