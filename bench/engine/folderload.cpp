// Times the first load of a folder (every thumbnail decoded by the workers and stored), the
// second load (the complete item list from the catalogue) and one more right after it, with the
// real engine and databases.
// Also reports the longest single step of the GUI thread during each load, and the CPU time of
// the first load by thread.
#include "vdVireldo.h"
#include "vdThumbWorkers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

namespace {

// CPU time of the calling thread, in milliseconds.
qint64 ThreadCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// CPU time (user + system, in seconds) of every live thread of this process by thread id, and
// the process's own total (with threads that ended).
struct TCpuByThread {
    std::map<long, double> Threads;
    std::map<long, std::string> Names;
    // Context switches of each thread (voluntary plus forced).
    std::map<long, long> Switches;
    double Process = 0;
    long PageFaults = 0;
};

TCpuByThread ReadCpuByThread()
{
    TCpuByThread r;
    const double tick = double(sysconf(_SC_CLK_TCK));
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(tid + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // Fields after the command's closing parenthesis: state is the 3rd field, utime the 14th.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (f.size() > 12)
            r.Threads[tid.toLong()] = (f[11].toDouble() + f[12].toDouble()) / tick;
        // The name between the parentheses: the program's own threads name themselves.
        const qsizetype open = line.indexOf('(');
        if (open >= 0)
            r.Names[tid.toLong()] = line.mid(open + 1, line.lastIndexOf(')') - open - 1).toStdString();
        QFile status(tasks.filePath(tid + QStringLiteral("/status")));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray& row : status.readAll().split('\n'))
                if (row.contains("ctxt_switches:"))
                    r.Switches[tid.toLong()] += row.mid(row.indexOf(':') + 1).trimmed().toLong();
    }
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    r.Process = double(self.ru_utime.tv_sec + self.ru_stime.tv_sec) +
                double(self.ru_utime.tv_usec + self.ru_stime.tv_usec) / 1e6;
    r.PageFaults = self.ru_minflt + self.ru_majflt;
    return r;
}

