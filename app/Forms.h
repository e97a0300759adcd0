// The program's forms, created in start-up order and destroyed in reverse.
#pragma once

#include "EditorWiring.h"
#include "Form.HTTP.h"
#include "Form.Main.h"
#include "Form.SelectItems.h"
#include "Form.Settings.h"
#include "Form.Viewer.h"
#include "ScriptWiring.h"

#include <QPointer>

#include <memory>

struct TForms {
    std::unique_ptr<TFMain> FMain;
    // Owned by the main window, which frees it before its core (the viewer works on the core).
    QPointer<TFViewer> FViewer;
    std::unique_ptr<TFSettings> FSettings;
    TEditorForm FEditor;
    TScriptForm FScript;
    std::unique_ptr<TFSelectItems> FSelectItems;
    std::unique_ptr<TFHTTP> FHTTP;

    TForms() = default;
    TForms(TForms&&) = default;
    TForms& operator=(TForms&&) = default;
    // The later forms go first, the main window last.
    ~TForms();
};

// Creates the forms in the start-up order; the main window's creation runs before the others exist.
TForms CreateForms(const TFMainStart& Start);

// The folder of the running program, with a trailing "/".
QString ProgramFolder();
