// A core in a temp folder with its own data and database folders, images made in code, and a
// record of the events it raised.
#pragma once
#include "TBitmap32.h"
#include "ImageFiles.h"
#include "vdDatabase.h"
#include "vdVireldo.h"
#include "vdCoreTestHooks.h"
#include "vdThumbWorkers.h"
#include "CatalogueTestAccess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

// Runs the event loop until Done or a timeout; false on timeout.
template <class F> bool Until(F Done, int Ms = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!Done()) {
        if (t.elapsed() > Ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

inline void EnsureApp()
{
    static QGuiApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "engine_tests";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

// A picture with a gradient, saved by extension (JPEG, PNG ...).
inline void MakeImage(const QString& path, int w, int h, uint32_t seed = 1)
{
    // Some noise keeps even small pictures above the 128-byte listing limit.
    TBitmap32 b(w, h);
    uint32_t r = seed * 2654435761u + 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            r = r * 1103515245u + 12345u;
            b.SetPixel(x, y, Color32(uint8_t(x * 255 / w), uint8_t(y * 255 / h), uint8_t((r >> 16) & 0x3F), 255));
        }
    ASSERT_TRUE(SaveImageFile(&b, path)) << path.toStdString();
}

inline void MakeBytes(const QString& path, int size, char fill = 'x')
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, fill));
}

struct CoreFixture {
    QTemporaryDir tmp;
    QString exeDir, dataDir, dbDir;
    std::unique_ptr<TVireldo> core;
    std::vector<int> states;
    int scanStarts = 0, scanFinished = 0, progress = 0, listChanged = 0;

    CoreFixture()
    {
        EnsureApp();
        exeDir = tmp.filePath("exe") + "/";
        dataDir = exeDir + "data/";
        dbDir = tmp.filePath("db") + "/";
        QDir().mkpath(dataDir);
        QDir().mkpath(dbDir);
    }

    QString Folder(const QString& name)
    {
        const QString p = tmp.filePath(name) + "/";
        QDir().mkpath(p);
        return p;
    }

    void Make(int workers, TThumbGeneratorThread::TDecodeHook hook = {})
    {
        QFile ini(dataDir + "Vireldo.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[System]\nMaxScanThreads=%1\n").arg(workers).toUtf8());
        ini.close();
        core = std::make_unique<TVireldo>();
        core->Files().SetDataFolder(dataDir);
        TCoreTestHooks(*core).SetThumbDecodeHook(std::move(hook));
        TCoreTestHooks(*core).SetLoadStateTrace([this](int s) { states.push_back(s); });
        core->Events().OnScanStart = [this] { ++scanStarts; };
        core->Events().OnScanFinished = [this] { ++scanFinished; };
        core->Events().OnScanProgress = [this] { ++progress; };
        core->Events().OnListChanged = [this] { ++listChanged; };
        TCoreTestHooks(*core).SetBrokenRuleHandler(
            [](const QString& why) { ADD_FAILURE() << "broken rule: " << why.toStdString(); });
        EXPECT_TRUE(core->Init(exeDir, nullptr, QString(), dbDir).Ok());
        ASSERT_TRUE(core->Initialized);
        ASSERT_EQ(core->Workers().WorkerCount(), workers);
    }

    // Every test's core still keeps its rules when the test ends.
    ~CoreFixture() { CheckSane(); }

    // Adds a failure when the core broke one of its rules.
    void CheckSane() const
    {
        if (!core)
            return;
        QString why;
        EXPECT_TRUE(core->Rules().IsSane(&why)) << why.toStdString();
    }

    void ResetRecord()
    {
        states.clear();
        scanStarts = scanFinished = progress = listChanged = 0;
    }

    // Runs the event loop until the scan is over; false on timeout.
    bool WaitIdle(int ms = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (core->LoadState() != lsIdle || core->Workers().BusyWorkerCount() != 0) {
            if (t.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        QCoreApplication::processEvents();
        CheckSane();
        return true;
    }

    QStringList VisibleNames() const
    {
        QStringList out;
        for (const TImageItem* i : core->VisibleItems)
            out << i->Name;
        return out;
    }

    // These read the catalogue as a search would: after the database writer's batches, whose
    // reports the items have then taken in.
    QStringList CataloguedNames()
    {
        core->Db->AwaitWriter();
        QStringList out;
        TSQLiteStatement st = MainDB(*core->Db).Prepare("SELECT Filename FROM Images ORDER BY Filename");
        while (st.Step())
            out << QString::fromStdString(st.ColumnText(0));
        return out;
    }

    int StoredThumbs()
    {
        core->Db->AwaitWriter();
        TSQLiteStatement st = ThumbsDB(*core->Db).Prepare("SELECT COUNT(*) FROM Datas WHERE length(Data) > 0");
        return st.Step() ? st.ColumnInt(0) : -1;
    }
};
