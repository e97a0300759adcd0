// Type detection, the full-size loader and the savers, on files made here.
#include "ImageFiles.h"
#include "imaging_fixture.h"

#include "PngCodec.h"
#include "TBitmap32.h"
#include "TCustomResampler.h"

#include <QBuffer>
#include <QtEndian>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Builds a w x h test picture with few colours: red is 255 in the left half (x < w/2) and 0
// elsewhere, green is 200 in the top half and 20 below, and blue is x*10 truncated to a byte, so
// it wraps from x = 26 on. With alpha set, column 0 is fully transparent, column 1 has alpha 128,
// and the rest is opaque. For example, Pattern(23,17) at (12,3) gives r=0, g=200, b=120.
TBitmap32 Pattern(int w, int h, bool alpha = false)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Few colours (so a GIF palette holds them all), smooth enough for JPEG.
            const uint8_t r = (x < w / 2) ? 255 : 0, g = (y < h / 2) ? 200 : 20, bl = uint8_t(x * 10);
            const uint8_t a = !alpha ? 255 : x == 0 ? 0 : x == 1 ? 128 : 255;
            b.SetPixel(x, y, Color32(r, g, bl, a));
        }
    return b;
}

// Returns the largest difference of any one channel, taking bytes at shifts 0, 8, 16 and, with
// alpha, 24. It walks a's size, so b must be at least as large. Pixels that are transparent (top
// byte 0) in both pictures are skipped.
int MaxDiff(const TBitmap32& a, const TBitmap32& b, bool withAlpha = true)
{
    int d = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Pixel(x, y) >> 24 == 0 && b.Pixel(x, y) >> 24 == 0)
                continue; // the colour of an invisible pixel is not kept by every format
            else
                for (int s = 0; s < (withAlpha ? 32 : 24); s += 8)
                    d = std::max(d, std::abs(int((a.Pixel(x, y) >> s) & 255) - int((b.Pixel(x, y) >> s) & 255)));
    return d;
}

// Mean absolute difference per channel, for lossy formats.
double MeanDiff(const TBitmap32& a, const TBitmap32& b)
{
    // Ignores the alpha byte and averages over the three colour channels, so a 23 x 17 picture
    // divides the summed differences by 1173.
    double sum = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            for (int s = 0; s < 24; s += 8)
                sum += std::abs(int((a.Pixel(x, y) >> s) & 255) - int((b.Pixel(x, y) >> s) & 255));
    return sum / (3.0 * a.Width() * a.Height());
}

// Tests on this fixture use its dir, Write and Read helpers for files in a temporary folder.
class ImageUtils : public TImagingFileTest {};

TEST(ImageTypes, FromAndToExtension)
{
    struct Case {
        const char* arg;
        TImageFormat want;
    };
    // Matching ignores case and uses only the last suffix of the file name ("a.b.jpg"). A dot
    // inside a folder name yields unknown, a bare ".png" still counts, every ham spelling maps to
    // IFF, and jfif is not recognised.
    const Case cases[] = {
        {"a.png", ifPNG},
        {"a.JPG", ifJPEG},
        {"a.jpeg", ifJPEG},
        {"x.gif", ifGIF},
        {"x.bmp", ifBMP},
        {"x.iff", ifIFF},
        {"x.tif", ifTIFF},
        {"x.TIFF", ifTIFF},
        {"x.ico", ifICO},
        {".HAM8", ifIFF},
        {"picture.Ham6", ifIFF},
        {"x.ham", ifIFF},
        {"x.jfif", ifUnknown},
        {"noext", ifUnknown},
        {"", ifUnknown},
        {".png", ifPNG},
        {"dir.png/file", ifUnknown},
        {"a.b.jpg", ifJPEG},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageTypeFromExt(QString::fromUtf8(c.arg)), c.want) << c.arg;

    // Indexed by the format's numeric value: 0, 8 and 9 expect an empty extension. Presetting
    // "junk" proves the call overwrites the string even then.
    const char* exts[] = {"", ".bmp", ".gif", ".iff", ".jpg", ".png", ".tif", ".ico", "", ""};
    for (int f = 0; f < 10; ++f) {
        QString ext = "junk";
        ImageTypeToExt(TImageFormat(f), ext);
        EXPECT_EQ(ext, QString::fromLatin1(exts[f])) << f;
    }
}

