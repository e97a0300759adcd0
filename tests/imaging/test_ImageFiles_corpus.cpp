// Files as cameras, phones, scanners and web pages write them, made here at run time by
// ImageMagick, libjpeg-turbo's tools and vips, and decoded by us and by ImageMagick: the full
// decode (turned by EXIF as the viewer turns it) and the thumbnail loader must show the same
// picture within a small tolerance. Skipped when the tools are missing (tools/setup-debian.sh
// installs them).
#include "../platform/codecs/CodecStatus.h"
#include "FittedLoading.h"
#include "ImageFiles.h"
#include "JpegSize.h"
#include "FileNameCodec.h"
#include "PngCodec.h"
#include "TCodecSource.h"
#include "TBitmap32.h"
#include "imaging_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

// A picture as ImageMagick gives it: straight RGBA bytes.
struct TReference {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Rgba;
};

// The real ImageMagick: a stand-in named "convert" may sit earlier on the PATH.
QString ConvertTool()
{
    for (const char* p : {"/usr/bin/convert-im6.q16", "/usr/bin/convert-im6", "/usr/bin/convert"})
        if (QFileInfo(QString::fromLatin1(p)).isExecutable())
            return QString::fromLatin1(p);
    return {};
}

bool ToolsPresent()
{
    return !ConvertTool().isEmpty() && QFileInfo(QStringLiteral("/usr/bin/cjpeg")).isExecutable() &&
           QFileInfo(QStringLiteral("/usr/bin/jpegtran")).isExecutable() &&
           QFileInfo(QStringLiteral("/usr/bin/vips")).isExecutable();
}

// Runs a shell line in Dir with $C naming ImageMagick; its output on failure.
bool RunShell(const QString& Dir, const QString& Line, QString& Output)
{
    QProcess p;
    p.setWorkingDirectory(Dir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("C"), ConvertTool());
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("set -e; ") + Line});
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        Output = QStringLiteral("timed out");
        return false;
    }
    Output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Fills Ref from a PAM (any depth) or a PPM file's bytes.
bool ParseNetpbm(const QByteArray& Bytes, TReference& Ref)
{
    int depth = 0;
    qsizetype start = 0;
    if (Bytes.startsWith("P7\n")) {
        const qsizetype end = Bytes.indexOf("ENDHDR\n");
        if (end < 0)
            return false;
        for (const QByteArray& line : Bytes.left(end).split('\n')) {
            const QList<QByteArray> kv = line.split(' ');
            if (kv.size() < 2)
                continue;
            if (kv[0] == "WIDTH")
                Ref.Width = kv[1].toInt();
            else if (kv[0] == "HEIGHT")
                Ref.Height = kv[1].toInt();
            else if (kv[0] == "DEPTH")
                depth = kv[1].toInt();
        }
        start = end + 7;
    } else if (Bytes.startsWith("P6\n")) {
        // djpeg writes "P6\nW H\n255\n".
        const QList<QByteArray> lines = Bytes.left(64).split('\n');
        if (lines.size() < 4)
            return false;
        const QList<QByteArray> wh = lines[1].split(' ');
        if (wh.size() != 2)
            return false;
        Ref.Width = wh[0].toInt();
        Ref.Height = wh[1].toInt();
        depth = 3;
        start = lines[0].size() + lines[1].size() + lines[2].size() + 3;
    }
    const size_t n = size_t(Ref.Width) * size_t(Ref.Height);
    if (depth < 1 || depth > 4 || n == 0 || size_t(Bytes.size() - start) < n * size_t(depth))
        return false;
    const uint8_t* px = reinterpret_cast<const uint8_t*>(Bytes.constData()) + start;
    Ref.Rgba.resize(n * 4);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* s = px + i * size_t(depth);
        uint8_t* d = &Ref.Rgba[i * 4];
        const bool grey = depth <= 2;
        d[0] = s[0];
        d[1] = grey ? s[0] : s[1];
        d[2] = grey ? s[0] : s[2];
        d[3] = depth == 2 ? s[1] : depth == 4 ? s[3] : 255;
    }
    return true;
}

// ImageMagick's decode of Path's first picture, read with ReadOps and then changed by Ops, as
// RGBA; a ".ppm" path is the reference itself (made by djpeg where ImageMagick's size policy
// refuses the picture).
bool ReferenceDecode(const QString& Dir, const QString& Path, const QString& ReadOps, const QString& Ops,
                     TReference& Ref, QString& Output)
{
    QString out = Path;
    if (!Path.endsWith(QLatin1String(".ppm"))) {
        out = Dir + QStringLiteral("/reference.pam");
        if (!RunShell(
                Dir,
                QStringLiteral("\"$C\" %1 '%2[0]' %3 -depth 8 -type TrueColorAlpha '%4'").arg(ReadOps, Path, Ops, out),
                Output))
            return false;
    }
    QFile f(out);
    return f.open(QIODevice::ReadOnly) && ParseNetpbm(f.readAll(), Ref);
}

