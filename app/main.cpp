// Vireldo: desktop image viewer and organiser. Brings the process up and down in order.
#include "FileNameCodec.h"
#include "CommandLine.h"
#include "DataLocations.h"
#include "Forms.h"
#include "GetOpts.h"
#include "TApplication.h"
#include "TCrashHandler.h"
#include "TFreezeWatch.h"
#include "TQuitSignals.h"

#include <QDir>
#include <QTimer>

#include <csignal>

int main(int argc, char* argv[])
{
    // A closed standard output must not end the program when an option error is written.
    std::signal(SIGPIPE, SIG_IGN);

    const TDataLocations Where = ResolveDataLocations(ProgramFolder());
    // The crash report goes there from the first instruction on.
    QDir().mkpath(Where.UserDataDir);
    TCrashHandler::Install(NativePath(Where.UserDataDir));

    TApplication App(argc, argv);
    // QApplication takes the user's locale; numbers stay with '.'.
    SetProcessDecimalSeparator();
    QCoreApplication::setApplicationName(QStringLiteral("Vireldo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VIRELDO_VERSION));

    // The arguments as the program got them, less the options Qt took for itself (the
    // application object removed those from argv).
    TGetOpts Opts(ArgumentsFromArgv(argc, argv));
    TFMainStart Start;
    Start.ProgramDir = Where.ProgramDir;
    Start.ConfigDir = Where.ConfigDir;
    Start.UserDataDir = Where.UserDataDir;
    Start.Options = ParseCommandLine(Opts);

    TFreezeWatch Freeze(NativePath(Where.UserDataDir));
    QTimer FreezePing;
    QObject::connect(&FreezePing, &QTimer::timeout, [&Freeze] { Freeze.Ping(); });
    FreezePing.start(1000);

    int Result = 0;
    {
        // A quit signal closes the main window as a click on its close box does; a close that
        // waits for a core step to return is tried again until it goes through.
        TFMain* Main = nullptr;
        QTimer CloseRetry;
        CloseRetry.setInterval(100);
        auto TryClose = [&Main, &CloseRetry] {
            if (!Main || Main->close()) {
                CloseRetry.stop();
                QCoreApplication::exit(0);
            }
        };
        QObject::connect(&CloseRetry, &QTimer::timeout, TryClose);
        TQuitSignals Quit([&CloseRetry, &TryClose](int) {
            if (!CloseRetry.isActive()) {
                CloseRetry.start();
                TryClose();
            }
        });
        TForms Forms = CreateForms(Start);
        Main = Forms.FMain.get();
        // The error (the databases did not open) has been shown; the forms go down in order.
        if (Forms.FMain->StartFailed()) {
            Result = 1;
        } else {
            Forms.FMain->show();
            Result = App.exec();
        }
    }
    FreezePing.stop();
    return Result;
}
