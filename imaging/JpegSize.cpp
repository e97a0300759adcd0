#include "JpegSize.h"

#include "JpegCodec.h"

#include <QFile>
#include <QString>

#include <exception>

bool GetJpegSize(const QString& FileName, TPoint& Size)
{
    Size = TPoint{0, 0};
    if (FileName.isEmpty())
        return false;
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The frame header normally lies in the first few KiB; large metadata segments may push it
    // further, so a second attempt reads the whole file.
    QByteArray head = file.read(1 << 20);
    TJpegInfo info;
    std::string error;
    try {
        bool ok = JpegReadInfo(reinterpret_cast<const uint8_t*>(head.constData()), size_t(head.size()), info, error);
        if (!ok && !file.atEnd() && file.size() <= (qint64(1) << 31)) {
            head += file.readAll();
            ok = JpegReadInfo(reinterpret_cast<const uint8_t*>(head.constData()), size_t(head.size()), info, error);
        }
        if (!ok)
            return false;
    } catch (const std::exception&) {
        return false;
    }
    Size = TPoint{info.Width, info.Height};
    return true;
}
