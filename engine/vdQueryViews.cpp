// TQueryViews: catalogue query results shown as the view, and the category search.
#include "vdQueryViews.h"
#include "vdVireldo.h"
#include "vdViewSort.h"
#include "vdFolderWatch.h"
#include "vdFolderLoad.h"
#include "vdThumbWorkers.h"

#include "vdCatalogueSearch.h"
#include "vdDatabase.h"
#include "vdQueryView.h"
#include "vdBusyNotice.h"
#include "vdFilesOnDisk.h"
#include "FileQueries.h"

#include <QHash>

#include <exception>
#include <memory>
#include <optional>
#include <unordered_set>

namespace {

TError CatalogueNotOpen() { return TError{QStringLiteral("The catalogue is not open."), {}, {}}; }

} // namespace

TStatus TQueryViews::ShowQueryResults(const QString& SQL, bool Clear, bool Finish)
{
    return ShowQueryResults(TCatalogueQuery{SQL, {}}, Clear, Finish);
}

TStatus TQueryViews::ShowQueryResults(const TCatalogueQuery& Query, bool Clear, bool Finish)
{
    // A call from an event handler inside a load step, or one that would add to a view whose
    // workers are still running, would pull the lists from under them.
    if (core_.FolderLoad().InStep() || core_.LoadState() == lsBusy || (!Clear && core_.LoadState() == lsScanning))
        return TError{};

    // The statement is checked before the view is touched: a query that does not compile, or one
    // that would change something, leaves the view as it is.
    std::optional<TQueryView> view;
    if (!Query.IsEmpty()) {
        if (!core_.Db || !core_.Db->IsOpen())
            return CatalogueNotOpen();
        TResult<TQueryView> prepared = TQueryView::Prepare(*core_.Db, Query);
        if (!prepared)
            return prepared.Error().Reworded(QStringLiteral("The query could not be run."));
        view.emplace(std::move(prepared).Value());
    }
    return ShowImageRows([&] { return view ? view->ReadImageIDs() : TResult<std::vector<int>>(std::vector<int>()); },
                         Clear, Finish);
}

TStatus TQueryViews::ShowImages(const std::vector<int>& ImageIDs, bool Clear, bool Finish)
{
    return ShowImageRows([&] { return TResult<std::vector<int>>(ImageIDs); }, Clear, Finish);
}

void TQueryViews::FinishView()
{
    core_.SetLoadState(lsIdle);
    core_.OpenFolder().CheckMixedFolders();
    core_.Sorting().Sort();
    core_.Selection().SelectIndex(-1, true, false);
    if (core_.Events().OnScanFinished)
        core_.Events().OnScanFinished();
    core_.Selection().FocusRemembered();
    // The watch looks at the view's one folder; a view of several (or none) keeps watching the
    // folder opened last, so that renames there still reach the catalogue.
    if (!core_.OpenFolder().MixedFolders() && !core_.VisibleItems.empty())
        core_.FolderWatch().StartWatching(core_.VisibleItems.front()->GetFolder());
    else if (!core_.OpenFolder().CurrentFolder().isEmpty() && IsFolder(core_.OpenFolder().CurrentFolder()))
        core_.FolderWatch().StartWatching(core_.OpenFolder().CurrentFolder());
    core_.Grid().Redraw();
}

std::vector<std::unique_ptr<TImageItem>> TQueryViews::OnlyOnDisk(std::vector<std::unique_ptr<TImageItem>> Items)
{
    std::vector<QString> paths;
    paths.reserve(Items.size());
    for (const auto& item : Items)
        paths.push_back(item->FileName);
    const std::vector<uint8_t> present = FilesOnDisk(paths);
    // Each folder of a missing file is looked at once, however many of its pictures went.
    QHash<QString, bool> folderThere;
    size_t kept = 0;
    for (size_t i = 0; i < Items.size(); ++i) {
        if (present[i]) {
            Items[kept++] = std::move(Items[i]);
            continue;
        }
        missing_.insert(Items[i]->ImageID);
        const QString folder = Items[i]->GetFolder();
        auto there = folderThere.constFind(folder);
        if (there == folderThere.constEnd())
            there = folderThere.insert(folder, IsFolder(folder));
        if (!*there)
            missingFolders_.insert(Items[i]->ImageID);
    }
    Items.resize(kept);
    return Items;
}

