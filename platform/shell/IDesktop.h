// The desktop services the program asks of its surroundings: the trash, opening files and web
// addresses, showing a file in the file manager, starting other programs and the wallpaper.
#pragma once

#include "vdError.h"

#include <QString>
#include <QStringList>

class IDesktop {
public:
    virtual ~IDesktop() = default;

    // Moves a file or folder to the user's trash; never deletes in its place. A failure says why.
    [[nodiscard]] virtual TStatus MoveToTrash(const QString& Path) = 0;
    // Opens a file with the user's default program for its type.
    virtual bool OpenFile(const QString& Path) = 0;
    // Opens a web address in the user's browser.
    virtual bool OpenUrl(const QString& Url) = 0;
    // Opens a folder in the file manager.
    virtual bool OpenFolder(const QString& Folder) = 0;
    // Opens the file manager on the file's folder with the file selected (the folder alone when
    // the file manager cannot select).
    virtual bool ShowInFileManager(const QString& Path) = 0;
    // Opens the file manager's properties of a file or folder. False when no file manager can.
    virtual bool ShowProperties(const QString& Path) = 0;
    // Starts a program with an argument list (no shell in between) and does not wait for it.
    [[nodiscard]] virtual TStatus StartProgram(const QString& Program, const QStringList& Arguments,
                                               const QString& WorkingDir) = 0;
    // Makes an image file the desktop background.
    [[nodiscard]] virtual TStatus SetWallpaper(const QString& ImagePath) = 0;
};
