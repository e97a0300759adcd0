// A small real host for catalogue tests: owns a category list and dictionary and a list of
// items, reads stored thumbnails through the manager, and records progress calls.
#pragma once
#include "vdCatalogueHost.h"
#include "vdDatabase.h"
#include "vdImageItem.h"
#include "vdThumbCache.h"

#include "TBitmap32.h"
#include "ImageFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TTestHost : public ICatalogueHost {
public:
    TDatabaseManager* Db = nullptr;
    TCategoryList TagList;
    TCategoryDict TagDict;
    std::vector<std::unique_ptr<TImageItem>> Items;
    QString CurrentFolder; // folder given to items without one
    int CategoriesChangedCount = 0;
    std::vector<QString> ProgressTexts;
    int ProgressStarted = 0, ProgressFinished = 0;

    TCategoryList& Tags() override { return TagList; }
    TCategoryDict& TagByID() override { return TagDict; }
    void CategoriesChanged() override { ++CategoriesChangedCount; }
    TResult<int> EnsureFolderID(TImageItem& Item) override
    {
        const QString folder = Item.GetFolder().isEmpty() ? CurrentFolder : Item.GetFolder();
        if (folder.isEmpty())
            return 0;
        TResult<int> id = Db->GetOrCreateFolderID(folder);
        if (id)
            Item.FolderID = id.Value();
        return id;
    }
    const std::vector<std::unique_ptr<TImageItem>>& AllItems() const override { return Items; }
    void ProgressStart(int, int) override { ++ProgressStarted; }
    void ProgressStep(int, const QString& Text) override { ProgressTexts.push_back(Text); }
    void ProgressFinish() override { ++ProgressFinished; }
    int PendingEventCalls = 0;
    // Runs as the "pending events" of a long operation, as a user's action would.
    std::function<void()> OnPendingEvents;
    void ProcessPendingEvents() override
    {
        ++PendingEventCalls;
        if (OnPendingEvents)
            OnPendingEvents();
    }
};

// A gradient thumbnail whose dHash is not 0.
inline std::unique_ptr<TBitmap32> MakeThumb(int W = 152, int H = 114, int Seed = 0)
{
    auto b = std::make_unique<TBitmap32>(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int v = (x * 2 + y + Seed * 37) & 255;
            b->SetPixel(x, y, Color32(uint8_t(v), uint8_t((x * 255) / W), uint8_t((y * 255) / H)));
        }
    return b;
}

// Temp folder with an opened catalogue; files are made on demand.
class CatalogueFixture : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    TTestHost Host;
    std::unique_ptr<TDatabaseManager> Db;

    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        InitJpegSupport();
        Db = std::make_unique<TDatabaseManager>(Host);
        Host.Db = Db.get();
        Db->DatabaseFile = Dir.filePath("Vireldo.db");
        Db->ThumbsFile = Dir.filePath("Thumbs.db");
        EXPECT_TRUE(Db->Open().Ok());
    }
    // Dir + Rel, with "/" at the end for a folder.
    QString Path(const QString& Rel) const { return Dir.path() + "/" + Rel; }
    // Makes a file of Size bytes (folders included) and returns its path.
    QString MakeFile(const QString& Rel, int Size = 200)
    {
        const QString p = Path(Rel);
        QDir().mkpath(ExtractFolderPart(p));
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(Size, 'x'));
        return p;
    }
    // A catalogued item for a file in the temp folder, with a thumbnail unless told otherwise.
    std::unique_ptr<TImageItem> SaveNew(const QString& Rel, bool WithThumb = true, uint8_t Rating = 0,
                                        uint8_t Color = 0)
    {
        const QString p = MakeFile(Rel);
        auto item = std::make_unique<TImageItem>();
        item->FileName = CatalogueForm(p);
        item->Name = ExtractNamePart(p);
        item->Size = 200;
        item->Modified = 45000.5;
        item->Width = 640;
        item->Height = 480;
        item->Format = 4;
        item->Rating = Rating;
        item->Color = Color;
        if (WithThumb)
            item->Thumbnail = MakeThumb();
        EXPECT_TRUE(TThumbCacheManager(*Db, Host).SaveThumbnail(*item, 0).Ok());
        EXPECT_NE(item->ImageID, 0);
        return item;
    }
    int64_t Count(TSQLiteDatabase& Db, const char* Sql, int Arg = -1)
    {
        TSQLiteStatement st = Db.Prepare(Sql);
        if (Arg >= 0)
            st.BindInt(1, Arg);
        return st.Step() ? st.ColumnInt64(0) : -1;
    }
};
