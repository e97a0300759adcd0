// Where the program keeps its own files: the per-user folders of a Linux desktop, or everything
// beside the executable when a "data" folder already sits there (the portable layout).
#pragma once

#include <QString>

#include <functional>

struct TDataLocations {
    QString ProgramDir;  // the executable's folder
    QString ConfigDir;   // the settings and the other INI files
    QString UserDataDir; // the databases, "Window.ini", "bugreport.txt", "wallpaper.bmp", "scripts/"
    bool Portable = false;
};

// Reads an environment variable; empty when it is not set. Replaced by tests.
using TGetEnv = std::function<QString(const char* Name)>;

// The folders for a program in ProgramDir: with a folder "data" beside it, the portable layout
// (ProgramDir + "data/" and ProgramDir); else $XDG_CONFIG_HOME/vireldo and $XDG_DATA_HOME/vireldo,
// which default to ~/.config/vireldo and ~/.local/share/vireldo. Every folder ends in "/".
TDataLocations ResolveDataLocations(const QString& ProgramDir, const TGetEnv& GetEnv);

// The same with the process's own environment.
TDataLocations ResolveDataLocations(const QString& ProgramDir);

// With both a settings place (-c) and a database folder (-d) on the command line, the user asked
// for nothing to go to the default folders: "Window.ini", the crash report and the scripts then
// live with the settings (the -c folder, or the folder of the -c settings file, where the other
// settings files then go too). Relative values
// are taken from CurrentFolder. Otherwise Where is left as it is.
void ApplyCommandLineFolders(TDataLocations& Where, const QString& ConfigValue, const QString& DatabaseValue,
                             const QString& CurrentFolder);
