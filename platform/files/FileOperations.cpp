#include "FileOperations.h"
#include "FileNameCodec.h"
#include "FileQueries.h"
#include "NativeFile.h"
#include "WholeFileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Native(const QString& path) { return NativePath(path); }

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int release()
    {
        const int f = fd;
        fd = -1;
        return f;
    }
};

// Renames without ever replacing an existing entry. Falls back to link+unlink (files) where
// the file system has no RENAME_NOREPLACE. errno tells the failure.
bool RenameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        if (::link(from.c_str(), to.c_str()) != 0)
            return false;
        ::unlink(from.c_str());
        return true;
    }
    // Folders cannot be hard-linked: check, then rename (a small race the file system leaves us).
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// Removes what it can; errno is the first failure's when it returns false.
bool RemoveNativeTree(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(path.c_str()) == 0;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
    if (!dir)
        return false;
    int firstError = 0;
    while (dirent* e = ::readdir(dir.get())) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        if (!RemoveNativeTree(path + "/" + name) && firstError == 0)
            firstError = errno ? errno : EIO;
    }
    dir.reset();
    if (::rmdir(path.c_str()) != 0) {
        if (firstError == 0)
            firstError = errno;
    }
    if (firstError == 0)
        return true;
    errno = firstError;
    return false;
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A new temp file beside target; its name goes to tmpName. It stays locked while the descriptor
// is open, so that a start-up sweep of left-over temp files never takes one being written.
int MakeTempBeside(const std::string& target, std::string& tmpName)
{
    std::string pattern = FolderOf(target) + ProgramTempPrefix + "XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) {
        (void)::flock(fd, LOCK_EX | LOCK_NB);
        tmpName = pattern;
    }
    return fd;
}

// Makes a rename or a new name in the folder of path durable; false (errno set) when the folder
// cannot be synced.
bool SyncFolderOf(const std::string& path)
{
    const std::string folder = FolderOf(path);
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    const bool ok = ::fsync(dir) == 0;
    const int saved = errno;
    ::close(dir);
    errno = saved;
    return ok;
}

// Copies one regular file to a temp file beside target, then links it in without replacing.
bool CopyRegularFile(const std::string& source, const std::string& target, const struct stat& srcStat)
{
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0)
        return false;
    std::string tmp;
    Fd out(MakeTempBeside(target, tmp));
    if (out.fd < 0)
        return false;
    bool ok = true;
    std::unique_ptr<char[]> buffer(new char[1 << 20]);
    for (;;) {
        const ssize_t n = ::read(in.fd, buffer.get(), 1 << 20);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!WriteAll(out.fd, buffer.get(), size_t(n))) {
            ok = false;
            break;
        }
    }
    if (ok)
        ok = ::fchmod(out.fd, srcStat.st_mode & 07777) == 0;
    if (ok) {
        const timespec times[2] = {srcStat.st_atim, srcStat.st_mtim};
        ok = ::futimens(out.fd, times) == 0;
    }
    if (ok)
        ok = ::fsync(out.fd) == 0;
    const int closeResult = ::close(out.release());
    ok = ok && closeResult == 0;
    if (ok)
        ok = RenameNoReplace(tmp, target);
    if (!ok) {
        const int saved = errno;
        ::unlink(tmp.c_str());
        errno = saved;
        return false;
    }
    // The complete copy's name reaches the disk before anyone (a move) removes the source. A
    // file system that cannot sync a folder keeps no better promise: the copy stands there.
    if (!SyncFolderOf(target) && errno != EINVAL && errno != ENOTSUP && errno != EOPNOTSUPP) {
        const int saved = errno;
        ::unlink(target.c_str());
        errno = saved;
        return false;
    }
    return true;
}

// Copies a file, a symbolic link or a whole folder; never replaces; on failure removes only
// what it created.
bool CopyEntry(const std::string& source, const std::string& target)
{
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0)
        return false;
    struct stat tst {};
    if (::lstat(target.c_str(), &tst) == 0) {
        errno = EEXIST;
        return false;
    }
    if (S_ISREG(st.st_mode))
        return CopyRegularFile(source, target, st);
    if (S_ISLNK(st.st_mode)) {
        std::string link(size_t(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(source.c_str(), link.data(), link.size());
        if (n < 0 || size_t(n) >= link.size()) {
            if (n >= 0)
                errno = ENAMETOOLONG;
            return false;
        }
        link.resize(size_t(n));
        return ::symlink(link.c_str(), target.c_str()) == 0;
    }
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTSUP; // devices, pipes and sockets are not copied
        return false;
    }
    if (::mkdir(target.c_str(), 0700) != 0)
        return false;
    bool ok = true;
    {
        std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(source.c_str()), ::closedir);
        ok = bool(dir);
        while (ok) {
            errno = 0;
            dirent* e = ::readdir(dir.get());
            if (!e) {
                ok = errno == 0;
                break;
            }
            const std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            ok = CopyEntry(source + "/" + name, target + "/" + name);
        }
    }
    if (ok) {
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ok = ::chmod(target.c_str(), st.st_mode & 07777) == 0 && ::utimensat(AT_FDCWD, target.c_str(), times, 0) == 0;
    }
    if (!ok) {
        const int saved = errno;
        RemoveNativeTree(target);
        errno = saved;
    }
    return ok;
}

} // namespace

