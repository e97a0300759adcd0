#include "TDirectoryWatch.h"
#include "FileNameCodec.h"

#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

// Names, sizes, times and attributes of the folder's entries; the folder itself going away.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// How long a move out of the folder waits for its partner before it counts as a removal. The
// kernel queues both halves of a rename together, so this only covers a read that split them.
constexpr int kPairWaitMs = 30;

// A writer map that grows past this forgets the names whose writers have closed.
constexpr size_t kMaxWriters = 4096;

QString ErrnoText(int Error) { return QString::fromLocal8Bit(std::strerror(Error)); }

struct TFileStamp {
    bool Exists = false;
    int64_t Size = 0;
    int64_t MTimeNs = 0;
    friend bool operator==(const TFileStamp&, const TFileStamp&) = default;
};

TFileStamp StampOf(const QByteArray& Path)
{
    struct stat St {};
    if (::stat(Path.constData(), &St) != 0)
        return {};
    return {true, int64_t(St.st_size), int64_t(St.st_mtim.tv_sec) * 1000000000 + St.st_mtim.tv_nsec};
}

bool CanOpenForReading(const QByteArray& Path)
{
    const int Fd = ::open(Path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (Fd < 0)
        return false;
    ::close(Fd);
    return true;
}

// A new inotify descriptor for watching Directory, or the error, whose message also goes to
// LastError (cleared on success).
TResult<int> OpenInotify(const QString& Directory, QString& LastError)
{
    LastError.clear();
    if (Directory.isEmpty()) {
        LastError = QStringLiteral("No folder to watch");
        return TError{LastError, {}, {}};
    }
    const int Fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (Fd < 0) {
        const QString why = ErrnoText(errno);
        LastError = QStringLiteral("Cannot watch folders: %1").arg(why);
        return TError{LastError, why, {}};
    }
    return Fd;
}

} // namespace

TDirectoryWatch::TDirectoryWatch()
    : deliverTimer_(std::make_unique<QTimer>()), pairTimer_(std::make_unique<QTimer>()),
      pathTimer_(std::make_unique<QTimer>())
{
    // Named for a stall report.
    deliverTimer_->setObjectName(QStringLiteral("DirectoryWatchDeliver"));
    pairTimer_->setObjectName(QStringLiteral("DirectoryWatchPairs"));
    pathTimer_->setObjectName(QStringLiteral("DirectoryWatchPath"));
    pathTimer_->setInterval(PathCheckMs);
    QObject::connect(pathTimer_.get(), &QTimer::timeout, pathTimer_.get(), [this] { CheckPath(); });
    deliverTimer_->setSingleShot(true);
    deliverTimer_->setInterval(0);
    QObject::connect(deliverTimer_.get(), &QTimer::timeout, deliverTimer_.get(), [this] { Deliver(); });
    pairTimer_->setSingleShot(true);
    pairTimer_->setInterval(kPairWaitMs);
    QObject::connect(pairTimer_.get(), &QTimer::timeout, pairTimer_.get(), [this] {
        // Read first: the partner may be waiting in the kernel's queue.
        ReadEvents();
        FlushUnpairedMove();
        Deliver();
    });
}

// A start on its own thread: the descriptor stays here until the GUI thread takes it; whoever lets
// go of the start last closes what was not taken.
struct TDirectoryWatch::TStart {
    std::mutex Mutex;
    int Fd = -1;
    QByteArray Path;
    bool Abandoned = false;
    int Result = 0; // the system's call's result
    int Error = 0;  // its errno
    std::atomic<bool> Done{false};
    ~TStart()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
};

TDirectoryWatch::~TDirectoryWatch()
{
    Stop();
    // A start given up still ends its system call; nothing it holds refers to the watch.
    for (auto& [start, thread] : starters_)
        thread.join();
}

void TDirectoryWatch::SetDirectory(const QString& Folder)
{
    if (Folder == directory_)
        return;
    Stop();
    directory_ = Folder;
}

TStatus TDirectoryWatch::Start(const QString& Folder)
{
    SetDirectory(Folder);
    return Start();
}

