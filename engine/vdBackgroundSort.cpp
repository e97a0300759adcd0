/*
 * Sorts on a jthread. It first fills in missing creation times from the files when asked, then
 * checks whether all files share one folder, computes the order and the group runs, frees the
 * field copies and calls OnDone. The object and the thread share TState through a shared_ptr; Take
 * joins the thread before moving the result out.
 */
#include "vdBackgroundSort.h"

#include "FileQueries.h"

struct TBackgroundSort::TState {
    std::vector<TSortFields> Fields;
    TResult Result;
};

TBackgroundSort::TBackgroundSort(std::vector<TSortFields> Fields, int Mode, bool Descending, bool ReadCreated,
                                 std::function<void()> OnDone, bool KeepTies)
    : state_(std::make_shared<TState>())
{
    state_->Fields = std::move(Fields);
    thread_ = std::jthread([state = state_, Mode, Descending, ReadCreated, KeepTies,
                            done = std::move(OnDone)](std::stop_token stop) {
        TResult& result = state->Result;
        // The stop token is checked for each file. A file whose query fails keeps 0 and adds no
        // entry to Created.
        if (ReadCreated) {
            for (size_t i = 0; i < state->Fields.size() && !stop.stop_requested(); ++i) {
                TSortFields& f = state->Fields[i];
                if (f.Created != 0)
                    continue;
                int64_t size = 0;
                TDateTime created = 0, modified = 0;
                if (GetFileSizeAndTimes(f.FileName, size, created, modified)) {
                    f.Created = created;
                    result.Created.emplace_back(int(i), created);
                }
            }
        }
        if (stop.stop_requested())
            return;
        if (!state->Fields.empty()) {
            const QString& first = state->Fields.front().FileName;
            // The folder is the first file's path up to and including its last '/'. For "/a/b.jpg"
            // it is "/a/", length 3. "/a/c/d.jpg" starts with it, but its last '/' ends at 5, so
            // the view counts as mixed.
            const qsizetype folderLength = first.lastIndexOf(u'/') + 1;
            const QStringView folder = QStringView(first).left(folderLength);
            for (const TSortFields& f : state->Fields)
                if (!f.FileName.startsWith(folder) || f.FileName.lastIndexOf(u'/') + 1 != folderLength) {
                    result.MixedFolders = true;
                    break;
                }
        }
        result.Order = KeepTies ? SortOrderKeepingTies(state->Fields, Mode, Descending)
                                : SortOrder(state->Fields, Mode, Descending);
        if (stop.stop_requested())
            return;
        std::vector<const TSortFields*> sorted;
        sorted.reserve(result.Order.size());
        for (const int i : result.Order)
            sorted.push_back(&state->Fields[size_t(i)]);
        // Runs are found through pointers into Fields, so this must come before the fields are
        // freed below.
        result.Runs = FindSortRuns(sorted, Mode);
        // The copies go here, not on the GUI thread.
        std::vector<TSortFields>().swap(state->Fields);
        if (!stop.stop_requested() && done)
            done();
    });
}

TBackgroundSort::~TBackgroundSort()
{
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}

// Take joins first, so an early call waits for the thread. The result is moved out, which leaves
// it empty for any later call.
TBackgroundSort::TResult TBackgroundSort::Take()
{
    if (thread_.joinable())
        thread_.join();
    return std::move(state_->Result);
}
