// The image editor in the assembled program: made over the main window's core and connected both
// ways. The main window opens it (Edit, Shift+Enter, -e) and is hidden and limited while it is
// shown (its hidden preview decodes nothing meanwhile: the editor decodes the picture and reports
// what it cannot open); the editor follows the core's focus, deletes through the main window,
// quick-saves into the bookmarks of "Bookmarks.ini", and shows the main window again, with its
// preview, when it closes.
#pragma once

#include "EditorCoreHost.h"
#include "Form.Editor.h"

#include <QPointer>

#include <memory>

class TFMain;

struct TEditorForm {
    std::unique_ptr<TEditorCoreHost> Host;
    // A window of its own (the main window hides while it shows); freed when the main window
    // lets the core go, or with the forms.
    QPointer<TFEditor> Editor;
};

// Makes the editor and connects it; nothing when the main window has no core.
TEditorForm CreateEditor(TFMain& Main);
