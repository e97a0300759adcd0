/*
 * Opens a regular file by its encoded bytes and hands the descriptor to QFile; Qt resource paths
 * go through QFile itself.
 */
#include "NativeFile.h"
#include "FileNameCodec.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool OpenForRead(QFile& File, const QString& Path, QIODevice::OpenMode Extra)
{
    if (File.isOpen())
        File.close();
    if (Path.isEmpty())
        return false;
    if (Path.startsWith(QLatin1Char(':'))) {
        File.setFileName(Path);
        return File.open(QIODevice::ReadOnly | Extra);
    }
    // O_NONBLOCK keeps a FIFO or device from hanging the open; the fstat below refuses them.
    const int fd = ::open(EncodeFileName(Path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    const int flags = ::fcntl(fd, F_GETFL);
    // Blocking mode comes back before QFile takes the descriptor; on any failure here QFile does
    // not own it yet, so it is closed explicitly.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        !File.open(fd, QIODevice::ReadOnly | Extra, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}
