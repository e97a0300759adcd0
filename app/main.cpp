// Vireldo: desktop image viewer and organiser. Brings the process up and down in order.
#include "FileNameCodec.h"
#include "CommandLine.h"
#include "DataLocations.h"
#include "Forms.h"
#include "GetOpts.h"
#include "TApplication.h"
#include "TCrashHandler.h"
#include "TFreezeWatch.h"
#include "RunProgram.h"

#include <QDir>
#include <QTimer>

#include <csignal>

int main(int argc, char* argv[])
{
    // A closed standard output must not end the program when an option error is written.
    std::signal(SIGPIPE, SIG_IGN);

    TDataLocations Where = ResolveDataLocations(ProgramFolder());
    // The crash report goes there from the first instruction on; the folder itself is made only
    // once the command line has said whether it is the one to use.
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
    Start.Options = ParseCommandLine(Opts);
    ApplyCommandLineFolders(Where, Start.Options.OptConfig.Value, Start.Options.OptDatabase.Value,
                            CurrentWorkingFolder());
    QDir().mkpath(Where.UserDataDir);
    TCrashHandler::Install(NativePath(Where.UserDataDir));
    Start.ProgramDir = Where.ProgramDir;
    Start.ConfigDir = Where.ConfigDir;
    Start.UserDataDir = Where.UserDataDir;

    TFreezeWatch Freeze(NativePath(Where.UserDataDir));
    QTimer FreezePing;
    QObject::connect(&FreezePing, &QTimer::timeout, [&Freeze] { Freeze.Ping(); });
    FreezePing.start(1000);

    const int Result = RunProgram(App, Start);
    FreezePing.stop();
    return Result;
}
