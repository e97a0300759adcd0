// The fitted loader: box rule, format sniffing and extension check, the JPEG scale road,
// EXIF orientation, transparency and failure cases, on pictures made here.
#include "../platform/codecs/CodecStatus.h"
#include "FittedLoading.h"
#include "imaging_fixture.h"

#include "BmpCodec.h"
#include "JpegCodec.h"
#include "PngCodec.h"
#include "TBitmap32.h"
#include "ImageFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

// Quadrants of clearly different colours, so any turn or mirror shows at the corners.
constexpr TColor32 TL = 0xFFFF0000u, TR = 0xFF00FF00u, BL = 0xFF0000FFu, BR = 0xFFFFFF00u;

// The split is at w/2 and h/2 with integer division, so an odd size puts the extra column or row
// in the right or bottom quadrants.
TBitmap32 Quadrants(int w, int h)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, y < h / 2 ? (x < w / 2 ? TL : TR) : (x < w / 2 ? BL : BR));
    return b;
}

// All four 8-bit channels, alpha included, must lie within tol. JPEG loss and resampling keep
// colours close but not exact.
bool Near(TColor32 a, TColor32 b, int tol = 40)
{
    for (int s = 0; s < 32; s += 8)
        if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > tol)
            return false;
    return true;
}

QByteArray Jpeg(const TBitmap32& b, int quality = 95) { return EncodeJpeg(b, quality); }

// An APP1 "Exif" segment holding IFD0 with one Orientation entry, placed after SOI and APP0.
QByteArray WithOrientation(const QByteArray& jpeg, int orientation, bool bigEndian)
{
    // The TIFF header is a byte-order mark, 42, and offset 8, which places IFD0 right after the
    // 8-byte header.
    QByteArray tiff;
    auto w16 = [&](int v) {
        if (bigEndian) {
            tiff += char(v >> 8);
            tiff += char(v);
        } else {
            tiff += char(v);
            tiff += char(v >> 8);
        }
    };
    // A 32-bit value is written as two 16-bit halves in the file's byte order, so big-endian puts
    // the high half first.
    auto w32 = [&](uint32_t v) {
        if (bigEndian) {
            w16(int(v >> 16));
            w16(int(v & 0xFFFF));
        } else {
            w16(int(v & 0xFFFF));
            w16(int(v >> 16));
        }
    };
    tiff += bigEndian ? "MM" : "II";
    w16(42);
    w32(8);
    w16(2); // two entries, the orientation second
    // The Make entry has type 2 (ASCII) and count 4, so its value fits inline in the 4-byte value
    // field and the reader must step over it.
    w16(0x010F);
    w16(2);
    w32(4);
    w32(0x41424300); // Make, inline ASCII
    // The orientation entry has type 3 (SHORT) and count 1. Its value fills the first two bytes of
    // the value field and a zero pads the rest. The following w32(0) ends the IFD chain.
    w16(0x0112);
    w16(3);
    w32(1);
    w16(orientation);
    w16(0);
    w32(0);
    QByteArray seg("\xFF\xE1", 2);
    // The segment length counts its own two bytes, the six of "Exif\0\0" and the TIFF block, but
    // not the FF E1 marker.
    const int len = 2 + 6 + int(tiff.size());
    seg += char(len >> 8);
    seg += char(len & 0xFF);
    seg += QByteArray("Exif\0\0", 6);
    seg += tiff;
    // The segment goes straight after SOI (offset 2), or after an APP0 when one follows SOI. The
    // APP0 length counts its two length bytes but not the marker, so that segment ends at 4 +
    // length.
    int at = 2;
    if (uint8_t(jpeg[2]) == 0xFF && uint8_t(jpeg[3]) == 0xE0)
        at = 4 + ((uint8_t(jpeg[4]) << 8) | uint8_t(jpeg[5]));
    QByteArray out = jpeg;
    out.insert(at, seg);
    return out;
}

// The fixture supplies dir and Write, which place the test files in a temporary directory.
class Fitted : public TImagingFileTest {};

