// The thumbnail scheduler on its own: real workers making thumbnails of real files, its rules
// (IsSane) checked after every step it takes, an abandoned scan, and the checker naming a
// broken rule.
#include "test_vireldo_fixture.h"

#include "TGuiPoster.h"
#include "vdThumbScheduler.h"

namespace {

struct SchedulerFixture {
    QTemporaryDir tmp;
    TGuiPoster poster;
    std::unique_ptr<TThumbScheduler> scheduler;
    int results = 0;
    int allDone = 0;
    std::vector<std::string> broken;

    SchedulerFixture()
    {
        TThumbScheduler::THooks hooks;
        // Every report is taken in as the core does, and the rules are checked after it.
        hooks.Deliver = [this](TWorkerReport& Report) {
            scheduler->Take(Report);
            Check("after a report");
        };
        hooks.OnResult = [this](TQueuedJob& Job, const TWorkerReport& Report) {
            ++results;
            EXPECT_TRUE(Job.Item != nullptr);
            EXPECT_EQ(Report.Id, ThumbDone);
        };
        hooks.OnAllDone = [this] { ++allDone; };
        scheduler = std::make_unique<TThumbScheduler>(poster, std::move(hooks));
    }

    void Check(const char* Where)
    {
        QString why;
        if (!scheduler->IsSane(&why))
            broken.push_back(std::string(Where) + ": " + why.toStdString());
    }

    void Queue(int Worker, const QString& Name, int Seed)
    {
        const QString path = tmp.path() + "/" + Name;
        MakeImage(path, 96, 64, uint32_t(Seed));
        auto item = std::make_unique<TImageItem>();
        item->FileName = path;
        item->Name = Name;
        TQueuedJob job;
        job.Item = item.get();
        job.Owned = std::move(item);
        scheduler->Enqueue(Worker, std::move(job));
        Check("after a job was queued");
    }

    bool WaitFor(const std::function<bool()>& Done, int TimeoutMs = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (!Done()) {
            if (t.elapsed() > TimeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
};

} // namespace

TEST(ThumbScheduler, RulesHoldThroughADealingItsResultsAndTheEndOfTheScan)
{
    EnsureApp();
    SchedulerFixture f;
    f.scheduler->Start(2);
    f.Check("after the start");
    for (int i = 0; i < 6; ++i)
        f.Queue(i % 2, QStringLiteral("p%1.png").arg(i), i + 1);
    EXPECT_EQ(f.scheduler->QueuedCount(), 6);

    f.scheduler->Deal(true, TThumbParams{});
    f.Check("after the dealing");
    EXPECT_EQ(f.scheduler->BusyCount(), 2);
    EXPECT_EQ(f.scheduler->PendingCount(), 6);

    ASSERT_TRUE(f.WaitFor([&] { return f.allDone > 0; }));
    EXPECT_EQ(f.results, 6);
    EXPECT_EQ(f.allDone, 1);
    EXPECT_EQ(f.scheduler->PendingCount(), 0);
    EXPECT_EQ(f.scheduler->BusyCount(), 0);
    f.scheduler->Stop();
    f.Check("after the workers stopped");
    EXPECT_TRUE(f.broken.empty()) << f.broken.front();
}

TEST(ThumbScheduler, AnAbandonedScanLeavesNoBusyWorkerAndItsLateResultsAreIgnored)
{
    EnsureApp();
    SchedulerFixture f;
    f.scheduler->Start(1);
    for (int i = 0; i < 8; ++i)
        f.Queue(0, QStringLiteral("q%1.png").arg(i), i + 10);
    f.scheduler->Deal(true, TThumbParams{});
    const uint64_t dealt = f.scheduler->Generation();
    // Given up before the window's thread took any report in.
    f.scheduler->StopScan();
    f.Check("after the scan was abandoned");
    EXPECT_GT(f.scheduler->Generation(), dealt);
    EXPECT_EQ(f.scheduler->BusyCount(), 0);
    EXPECT_EQ(f.scheduler->PendingCount(), 0);
    EXPECT_TRUE(f.scheduler->Queue(0).empty());

    // Whatever the worker still sends carries the old generation.
    for (int k = 0; k < 30; ++k)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(f.results, 0);
    EXPECT_EQ(f.allDone, 0);
    EXPECT_TRUE(f.broken.empty()) << f.broken.front();
}

TEST(ThumbScheduler, TheCheckerNamesAJobThatOwnsAnotherItem)
{
    EnsureApp();
    SchedulerFixture f;
    f.scheduler->Start(1);
    TImageItem other;
    TQueuedJob job;
    job.Owned = std::make_unique<TImageItem>();
    job.Item = &other;
    f.scheduler->Enqueue(0, std::move(job));
    QString why;
    EXPECT_FALSE(f.scheduler->IsSane(&why));
    EXPECT_TRUE(why.contains(QStringLiteral("owns an item that is not its item"))) << why.toStdString();
    // Forgetting the item drops the job's own item with it: the rule holds again.
    f.scheduler->Forget(&other);
    EXPECT_TRUE(f.scheduler->IsSane(&why)) << why.toStdString();
}