TEST_F(ImageUtils, DetectByContent)
{
    const QByteArray jpeg("\xFF\xD8\xFF\xE0", 4), png("\x89PNG\r\n", 6), gif("GIF89a"), bmp("BM\0\0\0\0", 6);
    const QByteArray tiffLE("II*\0", 4), tiffBE("MM\0*", 4), iff("FORM\0\0"), ico("\0\0\1\0\1\0", 6);
    struct Case {
        const char* name;
        QByteArray data;
        TImageFormat want;
        bool matches;
    };
    // The type comes from the content. matches says whether the name agrees with it: unknown
    // content always counts as matching, a missing extension does not, and TIFF content is
    // expected to match even under .jpg and .png.
    const Case cases[] = {
        {"photo.png", jpeg, ifJPEG, false},
        {"photo.jpeg", jpeg, ifJPEG, true},
        {"photo.jpe", jpeg, ifJPEG, true},
        {"photo.JPG", jpeg, ifJPEG, true},
        {"p.png", png, ifPNG, true},
        {"p.gif", png, ifPNG, false},
        {"g.gif", gif, ifGIF, true},
        {"g.GIF", gif, ifGIF, true},
        {"g.jpg", gif, ifGIF, false},
        {"b.bmp", bmp, ifBMP, true},
        {"b", bmp, ifBMP, false},
        {"t.jpg", tiffLE, ifTIFF, true},
        {"t.png", tiffBE, ifTIFF, true},
        {"f.x", iff, ifIFF, true},
        {"i.png", ico, ifICO, true},
        {"short.jpg", QByteArray("\xFF", 1), ifUnknown, true},
        {"empty.png", QByteArray(), ifUnknown, true},
        {"text.txt", QByteArray("hello"), ifUnknown, true},
    };
    for (const Case& c : cases) {
        const QString path = Write(c.name, c.data);
        // Preset to the opposite of the expected value, so the check proves DetectImageType writes
        // the flag.
        bool matches = !c.matches;
        EXPECT_EQ(DetectImageType(path, matches), c.want) << c.name;
        EXPECT_EQ(matches, c.matches) << c.name;
    }
    bool matches = false;
    EXPECT_EQ(DetectImageType(dir.filePath("missing.jpg"), matches), ifUnknown);
}

TEST_F(ImageUtils, RoundTripOfEveryWritableFormat)
{
    const TBitmap32 src = Pattern(23, 17);
    struct Case {
        const char* name;
        int tolerance;
    };
    // A tolerance of 255 makes the maximum check void for JPEG. Below, a nonzero tolerance also
    // loosens the mean bound from exactly 0 to 10.
    const Case cases[] = {{"r.bmp", 0}, {"r.png", 0},   {"r.tif", 0},   {"r.TIFF", 0},
                          {"r.gif", 0}, {"r.jpg", 255}, {"r.jpeg", 255}};
    for (const Case& c : cases) {
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(SaveImageFile(&src, path)) << c.name;
        auto loaded = LoadImageFile(path, ifUnknown);
        ASSERT_TRUE(loaded.Ok()) << c.name;
        // Moving the result out hands ownership of the decoded bitmap to back.
        const std::unique_ptr<TBitmap32> back = std::move(loaded).Value();
        ASSERT_EQ(back->Width(), 23) << c.name;
        ASSERT_EQ(back->Height(), 17) << c.name;
        EXPECT_LE(MaxDiff(src, *back), c.tolerance) << c.name;
        EXPECT_LE(MeanDiff(src, *back), c.tolerance ? 10.0 : 0.0) << c.name;
    }
    // Alpha survives BMP and PNG exactly, TIFF within rounding of libtiff's premultiplied rows.
    const TBitmap32 alpha = Pattern(9, 5, true);
    // At (1,2) the alpha picture holds alpha 128, from the column-1 rule. Any alpha must survive
    // the load and switch the bitmap to blending.
    for (const Case& c : {Case{"a.bmp", 0}, Case{"a.png", 0}, Case{"a.tif", 1}}) {
        ASSERT_TRUE(SaveImageFile(&alpha, dir.filePath(c.name))) << c.name;
        auto loaded = LoadImageFile(dir.filePath(c.name), ifUnknown);
        ASSERT_TRUE(loaded.Ok()) << c.name;
        const std::unique_ptr<TBitmap32> back = std::move(loaded).Value();
        EXPECT_LE(MaxDiff(alpha, *back), c.tolerance) << c.name;
        EXPECT_EQ(back->Pixel(1, 2) >> 24, 128u) << c.name;
        EXPECT_EQ(back->DrawMode, TDrawMode::dmBlend) << c.name;
    }
    // The BMP header is the plain top-down 32-bit one.
    const QByteArray bmp = Read(dir.filePath("r.bmp"));
    // 14-byte file header plus 40-byte info header, then 4 bytes per pixel with no row padding: 54
    // + 1564 = 1618. Offset 22 is the height, negative for top-down, and offset 28 is the bit
    // count.
    ASSERT_EQ(bmp.size(), 54 + 23 * 17 * 4);
    EXPECT_EQ(bmp.left(2), QByteArray("BM"));
    EXPECT_EQ(qFromLittleEndian<qint32>(bmp.constData() + 22), -17);
    EXPECT_EQ(qFromLittleEndian<quint16>(bmp.constData() + 28), 32);
    // A GIF keeps only the first frame on white: transparent pixels read back white and opaque.
    ASSERT_TRUE(SaveImageFile(&alpha, dir.filePath("a.gif")));
    auto gifLoaded = LoadImageFile(dir.filePath("a.gif"), ifGIF);
    ASSERT_TRUE(gifLoaded.Ok()) << gifLoaded.Error().FullText().toStdString();
    const std::unique_ptr<TBitmap32> gif = std::move(gifLoaded).Value();
    // Pixel (0,0) had alpha 0 and reads back white. Pixel (2,0) is opaque (255,200,20) and must
    // come back exactly.
    EXPECT_EQ(gif->Pixel(0, 0), clWhite32);
    EXPECT_EQ(gif->Pixel(2, 0), alpha.Pixel(2, 0));
}

