// Feeds arbitrary bytes to the EXIF orientation reader: it must give a value or -1/-2, never
// read outside the data, never hang.
#include "FittedLoading.h"

#include <QByteArray>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray head(reinterpret_cast<const char*>(data), qsizetype(size));
    const TExifOrientation o = ReadExifOrientation(head);
    if (o < -2 || o > 0xFFFF)
        std::abort();
    return 0;
}
