#include "vdFolderListing.h"
#include "FileNameCodec.h"
#include "FileOperations.h"
#include "ImageFiles.h"
#include "vdSortCompare.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>

bool IsListedFile(const QString& Name, bool RegularFile, int64_t Size)
{
    return !Name.isEmpty() && !Name.startsWith(u'.') && !Name.contains(u'/') && RegularFile && Size >= 128;
}

bool CodePointLess(QStringView A, QStringView B)
{
    const qsizetype m = std::min(A.size(), B.size());
    const char16_t* a = A.utf16();
    const char16_t* b = B.utf16();
    qsizetype i = 0;
    while (i < m && a[i] == b[i])
        ++i;
    if (i == m)
        return A.size() < B.size();
    // Surrogates (a character beyond the basic plane) come after U+E000..U+FFFF by code point.
    auto rank = [](char16_t u) { return u >= 0xE000 ? u - 0x800 : u >= 0xD800 ? u + 0x2000 : int(u); };
    return rank(a[i]) < rank(b[i]);
}

bool ListingKnowsSortKeys(int SortMode)
{
    switch (SortMode) {
    case smFilename:
    case smFilenameNoNum:
    case smFilePath:
    case smFilesize:
    case smFileExt:
    case smDateCreated:
    case smDateModified:
        return true;
    default:
        return false;
    }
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

int TFolderFiles::Find(const QString& Name) const
{
    const auto at = std::lower_bound(ByCodePoint.begin(), ByCodePoint.end(), Name,
                                     [this](int I, const QString& N) { return CodePointLess(Names.at(I), N); });
    if (at != ByCodePoint.end() && Names.at(*at) == Name)
        return *at;
    return added_.value(Name, -1);
}

int TFolderFiles::FindInStep(const QString& Name, size_t& Cursor) const
{
    while (Cursor < ByCodePoint.size() && CodePointLess(Names.at(ByCodePoint[Cursor]), Name))
        ++Cursor;
    if (Cursor < ByCodePoint.size() && Names.at(ByCodePoint[Cursor]) == Name)
        return ByCodePoint[Cursor++];
    return Find(Name);
}

bool TFolderFiles::Add(const QString& Name)
{
    if (Find(Name) >= 0)
        return false;
    added_.insert(Name, int(Names.size()));
    Names.push_back(Name);
    return true;
}

namespace {

// Names are handed to the threads that read their status in chunks of this many.
constexpr size_t kChunk = 512;
// One more thread reads status for every this many names read, up to kStatThreads in all.
constexpr size_t kNamesPerThread = 4096;
// At most this many threads read the status of the rest (stat is mostly kernel time that
// spreads well over cores; more threads gain little).
constexpr unsigned kStatThreads = 4;

// Whether an entry of this type from the folder may be a listed file (a link or an unknown type
// must have its status read to tell).
bool MayBeFile(unsigned char Type) { return Type == DT_REG || Type == DT_LNK || Type == DT_UNKNOWN; }

// Seconds and nanoseconds since 1970 (UTC) as a TDateTime, truncated to whole milliseconds (as
// the files' dates are read everywhere else).
double ToDateTime(const statx_timestamp& T)
{
    constexpr double UnixEpochDays = 25569.0;
    constexpr double MsPerDay = 86400000.0;
    const int64_t ms = int64_t(T.tv_sec) * 1000 + int64_t(T.tv_nsec / 1000000);
    return UnixEpochDays + double(ms) / MsPerDay;
}

// Names and their stamps, in step.
struct TListed {
    QStringList Names;
    std::vector<TListedStamp> Stamps;
};

// Appends the entry Name of the folder Fd to Out when it is a listed file (its status read
// through links, with the size and dates a sort may need: the birth time where the file system
// keeps one, else the modification time).
void AddIfListed(int Fd, const std::string& Name, TListed& Out)
{
    struct statx sx;
    if (statx(Fd, Name.c_str(), AT_STATX_SYNC_AS_STAT, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &sx) != 0)
        return;
    QString name = DecodeFileName(Name.data(), qsizetype(Name.size()));
    if (!IsListedFile(name, S_ISREG(sx.stx_mode), int64_t(sx.stx_size)))
        return;
    TListedStamp stamp;
    stamp.Size = int64_t(sx.stx_size);
    stamp.Modified = (sx.stx_mask & STATX_MTIME) ? ToDateTime(sx.stx_mtime) : 0.0;
    stamp.Created = (sx.stx_mask & STATX_BTIME) ? ToDateTime(sx.stx_btime) : stamp.Modified;
    Out.Names << std::move(name);
    Out.Stamps.push_back(stamp);
}

// The listed names among Entries of the folder Fd.
TListed ListedAmong(int Fd, const std::vector<std::string>& Entries, const std::stop_token& Stop)
{
    TListed listed;
    listed.Names.reserve(qsizetype(Entries.size()));
    listed.Stamps.reserve(Entries.size());
    for (size_t i = 0; i < Entries.size(); ++i) {
        if ((i & 255) == 0 && Stop.stop_requested())
            break;
        AddIfListed(Fd, Entries[i], listed);
    }
    return listed;
}

// The chunks of names read so far and what their status made of them. The reading thread adds
// chunks; any thread takes the next one. A deque keeps every chunk where it is while more come.
struct TChunks {
    std::mutex Lock;
    std::condition_variable_any Ready;
    std::deque<std::vector<std::string>> Entries;
    std::deque<TListed> Listed;
    size_t Next = 0;
    bool Ended = false;

    void Add(std::vector<std::string> Names)
    {
        {
            std::lock_guard lock(Lock);
            Entries.push_back(std::move(Names));
            Listed.emplace_back();
        }
        Ready.notify_one();
    }

    void End()
    {
        {
            std::lock_guard lock(Lock);
            Ended = true;
        }
        Ready.notify_all();
    }

    // Takes chunks and reads their status until none is left and no more will come (or Stop).
    void Work(int Fd, std::stop_token Stop)
    {
        for (;;) {
            const std::vector<std::string>* entries = nullptr;
            TListed* listed = nullptr;
            {
                std::unique_lock lock(Lock);
                if (!Ready.wait(lock, Stop, [&] { return Next < Entries.size() || Ended; }))
                    return;
                if (Next >= Entries.size())
                    return;
                entries = &Entries[Next];
                listed = &Listed[Next];
                ++Next;
            }
            *listed = ListedAmong(Fd, *entries, Stop);
        }
    }
};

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
    // The sort mode the view's order is found for (0: none) and its direction.
    int SortMode = 0;
    bool Descending = false;
    // Set on the listing's thread once Files is final (before OnDone runs).
    std::atomic<bool> Finished{false};
    // A copy, move or file write of the program was stopped here and left its temporary file.
    bool SawLeftovers = false;
    QString Folder;

    void NoteHidden(const char* Name)
    {
        SawLeftovers = SawLeftovers || (std::strncmp(Name, ProgramTempPrefix, std::strlen(ProgramTempPrefix)) == 0 &&
                                        std::strncmp(Name, ReplaceStagePrefix, std::strlen(ReplaceStagePrefix)) != 0);
    }
    // Removes them (a write still running holds its file locked and keeps it); a replaced file
    // kept under a temporary name is left to the move journal.
    void SweepLeftovers()
    {
        if (SawLeftovers)
            RemoveLeftoverTempFiles(Folder);
    }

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
            if (e->d_name[0] == '.')
                NoteHidden(e->d_name);
            if (e->d_name[0] == '.' || !MayBeFile(e->d_type))
                continue;
            name = e->d_name;
            AddIfListed(fd, name, listed_);
        }
        return false;
    }

    // What Read found, until Finish takes it.
    TListed listed_;

    // Reads the rest of the folder. The names go out in chunks as they are read; the status of
    // each is read by whichever thread takes it (helpers start as the folder proves large), and
    // this thread takes what is left once it has read every name.
    void ReadRest(const std::stop_token& Stop)
    {
        if (!Dir)
            return;
        const int fd = dirfd(Dir);
        const size_t maxHelpers = std::clamp(std::thread::hardware_concurrency(), 1u, kStatThreads) - 1;
        TChunks chunks;
        std::vector<std::jthread> helpers;
        std::vector<std::string> batch;
        size_t read = 0;
        auto handOut = [&] {
            chunks.Add(std::move(batch));
            batch = {};
            if (helpers.size() < maxHelpers && read >= (helpers.size() + 1) * kNamesPerThread)
                helpers.emplace_back([&chunks, fd, Stop] { chunks.Work(fd, Stop); });
        };
        for (size_t n = 0;; ++n) {
            if ((n & 1023) == 0 && Stop.stop_requested())
                break;
            errno = 0;
            dirent* e = readdir(Dir);
            if (!e) {
                Failed = Failed || errno != 0;
                break;
            }
            if (e->d_name[0] == '.')
                NoteHidden(e->d_name);
            if (e->d_name[0] == '.' || !MayBeFile(e->d_type))
                continue;
            batch.emplace_back(e->d_name);
            if (++read % kChunk == 0)
                handOut();
        }
        if (!batch.empty())
            handOut();
        chunks.End();
        chunks.Work(fd, Stop);
        helpers.clear();
        if (Stop.stop_requested()) {
            Failed = true;
            return;
        }
        for (TListed& part : chunks.Listed) {
            listed_.Names << std::move(part.Names);
            listed_.Stamps.insert(listed_.Stamps.end(), part.Stamps.begin(), part.Stamps.end());
        }
    }

    void Finish()
    {
        if (Dir) {
            closedir(Dir);
            Dir = nullptr;
        }
        Files.Names = std::move(listed_.Names);
        std::vector<TListedStamp> stamps = std::move(listed_.Stamps);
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
        // Eight units are packed when all of them fit in a byte (names in Latin script mostly
        // do), else four: numbered names such as "img000123" share long prefixes.
        bool narrow = true;
        for (const QString& f : folded) {
            for (qsizetype j = common; narrow && j < std::min(common + 8, f.size()); ++j)
                narrow = f[j].unicode() <= 0xFF;
            if (!narrow)
                break;
        }
        const qsizetype packed = narrow ? 8 : 4;
        const int unitBits = narrow ? 8 : 16;
        struct TKey {
            uint64_t Pack;
            int Index;
        };
        std::vector<TKey> keys(static_cast<size_t>(n));
        for (qsizetype i = 0; i < n; ++i) {
            const QString& f = folded[size_t(i)];
            uint64_t pack = 0;
            for (qsizetype j = common; j < common + packed; ++j)
                pack = (pack << unitBits) | (j < f.size() ? f[j].unicode() : 0u);
            keys[size_t(i)] = TKey{pack, int(i)};
        }
        std::sort(keys.begin(), keys.end(), [&](const TKey& a, const TKey& b) {
            if (a.Pack != b.Pack)
                return a.Pack < b.Pack;
            const QString& fa = folded[size_t(a.Index)];
            const QString& fb = folded[size_t(b.Index)];
            if (fa != fb)
                return UnitsLess(fa, fb, common + packed);
            return Files.Names.at(a.Index) < Files.Names.at(b.Index);
        });
        QStringList sorted;
        sorted.reserve(n);
        Files.Stamps.resize(size_t(n));
        for (qsizetype i = 0; i < n; ++i) {
            const TKey& k = keys[size_t(i)];
            sorted << Files.Names.at(k.Index);
            Files.Stamps[size_t(i)] = stamps[size_t(k.Index)];
        }
        Files.Names = std::move(sorted);
        // Mostly the order above is that of the code points too, found so in one pass.
        Files.ByCodePoint.resize(size_t(n));
        for (qsizetype i = 0; i < n; ++i)
            Files.ByCodePoint[size_t(i)] = int(i);
        auto codePointLess = [this](int a, int b) { return CodePointLess(Files.Names.at(a), Files.Names.at(b)); };
        if (!std::is_sorted(Files.ByCodePoint.begin(), Files.ByCodePoint.end(), codePointLess))
            std::sort(Files.ByCodePoint.begin(), Files.ByCodePoint.end(), codePointLess);
        Files.CodePointRank.resize(size_t(n));
        for (qsizetype k = 0; k < n; ++k)
            Files.CodePointRank[size_t(Files.ByCodePoint[size_t(k)])] = int(k);
        Files.Complete = !Failed;
        FindViewOrder();
    }

    // The view's order in SortMode from what the listing read; ties keep the names' order, as
    // the end of the load's scan keeps them (TViewSort::KeepTiesOfListing).
    void FindViewOrder()
    {
        if (!ListingKnowsSortKeys(SortMode))
            return;
        Files.ViewOrdered = true;
        const qsizetype n = Files.Names.size();
        if (n < 2)
            return;
        // One folder: the folder mode orders by name too. The names are in an order without regard
        // to case already, which mostly is the view's: one pass tells.
        const bool byName = SortMode == smFilename || SortMode == smFilenameNoNum || SortMode == smFilePath;
        if (byName) {
            bool inOrder = true;
            for (qsizetype i = 1; inOrder && i < n; ++i) {
                const int c = CompareNamesForSort(Files.Names.at(i - 1), Files.Names.at(i));
                // Ties keep the listing's order, so descending wants no ties to be a plain reversal.
                inOrder = Descending ? c < 0 : c <= 0;
            }
            if (inOrder) {
                if (Descending) {
                    Files.ViewOrder.resize(size_t(n));
                    for (qsizetype i = 0; i < n; ++i)
                        Files.ViewOrder[size_t(i)] = int(n - 1 - i);
                }
                return;
            }
        }
        std::vector<TSortFields> fields(static_cast<size_t>(n));
        for (qsizetype i = 0; i < n; ++i) {
            TSortFields& f = fields[size_t(i)];
            const TListedStamp& stamp = Files.Stamps[size_t(i)];
            // Only the name modes read the texts.
            if (byName) {
                f.Name = Files.Names.at(i);
                f.FileName = f.Name;
            }
            f.Size = stamp.Size;
            f.Created = stamp.Created;
            f.Modified = stamp.Modified;
            if (SortMode == smFileExt)
                f.Format = ImageTypeFromExt(Files.Names.at(i));
        }
        Files.ViewOrder = SortOrderKeepingTies(fields, SortMode, Descending);
    }
};

TFolderListing::TFolderListing(const QString& Folder, size_t Budget, std::function<void()> OnDone, int SortMode,
                               bool Descending)
    : state_(std::make_shared<TState>())
{
    state_->SortMode = SortMode;
    state_->Descending = Descending;
    state_->Folder = Folder;
    state_->Dir = opendir(EncodeFileName(Folder).constData());
    state_->Failed = state_->Dir == nullptr;
    if (state_->Read(std::max<size_t>(Budget, 1))) {
        state_->SweepLeftovers();
        state_->Finish();
        state_->Finished = true;
        doneAtOnce_ = true;
        return;
    }
    // The thread owns the state while it reads; Take waits for it through the join.
    thread_ = std::jthread([state = state_, done = std::move(OnDone)](std::stop_token stop) {
        state->ReadRest(stop);
        // A listing given up is not finished: its owner is waiting for the thread to end.
        if (stop.stop_requested())
            return;
        state->SweepLeftovers();
        state->Finish();
        state->Finished = true;
        if (done)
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