// Mean and largest channel difference between our picture and the reference, colours weighed by
// their opacity. OverBlack compares the reference as laid over black, as the thumbnail loader
// lays transparent pictures.
struct TDifference {
    double Mean = 0;
    int Max = 0;
};

TDifference Compare(const TBitmap32& Ours, const TReference& Ref, bool OverBlack)
{
    TDifference d;
    int64_t sum = 0;
    for (int y = 0; y < Ref.Height; ++y)
        for (int x = 0; x < Ref.Width; ++x) {
            const TColor32 c = Ours.Pixel(x, y);
            const uint8_t* r = &Ref.Rgba[(size_t(y) * size_t(Ref.Width) + size_t(x)) * 4];
            int ours[4] = {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF), int(c >> 24)};
            int ref[4] = {r[0], r[1], r[2], r[3]};
            if (OverBlack) {
                for (int i = 0; i < 3; ++i)
                    ref[i] = (ref[i] * ref[3] + 127) / 255;
                ref[3] = ours[3];
            } else {
                // What shows is the colour times its opacity: the colour of a nearly transparent
                // pixel may round differently.
                for (int i = 0; i < 3; ++i) {
                    ours[i] = (ours[i] * ours[3] + 127) / 255;
                    ref[i] = (ref[i] * ref[3] + 127) / 255;
                }
            }
            for (int i = 0; i < 4; ++i) {
                const int diff = std::abs(ours[i] - ref[i]);
                sum += diff;
                d.Max = std::max(d.Max, diff);
            }
        }
    const int64_t count = int64_t(Ref.Width) * Ref.Height * 4;
    d.Mean = count > 0 ? double(sum) / double(count) : 0;
    return d;
}

bool HasTransparency(const TReference& Ref)
{
    for (size_t i = 3; i < Ref.Rgba.size(); i += 4)
        if (Ref.Rgba[i] != 255)
            return true;
    return false;
}

// One variant: the shell line that writes File, the ImageMagick options that give what a user
// must see (GIF: the first frame on white; EXIF or TIFF orientation applied) and the tolerance.
struct TVariant {
    const char* File;
    const char* Make;
    const char* RefOps;
    double MeanTolerance;
    int MaxTolerance;
    // The file ImageMagick reads for the reference when not File itself.
    const char* RefFile = nullptr;
    // The same for the thumbnail's fast JPEG decode.
    const char* FastRefFile = nullptr;
    // An EXIF block put right after the start marker: its orientation (0: no block), its byte
    // order and whether it carries a thumbnail of its own (a flat red one).
    int ExifOrientation = 0;
    bool ExifBigEndian = false;
    bool ExifThumbnail = false;
};

// The source pictures: a photo with odd sides (chroma blocks cut at the edges) and one with an
// alpha ramp.
constexpr const char* SOURCES = "\"$C\" rose: -crop 67x45+0+0 +repage -depth 8 src.png; "
                                "\"$C\" rose: -crop 67x45+0+0 +repage -depth 8 src.ppm; "
                                "\"$C\" -size 45x67 gradient: -rotate 90 ramp.png; "
                                "\"$C\" src.png ramp.png -alpha off -compose CopyOpacity -composite -depth 8 srca.png";