TStatus TDirectoryWatch::Start()
{
    Stop();
    TResult<int> opened = OpenInotify(directory_, lastError_);
    if (!opened)
        return opened.Error();
    const int Fd = opened.Value();
    if (::inotify_add_watch(Fd, EncodeFileName(directory_).constData(), kWatchMask) < 0) {
        const QString why = ErrnoText(errno);
        lastError_ = QStringLiteral("Cannot watch the folder %1: %2").arg(directory_, why);
        ::close(Fd);
        return TError{lastError_, why, {}};
    }
    Watch(Fd);
    return {};
}

TStatus TDirectoryWatch::StartInBackground(TStarted Started)
{
    Stop();
    TResult<int> opened = OpenInotify(directory_, lastError_);
    if (!opened)
        return opened.Error();
    const int Fd = opened.Value();
    // Threads of earlier starts that have ended are joined now (at once).
    for (size_t i = starters_.size(); i-- > 0;)
        if (starters_[i].first->Done) {
            starters_[i].second.join();
            starters_.erase(starters_.begin() + std::ptrdiff_t(i));
        }
    auto start = std::make_shared<TStart>();
    start->Fd = Fd;
    start->Path = EncodeFileName(directory_);
    start_ = start;
    started_ = std::move(Started);
    QObject* context = deliverTimer_.get();
    std::thread thread([this, start, context] {
        // The descriptor is the start's until the GUI thread takes it, so Stop never closes it
        // under this call.
        const int result = ::inotify_add_watch(start->Fd, start->Path.constData(), kWatchMask);
        const int error = errno;
        std::lock_guard lock(start->Mutex);
        start->Result = result;
        start->Error = error;
        // Told while the lock is held: the watch gives a start up (and may go) only under it.
        if (!start->Abandoned)
            QMetaObject::invokeMethod(context, [this, start] { FinishStart(start); }, Qt::QueuedConnection);
        start->Done = true;
    });
    starters_.emplace_back(start, std::move(thread));
    return {};
}

void TDirectoryWatch::FinishStart(const std::shared_ptr<TStart>& Start)
{
    if (Start != start_)
        return;
    start_.reset();
    TStarted started = std::move(started_);
    started_ = nullptr;
    int Fd = -1;
    {
        std::lock_guard lock(Start->Mutex);
        Fd = std::exchange(Start->Fd, -1);
    }
    if (Start->Result < 0) {
        const QString why = ErrnoText(Start->Error);
        lastError_ = QStringLiteral("Cannot watch the folder %1: %2").arg(directory_, why);
        ::close(Fd);
        if (started)
            started(TError{lastError_, why, {}});
        return;
    }
    Watch(Fd);
    if (started)
        started({});
}

void TDirectoryWatch::Watch(int Fd)
{
    fd_ = Fd;
    // What the path leads to now is the folder watched from here on; a path that leads nowhere
    // already lost it between the system's call and this one.
    struct stat St {};
    if (::stat(EncodeFileName(directory_).constData(), &St) != 0 || !S_ISDIR(St.st_mode)) {
        folderDev_ = 0;
        folderIno_ = 0;
    } else {
        folderDev_ = uint64_t(St.st_dev);
        folderIno_ = uint64_t(St.st_ino);
    }
    pathTimer_->start();
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
        ReadEvents();
        Deliver();
    });
}

void TDirectoryWatch::AbandonStart()
{
    if (!start_)
        return;
    {
        std::lock_guard lock(start_->Mutex);
        start_->Abandoned = true;
    }
    start_.reset();
    started_ = nullptr;
}

