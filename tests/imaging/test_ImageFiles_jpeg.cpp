// The DCT scale choice, the scaled JPEG loaders and the header size reader.
#include "ImageFiles.h"
#include "imaging_fixture.h"
#include "JpegSize.h"

#include "JpegCodec.h"
#include "TBitmap32.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Red follows x and green follows y; red wraps at 256, so a left-to-right check must stay within
// the first 256 columns.
QByteArray MakeJpeg(int w, int h)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x), uint8_t(y), 128));
    return EncodeJpeg(b, 90);
}

// Each row gives the wanted size, the image size, the percent and the expected denominator. For a
// 4000-wide image, 500 wide is exactly an eighth and still takes 8 while 501 takes 4; likewise
// 2000 takes 2 and 2001 takes 1. A zero in either size gives 1.
TEST(JpegScale, DenominatorTable)
{
    struct Case {
        int w, h, iw, ih, percent, want;
    };
    const Case cases[] = {
        {200, 150, 4000, 3000, 100, 8},   {1000, 750, 4000, 3000, 100, 4},
        {560, 420, 4000, 3000, 85, 4},                                      // P = 187500 < T = 199920
        {520, 390, 4000, 3000, 85, 8},                                      // T = 172380 <= P
        {2000, 1500, 4000, 3000, 100, 2}, {2001, 1500, 4000, 3000, 100, 1}, // wider than half
        {1200, 900, 4000, 3000, 100, 2},  {1999, 1499, 4000, 3000, 100, 2},
        {0, 100, 4000, 3000, 100, 1},                                      // no wanted size
        {200, 150, 0, 3000, 100, 1},                                       // no known size
        {200, 150, 4000, 0, 50, 1},       {4000, 3000, 4000, 3000, 25, 2}, // percent lets a full-size want take 1/2
        {4000, 3000, 4000, 3000, 30, 1},  {500, 375, 4000, 3000, 100, 8},
        {501, 375, 4000, 3000, 100, 4},   {240, 180, 4000, 3000, 100, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JpegScaleDenominator(c.w, c.h, c.iw, c.ih, c.percent), c.want)
            << c.w << "x" << c.h << " of " << c.iw << "x" << c.ih << " at " << c.percent << "%";
}

class JpegLoad : public TImagingFileTest {};

// The 800×600 file decodes at 1/8 (100×75), 1/4, 1/2 or full size. At 70%, a 110×80 want still
// takes 1/8 but 120×90 takes 1/4. A 0×0 want gives the full picture.
TEST_F(JpegLoad, DecodesAtTheChosenScale)
{
    const QString path = Write("p.jpg", MakeJpeg(800, 600));
    struct Case {
        int w, h, percent, outW, outH;
    };
    const Case cases[] = {
        {40, 30, 100, 100, 75}, {150, 100, 100, 200, 150}, {300, 200, 100, 400, 300}, {500, 400, 100, 800, 600},
        {0, 0, 100, 800, 600},  {110, 80, 70, 100, 75},    {120, 90, 70, 200, 150},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TBitmap32> b;
        // w and h go in as the wanted size and come back holding the decoded size.
        int w = c.w, h = c.h;
        ASSERT_TRUE(LoadJpegScaledFile(b, path, w, h, 800, 600, c.percent)) << c.w;
        EXPECT_EQ(b->Width(), c.outW) << c.w;
        EXPECT_EQ(b->Height(), c.outH) << c.w;
        EXPECT_EQ(w, c.outW);
        EXPECT_EQ(h, c.outH);
        // The picture, not noise: the gradient runs left to right.
        EXPECT_LT(RedComponent(b->Pixel(0, b->Height() / 2)), RedComponent(b->Pixel(b->Width() / 4, b->Height() / 2)));
    }
    // From a stream, at its current position.
    QByteArray bytes = QByteArray("xyz") + MakeJpeg(64, 32);
    // Three junk bytes come before the JPEG and the buffer is seeked past them, so the loader must
    // start at the stream's position. A 16×8 want of 64×32 takes 1/4.
    QBuffer buf(&bytes);
    ASSERT_TRUE(buf.open(QIODevice::ReadOnly));
    buf.seek(3);
    std::unique_ptr<TBitmap32> b;
    int w = 16, h = 8;
    ASSERT_TRUE(LoadJpegScaled(b, buf, w, h, 64, 32, 100));
    EXPECT_EQ(w, 16);
    EXPECT_EQ(b->Height(), 8);
}

TEST_F(JpegLoad, FailuresDropTheBitmap)
{
    const QByteArray good = MakeJpeg(64, 64);
    const QString path = Write("p.jpg", good);
    // With support shut down, both loaders must fail and leave the pointer null; support is
    // started again for the cases below.
    DoneJpegSupport();
    std::unique_ptr<TBitmap32> none;
    int w = 0, h = 0;
    QByteArray bytes = good;
    QBuffer buf(&bytes);
    ASSERT_TRUE(buf.open(QIODevice::ReadOnly));
    EXPECT_FALSE(LoadJpegScaled(none, buf, w, h, 0, 0, 100));
    EXPECT_EQ(none, nullptr);
    EXPECT_FALSE(LoadJpegScaledFile(none, path, w, h, 0, 0, 100));
    InitJpegSupport();

    // Half a file, only the start marker, plain text and an empty file.
    for (const QByteArray& bad :
         {good.left(good.size() / 2), good.left(2), QByteArray("not a jpeg at all"), QByteArray()}) {
        const QString p = Write("bad.jpg", bad);
        // Starts as a real bitmap, so the check shows the loader resets it to null on failure.
        auto b = std::make_unique<TBitmap32>(5, 5);
        EXPECT_FALSE(LoadJpegScaledFile(b, p, w, h, 0, 0, 100)) << bad.size();
        EXPECT_EQ(b, nullptr);
    }
    auto b = std::make_unique<TBitmap32>(5, 5);
    EXPECT_FALSE(LoadJpegScaledFile(b, dir.filePath("missing.jpg"), w, h, 0, 0, 100));
    EXPECT_EQ(b, nullptr);
}

TEST_F(JpegLoad, HeaderSize)
{
    // Preset to 9×9 so each check shows the reader overwrote it, with the size on success and 0×0
    // on failure.
    TPoint size{9, 9};
    EXPECT_TRUE(GetJpegSize(Write("a.jpg", MakeJpeg(123, 45)), size));
    EXPECT_EQ(size, (TPoint{123, 45}));

    // Metadata segments of more than 1 MiB before the frame header.
    QByteArray jpeg = MakeJpeg(31, 17);
    QByteArray app;
    // Twenty APP2 segments, each with length 0xFFFF: the length counts its own two bytes, so 65533
    // bytes of payload follow. That makes 20 × 65537 = 1310740 bytes, above 1 MiB = 1048576.
    for (int i = 0; i < 20; ++i) {
        app += QByteArray("\xFF\xE2\xFF\xFF", 4);
        app += QByteArray(65533, char(i));
    }
    // Inserted at offset 2, right after the start-of-image marker, so the reader must skip all of
    // it to reach the frame.
    jpeg.insert(2, app);
    size = TPoint{9, 9};
    EXPECT_TRUE(GetJpegSize(Write("b.jpg", jpeg), size));
    EXPECT_EQ(size, (TPoint{31, 17}));

    // A BMP header, the first 10 bytes of a JPEG, and an empty file.
    for (const QByteArray& bad : {QByteArray("BM\0\0\0\0", 6), MakeJpeg(20, 20).left(10), QByteArray()}) {
        size = TPoint{9, 9};
        EXPECT_FALSE(GetJpegSize(Write("c.jpg", bad), size));
        EXPECT_EQ(size, (TPoint{0, 0}));
    }
    EXPECT_FALSE(GetJpegSize(dir.filePath("missing.jpg"), size));
    EXPECT_EQ(size, (TPoint{0, 0}));
}

} // namespace