// clang-format off
const TVariant VARIANTS[] = {
    // JPEG
    {"baseline.jpg", "cjpeg -quality 90 src.ppm > baseline.jpg", "", 0.5, 8},
    {"progressive.jpg", "cjpeg -progressive src.ppm > progressive.jpg", "", 0.5, 8},
    {"s444.jpg", "cjpeg -sample 1x1 src.ppm > s444.jpg", "", 0.5, 8},
    {"s422.jpg", "cjpeg -sample 2x1 src.ppm > s422.jpg", "", 0.5, 8},
    {"s440.jpg", "cjpeg -sample 1x2 src.ppm > s440.jpg", "", 0.5, 8},
    {"s411.jpg", "cjpeg -sample 4x1 src.ppm > s411.jpg", "", 0.5, 8},
    {"grey.jpg", "cjpeg -grayscale src.ppm > grey.jpg", "", 0.5, 8},
    {"restart.jpg", "cjpeg -restart 1 src.ppm > restart.jpg", "", 0.5, 8},
    {"arithmetic.jpg", "cjpeg -arithmetic src.ppm > arithmetic.jpg", "", 0.5, 8},
    {"progarith.jpg", "cjpeg -progressive -arithmetic -restart 2 src.ppm > progarith.jpg", "", 0.5, 8},
    // Stray bytes before the end marker, as some editors leave them: libjpeg warns, the picture is whole.
    {"strayed.jpg", "cjpeg src.ppm > s.jpg; { head -c -2 s.jpg; printf 'stray'; printf '\\377\\331'; } > strayed.jpg", "", 0.5, 8},
    // One scan per component without progression, as some scanners write.
    {"noninterleaved.jpg", "printf '0;\\n1;\\n2;\\n' > scans.txt; cjpeg -scans scans.txt src.ppm > noninterleaved.jpg", "", 0.5, 8},
    {"optimized.jpg", "cjpeg -optimize -dct float src.ppm > optimized.jpg", "", 0.5, 8},
    {"cmyk.jpg", "\"$C\" src.png -colorspace CMYK cmyk.jpg", "-colorspace sRGB", 2, 24},
    {"vipscmyk.jpg", "\"$C\" src.png -colorspace CMYK cmyk.tif; vips copy cmyk.tif vipscmyk.jpg", "-colorspace sRGB", 2, 24},
    {"icc.jpg", "P=/usr/share/color/icc/ghostscript/srgb.icc; if [ -f $P ]; then \"$C\" src.png -profile $P icc.jpg; else \"$C\" src.png icc.jpg; fi", "", 0.5, 8},
    // A phone's EXIF block first, then metadata that pushes the frame header past 64 KiB.
    {"bigmeta.jpg", "cjpeg src.ppm > plain.jpg; head -c 65000 /dev/zero | tr '\\0' x > c.txt; wrjpgcom -cfile c.txt plain.jpg > m1.jpg; wrjpgcom -cfile c.txt m1.jpg > bigmeta.jpg", "-auto-orient", 0.5, 8, nullptr, nullptr, 6},
    {"junk.jpg", "cjpeg src.ppm > junk.jpg; yes trailing-junk | head -c 3000 >> junk.jpg", "", 0.5, 8},
    {"tiny.jpg", "\"$C\" -size 1x1 xc:'#336699' tiny.jpg", "", 0.5, 8},
    {"thin.jpg", "\"$C\" -size 1x300 gradient:red-blue thin.jpg", "", 0.5, 8},
    {"wide.jpg", "{ printf 'P6\\n65500 3\\n255\\n'; head -c 589500 /dev/urandom; } > wide.ppm; cjpeg wide.ppm > wide.jpg; djpeg wide.jpg > wideref.ppm; djpeg -dct fast -nosmooth wide.jpg > widefast.ppm", "", 0.5, 8, "wideref.ppm", "widefast.ppm"},
    {"exif1.jpg", "cjpeg src.ppm > exif1.jpg", "-auto-orient", 0.5, 8, nullptr, nullptr, 1},
    {"exif2.jpg", "cjpeg src.ppm > exif2.jpg", "-auto-orient", 0.5, 8, nullptr, nullptr, 2},
    {"exif3.jpg", "cjpeg src.ppm > exif3.jpg", "-auto-orient", 0.5, 8, nullptr, nullptr, 3},
    {"exif4.jpg", "cjpeg src.ppm > exif4.jpg", "-auto-orient", 0.5, 8, nullptr, nullptr, 4},
    {"exif5.jpg", "cjpeg src.ppm > exif5.jpg", "-auto-orient", 0.5, 8, nullptr, nullptr, 5},
    {"exif6.jpg", "cjpeg src.ppm > exif6.jpg", "-auto-orient", 0.5, 8, nullptr, nullptr, 6},
    {"exif7.jpg", "cjpeg src.ppm > exif7.jpg", "-auto-orient", 0.5, 8, nullptr, nullptr, 7},
    {"exif8.jpg", "cjpeg src.ppm > exif8.jpg", "-auto-orient", 0.5, 8, nullptr, nullptr, 8},
    {"exifmm.jpg", "cjpeg src.ppm > exifmm.jpg", "-auto-orient", 0.5, 8, nullptr, nullptr, 6, true},
    {"exifthumb.jpg", "cjpeg src.ppm > exifthumb.jpg", "-auto-orient", 0.5, 8, nullptr, nullptr, 8, true, true},
    {"exifprog.jpg", "cjpeg -progressive src.ppm > exifprog.jpg", "-auto-orient", 0.5, 8, nullptr, nullptr, 5},
    // PNG
    {"pal1.png", "\"$C\" src.png -colors 2 -define png:bit-depth=1 -define png:color-type=3 pal1.png", "", 0, 0},
    {"pal2.png", "\"$C\" src.png -colors 4 -define png:bit-depth=2 -define png:color-type=3 pal2.png", "", 0, 0},
    {"pal4.png", "\"$C\" src.png -colors 16 -define png:bit-depth=4 -define png:color-type=3 pal4.png", "", 0, 0},
    {"pal8trns.png", "\"$C\" srca.png -channel A -threshold 50% +channel PNG8:pal8trns.png", "", 0, 0},
    {"grey8.png", "\"$C\" src.png -colorspace Gray -define png:color-type=0 grey8.png", "", 0, 0},
    {"grey16.png", "\"$C\" src.png -colorspace Gray -depth 16 -define png:color-type=0 grey16.png", "", 0.5, 1},
    {"greya.png", "\"$C\" srca.png -colorspace Gray -define png:color-type=4 greya.png", "", 0, 0},
    {"rgb16.png", "\"$C\" src.png -depth 16 PNG48:rgb16.png", "", 0.5, 1},
    {"rgba16.png", "\"$C\" srca.png -depth 16 PNG64:rgba16.png", "", 0.5, 1},
    {"adam7.png", "\"$C\" srca.png -interlace PNG adam7.png", "", 0, 0},
    // Stored with gamma 0.6: shown as sRGB, as browsers show it.
    {"gamma.png", "\"$C\" src.png -set gamma 0.6 -define png:include-chunk=gAMA gamma.png", "-gamma 1.32", 1, 4},
    {"junk.png", "\"$C\" src.png junk.png; yes trailing-junk | head -c 3000 >> junk.png", "", 0, 0},
    {"mono.png", "\"$C\" src.png -monochrome -define png:bit-depth=1 -define png:color-type=0 mono.png", "", 0, 0},
    {"rgbtrns.png", "\"$C\" src.png -transparent \"$(\"$C\" src.png -format '%[pixel:p{0,0}]' info:)\" -define png:color-type=2 rgbtrns.png", "", 0, 0},
    {"greytrns.png", "\"$C\" src.png -colorspace Gray -transparent \"$(\"$C\" src.png -colorspace Gray -format '%[pixel:p{0,0}]' info:)\" -define png:color-type=0 greytrns.png", "", 0, 0},
    {"greya16.png", "\"$C\" srca.png -colorspace Gray -depth 16 -define png:color-type=4 greya16.png", "", 0.5, 1},
    // TIFF
    {"none.tif", "\"$C\" src.png -compress None none.tif", "", 0, 0},
    {"lzw.tif", "\"$C\" src.png -compress LZW lzw.tif", "", 0, 0},
    {"zip.tif", "\"$C\" srca.png -compress Zip zip.tif", "", 0, 1},
    {"jpeg.tif", "\"$C\" src.png -compress JPEG jpeg.tif", "", 1, 12},
    {"packbits.tif", "\"$C\" src.png -compress RLE packbits.tif", "", 0, 0},
    {"tiles.tif", "\"$C\" src.png -define tiff:tile-geometry=16x16 tiles.tif", "", 0, 0},
    {"rgb16.tif", "\"$C\" src.png -depth 16 rgb16.tif", "", 0.5, 1},
    {"cmyk.tif", "\"$C\" src.png -colorspace CMYK cmyk.tif", "-colorspace sRGB", 2, 24},
    {"grey.tif", "\"$C\" src.png -colorspace Gray grey.tif", "", 0, 0},
    // 16-bit colour maps: libtiff and ImageMagick round them to 8 bits apart.
    {"palette.tif", "\"$C\" src.png -type Palette palette.tif", "", 0.5, 1},
    {"pages.tif", "\"$C\" src.png ramp.png pages.tif", "", 0, 0},
    {"planar.tif", "\"$C\" src.png -interlace Plane planar.tif", "", 0, 0},
    // libtiff's Lab to RGB model differs from ImageMagick's in the dark tones.
    {"lab.tif", "\"$C\" src.png -colorspace Lab lab.tif", "-colorspace sRGB", 3, 32},
    {"cmyka.tif", "\"$C\" srca.png -colorspace CMYK cmyka.tif", "-colorspace sRGB", 2, 24},
    {"vipsjpeg.tif", "vips tiffsave src.png vipsjpeg.tif --compression jpeg", "", 1, 12},
    {"pyramid.tif", "vips tiffsave src.png pyramid.tif --tile --pyramid --tile-width 16 --tile-height 16", "", 0, 0},
    {"cmykatiles.tif", "\"$C\" srca.png -colorspace CMYK -compress LZW -define tiff:tile-geometry=16x16 cmykatiles.tif", "-colorspace sRGB", 2, 24},
    {"g4.tif", "\"$C\" src.png -monochrome -compress Group4 g4.tif", "", 0, 0},
    {"rgba16.tif", "\"$C\" srca.png -depth 16 -compress LZW -define tiff:predictor=2 rgba16.tif", "", 0.5, 1},
    {"grey16.tif", "\"$C\" src.png -colorspace Gray -depth 16 grey16.tif", "", 0.5, 1},
    {"vipstiles.tif", "vips tiffsave src.png vipstiles.tif --tile --tile-width 16 --tile-height 16 --compression deflate", "", 0, 0},
    {"orient6.tif", "\"$C\" src.png -orient RightTop orient6.tif", "-auto-orient", 0, 0},
    {"orient5.tif", "\"$C\" src.png -orient LeftTop orient5.tif", "-auto-orient", 0, 0},
    {"orient7.tif", "\"$C\" src.png -orient RightBottom orient7.tif", "-auto-orient", 0, 0},
    {"orient8.tif", "\"$C\" src.png -orient LeftBottom orient8.tif", "-auto-orient", 0, 0},
    {"orient3.tif", "\"$C\" src.png -orient BottomRight orient3.tif", "-auto-orient", 0, 0},
    // GIF
    {"interlaced.gif", "\"$C\" src.png -interlace GIF interlaced.gif", "-background white -flatten", 0, 0},
    {"transparent.gif", "\"$C\" srca.png -channel A -threshold 50% +channel transparent.gif", "-background white -flatten", 0, 0},
    {"animated.gif", "\"$C\" -dispose Background -delay 10 src.png \\( ramp.png -resize 20x20 -repage +5+5 \\) -dispose Previous srca.png animated.gif", "-background white -flatten", 0, 0},
    // A first frame smaller than the screen: the rest is white.
    {"offset.gif", "\"$C\" ramp.png -resize 20x20! -repage 67x45+5+5 offset.gif", "-background white -flatten", 0, 0},
    {"junk.gif", "\"$C\" src.png junk.gif; yes trailing-junk | head -c 3000 >> junk.gif", "-background white -flatten", 0, 0},
    {"localpal.gif", "\"$C\" -size 30x30 xc:red \\( -size 30x30 gradient:green-blue \\) +map localpal.gif", "-background white -flatten", 0, 0},
    // BMP
    {"bmp1.bmp", "\"$C\" src.png -colors 2 -type Palette BMP3:bmp1.bmp", "", 0, 0},
    {"bmp4.bmp", "\"$C\" src.png -colors 16 -type Palette BMP3:bmp4.bmp", "", 0, 0},
    {"bmp8.bmp", "\"$C\" src.png -colors 200 -type Palette BMP3:bmp8.bmp", "", 0, 0},
    {"rle8.bmp", "\"$C\" src.png -colors 200 -type Palette -compress RLE BMP3:rle8.bmp", "", 0, 0},
    {"bmp565.bmp", "\"$C\" src.png -define bmp:subtype=RGB565 bmp565.bmp", "", 4, 8},
    {"bmp555.bmp", "\"$C\" src.png -define bmp:subtype=RGB555 bmp555.bmp", "", 4, 8},
    {"bmp24.bmp", "\"$C\" src.png BMP3:bmp24.bmp", "", 0, 0},
    {"bmp32.bmp", "\"$C\" srca.png BMP:bmp32.bmp", "", 0, 0},
    {"bmpv5.bmp", "\"$C\" src.png -type TrueColor BMP:bmpv5.bmp", "", 0, 0},
    // 32 bits whose fourth byte is zero everywhere: an opaque picture, not an invisible one.
    {"xrgb.bmp", "\"$C\" src.png -alpha set -channel A -evaluate set 0 +channel BMP3:xrgb.bmp", "-alpha off", 0, 0},
    {"xrgbv5.bmp", "\"$C\" src.png -alpha set -channel A -evaluate set 0 +channel BMP:xrgbv5.bmp", "-alpha off", 0, 0},
    {"os2.bmp", "\"$C\" src.png -colors 200 -type Palette BMP2:os2.bmp", "", 0, 0},
    // ICO: the largest entry shows
    {"icons.ico", "\"$C\" src.png -resize 16x16! s16.png; \"$C\" srca.png -resize 48x48! s48.png; \"$C\" s16.png s48.png icons.ico", "", 0, 1, "s48.png"},
    {"pngicon.ico", "\"$C\" srca.png -resize 32x32! s32.png; \"$C\" -size 256x256 gradient:red-blue s256.png; \"$C\" s32.png s256.png pngicon.ico", "", 0, 0, "s256.png"},
};
// clang-format on

