// The options the program was started with, as the command-line reader found them. The start-up
// and the end of the first scan act on them.
#pragma once

#include <QString>

// One option: given at all, given with a value, and the value.
struct TCmdLineOption {
    bool Given = false;
    bool HasValue = false;
    QString Value;
};

struct TCmdLineOptions {
    bool OptOpenViewer = false; // -f: open the path's file in the viewer after the first scan
    bool OptOpenEditor = false; // -e: open it in the editor (unless -f)
    TCmdLineOption OptBackup;   // -b[folder]: back the databases up at start
    TCmdLineOption OptConfig;   // -c: the settings file, or the data folder
    TCmdLineOption OptDatabase; // -d: the database folder
    TCmdLineOption OptPath;     // the first non-option: a folder, or a file to select
};
