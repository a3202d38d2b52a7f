/*
 * Connects the command line to the plant archive. ReadArchiveOptions turns --archive,
 * --no-archive, --no-backup, --port and --modem into a CliArchive. ArchiveImage stores one
 * snapshot through ArchiveSnapshot, and ArchiveUsable test-opens the database. Both print "Not
 * archived: ..." on failure and return false, leaving the caller to go on.
 */
#include "cli/CliArchive.h"

#include "archive/PlantArchive.h"
#include "cli/CliParse.h"

QCommandLineOption ArchiveFileOption() {
  return QCommandLineOption(
      "archive", QString("The plant archive to use (default %1).").arg(PlantArchive::DefaultPath()), "FILE");
}

// --no-backup is offered only when `backup` is set.
QList<QCommandLineOption> ArchiveOptions(bool backup) {
  QList<QCommandLineOption> options{
      ArchiveFileOption(),
      QCommandLineOption("no-archive", "Do not store what the controller holds in the plant archive.")};
  if (backup)
    options << QCommandLineOption("no-backup",
                                  "Do not read and archive the controller's configuration before writing.");
  return options;
}

CliArchive ReadArchiveOptions(const CliCommandLine &cl) {
  CliArchive a;
  a.enabled = !cl.IsSet("no-archive");
  // optionNames(): the options given, also those a command does not define.
  const QStringList given = cl.Parser().optionNames();
  // With the archive disabled there is no backup either, whatever the options say.
  a.backup = a.enabled && !given.contains("no-backup");
  a.path = cl.IsSet("archive") ? cl.Value("archive") : PlantArchive::DefaultPath();
  // For example, --modem 0123 gives "modem 0123"; otherwise the --port value, which is empty when
  // no port was given.
  a.connection = given.contains("modem") ? "modem " + cl.Value("modem") : cl.Value("port");
  return a;
}

bool ArchiveImage(CliContext &ctx, const CliArchive &archive, const ControllerImage &image, const char *action) {
  if (!archive.enabled) return true;
  ArchiveEvent event;
  event.action = action;
  event.connection = archive.connection;
  QString error;
  // The event's time, user and host stay empty, which the archive takes as now, this user and this
  // PC. A nonzero id means the snapshot was stored.
  if (ArchiveSnapshot(archive.path, image, event, &error)) return true;
  ctx.err << "Not archived: " << error << "\n";
  ctx.err.flush();
  return false;
}

// Opens the database only to see that it can be opened. The PlantArchive is a local and goes away
// on return.
bool ArchiveUsable(CliContext &ctx, const CliArchive &archive) {
  PlantArchive a;
  QString error;
  if (a.Open(archive.path, &error)) return true;
  ctx.err << "Not archived: " << error << "\n";
  ctx.err.flush();
  return false;
}
