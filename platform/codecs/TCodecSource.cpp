/*
 * Serves a decoder's reads from a caller's memory buffer or from an opened regular file, clamping
 * each read to the source's size. File reads go through pread in pieces of at most 4 MiB, and the
 * shared decode budget's abandon flag is checked before each read and between pieces. The
 * abandoned and failed flags set here let ShortReadError explain a short read.
 */
#include "TCodecSource.h"

#include "TDecodeBudget.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A null Data gives size 0, so every read returns 0.
TCodecSource::TCodecSource(const uint8_t* Data, size_t Size) : data_(Data), size_(Data ? Size : 0) {}

TCodecSource::~TCodecSource()
{
    if (fd_ >= 0)
        ::close(fd_);
}

TStatus TCodecSource::Open(const std::string& Path)
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // Dropping any memory buffer makes ReadAt go to the file.
    data_ = nullptr;
    size_ = 0;
    int fd;
    do
        fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return TError{QStringLiteral("Cannot open file: ") + QString::fromLocal8Bit(std::strerror(errno)), {}, {}};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return TError{QStringLiteral("Not a regular file"), {}, {}};
    }
    fd_ = fd;
    size_ = uint64_t(st.st_size);
    // The decoders read front to back.
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    return {};
}

size_t TCodecSource::ReadAt(uint64_t Pos, void* Buffer, size_t N)
{
    if (TDecodeBudget::Shared().Abandoned()) {
        abandoned_ = true;
        return 0;
    }
    if (N == 0 || Pos >= size_)
        return 0;
    // Clamped to the end: with size 100, Pos 90 and N 20, only 10 bytes are read.
    if (uint64_t(N) > size_ - Pos)
        N = size_t(size_ - Pos);
    if (data_) {
        std::memcpy(Buffer, data_ + Pos, N);
        bytesRead_ += N;
        return N;
    }
    if (fd_ < 0)
        return 0;
    // Large reads go in pieces, so an abandon is seen within one piece even inside one big strip.
    constexpr size_t piece = size_t(4) << 20;
    size_t done = 0;
    while (done < N) {
        // A 10 MiB read goes as 4, 4 and 2 MiB, checking before the second and third pieces; an
        // abandon discards the bytes already read.
        if (done > 0 && TDecodeBudget::Shared().Abandoned()) {
            abandoned_ = true;
            return 0;
        }
        const ssize_t k = ::pread(fd_, static_cast<char*>(Buffer) + done, std::min(N - done, piece), off_t(Pos + done));
        if (k < 0 && errno == EINTR)
            continue;
        // An I/O error keeps the bytes read so far and sets the flag that ShortReadError reports.
        if (k < 0) {
            failed_ = true;
            break;
        }
        if (k == 0)
            break; // the file shrank under us: the caller sees a short read
        done += size_t(k);
    }
    bytesRead_ += done;
    return done;
}

std::string TCodecSource::ShortReadError(const std::string& Truncated) const
{
    // An abandon is reported ahead of a read error.
    if (abandoned_)
        return DECODE_ABANDONED_ERROR;
    if (failed_)
        return "File read error";
    return Truncated;
}
