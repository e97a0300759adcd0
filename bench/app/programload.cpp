// The assembled program's first and second load of a folder, offscreen: the forms of app/ as
// main() makes them, shown at a window size, with the grid painted into its pane as on screen.
// Reports the load times, the longest step of the window's thread (measured by a heartbeat: by
// default a zero-interval one, which keeps the thread always busy; with --beat MS one every MS
// milliseconds, which lets it sleep between events as a window does, and counts how late it came),
// the grid's paints and the peak RSS.
#include "Forms.h"
#include "TApplication.h"
#include "vdVireldo.h"
#include "vdThumbWorkers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

// Counts the paints of a widget and tells each once it is over: the grid lays itself out inside
// its paint, so what a paint showed can only be read after it.
class TPaintCounter : public QObject {
public:
    int Paints = 0;
    std::function<void()> OnPaint;
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() != QEvent::Paint)
            return QObject::eventFilter(Watched, Event);
        ++Paints;
        Watched->event(Event);
        if (OnPaint)
            OnPaint();
        return true;
    }
};

long PeakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct TRun {
    double Shown = -1;    // the grid painted with cells
    double Listed = -1;   // every file in the view (and painted since)
    double Done = -1;     // the load over: scan ended and the shown cells have their thumbnails
    qint64 StartUp = 0;   // making the forms and showing the window (one step, before the event loop)
    qint64 Longest = 0;   // the longest step of the window's thread after that
    int Paints = 0;
    int BarPaints = 0;    // the scroll bar's (each a step that may wait for Qt's paint helpers)
    bool TimedOut = false;
};

// Starts the forms and runs the event loop until the load is over.
TRun Load(const TFMainStart& Start, QSize Size, size_t Files, int BeatMs, TForms& Forms)
{
    TRun run;
    QElapsedTimer total;
    total.start();
    Forms = CreateForms(Start);
    if (!Forms.FMain || Forms.FMain->StartFailed()) {
        std::fprintf(stderr, "the program did not start\n");
        std::exit(1);
    }
    TFMain& main = *Forms.FMain;
    TVireldo& core = *main.Core();
    TPaintCounter counter;
    counter.OnPaint = [&] {
        const double now = double(total.nsecsElapsed()) / 1e9;
        if (run.Shown < 0 && !core.VisibleItems.empty() && core.Grid().Layout().Columns() > 0)
            run.Shown = now;
        if (run.Listed < 0 && core.VisibleItems.size() >= Files)
            run.Listed = now;
    };
    main.ThumbsPane()->installEventFilter(&counter);
    TPaintCounter barCounter;
    main.Scrollbar()->installEventFilter(&barCounter);
    main.resize(Size);
    main.show();
    run.StartUp = total.elapsed();

    QEventLoop loop;
    QTimer beat;
    QElapsedTimer gap;
    gap.start();
    QObject::connect(&beat, &QTimer::timeout, [&] {
        run.Longest = std::max(run.Longest, gap.restart() - BeatMs);
        const bool over = core.LoadState() == lsIdle && core.Workers().BusyWorkerCount() == 0 &&
                          core.VisibleItems.size() >= Files && core.Grid().PendingThumbReads() == 0 && run.Listed >= 0;
        if (over) {
            run.Done = double(total.nsecsElapsed()) / 1e9;
            loop.quit();
        }
        if (total.elapsed() > 3600 * 1000) {
            run.TimedOut = true;
            loop.quit();
        }
    });
    beat.setObjectName(QStringLiteral("Heartbeat"));
    beat.setTimerType(Qt::PreciseTimer);
    beat.start(BeatMs);
    loop.exec();
    run.Paints = counter.Paints;
    run.BarPaints = barCounter.Paints;
    main.ThumbsPane()->removeEventFilter(&counter);
    main.Scrollbar()->removeEventFilter(&barCounter);
    return run;
}

void Print(const char* Name, const TRun& Run, size_t Files)
{
    std::printf("%s: %zu files%s\n", Name, Files, Run.TimedOut ? " (timed out)" : "");
    std::printf("  grid shown %.3f s, full list %.3f s, done %.3f s\n", Run.Shown, Run.Listed, Run.Done);
    std::printf("  start-up %lld ms; window thread: longest step %lld ms; grid paints %d, scroll bar paints %d; peak RSS %ld MB\n",
                Run.StartUp, Run.Longest, Run.Paints, Run.BarPaints, PeakRssKb() / 1024);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    QString folder, dbDir;
    int workers = 0;
    int beatMs = 0;
    QSize size(1600, 1000);
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--workers") && i + 1 < argc)
            workers = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--beat") && i + 1 < argc)
            beatMs = std::max(0, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--db") && i + 1 < argc)
            dbDir = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--size") && i + 1 < argc) {
            int w = 0, h = 0;
            if (std::sscanf(argv[++i], "%dx%d", &w, &h) == 2 && w > 0 && h > 0)
                size = QSize(w, h);
        } else
            folder = QString::fromLocal8Bit(argv[i]);
    }
    if (folder.isEmpty()) {
        std::fprintf(stderr, "usage: programload FOLDER [--workers N] [--db DIR] [--size WxH] [--beat MS]\n");
        return 2;
    }
    if (!folder.endsWith('/'))
        folder += '/';
    const QStringList names = QDir(folder).entryList(QDir::Files);
    size_t files = 0;
    for (const QString& n : names)
        files += n.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive) ||
                 n.endsWith(QLatin1String(".jpeg"), Qt::CaseInsensitive) ||
                 n.endsWith(QLatin1String(".png"), Qt::CaseInsensitive);

    QTemporaryDir tmp;
    QDir().mkpath(tmp.filePath("data"));
    if (workers > 0) {
        QFile ini(tmp.filePath("data/Vireldo.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(QStringLiteral("[System]\nMaxScanThreads=%1\n").arg(workers).toUtf8());
    }
    TFMainStart start;
    start.ProgramDir = tmp.path();
    start.Options.OptPath = {true, true, folder};
    if (!dbDir.isEmpty())
        start.Options.OptDatabase = {true, true, dbDir};

    TForms forms;
    const TRun first = Load(start, size, files, beatMs, forms);
    std::printf("%d workers, window %dx%d, heartbeat every %d ms\n", forms.FMain->Core()->Workers().WorkerCount(), size.width(),
                size.height(), beatMs);
    Print("first load", first, files);

    // What follows a load (the watch catching up) settles, then the program is closed and
    // started again on the same folder.
    {
        QEventLoop settle;
        QTimer::singleShot(1500, &settle, &QEventLoop::quit);
        settle.exec();
    }
    forms.FMain->close();
    forms = TForms();
    const TRun second = Load(start, size, files, beatMs, forms);
    Print("second load", second, files);
    forms.FMain->close();
    forms = TForms();
    return 0;
}
