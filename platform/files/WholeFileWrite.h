// Writing a file's whole new content safely: the bytes go to a temp file in the same folder, every
// write, the flush to disk and the close are checked, and only a complete temp file is renamed
// over the target. A failure leaves the old file as it was, removes the temp file and says why.
// Plain POSIX on native paths (no Qt, so no TStatus: the script engine uses it too). Reentrant;
// safe on worker threads.
#pragma once
#include <cstddef>
#include <string>

// What a whole-file write came to: success, or the reason it failed as the system gave it. A
// failure always has its reason, so the one value says both.
struct [[nodiscard]] TWholeFileWrite {
    // Empty on success; else what went wrong, such as "No space left on device".
    std::string Cause;

    [[nodiscard]] bool Ok() const { return Cause.empty(); }
    explicit operator bool() const { return Ok(); }
};

// Writes Size bytes at Data as the whole content of the file at the native path Path. An existing
// file keeps its permissions; a link keeps pointing where it did and its target gets the bytes;
// a new file gets 0666 less the umask. When any step fails the target is untouched, no temp file
// is left behind, and the cause is what the system said; a target that exists but is no regular
// file is refused ("Not a regular file"), and so is an empty path ("No file name").
TWholeFileWrite WriteWholeFile(const std::string& Path, const char* Data, size_t Size);
