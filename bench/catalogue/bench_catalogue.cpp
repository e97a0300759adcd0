// Catalogue benchmarks on real database files in a temp folder: the find-similar hash scan, storing
// new thumbnails, reading a folder's rows, copying image records and the XnViewMP import.
#include "vdCatalogueHost.h"
#include "vdDatabase.h"
#include "vdImageItem.h"
#include "vdThumbCache.h"

#include "TBitmap32.h"
#include "ImageFiles.h"
#include "CatalogueTestAccess.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <random>
#include <stdexcept>

namespace {

// Minimal host: tags are plain members, and progress and event calls do nothing. EnsureFolderID
// gets or creates the item's folder ID in Db and stores it on the item only on success. Db must be
// set before any call.
class TBenchHost : public ICatalogueHost {
public:
    TDatabaseManager* Db = nullptr;
    TCategoryList TagList;
    TCategoryDict TagDict;
    std::vector<std::unique_ptr<TImageItem>> Items;
    TCategoryList& Tags() override { return TagList; }
    TCategoryDict& TagByID() override { return TagDict; }
    void CategoriesChanged() override {}
    TResult<int> EnsureFolderID(TImageItem& Item) override
    {
        TResult<int> id = Db->GetOrCreateFolderID(Item.GetFolder());
        if (id)
            Item.FolderID = id.Value();
        return id;
    }
    const std::vector<std::unique_ptr<TImageItem>>& AllItems() const override { return Items; }
    void ProgressStart(int, int) override {}
    void ProgressStep(int, const QString&) override {}
    void ProgressFinish() override {}
    void ProcessPendingEvents() override {}
};

// A catalogue in its own temp folder.
struct TBenchCatalogue {
    // Declared first, so the folder exists before Db opens its files and is removed only after Db
    // is destroyed.
    QTemporaryDir Dir;
    TBenchHost Host;
    std::unique_ptr<TDatabaseManager> Db;
    TBenchCatalogue()
    {
        Db = std::make_unique<TDatabaseManager>(Host);
        Host.Db = Db.get();
        Db->DatabaseFile = Dir.filePath("Vireldo.db");
        Db->ThumbsFile = Dir.filePath("Thumbs.db");
        // Both files live in the temp folder; a failed open throws with the error's full text.
        if (TStatus opened = Db->Open(); !opened)
            throw std::runtime_error(opened.Error().FullText().toStdString());
    }
};

// A 152×114 gradient whose colours shift with Seed. Channels wrap through the uint8_t casts:
// x=151, Seed=0 gives red 302, stored as 46.
std::unique_ptr<TBitmap32> Thumb(int Seed)
{
    auto b = std::make_unique<TBitmap32>(152, 114);
    for (int y = 0; y < 114; ++y)
        for (int x = 0; x < 152; ++x)
            b->SetPixel(x, y, Color32(uint8_t(x * 2 + Seed), uint8_t(y * 2), uint8_t((x + y + Seed) * 3)));
    return b;
}

// --- find-similar scan over N random hashes (warm: the file is read once before timing)
TBenchCatalogue* HashCatalogue(int64_t N)
{
    // One catalogue per N, built on first use and kept for the process, so repeated runs reuse it
    // and its building is not timed.
    static std::map<int64_t, std::unique_ptr<TBenchCatalogue>> made;
    auto& c = made[N];
    if (!c) {
        c = std::make_unique<TBenchCatalogue>();
        // Seeded with N, so every run with the same N gets the same hashes and the same match
        // count.
        std::mt19937_64 rng(N);
        TSQLiteTransaction tr(ThumbsDB(*c->Db));
        TSQLiteStatement st = ThumbsDB(*c->Db).Prepare(
            "INSERT INTO DatasExtra(ImageID, FolderID, Created, Size, Hash) VALUES(?,?,?,?,?)");
        for (int64_t i = 1; i <= N; ++i) {
            st.Reset();
            // Row i goes to folder i/1000+1: rows 1–999 to folder 1, rows 1000–1999 to folder 2.
            st.BindInt64(1, i).BindInt64(2, i / 1000 + 1).BindDouble(3, 45000.0 + double(i) / 1e5);
            st.BindInt64(4, 100000 + i).BindInt64(5, int64_t(rng()));
            st.Execute();
        }
        tr.Commit();
    }
    return c.get();
}

void BM_FindSimilarScan(benchmark::State& State)
{
    TBenchCatalogue* c = HashCatalogue(State.range(0));
    // Prepared once; each iteration only resets and rebinds, so the timing is the scan itself.
    TSQLiteStatement st =
        ThumbsDB(*c->Db).Prepare("SELECT ImageID FROM DatasExtra WHERE HAMMING_DISTANCE(Hash, ?) < 10");
    int64_t found = 0;
    for (auto _ : State) {
        st.Reset();
        // A fixed probe, so the count depends only on the stored hashes.
        st.BindInt64(1, int64_t(0x5A5A5A5A5A5A5A5AULL));
        found = 0;
        while (st.Step())
            ++found;
        benchmark::DoNotOptimize(found);
    }
    // The counter reports the table size, not the matches found.
    State.counters["rows"] = double(State.range(0));
}
BENCHMARK(BM_FindSimilarScan)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// --- storing new thumbnails (JPEG quality 95 included), batched 500 a transaction
void BM_SaveThumbnailNew(benchmark::State& State)
{
    // A fresh catalogue per run. n keeps counting across iterations, so every item gets a new name
    // img_n.jpg and every save is a new record.
    TBenchCatalogue c;
    TThumbCacheManager cache(*c.Db, c.Host);
    const QString folder = c.Dir.path() + "/pics/";
    const int folderID = c.Db->GetOrCreateFolderID(folder).Value();
    std::vector<std::unique_ptr<TBitmap32>> thumbs;
    // The 16 thumbnails are drawn before timing; the loop only copies them in turn (n%16).
    for (int i = 0; i < 16; ++i)
        thumbs.push_back(Thumb(i));
    int64_t n = 0;
    for (auto _ : State) {
        // One batch per iteration: 500 saves, then one commit. A failed commit marks the run as an
        // error.
        TCatalogueBatch batch(*c.Db);
        for (int i = 0; i < 500; ++i, ++n) {
            TImageItem item;
            item.FolderID = folderID;
            item.Name = QStringLiteral("img_%1.jpg").arg(n);
            item.FileName = folder + item.Name;
            item.Size = 123456;
            item.Modified = 45000.5;
            item.Width = 4000;
            item.Height = 3000;
            item.Format = 4;
            item.Thumbnail = std::make_unique<TBitmap32>(*thumbs[size_t(n % 16)]);
            benchmark::DoNotOptimize(cache.SaveThumbnail(item, folderID).Value());
        }
        if (TStatus committed = batch.Commit(); !committed)
            State.SkipWithError(committed.Error().FullText().toStdString().c_str());
    }
    State.SetItemsProcessed(n);
}
// Eight iterations store 4,000 thumbnails in all.
BENCHMARK(BM_SaveThumbnailNew)->Unit(benchmark::kMillisecond)->Iterations(8);

// --- a catalogue with one folder of N images, some with categories
std::unique_ptr<TBenchCatalogue> FolderCatalogue(int N, QString& Folder, int& FolderID)
{
    // Rows are written directly with SQL in one transaction: rating i%6, colour i%3, and 4000×3000
    // format 4. Every fourth image gets tag T, so 2,500 of 10,000.
    auto c = std::make_unique<TBenchCatalogue>();
    Folder = c->Dir.path() + "/pics/";
    FolderID = c->Db->GetOrCreateFolderID(Folder).Value();
    const int tag = c->Db->AddCategory("T", -1, 0).Value();
    TSQLiteTransaction tr(MainDB(*c->Db));
    TSQLiteStatement img = MainDB(*c->Db).Prepare(
        "INSERT INTO Images(FolderID, Filename, Size, ModifiedDate, Rating, Color) VALUES(?,?,?,?,?,?)");
    TSQLiteStatement info =
        MainDB(*c->Db).Prepare("INSERT INTO ImagesInfo(ImageID, Width, Height, Flags, Format) VALUES(?,?,?,?,?)");
    TSQLiteStatement tt = MainDB(*c->Db).Prepare("INSERT INTO TagsTree(ImageID, TagID) VALUES(?,?)");
    for (int i = 0; i < N; ++i) {
        img.Reset();
        img.BindAll(FolderID, QStringLiteral("img_%1.jpg").arg(i).toStdString(), int64_t(100000 + i), 45000.25, i % 6,
                    i % 3)
            .Execute();
        // The ID of the image just inserted, used for its info row and its tag link.
        const int id = int(MainDB(*c->Db).LastInsertRowID());
        info.Reset();
        info.BindAll(id, 4000, 3000, 0, 4).Execute();
        if (i % 4 == 0) {
            tt.Reset();
            tt.BindAll(id, tag).Execute();
        }
    }
    tr.Commit();
    return c;
}

void BM_FolderRead10k(benchmark::State& State)
{
    QString folder;
    int folderID = 0;
    // Built before timing; each iteration reloads all 10,000 rows, and any other count is reported
    // as an error.
    auto c = FolderCatalogue(10000, folder, folderID);
    for (auto _ : State) {
        auto items = c->Db->LoadFolderItems(folderID, folder).Value();
        benchmark::DoNotOptimize(items.data());
        if (items.size() != 10000)
            State.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_FolderRead10k)->Unit(benchmark::kMillisecond);

void BM_CopyImageRecord(benchmark::State& State)
{
    TBenchCatalogue c;
    TThumbCacheManager cache(*c.Db, c.Host);
    TImageItem src;
    src.FileName = c.Dir.path() + "/src/a.jpg";
    src.Name = "a.jpg";
    src.Size = 1000;
    src.Thumbnail = Thumb(1);
    (void)cache.SaveThumbnail(src, c.Db->GetOrCreateFolderID(src.GetFolder()).Value());
    for (int t = 0; t < 3; ++t)
        (void)c.Db->AddCategory(QStringLiteral("T%1").arg(t), -1, 0);
    // Links the source to every row of Tags, the three just added among them.
    MainDB(*c.Db).Exec(FormatSQL("INSERT INTO TagsTree(ImageID, TagID) SELECT %d, TagID FROM Tags", src.ImageID));
    int64_t n = 0;
    for (auto _ : State) {
        // Each copy goes to a new name dst/cN.jpg, so no iteration meets an earlier target.
        const int id = c.Db->CopyImageRecord(src, c.Dir.path() + QStringLiteral("/dst/c%1.jpg").arg(n++)).Value();
        benchmark::DoNotOptimize(id);
    }
    State.SetItemsProcessed(n);
}
BENCHMARK(BM_CopyImageRecord)->Unit(benchmark::kMicrosecond);

// --- the XnViewMP import of 10,000 images that both catalogues know, with categories
void BM_Import10k(benchmark::State& State)
{
    QString folder;
    int folderID = 0;
    auto c = FolderCatalogue(10000, folder, folderID);
    // An XnViewMP-shaped database with one folder of the same path and the same 10,000 file names,
    // so every image matches one in the catalogue.
    const QString other = c->Dir.filePath("XnView.db");
    {
        TSQLiteDatabase x(other.toStdString());
        x.Exec("CREATE TABLE Folders(FolderID INTEGER PRIMARY KEY, Pathname TEXT);"
               "CREATE TABLE Images(ImageID INTEGER PRIMARY KEY, FolderID INTEGER, Filename TEXT, Size INTEGER, "
               "Rating INTEGER, Color INTEGER);"
               "CREATE TABLE Tags(TagID INTEGER PRIMARY KEY, Label TEXT, ParentID INTEGER);"
               "CREATE TABLE TagsTree(ImageID INTEGER, TagID INTEGER);"
               "CREATE INDEX TagsTree_img ON TagsTree(ImageID);"
               "CREATE INDEX Images_folder ON Images(FolderID)");
        TSQLiteTransaction tr(x);
        x.Prepare("INSERT INTO Folders VALUES(1, ?)").BindAll(folder.toStdString()).Execute();
        // Twenty tags: tags 1–5 are roots (parent -1), and tag t above 5 hangs under t%5+1, so tag
        // 12 hangs under tag 3.
        for (int t = 1; t <= 20; ++t)
            x.Prepare("INSERT INTO Tags VALUES(?, ?, ?)")
                .BindAll(t, QStringLiteral("Tag %1").arg(t).toStdString(), t > 5 ? t % 5 + 1 : -1)
                .Execute();
        TSQLiteStatement img = x.Prepare("INSERT INTO Images VALUES(?,?,?,?,?,?)");
        TSQLiteStatement tt = x.Prepare("INSERT INTO TagsTree VALUES(?,?)");
        for (int i = 0; i < 10000; ++i) {
            img.Reset();
            // Rating (i+1)%6 and colour i%5 differ from the catalogue's i%6 and i%3 for most
            // images.
            img.BindAll(i + 1, 1, QStringLiteral("img_%1.jpg").arg(i).toStdString(), int64_t(100000 + i), (i + 1) % 6,
                        i % 5)
                .Execute();
            // Two links per image, (i+k*7)%20+1: image 0 gets tags 1 and 8.
            for (int k = 0; k < 2; ++k) {
                tt.Reset();
                tt.BindAll(i + 1, (i + k * 7) % 20 + 1).Execute();
            }
        }
        tr.Commit();
    }
    for (auto _ : State) {
        // The same import runs in each iteration, so after the first it meets records it has
        // already imported. All five flags are true.
        if (!c->Db->ImportDatabase(other, true, true, true, true, true))
            State.SkipWithError("import failed");
    }
    // Items count 10,000 images per iteration.
    State.SetItemsProcessed(int64_t(State.iterations()) * 10000);
}
BENCHMARK(BM_Import10k)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // JPEG support is set up before any benchmark stores thumbnails.
    InitJpegSupport();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
