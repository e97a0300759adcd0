/*
 * Turns the process arguments into text through the file-name codec and reads them with TGetOpts
 * into a TCmdLineOptions: -e and -f set flags, -b, -c and -d record their argument, and the first
 * argument left after the options becomes the path.
 */
#include "CommandLine.h"
#include "FileNameCodec.h"
#include "GetOpts.h"

void SetOptionValue(TCmdLineOption& Option, const QString& Value, const QString& OptArg)
{
    Option.Given = true;
    const QString V = Value == QLatin1String("-") ? OptArg : Value;
    if (!V.isEmpty()) {
        Option.HasValue = true;
        Option.Value = V;
    }
}

QStringList ArgumentsFromArgv(int Argc, const char* const* Argv)
{
    QStringList Result;
    // Stops at the first null entry, and at once when Argv itself is null.
    for (int I = 0; I < Argc && Argv && Argv[I]; ++I)
        Result << DecodeFileName(Argv[I]);
    return Result;
}

TCmdLineOptions ParseCommandLine(TGetOpts& Opts)
{
    TCmdLineOptions Result;
    const QString Dash = QStringLiteral("-");
    for (;;) {
        const QChar C = Opts.GetOpt(QStringLiteral("feb::c:d:"));
        if (C == QChar(TGetOpts::EndOfOptions))
            break;
        switch (C.unicode()) {
        case 'b':
            // With "b::" a bare "-b" leaves OptArg empty: Given is set but HasValue is not.
            SetOptionValue(Result.OptBackup, Dash, Opts.OptArg);
            break;
        case 'c':
            SetOptionValue(Result.OptConfig, Dash, Opts.OptArg);
            break;
        case 'd':
            SetOptionValue(Result.OptDatabase, Dash, Opts.OptArg);
            break;
        case 'e':
            Result.OptOpenEditor = true;
            break;
        case 'f':
            Result.OptOpenViewer = true;
            break;
        default:
            break;
        }
    }
    if (Opts.OptInd < Opts.Argc())
        SetOptionValue(Result.OptPath, Opts.Argv()[Opts.OptInd], QString());
    return Result;
}
