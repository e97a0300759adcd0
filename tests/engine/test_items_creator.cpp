#include "test_vireldo_fixture.h"

#include "FittedLoadingIntoItem.h"

#include <QFileInfo>

TEST(ThumbnailCreator, FitsIntoTheBoxAndReadsTheFile)
{
    EnsureApp();
    QTemporaryDir dir;
    struct Case {
        const char* name;
        int w, h;
        int boxW, boxH; // Thumbnail.Width / Height
        int wantW, wantH;
        uint8_t format;
    } cases[] = {
        {"wide.png", 320, 200, 160, 140, 152, 95, ifPNG},
        {"tall.jpg", 200, 400, 160, 140, 57, 114, ifJPEG},
        {"tiny.png", 30, 20, 160, 140, 30, 20, ifPNG}, // never enlarged
        {"box.png", 100, 100, 58, 76, 50, 50, ifPNG},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(c.name);
        MakeImage(path, c.w, c.h);
        TThumbParams params;
        params.Thumbnail.Width = c.boxW;
        params.Thumbnail.Height = c.boxH;
        TThumbResult r;
        ASSERT_TRUE(CreateThumbnail(path, params, r)) << c.name;
        ASSERT_TRUE(r.Thumbnail);
        EXPECT_EQ(r.Thumbnail->Width(), c.wantW) << c.name;
        EXPECT_EQ(r.Thumbnail->Height(), c.wantH) << c.name;
        EXPECT_EQ(r.Width, c.w);
        EXPECT_EQ(r.Height, c.h);
        EXPECT_EQ(r.Format, c.format);
        EXPECT_TRUE(r.ExtensionMatches);
        EXPECT_EQ(r.Size, QFileInfo(path).size());
        EXPECT_GT(r.Modified, 40000.0);
        EXPECT_NE(r.Hash, 0);
    }
}

TEST(ThumbnailCreator, FailsCleanlyOnBadFiles)
{
    EnsureApp();
    QTemporaryDir dir;
    MakeBytes(dir.filePath("junk.jpg"), 4000, 'z');
    QFile trunc(dir.filePath("cut.png"));
    MakeImage(dir.filePath("whole.png"), 200, 200);
    {
        QFile whole(dir.filePath("whole.png"));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        ASSERT_TRUE(trunc.open(QIODevice::WriteOnly));
        trunc.write(whole.read(whole.size() / 2));
        trunc.close();
    }
    for (const char* name : {"junk.jpg", "cut.png", "missing.png"}) {
        TThumbResult r;
        EXPECT_FALSE(CreateThumbnail(dir.filePath(name), TThumbParams{}, r)) << name;
        EXPECT_FALSE(r.Thumbnail);
        EXPECT_FALSE(r.Ok);
    }
}

TEST(FittedItem, RecordsWhatTheLoaderLearntInTheItem)
{
    EnsureApp();
    QTemporaryDir dir;
    MakeImage(dir.filePath("p.png"), 100, 50);
    // A PNG under a JPEG name: the extension does not match.
    QFile::copy(dir.filePath("p.png"), dir.filePath("wrong.jpg"));
    struct Case {
        const char* name;
        bool extMatches;
    } cases[] = {{"p.png", true}, {"wrong.jpg", false}};
    for (const Case& c : cases) {
        TImageItem item;
        std::unique_ptr<TBitmap32> bmp;
        int w = 40, h = 40;
        ASSERT_TRUE(LoadImageFitted(dir.filePath(c.name), bmp, &item, 1, w, h, 0, 0, false, true));
        EXPECT_EQ(item.Width, 100);
        EXPECT_EQ(item.Height, 50);
        EXPECT_EQ(item.Format, ifPNG);
        EXPECT_EQ(item.ExtensionMatches, c.extMatches) << c.name;
        EXPECT_FALSE(item.Animated);
        ASSERT_TRUE(bmp);
        EXPECT_EQ(bmp->Width(), 40);
        EXPECT_EQ(bmp->Height(), 20);
    }
    MakeBytes(dir.filePath("bad.png"), 300);
    TImageItem untouched;
    untouched.Width = 7;
    std::unique_ptr<TBitmap32> bmp;
    int w = 40, h = 40;
    EXPECT_FALSE(LoadImageFitted(dir.filePath("bad.png"), bmp, &untouched, 1, w, h, 0, 0, false, true));
    EXPECT_EQ(untouched.Width, 7);
    EXPECT_EQ(untouched.Format, 0);
}
