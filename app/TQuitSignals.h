// Turns SIGTERM, SIGINT and SIGHUP into a call on the GUI thread, so that a logout, Ctrl+C or a
// kill closes the program the way closing its window does (a self-pipe read by a QSocketNotifier).
#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

class TQuitSignals : public QObject {
public:
    // OnQuit runs on the GUI thread, once per signal that arrives while the event loop runs.
    // One instance at a time; the signals take their default action again when it goes.
    explicit TQuitSignals(std::function<void(int Signal)> OnQuit, QObject* Parent = nullptr);
    ~TQuitSignals() override;

    bool Installed() const { return FInstalled; }

private:
    void ReadPipe();

    std::function<void(int)> FOnQuit;
    std::unique_ptr<QSocketNotifier> FNotifier;
    bool FInstalled = false;
};
