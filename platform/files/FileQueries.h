// Questions about paths and files that change nothing: folder comparisons, the parent folder,
// the file test, a file's size and times. Paths use "/" and compare exactly (case kept); their
// names reach the file system through FileNameCodec, byte for byte.
// Reentrant; safe on worker threads.
#pragma once
#include <QString>
#include <cstdint>

using TDateTime = double; // days since 1899-12-30

// The lexical parent of Folder (trailing "/" optional), without a trailing "/";
// relative folders are taken from the current folder; the parent of "/" is "/".
void GetParentFolder(const QString& Folder, QString& Parent);
// A and B equal after each gets a trailing "/".
[[nodiscard]] bool SameFolder(const QString& A, const QString& B);
// Path lies in Folder (or is Folder), compared with trailing "/" on both.
[[nodiscard]] bool IsInFolder(const QString& Folder, const QString& Path);
// Path names an existing regular file (symbolic links followed); False when missing.
[[nodiscard]] bool IsFile(const QString& Path);
// Path names an existing folder (symbolic links followed).
[[nodiscard]] bool IsFolder(const QString& Path);
// Something of that name exists: a file, a folder, or a link (also one that points nowhere).
[[nodiscard]] bool PathExists(const QString& Path);
// Nothing of that name exists any more (ENOENT); an unreadable or unmounted place is not gone.
[[nodiscard]] bool PathIsGone(const QString& Path);

// Size (64-bit), birth time (the modification time when the file system has none) and
// modification time as UTC TDateTime, whole milliseconds. False on any failure, outputs untouched.
[[nodiscard]] bool GetFileSizeAndTimes(const QString& FileName, int64_t& Size, TDateTime& Created, TDateTime& Modified);
// The file's modification time in local time; 0 on any failure.
[[nodiscard]] TDateTime GetFileModifiedDate(const QString& FileName);
