// Reading the program's options ("feb::c:d:" and a path) into TCmdLineOptions.
#pragma once

#include "CmdLineOptions.h"

#include <QStringList>

class TGetOpts;

// The Argc entries of Argv as text, each through the file-name codec, so a path whose bytes are
// not UTF-8 reaches the file system again unchanged (QCoreApplication::arguments would turn those
// bytes into U+FFFD).
[[nodiscard]] QStringList ArgumentsFromArgv(int Argc, const char* const* Argv);

// Given := True; a Value of exactly "-" stands for OptArg; a non-empty value is kept.
void SetOptionValue(TCmdLineOption& Option, const QString& Value, const QString& OptArg);

// Runs GetOpt with "feb::c:d:" to the end; unknown letters and missing arguments are reported
// by the reader and otherwise ignored. The first remaining argument is the path.
TCmdLineOptions ParseCommandLine(TGetOpts& Opts);
