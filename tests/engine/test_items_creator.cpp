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
    struct Case {
        const char* name;
        // What the detector found, kept for the log.
        const char* error;
    };
    const Case cases[] = {
        {"junk.jpg", "Not a picture this program reads"},
        {"cut.png", "PNG data truncated"},
        {"missing.png", "Cannot open file: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TThumbResult r;
        EXPECT_FALSE(CreateThumbnail(dir.filePath(c.name), TThumbParams{}, r));
        EXPECT_FALSE(r.Thumbnail);
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(r.Error, QString::fromLatin1(c.error));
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

namespace {

uint64_t Fnv(const void* Data, size_t Size)
{
    uint64_t h = 1469598103934665603ull;
    const auto* p = static_cast<const uint8_t*>(Data);
    for (size_t i = 0; i < Size; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

// Inserts a segment (marker, then its payload) right after a JPEG file's SOI marker.
void InsertSegment(const QString& Path, uint8_t Marker, const QByteArray& Payload)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    ASSERT_TRUE(bytes.startsWith("\xFF\xD8"));
    const int length = int(Payload.size()) + 2;
    ASSERT_LE(length, 0xFFFF);
    QByteArray segment;
    segment.append(char(0xFF)).append(char(Marker)).append(char(length >> 8)).append(char(length & 0xFF));
    bytes.insert(2, segment + Payload);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A picture with shapes and texture in every channel, so the hash has both kinds of bits, saved
// as a JPEG by our encoder.
void MakePhoto(const QString& Path, int W, int H)
{
    TBitmap32 b(W, H);
    uint32_t r = uint32_t(W * 31 + H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            r = r * 1103515245u + 12345u;
            const int block = ((x * 5 / W) + (y * 3 / H)) % 3;
            const uint8_t n = uint8_t((r >> 16) & 0x7F);
            b.SetPixel(x, y, Color32(uint8_t(block * 90 + n), uint8_t((x ^ y) & 0xFF), uint8_t(255 - block * 70 - n / 2)));
        }
    ASSERT_TRUE(SaveImageFile(&b, Path)) << Path.toStdString();
}

// An EXIF block holding only an orientation, little-endian.
QByteArray ExifOrientation(uint16_t Orientation)
{
    const char block[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                          char(Orientation), 0, 0, 0, 0, 0, 0, 0};
    return QByteArray(block, sizeof block);
}

} // namespace

// The thumbnail, its hash and its stored JPEG keep the values they had when these checksums were
// taken, whichever road the decode takes: a small file read whole with its head, a reduced DCT
// scale, a file larger than its head, a frame header past the first 64 KiB, and EXIF rotation.
TEST(ThumbnailCreator, KeepsItsPixelsHashAndStoredJpeg)
{
    EnsureApp();
    QTemporaryDir dir;
    struct Case {
        const char* name;
        int w, h;
        uint16_t orientation; // 0: no EXIF block
        int padding;          // bytes of a metadata segment before the frame header
        int wantW, wantH;
        uint64_t pixels;
        int64_t hash;
        uint64_t jpeg;
    } cases[] = {
        {"small.jpg", 200, 150, 0, 0, 152, 114, 9126870099999881874u, -4664623889638157, 11185116634808061190u},
        {"tall.jpg", 150, 260, 0, 0, 66, 114, 17785009325602960052u, -3431526462077952, 8425870679181725220u},
        {"scaled.jpg", 1000, 750, 0, 0, 152, 114, 17083308822839836564u, -5383408262065048230, 15573645408401472917u},
        {"large.jpg", 900, 500, 0, 0, 152, 84, 15220469390964637892u, -2984079601844328087, 13037611709675688288u},
        {"turned.jpg", 240, 160, 6, 0, 76, 114, 13238624557382295313u, 2320246747918757116, 5113618063418039526u},
        {"deep.jpg", 300, 200, 8, 65000, 76, 114, 11392741186356833177u, -71896645179118081, 11451768955733530122u},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(c.name);
        MakePhoto(path, c.w, c.h);
        if (c.padding > 0)
            InsertSegment(path, 0xEF, QByteArray(c.padding, 'm'));
        if (c.orientation > 0)
            InsertSegment(path, 0xE1, ExifOrientation(c.orientation));
        // The small ones fit in the 64 KiB head the loader reads first, the others do not.
        EXPECT_EQ(QFileInfo(path).size() > 65536, c.w * c.h >= 300 * 200) << c.name;
        TThumbResult r;
        ASSERT_TRUE(CreateThumbnail(path, TThumbParams{}, r)) << c.name;
        ASSERT_TRUE(r.Thumbnail);
        const TBitmap32& t = *r.Thumbnail;
        EXPECT_EQ(t.Width(), c.wantW) << c.name;
        EXPECT_EQ(t.Height(), c.wantH) << c.name;
        const bool turned = c.orientation >= 5;
        EXPECT_EQ(r.Width, turned ? c.h : c.w) << c.name;
        EXPECT_EQ(r.Height, turned ? c.w : c.h) << c.name;
        const uint64_t pixels = Fnv(t.Bits(), size_t(t.Width()) * size_t(t.Height()) * sizeof(TColor32));
        const uint64_t jpeg = Fnv(r.Jpeg.constData(), size_t(r.Jpeg.size()));
        EXPECT_EQ(pixels, c.pixels) << c.name;
        EXPECT_EQ(r.Hash, c.hash) << c.name;
        EXPECT_EQ(jpeg, c.jpeg) << c.name;
    }
}
