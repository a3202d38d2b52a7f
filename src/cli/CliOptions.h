#pragma once
// Option parsing of one kt750 command with QCommandLineParser: --help prints
// the command's usage and options, a bad command line its usage and the
// reason.
#include <QCommandLineParser>

#include "cli/CliCommands.h"

// Adds --help and parses the command's arguments. False when the command
// ends here; *exitCode is then 0 (help shown) or 2 (bad usage).
bool ParseCommandLine(CliContext &ctx, QCommandLineParser &parser, const QString &usage, int *exitCode);
