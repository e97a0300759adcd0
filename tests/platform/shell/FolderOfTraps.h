// Fixtures that tell whether a file list opened a file to show it: a folder holding a FIFO with no
// writer (whose open never returns alone) and a file whose name says nothing of its kind (which a
// type guess by content reads), with every open of an entry noted by inotify; and a check run in
// a child process that is stopped after a cap, for lists of /proc, where a read of /proc/kmsg
// never returns and no watchdog can end it.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

class TFolderOfTraps {
public:
    // Made in Parent (a temp folder). After Watchdog the FIFO's other end is opened, again and
    // again, so that a list stuck opening or reading it returns and the test can fail.
    explicit TFolderOfTraps(const QString& Parent, std::chrono::seconds Watchdog = std::chrono::seconds(60))
        : path_(Parent + QStringLiteral("/traps"))
    {
        if (!QDir().mkpath(path_))
            ADD_FAILURE() << "cannot make " << path_.toStdString();
        fifo_ = QFile::encodeName(path_ + QStringLiteral("/pipe"));
        if (mkfifo(fifo_.constData(), 0644) != 0)
            ADD_FAILURE() << "mkfifo: " << strerror(errno);
        QFile Notes(path_ + QStringLiteral("/notes"));
        if (!Notes.open(QIODevice::WriteOnly) || Notes.write("plain words, no kind in the name\n") <= 0)
            ADD_FAILURE() << "cannot write notes";
        inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (inotify_ < 0 || inotify_add_watch(inotify_, QFile::encodeName(path_).constData(), IN_OPEN) < 0)
            ADD_FAILURE() << "inotify: " << strerror(errno);
        watchdog_ = std::jthread([this, Watchdog](std::stop_token Stop) {
            const auto Deadline = std::chrono::steady_clock::now() + Watchdog;
            while (!Stop.stop_requested()) {
                if (std::chrono::steady_clock::now() >= Deadline) {
                    // Succeeds only while a reader waits on the other end: it wakes it with an
                    // end of file.
                    const int Fd = open(fifo_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (Fd >= 0) {
                        fired_ = true;
                        close(Fd);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    ~TFolderOfTraps()
    {
        watchdog_.request_stop();
        watchdog_.join();
        if (inotify_ >= 0)
            close(inotify_);
    }
    TFolderOfTraps(const TFolderOfTraps&) = delete;
    TFolderOfTraps& operator=(const TFolderOfTraps&) = delete;

    const QString& Path() const { return path_; }

    // The entries (not folders) opened since the last call.
    QStringList Opened()
    {
        QStringList Names;
        alignas(inotify_event) char Buf[4096];
        for (;;) {
            const ssize_t N = read(inotify_, Buf, sizeof Buf);
            if (N <= 0)
                break;
            for (ssize_t At = 0; At < N;) {
                const auto* E = reinterpret_cast<const inotify_event*>(Buf + At);
                if (E->len > 0 && !(E->mask & IN_ISDIR))
                    Names << QString::fromUtf8(E->name);
                At += ssize_t(sizeof(inotify_event) + E->len);
            }
        }
        return Names;
    }
    // The watchdog had to wake a reader of the FIFO.
    bool WatchdogFired() const { return fired_; }

private:
    QString path_;
    QByteArray fifo_;
    int inotify_ = -1;
    std::atomic<bool> fired_{false};
    std::jthread watchdog_;
};

// Set in the child a check of /proc runs in.
inline constexpr char kChildCheckVar[] = "VIRELDO_CHILD_CHECK";

inline bool InChildCheck() { return qEnvironmentVariableIsSet(kChildCheckVar); }

// Runs the test Name of this program in a child process (where InChildCheck holds) and expects it
// to pass within CapSeconds; a child still running then is killed and the check fails.
inline void ExpectChildPassesWithin(const char* Name, int CapSeconds)
{
    QProcess Child;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QString::fromLatin1(kChildCheckVar), QStringLiteral("1"));
    Child.setProcessEnvironment(Env);
    Child.setProcessChannelMode(QProcess::MergedChannels);
    QFile Self(QStringLiteral("/proc/self/exe"));
    Child.start(Self.symLinkTarget(), {QStringLiteral("--gtest_filter=") + QString::fromLatin1(Name)});
    ASSERT_TRUE(Child.waitForStarted(30000)) << Child.errorString().toStdString();
    const bool Ended = Child.waitForFinished(CapSeconds * 1000);
    if (!Ended) {
        Child.kill();
        Child.waitForFinished(30000);
    }
    const QByteArray Output = Child.readAll();
    EXPECT_TRUE(Ended) << Name << " still ran after " << CapSeconds << " s:\n" << Output.toStdString();
    if (Ended) {
        EXPECT_EQ(Child.exitStatus(), QProcess::NormalExit) << Output.toStdString();
        EXPECT_EQ(Child.exitCode(), 0) << Output.toStdString();
        EXPECT_TRUE(Output.contains("[  PASSED  ] 1 test")) << Output.toStdString();
    }
}
