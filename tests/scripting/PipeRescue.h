// TPipeRescue: the other end of a named pipe for tests of code that must never open one for
// reading. Without it a regression would hang the test in open(); with it the test fails.
#pragma once
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

// Opens the write end of the pipe at Path whenever a reader waits in open() for one, so that a
// read that should never have opened the pipe returns (with nothing) instead of hanging the test.
// Counts how often it had to.
class TPipeRescue {
public:
    explicit TPipeRescue(const QString& Path) : path_(QFile::encodeName(Path).toStdString())
    {
        thread_ = std::thread([this] {
            while (!stop_) {
                const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    ::close(fd);
                    ++rescued_;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~TPipeRescue()
    {
        stop_ = true;
        thread_.join();
    }
    int Rescued() const { return rescued_; }

private:
    std::string path_;
    std::atomic<bool> stop_{false};
    std::atomic<int> rescued_{0};
    std::thread thread_;
};
