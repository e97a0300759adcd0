// The bytes a decoder reads: a buffer in memory or a file read in pieces at any position, so a
// picture on disk is decoded without ever holding the whole file. Reads fail (return 0) once
// decodes are abandoned, which ends any library's decode at its next read.
#pragma once
#include "vdError.h"

#include <cstddef>
#include <cstdint>
#include <string>

class TCodecSource {
public:
    // Over Size bytes at Data (not copied; they must outlive the source).
    TCodecSource(const uint8_t* Data, size_t Size);
    // Nothing to read until Open succeeds.
    TCodecSource() = default;
    ~TCodecSource();
    TCodecSource(const TCodecSource&) = delete;
    TCodecSource& operator=(const TCodecSource&) = delete;

    // Opens a regular file (path in the file system's encoding). Fails with "Cannot open file: "
    // and the system's reason, or "Not a regular file".
    [[nodiscard]] TStatus Open(const std::string& Path);

    [[nodiscard]] uint64_t Size() const { return size_; }
    // The bytes when the source is in memory, else null.
    [[nodiscard]] const uint8_t* Memory() const { return data_; }
    // Up to N bytes from Pos; fewer at the end, 0 past it, on a read error or once abandoned.
    [[nodiscard]] size_t ReadAt(uint64_t Pos, void* Buffer, size_t N);
    // True when a read came back short because decodes were abandoned.
    [[nodiscard]] bool WasAbandoned() const { return abandoned_; }
    // True when a read failed (an I/O error, not the end of the file).
    [[nodiscard]] bool ReadFailed() const { return failed_; }
    // Bytes handed out by ReadAt so far (what a decode really read).
    [[nodiscard]] uint64_t BytesRead() const { return bytesRead_; }
    // The error a decoder gives when its data ran out: "abandoned", a read error or Truncated.
    [[nodiscard]] std::string ShortReadError(const std::string& Truncated) const;

private:
    const uint8_t* data_ = nullptr;
    int fd_ = -1;
    uint64_t size_ = 0;
    uint64_t bytesRead_ = 0;
    bool abandoned_ = false;
    bool failed_ = false;
};
