#include "WholeFileWrite.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ErrnoText(int Code) { return std::strerror(Code); }

// The mode a new file gets: 0666 less the process's umask (read without changing it).
mode_t NewFileMode()
{
    mode_t mask = 022;
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = mode_t(value);
                break;
            }
        }
        std::fclose(f);
    }
    return 0666 & ~mask;
}

// Every byte written, or the errno of the write that failed (a short write that makes no more
// progress counts as a full disk).
int WriteAll(int Fd, const char* Data, size_t Size)
{
    while (Size > 0) {
        const ssize_t n = ::write(Fd, Data, Size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC;
        Data += n;
        Size -= size_t(n);
    }
    return 0;
}

std::string FolderOf(const std::string& Path)
{
    const size_t slash = Path.rfind('/');
    return slash == std::string::npos ? std::string() : Path.substr(0, slash + 1);
}

} // namespace

TWholeFileWrite WriteWholeFile(const std::string& Path, const char* Data, size_t Size)
{
    if (Path.empty())
        return {"No file name"};
    std::string target = Path;
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // A link stays a link: what it points to is the file that gets the new bytes.
        std::unique_ptr<char, void (*)(void*)> real(::realpath(target.c_str(), nullptr), std::free);
        if (!real)
            return {ErrnoText(errno)};
        target = real.get();
    }
    mode_t mode = NewFileMode();
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return {"Not a regular file"};
        mode = st.st_mode & 07777;
    }
    std::string tmp = FolderOf(target) + ".vireldo-tmp-XXXXXX";
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return {ErrnoText(errno)};
    // Locked while written: a start-up sweep of left-over temp files (RemoveLeftoverTempFiles)
    // passes it by.
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    int failure = WriteAll(fd, Data, Size);
    if (failure == 0 && ::fchmod(fd, mode) != 0)
        failure = errno;
    // The bytes are on disk before the name points at them.
    if (failure == 0 && ::fsync(fd) != 0)
        failure = errno;
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && ::rename(tmp.c_str(), target.c_str()) != 0)
        failure = errno;
    if (failure != 0) {
        ::unlink(tmp.c_str());
        return {ErrnoText(failure)};
    }
    // The rename itself reaches the disk with the folder; a folder that cannot be synced changes
    // nothing about the file, which is complete and in place.
    const std::string folder = FolderOf(target);
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return {};
}
