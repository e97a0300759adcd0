// Files far larger than their pictures (sparse files of many gigabytes, which cost no disk) and
// decodes abandoned before they read: every reader stops early instead of reading to the end.
#include "ImageFiles.h"
#include "TBitmap32.h"
#include "TDecodeBudget.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <initializer_list>
#include <unistd.h>

namespace {

// Bytes this process has read through system calls so far (holes of sparse files count).
qint64 BytesReadSoFar()
{
    QFile io("/proc/self/io");
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

QByteArray Bytes(std::initializer_list<uint32_t> values)
{
    QByteArray out;
    for (uint32_t v : values)
        out.append(char(v & 0xFF));
    return out;
}
QByteArray Be32(uint32_t v) { return Bytes({v >> 24, v >> 16, v >> 8, v}); }
QByteArray Be16(int v) { return Bytes({uint32_t(v) >> 8, uint32_t(v)}); }

// A small picture in the format of the extension, written by our own savers.
QByteArray Saved(const QString& dir, const char* ext)
{
    TBitmap32 b(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x * 6), uint8_t(y * 8), 90, 255));
    const QString path = dir + "/made." + ext;
    EXPECT_TRUE(SaveImageFile(&b, path));
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An icon whose one entry is a PNG.
QByteArray Icon(const QByteArray& png)
{
    QByteArray d("\0\0\1\0\1\0", 6);
    d += QByteArray("\x28\x1E\0\0\1\0\x20\0", 8);
    const uint32_t n = uint32_t(png.size());
    d += Bytes({n, n >> 8, n >> 16, n >> 24});
    d += QByteArray("\x16\0\0\0", 4);
    return d + png;
}

// An 8 x 2 ILBM picture of one plane.
QByteArray Iff()
{
    const QByteArray bmhd = Be16(8) + Be16(2) + Be16(0) + Be16(0) + QByteArray("\1\0\0\0", 4) + Be16(0) +
                            QByteArray("\1\1", 2) + Be16(8) + Be16(2);
    const QByteArray body("\xAA\0\x55\0", 4);
    const QByteArray chunks = "BMHD" + Be32(uint32_t(bmhd.size())) + bmhd + "CMAP" + Be32(6) +
                              QByteArray("\0\0\0\xFF\xFF\xFF", 6) + "BODY" + Be32(uint32_t(body.size())) + body;
    return "FORM" + Be32(uint32_t(4 + chunks.size())) + "ILBM" + chunks;
}

} // namespace

TEST(HugeFiles, NoReaderReadsAHugeFileToItsEnd)
{
    InitJpegSupport();
    QTemporaryDir dir;
    const struct Case {
        const char* name;
        std::function<QByteArray()> head;
        bool decodes; // the format ends before the hole: the picture decodes, the rest is not read
    } cases[] = {
        {"JPEG", [&] { return Saved(dir.path(), "jpg"); }, false},
        {"PNG", [&] { return Saved(dir.path(), "png"); }, true},
        {"GIF", [&] { return Saved(dir.path(), "gif"); }, true},
        {"TIFF", [&] { return Saved(dir.path(), "tif"); }, true},
        {"BMP", [&] { return Saved(dir.path(), "bmp"); }, true},
        {"ICO", [&] { return Icon(Saved(dir.path(), "png")); }, false},
        {"IFF", [] { return Iff(); }, false},
    };
    for (const Case& c : cases) {
        for (const bool abandoned : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (abandoned ? " abandoned" : ""));
            const QString path = dir.filePath("huge.pic");
            {
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                const QByteArray head = c.head();
                ASSERT_EQ(f.write(head), head.size());
            }
            ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), qint64(64) << 30), 0);
            TDecodeBudget::Shared().SetAbandoned(abandoned);
            const qint64 before = BytesReadSoFar();
            ASSERT_GE(before, 0);
            const auto bitmap = LoadImageFile(path, ifUnknown);
            const qint64 read = BytesReadSoFar() - before;
            TDecodeBudget::Shared().SetAbandoned(false);
            EXPECT_EQ(bitmap.Ok(), c.decodes && !abandoned);
            EXPECT_LT(read, abandoned ? (qint64(1) << 20) : (qint64(100) << 20)) << "bytes read";
        }
    }
}
