// Moving a file or folder to the user's trash the freedesktop.org way (the home trash on the
// same file system, else the volume's ".Trash/$uid" or ".Trash-$uid").
// Our own code rather than QFile::moveToTrash: that one loops for ever when the trash's "info"
// folder cannot be written. Nothing is ever deleted: on any failure the item stays where it was.
#pragma once
#include "vdError.h"

#include <QString>

// Moves Path (a file, a link or a folder) to the trash and gives the item's path in the trash. A
// failure leaves everything as it was; its message is readable ("Cannot move "/a/b.jpg" to the
// trash: Permission denied") and its cause is the system's reason when there is one.
[[nodiscard]] TResult<QString> MoveToTrash(const QString& Path);

// The home trash folder ($XDG_DATA_HOME/Trash, by default ~/.local/share/Trash).
[[nodiscard]] QString HomeTrashFolder();