// Prints the CPU each thread spent between Before and After by the threads' names, the largest
// first (the GUI thread marked), the process's total, and both a file.
void PrintCpuByThread(const TCpuByThread& Before, const TCpuByThread& After, size_t Files)
{
    std::vector<std::pair<double, long>> spent;
    for (const auto& [tid, cpu] : After.Threads) {
        const auto was = Before.Threads.find(tid);
        spent.emplace_back(cpu - (was == Before.Threads.end() ? 0.0 : was->second), tid);
    }
    std::sort(spent.rbegin(), spent.rend());
    // The thumbnail workers are also added up.
    int workers = 0;
    double workersCpu = 0;
    long workersSwitches = 0;
    std::string line;
    double threads = 0;
    for (const auto& [cpu, tid] : spent) {
        threads += cpu;
        const auto name = After.Names.find(tid);
        std::string label = tid == long(getpid()) ? "GUI" : name == After.Names.end() ? "?" : name->second;
        if (label.starts_with("thumbs ")) {
            ++workers;
            workersCpu += cpu;
            const auto was = Before.Switches.find(tid);
            const auto now = After.Switches.find(tid);
            if (now != After.Switches.end())
                workersSwitches += now->second - (was == Before.Switches.end() ? 0 : was->second);
        }
        if (cpu < 0.01)
            continue;
        char part[96];
        std::snprintf(part, sizeof part, " %s %.2f;", label.c_str(), cpu);
        line += part;
    }
    std::printf("  CPU %.2f seconds (threads still running %.2f:%s)\n", After.Process - Before.Process, threads,
                line.c_str());
    const double files = double(std::max<size_t>(Files, 1));
    std::printf("  CPU a file: %.1f us in all, %.1f us in the %d workers; a file %.2f page faults, %.2f context switches "
                "of the workers\n",
                (After.Process - Before.Process) / files * 1e6, workersCpu / files * 1e6, workers,
                double(After.PageFaults - Before.PageFaults) / files, double(workersSwitches) / files);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QString folder;
    QString dbDir;
    int workers = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--workers") && i + 1 < argc)
            workers = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--db") && i + 1 < argc)
            dbDir = QString::fromLocal8Bit(argv[++i]);
        else
            folder = QString::fromLocal8Bit(argv[i]);
    }
    if (folder.isEmpty()) {
        std::fprintf(stderr, "usage: folderload FOLDER [--workers N] [--db DIR]\n");
        return 2;
    }
    QTemporaryDir tmp;
    if (dbDir.isEmpty())
        dbDir = tmp.path();
    const QString dataDir = tmp.filePath("data") + "/";
    QDir().mkpath(dataDir);
    if (workers > 0) {
        QFile ini(dataDir + "Vireldo.ini");
        if (ini.open(QIODevice::WriteOnly))
            ini.write(QStringLiteral("[System]\nMaxScanThreads=%1\n").arg(workers).toUtf8());
    }

    TVireldo core;
    core.Files().SetDataFolder(dataDir);
    try {
        if (TStatus st = core.Init(tmp.path(), nullptr, QString(), dbDir); !st)
            qFatal("%s", qPrintable(st.Error().FullText()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "init failed: %s\n", e.what());
        return 1;
    }

    // Let the platform finish its lazy start-up before anything is timed.
    QCoreApplication::processEvents();

    // Runs the event loop until the load is over: the longest time the loop was kept from a 1 ms
    // heartbeat is the longest single step of the GUI thread (the load call counts as one), to
    // within that millisecond. A zero-interval beat would measure to the microsecond, but it keeps
    // the GUI thread spinning and takes a core from the workers.
    struct TSteps {
        qint64 LoadCall = 0, Longest = 0, LongestCpu = 0;
    };
    auto load = [&](QElapsedTimer& total) {
        TSteps s;
        total.start();
        qint64 lastCpu = ThreadCpuMs();
        core.LoadFolder(folder);
        s.LoadCall = total.elapsed();
        s.Longest = s.LoadCall;
        s.LongestCpu = ThreadCpuMs() - lastCpu;
        lastCpu = ThreadCpuMs();
        if (core.LoadState() == lsIdle && core.Workers().BusyWorkerCount() == 0)
            return s;
        QEventLoop loop;
        QTimer beat;
        QElapsedTimer gap;
        gap.start();
        QObject::connect(&beat, &QTimer::timeout, [&] {
            s.Longest = std::max(s.Longest, gap.restart());
            const qint64 cpu = ThreadCpuMs();
            s.LongestCpu = std::max(s.LongestCpu, cpu - lastCpu);
            lastCpu = cpu;
            if (core.LoadState() == lsIdle && core.Workers().BusyWorkerCount() == 0)
                loop.quit();
        });
        beat.setTimerType(Qt::PreciseTimer);
        beat.start(1);
        loop.exec();
        return s;
    };

    QElapsedTimer total;
    const TCpuByThread cpuBefore = ReadCpuByThread();
    const TSteps firstSteps = load(total);
    const TCpuByThread cpuAfter = ReadCpuByThread();
    const double first = double(total.nsecsElapsed()) / 1e9;
    std::printf("first load: %zu files, %.3f seconds\n", core.VisibleItems.size(), first);
    std::printf("  %d workers; GUI thread: load call %lld ms, longest step %lld ms wall, %lld ms CPU\n",
                core.Workers().WorkerCount(), firstSteps.LoadCall, firstSteps.Longest, firstSteps.LongestCpu);
    PrintCpuByThread(cpuBefore, cpuAfter, core.VisibleItems.size());
    // SQLite's own share of the peak memory (page caches, the logs' indexes, statements).
    std::printf("  SQLite heap peak %lld KB\n", static_cast<long long>(sqlite3_memory_highwater(0) / 1024));

    // What follows a load (the watch catching up with the folder) settles first, as it would
    // long before a person opens the folder again.
    {
        QEventLoop settle;
        QTimer::singleShot(1500, &settle, &QEventLoop::quit);
        settle.exec();
    }
    core.Clear();
    const TSteps secondSteps = load(total);
    const double second = double(total.nsecsElapsed()) / 1e9;
    std::printf("second load: %zu files, %.3f seconds to the full list (queued %d)\n", core.VisibleItems.size(),
                second, core.Workers().QueuedCount());
    std::printf("  GUI thread: load call %lld ms, longest step %lld ms wall, %lld ms CPU\n", secondSteps.LoadCall,
                secondSteps.Longest, secondSteps.LongestCpu);

    // Once more at once: the catch-up that follows the second load is given up by this one.
    core.Clear();
    const TSteps againSteps = load(total);
    const double again = double(total.nsecsElapsed()) / 1e9;
    std::printf("load right after it: %zu files, %.3f seconds to the full list\n", core.VisibleItems.size(), again);
    std::printf("  GUI thread: load call %lld ms, longest step %lld ms wall, %lld ms CPU\n", againSteps.LoadCall,
                againSteps.Longest, againSteps.LongestCpu);
    return 0;
}
