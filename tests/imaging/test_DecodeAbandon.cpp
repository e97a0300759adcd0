// Loading from files through the image library: pictures decoded from the file in pieces (the
// decode budget never holds a file's bytes, a long tail is not read), truncated files refused
// quietly, and decodes in every format ended by the abandon switch with an "abandoned" status
// that is no verdict on the file, also a large decode already under way on another thread.
#include "imaging_fixture.h"

#include "FittedLoading.h"
#include "TDecodeBudget.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <thread>

namespace {

TBitmap32 Picture(int w, int h)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x * 3), uint8_t(y * 5), uint8_t((x + y) / 2)));
    return b;
}

class DecodeFromFiles : public TImagingFileTest {
protected:
    void TearDown() override
    {
        TDecodeBudget::Shared().SetAbandoned(false);
        TImagingFileTest::TearDown();
    }
    // Files of every format the savers write, and an IFF, all of one picture.
    QStringList WriteAll(const TBitmap32& picture)
    {
        QStringList files;
        for (const char* ext : {"png", "tif", "gif", "bmp", "jpg"}) {
            const QString path = dir.filePath(QStringLiteral("pic.") + QLatin1String(ext));
            EXPECT_TRUE(SaveImageFile(&picture, path)) << ext;
            files << path;
        }
        return files;
    }
};

TEST_F(DecodeFromFiles, AFittedLoadNeverHoldsTheFileAndSkipsItsTail)
{
    const TBitmap32 src = Picture(1200, 900);
    for (const char* ext : {"png", "tif", "gif", "bmp"}) {
        SCOPED_TRACE(ext);
        const QString path = dir.filePath(QStringLiteral("tail.") + QLatin1String(ext));
        ASSERT_TRUE(SaveImageFile(&src, path));
        // 96 MB after the picture: a whole-file read would take them from the decode budget.
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::Append));
            const QByteArray junk(1 << 20, '\x33');
            for (int i = 0; i < 96; ++i)
                ASSERT_EQ(f.write(junk), junk.size());
        }
        TDecodeBudget::Shared().ResetPeak();
        std::unique_ptr<TBitmap32> thumb;
        TFittedImageInfo info;
        int w = 200, h = 200;
        ASSERT_TRUE(LoadImageFitted(path, thumb, &info, 2, w, h, 0, 0, false, false));
        EXPECT_EQ(w, 1200);
        EXPECT_EQ(h, 900);
        EXPECT_EQ(thumb->Width(), 200);
        EXPECT_FALSE(info.Abandoned);
        // The picture itself (about 4.3 MB) and the decoder's buffers; never the 96 MB.
        EXPECT_LT(TDecodeBudget::Shared().Peak(), int64_t(16) << 20);
        auto fullLoaded = LoadImageFile(path, ifUnknown);
        ASSERT_TRUE(fullLoaded.Ok()) << fullLoaded.Error().FullText().toStdString();
        const std::unique_ptr<TBitmap32> full = std::move(fullLoaded).Value();
        EXPECT_EQ(full->Width(), 1200);
        EXPECT_LT(TDecodeBudget::Shared().Peak(), int64_t(16) << 20);
        QFile::remove(path); // 96 MB each: not four at once on the test's disk
    }
}

TEST_F(DecodeFromFiles, TruncatedFilesLoadAsNothing)
{
    const TBitmap32 src = Picture(200, 150);
    for (const QString& path : WriteAll(src)) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray whole = Read(path);
        for (qsizetype keep : {whole.size() / 2, qsizetype(120)}) {
            const QString cut = Write(QStringLiteral("cut-") + QFileInfo(path).fileName(), whole.left(keep));
            std::unique_ptr<TBitmap32> thumb;
            TFittedImageInfo info;
            int w = 64, h = 64;
            EXPECT_FALSE(LoadImageFitted(cut, thumb, &info, 2, w, h, 0, 0, false, false)) << keep;
            EXPECT_FALSE(thumb);
            EXPECT_FALSE(info.Abandoned);
            EXPECT_FALSE(LoadImageFile(cut, ifUnknown)) << keep;
            TBitmap32 out;
            EXPECT_FALSE(DecodeImageFile(cut, ifUnknown, out)) << keep;
            EXPECT_TRUE(out.Empty());
        }
    }
}

TEST_F(DecodeFromFiles, EveryFormatIsAbandonedWhileTheSwitchIsSet)
{
    const TBitmap32 src = Picture(200, 150);
    for (const QString& path : WriteAll(src)) {
        SCOPED_TRACE(path.toStdString());
        TDecodeBudget::Shared().SetAbandoned(true);
        std::unique_ptr<TBitmap32> thumb;
        TFittedImageInfo info;
        int w = 64, h = 64;
        EXPECT_FALSE(LoadImageFitted(path, thumb, &info, 2, w, h, 0, 0, false, false));
        EXPECT_TRUE(info.Abandoned);
        EXPECT_FALSE(LoadImageFile(path, ifUnknown));
        // The same file loads once the switch is off: the failure said nothing about the file.
        TDecodeBudget::Shared().SetAbandoned(false);
        info = TFittedImageInfo{};
        w = h = 64;
        EXPECT_TRUE(LoadImageFitted(path, thumb, &info, 2, w, h, 0, 0, false, false));
        EXPECT_FALSE(info.Abandoned);
        EXPECT_EQ(w, 200);
        EXPECT_TRUE(LoadImageFile(path, ifUnknown).Ok());
    }
}

// One 8000 x 8000 PNG decoded on a worker thread; the switch is set once the decode holds its
// memory (its rows are under way; a thumbnail's reduced picture is small), and the decode ends as
// abandoned instead of finishing.
TEST_F(DecodeFromFiles, ALargeDecodeUnderWayOnAWorkerIsAbandoned)
{
    const QString path = dir.filePath(QStringLiteral("large.png"));
    {
        TBitmap32 big(8000, 8000);
        for (int y = 0; y < 8000; ++y) {
            TColor32* row = big.ScanLine(y);
            for (int x = 0; x < 8000; ++x)
                row[x] = Color32(uint8_t(x), uint8_t(y), uint8_t((x * y) >> 8));
        }
        ASSERT_TRUE(SaveImageFile(&big, path));
    }
    auto& budget = TDecodeBudget::Shared();
    ASSERT_GE(budget.Limit(), int64_t(8000) * 8000 * 4) << "the machine's decode budget cannot hold the picture";
    ASSERT_EQ(budget.InUse(), 0);
    std::atomic<bool> done{false};
    bool loaded = true;
    TFittedImageInfo info;
    std::unique_ptr<TBitmap32> thumb;
    std::thread worker([&] {
        int w = 256, h = 256;
        loaded = LoadImageFitted(path, thumb, &info, 2, w, h, 0, 0, false, false).Ok();
        done = true;
    });
    // Under way: the memory is reserved just before the rows are decoded.
    while (!done && budget.InUse() == 0)
        std::this_thread::yield();
    budget.SetAbandoned(true);
    worker.join();
    budget.SetAbandoned(false);
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(info.Abandoned);
    EXPECT_FALSE(thumb);
    EXPECT_EQ(budget.InUse(), 0);
}

} // namespace
