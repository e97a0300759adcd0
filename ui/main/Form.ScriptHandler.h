// TFScript: the "Script Output" window. It owns the script host and the script API, runs a script
// against the running program, shows what it writes as it comes, and stops it on request.
#pragma once
#include <QWidget>

#include <memory>

#include "vdScriptApi.h"

class IPrompter;
class QPlainTextEdit;
class QPushButton;
class TScript;
class TScriptHost;
class TVireldo;

class TFScript : public QWidget {
public:
    // ScriptsDir: the scripts folder; Core must outlive the window's runs.
    TFScript(const QString& ScriptsDir, TVireldo& Core, QWidget* Parent = nullptr);
    ~TFScript() override;

    TScriptHost& Host() { return *host_; }
    TScriptApi& Api() { return *api_; }
    // What the running program lends the API (set by the wiring).
    TScriptServices Services;

    // Compiles when needed and runs; True when the window has something to show. Never
    // re-entered: a call while a script runs returns False at once.
    bool RunScript(TScript* Script);
    bool Running() const;
    // Ends the running script (the Stop button, Escape, the main window closing).
    void Stop();
    // Shows the window centred over the main window (not modal; it stays on top).
    void ShowOverOwner();
    // The output as shown.
    QString Text() const;
    // How long a run goes on before the window shows itself so that it can be stopped.
    int ShowAfterMs = 400;
    // The dialogs a script opens (message boxes, folder pickers): the program's prompter, with
    // this window kept from covering them. Services.Prompter points here.
    IPrompter& DialogPrompter() { return *dialogs_; }

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    class TDialogs;
    void ShowOutput();
    void RunningChanged(bool Running);
    // Shows the window for a run that goes on, unless a dialog is open: then once it closes.
    void ShowWhileRunning();
    // A script's dialog opens (Open) or closes: the window stops staying on top meanwhile.
    void DialogOpens(bool Open);

    std::unique_ptr<TScriptHost> host_;
    std::unique_ptr<TScriptApi> api_;
    QPlainTextEdit* memo_ = nullptr;
    QPushButton* stop_ = nullptr;
    int shownLines_ = 0;
    std::unique_ptr<IPrompter> dialogs_;
    int dialogDepth_ = 0;
    bool showPending_ = false;
};
