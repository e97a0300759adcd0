// The scripts in the assembled program: the output window over the main window's core, the API's
// services from the main window, the scripts menu and its attach points, and the rules that a
// running script is stopped when the main window closes and never outlives the core.
#pragma once

#include <QPointer>

class TFMain;
class TFScript;
class TFSelectItems;
class TScriptsMenu;

struct TScriptForm {
    QPointer<TFScript> Script; // owned by the main window; freed when it lets the core go
    QPointer<TScriptsMenu> Menu;
};

// Makes the output window, connects it (queued file actions and the scripts' own lists are
// confirmed in Select) and builds the scripts menu; nothing without a core.
TScriptForm CreateScripts(TFMain& Main, TFSelectItems& Select);