// Multiple 0 only shrinks pictures too big for the box, and multiple 1 fits the box exactly. A
// larger multiple also allows enlarging, but only by a whole factor. For example, 6000 x 4000 in
// 152 x 114 is width-bound, and 4000 x 152 / 6000 = 101.3 gives 101. With multiple 1, 300 x 200
// scales by 1000/300, and 200 x 3.33 = 666.7 gives 667.
TEST(FitSize, BoxRules)
{
    struct Case {
        TPoint size, box;
        int multiple;
        TPoint want;
    };
    const Case cases[] = {
        {{300, 200}, {1000, 1000}, 3, {900, 600}},
        {{300, 200}, {1000, 1000}, 0, {300, 200}},
        {{300, 200}, {1000, 1000}, 1, {1000, 667}},
        {{400, 300}, {200, 200}, 2, {200, 150}},
        {{4000, 3000}, {240, 180}, 0, {240, 180}},
        {{100, 80}, {200, 200}, 0, {100, 80}},
        {{6000, 4000}, {152, 114}, 0, {152, 101}},
        {{4000, 6000}, {152, 114}, 0, {76, 114}},
        {{0, 0}, {100, 50}, 0, {0, 0}},
        {{0, 0}, {100, 50}, 1, {0, 50}},
        {{10, 10}, {5, 0}, 1, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitSize(c.size, c.box, c.multiple), c.want)
            << c.size.X << "x" << c.size.Y << " in " << c.box.X << "x" << c.box.Y << " m" << c.multiple;
    }
    // Largest whole multiple up to the limit: 3 x (300 x 200) fits 1000 x 1000, 4 x does not.
    EXPECT_EQ(FitSize({300, 200}, {1000, 1000}, 5), (TPoint{900, 600}));
    // Ties round to even: 5 x 0.5 = 2.5 -> 2.
    EXPECT_EQ(FitSize({10, 5}, {5, 100}, 1), (TPoint{5, 2}));
}

// Orientations 1-4 keep the 64 x 32 size, and 5-8 swap it to 32 x 64. Each row gives which source
// colour lands in each corner. Every case is written in both TIFF byte orders.
TEST_F(Fitted, ExifOrientationsTurnThePicture)
{
    const QByteArray plain = Jpeg(Quadrants(64, 32));
    // Where the top-left quadrant's colour ends up, and the output size, for each orientation.
    struct Case {
        int o;
        int w, h;
        TColor32 tl, tr, bl, br;
    };
    const Case cases[] = {
        {1, 64, 32, TL, TR, BL, BR}, {2, 64, 32, TR, TL, BR, BL}, {3, 64, 32, BR, BL, TR, TL},
        {4, 64, 32, BL, BR, TL, TR}, {5, 32, 64, TL, BL, TR, BR}, {6, 32, 64, BL, TL, BR, TR},
        {7, 32, 64, BR, TR, BL, TL}, {8, 32, 64, TR, BR, TL, BL},
    };
    for (bool big : {false, true}) {
        for (const Case& c : cases) {
            const QString path = Write(QString("o%1%2.jpg").arg(c.o).arg(big), WithOrientation(plain, c.o, big));
            std::unique_ptr<TBitmap32> bmp;
            TFittedImageInfo info;
            int w = 0, h = 0;
            // The last argument true applies the EXIF turn. w, info.Width and the bitmap must all
            // report the turned size.
            ASSERT_TRUE(LoadImageFitted(path, bmp, &info, 0, w, h, 0, 0, false, true)) << c.o;
            ASSERT_EQ(bmp->Width(), c.w) << c.o;
            ASSERT_EQ(bmp->Height(), c.h) << c.o;
            EXPECT_EQ(w, c.w) << c.o;
            EXPECT_EQ(info.Width, c.w) << c.o;
            EXPECT_EQ(info.Height, c.h) << c.o;
            // Samples sit one pixel in from each corner, inside a quadrant, away from the picture
            // edge.
            const int X = bmp->Width() - 2, Y = bmp->Height() - 2;
            EXPECT_TRUE(Near(bmp->Pixel(1, 1), c.tl)) << "orientation " << c.o << " big " << big;
            EXPECT_TRUE(Near(bmp->Pixel(X, 1), c.tr)) << "orientation " << c.o << " big " << big;
            EXPECT_TRUE(Near(bmp->Pixel(1, Y), c.bl)) << "orientation " << c.o << " big " << big;
            EXPECT_TRUE(Near(bmp->Pixel(X, Y), c.br)) << "orientation " << c.o << " big " << big;

            QByteArray head = WithOrientation(plain, c.o, big);
            // The orientation read from the bytes alone must match the tag the file load acted on.
            EXPECT_EQ(ReadExifOrientation(head), c.o);
        }
    }
    // With the setting off the picture stays as stored.
    const QString path = Write("off.jpg", WithOrientation(plain, 6, false));
    std::unique_ptr<TBitmap32> bmp;
    int w = 0, h = 0;
    ASSERT_TRUE(LoadImageFitted(path, bmp, nullptr, 0, w, h, 0, 0, false, false));
    EXPECT_EQ(bmp->Width(), 64);
    EXPECT_TRUE(Near(bmp->Pixel(1, 1), TL));
}