bool SameFileContent(const QString& A, const QString& B)
{
    QFile fa, fb;
    if (!OpenForRead(fa, A) || !OpenForRead(fb, B) || fa.size() != fb.size())
        return false;
    constexpr qint64 chunk = 1 << 20;
    for (;;) {
        const QByteArray ba = fa.read(chunk);
        const QByteArray bb = fb.read(chunk);
        if (ba != bb)
            return false;
        if (ba.isEmpty())
            return !fa.error() && !fb.error() && fa.atEnd() && fb.atEnd();
    }
}

namespace {

// The failure with the system's text for Err (or Text when Err is 0) as what the user reads.
TError Fail(int Err, const QString& Text = QString())
{
    return TError{Err != 0 ? QString::fromLocal8Bit(std::strerror(Err))
                           : (Text.isEmpty() ? QStringLiteral("The file system refused it.") : Text),
                  {}, {}};
}

QString StripSlash(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

} // namespace

TStatus ShellCopyFile(const QString& Source, const QString& Target)
{
    if (Source.isEmpty() || Target.isEmpty())
        return Fail(ENOENT);
    // A folder copied into itself would never end.
    if (IsInFolder(StripSlash(Source), StripSlash(Target)))
        return Fail(0, QStringLiteral("A folder cannot be copied into itself."));
    errno = 0;
    if (CopyEntry(Native(StripSlash(Source)), Native(StripSlash(Target))))
        return {};
    return Fail(errno);
}

TStatus ShellMoveFile(const QString& Source, const QString& Target)
{
    if (Source.isEmpty() || Target.isEmpty())
        return Fail(ENOENT);
    const QString source = StripSlash(Source), target = StripSlash(Target);
    const std::string from = Native(source);
    const std::string to = Native(target);
    struct stat src {};
    if (::lstat(from.c_str(), &src) != 0)
        return Fail(errno);
    struct stat dst {};
    if (::lstat(to.c_str(), &dst) == 0) {
        // Only a change of case on a file system that ignores case names one entry twice; two
        // hard links of one file are two names that stay (rename would do nothing and succeed).
        if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino && from != to &&
            source.compare(target, Qt::CaseInsensitive) == 0)
            return ::rename(from.c_str(), to.c_str()) == 0 ? TStatus() : Fail(errno);
        return Fail(EEXIST);
    }
    if (errno != ENOENT)
        return Fail(errno);
    if (IsInFolder(source, target))
        return Fail(0, QStringLiteral("A folder cannot be moved into itself."));
    if (RenameNoReplace(from, to))
        return {};
    if (errno != EXDEV)
        return Fail(errno);
    // Another file system: a complete copy before the source goes.
    errno = 0;
    if (!CopyEntry(from, to))
        return Fail(errno);
    if (S_ISREG(src.st_mode)) {
        // A file's copy is compared with the source first; on any failure the copy goes again
        // and the source stays as it was.
        if (!SameFileContent(Source, Target)) {
            ::unlink(to.c_str());
            return Fail(0, QStringLiteral("The copy on the other volume differs from the original."));
        }
        if (::unlink(from.c_str()) != 0) {
            const int err = errno;
            // A source someone else removed meanwhile leaves the copy as the only one: it stays.
            if (err == ENOENT)
                return {};
            ::unlink(to.c_str());
            return Fail(err);
        }
        return {};
    }
    // A folder whose source cannot be removed whole leaves both copies in place: nothing is
    // lost, but the move did not happen as asked.
    return RemoveNativeTree(from) ? TStatus() : Fail(errno);
}

