// WithSlash: a folder as the core keeps it, ending in one "/". An empty folder stays empty: it
// names no folder (not the root), so that the caller's default still applies.
#pragma once
#include <QString>

inline QString WithSlash(QString Folder)
{
    if (!Folder.isEmpty() && !Folder.endsWith(u'/'))
        Folder += u'/';
    return Folder;
}
