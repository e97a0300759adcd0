// Thumbnail workers and the shared decode budget: a decode refused memory that other decodes hold
// waits for it and is made afterwards, so valid pictures are never listed as unreadable because
// several decoded at once; a picture larger than the whole budget is refused with a message.
#include "test_vireldo_fixture.h"

#include "TDecodeBudget.h"
#include "TDecodeReservation.h"

#include <QHash>
#include <QThread>

#include <mutex>

namespace {

// How often each file name was handed to the decoder (once per attempt).
struct DecodeCount {
    std::mutex m;
    QHash<QString, int> counts;
    TThumbGeneratorThread::TDecodeHook Hook()
    {
        return [this](const QString& FileName) {
            std::lock_guard l(m);
            ++counts[FileName.section(u'/', -1)];
        };
    }
    int operator()(const QString& name)
    {
        std::lock_guard l(m);
        return counts.value(name);
    }
    int Total()
    {
        std::lock_guard l(m);
        int n = 0;
        for (int c : counts)
            n += c;
        return n;
    }
};

// The shared budget's limit and wait for a block, put back afterwards.
struct BudgetSettings {
    int64_t limit = TDecodeBudget::Shared().Limit();
    BudgetSettings(int64_t Limit, std::chrono::milliseconds Wait)
    {
        TDecodeBudget::Shared().SetLimit(Limit);
        TDecodeBudget::Shared().SetWait(Wait);
    }
    ~BudgetSettings()
    {
        TDecodeBudget::Shared().SetLimit(limit);
        TDecodeBudget::Shared().SetWait(std::chrono::milliseconds(2000));
    }
};

} // namespace

TEST(BudgetWaits, PicturesRefusedMemoryByOtherDecodesAreMadeOnceItIsFree)
{
    CoreFixture f;
    DecodeCount decodes;
    constexpr int kWorkers = 4;
    constexpr int kPictures = 16;
    f.Make(kWorkers, decodes.Hook());
    const QString dir = f.Folder("large");
    for (int i = 0; i < kPictures; ++i)
        MakeImage(dir + QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0')), 300, 200, uint32_t(i + 1));

    // Room for two decodes at a time, and reservations that give up waiting at once: the other
    // workers' decodes are refused while one runs.
    const BudgetSettings small(int64_t(300) * 200 * 4 * 5 / 2 + 65536, std::chrono::milliseconds(1));
    // Something else holds the whole budget while the load starts: every worker's first decode is
    // refused. It gives the memory back once each worker has tried.
    auto holder = std::make_unique<TDecodeReservation>(TDecodeBudget::Shared().Limit());
    ASSERT_TRUE(holder->Held());
    // From here on any request for memory is one of the workers', refused while the hold lasts.
    TDecodeBudget::Shared().ResetPeak();
    f.core->LoadFolder(dir);
    QElapsedTimer t;
    t.start();
    // A worker is counted as it starts a decode, before it asks for memory: wait for the asking.
    while ((decodes.Total() < kWorkers || TDecodeBudget::Shared().LargestRequest() == 0) && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_GE(decodes.Total(), kWorkers);
    ASSERT_GT(TDecodeBudget::Shared().LargestRequest(), 0);
    // The refusal comes after the reservation's 1 ms wait; give it far more than that.
    QThread::msleep(200);
    holder.reset();
    ASSERT_TRUE(f.WaitIdle());

    EXPECT_EQ(f.VisibleNames().size(), kPictures);
    EXPECT_TRUE(f.core->Unreadable.isEmpty()) << f.core->Unreadable.join(", ").toStdString();
    // The refused decodes were run again.
    EXPECT_GT(decodes.Total(), kPictures);
    EXPECT_LE(TDecodeBudget::Shared().Peak(), TDecodeBudget::Shared().Limit());
}

TEST(BudgetWaits, APictureLargerThanTheWholeBudgetIsRefusedWithAMessage)
{
    CoreFixture f;
    DecodeCount decodes;
    f.Make(2, decodes.Hook());
    const QString dir = f.Folder("huge");
    MakeImage(dir + "big.png", 400, 300, 1);
    MakeImage(dir + "small.png", 20, 10, 2);
    {
        // Room for the small picture, not for the big one.
        const BudgetSettings small(64 * 1024, std::chrono::milliseconds(1));
        f.core->LoadFolder(dir);
        ASSERT_TRUE(f.WaitIdle());
    }
    EXPECT_EQ(f.VisibleNames(), QStringList({"small.png"}));
    EXPECT_EQ(f.core->Unreadable, QStringList({"big.png"}));
    EXPECT_EQ(decodes("big.png"), 1) << "no wait can make room for it";
    EXPECT_TRUE(f.core->Errors().LastError().Cause.contains("more than the 64 KB all decodes may hold at once"))
        << f.core->Errors().LastError().Cause.toStdString();
}