TEST_F(ImageUtils, SavingRefusesWhatItCannotWrite)
{
    const TBitmap32 src = Pattern(4, 4);
    TBitmap32 empty;
    // An empty bitmap is refused for every extension, and no file may be left behind.
    for (const char* name : {"e.bmp", "e.jpg", "e.png", "e.gif", "e.tif", "e.ico", "e.iff", "e.xyz", "noext"}) {
        EXPECT_FALSE(SaveImageFile(&empty, dir.filePath(name))) << name;
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(name))) << name;
    }
    // ico, iff and unknown or missing extensions can be loaded but not saved.
    for (const char* name : {"s.ico", "s.iff", "s.txt", "s"}) {
        EXPECT_FALSE(SaveImageFile(&src, dir.filePath(name))) << name;
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(name))) << name;
    }
    EXPECT_FALSE(SaveImageFile(nullptr, dir.filePath("n.png")));
    EXPECT_FALSE(SaveBitmapGdiPlus(src, dir.filePath("noext")));
    EXPECT_FALSE(SaveBitmapGdiPlus(src, dir.filePath("x.ico")));
}

TEST_F(ImageUtils, FailedSaveKeepsTheExistingFile)
{
    const QByteArray original("precious bytes");
    const QString path = Write("keep.gif", original);
    // Too wide for a GIF: the encoder refuses, the old file stays.
    TBitmap32 wide(70000, 1);
    EXPECT_FALSE(SaveImageFile(&wide, path));
    EXPECT_EQ(Read(path), original);
    // A single file in the folder shows no temporary file was left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);

    // A read-only folder: the temp file cannot be made, the old file stays.
    const QString sub = dir.filePath("ro");
    ASSERT_TRUE(QDir().mkdir(sub));
    const QString target = sub + "/keep.png";
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(original);
    }
    // With owner read and execute only, no new file can be created in the folder. root ignores the
    // modes, which access(W_OK) detects, and those checks are then skipped.
    ASSERT_TRUE(QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const bool rootIgnoresModes = ::access(QFile::encodeName(sub).constData(), W_OK) == 0;
    const TBitmap32 src = Pattern(8, 8);
    if (!rootIgnoresModes) {
        for (const char* ext : {"png", "jpg", "bmp", "gif", "tif"}) {
            const QString t = sub + "/keep." + ext;
            if (QString(ext) != "png")
                QFile::copy(target, t); // fails in a read-only folder; the png is the one that exists
            EXPECT_FALSE(SaveImageFile(&src, t)) << ext;
        }
        EXPECT_EQ(Read(target), original);
    }
    // Write permission comes back before the final save, and so that the temporary folder can be
    // removed.
    QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Saving over an existing file replaces it whole.
    ASSERT_TRUE(SaveImageFile(&src, target));
    auto backLoaded = LoadImageFile(target, ifUnknown);
    ASSERT_TRUE(backLoaded.Ok()) << backLoaded.Error().FullText().toStdString();
    const std::unique_ptr<TBitmap32> back = std::move(backLoaded).Value();
    EXPECT_EQ(MaxDiff(src, *back), 0);
    // Still one file, so the replacement took the old name rather than sitting beside it.
    EXPECT_EQ(QDir(sub).entryList(QDir::Files).size(), 1);
}

