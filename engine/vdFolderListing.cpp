#include "vdFolderListing.h"
#include "FileNameCodec.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <string>
#include <thread>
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

namespace {

// Entries whose status one thread reads; a longer rest is shared among several threads.
constexpr size_t kStatChunk = 4096;
// At most this many threads read the status of the rest (stat is mostly kernel time that
// spreads well over cores; more threads gain little).
constexpr unsigned kStatThreads = 4;

// Whether an entry of this type from the folder may be a listed file (a link or an unknown type
// must have its status read to tell).
bool MayBeFile(unsigned char Type) { return Type == DT_REG || Type == DT_LNK || Type == DT_UNKNOWN; }

// Appends the entry Name of the folder Fd to Names when it is a listed file (its status read
// through links).
void AddIfListed(int Fd, const std::string& Name, QStringList& Names)
{
    struct stat st;
    if (fstatat(Fd, Name.c_str(), &st, 0) != 0)
        return;
    QString name = DecodeFileName(Name.data(), qsizetype(Name.size()));
    if (IsListedFile(name, S_ISREG(st.st_mode), int64_t(st.st_size)))
        Names << std::move(name);
}

// The listed names among Entries[Begin, End) of the folder Fd.
QStringList ListedAmong(int Fd, const std::vector<std::string>& Entries, size_t Begin, size_t End,
                        const std::stop_token& Stop)
{
    QStringList names;
    names.reserve(qsizetype(End - Begin));
    for (size_t i = Begin; i < End; ++i) {
        if ((i & 255) == 0 && Stop.stop_requested())
            break;
        AddIfListed(Fd, Entries[i], names);
    }
    return names;
}

// a < b for UTF-16 texts, unit by unit (QString's own order), from position From on; both
// texts are equal before it.
bool UnitsLess(const QString& a, const QString& b, qsizetype From)
{
    return QStringView(a).sliced(std::min(From, a.size())).compare(QStringView(b).sliced(std::min(From, b.size()))) < 0;
}

} // namespace

struct TFolderListing::TState {
    DIR* Dir = nullptr;
    TFolderFiles Files;
    bool Failed = false;
    // Set on the listing's thread once Files is final (before OnDone runs).
    std::atomic<bool> Finished{false};

    ~TState()
    {
        if (Dir)
            closedir(Dir);
    }

    // Reads up to Budget entries with their status, on the calling thread; True when the
    // folder's end was reached (or reading failed, which ends it too).
    bool Read(size_t Budget)
    {
        if (!Dir)
            return true;
        const int fd = dirfd(Dir);
        std::string name;
        for (size_t n = 0; n < Budget; ++n) {
            errno = 0;
            dirent* e = readdir(Dir);
            if (!e) {
                Failed = Failed || errno != 0;
                return true;
            }
            if (e->d_name[0] == '.' || !MayBeFile(e->d_type))
                continue;
            name = e->d_name;
            AddIfListed(fd, name, Files.Names);
        }
        return false;
    }

    // Reads the rest of the folder: the names first, then their status on several threads.
    void ReadRest(const std::stop_token& Stop)
    {
        if (!Dir)
            return;
        std::vector<std::string> entries;
        for (size_t n = 0;; ++n) {
            if ((n & 1023) == 0 && Stop.stop_requested()) {
                Failed = true;
                return;
            }
            errno = 0;
            dirent* e = readdir(Dir);
            if (!e) {
                Failed = Failed || errno != 0;
                break;
            }
            if (e->d_name[0] == '.' || !MayBeFile(e->d_type))
                continue;
            entries.emplace_back(e->d_name);
        }
        const int fd = dirfd(Dir);
        const size_t count = entries.size();
        const size_t parts = std::clamp<size_t>(count / kStatChunk, 1,
                                                std::clamp(std::thread::hardware_concurrency(), 1u, kStatThreads));
        std::vector<QStringList> listed(parts);
        {
            std::vector<std::jthread> helpers;
            for (size_t p = 1; p < parts; ++p)
                helpers.emplace_back(
                    [&, p] { listed[p] = ListedAmong(fd, entries, count * p / parts, count * (p + 1) / parts, Stop); });
            listed[0] = ListedAmong(fd, entries, 0, count / parts, Stop);
        }
        if (Stop.stop_requested()) {
            Failed = true;
            return;
        }
        for (QStringList& part : listed)
            Files.Names << std::move(part);
    }

    void Finish()
    {
        if (Dir) {
            closedir(Dir);
            Dir = nullptr;
        }
        // Each name is folded once; comparing the folded texts exactly is much cheaper than a
        // comparison that folds as it goes. The first units after the prefix all names share are
        // packed into a number, which settles most comparisons without touching the texts.
        const qsizetype n = Files.Names.size();
        std::vector<QString> folded;
        folded.reserve(size_t(n));
        for (const QString& name : std::as_const(Files.Names))
            folded.push_back(name.toCaseFolded());
        qsizetype common = n > 0 ? folded[0].size() : 0;
        for (const QString& f : folded) {
            const qsizetype m = std::min(common, f.size());
            qsizetype i = 0;
            while (i < m && f[i] == folded[0][i])
                ++i;
            common = i;
        }
        struct TKey {
            uint64_t Pack;
            int Index;
        };
        std::vector<TKey> keys(static_cast<size_t>(n));
        for (qsizetype i = 0; i < n; ++i) {
            const QString& f = folded[size_t(i)];
            uint64_t pack = 0;
            for (qsizetype j = common; j < common + 4; ++j)
                pack = (pack << 16) | (j < f.size() ? f[j].unicode() : 0u);
            keys[size_t(i)] = TKey{pack, int(i)};
        }
        std::sort(keys.begin(), keys.end(), [&](const TKey& a, const TKey& b) {
            if (a.Pack != b.Pack)
                return a.Pack < b.Pack;
            const QString& fa = folded[size_t(a.Index)];
            const QString& fb = folded[size_t(b.Index)];
            if (fa != fb)
                return UnitsLess(fa, fb, common);
            return Files.Names.at(a.Index) < Files.Names.at(b.Index);
        });
        QStringList sorted;
        sorted.reserve(n);
        for (const TKey& k : keys)
            sorted << Files.Names.at(k.Index);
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
    if (state_->Read(std::max<size_t>(Budget, 1))) {
        state_->Finish();
        state_->Finished = true;
        doneAtOnce_ = true;
        return;
    }
    // The thread owns the state while it reads; Take waits for it through the join.
    thread_ = std::jthread([state = state_, done = std::move(OnDone)](std::stop_token stop) {
        state->ReadRest(stop);
        state->Finish();
        state->Finished = true;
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

bool TFolderListing::Done() const { return state_->Finished; }

TFolderFiles TFolderListing::Take()
{
    if (thread_.joinable())
        thread_.join();
    return std::move(state_->Files);
}
