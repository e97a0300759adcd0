// Writing a file's whole new content safely: the bytes go to a temp file in the same folder, every
// write, the flush to disk and the close are checked, and only a complete temp file is renamed
// over the target. A failure leaves the old file as it was, removes the temp file and says why.
// Plain POSIX on native paths (no Qt), so the script engine can use it too. Reentrant; safe on
// worker threads.
#pragma once
#include <cstddef>
#include <string>

// Writes Size bytes at Data as the whole content of the file at the native path Path. An existing
// file keeps its permissions; a link keeps pointing where it did and its target gets the bytes;
// a new file gets 0666 less the umask. True on success. False when any step fails, with Cause set
// to what the system said (such as "No space left on device"), the target untouched and no temp
// file left behind; a target that exists but is no regular file is refused.
[[nodiscard]] bool WriteWholeFile(const std::string& Path, const char* Data, size_t Size, std::string& Cause);
