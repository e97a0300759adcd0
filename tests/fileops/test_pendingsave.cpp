// A file operation on a picture whose new row and thumbnail are still with the database writer
// (a thread of its own): the row follows the file as it does for a catalogued picture, whether the
// writer's batch was committed before the operation began (its report not yet taken) or was still
// waiting at the writer's door, opened by another thread while the operation runs. No row is left
// under the old path, none is missing under the new one, and the thumbnail stays with the row.
#include "fileops_fixture.h"
#include "vdThumbWorkers.h"

#include "SQLite3Wrap.h"
#include "vdDatabaseWriter.h"
#include "CatalogueTestAccess.h"

#include <QThread>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Holds the writer before each batch while closed.
struct TWriterGate {
    std::mutex M;
    std::condition_variable Cv;
    bool Open = false;
    int Arrived = 0;
    void Attach(TDatabaseWriter& W)
    {
        W.OnBatchStart = [this] {
            std::unique_lock lock(M);
            ++Arrived;
            Cv.notify_all();
            Cv.wait(lock, [this] { return Open; });
        };
    }
    int ArrivedCount()
    {
        std::lock_guard lock(M);
        return Arrived;
    }
    void Set(bool NewOpen)
    {
        {
            std::lock_guard lock(M);
            Open = NewOpen;
        }
        Cv.notify_all();
    }
};

enum class TOp { Rename, Move, RenameBack };
enum class TWhen { Committed, Waiting };

struct PendingCase {
    const char* Name;
    TOp Op;
    TWhen When;
};

} // namespace

class PendingSaveTest : public FileOpsFixture, public ::testing::WithParamInterface<PendingCase> {
protected:
    TWriterGate gate;
    void TearDown() override
    {
        gate.Set(true); // the writer is never left waiting at close
        FileOpsFixture::TearDown();
    }

    int Total(TSQLiteDatabase& db, const char* sql)
    {
        TSQLiteStatement st = db.Prepare(sql);
        return st.Step() ? st.ColumnInt(0) : -1;
    }
};

TEST_P(PendingSaveTest, TheNewRowFollowsTheFile)
{
    const PendingCase c = GetParam();
    const QString pics = Folder("pics"), other = Folder("other");
    const int count = 4;
    for (int i = 0; i < count; ++i)
        MakeImage(pics + QStringLiteral("p%1.jpg").arg(i), 40, 30, uint32_t(i + 1));
    ASSERT_NE(core->Db->Writer(), nullptr);
    gate.Attach(*core->Db->Writer());

    core->LoadFolder(pics);
    QElapsedTimer t;
    t.start();
    while (!(core->VisibleItems.size() == size_t(count) && core->Workers().BusyWorkerCount() == 0 && gate.ArrivedCount() > 0)) {
        ASSERT_LT(t.elapsed(), 30000) << "the load did not reach the writer";
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    TImageItem* item = Item("p1.jpg");
    ASSERT_TRUE(item);
    ASSERT_EQ(item->ImageID, 0) << "the row is still with the writer";
    ASSERT_NE(item->SaveTicket, 0u);
    const QString oldPath = item->FileName;

    std::thread opener;
    if (c.When == TWhen::Committed) {
        // The batch is in the files; its report waits for the event loop, which does not run.
        gate.Set(true);
        t.restart();
        while (core->Db->Writer()->Pending()) {
            ASSERT_LT(t.elapsed(), 30000);
            QThread::msleep(2);
        }
        ASSERT_EQ(item->ImageID, 0);
    } else {
        opener = std::thread([this] {
            QThread::msleep(50);
            gate.Set(true);
        });
    }

    TFileOps ops(*core, prompter);
    QString newPath;
    switch (c.Op) {
    case TOp::Rename:
        newPath = pics + "renamed.jpg";
        EXPECT_TRUE(Shown(ops.RenameItem(*item, "renamed.jpg"))) << LastMessage().toStdString();
        break;
    case TOp::Move:
        newPath = other + "p1.jpg";
        EXPECT_TRUE(Shown(ops.MoveItem(*item, other))) << LastMessage().toStdString();
        break;
    case TOp::RenameBack:
        // There and back again: the row ends under the name it began with.
        newPath = oldPath;
        EXPECT_TRUE(Shown(ops.RenameItem(*item, "renamed.jpg"))) << LastMessage().toStdString();
        EXPECT_TRUE(Shown(ops.RenameItem(*item, "p1.jpg"))) << LastMessage().toStdString();
        break;
    }
    if (opener.joinable())
        opener.join();
    ASSERT_TRUE(Exists(newPath));

    t.restart();
    while (core->LoadState() != lsIdle || core->Workers().BusyWorkerCount() != 0 || core->Db->Writer()->Pending()) {
        ASSERT_LT(t.elapsed(), 30000) << "scan did not end";
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCoreApplication::processEvents();
    core->Workers().FlushThumbnailSaves();

    const int id = core->Db->FindImageID(newPath).Value();
    ASSERT_GT(id, 0) << "the file has no row under its new path";
    EXPECT_EQ(RowPath(id), newPath);
    if (newPath != oldPath) {
        EXPECT_EQ(core->Db->FindImageID(oldPath).Value(), 0) << "a row was left under the old path";
    }
    EXPECT_EQ(Rows(id), (std::array<int, 5>{1, 1, 0, 1, 1})) << "the row, its size and its thumbnail";
    EXPECT_EQ(Total(MainDB(*core->Db), "SELECT COUNT(*) FROM Images"), count) << "one row per file";
    EXPECT_EQ(Total(ThumbsDB(*core->Db), "SELECT COUNT(*) FROM Datas"), count);
    if (c.Op != TOp::Move) {
        ASSERT_EQ(Item(ExtractNamePart(newPath)), item) << "the item stays in the view";
        EXPECT_EQ(item->ImageID, id);
        EXPECT_EQ(item->SaveTicket, 0u);
        EXPECT_FALSE(item->ThumbModified) << "the item knows its thumbnail is stored";
    }
    for (const TImageItem* i : core->VisibleItems) {
        SCOPED_TRACE(i->Name.toStdString());
        EXPECT_EQ(core->Db->FindImageID(i->FileName).Value(), i->ImageID);
    }

    // A second visit finds the row and its thumbnail: nothing is made again.
    core->LoadFolder(ExtractFolderPart(newPath));
    t.restart();
    while (core->LoadState() != lsIdle || core->Workers().BusyWorkerCount() != 0) {
        ASSERT_LT(t.elapsed(), 30000);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    TImageItem* again = Item(ExtractNamePart(newPath));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->ImageID, id);
    EXPECT_FALSE(again->ThumbModified);
}

INSTANTIATE_TEST_SUITE_P(Ops, PendingSaveTest,
                         ::testing::Values(PendingCase{"RenameCommitted", TOp::Rename, TWhen::Committed},
                                           PendingCase{"RenameWaiting", TOp::Rename, TWhen::Waiting},
                                           PendingCase{"MoveCommitted", TOp::Move, TWhen::Committed},
                                           PendingCase{"MoveWaiting", TOp::Move, TWhen::Waiting},
                                           PendingCase{"RenameBackCommitted", TOp::RenameBack, TWhen::Committed},
                                           PendingCase{"RenameBackWaiting", TOp::RenameBack, TWhen::Waiting}),
                         [](const ::testing::TestParamInfo<PendingCase>& I) { return std::string(I.param.Name); });