// An APP1 EXIF segment as cameras write it: IFD0 with Make, Orientation, XResolution and the
// EXIF sub-directory, then IFD1 with an embedded JPEG thumbnail when Thumb is not empty.
QByteArray ExifSegment(int Orientation, bool BigEndian, const QByteArray& Thumb)
{
    QByteArray t;
    auto u16 = [&](int v) {
        const char high = char((v >> 8) & 0xFF), low = char(v & 0xFF);
        t += BigEndian ? high : low;
        t += BigEndian ? low : high;
    };
    auto u32 = [&](uint32_t v) {
        if (BigEndian) {
            u16(int(v >> 16));
            u16(int(v & 0xFFFF));
        } else {
            u16(int(v & 0xFFFF));
            u16(int(v >> 16));
        }
    };
    auto entry = [&](int tag, int type, uint32_t count, uint32_t value) {
        u16(tag);
        u16(type);
        u32(count);
        if (type == 3 && count == 1) {
            u16(int(value));
            u16(0);
        } else {
            u32(value);
        }
    };
    const bool thumb = !Thumb.isEmpty();
    // Offsets from the TIFF header: IFD0 at 8 (4 entries), IFD1 after it (3 entries), then data.
    const uint32_t ifd0 = 8, ifd1 = ifd0 + 2 + 4 * 12 + 4, data = ifd1 + (thumb ? 2 + 3 * 12 + 4 : 0);
    const uint32_t make = data, resolution = make + 8, exifIfd = resolution + 8, thumbAt = exifIfd + 2 + 12 + 4;
    t += BigEndian ? "MM" : "II";
    u16(42);
    u32(ifd0);
    u16(4);
    entry(0x010F, 2, 8, make);
    entry(0x0112, 3, 1, uint32_t(Orientation));
    entry(0x011A, 5, 1, resolution);
    entry(0x8769, 4, 1, exifIfd);
    u32(thumb ? ifd1 : 0);
    if (thumb) {
        u16(3);
        entry(0x0103, 3, 1, 6);
        entry(0x0201, 4, 1, thumbAt);
        entry(0x0202, 4, 1, uint32_t(Thumb.size()));
        u32(0);
    }
    t += QByteArray("Camera\0\0", 8);
    u32(72);
    u32(1);
    u16(1);
    entry(0x9000, 7, 4, 0x31333230);
    u32(0);
    t += Thumb;
    const QByteArray body = QByteArray("Exif\0\0", 6) + t;
    const int length = int(body.size()) + 2;
    return QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + body;
}

