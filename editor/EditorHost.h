// IEditorHost: what the editor window needs of the rest of the program, so that it depends on
// no window and on no detail of the core. The assembled program implements it over the core and
// the main window (TEditorCoreHost, wired in app/); tests may use that same implementation on a
// real core. Every call runs on the GUI thread.
#pragma once

#include "vdError.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The image the editor works on: its file and its format code (imaging's TImageFormat).
struct TEditItem {
    QString FileName;
    uint8_t Format = 0;
};

// A quick-save target: a bookmark's name and folder.
struct TQuickSaveFolder {
    QString Name;
    QString Path;
};

class IEditorHost {
public:
    virtual ~IEditorHost() = default;

    // The focused image, or nothing.
    virtual std::optional<TEditItem> FocusedItem() = 0;
    // Moves the focus by Delta (wrapping when Wrap is asked and the settings allow it). The
    // program then loads the new focused image into the editor (TFEditor::LoadItem).
    virtual void MoveFocus(int Delta, bool Wrap) = 0;
    // Focuses the first (Last false) or last visible image, clearing the selection.
    virtual void FocusEnd(bool Last) = 0;
    // The grid's columns, and the cells a page holds less one row (Page Up/Down's step).
    virtual int Columns() = 0;
    virtual int PageStep() = 0;
    // The main window's delete of the selection.
    virtual void DeleteSelection() = 0;

    // A save wrote FileName (Width x Height pixels, format code Format): the grid entry of the
    // focused file is refreshed when it was written over, otherwise a file next to a catalogued
    // image is catalogued with its rating, colour label and categories. A failure is returned.
    virtual TStatus FileSaved(const QString& FileName, uint8_t Format, int Width, int Height) = 0;

    // The bookmarked folders, in list order.
    virtual std::vector<TQuickSaveFolder> QuickSaveFolders() = 0;
    // Viewer.UseEXIFRotation: JPEGs are shown (and so edited) turned upright by their EXIF
    // orientation.
    virtual bool UseExifRotation() { return true; }
    // Tablet.Enlarge: bigger handles and toolbar text for touch screens.
    virtual bool TabletEnlarge() = 0;
    // The program folder, with a trailing "/" (libw2xc.so and data/waifu2x/ live there).
    virtual QString ProgramDir() = 0;

    // The editor is about to show (the main window gives it its placement and stops its
    // toolbar shortcuts) / was closed (the main window shows again).
    virtual void EditorShown() = 0;
    virtual void EditorClosed() = 0;
};
