// organiser_bench [--images N] [--tagged N] [--categories N] [--runs N]: times the organiser through the
// real core and catalogue in a temp folder:
//  - find similar over N catalogued hashes (default 1,000,000), from the command to the view
//    ordered by similarity;
//  - the category search over M images with 5 categories each (default 100,000), from the search
//    tree's marks to the view;
//  - rebuilding both category trees with C categories (default 5,000).
// Prints the median and the slowest of the runs for each.
#include "CategoryPanel.h"
#include "DifferenceHash.h"
#include "TBitmap32.h"
#include "vdCatalogueSearch.h"
#include "vdDatabase.h"
#include "vdSimilarity.h"
#include "vdThumbCache.h"
#include "vdVireldo.h"
#include "vdQueryViews.h"
#include "vdOrganiser.h"
#include "vdFilesOnDisk.h"
#include "CatalogueTestAccess.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>

namespace {

// Holds one duration in milliseconds per run, in run order. Print sorts a copy, so Ms keeps that
// order. It reports the element at size/2 as the median. With 7 runs that is index 3, the middle
// value. With 6 runs it is index 3, the upper of the two middle values. The slowest time is the
// last element of the sorted copy.
struct TTimes {
    std::vector<double> Ms;
    void Print(const char* What) const
    {
        std::vector<double> v = Ms;
        std::sort(v.begin(), v.end());
        std::printf("%-58s median %8.1f ms   slowest %8.1f ms   (%zu runs)\n", What, v[v.size() / 2], v.back(),
                    v.size());
    }
};

// Runs Run Runs times and times each call on its own, so a slow run shows in Print's slowest value
// instead of being averaged away. Nanoseconds are divided by 1e6 to keep fractions of a
// millisecond: 2,500,000 ns becomes 2.5 ms.
template <typename F> TTimes Time(int Runs, F&& Run)
{
    TTimes t;
    for (int i = 0; i < Runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        Run();
        t.Ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return t;
}

// The ini file is written into Dir/data before Init and before the data folder is set, so it is
// already there when the core starts. If Init fails, qFatal ends the program with the status text,
// so callers always get a started core.
std::unique_ptr<TVireldo> MakeCore(const QString& Dir)
{
    auto core = std::make_unique<TVireldo>();
    QDir().mkpath(Dir + "/data");
    QFile ini(Dir + "/data/Vireldo.ini");
    // If the ini cannot be opened, nothing is written and the core starts without it.
    if (ini.open(QIODevice::WriteOnly))
        ini.write("[System]\nMaxScanThreads=1\n");
    ini.close();
    core->Files().SetDataFolder(Dir + "/data/");
    if (TStatus st = core->Init(Dir + "/", nullptr, QString(), Dir + "/"); !st)
        qFatal("%s", qPrintable(st.Error().FullText()));
    return core;
}

// The catalogue form of bench folder F under Root.
std::string FolderPath(const QString& Root, int F)
{
    // The path ends in a slash, so a file name can be appended directly, as MakeImageFile and the
    // focused image do. For example, Root "/tmp/x" and F 3 give "/tmp/x/folder3/".
    return (Root + QStringLiteral("/folder%1/").arg(F)).toStdString();
}

// An empty file for image I of FillImages (query views show only pictures whose files are on disk).
void MakeImageFile(const QString& Root, int I, const char* Name)
{
    // Uses the same folder rule as FillImages, 1 + I % 1000, so the file lands where the catalogue
    // row points. For example, image 100 goes to folder101. The file is only opened for writing,
    // so it stays empty.
    QFile file(QString::fromStdString(FolderPath(Root, 1 + I % 1000)) + QString::fromLatin1(Name));
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(file.fileName()));
}

// N images in 1,000 folders under Root; names photo_0000001.jpg ... with a few that share the
// focused name. Files: Present(I) tells which images get a file on disk.
void FillImages(TVireldo& Core, const QString& Root, int N, std::mt19937_64& Rng,
                const std::function<bool(int)>& Present)
{
    // Each database gets its own transaction, so the million-row inserts commit once per database
    // rather than once per row.
    TSQLiteDatabase& main = MainDB(*Core.Db);
    TSQLiteDatabase& thumbs = ThumbsDB(*Core.Db);
    main.Exec("BEGIN");
    thumbs.Exec("BEGIN");
    // All 1,000 folders are made on disk and catalogued before any image row refers to them.
    for (int f = 1; f <= 1000; ++f) {
        QDir().mkpath(QString::fromStdString(FolderPath(Root, f)));
        main.Prepare("INSERT INTO Folders(FolderID, Pathname) VALUES(?, ?)").BindAll(f, FolderPath(Root, f)).Execute();
    }
    TSQLiteStatement img = main.Prepare(
        "INSERT INTO Images(ImageID, FolderID, Filename, Size, ModifiedDate, Rating, Color) VALUES(?,?,?,?,?,?,?)");
    TSQLiteStatement info =
        main.Prepare("INSERT INTO ImagesInfo(ImageID, Width, Height, Flags, Format) VALUES(?,?,?,?,?)");
    TSQLiteStatement hash =
        thumbs.Prepare("INSERT INTO DatasExtra(ImageID, FolderID, Created, Size, Hash) VALUES(?,?,?,?,?)");
    char name[64];
    // IDs run from 2 to N+1. Every ID that is a multiple of 50,000 gets a name sharing the focused
    // image's stem. With N = 1,000,000 that is the 20 IDs 50,000, 100,000, ... 1,000,000.
    for (int i = 2; i <= N + 1; ++i) {
        if (i % 50000 == 0)
            std::snprintf(name, sizeof name, "IMG_0001 (%d).jpg", i);
        else
            std::snprintf(name, sizeof name, "photo_%07d.jpg", i);
        const int folder = 1 + i % 1000;
        if (Present(i))
            MakeImageFile(Root, i, name);
        // Each prepared statement is reset before it is rebound, so it can run again for the next
        // image.
        img.Reset();
        // Rating and Color are drawn from the shared seeded generator, each in 0..5. The modified
        // date rises by 0.001 per ID.
        img.BindAll(i, folder, std::string(name), 100000, 45000.0 + i * 0.001, int(Rng() % 6), int(Rng() % 6))
            .Execute();
        info.Reset();
        info.BindAll(i, 640, 480, 0, 4).Execute();
        hash.Reset();
        // OR-ing with 1 sets the low bit, so no random hash is zero.
        hash.BindAll(i, folder, 45000.0, 100000, int64_t(Rng() | 1)).Execute();
    }
    main.Exec("COMMIT");
    thumbs.Exec("COMMIT");
}

} // namespace