TStatus TQueryViews::ShowImageRows(const std::function<TResult<std::vector<int>>()>& ReadIDs, bool Clear,
                                   bool Finish)
{
    if (core_.FolderLoad().InStep() || core_.LoadState() == lsBusy || (!Clear && core_.LoadState() == lsScanning))
        return TError{};

    TBusyNotice busy(core_.Events().OnBusy);
    // Set when the rows could not be read: the view then shows what was read before.
    std::optional<TError> failure;
    {
        const TFolderLoad::TStepScope step(core_.FolderLoad());
        try {
            if (Clear) {
                core_.Selection().RememberFocus();
                core_.FolderWatch().StopWatching();
                if (core_.Workers().BusyWorkerCount() > 0) {
                    core_.SetLoadState(lsBusy);
                    core_.Workers().StopScan();
                }
                core_.ClearViewItems();
                core_.SetLoadState(lsListing);
                missing_.clear();
                missingFolders_.clear();
            }
            std::vector<int> ImageIDs;
            if (TResult<std::vector<int>> read = ReadIDs())
                ImageIDs = std::move(read).Value();
            else
                failure = read.Error().Reworded(QStringLiteral("The query could not be run."));
            if (!ImageIDs.empty()) {
                // One item per image: images already shown (or repeated by the query) are skipped.
                std::unordered_set<int> shown;
                for (const auto& item : core_.AllItems())
                    if (item->ImageID != 0 && !item->OutOfView)
                        shown.insert(item->ImageID);
                std::vector<int> wanted;
                wanted.reserve(ImageIDs.size());
                for (int id : ImageIDs)
                    if (id > 0 && shown.insert(id).second)
                        wanted.push_back(id);
                if (!core_.Db || !core_.Db->IsOpen()) {
                    failure = CatalogueNotOpen();
                } else {
                    // Every row at once, each item with the folder of its own row; thumbnails are
                    // read when their cells are painted.
                    TResult<std::vector<std::unique_ptr<TImageItem>>> items = LoadImageItems(*core_.Db, wanted);
                    if (!items)
                        failure = items.Error();
                    else
                        core_.ViewItems().AddCataloguedItems(OnlyOnDisk(std::move(items.Value())));
                }
            }
            if (Finish && !failure)
                FinishView();
        } catch (...) {
            // A handler of the view's events threw.
            failure = TError::FromCurrentException(QStringLiteral("Showing the images failed."));
        }
    }
    if (failure) {
        // The view is never left busy: it shows what was read before the failure.
        if (core_.LoadState() == lsListing) {
            try {
                FinishView();
            } catch (...) {
                core_.SetLoadState(lsIdle);
            }
        }
        return *failure;
    }
    core_.FolderLoad().RunPending();
    return {};
}

TTagFilterResult TQueryViews::BuildTagFilterQuery(const std::vector<int>& Include, const std::vector<int>& Exclude,
                                                  TFilterSet IncludeSet, TFilterSet ExcludeSet,
                                                  const TFilenameCondition& FilenameCond, bool AllFolders,
                                                  TCatalogueQuery& SQL)
{
    SQL = TCatalogueQuery{};
    if (core_.Busy()) {
        core_.Errors().ReportError(TError{QString::fromLatin1(BusyWaitMessage), {}, QStringLiteral("Vireldo")},
                                   TMsgIcon::Information);
        return TTagFilterResult::Busy;
    }
    const int folderID = core_.Db && !AllFolders ? core_.FolderLoad().AwaitFolderID() : 0;
    if (!AllFolders && (core_.OpenFolder().CurrentFolder().isEmpty() || folderID == 0))
        return TTagFilterResult::NoFolder;

    SQL = BuildTagFilterSQL(Include, Exclude, IncludeSet, ExcludeSet, FilenameCond, AllFolders, folderID);
    core_.OpenFolder().SetSearchScope(AllFolders);
    return TTagFilterResult::Built;
}
