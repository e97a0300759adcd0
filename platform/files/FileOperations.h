// Copying, moving and removing files and folders, the same-file test, saving a file's content and
// writing a built-in text resource to a missing file. The trash is in FreedesktopTrash.h. Nothing
// here replaces an existing file but a save of that file's own new content. Paths use "/" and
// compare exactly (case kept); names reach the file system byte for byte (FileNameCodec).
// Reentrant; safe on worker threads.
#pragma once
#include "vdError.h"

#include <QString>

#include <cstddef>

// Copies a file or folder to Target, keeping modification times. Never replaces an
// existing Target; a failed copy leaves no partial Target behind. A failure's message is the
// system's reason ("Permission denied", "File exists").
[[nodiscard]] TStatus ShellCopyFile(const QString& Source, const QString& Target);
// Moves a file or folder to Target: a rename on one file system; across file systems a copy
// (times kept) that, for a file, is compared with the source before the source goes. Never
// replaces an existing Target (a change of case only of one file is a rename); a file that
// cannot be moved whole stays where it was, with no copy left behind. A failure's message is the
// system's reason.
[[nodiscard]] TStatus ShellMoveFile(const QString& Source, const QString& Target);
// True when both paths name one existing file (same device and inode, links followed).
[[nodiscard]] bool SameFile(const QString& A, const QString& B);
// True when both are readable files with the same bytes.
[[nodiscard]] bool SameFileContent(const QString& A, const QString& B);

// Every temp file the program makes beside a file it writes, copies or moves starts with this
// hidden prefix (the copy or the new content exists under a final name only once complete, its
// folder synced). The staged incoming file of a replace starts with ReplaceStagePrefix.
inline constexpr char ProgramTempPrefix[] = ".vireldo-tmp-";
inline constexpr char ReplaceStagePrefix[] = ".vireldo-tmp-replace-";
// Removes the temp files a stopped copy, move or save left in Folder: regular files named
// ProgramTempPrefix..., except a replace's staged file (it may be the only copy of a moved file:
// its journal note settles it) and a temp file a running write still holds (each is locked while
// it is written; a killed process stuck in a write to a slow disk holds it until it is gone).
// Names it cannot remove stay.
struct TTempSweep {
    int Removed = 0; // temp files removed
    int Held = 0;    // temp files a write still holds
};
TTempSweep RemoveLeftoverTempFiles(const QString& Folder);
// Removes a file, a link (not what it points to) or a folder with everything in it; succeeds when
// nothing is left (also when Path did not exist). Refuses "/" and an empty path. A failure's
// message is the first reason met.
[[nodiscard]] TStatus RemoveTree(const QString& Path);

// Makes Folder and the parents it lacks; succeeds when Folder is a folder afterwards. A failure's
// message is the system's reason.
[[nodiscard]] TStatus MakeFolders(const QString& Folder);
// Writes Size bytes at Data as the whole content of FileName: a temp file beside it, every write
// checked, flushed to disk, then renamed over it, so FileName is either as it was or complete. An
// existing file keeps its permissions (a link keeps pointing where it did; its target gets the
// bytes). Fails on any failure with nothing left behind, FileName untouched and the system's
// reason as the message (such as "No space left on device"). Every file the program rewrites
// goes through here (WholeFileWrite.h).
[[nodiscard]] TStatus SaveFileBytes(const QString& FileName, const char* Data, size_t Size);

// When FileName exists: True, nothing else. Otherwise its folder is made, the built-in text
// resource ResourceName (a Qt resource path such as ":/thumbstyles.ini") is written to it through
// a temp file and rename, and the result is False. Fails (the system's reason as the cause) when
// the resource is missing or the file cannot be written.
[[nodiscard]] TResult<bool> ExtractResourceToFile(const QString& FileName, const QString& ResourceName);
