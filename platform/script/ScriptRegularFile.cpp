#include "ScriptRegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vscript {

namespace {

constexpr const char* kNotRegular = "Not a regular file";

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

}  // namespace vscript
