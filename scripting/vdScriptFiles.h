// The files a script reaches through the API (its string files, its configuration files, the
// script files themselves): only regular files are read or written over. Nothing here ever
// blocks on what stands at a path: a named pipe without a writer would hold the window's thread
// in open(), where neither Stop, nor the menus, nor SIGTERM could reach it. Reentrant; any thread.
#pragma once
#include "vdError.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The whole content of the regular file FileName (a link to one is followed). Nothing (no value)
// when no entry has that name. A named pipe, a folder, a device, a socket or a link that leads
// nowhere in its place is an error naming the file and saying "not a regular file" and what it
// is; so is a read that fails, with the system's reason.
[[nodiscard]] TResult<std::optional<QByteArray>> ReadRegularFile(const QString& FileName);

// Succeeds when FileName may be written whole: it is missing, or a regular file (also through a
// link). Anything else in its place is refused with an error worded as ReadRegularFile's.
[[nodiscard]] TStatus CheckWritableFile(const QString& FileName);
