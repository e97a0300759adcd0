// makecorpus FOLDER --files N [--size WxH]: writes N small JPEGs (each a different picture) into
// FOLDER, the corpus of the folder-load and folder-watch benchmarks.
#include "ImageFiles.h"
#include "TBitmap32.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    QString folder;
    int files = 1000;
    int width = 320, height = 240;
    bool badArgument = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--files") && i + 1 < argc)
            files = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--size") && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d", &width, &height);
        else if (argv[i][0] == '-' || !folder.isEmpty())
            badArgument = true; // an unknown option or a second folder
        else
            folder = QString::fromLocal8Bit(argv[i]);
    }
    if (badArgument || folder.isEmpty() || files <= 0 || width <= 0 || height <= 0) {
        std::fprintf(stderr, "usage: makecorpus FOLDER --files N [--size WxH]\n");
        return 2;
    }
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
        return 1;
    }
    TBitmap32 bitmap;
    bitmap.SetSize(width, height);
    for (int n = 0; n < files; ++n) {
        // A gradient whose direction and colours follow n, so no two pictures (or hashes) repeat often.
        TColor32* p = bitmap.Bits();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                *p++ = Color32(uint8_t(x * (n % 7 + 1) + n), uint8_t(y * (n % 5 + 1) + n / 7), uint8_t((x + y) ^ n));
        QSaveFile file(QDir(folder).filePath(QStringLiteral("img%1.jpg").arg(n, 6, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly) || !SaveJpegToStream(bitmap, file, 85) || !file.commit()) {
            std::fprintf(stderr, "writing picture %d failed\n", n);
            return 1;
        }
    }
    std::printf("%d pictures in %s\n", files, qPrintable(folder));
    return 0;
}
