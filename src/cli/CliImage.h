#pragma once
// Image files on the command line: reading, the checks before a write to a
// controller, the output file rules (no overwrite without --force, checked
// before the work) and terminal-safe text.
#include <QString>
#include <QStringList>
#include <QTextStream>

#include "cli/CliCommands.h"
#include "image/ControllerImage.h"

// Reads an image file; prints "FILE: reason" and returns false when it cannot
// (also for anything but a regular file).
bool LoadImageArgument(CliContext &ctx, const QString &path, ControllerImage &image);

// The output file of a command: refused when it exists and `force` is not
// set, or when it could not be written now. Prints "FILE: reason" and returns
// false; the caller exits 2.
bool CheckOutputFile(CliContext &ctx, const QString &path, bool force);

// Writes an image file; prints "FILE: reason" and returns false when it fails.
bool SaveImageArgument(CliContext &ctx, const QString &path, const ControllerImage &image);

// What must pass before an image goes to a controller, in check order: the
// integrity rules, then the "Check all Programs" sweep of every machine and
// program. Each entry is the message of one failed rule.
QStringList ImageWriteFaults(const ControllerImage &image);

// Text from a controller or a file, safe to print on a terminal: control
// characters (ESC, BEL, ...) and backslashes are written as \xNN and \\.
QString PrintableText(const QString &text);

// Whether `stream` writes to a terminal.
bool IsTerminal(const QTextStream &stream);
// `text` for `stream`: PrintableText on a terminal (a pump name must not
// retitle or clear it), exactly as it is for a file or a pipe.
QString TerminalText(const QTextStream &stream, const QString &text);
// Report bytes for a terminal: control bytes other than tab, CR and LF (and
// the C1 range 0x80 to 0x9F) and backslashes written as \xNN and \\.
QByteArray TerminalBytes(const QByteArray &bytes);