TEST_F(ImageUtils, DamagedFilesGiveNothing)
{
    const TBitmap32 src = Pattern(40, 30);
    for (const char* name : {"d.jpg", "d.png", "d.gif", "d.bmp", "d.tif"}) {
        const QString path = dir.filePath(name);
        ASSERT_TRUE(SaveImageFile(&src, path)) << name;
        const QByteArray whole = Read(path);
        // Each cut (half, 20 bytes, 3 bytes, empty) overwrites the same file. Both loaders must
        // fail, and LoadBitmapFile must leave b null.
        for (int keep : {int(whole.size()) / 2, 20, 3, 0}) {
            Write(name, whole.left(keep));
            // The decoder's own words come back with the failure.
            const auto loaded = LoadImageFile(path, ifUnknown);
            ASSERT_FALSE(loaded.Ok()) << name << " cut to " << keep;
            EXPECT_FALSE(loaded.Error().Message.isEmpty()) << name << " cut to " << keep;
            std::unique_ptr<TBitmap32> b;
            EXPECT_FALSE(LoadBitmapFile(b, path)) << name << " cut to " << keep;
            EXPECT_EQ(b, nullptr);
        }
    }
    EXPECT_FALSE(LoadImageFile(dir.filePath("missing.png"), ifPNG).Ok());
    // A missing file gives this exact message, and a folder path given as BMP fails too.
    EXPECT_EQ(LoadImageFile(dir.filePath("missing.jpg"), ifUnknown).Error().Message, "The file cannot be opened");
    EXPECT_FALSE(LoadImageFile(dir.path(), ifBMP).Ok());
}

TEST_F(ImageUtils, JpegNeedsTheLibraryForFullSizeLoading)
{
    const TBitmap32 src = Pattern(16, 16);
    const QString path = dir.filePath("j.jpg");
    ASSERT_TRUE(SaveImageFile(&src, path));
    // With the JPEG library shut down, only the full-size loader fails. InitJpegSupport afterwards
    // restores it for later tests.
    DoneJpegSupport();
    EXPECT_FALSE(LoadImageFile(path, ifUnknown).Ok());
    // The stream loader still decodes it.
    std::unique_ptr<TBitmap32> b;
    EXPECT_TRUE(LoadBitmapFile(b, path));
    InitJpegSupport();
    EXPECT_TRUE(LoadImageFile(path, ifJPEG).Ok());
}

