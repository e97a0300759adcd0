// Moving a file or folder to the user's trash the freedesktop.org way (the home trash on the
// same file system, else the volume's ".Trash/$uid" or ".Trash-$uid").
// Our own code rather than QFile::moveToTrash: that one loops for ever when the trash's "info"
// folder cannot be written. Nothing is ever deleted: on any failure the item stays where it was.
#pragma once
#include <QString>

// Moves Path (a file, a link or a folder) to the trash. On failure returns false with a readable
// Error and leaves everything as it was. TrashedAs (optional) receives the item's path in the trash.
[[nodiscard]] bool MoveToTrash(const QString& Path, QString& Error, QString* TrashedAs = nullptr);

// The home trash folder ($XDG_DATA_HOME/Trash, by default ~/.local/share/Trash).
[[nodiscard]] QString HomeTrashFolder();
