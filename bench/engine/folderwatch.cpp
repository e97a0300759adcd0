// Copies N photos into a folder the core has open and times how the core takes them in: until
// every copy is in the view and in the catalogue, and the longest single step of the GUI thread
// meanwhile (measured by a zero-interval heartbeat). The copies are made by a thread of their
// own, as another program would, while the GUI thread runs its event loop. With --into the
// folder is a large one (its catalogue kept in --db across runs); the copies are then deleted
// again the same way and the removal is timed too.
#include "vdFolderWatch.h"
#include "vdDatabase.h"
#include "vdVireldo.h"
#include "CatalogueTestAccess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

namespace {

// The rows of the catalogue.
int CataloguedImages(const TVireldo& Core)
{
    TSQLiteStatement count = MainDB(*Core.Db).Prepare("SELECT COUNT(*) FROM Images");
    return count.Step() ? count.ColumnInt(0) : 0;
}

QString CopyName(int I) { return QStringLiteral("copy%1.jpg").arg(I, 6, 10, QChar('0')); }

struct TRun {
    double Seconds = 0;
    qint64 Longest = 0;
    bool TimedOut = false;
};

// Runs Change on a thread of its own while the event loop runs, until Done holds (asked at most
// every 100 ms once Change has finished); the longest gap of a zero-interval heartbeat is the
// longest single step of the GUI thread.
TRun Measure(const std::function<void()>& Change, const std::function<bool()>& Done)
{
    TRun run;
    QElapsedTimer total;
    total.start();
    std::atomic<bool> changed{false};
    std::thread changer([&] {
        Change();
        changed = true;
    });
    {
        QEventLoop loop;
        QTimer beat;
        QElapsedTimer gap;
        gap.start();
        QElapsedTimer asked;
        asked.start();
        QObject::connect(&beat, &QTimer::timeout, [&] {
            run.Longest = std::max(run.Longest, gap.restart());
            if (changed && asked.elapsed() >= 100) {
                asked.restart();
                if (Done())
                    loop.quit();
            }
            if (total.elapsed() > 600000) {
                run.TimedOut = true;
                loop.quit();
            }
        });
        beat.start(0);
        loop.exec();
    }
    changer.join();
    run.Seconds = double(total.nsecsElapsed()) / 1e9;
    return run;
}

// Runs the event loop for Ms milliseconds.
void Settle(int Ms)
{
    QEventLoop settle;
    QTimer::singleShot(Ms, &settle, &QEventLoop::quit);
    settle.exec();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QString source;
    QString into;
    QString dbDir;
    int files = 1000;
    int workers = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--files") && i + 1 < argc)
            files = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--workers") && i + 1 < argc)
            workers = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--into") && i + 1 < argc)
            into = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--db") && i + 1 < argc)
            dbDir = QString::fromLocal8Bit(argv[++i]);
        else
            source = QString::fromLocal8Bit(argv[i]);
    }
    if (source.isEmpty() || files <= 0) {
        std::fprintf(stderr, "usage: folderwatch FOLDER [--files N] [--workers N] [--into BIG --db DIR]\n"
                             "  copies N photos of FOLDER (in turn) into a watched folder: an empty one, or BIG\n"
                             "  (whose catalogue DIR keeps across runs), where they are deleted again after\n");
        return 2;
    }
    QStringList photos;
    // Copies a broken run left in the source (when it is the watched folder) are no photos.
    const QRegularExpression copyName(QStringLiteral("^copy\\d{6}\\.jpg$"));
    for (const QString& name : QDir(source).entryList(QDir::Files, QDir::Name))
        if (!copyName.match(name).hasMatch() && QFileInfo(QDir(source).filePath(name)).size() >= 128)
            photos << QDir(source).filePath(name);
    if (photos.isEmpty()) {
        std::fprintf(stderr, "no photos in %s\n", qPrintable(source));
        return 2;
    }

    QTemporaryDir tmp;
    const QString dataDir = tmp.filePath("data") + "/";
    const QString watched = into.isEmpty() ? tmp.filePath("watched") + "/" : QDir(into).absolutePath() + "/";
    if (dbDir.isEmpty())
        dbDir = tmp.path();
    QDir().mkpath(dataDir);
    QDir().mkpath(watched);
    // Copies a broken run left behind.
    for (int i = 0; i < files; ++i)
        QFile::remove(watched + CopyName(i));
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
    core.LoadFolder(watched);
    while (core.Busy())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!core.FolderWatch().Active()) {
        std::fprintf(stderr, "the folder is not watched\n");
        return 1;
    }

    // What follows a load (the watch catching up with the folder) settles first.
    Settle(1500);
    const size_t shownBefore = core.VisibleItems.size();
    const int rowsBefore = CataloguedImages(core);

    const TRun in = Measure(
        [&] {
            for (int i = 0; i < files; ++i)
                QFile::copy(photos[i % photos.size()], watched + CopyName(i));
        },
        // Every copy is in the view and in the catalogue (its thumbnail stored), so the saves the
        // core holds back during the burst are timed too.
        [&] {
            return core.VisibleItems.size() >= shownBefore + size_t(files) &&
                   CataloguedImages(core) >= rowsBefore + files;
        });
    std::printf("watch: %zu files (%zu before), %.3f seconds, longest GUI step %lld ms%s\n", core.VisibleItems.size(),
                shownBefore, in.Seconds, in.Longest, in.TimedOut ? " (timed out)" : "");
    if (into.isEmpty() || in.TimedOut)
        return in.TimedOut ? 1 : 0;

    Settle(500);
    const TRun out = Measure(
        [&] {
            for (int i = 0; i < files; ++i)
                QFile::remove(watched + CopyName(i));
        },
        [&] { return core.VisibleItems.size() <= shownBefore && CataloguedImages(core) <= rowsBefore; });
    std::printf("unwatch: %zu files left, %.3f seconds, longest GUI step %lld ms%s\n", core.VisibleItems.size(),
                out.Seconds, out.Longest, out.TimedOut ? " (timed out)" : "");
    return out.TimedOut ? 1 : 0;
}
