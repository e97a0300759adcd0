// Files whose thumbnail could not be made are remembered with their size and modification time:
// an unchanged one is not decoded again at the next visit of its folder (load, refresh, watch);
// a changed one is; a decode refused memory by the decode budget is no verdict and is retried.
#include "vdFolderWatch.h"
#include "test_vireldo_fixture.h"
#include "vdThumbWorkers.h"

#include "TDecodeBudget.h"
#include "TDirectoryWatch.h"
#include "vdFailedDecodes.h"

#include <QDateTime>
#include <QHash>

#include <functional>
#include <mutex>

namespace {

// How often each file name was handed to the decoder (the workers' decode hook).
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
};

// The shared budget's limit for a block, put back afterwards.
struct BudgetLimit {
    int64_t before = TDecodeBudget::Shared().Limit();
    explicit BudgetLimit(int64_t limit) { TDecodeBudget::Shared().SetLimit(limit); }
    ~BudgetLimit() { TDecodeBudget::Shared().SetLimit(before); }
};

} // namespace

TEST(FailedDecodes, StampsTellAnUnchangedFileFromAChangedOrVanishedOne)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath("f.jpg");
    MakeBytes(path, 200);
    TFileStamp stamp;
    ASSERT_TRUE(ReadFileStamp(path, stamp));
    EXPECT_EQ(stamp.Size, 200);
    TFileStamp missing;
    EXPECT_FALSE(ReadFileStamp(tmp.filePath("none.jpg"), missing));

    struct Case {
        const char* what;
        std::function<void()> change; // null: the file stays as it was
        bool failedBefore;
    };
    const Case cases[] = {
        {"unchanged", nullptr, true},
        {"rewritten with another size", [&] { MakeBytes(path, 300); }, false},
        {"same size, other time",
         [&] {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
         },
         false},
        {"deleted", [&] { QFile::remove(path); }, false},
    };
    for (const Case& c : cases) {
        MakeBytes(path, 200);
        TFileStamp now;
        ASSERT_TRUE(ReadFileStamp(path, now)) << c.what;
        TFailedDecodes failed;
        failed.Note(path, now, QStringLiteral("Premature end of JPEG file"));
        failed.Note(tmp.filePath("unreadable.jpg"), TFileStamp{}, QStringLiteral("x")); // no stamp: not kept
        EXPECT_EQ(failed.Count(), 1) << c.what;
        EXPECT_TRUE(failed.CauseOf(tmp.filePath("unreadable.jpg")).isEmpty()) << c.what;
        if (c.change)
            c.change();
        EXPECT_EQ(failed.FailedBefore(path), c.failedBefore) << c.what;
        // A changed file is forgotten, with its cause: it is tried again once, and remembered anew
        // if it fails.
        EXPECT_EQ(failed.Count(), c.failedBefore ? 1 : 0) << c.what;
        EXPECT_EQ(failed.CauseOf(path), c.failedBefore ? "Premature end of JPEG file" : "") << c.what;
    }
}

TEST(FailedDecodes, ADamagedFileIsDecodedOnceUntilItChanges)
{
    CoreFixture f;
    DecodeCount decodes;
    f.Make(1, decodes.Hook());
    const QString dir = f.Folder("damaged");
    MakeImage(dir + "a.jpg", 60, 40, 1);
    MakeBytes(dir + "bad.jpg", 400);

    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(f.VisibleNames(), QStringList({"a.jpg"}));
    EXPECT_EQ(decodes("bad.jpg"), 1);

    // The next visit (a refresh of the same folder, then a load after another folder) does not
    // decode it again, and shows what the failure showed: nothing.
    const QString other = f.Folder("other");
    MakeImage(other + "o.jpg", 60, 40, 2);
    for (const QString& before : {QString(), other}) {
        if (!before.isEmpty()) {
            f.core->LoadFolder(before);
            ASSERT_TRUE(f.WaitIdle());
        }
        f.core->LoadFolder(dir);
        EXPECT_EQ(f.core->Workers().QueuedCount(), 0);
        ASSERT_TRUE(f.WaitIdle());
        EXPECT_EQ(f.VisibleNames(), QStringList({"a.jpg"}));
        EXPECT_EQ(decodes("bad.jpg"), 1);
    }
    EXPECT_EQ(decodes("a.jpg"), 1); // catalogued at the first load

    // Changed but still damaged: tried once more, then remembered again.
    MakeBytes(dir + "bad.jpg", 500, 'y');
    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(decodes("bad.jpg"), 2);
    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(decodes("bad.jpg"), 2);
    EXPECT_EQ(f.VisibleNames(), QStringList({"a.jpg"}));

    // Mended: decoded and shown.
    MakeImage(dir + "bad.jpg", 50, 30, 3);
    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(decodes("bad.jpg"), 3);
    EXPECT_EQ(f.VisibleNames(), QStringList({"a.jpg", "bad.jpg"}));
    EXPECT_EQ(f.CataloguedNames(), QStringList({"a.jpg", "bad.jpg", "o.jpg"}));
}

