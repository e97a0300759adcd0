// Reading and checking the files a script reaches: regular files only, never blocking.
#include "vdScriptFiles.h"

#include "FileNameCodec.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString ErrnoText(int Code) { return QString::fromLocal8Bit(std::strerror(Code)); }

// What a file of this mode is, for a message: "a named pipe", "a folder", ...
QString KindOf(mode_t Mode)
{
    if (S_ISFIFO(Mode))
        return QStringLiteral("a named pipe");
    if (S_ISDIR(Mode))
        return QStringLiteral("a folder");
    if (S_ISCHR(Mode) || S_ISBLK(Mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(Mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a file");
}

TError NotRegular(const QString& Verb, const QString& FileName, const QString& What)
{
    return TError{QStringLiteral("The file cannot be %1: %2: not a regular file (%3)").arg(Verb, FileName, What),
                  {},
                  {}};
}

TError Failed(const QString& Verb, const QString& FileName, int Code)
{
    return TError{QStringLiteral("The file cannot be %1: %2").arg(Verb, FileName), ErrnoText(Code), {}};
}

// What stands at Path, by its name alone (links followed): nothing, a regular file, or an error
// saying what else it is. Opening is left to the caller: a look never blocks.
enum class TLook { Missing, Regular, Refused };
TLook Look(const std::string& Path, const QString& Verb, const QString& FileName, std::optional<TError>& Error)
{
    struct stat st {};
    if (::lstat(Path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return TLook::Missing;
        Error = Failed(Verb, FileName, errno);
        return TLook::Refused;
    }
    if (S_ISLNK(st.st_mode) && ::stat(Path.c_str(), &st) != 0) {
        Error = errno == ENOENT || errno == ENOTDIR || errno == ELOOP
                    ? NotRegular(Verb, FileName, QStringLiteral("a link that leads nowhere"))
                    : Failed(Verb, FileName, errno);
        return TLook::Refused;
    }
    if (!S_ISREG(st.st_mode)) {
        Error = NotRegular(Verb, FileName, KindOf(st.st_mode));
        return TLook::Refused;
    }
    return TLook::Regular;
}

struct TFd {
    int fd;
    ~TFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

TResult<std::optional<QByteArray>> ReadRegularFile(const QString& FileName)
{
    const QString verb = QStringLiteral("read");
    const std::string path = NativePath(FileName);
    std::optional<TError> error;
    switch (Look(path, verb, FileName, error)) {
    case TLook::Missing:
        return std::optional<QByteArray>();
    case TLook::Refused:
        return *error;
    case TLook::Regular:
        break;
    }
    // Whatever stands there by now is opened without waiting for a partner (a pipe swapped in
    // since the look) and without becoming the controlling terminal; only then is it trusted.
    const TFd file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0)
        return errno == ENOENT ? TResult<std::optional<QByteArray>>(std::optional<QByteArray>())
                               : TResult<std::optional<QByteArray>>(Failed(verb, FileName, errno));
    struct stat st {};
    if (::fstat(file.fd, &st) != 0)
        return Failed(verb, FileName, errno);
    if (!S_ISREG(st.st_mode))
        return NotRegular(verb, FileName, KindOf(st.st_mode));
    // A regular file reads as any other from here on.
    if (const int flags = ::fcntl(file.fd, F_GETFL); flags < 0 || ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK) < 0)
        return Failed(verb, FileName, errno);
    QByteArray bytes;
    if (st.st_size > 0)
        bytes.reserve(qsizetype(st.st_size));
    char piece[1 << 16];
    for (;;) {
        const ssize_t n = ::read(file.fd, piece, sizeof piece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Failed(verb, FileName, errno);
        if (n == 0)
            break;
        bytes.append(piece, qsizetype(n));
    }
    return std::optional<QByteArray>(std::move(bytes));
}

TStatus CheckWritableFile(const QString& FileName)
{
    std::optional<TError> error;
    if (Look(NativePath(FileName), QStringLiteral("written"), FileName, error) == TLook::Refused)
        return *error;
    return {};
}
