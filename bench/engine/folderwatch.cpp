// Copies N photos into a folder the core has open and times how the core takes them in: until
// every copy is in the view and in the catalogue, and the longest single step of the GUI thread
// meanwhile (measured by a zero-interval heartbeat). The copies are made by a thread of their
// own, as another program would, while the GUI thread runs its event loop.
#include "vdDatabase.h"
#include "vdVireldo.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// The rows of the catalogue: the copies stored so far (the watched folder starts empty).
int CataloguedImages(const TVireldo& Core)
{
    TSQLiteStatement count = Core.Db->MainDB->Prepare("SELECT COUNT(*) FROM Images");
    return count.Step() ? count.ColumnInt(0) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QString source;
    int files = 1000;
    int workers = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--files") && i + 1 < argc)
            files = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--workers") && i + 1 < argc)
            workers = std::atoi(argv[++i]);
        else
            source = QString::fromLocal8Bit(argv[i]);
    }
    if (source.isEmpty() || files <= 0) {
        std::fprintf(stderr, "usage: folderwatch FOLDER [--files N] [--workers N]\n"
                             "  copies N photos of FOLDER (in turn) into a watched folder\n");
        return 2;
    }
    QStringList photos;
    for (const QString& name : QDir(source).entryList(QDir::Files, QDir::Name))
        if (QFileInfo(QDir(source).filePath(name)).size() >= 128)
            photos << QDir(source).filePath(name);
    if (photos.isEmpty()) {
        std::fprintf(stderr, "no photos in %s\n", qPrintable(source));
        return 2;
    }

    QTemporaryDir tmp;
    const QString dataDir = tmp.filePath("data") + "/";
    const QString watched = tmp.filePath("watched") + "/";
    QDir().mkpath(dataDir);
    QDir().mkpath(watched);
    if (workers > 0) {
        QFile ini(dataDir + "Vireldo.ini");
        if (ini.open(QIODevice::WriteOnly))
            ini.write(QStringLiteral("[System]\nMaxScanThreads=%1\n").arg(workers).toUtf8());
    }
    TVireldo core;
    core.SetDataFolder(dataDir);
    try {
        core.Init(tmp.path(), nullptr, nullptr, QString(), tmp.path());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "init failed: %s\n", e.what());
        return 1;
    }
    core.LoadFolder(watched);
    while (core.Busy())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!core.WatchActive) {
        std::fprintf(stderr, "the folder is not watched\n");
        return 1;
    }

    QElapsedTimer total;
    total.start();
    std::atomic<bool> copied{false};
    std::thread copier([&] {
        for (int i = 0; i < files; ++i) {
            const QString target = watched + QStringLiteral("copy%1.jpg").arg(i, 6, 10, QChar('0'));
            QFile::copy(photos[i % photos.size()], target);
        }
        copied = true;
    });

    qint64 longest = 0;
    bool timedOut = false;
    {
        QEventLoop loop;
        QTimer beat;
        QElapsedTimer gap;
        gap.start();
        QElapsedTimer stored;
        stored.start();
        QObject::connect(&beat, &QTimer::timeout, [&] {
            longest = std::max(longest, gap.restart());
            // Done once every copy is in the view and in the catalogue (its thumbnail stored), so
            // the saves the core holds back during the burst are timed too.
            if (copied && core.VisibleItems.size() >= size_t(files) && stored.elapsed() >= 100) {
                stored.restart();
                if (CataloguedImages(core) >= files)
                    loop.quit();
            }
            if (total.elapsed() > 600000) {
                timedOut = true;
                loop.quit();
            }
        });
        beat.start(0);
        loop.exec();
    }
    copier.join();
    const double seconds = double(total.nsecsElapsed()) / 1e9;
    std::printf("watch: %zu files, %.3f seconds, longest GUI step %lld ms%s\n", core.VisibleItems.size(), seconds,
                longest, timedOut ? " (timed out)" : "");
    return timedOut ? 1 : 0;
}
