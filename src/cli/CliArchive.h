#pragma once
// The plant archive on the command line: read, write and diff --port store
// what the controller holds in the archive (--no-archive skips it, --archive
// FILE picks the database); write first keeps the controller's configuration
// as a "before write" snapshot (--no-backup skips it). The archive is a
// safety net: a failure to store is reported on standard error and never
// changes the command's result.
#include <QCommandLineOption>
#include <QList>
#include <QString>

#include "cli/CliCommands.h"
#include "image/ControllerImage.h"

class CliCommandLine;

// --archive FILE and --no-archive; with `backup` also --no-backup.
QList<QCommandLineOption> ArchiveOptions(bool backup);
QCommandLineOption ArchiveFileOption();

struct CliArchive {
  bool enabled = true;
  bool backup = true;  // a "before write" snapshot (write only)
  QString path;        // the database
  QString connection;  // the port, or "modem NUMBER"
};
CliArchive ReadArchiveOptions(const CliCommandLine &cl);

// Stores `image` as a snapshot of `action`. Silent on success; on failure
// prints "Not archived: PATH: reason" and returns false.
bool ArchiveImage(CliContext &ctx, const CliArchive &archive, const ControllerImage &image, const char *action);

// True when the archive can be opened now (so that a backup read is worth
// its time); otherwise prints why and returns false.
bool ArchiveUsable(CliContext &ctx, const CliArchive &archive);
