// What loading costs: the type is probed from the first bytes before anything else is read, a
// JPEG is read in pieces and never retried at full size, and whole-file reads come from the
// shared decode budget. Bytes read are counted by the kernel (/proc/self/io), not timed.
#include "../platform/codecs/CodecStatus.h"
#include "FittedLoading.h"
#include "AmigaIFFImage.h"
#include "ImageFiles.h"
#include "JpegSize.h"

#include "JpegCodec.h"
#include "TBitmap32.h"
#include "TDecodeBudget.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Bytes this process has read through read(2) and friends so far.
int64_t BytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

constexpr int64_t GB2 = int64_t(2) << 30;

class Bounds : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        InitJpegSupport();
    }
    // A sparse file of `size` bytes starting with `head` (takes no disk space).
    QString Sparse(const QString& name, const QByteArray& head, int64_t size)
    {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(head);
        EXPECT_TRUE(f.resize(size));
        return path;
    }
    QString Write(const QString& name, const std::vector<uint8_t>& bytes)
    {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return path;
    }
    QTemporaryDir dir_;
};

TEST_F(Bounds, AVideoClipCostsOnlyTheProbe)
{
    const QString clip = Sparse("clip.mp4",
                                QByteArray("\0\0\0\x18"
                                           "ftypmp42",
                                           12),
                                GB2);
    // A picture signature over 2 GB: the whole file would have to be read, more than the budget
    // can ever hold, so it is refused before reading.
    const QString fakePng = Sparse("huge.png", QByteArray("\x89PNG\r\n\x1a\n", 8), GB2);
    const int64_t before = BytesRead();
    ASSERT_GE(before, 0);
    EXPECT_EQ(ProbeImageFile(clip), ifUnknown);
    EXPECT_EQ(ProbeImageFile(fakePng), ifPNG);
    for (const QString& path : {clip, fakePng}) {
        std::unique_ptr<TBitmap32> bitmap;
        int w = 160, h = 160;
        TFittedImageInfo info;
        EXPECT_FALSE(LoadImageFitted(path, bitmap, &info, 4, w, h, 0, 0, false, true)) << path.toStdString();
        EXPECT_FALSE(LoadImageFile(path, ifUnknown)) << path.toStdString();
        EXPECT_FALSE(LoadBitmapFile(bitmap, path)) << path.toStdString();
    }
    EXPECT_LT(BytesRead() - before, int64_t(1) << 20);
}

// A 512 x 512 baseline JPEG of noise (about 200 KB) whose frame header then claims w x h.
std::vector<uint8_t> NoiseClaiming(int w, int h)
{
    TBitmap32 noise(512, 512);
    uint32_t seed = 7;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            seed = seed * 1103515245u + 12345u;
            noise.SetPixel(x, y, 0xFF000000u | (seed >> 8));
        }
    std::vector<uint8_t> data;
    std::string error;
    EXPECT_TRUE(Took(JpegEncode(noise, 95, data), error)) << error;
    for (size_t i = 0; i + 9 < data.size(); ++i)
        if (data[i] == 0xFF && data[i + 1] == 0xC0) {
            data[i + 5] = uint8_t(h >> 8);
            data[i + 6] = uint8_t(h);
            data[i + 7] = uint8_t(w >> 8);
            data[i + 8] = uint8_t(w);
            break;
        }
    return data;
}

TEST_F(Bounds, AFittedJpegIsNeverRetriedAtFullSize)
{
    // Enough data to pass the data bound for 16000 x 16000, not enough to decode it: the 1/8
    // decode fails, and no full-size decode (1 GB of picture) follows.
    const std::vector<uint8_t> claim = NoiseClaiming(16000, 16000);
    ASSERT_GT(int64_t(claim.size()) * 8192 + (int64_t(1) << 22), int64_t(16000) * 16000);
    const QString path = Write("claim.jpg", claim);
    TDecodeBudget& budget = TDecodeBudget::Shared();
    budget.ResetPeak();
    std::unique_ptr<TBitmap32> bitmap;
    int w = 160, h = 160;
    EXPECT_FALSE(LoadImageFitted(path, bitmap, nullptr, 4, w, h, 0, 0, false, true));
    EXPECT_GT(budget.LargestRequest(), 0);
    EXPECT_LT(budget.LargestRequest(), int64_t(64) << 20);
    EXPECT_EQ(budget.InUse(), 0);
    // The honest file decodes fitted, and costs about one reading of itself.
    const std::vector<uint8_t> honest = NoiseClaiming(512, 512);
    const QString ok = Write("honest.jpg", honest);
    const int64_t before = BytesRead();
    w = 64;
    h = 64;
    ASSERT_TRUE(LoadImageFitted(ok, bitmap, nullptr, 4, w, h, 0, 0, false, true));
    EXPECT_EQ(w, 512);
    EXPECT_LT(BytesRead() - before, int64_t(honest.size()) + (int64_t(1) << 20));
}