// Test names and failures show the file, not the variant's bytes.
void PrintTo(const TVariant& V, std::ostream* Out) { *Out << V.File; }

class TRealWorldFiles : public TImagingFileTest, public ::testing::WithParamInterface<TVariant> {
protected:
    void SetUp() override
    {
        TImagingFileTest::SetUp();
        if (!ToolsPresent())
            GTEST_SKIP() << "ImageMagick, libjpeg-turbo-progs or vips missing";
        QString out;
        ASSERT_TRUE(RunShell(dir.path(), QString::fromLatin1(SOURCES), out)) << out.toStdString();
    }
    // The variant's file, made by its line.
    QString Make(const TVariant& V)
    {
        QString out;
        EXPECT_TRUE(RunShell(dir.path(), QString::fromLatin1(V.Make), out)) << V.File << ": " << out.toStdString();
        const QString path = dir.filePath(QString::fromLatin1(V.File));
        if (V.ExifOrientation != 0) {
            QByteArray thumb;
            if (V.ExifThumbnail) {
                EXPECT_TRUE(RunShell(dir.path(), QStringLiteral("\"$C\" -size 16x11 xc:red thumb.jpg"), out));
                thumb = Read(dir.filePath(QStringLiteral("thumb.jpg")));
            }
            const QByteArray jpeg = Read(path);
            Write(QString::fromLatin1(V.File),
                  jpeg.left(2) + ExifSegment(V.ExifOrientation, V.ExifBigEndian, thumb) + jpeg.mid(2));
        }
        return path;
    }
    // The reference picture of V after Ops; ReadOps go before the file.
    void Reference(const TVariant& V, const QString& ReadOps, const QString& Ops, TReference& Ref, bool Fast = false)
    {
        const char* file = Fast && V.FastRefFile ? V.FastRefFile : V.RefFile ? V.RefFile : V.File;
        const QString path = dir.filePath(QString::fromLatin1(file));
        QString out;
        ASSERT_TRUE(ReferenceDecode(dir.path(), path, ReadOps, QString::fromLatin1(V.RefOps) + QLatin1Char(' ') + Ops,
                                    Ref, out))
            << V.File << ": " << out.toStdString();
    }
};

