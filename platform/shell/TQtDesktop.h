// The desktop of a freedesktop session: the trash, default programs, the file manager over
// D-Bus, detached processes and the wallpaper through the desktop portal or gsettings.
#pragma once

#include "IDesktop.h"

class TQtDesktop : public IDesktop {
public:
    TStatus MoveToTrash(const QString& Path) override;
    bool OpenFile(const QString& Path) override;
    bool OpenUrl(const QString& Url) override;
    bool OpenFolder(const QString& Folder) override;
    bool ShowInFileManager(const QString& Path) override;
    bool ShowProperties(const QString& Path) override;
    TStatus StartProgram(const QString& Program, const QStringList& Arguments, const QString& WorkingDir) override;
    TStatus SetWallpaper(const QString& ImagePath) override;
};
