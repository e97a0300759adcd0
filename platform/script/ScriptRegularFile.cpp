#include "ScriptRegularFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vscript {

namespace {

constexpr const char* kNotRegular = "Not a regular file";

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// Every byte written, or the errno of the write that failed.
int writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    data += n;
    size -= size_t(n);
  }
  return 0;
}

}  // namespace

int openRegularFile(const std::string& path, int flags, std::string& error) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) {
    const int openError = errno;
    // a FIFO opened for writing without a reader fails with ENXIO: say what is in the way
    struct stat st {};
    error = openError == ENXIO && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) ? kNotRegular
                                                                                           : std::strerror(openError);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    error = kNotRegular;
    ::close(fd);
    return -1;
  }
  return fd;
}

bool readRegularFile(const std::string& path, std::string& content, std::string& error) {
  const int fd = openRegularFile(path, O_RDONLY, error);
  if (fd < 0) return false;
  content.clear();
  char piece[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    content.append(piece, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

bool copyRegularFile(const std::string& from, const std::string& to, bool failIfExists, std::string& error) {
  FdCloser in{openRegularFile(from, O_RDONLY, error)};
  if (in.fd < 0) return false;
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) {
    error = std::strerror(errno);
    return false;
  }
  const mode_t mode = st.st_mode & 07777;
  // Only a regular file is replaced: a FIFO, a device, a folder or a link that leads nowhere keeps
  // its place.
  if (::lstat(to.c_str(), &st) == 0) {
    if (failIfExists) {
      error = std::strerror(EEXIST);
      return false;
    }
    if (::stat(to.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      error = kNotRegular;
      return false;
    }
  }
  // The copy is made under a name of its own, so no file beside the target is written over, and
  // appears under the target's name only complete.
  const size_t slash = to.rfind('/');
  std::string tmp = (slash == std::string::npos ? std::string() : to.substr(0, slash + 1)) + ".vireldo-tmp-XXXXXX";
  FdCloser out{::mkostemp(tmp.data(), O_CLOEXEC)};
  if (out.fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  // locked while written, so a start-up sweep of left-over temp files passes it by
  (void)::flock(out.fd, LOCK_EX | LOCK_NB);
  int failure = 0;
  char piece[1 << 16];
  while (failure == 0) {
    const ssize_t n = ::read(in.fd, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failure = errno;
    if (n <= 0) break;
    failure = writeAll(out.fd, piece, size_t(n));
  }
  if (failure == 0 && ::fchmod(out.fd, mode) != 0) failure = errno;
  if (failure == 0 && ::fsync(out.fd) != 0) failure = errno;
  if (::close(out.fd) != 0 && failure == 0) failure = errno;
  out.fd = -1;
  if (failure == 0 && ::rename(tmp.c_str(), to.c_str()) != 0) failure = errno;
  if (failure != 0) {
    ::unlink(tmp.c_str());
    error = std::strerror(failure);
    return false;
  }
  return true;
}

}  // namespace vscript
