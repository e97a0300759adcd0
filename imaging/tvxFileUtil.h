// Folder comparisons, the parent folder, the file test, copy/move/trash of files and folders,
// a file's size and times, and writing a built-in text resource to a missing file.
// Paths use "/" and compare exactly (case kept). Reentrant; safe on worker threads.
#pragma once
#include <QString>
#include <cstdint>

using TDateTime = double;  // days since 1899-12-30

// The lexical parent of Folder (trailing "/" optional), without a trailing "/";
// relative folders are taken from the current folder; the parent of "/" is "/".
void GetParentFolder(const QString& Folder, QString& Parent);
// A and B equal after each gets a trailing "/".
[[nodiscard]] bool SameFolder(const QString& A, const QString& B);
// Path lies in Folder (or is Folder), compared with trailing "/" on both.
[[nodiscard]] bool IsInFolder(const QString& Folder, const QString& Path);
// Path names an existing regular file (symbolic links followed); False when missing.
[[nodiscard]] bool IsFile(const QString& Path);

// Copies a file or folder to Target, keeping modification times. Never replaces an
// existing Target; a failed copy leaves no partial Target behind.
[[nodiscard]] bool ShellCopyFile(const QString& Source, const QString& Target);
// Moves a file or folder to Target (a rename, or copy-then-delete across file systems).
// Never replaces an existing Target; Source is removed only after the copy is complete.
[[nodiscard]] bool ShellMoveFile(const QString& Source, const QString& Target);
// Moves FileName to the desktop trash; False (the file untouched) when that is impossible.
[[nodiscard]] bool RecycleFile(const QString& FileName);

// Size (64-bit), birth time (the modification time when the file system has none) and
// modification time as UTC TDateTime, whole milliseconds. False on any failure, outputs untouched.
[[nodiscard]] bool GetFileSizeAndTimes(const QString& FileName, int64_t& Size, TDateTime& Created, TDateTime& Modified);
// The file's modification time in local time; 0 on any failure.
[[nodiscard]] TDateTime GetFileModifiedDate(const QString& FileName);

// When FileName exists: True, nothing else. Otherwise its folder is made, the built-in text
// resource ResourceName (a Qt resource path such as ":/thumbstyles.ini") is written to it through
// a temp file and rename, and the result is False. Throws std::runtime_error when that fails.
bool ExtractResourceToFile(const QString& FileName, const QString& ResourceName);
