#pragma once
// How the commands that run a block transfer report it: the caption and
// progress in tenths on standard error, the transfer log lines appended to
// a file, and the transfer's final text.
#include <QString>

#include "cli/CliCommands.h"

class TransferSession;

// Progress to standard error; with `logFile`, every log line appended to it.
void ReportTransfer(CliContext &ctx, TransferSession &session, const QString &logFile);
// The transfer's final text on standard error, on a line of its own.
void PrintTransferText(CliContext &ctx, const QString &text);
