// TVireldo: where the directory watch points (the watch itself is another unit's).
#include "vdVireldo.h"

void TVireldo::StopWatching()
{
    WatchActive = false;
}

void TVireldo::StartWatching(const QString& Folder)
{
    WatchFolder = Folder;
    WatchActive = !Folder.isEmpty();
}