// The scaled JPEG decoder of thumbnails and the viewer decodes with the fast integer DCT and
// without fancy upsampling; ImageMagick reads the same way with these options.
const QString FAST_JPEG_READ = QStringLiteral("-define jpeg:dct-method=ifast -define jpeg:fancy-upsampling=off");

TEST_P(TRealWorldFiles, FullDecodeMatchesImageMagick)
{
    const TVariant& v = GetParam();
    const QString path = Make(v);
    TReference ref;
    ASSERT_NO_FATAL_FAILURE(Reference(v, {}, {}, ref));

    TBitmap32 ours;
    ASSERT_TRUE(DecodeImageFile(path, 0, ours)) << v.File;
    // The viewer turns a JPEG by its EXIF orientation after the decode.
    if (ProbeImageFile(path) == ifJPEG)
        (void)ApplyExifOrientation(path, &ours);
    ASSERT_EQ(ours.Width(), ref.Width) << v.File;
    ASSERT_EQ(ours.Height(), ref.Height) << v.File;
    if (ProbeImageFile(path) == ifJPEG) {
        // The header size is the stored one; ImageMagick has turned the reference as the EXIF
        // block says.
        TPoint stored;
        ASSERT_TRUE(GetJpegSize(path, stored)) << v.File;
        const bool sideways = v.ExifOrientation >= 5 && v.ExifOrientation <= 8;
        EXPECT_EQ(stored.X, sideways ? ref.Height : ref.Width) << v.File;
        EXPECT_EQ(stored.Y, sideways ? ref.Width : ref.Height) << v.File;
    }
    const TDifference d = Compare(ours, ref, false);
    EXPECT_LE(d.Mean, v.MeanTolerance) << v.File;
    EXPECT_LE(d.Max, v.MaxTolerance) << v.File;
}