// A damaged file that leaves the watched folder and comes back unchanged is not decoded again by
// the watch; one that comes back changed is.
TEST(FailedDecodes, TheWatchDoesNotDecodeAnUnchangedFailureAgain)
{
    CoreFixture f;
    DecodeCount decodes;
    f.Make(1, decodes.Hook());
    const QString dir = f.Folder("watched");
    const QString away = f.Folder("away");
    MakeImage(dir + "a.jpg", 60, 40, 1);
    MakeBytes(dir + "bad.jpg", 400);
    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    ASSERT_TRUE(f.core->FolderWatch().Active());
    ASSERT_EQ(decodes("bad.jpg"), 1);

    auto waitVisible = [&](const QString& name) {
        QElapsedTimer t;
        t.start();
        while (!f.VisibleNames().contains(name) || f.core->LoadState() != lsIdle) {
            if (t.elapsed() > 20000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    };
    // Out and back (a rename keeps size and time), then a good picture after it: with one worker
    // the returning file's decode, had there been one, came before the good one's.
    ASSERT_TRUE(QFile::rename(dir + "bad.jpg", away + "bad.jpg"));
    ASSERT_TRUE(QFile::rename(away + "bad.jpg", dir + "bad.jpg"));
    MakeImage(away + "b.jpg", 60, 40, 2);
    ASSERT_TRUE(QFile::rename(away + "b.jpg", dir + "b.jpg"));
    ASSERT_TRUE(waitVisible("b.jpg"));
    EXPECT_EQ(decodes("bad.jpg"), 1);
    EXPECT_FALSE(f.VisibleNames().contains("bad.jpg"));

    // Back as a picture: decoded and shown.
    ASSERT_TRUE(QFile::rename(dir + "bad.jpg", away + "bad.jpg"));
    MakeImage(away + "bad.jpg", 50, 30, 3);
    ASSERT_TRUE(QFile::rename(away + "bad.jpg", dir + "bad.jpg"));
    ASSERT_TRUE(waitVisible("bad.jpg"));
    EXPECT_EQ(decodes("bad.jpg"), 2);
}

// A refusal by the decode budget says nothing about the file: the next visit decodes it again.
TEST(FailedDecodes, ABudgetRefusalIsRetried)
{
    CoreFixture f;
    DecodeCount decodes;
    f.Make(1, decodes.Hook());
    const QString dir = f.Folder("refused");
    MakeImage(dir + "a.jpg", 60, 40, 1);
    MakeImage(dir + "b.png", 40, 60, 2);
    {
        const BudgetLimit tiny(16);
        f.core->LoadFolder(dir);
        ASSERT_TRUE(f.WaitIdle());
    }
    EXPECT_TRUE(f.VisibleNames().isEmpty());
    EXPECT_EQ(decodes("a.jpg"), 1);
    EXPECT_EQ(decodes("b.png"), 1);

    f.core->LoadFolder(dir);
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(decodes("a.jpg"), 2);
    EXPECT_EQ(decodes("b.png"), 2);
    EXPECT_EQ(f.VisibleNames(), QStringList({"a.jpg", "b.png"}));
}
