// Reading the program's options ("feb::c:d:" and a path) into TCmdLineOptions.
#pragma once

#include "CmdLineOptions.h"

class TGetOpts;

// Given := True; a Value of exactly "-" stands for OptArg; a non-empty value is kept.
void SetOptionValue(TCmdLineOption& Option, const QString& Value, const QString& OptArg);

// Runs GetOpt with "feb::c:d:" to the end; unknown letters and missing arguments are reported
// by the reader and otherwise ignored. The first remaining argument is the path.
TCmdLineOptions ParseCommandLine(TGetOpts& Opts);
