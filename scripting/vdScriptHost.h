// TScriptHost: the windowless side of the script output window — the known scripts, the script
// engine with its include paths and API unit, and compiling and running a script with the output
// collected as text lines for the window to show.
#pragma once
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <string>
#include <functional>
#include <memory>
#include <vector>

#include "vdError.h"
#include "vdScript.h"

namespace vscript {
class HostUnit;
class ScriptEngine;
class ScriptDialogs;
class HostCall;
} // namespace vscript

class QObject;

class TScriptHost {
public:
    // scriptsDir: the scripts folder (with or without a trailing "/"); its "config/" subfolder
    // holds the scripts' configuration files and "include/" is searched for included files.
    explicit TScriptHost(const QString& scriptsDir);
    ~TScriptHost();
    TScriptHost(const TScriptHost&) = delete;
    TScriptHost& operator=(const TScriptHost&) = delete;

    // One entry of the scripts folder, in the order the menu shows them (depth first).
    struct TScriptEntry {
        bool IsFolder = false;
        int Depth = 0;             // 0 for entries directly in the scripts folder
        QString Path;              // full path (folders without a trailing "/")
        TScript* Script = nullptr; // script entries: the record in Scripts
    };

    // Reads a script's header and appends its record; nullptr for a hidden, empty or missing file
    // (a missing file also drops the records that carried its name).
    TScript* LoadScript(const QString& fileName);
    // Empties Scripts and loads every ".pas" file below ScriptsDir (names starting with "." are
    // skipped; entries sorted by name, folders and files together as listed).
    std::vector<TScriptEntry> ScanScripts();

    // Compiles when needed and runs; True when Output holds something to show. With an
    // application object the run goes on a thread of its own while this (GUI) thread keeps
    // handling events, so the window stays responsive and Stop works; every API function and
    // dialog is carried out on this thread. A call while a run is going on does nothing (False).
    bool RunScript(TScript* script);
    // Ends the running script at its next loop round or call.
    void Stop() { cancel_ = true; }
    bool Running() const { return running_; }
    // Loop rounds and calls a run may take before it is stopped; 0: no limit.
    int64_t StepBudget = 0;
    // Lines and bytes of printed output a run keeps for the window; what comes after is left out
    // with a closing line saying so (a script printing in an endless loop would fill the memory,
    // and the window takes seconds for each million lines).
    int MaxOutputLines = 250000;
    size_t MaxOutputBytes = size_t{32} << 20;
    // Called on this thread when a run starts or ends, and when output was added.
    std::function<void(bool Running)> OnRunningChanged;
    std::function<void()> OnOutput;

    // Declares an API function whose handler always runs on the thread that made the host.
    void AddFunction(const std::string& header, std::function<void(vscript::HostCall&)> handler);
    // Runs F on the host's thread (at once when called there) and waits for it; an exception
    // thrown by F is thrown again here.
    void OnHostThread(const std::function<void()>& f);

    // Adds text to the output; line breaks in it make several lines.
    void AddOutput(const QString& text);
    // Adds one line as it stands (the API's WriteLn).
    void AddLine(const QString& line);
    void ClearOutput() { Output.clear(); }

    vscript::HostUnit& ApiUnit() { return *apiUnit_; }
    vscript::ScriptEngine& Engine() { return *engine_; }
    void SetDialogs(vscript::ScriptDialogs* dialogs) { dialogs_ = dialogs; }
    // Reached by API functions through HostCall::context (defaults to this host).
    void SetHostContext(void* context) { hostContext_ = context; }

    std::vector<std::unique_ptr<TScript>> Scripts;
    TScript* CurrentScript = nullptr;
    QString ScriptsDir;
    QString ConfigDir;
    QStringList Output; // the output window's lines

private:
    // How many bytes of a run's printed output the window gets (see MaxOutputLines).
    size_t OutputToKeep(const std::string& output) const;
    void ScanFolder(const QString& folder, int depth, std::vector<TScriptEntry>& out, QStringList& open);

    class TThreadDialogs;
    std::unique_ptr<QObject> hostObject_; // lives on the host's thread; receives its calls
    std::unique_ptr<TThreadDialogs> threadDialogs_;
    std::atomic<bool> cancel_{false};
    bool running_ = false;
    std::shared_ptr<vscript::HostUnit> apiUnit_;
    std::unique_ptr<vscript::ScriptEngine> engine_;
    vscript::ScriptDialogs* dialogs_ = nullptr;
    void* hostContext_ = nullptr;
};

// A script file's text as lines (byte-order mark, else UTF-8, else Windows-1252). False when no
// file has that name; an error naming the file when it is no regular file (a named pipe is never
// waited on) or cannot be read.
[[nodiscard]] TResult<bool> ReadScriptLines(const QString& fileName, QStringList& lines, QString* text = nullptr);