void TDirectoryWatch::Stop()
{
    ++generation_;
    AbandonStart();
    if (notifier_) {
        // Stop may run inside the notifier's own signal (a handler, a failed read): let the event
        // loop free it.
        notifier_->setEnabled(false);
        QObject::disconnect(notifier_.get(), nullptr, nullptr, nullptr);
        notifier_.release()->deleteLater();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    deliverTimer_->stop();
    pairTimer_->stop();
    pathTimer_->stop();
    queue_.clear();
    hasUnpaired_ = false;
    unpairedName_.clear();
    writers_.clear();
}

void TDirectoryWatch::Fail(const QString& Message)
{
    Stop();
    lastError_ = Message;
}

void TDirectoryWatch::Gone(const QString& Message)
{
    Fail(Message);
    // Told from the event loop: the caller may be inside a delivery or a wait for a file. A later
    // Stop or start (a new generation) makes the notice moot.
    const uint64_t Generation = generation_;
    QTimer::singleShot(0, deliverTimer_.get(), [this, Generation] {
        if (Generation == generation_ && OnGone)
            OnGone();
    });
}

void TDirectoryWatch::CheckPath()
{
    if (fd_ < 0)
        return;
    struct stat St {};
    if (::stat(EncodeFileName(directory_).constData(), &St) != 0) {
        // Only a path that leads nowhere counts; a folder that cannot be read for a moment is kept.
        if (errno == ENOENT || errno == ENOTDIR)
            Gone(QStringLiteral("The watched folder %1 is gone").arg(directory_));
        return;
    }
    if (!S_ISDIR(St.st_mode) || uint64_t(St.st_dev) != folderDev_ || uint64_t(St.st_ino) != folderIno_)
        Gone(QStringLiteral("The watched folder %1 was replaced").arg(directory_));
}

void TDirectoryWatch::ReadEvents()
{
    // Aligned for struct inotify_event; room for many events per read.
    alignas(struct inotify_event) char Buffer[16 * 1024];
    while (fd_ >= 0) {
        const ssize_t Got = ::read(fd_, Buffer, sizeof Buffer);
        if (Got < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                Fail(QStringLiteral("Reading folder changes failed: %1").arg(ErrnoText(errno)));
            return;
        }
        if (Got == 0)
            return;
        for (ssize_t Pos = 0; Pos + ssize_t(sizeof(struct inotify_event)) <= Got && fd_ >= 0;) {
            const auto* Event = reinterpret_cast<const struct inotify_event*>(Buffer + Pos);
            Pos += ssize_t(sizeof(struct inotify_event)) + Event->len;
            if (Pos > Got)
                break;
            // The name is padded with NULs up to len.
            const QByteArray Name =
                Event->len ? QByteArray(Event->name, int(::strnlen(Event->name, Event->len))) : QByteArray();
            TakeEvent(Event->mask, Event->cookie, Name);
        }
    }
}

void TDirectoryWatch::TakeEvent(uint32_t Mask, uint32_t Cookie, const QByteArray& Name)
{
    if (Mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
        // Later names would be relative to a folder that is no longer where the caller thinks.
        Gone(QStringLiteral("The watched folder %1 was removed or moved").arg(directory_));
        return;
    }
    if (Mask & IN_Q_OVERFLOW) {
        // Notices were lost; the ones that follow are still right.
        lastError_ = QStringLiteral("Too many changes at once in %1; some were not reported").arg(directory_);
        // A lost close would leave its file "being written" for good; stamps judge from here on.
        writers_.clear();
        return;
    }
    if (Name.isEmpty())
        return;

    // A pending move out of the folder: its partner comes next or never.
    if (hasUnpaired_) {
        if ((Mask & IN_MOVED_TO) && Cookie == unpairedCookie_) {
            hasUnpaired_ = false;
            pairTimer_->stop();
            queue_.push_back({caRenamedOld, DecodeFileName(unpairedName_)});
            queue_.push_back({caRenamedNew, DecodeFileName(Name)});
            unpairedName_.clear();
            return;
        }
        FlushUnpairedMove();
    }

    const QString FileName = DecodeFileName(Name);
    if (Mask & IN_CREATE) {
        if (!(Mask & IN_ISDIR))
            NoteWrite(Name, TWriteState::Writing);
        queue_.push_back({caAdded, FileName});
    } else if (Mask & IN_DELETE) {
        writers_.erase(Name.toStdString());
        queue_.push_back({caRemoved, FileName});
    } else if (Mask & IN_MOVED_FROM) {
        writers_.erase(Name.toStdString());
        hasUnpaired_ = true;
        unpairedCookie_ = Cookie;
        unpairedName_ = Name;
        pairTimer_->start();
    } else if (Mask & IN_MOVED_TO) {
        // Moved in from elsewhere: complete already.
        NoteWrite(Name, TWriteState::Closed);
        queue_.push_back({caAdded, FileName});
    } else if (Mask & IN_MODIFY) {
        // Writes come in bursts; the close that ends them is what gets reported.
        NoteWrite(Name, TWriteState::Writing);
    } else if (Mask & IN_CLOSE_WRITE) {
        NoteWrite(Name, TWriteState::Closed);
        queue_.push_back({caModified, FileName});
    } else if (Mask & IN_ATTRIB) {
        queue_.push_back({caModified, FileName});
    }
}

void TDirectoryWatch::FlushUnpairedMove()
{
    if (!hasUnpaired_)
        return;
    hasUnpaired_ = false;
    pairTimer_->stop();
    queue_.push_back({caRemoved, DecodeFileName(unpairedName_)});
    unpairedName_.clear();
}

void TDirectoryWatch::NoteWrite(const QByteArray& Name, TWriteState State)
{
    if (writers_.size() >= kMaxWriters) {
        std::erase_if(writers_, [](const auto& Entry) { return Entry.second == TWriteState::Closed; });
        if (writers_.size() >= kMaxWriters)
            writers_.clear();
    }
    writers_[Name.toStdString()] = State;
}

void TDirectoryWatch::ScheduleDelivery()
{
    if (!queue_.empty() && !delivering_)
        deliverTimer_->start();
}

void TDirectoryWatch::Deliver()
{
    // A handler that spins the event loop must not start a second delivery: the running one
    // picks up what the nested read queued, in order.
    if (delivering_)
        return;
    delivering_ = true;
    const uint64_t Generation = generation_;
    // A burst of notices is delivered over several turns of the event loop, so the window stays
    // responsive; the rest follows on the next turn, in order.
    const auto Start = std::chrono::steady_clock::now();
    while (!queue_.empty() && Generation == generation_ &&
           std::chrono::steady_clock::now() - Start < std::chrono::milliseconds(10)) {
        TNotice Notice = std::move(queue_.front());
        queue_.pop_front();
        if (OnNotify)
            OnNotify(Notice.Action, Notice.FileName);
    }
    delivering_ = false;
    // A handler that stopped and restarted the watch may have let new notices in meanwhile.
    ScheduleDelivery();
}

bool TDirectoryWatch::WaitForFileReady(const QString& FileName, std::chrono::milliseconds Timeout)
{
    using Clock = std::chrono::steady_clock;
    const bool Relative = !FileName.startsWith(QLatin1Char('/'));
    QString FullPath = FileName;
    if (Relative && !directory_.isEmpty())
        FullPath = directory_ + (directory_.endsWith(QLatin1Char('/')) ? "" : "/") + FileName;
    const QByteArray Path = EncodeFileName(FullPath);

    // The writer map is keyed by the name inside the watched folder; it knows only those.
    QByteArray NameInFolder;
    if (Relative && !FileName.contains(QLatin1Char('/'))) {
        NameInFolder = EncodeFileName(FileName);
    } else {
        QString Folder = directory_;
        if (!Folder.endsWith(QLatin1Char('/')))
            Folder += QLatin1Char('/');
        if (!directory_.isEmpty() && FullPath.startsWith(Folder) &&
            !FullPath.mid(Folder.size()).contains(QLatin1Char('/')))
            NameInFolder = EncodeFileName(FullPath.mid(Folder.size()));
    }

    const auto Deadline = Clock::now() + Timeout;
    TFileStamp Last = StampOf(Path);
    for (;;) {
        // A writer the watch saw open and not yet closed: only its close makes the file ready.
        // Stable stamps alone would take a writer that merely paused (or was not scheduled
        // for a poll's length) for a finished one.
        bool KnownWriting = false;
        if (Active() && !NameInFolder.isEmpty()) {
            ReadEvents();
            const auto It = writers_.find(NameInFolder.toStdString());
            if (It != writers_.end() && It->second == TWriteState::Closed && CanOpenForReading(Path)) {
                ScheduleDelivery();
                return true;
            }
            KnownWriting = It != writers_.end() && It->second == TWriteState::Writing;
        }
        if (Clock::now() >= Deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const TFileStamp Now = StampOf(Path);
        if (!KnownWriting && Now.Exists && Now == Last && CanOpenForReading(Path)) {
            if (Active())
                ReadEvents();
            ScheduleDelivery();
            return true;
        }
        Last = Now;
    }
    ScheduleDelivery();
    return false;
}
