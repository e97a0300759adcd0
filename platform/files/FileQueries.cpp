/*
 * Answers read-only questions about paths through stat, lstat and statx, passing each name through
 * NativePath so the file system sees its exact bytes. Folder comparisons look only at the text,
 * after adding a trailing "/". Times count whole milliseconds since 1970, then add the day number
 * of 1970-01-01.
 */
#include "FileQueries.h"
#include "FileNameCodec.h"

#include <QDir>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace {

constexpr double UnixEpochDays = 25569.0; // 1970-01-01 as a TDateTime
constexpr double MsPerDay = 86400000.0;

QString WithSlash(const QString& path) { return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/'); }

std::string Native(const QString& path) { return NativePath(path); }

// Seconds + nanoseconds since 1970 (UTC) to a TDateTime, truncated to whole milliseconds.
TDateTime ToDateTime(int64_t sec, uint32_t nsec)
{
    // Nanoseconds are truncated, not rounded: sec 86400 with nsec 1999999 gives 86400001 ms, so
    // about 25570.0000000116 days.
    const int64_t ms = sec * 1000 + int64_t(nsec / 1000000);
    return UnixEpochDays + double(ms) / MsPerDay;
}

} // namespace

void GetParentFolder(const QString& Folder, QString& Parent)
{
    const QString absolute = QDir::isAbsolutePath(Folder) ? Folder : QDir::current().absoluteFilePath(Folder);
    const QString clean = QDir::cleanPath(absolute);
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    // "/a/b/" cleans to "/a/b", whose last "/" is at 2, giving "/a"; "/a" has its slash at 0 and
    // so gives "/".
    Parent = slash <= 0 ? QStringLiteral("/") : clean.left(slash);
}

bool SameFolder(const QString& A, const QString& B) { return WithSlash(A) == WithSlash(B); }

// The added "/" keeps "/ab" out of "/a", since "/ab/" does not start with "/a/".
bool IsInFolder(const QString& Folder, const QString& Path) { return WithSlash(Path).startsWith(WithSlash(Folder)); }

bool IsFile(const QString& Path)
{
    if (Path.isEmpty())
        return false;
    struct stat st {};
    return ::stat(Native(Path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const QString& Path)
{
    if (Path.isEmpty())
        return false;
    struct stat st {};
    return ::stat(Native(Path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const QString& Path)
{
    if (Path.isEmpty())
        return false;
    struct stat st {};
    // lstat does not follow links, so a link to a missing target still counts.
    return ::lstat(Native(Path).c_str(), &st) == 0;
}

bool PathIsGone(const QString& Path)
{
    if (Path.isEmpty())
        return false;
    struct stat st {};
    // errno is read only when lstat failed; any other error, such as EACCES, gives false.
    return ::lstat(Native(Path).c_str(), &st) != 0 && errno == ENOENT;
}

bool GetFileSizeAndTimes(const QString& FileName, int64_t& Size, TDateTime& Created, TDateTime& Modified)
{
    if (FileName.isEmpty())
        return false;
    struct statx sx {};
    if (::statx(AT_FDCWD, Native(FileName).c_str(), 0, STATX_SIZE | STATX_MTIME | STATX_BTIME, &sx) != 0)
        return false;
    if (!(sx.stx_mask & STATX_MTIME))
        return false;
    Size = int64_t(sx.stx_size);
    Modified = ToDateTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    Created = (sx.stx_mask & STATX_BTIME) ? ToDateTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec) : Modified;
    return true;
}

TDateTime GetFileModifiedDate(const QString& FileName)
{
    if (FileName.isEmpty())
        return 0;
    struct stat st {};
    if (::stat(Native(FileName).c_str(), &st) != 0)
        return 0;
    const time_t t = st.st_mtim.tv_sec;
    struct tm local {};
    if (!::localtime_r(&t, &local))
        return 0;
    // tm_gmtoff adds the zone offset in force at that moment, so the result reads as local
    // wall-clock time.
    return ToDateTime(int64_t(t) + local.tm_gmtoff, uint32_t(st.st_mtim.tv_nsec));
}
