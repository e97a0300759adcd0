// TQueryViews: catalogue query results shown as the core's view, and the category search that
// builds such a query. Owned by the core (TVireldo::Queries()); GUI thread only. A query view
// replaces the view's items but not the open folder: the watch and the folder tree keep it.
// A query view shows only images whose files are on disk: a row outlives its file (so that a
// file moved back finds its rating) until the user deletes orphaned files, and is counted as
// left out instead (MissingLeftOut).
#pragma once
#include "vdCategorySearch.h"
#include "vdCoreKinds.h"
#include "vdError.h"

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

class QString;
class TImageItem;
class TVireldo;

class TQueryViews {
public:
    explicit TQueryViews(TVireldo& Core) : core_(Core) {}
    TQueryViews(const TQueryViews&) = delete;
    TQueryViews& operator=(const TQueryViews&) = delete;

    // Fills the view from a query whose rows are (FolderID, ImageID): Clear empties the view first,
    // Finish ends the busy state, sorts, reselects and raises OnScanFinished; a run of calls may
    // share one view (Clear on the first, Finish on the last; images already shown are skipped).
    // The text must be one read-only statement with at least two columns; it is prepared before
    // the view is touched, so a statement that does not compile changes nothing. A failure
    // carries SQLite's message as its cause; one after the view was emptied still ends the busy
    // state with the rows read so far. Refused with an empty error (nothing done, nothing to show)
    // while a load step is running, or, without Clear, while the workers are.
    [[nodiscard]] TStatus ShowQueryResults(const TCatalogueQuery& Query, bool Clear, bool Finish);
    [[nodiscard]] TStatus ShowQueryResults(const QString& SQL, bool Clear, bool Finish);
    // ShowQueryResults for a list of images by ImageID (ImageIDs that have no row are passed over).
    [[nodiscard]] TStatus ShowImages(const std::vector<int>& ImageIDs, bool Clear, bool Finish);
    // Catalogued images the query view shown last left out because their files are missing
    // (counted from its Clear to its Finish); 0 for none.
    int MissingLeftOut() const { return int(missing_.size()); }
    // Of those, the ones whose folder is gone too: "Delete Orphaned Files" looks only into folders
    // that exist, so only "Delete Orphaned Folders" removes their rows.
    int MissingFoldersLeftOut() const { return int(missingFolders_.size()); }
    // The category search of Include / Exclude (TagIDs), the two node sets, a file-name condition
    // and the scope. Busy: the wait message went to OnError and SQL is empty; NoFolder: the
    // scope is the current folder and there is none. A change of scope empties CurrentFolder and
    // raises OnInfoChanged(TInfoKind::SearchScope).
    TTagFilterResult BuildTagFilterQuery(const std::vector<int>& Include, const std::vector<int>& Exclude,
                                         TFilterSet IncludeSet, TFilterSet ExcludeSet,
                                         const TFilenameCondition& FilenameCond, bool AllFolders, TCatalogueQuery& SQL);

private:
    // The query view's work: Clear, then the images ReadIDs gives (read after the clearing), then Finish.
    TStatus ShowImageRows(const std::function<TResult<std::vector<int>>()>& ReadIDs, bool Clear, bool Finish);
    // Ends a filled view: idle, sorted, the remembered focus again, OnScanFinished, the watch.
    void FinishView();
    // Items whose files are on disk, in their order; the others are counted in MissingLeftOut.
    std::vector<std::unique_ptr<TImageItem>> OnlyOnDisk(std::vector<std::unique_ptr<TImageItem>> Items);

    TVireldo& core_;
    // The ImageIDs left out, so that a run of queries into one view counts each image once.
    std::unordered_set<int> missing_;
    // The part of missing_ whose folders are gone.
    std::unordered_set<int> missingFolders_;
};
