#include "vdFolderListing.h"
#include "FileNameCodec.h"


#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <mutex>
#include <vector>
#include <sys/stat.h>

bool IsListedFile(const QString& Name, bool RegularFile, int64_t Size)
{
    return !Name.isEmpty() && !Name.startsWith(u'.') && !Name.contains(u'/') && RegularFile && Size >= 128;
}

bool IsListedPath(const QString& Folder, const QString& Name)
{
    QString path = Folder;
    if (!path.isEmpty() && !path.endsWith(u'/'))
        path += u'/';
    struct stat st;
    if (::stat(EncodeFileName(path + Name).constData(), &st) != 0)
        return false;
    return IsListedFile(Name, S_ISREG(st.st_mode), int64_t(st.st_size));
}

struct TFolderListing::TState {
    DIR* Dir = nullptr;
    TFolderFiles Files;
    bool Failed = false;

    ~TState()
    {
        if (Dir)
            closedir(Dir);
    }

    // Reads up to Budget entries (0: all); True when the folder's end was reached (or reading
    // failed, which ends it too).
    bool Read(size_t Budget, const std::stop_token* Stop)
    {
        if (!Dir)
            return true;
        const int fd = dirfd(Dir);
        for (size_t n = 0; Budget == 0 || n < Budget; ++n) {
            if (Stop && Stop->stop_requested()) {
                Failed = true;
                return true;
            }
            errno = 0;
            dirent* e = readdir(Dir);
            if (!e) {
                Failed = Failed || errno != 0;
                return true;
            }
            if (e->d_name[0] == '.')
                continue;
            struct stat st;
            if (fstatat(fd, e->d_name, &st, 0) != 0)
                continue;
            const QString name = DecodeFileName(e->d_name);
            if (IsListedFile(name, S_ISREG(st.st_mode), int64_t(st.st_size)))
                Files.Names << name;
        }
        return false;
    }

    void Finish()
    {
        if (Dir) {
            closedir(Dir);
            Dir = nullptr;
        }
        // Each name is folded once; comparing the folded texts exactly is much cheaper than a
        // comparison that folds as it goes.
        const qsizetype n = Files.Names.size();
        std::vector<QString> folded;
        folded.reserve(size_t(n));
        for (const QString& name : std::as_const(Files.Names))
            folded.push_back(name.toCaseFolded());
        std::vector<int> order(static_cast<size_t>(n));
        for (qsizetype i = 0; i < n; ++i)
            order[size_t(i)] = int(i);
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            const int c = folded[size_t(a)].compare(folded[size_t(b)]);
            return c != 0 ? c < 0 : Files.Names[a] < Files.Names[b];
        });
        QStringList sorted;
        sorted.reserve(n);
        for (const int i : order)
            sorted << Files.Names[i];
        Files.Names = std::move(sorted);
        Files.Index.reserve(Files.Names.size());
        for (int i = 0; i < Files.Names.size(); ++i)
            Files.Index.insert(Files.Names[i], i);
        Files.Complete = !Failed;
    }
};

TFolderListing::TFolderListing(const QString& Folder, size_t Budget, std::function<void()> OnDone)
    : state_(std::make_shared<TState>())
{
    state_->Dir = opendir(EncodeFileName(Folder).constData());
    state_->Failed = state_->Dir == nullptr;
    if (state_->Read(std::max<size_t>(Budget, 1), nullptr)) {
        state_->Finish();
        doneAtOnce_ = true;
        return;
    }
    // The thread owns the state while it reads; Take waits for it through the join.
    thread_ = std::jthread([state = state_, done = std::move(OnDone)](std::stop_token stop) {
        state->Read(0, &stop);
        state->Finish();
        if (!stop.stop_requested() && done)
            done();
    });
}

TFolderListing::~TFolderListing()
{
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}

TFolderFiles TFolderListing::Take()
{
    if (thread_.joinable())
        thread_.join();
    return std::move(state_->Files);
}
