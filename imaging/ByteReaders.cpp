/*
 * Reads a regular file's leading bytes into a byte string in 4 MiB pieces, then decodes bytes, 16-
 * and 32-bit values in either byte order, and length-prefixed or terminated strings from it at a
 * 1-based position that each reader advances. Each reader normalises its position first and gives
 * zero for a value that does not lie wholly within the data, so parsers can run past a truncated
 * end without checks. The int-position overloads widen the position, call the 64-bit reader and
 * narrow it back.
 */
#include "ByteReaders.h"
#include "FileNameCodec.h"
#include "TDecodeBudget.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

uint8_t SetBitValue(uint8_t Value, uint8_t Bit, bool On)
{
    // Bits above 7 name no bit of a byte; returning early also keeps the shift below from reaching
    // a width the language leaves undefined.
    if (Bit > 7)
        return Value;
    const uint8_t mask = uint8_t(1u << Bit);
    return On ? uint8_t(Value | mask) : uint8_t(Value & ~mask);
}

bool GetBitValue(uint8_t Value, uint8_t Bit) { return Bit <= 7 && (Value >> Bit) & 1u; }

namespace {

// Closes a POSIX descriptor on every way out.
struct FdGuard {
    int fd;
    // Runs on every return and when an exception leaves the read loop, so the descriptor is closed
    // either way.
    ~FdGuard()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Position 0 counts as 1; positions below 1 are normalised before any reading.
inline void NormalisePos(int64_t& Pos)
{
    if (Pos < 1)
        Pos = 1;
}

// The byte at the 1-based position p, 0 outside the data.
inline uint32_t ByteAt(const TByteString& Data, int64_t p)
{
    // Position 1 is Data[0]; e.g. with 4 bytes, p 4 gives Data[3] and p 5 gives 0.
    return (p >= 1 && p <= int64_t(Data.size())) ? uint8_t(Data[size_t(p - 1)]) : 0u;
}

// Reads n bytes at Pos when all of them lie within the data; else all zero. Pos advances by n.
inline bool Fits(const TByteString& Data, int64_t& Pos, int n)
{
    NormalisePos(Pos);
    // The last of the n bytes sits at Pos - 1 + n; e.g. 10 bytes, Pos 9, n 2 gives 10, which fits,
    // while Pos 10 gives 11 and fails.
    const bool ok = Pos - 1 + n <= int64_t(Data.size());
    return ok;
}

} // namespace

void ReadFileBytes(const QString& FileName, int64_t MaxCount, TByteString& Data)
{
    // Cleared first so that each early return leaves Data empty.
    Data.clear();
    if (FileName.isEmpty())
        return;
    const QByteArray name = EncodeFileName(FileName);
    // O_NONBLOCK keeps a FIFO or device from hanging the open; the fstat below refuses them.
    FdGuard f{::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (f.fd < 0)
        return;
    struct stat st {};
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    // With the file known to be regular, blocking mode is restored for the reads; if the flags
    // cannot be read, the descriptor stays as opened.
    const int flags = ::fcntl(f.fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(f.fd, F_SETFL, flags & ~O_NONBLOCK);

    int64_t want = st.st_size;
    // A negative MaxCount keeps the whole size; an empty file or a MaxCount of 0 returns with Data
    // empty.
    if (MaxCount >= 0 && MaxCount < want)
        want = MaxCount;
    if (want <= 0)
        return;
    TByteString buffer;
    buffer.resize(size_t(want));
    int64_t got = 0;
    // In pieces, each after a look at the abandon switch: a shutdown never waits for a long file.
    constexpr int64_t piece = int64_t(4) << 20;
    while (got < want) {
        if (TDecodeBudget::Shared().Abandoned())
            throw std::runtime_error(DECODE_ABANDONED_ERROR);
        const ssize_t n = ::read(f.fd, buffer.data() + got, size_t(std::min(piece, want - got)));
        if (n < 0) {
            // A read interrupted by a signal is simply retried.
            if (errno == EINTR)
                continue;
            throw std::runtime_error("Error reading " + name.toStdString() + ": " + std::strerror(errno));
        }
        if (n == 0)
            break; // the file shrank while being read: keep what is there
        got += n;
    }
    // Trims the buffer when the loop stopped early.
    buffer.resize(size_t(got));
    Data = std::move(buffer);
}

void ReadFileHead(const QString& FileName, int64_t MaxCount, TByteString& Data)
{
    ReadFileBytes(FileName, MaxCount, Data);
}

uint8_t ReadByteAt(const TByteString& Data, int64_t& Pos)
{
    NormalisePos(Pos);
    const uint8_t b = uint8_t(ByteAt(Data, Pos));
    Pos += 1;
    return b;
}

uint16_t ReadWordLE(const TByteString& Data, int64_t& Pos)
{
    uint16_t v = 0;
    // Bytes 0x34 0x12 at Pos read as 0x1234; if only one byte is left, the result is 0, not half a
    // value.
    if (Fits(Data, Pos, 2))
        v = uint16_t(ByteAt(Data, Pos) | ByteAt(Data, Pos + 1) << 8);
    // Pos moves on even when nothing was read, so a sequence of reads keeps its layout past the
    // end.
    Pos += 2;
    return v;
}

uint16_t ReadWordBE(const TByteString& Data, int64_t& Pos)
{
    uint16_t v = 0;
    if (Fits(Data, Pos, 2))
        v = uint16_t(ByteAt(Data, Pos) << 8 | ByteAt(Data, Pos + 1));
    Pos += 2;
    return v;
}

uint32_t ReadDWordLE(const TByteString& Data, int64_t& Pos)
{
    uint32_t v = 0;
    if (Fits(Data, Pos, 4))
        v = ByteAt(Data, Pos) | ByteAt(Data, Pos + 1) << 8 | ByteAt(Data, Pos + 2) << 16 | ByteAt(Data, Pos + 3) << 24;
    Pos += 4;
    return v;
}

uint32_t ReadDWordBE(const TByteString& Data, int64_t& Pos)
{
    uint32_t v = 0;
    if (Fits(Data, Pos, 4))
        v = ByteAt(Data, Pos) << 24 | ByteAt(Data, Pos + 1) << 16 | ByteAt(Data, Pos + 2) << 8 | ByteAt(Data, Pos + 3);
    Pos += 4;
    return v;
}

uint16_t ReadWord(const TByteString& Data, int64_t& Pos, bool LittleEndian)
{
    return LittleEndian ? ReadWordLE(Data, Pos) : ReadWordBE(Data, Pos);
}

uint32_t ReadDWord(const TByteString& Data, int64_t& Pos, bool LittleEndian)
{
    return LittleEndian ? ReadDWordLE(Data, Pos) : ReadDWordBE(Data, Pos);
}

void ReadCountedString(const TByteString& Data, int64_t& Pos, int Len, int Terminator, TByteString& S)
{
    S.clear();
    NormalisePos(Pos);
    int64_t end;
    switch (Len) {
    case -1:
        end = int64_t(Data.size()) + 1;
        break; // up to and including the last byte
    case -2: {
        const uint8_t n = ReadByteAt(Data, Pos);
        // ReadByteAt has already moved Pos past the prefix, so the count covers the bytes after
        // it: bytes 03 'a' 'b' 'c' 'd' at Pos 1 give n 3, end 5, S "abc" and Pos 5.
        end = Pos + n;
        break;
    }
    case -3: {
        const uint16_t n = ReadWordLE(Data, Pos);
        end = Pos + n;
        break;
    }
    case -4: {
        const uint32_t n = ReadDWordLE(Data, Pos);
        end = Pos + int64_t(n);
        break;
    }
    default:
        // Other negative lengths return with S empty and Pos only normalised.
        if (Len < 0)
            return;
        end = Pos + Len;
    }
    const int64_t size = int64_t(Data.size());
    // A length prefix larger than what is left reads only up to the last byte.
    while (Pos < end && Pos <= size) {
        const uint8_t b = uint8_t(Data[size_t(Pos - 1)]);
        ++Pos;
        if (Terminator >= 0 && b == Terminator)
            break;
        S.push_back(char(b));
    }
}

// int-position forms: widen, read, narrow back.
namespace {
template <typename Reader> auto WithIntPos(int& Pos, Reader read)
{
    int64_t p = Pos;
    const auto v = read(p);
    Pos = int(p);
    return v;
}
} // namespace

uint8_t ReadByteAt(const TByteString& Data, int& Pos)
{
    return WithIntPos(Pos, [&](int64_t& p) { return ReadByteAt(Data, p); });
}

uint16_t ReadWordLE(const TByteString& Data, int& Pos)
{
    return WithIntPos(Pos, [&](int64_t& p) { return ReadWordLE(Data, p); });
}

uint16_t ReadWordBE(const TByteString& Data, int& Pos)
{
    return WithIntPos(Pos, [&](int64_t& p) { return ReadWordBE(Data, p); });
}

uint32_t ReadDWordLE(const TByteString& Data, int& Pos)
{
    return WithIntPos(Pos, [&](int64_t& p) { return ReadDWordLE(Data, p); });
}

uint32_t ReadDWordBE(const TByteString& Data, int& Pos)
{
    return WithIntPos(Pos, [&](int64_t& p) { return ReadDWordBE(Data, p); });
}

uint16_t ReadWord(const TByteString& Data, int& Pos, bool LittleEndian)
{
    return LittleEndian ? ReadWordLE(Data, Pos) : ReadWordBE(Data, Pos);
}

uint32_t ReadDWord(const TByteString& Data, int& Pos, bool LittleEndian)
{
    return LittleEndian ? ReadDWordLE(Data, Pos) : ReadDWordBE(Data, Pos);
}

void ReadCountedString(const TByteString& Data, int& Pos, int Len, int Terminator, TByteString& S)
{
    int64_t p = Pos;
    ReadCountedString(Data, p, Len, Terminator, S);
    Pos = int(p);
}
