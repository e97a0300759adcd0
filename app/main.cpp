// Vireldo: desktop image viewer and organiser. Brings the process up and down in order.
#include "CommandLine.h"
#include "Forms.h"
#include "GetOpts.h"
#include "TApplication.h"
#include "TCrashHandler.h"
#include "TFreezeWatch.h"

#include <QFile>
#include <QTimer>

#include <csignal>

int main(int argc, char* argv[])
{
    // A closed standard output must not end the program when an option error is written.
    std::signal(SIGPIPE, SIG_IGN);

    const QString ProgramDir = ProgramFolder();
    TCrashHandler::Install(QFile::encodeName(ProgramDir).toStdString());

    TApplication App(argc, argv);
    // QApplication takes the user's locale; numbers stay with '.'.
    SetProcessDecimalSeparator();
    QCoreApplication::setApplicationName(QStringLiteral("Vireldo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VIRELDO_VERSION));

    // The arguments as the program got them, less the options Qt took for itself.
    TGetOpts Opts(QCoreApplication::arguments());
    TFMainStart Start;
    Start.ProgramDir = ProgramDir;
    Start.Options = ParseCommandLine(Opts);

    TFreezeWatch Freeze(QFile::encodeName(ProgramDir).toStdString());
    QTimer FreezePing;
    QObject::connect(&FreezePing, &QTimer::timeout, [&Freeze] { Freeze.Ping(); });
    FreezePing.start(1000);

    int Result = 0;
    {
        TForms Forms = CreateForms(Start);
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