TEST_F(ImageUtils, BareDibStreamsAndTheAlphaRule)
{
    // A 2 x 2 24-bit DIB with a 40-byte header and no file header, bottom-up.
    QByteArray dib;
    auto le32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            dib += char(v >> (8 * i));
    };
    auto le16 = [&](uint16_t v) {
        dib += char(v);
        dib += char(v >> 8);
    };
    // Header size 40, width 2, height 2 (positive means bottom-up), 1 plane, 24 bits, no
    // compression, then 16 bytes of image. Each row is 6 pixel bytes padded to 8 for 4-byte
    // alignment, and the resolution and colour counts are zero.
    le32(40);
    le32(2);
    le32(2);
    le16(1);
    le16(24);
    le32(0);
    le32(16);
    le32(0);
    le32(0);
    le32(0);
    le32(0);
    dib += QByteArray("\x00\x00\xFF"
                      "\x00\xFF\x00"
                      "\x00\x00",
                      8); // bottom row: red, green
    dib += QByteArray("\xFF\x00\x00"
                      "\xFF\xFF\xFF"
                      "\x00\x00",
                      8); // top row: blue, white
    QBuffer buf(&dib);
    ASSERT_TRUE(buf.open(QIODevice::ReadOnly));
    std::unique_ptr<TBitmap32> b;
    ASSERT_TRUE(LoadBitmapFromStream(b, &buf));
    // Pixels read as 0xAARRGGBB with (0,0) at the top. The file's second row (blue, white) lands
    // on y = 0, and the first (red, green) on y = 1.
    EXPECT_EQ(b->Pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(b->Pixel(1, 0), clWhite32);
    EXPECT_EQ(b->Pixel(0, 1), 0xFFFF0000u);
    EXPECT_EQ(b->Pixel(1, 1), 0xFF00FF00u);
    // A 24-bit picture carries no alpha, so it stays opaque.
    EXPECT_EQ(b->DrawMode, TDrawMode::dmOpaque);

    // The same through a core (12-byte) header, read from the stream's position.
    QByteArray core("junk", 4);
    auto c16 = [&](uint16_t v) {
        core += char(v);
        core += char(v >> 8);
    };
    // 12 and 0 form the 32-bit header size, then width 1, height 1, 1 plane and 24 bits as 16-bit
    // fields. The bytes 10 20 30 are stored blue first, so red is 0x30.
    c16(12);
    c16(0);
    c16(1);
    c16(1);
    c16(1);
    c16(24);
    core += QByteArray("\x10\x20\x30\x00", 4);
    QBuffer cbuf(&core);
    ASSERT_TRUE(cbuf.open(QIODevice::ReadOnly));
    // The seek skips "junk", proving the header is read from the current position.
    cbuf.seek(4);
    std::unique_ptr<TBitmap32> c;
    ASSERT_TRUE(LoadBitmapFromResource(c, &cbuf));
    EXPECT_EQ(c->Pixel(0, 0), Color32(0x30, 0x20, 0x10));

    // Transparency on a sampled pixel (even row and column) turns blending on; on odd ones only, not.
    struct Case {
        int x, y;
        TDrawMode mode;
    };
    // Only a transparent pixel at an even row and even column turns on blending. The odd cases
    // still keep the pixel's alpha of 0x80 (checked below).
    for (const Case& cs :
         {Case{2, 4, TDrawMode::dmBlend}, Case{3, 4, TDrawMode::dmOpaque}, Case{2, 5, TDrawMode::dmOpaque}}) {
        TBitmap32 pic(8, 8);
        pic.Clear(clWhite32);
        pic.SetPixel(cs.x, cs.y, 0x80FF0000u);
        std::vector<uint8_t> png;
        std::string error;
        ASSERT_TRUE(PngEncode(pic, png).Ok());
        QByteArray bytes(reinterpret_cast<const char*>(png.data()), qsizetype(png.size()));
        QBuffer pbuf(&bytes);
        ASSERT_TRUE(pbuf.open(QIODevice::ReadOnly));
        std::unique_ptr<TBitmap32> p;
        ASSERT_TRUE(LoadBitmapFromStream(p, &pbuf));
        EXPECT_EQ(p->DrawMode, cs.mode) << cs.x << "," << cs.y;
        EXPECT_EQ(p->Pixel(cs.x, cs.y), 0x80FF0000u);
    }
    std::unique_ptr<TBitmap32> none;
    // A null stream is refused.
    EXPECT_FALSE(LoadBitmapFromStream(none, nullptr));
}

TEST_F(ImageUtils, JpegToStreamAndResamplers)
{
    const TBitmap32 src = Pattern(32, 24);
    QByteArray bytes;
    QBuffer buf(&bytes);
    ASSERT_TRUE(buf.open(QIODevice::WriteOnly));
    // Quality 95. The stream must start with the 0xFF of the start marker.
    ASSERT_TRUE(SaveJpegToStream(src, buf, 95));
    buf.close();
    ASSERT_GT(bytes.size(), 100);
    EXPECT_EQ(uint8_t(bytes[0]), 0xFF);
    ASSERT_TRUE(buf.open(QIODevice::ReadOnly));
    std::unique_ptr<TBitmap32> back;
    int w = 0, h = 0;
    // w reports the source width, 32. The decoded picture must stay within a mean difference of 6.
    ASSERT_TRUE(LoadJpegScaled(back, buf, w, h, 0, 0, 100));
    EXPECT_EQ(w, 32);
    EXPECT_LE(MeanDiff(src, *back), 6.0);
    TBitmap32 empty;
    EXPECT_FALSE(SaveJpegToStream(empty, buf, 95));

    TBitmap32 b(4, 4);
    // Each kind 0 to 4 must install a resampler reporting the same code.
    for (int k = 0; k <= 4; ++k) {
        SetBitmapResampler(&b, TResamplerKind(k));
        ASSERT_NE(b.Resampler(), nullptr);
        EXPECT_EQ(int(b.Resampler()->Code()), k);
    }
    // Out-of-range kind 9 is expected to give code 4, and a null bitmap must be ignored.
    SetBitmapResampler(&b, 9);
    EXPECT_EQ(int(b.Resampler()->Code()), 4);
    SetBitmapResampler(nullptr, 2);
}

} // namespace
