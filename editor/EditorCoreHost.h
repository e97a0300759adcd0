// TEditorCoreHost: IEditorHost over the browser core, for the assembled program and for tests on
// a real core. The core parts (focus, columns, the catalogue hand-off after a save) are done
// here with the core's commands; the main window's parts (delete, bookmarks, showing and hiding
// the main window) are hooks that app/ wiring sets. GUI thread only.
#pragma once
#include "EditorHost.h"

#include <functional>

class TVireldo;

class TEditorCoreHost : public IEditorHost {
public:
    explicit TEditorCoreHost(TVireldo& Core) : Core(Core) {}

    std::function<void()> OnDeleteSelection;
    std::function<std::vector<TQuickSaveFolder>()> OnQuickSaveFolders;
    std::function<void()> OnEditorShown;
    std::function<void()> OnEditorClosed;
    // The program folder with a trailing "/".
    QString ProgramFolder;

    std::optional<TEditItem> FocusedItem() override;
    void MoveFocus(int Delta, bool Wrap) override;
    void FocusEnd(bool Last) override;
    int Columns() override;
    int PageStep() override;
    void DeleteSelection() override;
    // CheckFileOverwritten, then AddSavedFileToCatalogue: a file written over the focused image
    // refreshes its entry (size, dates, a new thumbnail from the workers); a new file next to a
    // catalogued image is catalogued with the source's rating, colour label and categories, but
    // with its own size, dates, thumbnail and hash, and joins the grid when it is in the open
    // folder. A file that has a catalogue row already is left alone.
    TStatus FileSaved(const QString& FileName, uint8_t Format, int Width, int Height) override;
    std::vector<TQuickSaveFolder> QuickSaveFolders() override;
    bool UseExifRotation() override;
    bool TabletEnlarge() override;
    QString ProgramDir() override { return ProgramFolder; }
    void EditorShown() override;
    void EditorClosed() override;

private:
    TVireldo& Core;
};
