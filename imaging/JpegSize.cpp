#include "JpegSize.h"
#include "FileNameCodec.h"

#include "JpegCodec.h"

#include <QString>

#include <exception>

bool GetJpegSize(const QString& FileName, TPoint& Size)
{
    Size = TPoint{0, 0};
    if (FileName.isEmpty())
        return false;
    // The header is read from the file as far as it goes; metadata segments are skipped, never
    // read whole.
    TJpegInfo info;
    try {
        if (!JpegReadInfoFile(NativePath(FileName), info))
            return false;
    } catch (const std::exception&) {
        return false;
    }
    Size = TPoint{info.Width, info.Height};
    return true;
}
