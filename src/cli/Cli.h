#pragma once
// The kt750 command line: plain text out, the exit code says the result.
#include <QStringList>
#include <QTextStream>

// Runs one command; args excludes the program name. Returns the exit code.
int RunCli(const QStringList &args, QTextStream &out, QTextStream &err);

// True when the command draws (`report`): main() then makes a QApplication on
// the "offscreen" platform instead of a QCoreApplication, so the command
// needs Qt's graphics libraries but no display.
bool CliCommandDraws(const QStringList &args);
