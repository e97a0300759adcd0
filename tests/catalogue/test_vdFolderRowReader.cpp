// The folder row reader: a folder's rows read on threads of its own through connections of its
// own, in name order and in pages (a folder cut into ranges read side by side still hands them
// over in name order), the same rows the window's connection reads; a catalogue that cannot be
// read ends it as failed; one given up has ended when it is destroyed.
#include "CatalogueTestHost.h"
#include "vdFolderRowReader.h"
#include "CatalogueTestAccess.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>

namespace {

class FolderRowReader : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    TTestHost Host;
    std::unique_ptr<TDatabaseManager> Db;
    int FolderID = 0;

    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Db = std::make_unique<TDatabaseManager>(Host);
        Host.Db = Db.get();
        Db->DatabaseFile = Dir.filePath("Vireldo.db");
        Db->ThumbsFile = Dir.filePath("Thumbs.db");
        EXPECT_TRUE(Db->Open().Ok());
        FolderID = Db->GetOrCreateFolderID(Folder()).Value();
        ASSERT_NE(FolderID, 0);
    }

    QString Folder() const { return CatalogueFolder(Dir.path() + "/pics"); }

    // Count rows "n000.jpg"... in the folder (inserted in reverse), every third with details,
    // a rating and categories; one row of another folder.
    void AddRows(int Count)
    {
        TSQLiteDatabase& M = MainDB(*Db);
        M.Exec("INSERT INTO Tags(TagID, Label, ParentID) VALUES(1, 'tag', 0)");
        for (int i = Count - 1; i >= 0; --i) {
            TSQLiteStatement st = M.Prepare(
                "INSERT INTO Images(FolderID, Filename, Size, ModifiedDate, Rating, Color) VALUES(?,?,?,?,?,?)");
            st.BindAll(FolderID, QStringLiteral("n%1.jpg").arg(i, 3, 10, QChar('0')).toStdString(), int64_t(1000 + i),
                       45000.25 + i, i % 3 == 0 ? 4 : 0, i % 5);
            st.Execute();
            const int64_t id = M.LastInsertRowID();
            if (i % 3 == 0) {
                TSQLiteStatement info =
                    M.Prepare("INSERT INTO ImagesInfo(ImageID, Width, Height, Flags, Format) VALUES(?,?,?,?,?)");
                info.BindAll(id, 100 + i, 50 + i, 1, 2);
                info.Execute();
                TSQLiteStatement tag = M.Prepare("INSERT INTO TagsTree(ImageID, TagID) VALUES(?, 1)");
                tag.BindAll(id);
                tag.Execute();
            }
        }
        const int other = Db->GetOrCreateFolderID(CatalogueFolder(Dir.path() + "/other")).Value();
        TSQLiteStatement st = M.Prepare("INSERT INTO Images(FolderID, Filename) VALUES(?, 'n000.jpg')");
        st.BindAll(other);
        st.Execute();
    }

    static bool WaitDone(const TFolderRowReader& R)
    {
        QElapsedTimer t;
        t.start();
        while (!R.Done() && t.elapsed() < 30000)
            QThread::msleep(2);
        return R.Done();
    }
};

} // namespace