int main(int argc, char** argv)
{
    // Uses the offscreen platform unless the caller has chosen one, so the bench runs without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int images = 1000000, tagged = 100000, categories = 5000, runs = 7;
    // Options are read in pairs. An unknown flag is skipped together with the argument after it,
    // and a last flag with no value is ignored. atoi gives 0 for text that is not a number. runs
    // is kept at least 1, so every TTimes has a median.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--images"))
            images = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--tagged"))
            tagged = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--categories"))
            categories = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--runs"))
            runs = std::max(1, std::atoi(argv[i + 1]));
    }
    // A fixed seed makes the catalogue's ratings, colours and hashes the same on every run.
    std::mt19937_64 rng(42);

    // --- Find similar over `images` hashes.
    {
        // Each section has its own temporary folder and core, so no section's data reaches the
        // next. The folder is removed when the block ends.
        QTemporaryDir dir;
        std::unique_ptr<TVireldo> core = MakeCore(dir.path());
        // Files only for the images the search finds (below), not for a million.
        FillImages(*core, dir.path(), images, rng,
                   [](int I) { return I % 50000 == 0 || (I >= 100 && (I - 100) % 997 == 0 && (I - 100) / 997 < 20); });
        // The focused image: a real thumbnail in the store; 20 images carry hashes near its own.
        TImageItem focused;
        // MakeImageFile with I = 1000 gives folder 1 + 1000 % 1000 = 1, the same folder this
        // FileName names.
        focused.FileName = QString::fromStdString(FolderPath(dir.path(), 1)) + "IMG_0001.jpg";
        MakeImageFile(dir.path(), 1000, "IMG_0001.jpg");
        focused.Name = "IMG_0001.jpg";
        // A 160 x 120 gradient gives ComputeDHash real pixels to work from.
        focused.Thumbnail = std::make_unique<TBitmap32>(160, 120);
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x)
                focused.Thumbnail->SetPixel(x, y, Color32(uint8_t(x + y), uint8_t(x * 3), uint8_t(y * 2), 255));
        focused.Width = 640;
        focused.Height = 480;
        (void)TThumbCacheManager(*core->Db, core->CatalogueHost()).SaveThumbnail(focused, 0);
        // The loop flips bits i % 64 and (i * 7) % 64 of h in images 100 + i * 997, the IDs that
        // the Present lambda gave files. For i = 0 both bits are 0, so the two flips cancel and
        // the hash equals h (distance 0). For i = 1, bits 1 and 7 flip, giving distance 2.
        const int64_t h = ComputeDHash(focused.Thumbnail.get());
        for (int i = 0; i < 20; ++i)
            ThumbsDB(*core->Db)
                .Prepare("UPDATE DatasExtra SET Hash=? WHERE ImageID=?")
                .BindAll(int64_t(h ^ (int64_t(1) << (i % 64)) ^ (int64_t(1) << ((i * 7) % 64))), 100 + i * 997)
                .Execute();
        std::vector<int> start{focused.ImageID};
        size_t shown = 0;
        // Every run first shows the focused image again and selects it, so each FindSimilar starts
        // from the same view. A failed status is printed, but the run is still counted. shown
        // keeps the view size of the last run.
        const TTimes t = Time(runs, [&] {
            (void)core->Queries().ShowImages(start, true, true);
            core->Selection().SelectIndex(0, true, false);
            QElapsedTimer c;
            c.start();
            const TStatus st = core->Organiser().FindSimilar(10);
            if (!st.Ok())
                std::fprintf(stderr, "find similar: %s\n", qPrintable(st.Error().FullText()));
            shown = core->VisibleItems.size();
        });
        std::printf("find similar: %d hashes, %zu images in the view\n", images, shown);
        t.Print("find similar (command to ordered view, incl. reshowing 1)");
        // Times the reshowing alone, so it can be set against the full figure above.
        const TTimes only = Time(runs, [&] {
            (void)core->Queries().ShowImages(start, true, true);
            core->Selection().SelectIndex(0, true, false);
        });
        only.Print("  of which showing the focused image again");
        const TTimes scan = Time(runs, [&] { (void)FindSimilarHashes(*core->Db, h, 10); });
        scan.Print("  of which the hash search");
        const QString stem = NameStem(focused.Name);
        const TTimes named = Time(runs, [&] { (void)FindNameStem(*core->Db, stem); });
        named.Print("  of which the name stem search");
        // The first search after the store changed reads the hashes again.
        TTimes cold;
        // The store is updated outside Time, so only the search that follows each change is timed.
        for (int i = 0; i < runs; ++i) {
            ThumbsDB(*core->Db).Prepare("UPDATE DatasExtra SET Size=Size+1 WHERE ImageID=2").Execute();
            const TTimes one = Time(1, [&] { (void)FindSimilarHashes(*core->Db, h, 10); });
            cold.Ms.push_back(one.Ms[0]);
        }
        cold.Print("  the hash search just after a change to the store");
        // For comparison: the same search as a query over the table.
        const TTimes query = Time(runs, [&] {
            // The statement is prepared inside the timed run, so preparing counts toward the
            // query's time. Only the row count is kept. A count of zero is reported on stderr.
            TSQLiteStatement st = ThumbsDB(*core->Db).Prepare(
                "SELECT DISTINCT ImageID FROM DatasExtra WHERE HAMMING_DISTANCE(Hash, ?1) < ?2");
            st.BindInt64(1, h).BindInt(2, 10);
            size_t n = 0;
            while (st.Step())
                ++n;
            if (n == 0)
                std::fprintf(stderr, "the query found nothing\n");
        });
        query.Print("  the same search as a query over the table");
    }

    // --- Category search over `tagged` images with 5 categories each (100 categories).
    {
        // A fresh core here, so none of the million images from the find-similar section stay in
        // the catalogue.
        QTemporaryDir dir;
        std::unique_ptr<TVireldo> core = MakeCore(dir.path());
        // Every image gets a file, because the view leaves out pictures whose files are missing.
        FillImages(*core, dir.path(), tagged, rng, [](int) { return true; });
        TSQLiteDatabase& main = MainDB(*core->Db);
        main.Exec("BEGIN");
        // Makes 100 top-level categories (ParentID -1), each placed at a position equal to its ID.
        for (int c = 1; c <= 100; ++c)
            main.Prepare("INSERT INTO Tags(TagID, Label, ParentID, Position) VALUES(?, ?, -1, ?)")
                .BindAll(c, std::string("Cat ") + std::to_string(c), c)
                .Execute();
        // The offsets 0, 13, 26, 39 and 52 are all different modulo 100, so each image gets 5
        // distinct categories and no pair is a duplicate. For example, image 2 gets categories 15,
        // 28, 41, 54 and 67.
        TSQLiteStatement ins = main.Prepare("INSERT OR IGNORE INTO TagsTree(ImageID, TagID) VALUES(?, ?)");
        for (int i = 2; i <= tagged + 1; ++i)
            for (int k = 0; k < 5; ++k) {
                ins.Reset();
                ins.BindAll(i, int(1 + (i * 7 + k * 13) % 100)).Execute();
            }
        main.Exec("COMMIT");
        // The in-memory lists are emptied before LoadCategories, so they hold exactly the rows
        // just inserted. A failed read ends the bench with 1.
        core->Tags().clear();
        core->TagByID().clear();
        if (TStatus read = core->Db->LoadCategories(core->Tags(), core->TagByID()); !read)
            return 1;
        // Each entry holds the included and excluded category IDs, the filter bits for In and Out,
        // and a file-name pattern. An empty text is passed to MakeFilenameCondition like any other
        // pattern.
        const struct {
            const char* What;
            std::vector<int> Include, Exclude;
            TFilterSet In, Out;
            const char* Text;
        } searches[] = {
            {"category search: 1 category included", {7}, {}, 0, 0, ""},
            {"category search: 2 included, rating 4-5",
             {7, 20},
             {},
             FilterBit(fnRating1 + 3) | FilterBit(fnRating5),
             0,
             ""},
            {"category search: 1 included, 1 excluded, name *9*", {7}, {20}, 0, 0, "*9*"},
            {"category search: every image (no condition)", {}, {}, 0, 0, ""},
        };
        for (const auto& s : searches) {
            size_t shown = 0;
            // The query is built anew in every run, so building it is timed along with showing its
            // results. shown keeps the last run's view size.
            const TTimes t = Time(runs, [&] {
                TCatalogueQuery q;
                core->Queries().BuildTagFilterQuery(s.Include, s.Exclude, s.In, s.Out,
                                          MakeFilenameCondition(QString::fromLatin1(s.Text)), true, q);
                if (TStatus st = core->Queries().ShowQueryResults(q, true, true); !st)
                    std::fprintf(stderr, "search: %s\n", qPrintable(st.Error().FullText()));
                shown = core->VisibleItems.size();
            });
            std::printf("%s: %zu of %d images\n", s.What, shown, tagged);
            t.Print(s.What);
        }
        // What the view pays to leave out pictures whose files are gone: one look at each file.
        {
            // The paths come from the view left by the last search, the one with no condition.
            std::vector<QString> paths;
            for (const TImageItem* item : core->VisibleItems)
                paths.push_back(item->FileName);
            // Times only the file lookup, not the search that filled the view.
            const TTimes t = Time(runs, [&] { (void)FilesOnDisk(paths); });
            std::printf("looking for %zu files on disk (the last view's)\n", paths.size());
            t.Print("  of which looking for the files on disk");
        }
    }

    // --- Both category trees with `categories` categories (50 top-level, then 10 per parent).
    {
        // The host returns the prepared list and dictionary. Every change request succeeds and
        // does nothing, so only building, layout and painting of the trees are measured.
        struct THost : ICategoryTreeHost {
            TCategoryList List;
            TCategoryDict Dict;
            const TCategoryList& Categories() const override { return List; }
            const TCategoryDict& CategoryByID() const override { return Dict; }
            bool HasSelection() const override { return false; }
            bool AssignToSelection(const std::vector<int>&, bool, const std::function<void()>&) override { return true; }
            void SetCategoryExpanded(int, bool) override {}
            bool RenameCategory(int, const QString&) override { return true; }
            bool SaveCategoryPlaces(const std::vector<TCategoryPlace>&) override { return true; }
            void CategoryProperties() override {}
        } host;
        // IDs up to 50 are top level. Every other ID i gets parent (i - 1) / 10: IDs 51 to 60 go
        // under 5, and 61 under 6. Each parent ID is below its child's, so parents come first in
        // List. Every third category has Flags 1.
        for (int i = 1; i <= categories; ++i) {
            auto c = std::make_unique<TCategory>();
            c->TagID = i;
            c->ParentID = i <= 50 ? -1 : (i - 1) / 10;
            c->Label = QStringLiteral("Category %1").arg(i);
            c->Flags = (i % 3 == 0) ? 1 : 0;
            c->UsageCount = uint16_t(i % 100);
            // The raw pointer is taken before the unique_ptr is moved into List. Moving a
            // unique_ptr does not move the object, so the pointer stays valid.
            host.Dict[i] = c.get();
            host.List.push_back(std::move(c));
        }
        QWidget window;
        window.resize(300, 600);
        TCategoryPanel panel(host, &window, &window);
        QTemporaryDir dir;
        (void)panel.LoadConfiguration(dir.filePath("CategoryTree.ini"));
        panel.CategoryTree()->setGeometry(0, 0, 300, 600);
        window.show();
        // The first layout and paint happen here, before timing starts.
        QCoreApplication::processEvents();
        const TTimes t = Time(runs, [&] {
            // Each run rebuilds both trees and then processes events, so laying out and painting
            // count in the time.
            panel.InitCategoryTrees();
            QCoreApplication::processEvents();
        });
        std::printf("category trees: %d categories\n", categories);
        t.Print("rebuilding both trees (incl. laying out and painting)");
    }
    return 0;
}