TEST_F(Bounds, AJpegHeaderPastTheFirst64KiBIsReadFromTheFile)
{
    // A 300 KB comment before the frame header: the size and the fitted decode still come out.
    TBitmap32 pic(400, 300);
    pic.Clear(Color32(20, 120, 220));
    std::vector<uint8_t> jpeg;
    std::string error;
    ASSERT_TRUE(Took(JpegEncode(pic, 90, jpeg), error)) << error;
    std::vector<uint8_t> padded(jpeg.begin(), jpeg.begin() + 2);
    for (int k = 0; k < 5; ++k) {
        padded.insert(padded.end(), {0xFF, 0xFE, 0xFF, 0xFF});
        padded.insert(padded.end(), 65533, uint8_t('x'));
    }
    padded.insert(padded.end(), jpeg.begin() + 2, jpeg.end());
    const QString path = Write("padded.jpg", padded);
    TPoint size;
    ASSERT_TRUE(GetJpegSize(path, size));
    EXPECT_EQ(size.X, 400);
    EXPECT_EQ(size.Y, 300);
    std::unique_ptr<TBitmap32> bitmap;
    int w = 100, h = 100;
    ASSERT_TRUE(LoadImageFitted(path, bitmap, nullptr, 4, w, h, 0, 0, false, true));
    EXPECT_EQ(w, 400);
    EXPECT_EQ(bitmap->Width(), 100);
    // Cut inside the picture data: no partial picture.
    const QString cut = Write("cut.jpg", std::vector<uint8_t>(padded.begin(), padded.end() - 300));
    EXPECT_FALSE(LoadImageFitted(cut, bitmap, nullptr, 4, w, h, 0, 0, false, true));
    std::unique_ptr<TBitmap32> scaled;
    EXPECT_FALSE(LoadJpegScaledFile(scaled, cut, w, h, 0, 0, 100));
}

// An uncompressed one-plane ILBM of w x h (white and black stripes).
QByteArray Ilbm(int w, int h)
{
    auto be16 = [](QByteArray& b, int v) {
        b += char(v >> 8);
        b += char(v);
    };
    auto be32 = [&](QByteArray& b, uint32_t v) {
        be16(b, int(v >> 16));
        be16(b, int(v & 0xFFFF));
    };
    QByteArray bmhd;
    be16(bmhd, w);
    be16(bmhd, h);
    be16(bmhd, 0);
    be16(bmhd, 0);
    bmhd += char(1);
    bmhd += char(0);
    bmhd += char(0);
    bmhd += char(0);
    be16(bmhd, 0);
    bmhd += char(1);
    bmhd += char(1);
    be16(bmhd, w);
    be16(bmhd, h);
    const int rowBytes = (w + 15) / 16 * 2;
    QByteArray body;
    for (int y = 0; y < h; ++y)
        body += QByteArray(rowBytes, char(y % 2 ? 0xFF : 0x00));
    QByteArray form = "ILBM";
    for (const auto& [id, data] :
         {std::pair{QByteArray("BMHD"), bmhd}, std::pair{QByteArray("CMAP"), QByteArray("\0\0\0\xff\xff\xff", 6)},
          std::pair{QByteArray("BODY"), body}}) {
        form += id;
        be32(form, uint32_t(data.size()));
        form += data;
    }
    QByteArray file = "FORM";
    be32(file, uint32_t(form.size()));
    return file + form;
}

TEST_F(Bounds, AnIffPictureTakesItsMemoryFromTheBudget)
{
    TDecodeBudget& budget = TDecodeBudget::Shared();
    const int64_t oldLimit = budget.Limit();
    const QByteArray file = Ilbm(1024, 1024);
    for (const int64_t limit : {int64_t(4) << 20, int64_t(64) << 20}) {
        budget.SetLimit(limit);
        budget.ResetPeak();
        {
            TAmigaIFFImage iff;
            iff.Data.assign(file.constData(), size_t(file.size()));
            iff.DataSize = file.size();
            const bool parsed = iff.Parse();
            EXPECT_EQ(parsed, limit > (int64_t(12) << 20)) << limit;
            // Unpacked planes, pixel values and the rendered bitmap.
            EXPECT_GE(budget.LargestRequest(), int64_t(1024) * 1024 * 12) << limit;
            EXPECT_LE(budget.Peak(), limit);
            if (parsed) {
                const auto bitmap = iff.GetBitmap();
                ASSERT_TRUE(bitmap);
                EXPECT_EQ(bitmap->Pixel(5, 1), 0xFFFFFFFFu);
                EXPECT_GT(budget.InUse(), 0);
            }
        }
        EXPECT_EQ(budget.InUse(), 0);
    }
    budget.SetLimit(oldLimit);
}

} // namespace
