// Opening the files a script's libraries read and write: only regular files, and never blocking,
// so a FIFO, a device or a folder put in a file's place is refused at once instead of hanging
// the run (a FIFO with no writer, or no reader) or never ending it (/dev/zero).
#pragma once

#include <string>

namespace vscript {

// The open descriptor of `path` (open(2) flags plus O_CLOEXEC | O_NONBLOCK) when it is a regular
// file; -1 otherwise, with `error` saying why ("Not a regular file" or the system's text).
int openRegularFile(const std::string& path, int flags, std::string& error);

// The whole content of the regular file `path`; false with `error` set otherwise.
bool readRegularFile(const std::string& path, std::string& content, std::string& error);

// Copies the regular file `from` to `to` through a temp file beside it, renamed over `to` only when
// complete. An existing `to` makes it fail when failIfExists, and is replaced otherwise only when
// it is a regular file (links followed). False with `error` set when anything fails; nothing is
// left behind then.
bool copyRegularFile(const std::string& from, const std::string& to, bool failIfExists, std::string& error);

}  // namespace vscript
