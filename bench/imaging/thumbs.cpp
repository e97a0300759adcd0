// thumbs FILE...: makes a 152 x 114 thumbnail of each file (Lanczos, sharpened, EXIF turned) on
// one thread and prints one line per file (milliseconds, result), then "files N, seconds S".
#include "TBitmap32.h"
#include "ImageFiles.h"
#include "FittedLoading.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: thumbs FILE...\n");
        return 2;
    }
    InitJpegSupport();
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        const QString name = QFile::decodeName(argv[i]);
        const auto t0 = Clock::now();
        std::unique_ptr<TBitmap32> bitmap;
        TFittedImageInfo info;
        int w = 152, h = 114;
        const bool ok = LoadImageFitted(name, bitmap, &info, 4, w, h, 0, 0, true, true).Ok();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (ok)
            std::printf("%8.2f ms  ok %dx%d -> %dx%d  %s\n", ms, w, h, bitmap->Width(), bitmap->Height(), argv[i]);
        else
            std::printf("%8.2f ms  failed  %s\n", ms, argv[i]);
        failed += ok ? 0 : 1;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("files %d, seconds %.3f\n", argc - 1, seconds);
    return failed ? 1 : 0;
}
