// TDirectoryWatch: reports files that appear, disappear, change or are renamed in ONE folder
// (not its subfolders), through inotify read on the GUI thread by a QSocketNotifier.
//
// Threads: create, use and destroy it on the GUI thread (it needs a QCoreApplication). OnNotify
// runs on that thread from the event loop, one notice at a time, in the order the kernel gave them.
// StartInBackground adds the watch on a thread of its own (the system's call walks the folder's
// cached entries, tens of milliseconds in a folder of 100,000 files) and tells the GUI thread.
// Notices read before Stop() are dropped by it: nothing is delivered after Stop() returns,
// also when the handler itself calls Stop(). Do not destroy the watch from inside OnNotify.
#pragma once
#include "vdError.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class QSocketNotifier;
class QTimer;

// What happened to a name in the watched folder (the codes are stored nowhere but compared by
// the core, so they keep their values).
enum TDirChangeAction : int {
    caAdded = 0,      // created, or moved into the folder
    caRemoved = 1,    // deleted, or moved out of the folder
    caModified = 2,   // written and closed, or its times or attributes changed
    caRenamedOld = 3, // renamed inside the folder: the old name (caRenamedNew follows at once)
    caRenamedNew = 4, // renamed inside the folder: the new name
};

class TDirectoryWatch {
public:
    // Action and the name relative to the watched folder (files and subfolders alike).
    using TNotifyHandler = std::function<void(TDirChangeAction Action, const QString& FileName)>;

    TDirectoryWatch();
    ~TDirectoryWatch();
    TDirectoryWatch(const TDirectoryWatch&) = delete;
    TDirectoryWatch& operator=(const TDirectoryWatch&) = delete;

    TNotifyHandler OnNotify;
    // The watched folder itself went: deleted, moved or renamed, its file system unmounted, or
    // its path no longer leads to it (a folder above it moved). Runs once, on the GUI thread from
    // the event loop, after the watch stopped (LastError says why); not after a later Stop or
    // start. The path is looked at every PathCheckMs besides the system's own notices.
    std::function<void()> OnGone;
    static constexpr int PathCheckMs = 1000;

    // The folder to watch. Setting another folder while active stops the watch.
    QString Directory() const { return directory_; }
    void SetDirectory(const QString& Folder);

    // Starts watching Directory (a running watch is restarted). Fails, with LastError set to the
    // message, the system's reason as the cause and the watch stopped, when the folder cannot be
    // watched (missing, not a folder, no inotify).
    [[nodiscard]] TStatus Start();
    // SetDirectory(Folder), then Start().
    [[nodiscard]] TStatus Start(const QString& Folder);
    // Starts watching Directory as Start does, with the system's call off the calling thread:
    // Started runs on the GUI thread from the event loop once the watch runs (Active() from then
    // on, and every change from the moment the system added the watch is reported) or failed (the
    // watch stopped, LastError set), unless Stop or another start came first (then it never runs).
    // A failure to begin (no folder, no inotify) is returned at once and Started does not run.
    using TStarted = std::function<void(const TStatus& Result)>;
    [[nodiscard]] TStatus StartInBackground(TStarted Started);
    // True from StartInBackground until Started runs or the start is given up.
    bool Starting() const { return start_ != nullptr; }
    // Stops watching and drops every notice not yet delivered. Safe when not active.
    void Stop();
    // True from a successful Start until Stop, or until the watched folder itself is deleted or
    // moved (then LastError says so and nothing more is reported).
    bool Active() const { return fd_ >= 0; }
    QString LastError() const { return lastError_; }

    // Waits until the file can be opened for reading and no writer is busy with it: either the
    // watch saw its last writer close it, or its size and modification time stay the same over
    // two polls 50 ms apart. FileName is absolute or relative to Directory. Blocks the calling
    // (GUI) thread, but only until the file is ready or Timeout has passed (at most 3 s by
    // default); returns False on time-out. Kernel notices that arrive meanwhile are kept and
    // delivered afterwards, in order.
    bool WaitForFileReady(const QString& FileName, std::chrono::milliseconds Timeout = std::chrono::milliseconds(3000));

private:
    struct TNotice {
        TDirChangeAction Action;
        QString FileName;
    };
    // What the watch knows of a writer of a name: still writing, or closed by its last writer.
    enum class TWriteState { Writing, Closed };

    void ReadEvents();
    void TakeEvent(uint32_t Mask, uint32_t Cookie, const QByteArray& Name);
    void FlushUnpairedMove();
    void ScheduleDelivery();
    void Deliver();
    void NoteWrite(const QByteArray& Name, TWriteState State);
    void Fail(const QString& Message);
    // The folder went: the watch stops and OnGone follows on a later turn.
    void Gone(const QString& Message);
    // The path still leads to the folder the watch was started on.
    void CheckPath();
    struct TStart;
    void FinishStart(const std::shared_ptr<TStart>& Start);
    // Sets up the notifier on a descriptor that watches Directory.
    void Watch(int Fd);
    // A start under way is given up: its thread closes what it opened.
    void AbandonStart();

    QString directory_;
    QString lastError_;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    // Fires once after the event loop turns, to deliver notices read outside a delivery.
    std::unique_ptr<QTimer> deliverTimer_;
    // A move out of the folder has no partner; it becomes "removed" when none follows soon.
    std::unique_ptr<QTimer> pairTimer_;
    // Looks at the folder's path now and then (a move of a folder above it sends no notice).
    std::unique_ptr<QTimer> pathTimer_;
    // The device and inode of the watched folder when the watch started.
    uint64_t folderDev_ = 0;
    uint64_t folderIno_ = 0;
    std::deque<TNotice> queue_;
    bool hasUnpaired_ = false;
    uint32_t unpairedCookie_ = 0;
    QByteArray unpairedName_;
    std::unordered_map<std::string, TWriteState> writers_;
    bool delivering_ = false;
    // Bumped by Stop; a delivery loop that sees it change ends at once.
    uint64_t generation_ = 0;
    // The start under way on its own thread (null when none), and the threads of starts given up,
    // joined once done or with the watch.
    std::shared_ptr<TStart> start_;
    TStarted started_;
    std::vector<std::pair<std::shared_ptr<TStart>, std::thread>> starters_;
};