TEST_P(TRealWorldFiles, ThumbnailAtFullSizeMatchesImageMagick)
{
    const TVariant& v = GetParam();
    const QString path = Make(v);
    TReference ref;
    ASSERT_NO_FATAL_FAILURE(Reference(v, ProbeImageFile(path) == ifJPEG ? FAST_JPEG_READ : QString(), {}, ref, true));

    std::unique_ptr<TBitmap32> thumb;
    TFittedImageInfo info;
    int w = 70000, h = 70000;
    ASSERT_TRUE(LoadImageFitted(path, thumb, &info, 0, w, h, 0, 0, false, true)) << v.File;
    EXPECT_EQ(w, ref.Width) << v.File;
    EXPECT_EQ(h, ref.Height) << v.File;
    ASSERT_EQ(thumb->Width(), ref.Width) << v.File;
    ASSERT_EQ(thumb->Height(), ref.Height) << v.File;
    const bool transparent = HasTransparency(ref);
    const TDifference d = Compare(*thumb, ref, transparent);
    EXPECT_LE(d.Mean, v.MeanTolerance + (transparent ? 0.5 : 0)) << v.File;
    EXPECT_LE(d.Max, v.MaxTolerance + (transparent ? 1 : 0)) << v.File;
}

// A thumbnail made smaller than the picture (a JPEG takes the reduced DCT scale) still shows it
// upright and in its colours.
TEST_P(TRealWorldFiles, ReducedThumbnailMatchesImageMagick)
{
    const TVariant& v = GetParam();
    const QString path = Make(v);
    TReference full;
    ASSERT_NO_FATAL_FAILURE(Reference(v, {}, {}, full));
    if (full.Width < 8 || full.Height < 8 || v.RefFile)
        GTEST_SKIP() << "too small to reduce, or ImageMagick cannot scale it";
    const TPoint box = FitSize(TPoint{full.Width, full.Height}, TPoint{full.Width / 2, full.Height / 2}, 0);
    TReference ref;
    ASSERT_NO_FATAL_FAILURE(Reference(v, {}, QStringLiteral("-resize %1x%2!").arg(box.X).arg(box.Y), ref));

    std::unique_ptr<TBitmap32> thumb;
    TFittedImageInfo info;
    int w = box.X, h = box.Y;
    ASSERT_TRUE(LoadImageFitted(path, thumb, &info, 2, w, h, 0, 0, false, true)) << v.File;
    EXPECT_EQ(w, full.Width) << v.File;
    EXPECT_EQ(h, full.Height) << v.File;
    ASSERT_EQ(thumb->Width(), ref.Width) << v.File;
    ASSERT_EQ(thumb->Height(), ref.Height) << v.File;
    // Different filters: only a wrong turn, colour or layout shows as a large mean difference.
    EXPECT_LE(Compare(*thumb, ref, HasTransparency(ref)).Mean, 8.0) << v.File;
}

// A PNG read row by row and reduced on the way holds exactly the means of blocks of the whole
// decode (colours weighted by alpha, the blocks at the right and bottom edges partial), for every
// kind of PNG: the transforms of the row reader give the full decoder's pixels.
class TRealWorldPngs : public TRealWorldFiles {};

TEST_P(TRealWorldPngs, ReducedRowsAreTheBlockMeansOfTheWholeDecode)
{
    const TVariant& v = GetParam();
    const QString path = Make(v);
    ASSERT_EQ(ProbeImageFile(path), ifPNG) << v.File;
    std::string error;
    TCodecSource wholeSource;
    ASSERT_TRUE(Took(wholeSource.Open(NativePath(path)), error)) << error;
    TBitmap32 whole;
    bool wholeAlpha = false;
    const TStatus decoded = PngDecode(wholeSource, whole, wholeAlpha);
    ASSERT_TRUE(decoded.Ok()) << v.File << ": " << decoded.Error().Message.toStdString();
    int w = 0, h = 0;
    ASSERT_TRUE(PngImageSize(wholeSource, w, h));
    EXPECT_EQ(w, whole.Width());
    EXPECT_EQ(h, whole.Height());
    for (const int factor : {1, 2, 3, 7}) {
        SCOPED_TRACE(factor);
        TCodecSource source;
        ASSERT_TRUE(Took(source.Open(NativePath(path)), error)) << error;
        TBitmap32 reduced;
        bool alpha = false;
        ASSERT_TRUE(Took(PngDecodeReduced(source, factor, reduced, alpha), error)) << v.File << ": " << error;
        EXPECT_EQ(alpha, wholeAlpha) << v.File;
        ASSERT_EQ(reduced.Width(), (w + factor - 1) / factor) << v.File;
        ASSERT_EQ(reduced.Height(), (h + factor - 1) / factor) << v.File;
        int wrong = 0;
        for (int oy = 0; oy < reduced.Height(); ++oy) {
            for (int ox = 0; ox < reduced.Width(); ++ox) {
                uint64_t sum[4] = {}, n = 0;
                for (int y = oy * factor; y < std::min(h, (oy + 1) * factor); ++y) {
                    for (int x = ox * factor; x < std::min(w, (ox + 1) * factor); ++x) {
                        const TColor32 c = whole.ScanLine(y)[x];
                        const uint64_t a = c >> 24;
                        sum[0] += ((c >> 16) & 0xFF) * a;
                        sum[1] += ((c >> 8) & 0xFF) * a;
                        sum[2] += (c & 0xFF) * a;
                        sum[3] += a;
                        ++n;
                    }
                }
                TColor32 want = 0;
                if (factor == 1)
                    want = whole.ScanLine(oy)[ox];
                else if (sum[3] > 0)
                    want = Color32(uint8_t((sum[0] + sum[3] / 2) / sum[3]), uint8_t((sum[1] + sum[3] / 2) / sum[3]),
                                   uint8_t((sum[2] + sum[3] / 2) / sum[3]), uint8_t((sum[3] + n / 2) / n));
                wrong += reduced.ScanLine(oy)[ox] != want;
            }
        }
        EXPECT_EQ(wrong, 0) << v.File;
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, TRealWorldFiles, ::testing::ValuesIn(VARIANTS),
                         [](const ::testing::TestParamInfo<TVariant>& info) {
                             std::string name = info.param.File;
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(uint8_t(c)); }, '_');
                             return name;
                         });

