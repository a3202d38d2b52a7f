// kt750 history: the plants of the plant archive, a plant's snapshots, and
// one snapshot written out as an image file.
#include <QFileInfo>

#include "archive/PlantArchive.h"
#include "cli/CliArchive.h"
#include "cli/CliCommands.h"
#include "cli/CliImage.h"
#include "cli/CliParse.h"

namespace {
// ISO 8601 in local time with its offset from UTC.
QString Time(const QDateTime &t) {
  // An invalid time prints as "?" rather than as empty text, so the columns of a listing stay
  // filled; a valid one is re-expressed at its own fixed offset from UTC before Qt::ISODate
  // formats it.
  return t.isValid() ? t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate) : QString("?");
}

// Opens an existing archive; a missing one is not created by looking at it.
bool OpenArchive(CliContext &ctx, const QString &path, PlantArchive &archive) {
  // A missing path gets its own message and false, and the callers turn that into exit 2.
  if (!QFileInfo::exists(path)) {
    ctx.err << path << ": No such file (nothing has been archived there yet)\n";
    return false;
  }
  QString error;
  // Open reports its own reason in `error`, which is printed as it stands.
  if (archive.Open(path, &error)) return true;
  ctx.err << error << "\n";
  return false;
}
}  // namespace

// The mode is chosen by the command line: --get ID writes one snapshot, SERIAL lists that plant's
// snapshots, and neither lists the plants. Each mode returns 0 on success and 2 on a usage or
// archive error.
int CliHistory(CliContext &ctx) {
  CliCommandLine cl(ctx,
                    {"history", "kt750 history [SERIAL] [--archive FILE] | kt750 history --get ID -o FILE [--force]",
                     "Lists the plant archive, where read, write and diff --port keep what the controller held.\n"
                     "Without SERIAL: one line per plant: serial number, snapshots, the last snapshot's date and "
                     "action.\n"
                     "With SERIAL: one line per snapshot of that plant, newest first: id, date and time (ISO "
                     "8601), action, user, connection and the first 12 hex digits of the image's SHA-256.\n"
                     "With --get ID: writes that snapshot to FILE as an image file (an existing FILE is kept "
                     "unless --force is given).\n"
                     "Exit 2 also when the archive cannot be read or the serial number or id is not in it."});
  cl.AddOption(ArchiveFileOption());
  cl.AddOption(QCommandLineOption("get", "Write the snapshot ID to FILE.", "ID"));
  cl.AddOption(QCommandLineOption({"o", "output"}, "The image file to write (with --get).", "FILE"));
  cl.AddOption(CliOption::Force("Replace an existing FILE."));
  cl.AddPositional("SERIAL", "The plant's serial number (\"unknown\" for images without one).");
  // Parse(0, 1) allows zero or one positional argument, so SERIAL is optional.
  if (!cl.Parse(0, 1)) return cl.ExitCode();
  const QString path = cl.IsSet("archive") ? cl.Value("archive") : PlantArchive::DefaultPath();
  const bool get = cl.IsSet("get");
  // SERIAL and --get exclude each other, and -o without --get is refused, before anything is read.
  if (get && !cl.Positional().isEmpty()) return cl.UsageError("give either SERIAL or --get ID, not both");
  if (!get && cl.IsSet("output")) return cl.UsageError("-o FILE goes with --get ID");
  qint64 id = 0;
  if (get) {
    bool ok = false;
    id = cl.Value("get").trimmed().toLongLong(&ok);
    // The value is trimmed first, so " 42 " gives id 42, while "0", "-3" or "abc" are usage
    // errors.
    if (!ok || id <= 0) return cl.UsageError(QString("--get: '%1' is not a snapshot id").arg(cl.Value("get")));
    if (!cl.Require("output", "FILE")) return 2;
    // The output file is checked before the archive is opened, so an existing FILE without --force
    // stops the command without reading the archive.
    if (!CheckOutputFile(ctx, cl.Value("output"), cl.IsSet("force"))) return 2;
  }
  PlantArchive archive;
  if (!OpenArchive(ctx, path, archive)) return 2;
  QString error;

  if (get) {
    SnapshotInfo info;
    ControllerImage image;
    // An id that is not in the archive fails here with the archive's message and exit 2.
    if (!archive.Snapshot(id, info, &image, &error)) {
      ctx.err << error << "\n";
      return 2;
    }
    return SaveImageArgument(ctx, cl.Value("output"), image) ? 0 : 2;
  }

  if (cl.Positional().isEmpty()) {
    std::vector<PlantSummary> plants;
    if (!archive.Plants(plants, &error)) {
      ctx.err << error << "\n";
      return 2;
    }
    // A negative width pads on the right, so the serial is left-aligned in 8 characters; the count
    // is right-aligned in 6. For example, "ABC" with 3 snapshots begins as "ABC" plus five spaces,
    // a space, then five spaces and "3".
    for (const PlantSummary &p : plants)
      ctx.out << QString("%1 %2  %3  %4\n")
                     .arg(PrintableText(p.serial), -8)
                     .arg(p.snapshots, 6)
                     .arg(Time(p.last), PrintableText(p.lastAction));
    return 0;
  }

  const QString serial = cl.Positional()[0];
  std::vector<SnapshotInfo> history;
  if (!archive.History(serial, history, &error)) {
    ctx.err << error << "\n";
    return 2;
  }
  // History succeeds with an empty list for an unknown serial, so the empty case is reported here
  // as an error with exit 2.
  if (history.empty()) {
    ctx.err << path << ": no plant " << PrintableText(serial) << " in the archive\n";
    return 2;
  }
  // The id is right-aligned in 6 characters; the time, action, user and connection are
  // left-aligned in 25, 18, 12 and 16 characters; the last column is the first 12 characters of
  // the hash text.
  for (const SnapshotInfo &s : history)
    ctx.out << QString("%1  %2  %3  %4  %5  %6\n")
                   .arg(s.id, 6)
                   .arg(Time(s.event.when), -25)
                   .arg(PrintableText(s.event.action), -18)
                   .arg(PrintableText(s.event.user), -12)
                   .arg(PrintableText(s.event.connection), -16)
                   .arg(s.sha256.left(12));
  return 0;
}
