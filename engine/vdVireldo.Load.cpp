// TVireldo: opening a folder as the view. Known items join at once; the rest is dealt to the
// thumbnail workers.
#include "vdVireldo.h"

#include "vdDatabase.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files of at least 128 bytes that are regular files (links followed) and not hidden, sorted
// without regard to case (then exactly, so the order is stable).
QStringList ListFolderFiles(const QString& Folder)
{
    QStringList names;
    const QByteArray path = QFile::encodeName(Folder);
    DIR* dir = opendir(path.constData());
    if (!dir)
        return names;
    const int fd = dirfd(dir);
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        struct stat st;
        if (fstatat(fd, e->d_name, &st, 0) != 0)
            continue;
        if (!S_ISREG(st.st_mode) || int64_t(st.st_size) < 128)
            continue;
        names << QFile::decodeName(e->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

} // namespace

void TVireldo::LoadFolder(const QString& PathRef)
{
    // A copy: the caller may pass CurrentFolder itself, which the load clears.
    const QString Path = PathRef;
    if (stepDepth_ > 0 || LoadState() == lsBusy) {
        pendingFolder_ = Path;
        hasPendingFolder_ = true;
        return;
    }
    RunLoadFolder(Path);
    RunPendingFolder();
}

void TVireldo::RunPendingFolder()
{
    while (hasPendingFolder_ && stepDepth_ == 0 && LoadState() != lsBusy) {
        const QString next = pendingFolder_;
        hasPendingFolder_ = false;
        pendingFolder_.clear();
        RunLoadFolder(next);
    }
}

void TVireldo::RunLoadFolder(QString Path)
{
    ++stepDepth_;
    try {
        StopWatching();
        RememberFocus();
        if (BusyWorkerCount() > 0) {
            SetLoadState(lsBusy);
            StopScan();
        }
        Clear();

        CurrentFolder = CatalogueFolder(Path);
        MixedFolders = false;
        const int folderID = Db ? Db->GetOrCreateFolderID(CurrentFolder) : 0;
        if (Db)
            Db->CurrentFolderID = folderID;
        SetLoadState(lsReading);

        const QStringList names = ListFolderFiles(CurrentFolder);
        SetLoadState(lsListing);
        ClearWorkerQueues();
        const int workers = WorkerCount();
        std::vector<bool> taken(size_t(names.size()), false);
        int deal = 0;
        auto queue = [&](std::unique_ptr<TImageItem> item) {
            if (workers == 0)
                return; // no workers (not initialised): the item is dropped
            TQueuedJob job;
            job.Item = item.get();
            job.Owned = std::move(item);
            workerQueues_[size_t(deal)].push_back(std::move(job));
            ++QueuedCount;
            deal = (deal + 1) % workers;
        };

        if (folderID != 0 && !names.isEmpty()) {
            const int mode = Db->GetFolderSortMode(folderID);
            if (mode != 0) {
                descending_ = mode < 0;
                SetSortMode(std::abs(mode), false, true);
            }
            QHash<QString, int> index;
            index.reserve(names.size());
            for (int i = 0; i < names.size(); ++i)
                index.insert(names[i], i);
            // One query for the whole folder; names match exactly.
            auto rows = Db->LoadFolderItems(folderID, CurrentFolder);
            for (auto& row : rows) {
                const int i = index.value(row->Name, -1);
                if (i < 0 || taken[size_t(i)])
                    continue;
                taken[size_t(i)] = true;
                row->NeedsThumb = true;
                if (row->Width > 0 && row->Height > 0 && row->Modified != 0) {
                    AddItemInternal(std::move(row), true);
                    if (visibleItems_.size() % 40 == 0 && OnListChanged)
                        OnListChanged();
                } else {
                    queue(std::move(row));
                }
            }
        }

        bool anyNew = false;
        for (qsizetype i = 0; i < names.size(); ++i)
            anyNew = anyNew || !taken[size_t(i)];
        if (anyNew) {
            SetLoadState(lsReading);
            deal = 0;
            for (qsizetype i = 0; i < names.size(); ++i) {
                if (taken[size_t(i)])
                    continue;
                auto item = std::make_unique<TImageItem>();
                item->ImageID = 0;
                item->FolderID = folderID;
                item->Name = names[i];
                item->FileName = CurrentFolder + names[i];
                queue(std::move(item));
            }
        }

        if (QueuedCount == 0) {
            SetLoadState(lsIdle);
        } else {
            PendingCount = QueuedCount;
            DealJobs(true);
            SetLoadState(lsScanning);
        }
        LoadCustomOrders();
        SetSortMode(sortMode_, false, true);
        if (LoadState() == lsIdle)
            OnAllThumbsDone();
        --stepDepth_;
    } catch (...) {
        --stepDepth_;
        // Never leave the view marked busy after a failure.
        if (LoadState() != lsScanning)
            SetLoadState(lsIdle);
        throw;
    }
}