std::vector<TVariant> PngVariants()
{
    std::vector<TVariant> pngs;
    for (const TVariant& v : VARIANTS)
        if (QString::fromLatin1(v.File).endsWith(QLatin1String(".png")))
            pngs.push_back(v);
    return pngs;
}

INSTANTIATE_TEST_SUITE_P(Corpus, TRealWorldPngs, ::testing::ValuesIn(PngVariants()),
                         [](const ::testing::TestParamInfo<TVariant>& info) {
                             std::string name = info.param.File;
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(uint8_t(c)); }, '_');
                             return name;
                         });

} // namespace

// A file cut short (a download that stopped) is refused by the full decode and the thumbnail
// alike, never shown as a picture with made-up rows; the intact file decodes.
TEST_F(TImagingFileTest, FilesCutShortAreRefused)
{
    if (!ToolsPresent())
        GTEST_SKIP() << "ImageMagick or libjpeg-turbo-progs missing";
    QString out;
    ASSERT_TRUE(RunShell(dir.path(), QString::fromLatin1(SOURCES), out)) << out.toStdString();
    const char* const lines[] = {
        "cjpeg src.ppm > cut.jpg", "cjpeg -progressive src.ppm > cut.jpg", "\"$C\" src.png -interlace PNG cut.png",
        "\"$C\" src.png cut.gif",  "\"$C\" src.png -compress LZW cut.tif", "\"$C\" src.png BMP3:cut.bmp",
    };
    for (const char* line : lines) {
        ASSERT_TRUE(RunShell(dir.path(), QString::fromLatin1(line), out)) << line << ": " << out.toStdString();
        const QString name = QString::fromLatin1(line).section(QLatin1Char(' '), -1).section(QLatin1Char(':'), -1);
        const QString path = dir.filePath(name);
        TBitmap32 whole;
        ASSERT_TRUE(DecodeImageFile(path, 0, whole)) << line;
        const QByteArray bytes = Read(path);
        Write(name, bytes.left(bytes.size() * 6 / 10));
        TBitmap32 cut;
        EXPECT_FALSE(DecodeImageFile(path, 0, cut)) << line;
        EXPECT_TRUE(cut.Empty()) << line;
        std::unique_ptr<TBitmap32> thumb;
        int w = 32, h = 32;
        EXPECT_FALSE(LoadImageFitted(path, thumb, nullptr, 2, w, h, 0, 0, false, true)) << line;
    }
}

// A panorama-sized picture well under the decode budget decodes whole and as a thumbnail.
TEST_F(TImagingFileTest, LargePicturesUnderTheBudgetDecode)
{
    if (!ToolsPresent())
        GTEST_SKIP() << "vips missing";
    QString out;
    ASSERT_TRUE(RunShell(dir.path(),
                         // Through small PNGs: raw .v intermediates would put 300 MB on the test's disk.
                         QStringLiteral("vips black b.png 8000 6000 --bands 3; vips linear b.png big.png 1 128 --uchar; "
                                        "vips jpegsave big.png big.jpg; rm b.png"),
                         out))
        << out.toStdString();
    for (const char* name : {"big.png", "big.jpg"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        TBitmap32 whole;
        ASSERT_TRUE(DecodeImageFile(path, 0, whole)) << name;
        EXPECT_EQ(whole.Width(), 8000);
        EXPECT_EQ(whole.Height(), 6000);
        EXPECT_NEAR(int(whole.Pixel(7999, 5999) & 0xFF), 128, 1) << name;
        whole.SetSize(0, 0);
        std::unique_ptr<TBitmap32> thumb;
        TFittedImageInfo info;
        int w = 152, h = 114;
        ASSERT_TRUE(LoadImageFitted(path, thumb, &info, 4, w, h, 0, 0, true, true)) << name;
        EXPECT_EQ(w, 8000);
        EXPECT_EQ(h, 6000);
        EXPECT_EQ(thumb->Width(), 152);
        EXPECT_EQ(thumb->Height(), 114);
        EXPECT_NEAR(int(thumb->Pixel(76, 57) & 0xFF), 128, 1) << name;
    }
}