TEST(ExifReader, IgnoresWhatItCannotUnderstand)
{
    TBitmap32 b = Quadrants(16, 16);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(Took(JpegEncode(b, 90, bytes), error));
    const QByteArray jpeg(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    // -1 means a JPEG without a usable orientation, and -2 means data that is not a JPEG at all,
    // including empty data.
    EXPECT_EQ(ReadExifOrientation(jpeg), -1); // no APP1
    EXPECT_EQ(ReadExifOrientation(QByteArray("BM\0\0", 4)), -2);
    EXPECT_EQ(ReadExifOrientation(QByteArray()), -2);

    // A directory offset far past the data reads as zeros: no orientation, no crash.
    QByteArray seg("\xFF\xD8\xFF\xE1\x00\x10"
                   "Exif\0\0"
                   "II*\0\xFF\xFF\xFF\x7F",
                   20);
    EXPECT_EQ(ReadExifOrientation(seg), -1);
    // A value outside 1..8 comes back but turns nothing.
    TBitmap32 same = Quadrants(8, 4);
    // 9 is outside 1..8, so size and pixels stay as they were.
    ApplyOrientation(same, 9);
    EXPECT_EQ(same.Width(), 8);
    EXPECT_EQ(same.Pixel(0, 0), TL);
    // An XMP packet in an APP1 segment before the Exif one is passed over, not read as Exif.
    {
        const QByteArray tagged = WithOrientation(jpeg, 6, false);
        static const char packet[] = "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
        const QByteArray xmp(packet, qsizetype(sizeof packet - 1));
        // The segment length is the XMP payload plus its two length bytes. Inserting at 2 puts the
        // segment before the APP0 and the Exif segment.
        QByteArray seg("\xFF\xE1", 2);
        seg += char((xmp.size() + 2) >> 8);
        seg += char((xmp.size() + 2) & 0xFF);
        seg += xmp;
        QByteArray both = tagged;
        both.insert(2, seg);
        EXPECT_EQ(ReadExifOrientation(tagged), 6);
        EXPECT_EQ(ReadExifOrientation(both), 6);
        // An Exif segment without the tag is left by its length: the next one still counts.
        QByteArray doubled = WithOrientation(WithOrientation(jpeg, 8, false), 3, true);
        const qsizetype tagAt = doubled.indexOf(QByteArray("\x01\x12\x00\x03", 4));
        ASSERT_GT(tagAt, 0);
        doubled[tagAt + 1] = char(0x13); // the first segment's entry is no longer the orientation
        EXPECT_EQ(ReadExifOrientation(doubled), 8);
    }
    // Every cut of a real segment stays bounded.
    TBitmap32 small = Quadrants(8, 8);
    ASSERT_TRUE(Took(JpegEncode(small, 90, bytes), error));
    QByteArray full(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    const QByteArray tagged = WithOrientation(full, 6, true);
    // Each prefix of 0 to 59 bytes must give -1, -2 or 0..8, with no read beyond the cut.
    for (int cut = 0; cut < 60; ++cut) {
        const int o = ReadExifOrientation(tagged.left(cut));
        EXPECT_TRUE(o == -1 || o == -2 || (o >= 0 && o <= 8)) << cut;
    }
}

// In 2 x 900 fitted into 100 x 100, the width would scale to 0.22 and round to 0; the loader keeps
// at least one pixel. w and h still report the file's size.
TEST_F(Fitted, ThinPicturesKeepAPixelAcross)
{
    // 2 x 900 and 900 x 2 in a 100 x 100 box: the short side would round to 0.
    for (const TPoint size : {TPoint{2, 900}, TPoint{900, 2}}) {
        TBitmap32 thin(size.X, size.Y);
        thin.Clear(0xFF204060u);
        std::vector<uint8_t> png;
        std::string error;
        ASSERT_TRUE(PngEncode(thin, png).Ok()) << error;
        const QString path = Write(QStringLiteral("thin%1.png").arg(size.X),
                                   QByteArray(reinterpret_cast<const char*>(png.data()), qsizetype(png.size())));
        std::unique_ptr<TBitmap32> out;
        TFittedImageInfo info;
        int w = 100, h = 100;
        ASSERT_TRUE(LoadImageFitted(path, out, &info, 4, w, h, 0, 0, false, true)) << size.X;
        EXPECT_EQ(w, size.X);
        EXPECT_EQ(h, size.Y);
        EXPECT_EQ(out->Width(), size.X < size.Y ? 1 : 100);
        EXPECT_EQ(out->Height(), size.X < size.Y ? 100 : 1);
        EXPECT_TRUE(Near(out->Pixel(0, 0), 0xFF204060u));
    }
}

// The format comes from the content and the extension is only compared with it. JPEG and jpg match
// in any case, but jpe does not. A JPEG named .png still loads as JPEG, and a file without an
// extension never matches.
TEST_F(Fitted, FormatAndExtensionAreRecorded)
{
    const QByteArray jpeg = Jpeg(Quadrants(40, 20));
    std::vector<uint8_t> bmpBytes;
    TBitmap32 pic = Quadrants(12, 12);
    ASSERT_TRUE(BmpEncode(pic, bmpBytes));
    const QByteArray bmp(reinterpret_cast<const char*>(bmpBytes.data()), qsizetype(bmpBytes.size()));
    struct Case {
        const char* name;
        QByteArray data;
        TImageFormat format;
        bool matches;
    };
    const Case cases[] = {
        {"photo.JPEG", jpeg, ifJPEG, true}, {"photo.jpg", jpeg, ifJPEG, true},  {"photo.jpe", jpeg, ifJPEG, false},
        {"photo.png", jpeg, ifJPEG, false}, {"picture.png", bmp, ifBMP, false}, {"picture.BMP", bmp, ifBMP, true},
        {"noext", bmp, ifBMP, false},
    };
    for (const Case& c : cases) {
        const QString path = Write(c.name, c.data);
        std::unique_ptr<TBitmap32> out;
        TFittedImageInfo info;
        int w = 0, h = 0;
        ASSERT_TRUE(LoadImageFitted(path, out, &info, 2, w, h, 0, 0, false, true)) << c.name;
        EXPECT_EQ(info.Format, c.format) << c.name;
        EXPECT_EQ(info.ExtensionMatches, c.matches) << c.name;
    }
}

// With unknown size (0, 0), w and h come back as the header's 800 x 600. The 4:3 picture fits 40 x
// 40 as 40 x 30, and the far corners keep their quadrant colours.
TEST_F(Fitted, LargeJpegWithoutKnownSizeRecordsTheHeaderSize)
{
    const QString path = Write("big.jpg", Jpeg(Quadrants(800, 600), 85));
    std::unique_ptr<TBitmap32> out;
    TFittedImageInfo info;
    int w = 40, h = 40;
    ASSERT_TRUE(LoadImageFitted(path, out, &info, 4, w, h, 0, 0, true, true));
    EXPECT_EQ(out->Width(), 40);
    EXPECT_EQ(out->Height(), 30);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(info.Width, 800);
    EXPECT_EQ(info.Height, 600);
    EXPECT_TRUE(Near(out->Pixel(2, 2), TL));
    EXPECT_TRUE(Near(out->Pixel(37, 27), BR));

    // With a known size the sizes come back as decoded (1/8 of 800 x 600).
    w = 40;
    h = 30;
    std::unique_ptr<TBitmap32> known;
    ASSERT_TRUE(LoadImageFitted(path, known, nullptr, 4, w, h, 800, 600, false, true));
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 75);
    EXPECT_EQ(known->Width(), 40);
    EXPECT_EQ(known->Height(), 30);

    // Without the JPEG library the full decode still serves.
    DoneJpegSupport();
    w = 40;
    h = 40;
    std::unique_ptr<TBitmap32> fallback;
    TFittedImageInfo info2;
    ASSERT_TRUE(LoadImageFitted(path, fallback, &info2, 4, w, h, 0, 0, false, true));
    EXPECT_EQ(w, 800);
    EXPECT_EQ(fallback->Width(), 40);
}

// Multiple 4 would allow a 2x fit of 200 x 160, yet the picture comes back at 100 x 80 with every
// pixel equal to the source. No resampling or filter touched it.
TEST_F(Fitted, SmallPictureIsNeitherEnlargedNorSharpened)
{
    TBitmap32 pic(100, 80);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x)
            pic.SetPixel(x, y, Color32(uint8_t(x * 2), uint8_t(y * 3), uint8_t((x * y) & 255)));
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(PngEncode(pic, png).Ok());
    const QString path =
        Write("small.png", QByteArray(reinterpret_cast<const char*>(png.data()), qsizetype(png.size())));
    std::unique_ptr<TBitmap32> out;
    int w = 200, h = 200;
    ASSERT_TRUE(LoadImageFitted(path, out, nullptr, 4, w, h, 0, 0, true, false));
    ASSERT_EQ(out->Width(), 100);
    ASSERT_EQ(out->Height(), 80);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 80);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(out->Pixel(x, y), pic.Pixel(x, y)) << x << "," << y;
}

