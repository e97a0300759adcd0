// The loaders of streams, bytes and whole files say what went wrong in the words of what found
// it (libpng, libjpeg, the system), and a failure leaves no picture behind.
#include "ImageFiles.h"
#include "imaging_fixture.h"

#include "PngCodec.h"
#include "TBitmap32.h"
#include "TDecodeReservation.h"

#include <QBuffer>
#include <QDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds a checkerboard of 8-pixel squares in two colours so the encoders get real edges to
// compress. The colour follows the parity of (x/8 + y/8): at pixel (9,3) that is 1+0=1, so the
// first colour is used.
TBitmap32 Squares(int w, int h)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, ((x / 8 + y / 8) & 1) ? Color32(200, 40, 30) : Color32(20, 90, 220));
    return b;
}

QByteArray PngBytes(const TBitmap32& Bitmap)
{
    std::vector<uint8_t> bytes;
    // EXPECT rather than ASSERT, so a failed encode is reported but the helper still returns
    // whatever bytes were written, and the calling test goes on.
    EXPECT_TRUE(PngEncode(Bitmap, bytes).Ok());
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

class LoaderCauses : public TImagingFileTest {};

} // namespace

TEST_F(LoaderCauses, DamagedDataFailsWithTheDecodersWordsWhicheverLoaderReadsIt)
{
    const QByteArray png = PngBytes(Squares(64, 48));
    const QByteArray jpeg = EncodeJpeg(Squares(64, 48), 90);
    // A frame header whose sample precision no baseline decoder takes.
    QByteArray badFrame = jpeg;
    // Finds the baseline start-of-frame marker. After its two marker bytes and two length bytes
    // comes the sample precision byte, so frame+4 is that byte. It must be found past offset 0,
    // where the start-of-image marker sits.
    const qsizetype frame = badFrame.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(frame, 0);
    badFrame[frame + 4] = char(7);
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* cause;
    } cases[] = {
        {"a PNG cut short", png.left(png.size() / 2), "PNG data truncated"},
        {"a JPEG cut short", jpeg.left(jpeg.size() / 2), "Premature end of JPEG file"},
        {"a JPEG with a damaged frame header", badFrame, "Unsupported JPEG data precision 7"},
        {"text", QByteArray("just some words, no picture"), "Not a picture this program reads"},
        {"three bytes", QByteArray("\x89PN", 3), "Not a picture this program reads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto* data = reinterpret_cast<const uint8_t*>(c.bytes.constData());
        // Starts at 5x5 so that Empty() afterwards proves the failed decode cleared the bitmap and
        // did not just leave it untouched.
        TBitmap32 out(5, 5);
        const TStatus decoded = DecodeImageBytes(data, size_t(c.bytes.size()), out);
        ASSERT_FALSE(decoded.Ok());
        EXPECT_EQ(decoded.Error().Message.toStdString(), c.cause);
        EXPECT_TRUE(out.Empty());

        // QBuffer needs a non-const QByteArray to point at, so the case's bytes are copied first.
        QByteArray bytes = c.bytes;
        QBuffer stream(&bytes);
        ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
        std::unique_ptr<TBitmap32> made;
        // The same damaged bytes go through all three entry points, and each must give the
        // identical cause text.
        const TStatus streamed = LoadBitmapFromStream(made, &stream);
        ASSERT_FALSE(streamed.Ok());
        EXPECT_EQ(streamed.Error().Message.toStdString(), c.cause);
        EXPECT_EQ(made, nullptr);

        // The file is rewritten for every case under the same name, and the read-back below checks
        // that the failed load left its bytes as they were.
        const QString path = Write(QStringLiteral("damaged.pic"), c.bytes);
        const TStatus loaded = LoadBitmapFile(made, path);
        ASSERT_FALSE(loaded.Ok());
        EXPECT_EQ(loaded.Error().Message.toStdString(), c.cause);
        EXPECT_EQ(made, nullptr);
        // Reading changes nothing on disk.
        EXPECT_EQ(Read(path), c.bytes);
    }
}

TEST_F(LoaderCauses, WhatCannotBeReadSaysWhy)
{
    const QString folder = dir.filePath(QStringLiteral("sub"));
    // A real directory at a path that exists, so opening fails for the kind of entry and not
    // because nothing is there.
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case {
        const char* what;
        QString path;
        const char* cause;
    } cases[] = {
        {"a missing file", dir.filePath(QStringLiteral("missing.ico")), "Cannot open file: No such file or directory"},
        {"a folder", folder, "Cannot open file: Not a regular file"},
        {"no name", QString(), "No file name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TBitmap32> made;
        const TStatus loaded = LoadBitmapFile(made, c.path);
        ASSERT_FALSE(loaded.Ok());
        EXPECT_EQ(loaded.Error().Message.toStdString(), c.cause);
        EXPECT_EQ(made, nullptr);
        // The output starts non-empty and the reservation fresh: a failed read must empty the data
        // and leave no bytes reserved.
        QByteArray data("stale");
        TDecodeReservation memory;
        const TStatus read = ReadImageFileBytes(c.path, data, memory);
        ASSERT_FALSE(read.Ok());
        EXPECT_EQ(read.Error().Message.toStdString(), c.cause);
        EXPECT_TRUE(data.isEmpty());
        EXPECT_EQ(memory.Bytes(), 0);
    }
    // A stream that was never opened.
    QBuffer closed;
    std::unique_ptr<TBitmap32> made;
    const TStatus streamed = LoadBitmapFromStream(made, &closed);
    ASSERT_FALSE(streamed.Ok());
    EXPECT_EQ(streamed.Error().Message.toStdString(), "The stream cannot be read");
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(LoadBitmapFromStream(made, nullptr).Error().Message.toStdString(), "The stream cannot be read");
}

TEST_F(LoaderCauses, TheScaledJpegStreamSaysWhyAndDropsTheBitmap)
{
    const QByteArray jpeg = EncodeJpeg(Squares(64, 48), 90);
    struct Case {
        const char* what;
        QByteArray bytes;
        bool library;
        const char* cause;
    } cases[] = {
        {"cut short", jpeg.left(jpeg.size() / 3), true, "Premature end of JPEG file"},
        {"a PNG", PngBytes(Squares(8, 8)), true, "Not a JPEG file: starts with 0x89 0x50"},
        {"without the library", jpeg, false, "JPEG support is not loaded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Unloads JPEG support for this case only.
        if (!c.library)
            DoneJpegSupport();
        QByteArray bytes = c.bytes;
        QBuffer stream(&bytes);
        ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
        // A bitmap passed in is dropped on a decode failure; none is made without the library.
        auto bitmap = c.library ? std::make_unique<TBitmap32>(4, 4) : nullptr;
        // Preset sizes that the checks below require to be unchanged after a failure.
        int w = 32, h = 24;
        const TStatus decoded = LoadJpegScaled(bitmap, stream, w, h, 64, 48, 100);
        // Reloads support before any ASSERT can leave the loop early, so later cases and tests
        // still have the library.
        InitJpegSupport();
        ASSERT_FALSE(decoded.Ok());
        EXPECT_EQ(decoded.Error().Message.toStdString(), c.cause);
        EXPECT_EQ(bitmap, nullptr);
        EXPECT_EQ(w, 32);
        EXPECT_EQ(h, 24);
    }
}
