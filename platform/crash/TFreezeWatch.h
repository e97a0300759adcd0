// Watches the GUI thread for freezes: a watchdog thread expects Ping() (from a GUI-thread timer)
// at least once per limit; when the pings stop for longer, it appends one report with the GUI
// thread's stack to "bugreport.txt". Pings that start again re-arm it. One watch at a time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <atomic>
#include <pthread.h>
#include <string>
#include <thread>

class TFreezeWatch {
public:
    // Watches the calling thread; reports go to Folder + "/bugreport.txt".
    TFreezeWatch(const std::string& Folder, std::chrono::milliseconds Limit = std::chrono::seconds(30));
    // Stops and joins the watchdog thread.
    ~TFreezeWatch();
    TFreezeWatch(const TFreezeWatch&) = delete;
    TFreezeWatch& operator=(const TFreezeWatch&) = delete;

    // The watched thread is alive. Cheap; call it from a timer on that thread.
    void Ping();
    // Reports written so far.
    int ReportCount() const { return FReports.load(); }

private:
    void Run(std::stop_token Stop);
    void WriteReport(std::chrono::milliseconds Silence);

    std::string FPath;
    std::chrono::milliseconds FLimit;
    pthread_t FWatched;
    std::atomic<long long> FLastPing;
    std::atomic<int> FReports{0};
    std::mutex FMutex;
    std::condition_variable_any FWake;
    std::jthread FThread;
};