// Fully transparent pixels end as opaque black, not as the file's white. The pre-sized white
// bitmap shows the loader fills the output rather than reusing its old pixels.
TEST_F(Fitted, TransparentPictureIsBlendedOnOpaqueBlack)
{
    TBitmap32 pic(20, 20);
    pic.Clear(0x00FFFFFFu);                  // fully transparent white
    pic.FillRect(0, 0, 10, 20, 0xFF00FF00u); // opaque green left half
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(PngEncode(pic, png).Ok());
    const QString path =
        Write("alpha.png", QByteArray(reinterpret_cast<const char*>(png.data()), qsizetype(png.size())));
    auto out = std::make_unique<TBitmap32>(20, 20);
    out->Clear(clWhite32); // same size: SetSize alone would keep this
    int w = 0, h = 0;
    ASSERT_TRUE(LoadImageFitted(path, out, nullptr, 0, w, h, 0, 0, false, false));
    EXPECT_EQ(out->Pixel(2, 5), 0xFF00FF00u);
    EXPECT_EQ(out->Pixel(15, 5), clBlack32);
}

// A PNG much larger than the box is reduced while its rows are read (the whole picture is never
// held) and fitted as the whole decode would be; a transparent band still ends on black, and
// the same file cut short is refused.
TEST_F(Fitted, LargePngIsReducedAsItsRowsComeIn)
{
    // The left third is opaque, the middle third's alpha rises with y, and the right third has
    // alpha 0. Neither size is a whole multiple of the 100-pixel box.
    const int W = 1203, H = 901;
    TBitmap32 pic(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            pic.SetPixel(x, y, Color32(uint8_t(x * 255 / W), uint8_t(y * 255 / H), uint8_t((x + y) * 255 / (W + H)),
                                       x < W / 3 ? 255 : x < 2 * W / 3 ? uint8_t(y * 255 / H) : 0));
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(PngEncode(pic, png).Ok());
    const QByteArray bytes(reinterpret_cast<const char*>(png.data()), qsizetype(png.size()));
    const QString path = Write("large.png", bytes);

    std::unique_ptr<TBitmap32> out;
    TFittedImageInfo info;
    int w = 100, h = 100;
    // 1203 x 901 in 100 x 100 is width-bound, and 901 x 100 / 1203 = 74.9 gives 75 rows.
    ASSERT_TRUE(LoadImageFitted(path, out, &info, 2, w, h, 0, 0, false, false));
    EXPECT_EQ(w, W);
    EXPECT_EQ(h, H);
    EXPECT_EQ(info.Width, W);
    EXPECT_EQ(info.Height, H);
    EXPECT_EQ(info.Format, ifPNG);
    ASSERT_EQ(out->Width(), 100);
    ASSERT_EQ(out->Height(), 75);

    // What the whole decode gives fitted with the same resampler.
    TBitmap32 whole;
    ASSERT_TRUE(DecodeImageFile(path, ifPNG, whole));
    // Resampler 2 matches the load's argument, and stretching onto black mirrors the loader's
    // blend, so the two should differ only by rounding.
    SetBitmapResampler(&whole, 2);
    TBitmap32 want(100, 75);
    want.Clear(clBlack32);
    want.StretchDraw(want.BoundsRect(), whole);
    // Close everywhere; away from the sharp edges between the bands, all but equal.
    double total = 0;
    int worst = 0;
    for (int y = 0; y < 75; ++y) {
        for (int x = 0; x < 100; ++x) {
            const TColor32 a = out->Pixel(x, y), b = want.Pixel(x, y);
            EXPECT_EQ(a >> 24, 255u);
            // The band edges land near output x 33 and 67 (401 and 802 source pixels divided by
            // 12.03). Columns within 2 of them are left out of the worst-case check.
            const bool nearEdge = std::abs(x - 33) <= 2 || std::abs(x - 67) <= 2;
            for (int s = 0; s < 24; s += 8) {
                const int d = std::abs(int((a >> s) & 255) - int((b >> s) & 255));
                total += d;
                if (!nearEdge)
                    worst = std::max(worst, d);
            }
        }
    }
    // The mean absolute difference over all 100 x 75 x 3 colour channels must stay at or below
    // 1.5. Elsewhere, no channel may differ by more than 6.
    EXPECT_LE(total / (100 * 75 * 3), 1.5);
    EXPECT_LE(worst, 6);
    // The transparent band is black; the opaque one keeps its colours.
    EXPECT_EQ(out->Pixel(95, 40), clBlack32);
    // Output (5, 40) maps to about source (60, 480), since 5 x 12.03 is about 60 and 40 x 12.01 is
    // about 480.
    EXPECT_TRUE(Near(out->Pixel(5, 40), pic.Pixel(60, 480), 8));

    // The same path now holds half the bytes. The fitted load must fail with that message and
    // leave cut null rather than holding a partial picture.
    Write("large.png", bytes.left(bytes.size() / 2));
    std::unique_ptr<TBitmap32> cut;
    w = h = 100;
    const TStatus cutLoad = LoadImageFitted(path, cut, nullptr, 2, w, h, 0, 0, false, false);
    ASSERT_FALSE(cutLoad.Ok());
    EXPECT_EQ(cutLoad.Error().Message, "PNG data truncated");
    EXPECT_EQ(cut, nullptr);
}

// The 2 x 2 BMP is 70 bytes. Padded with zeros to 99 bytes it is refused as too short, while 100
// bytes loads.
TEST_F(Fitted, FailuresLeaveBitmapAndInfoAloneAndSayWhy)
{
    TBitmap32 tiny(2, 2);
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(BmpEncode(tiny, bmp)); // 70 bytes
    QByteArray b99(reinterpret_cast<const char*>(bmp.data()), qsizetype(bmp.size()));
    b99.append(QByteArray(29, '\0'));
    QByteArray b100 = b99 + QByteArray(1, '\0');
    const QByteArray jpeg = Jpeg(Quadrants(64, 64));
    TBitmap32 ten = Quadrants(10, 10);
    ASSERT_TRUE(BmpEncode(ten, bmp));
    const QByteArray big(reinterpret_cast<const char*>(bmp.data()), qsizetype(bmp.size()));
    struct Case {
        const char* name;
        QByteArray data;
        bool ok;
        // The detector's words.
        const char* message;
    };
    const Case cases[] = {
        {"b99.bmp", b99, false, "The file is too short to hold a picture"},
        {"b100.bmp", b100, true, ""},
        {"text.jpg", QByteArray(200, 'x'), false, "Not a picture this program reads"},
        {"cut.jpg", jpeg.left(jpeg.size() / 2), false, "Premature end of JPEG file"},
        {"cut.bmp", big.left(200), false, "BMP pixel data truncated"},
        {"zero.png", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(120, '\0'), false, "PNG data truncated"},
        {"gif.gif", QByteArray("GIF89a") + QByteArray(120, '\xFF'), false, "Not a GIF file"},
    };
    for (const Case& c : cases) {
        const QString path = Write(c.name, c.data);
        // The output is pre-filled, and info.Width, w and h are preset. A failed load must leave
        // all of them as they were.
        auto out = std::make_unique<TBitmap32>(3, 3);
        out->Clear(0xFF123456u);
        TFittedImageInfo info;
        info.Width = 77;
        int w = 10, h = 10;
        const TStatus loaded = LoadImageFitted(path, out, &info, 0, w, h, 0, 0, false, true);
        EXPECT_EQ(loaded.Ok(), c.ok) << c.name;
        if (!c.ok) {
            EXPECT_EQ(loaded.Ok() ? std::string() : loaded.Error().Message.toStdString(), c.message) << c.name;
            EXPECT_EQ(out->Width(), 3) << c.name;
            EXPECT_EQ(out->Pixel(1, 1), 0xFF123456u) << c.name;
            EXPECT_EQ(info.Width, 77) << c.name;
            EXPECT_EQ(w, 10) << c.name;
        }
    }
    std::unique_ptr<TBitmap32> none;
    int w = 0, h = 0;
    // A missing file reports the system's error text after "Cannot open file:". A folder is
    // refused before any reading, and none stays null.
    const TStatus missing = LoadImageFitted(dir.filePath("missing.jpg"), none, nullptr, 0, w, h, 0, 0, false, true);
    ASSERT_FALSE(missing.Ok());
    EXPECT_EQ(missing.Error().Message, "Cannot open file: No such file or directory");
    const TStatus folder = LoadImageFitted(dir.path(), none, nullptr, 0, w, h, 0, 0, false, true);
    ASSERT_FALSE(folder.Ok());
    EXPECT_EQ(folder.Error().Message, "Not a regular file");
    EXPECT_EQ(none, nullptr);
}

// Reference thumbnails are made serially first. Then four threads each load every file ten times,
// and thread t starts at file t, so different formats decode at the same moment. Any size or byte
// difference counts as a mismatch.
TEST_F(Fitted, ThreadsGiveTheSameThumbnails)
{
    // Every format at once on several threads, as the thumbnail workers do.
    const TBitmap32 pic = Quadrants(300, 200);
    QStringList files;
    for (const char* name : {"t.jpg", "t.png", "t.gif", "t.tif", "t.bmp"}) {
        files << dir.filePath(name);
        ASSERT_TRUE(SaveImageFile(&pic, files.last())) << name;
    }
    // The sixth file is a JPEG tagged orientation 6, so the turn also runs on several threads at
    // once.
    files << Write("t6.jpg", WithOrientation(Jpeg(pic), 6, false));
    std::vector<std::unique_ptr<TBitmap32>> expected(size_t(files.size()));
    for (int i = 0; i < files.size(); ++i) {
        int w = 64, h = 64;
        ASSERT_TRUE(LoadImageFitted(files[i], expected[size_t(i)], nullptr, 4, w, h, 0, 0, true, true));
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round)
                for (int k = 0; k < files.size(); ++k) {
                    const int i = (k + t) % int(files.size());
                    std::unique_ptr<TBitmap32> b;
                    int w = 64, h = 64;
                    if (!LoadImageFitted(files[i], b, nullptr, 4, w, h, 0, 0, true, true) ||
                        b->Width() != expected[size_t(i)]->Width() || b->Height() != expected[size_t(i)]->Height() ||
                        std::memcmp(b->Bits(), expected[size_t(i)]->Bits(), size_t(b->Width() * b->Height()) * 4) != 0)
                        ++mismatches;
                }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(Fitted, CenteredBitmap)
{
    const QString path = Write("pic.jpg", Jpeg(Quadrants(40, 20)));
    // A file that does not exist still yields a bitmap of the requested size in the fill colour.
    // An empty path gives nullptr.
    auto plain = CreateCenteredBitmap(dir.filePath("gone.jpg"), nullptr, 30, 20, true, 0xFF336699u, false);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->Pixel(15, 10), 0xFF336699u);
    EXPECT_EQ(CreateCenteredBitmap(QString(), nullptr, 30, 20, true, 0xFF336699u, false), nullptr);

    // 1:1: the 40 x 20 picture in the middle of 100 x 100.
    auto one = CreateCenteredBitmap(path, nullptr, 100, 100, false, 0xFF336699u, false);
    EXPECT_EQ(one->Pixel(29, 50), 0xFF336699u);
    EXPECT_TRUE(Near(one->Pixel(32, 42), TL));
    EXPECT_TRUE(Near(one->Pixel(68, 58), BR));
    EXPECT_EQ(one->Pixel(50, 61), 0xFF336699u);
    // Stretched: fitted up to 100 x 50, centred vertically.
    auto big = CreateCenteredBitmap(path, nullptr, 100, 100, true, 0xFF336699u, false);
    EXPECT_EQ(big->Pixel(50, 20), 0xFF336699u);
    EXPECT_TRUE(Near(big->Pixel(5, 30), TL));
    EXPECT_TRUE(Near(big->Pixel(95, 70), BR));
}

} // namespace
