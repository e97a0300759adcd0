// Plain values that the core hands to the main window's event handlers: what they show.
#pragma once

#include <QRgb>
#include <QString>
#include <QStringList>

#include <cstdint>

// The focused image, as the status bar and the caption show it.
struct TFocusedImage {
    QString Name;     // file name with extension
    QString FileName; // full path
    int Width = 0;
    int Height = 0;
    QString SizeText;    // the file size, already in the byte-size format
    double Modified = 0; // UTC, days since 1899-12-30; 1.0 or less is unknown
    int Format = 0;      // image format code
    bool ExtensionMatches = true;
};

// What a selection change shows.
struct TSelectionInfo {
    bool Busy = false; // the core is loading; nothing is shown then
    int VisibleCount = 0;
    int AllCount = 0;
    int SelectedCount = 0;
    bool HasFocused = false;
    TFocusedImage Focused;
    QRgb PreviewBackground = 0xFF000000; // the setting Viewer.PreviewBackground
    QStringList Unreadable;              // files of the folder that could not be read
};

// The grid and view state that the info-changed handler needs.
struct TViewInfo {
    int Columns = 0;
    int VisibleCount = 0;
    int CellHeight = 0;
    int TopRow = 0;
    int SortMode = 0;
    bool Descending = false;
    bool SearchAllFolders = false;
    QStringList GroupCaptions; // captions of the sort groups in group order
};

// What the end of a scan found for the command-line file.
struct TPendingFileAction {
    int Index = -1;          // visible index to focus; -1 when the file is not (yet) there
    bool OpenViewer = false; // then open the viewer (-f)
    bool OpenEditor = false; // else open the editor (-e)
};