bool SameFile(const QString& A, const QString& B)
{
    if (A.isEmpty() || B.isEmpty())
        return false;
    struct stat sa {
    }, sb{};
    return ::stat(Native(A).c_str(), &sa) == 0 && ::stat(Native(B).c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

TTempSweep RemoveLeftoverTempFiles(const QString& Folder)
{
    const std::string folder = Native(StripSlash(Folder));
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return {};
    const int dirFd = ::dirfd(dir.get());
    const size_t prefix = std::strlen(ProgramTempPrefix), stage = std::strlen(ReplaceStagePrefix);
    TTempSweep sweep;
    while (dirent* e = ::readdir(dir.get())) {
        const char* name = e->d_name;
        if (std::strncmp(name, ProgramTempPrefix, prefix) != 0 || std::strncmp(name, ReplaceStagePrefix, stage) == 0)
            continue;
        Fd file(::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat held {
        }, named{};
        if (file.fd < 0 || ::fstat(file.fd, &held) != 0 || !S_ISREG(held.st_mode))
            continue;
        // A write still running holds its lock: its file is not left over.
        if (::flock(file.fd, LOCK_EX | LOCK_NB) != 0) {
            ++sweep.Held;
            continue;
        }
        // Only the file that was locked goes, not one that took the name meanwhile.
        if (::fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino && ::unlinkat(dirFd, name, 0) == 0)
            ++sweep.Removed;
    }
    return sweep;
}

TStatus RemoveTree(const QString& Path)
{
    const QString path = StripSlash(Path);
    if (path.isEmpty() || path == QLatin1String("/"))
        return Fail(0, QStringLiteral("The root folder is never removed."));
    return RemoveNativeTree(Native(path)) ? TStatus() : Fail(errno);
}

TStatus MakeFolders(const QString& Folder)
{
    const QString path = StripSlash(QDir::cleanPath(Folder));
    if (path.isEmpty())
        return Fail(ENOENT);
    const std::string native = Native(path);
    struct stat st {};
    if (::stat(native.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? TStatus() : Fail(EEXIST);
    if (errno != ENOENT)
        return Fail(errno);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash > 0)
        if (TStatus parent = MakeFolders(path.left(slash)); !parent)
            return parent;
    if (::mkdir(native.c_str(), 0777) == 0)
        return {};
    const int err = errno;
    return (err == EEXIST && IsFolder(path)) ? TStatus() : Fail(err);
}

TStatus SaveFileBytes(const QString& FileName, const char* Data, size_t Size)
{
    const TWholeFileWrite written = WriteWholeFile(FileName.isEmpty() ? std::string() : Native(FileName), Data, Size);
    if (written)
        return {};
    return TError{QString::fromLocal8Bit(written.Cause), {}, {}};
}

TResult<bool> ExtractResourceToFile(const QString& FileName, const QString& ResourceName)
{
    const std::string target = Native(FileName);
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0)
        return true;

    const QString source = ResourceName.contains(QLatin1Char('/')) || ResourceName.startsWith(QLatin1Char(':'))
                               ? ResourceName
                               : QStringLiteral(":/") + ResourceName;
    QFile resource(source);
    if (!resource.open(QIODevice::ReadOnly | QIODevice::Text))
        return TError{QStringLiteral("Resource not found: ") + ResourceName, {}, {}};
    // The text goes out as lines, each ended by a line feed.
    QByteArray text = resource.readAll();
    if (!text.isEmpty() && !text.endsWith('\n'))
        text.append('\n');

    const QString folder = QFileInfo(FileName).absolutePath();
    if (const TStatus made = MakeFolders(folder); !made)
        return TError{QStringLiteral("Cannot create folder ") + folder, made.Error().FullText(), {}};
    std::string tmp;
    Fd out(MakeTempBeside(Native(QFileInfo(FileName).absoluteFilePath()), tmp));
    if (out.fd < 0)
        return TError{QStringLiteral("Cannot write ") + FileName, QString::fromLocal8Bit(std::strerror(errno)), {}};
    bool ok =
        WriteAll(out.fd, text.constData(), size_t(text.size())) && ::fchmod(out.fd, 0644) == 0 && ::fsync(out.fd) == 0;
    int err = ok ? 0 : errno;
    if (::close(out.release()) != 0 && ok) {
        err = errno;
        ok = false;
    }
    if (ok && !RenameNoReplace(tmp, Native(QFileInfo(FileName).absoluteFilePath()))) {
        err = errno;
        ::unlink(tmp.c_str());
        if (err == EEXIST)
            return true; // written by someone else meanwhile: theirs stays
        ok = false;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        return TError{QStringLiteral("Cannot write ") + FileName,
                      err != 0 ? QString::fromLocal8Bit(std::strerror(err)) : QString(), {}};
    }
    return false;
}