TEST_F(FolderRowReader, ReadsTheFoldersRowsInNameOrderAsTheWindowsConnectionDoes)
{
    const int count = 23;
    AddRows(count);
    const std::vector<std::unique_ptr<TImageItem>> expected = Db->LoadFolderItemsPage(FolderID, Folder(), {}, 1000).Value();
    ASSERT_EQ(expected.size(), size_t(count));

    // Read in one range or cut into several read side by side (0: as the folder's size says, one
    // for so few rows); more ranges than rows make a range a row.
    struct TCase {
        int Page;
        int Ranges;
        int Expected; // ranges cut
    } cases[] = {{1, 1, 1}, {5, 1, 1}, {23, 1, 1}, {100, 1, 1}, {1, 3, 3}, {5, 3, 3}, {100, 3, 3},
                 {2, 4, 4},  {5, 0, 1}, {4, 50, 23}};
    for (const TCase& c : cases) {
        const int page = c.Page;
        SCOPED_TRACE(testing::Message() << "page " << page << ", ranges " << c.Ranges);
        std::atomic<int> pages{0};
        std::atomic<bool> offThread{true};
        const Qt::HANDLE caller = QThread::currentThreadId();
        TFolderRowReader reader(
            Db->DatabaseFile, FolderID, Folder(), page,
            [&] {
                ++pages;
                offThread = offThread && QThread::currentThreadId() != caller;
            },
            c.Ranges);
        std::vector<std::unique_ptr<TImageItem>> rows;
        // Taken while it reads, as the load does.
        for (bool done = false; !done;) {
            done = reader.Done();
            for (auto& r : reader.Take())
                rows.push_back(std::move(r));
            if (!done)
                QThread::msleep(1);
        }
        EXPECT_FALSE(reader.Failed());
        EXPECT_EQ(reader.RangeCount(), c.Expected);
        EXPECT_TRUE(offThread);
        EXPECT_GE(pages, 1);
        EXPECT_LE(pages, count / page + 2 * c.Expected);
        ASSERT_EQ(rows.size(), expected.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const TImageItem& a = *rows[i];
            const TImageItem& b = *expected[i];
            EXPECT_EQ(a.Name, b.Name);
            EXPECT_EQ(a.FileName, Folder() + a.Name);
            EXPECT_EQ(a.ImageID, b.ImageID);
            EXPECT_EQ(a.FolderID, FolderID);
            EXPECT_EQ(a.Size, b.Size);
            EXPECT_EQ(a.Modified, b.Modified);
            EXPECT_EQ(a.Rating, b.Rating);
            EXPECT_EQ(a.Color, b.Color);
            EXPECT_EQ(a.Width, b.Width);
            EXPECT_EQ(a.Height, b.Height);
            EXPECT_EQ(a.Animated, b.Animated);
            EXPECT_EQ(a.HasCategories, b.HasCategories);
        }
        EXPECT_EQ(rows.front()->Name, QStringLiteral("n000.jpg"));
        EXPECT_EQ(rows.front()->Rating, 4);
        EXPECT_TRUE(rows.front()->HasCategories);
        EXPECT_EQ(rows.front()->Width, 100);
        EXPECT_FALSE(rows[1]->HasCategories);
        EXPECT_EQ(rows.back()->Name, QStringLiteral("n022.jpg"));
    }
}

TEST_F(FolderRowReader, AnUnreadableCatalogueEndsItAsFailed)
{
    AddRows(3);
    for (const QString& file : {Dir.filePath("missing.db"), Dir.filePath("garbage.db")}) {
        SCOPED_TRACE(file.toStdString());
        if (file.endsWith("garbage.db")) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'x'));
        }
        std::atomic<int> pages{0};
        TFolderRowReader reader(file, FolderID, Folder(), 2, [&] { ++pages; });
        ASSERT_TRUE(WaitDone(reader));
        EXPECT_TRUE(reader.Failed());
        EXPECT_TRUE(reader.Take().empty());
        EXPECT_EQ(pages, 1); // told once that it ended
    }
}

TEST_F(FolderRowReader, OneGivenUpHasEndedWhenDestroyed)
{
    AddRows(300);
    for (const int ranges : {1, 3}) {
        SCOPED_TRACE(ranges);
        std::atomic<int> pages{0};
        {
            TFolderRowReader reader(Db->DatabaseFile, FolderID, Folder(), 1, [&] { ++pages; }, ranges);
            while (pages == 0)
                QThread::msleep(1);
        }
        // Destroyed while reading: its threads have ended and call nothing more.
        const int after = pages;
        QThread::msleep(20);
        EXPECT_EQ(pages, after);
        EXPECT_LE(after, 300 + ranges);
    }
}
