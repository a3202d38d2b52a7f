// kt750 export, datalog and errors: the text reports of an image, and the
// error log read from a controller.
#include <QApplication>
#include <QCommandLineParser>
#include <QDate>
#include <QFileDevice>
#include <QRegularExpression>
#include <utility>

#include "cli/CliCommands.h"
#include "cli/CliImage.h"
#include "cli/CliParse.h"
#include "cli/CliPort.h"
#include "app/ProgramInfo.h"
#include "editing/ConfigExport.h"
#include "image/ImageFile.h"
#include "link/CommandExchange.h"
#include "link/Commands.h"
#include "link/Frame.h"
#include "link/SerialLink.h"
#include "link/TransferSession.h"
#include "logs/DataLogExport.h"
#include "logs/DataLogSums.h"
#include "logs/ErrorLog.h"
#include "printing/ServiceReportPages.h"
#include "report/ServiceReport.h"

namespace {
// Each usage holds the command's name, its synopsis and its help text; the exit codes promised in
// these help texts are the ones the functions below return.
const CliUsage kExportUsage{
    "export", "kt750 export IMAGE [-o OUT] [--date YYYY-MM-DD]",
    "Writes the configuration export of IMAGE (the image as stored) to OUT, or to standard output. The "
    "report is written byte for byte: Windows-1252 texts, CR LF line ends, numbers the same in every "
    "locale. OUT is written through a temporary file and a rename."};
const CliUsage kDataLogUsage{
    "datalog", "kt750 datalog IMAGE [--from YYYY-MM] [--to YYYY-MM] [-o OUT] [--date YYYY-MM-DD]",
    "Writes the data log export of IMAGE for the months --from to --to (default: the whole log) to OUT, or "
    "to standard output, byte for byte like export.\n"
    "An empty log, or a From month after the To month, writes nothing (exit 1); a month that is not in the "
    "log is refused (exit 2)."};
const CliUsage kErrorsUsage{
    "errors", "kt750 errors IMAGE [--state] | kt750 errors --port DEVICE [--state] [--timeout MS]",
    "Prints the error log of IMAGE, or with --state the current error state, one line per line of the "
    "error log window. With --port the error log region (and the hardware version byte) is first read "
    "from the controller; no answer: exit 1."};

const CliUsage kReportUsage{
    "report",
    "kt750 report IMAGE -o OUT.pdf [--from YYYY-MM] [--to YYYY-MM] [--date YYYY-MM-DD] [--user NAME] "
    "[--paper a4|letter]",
    "Writes the service report of IMAGE as a PDF document to OUT: the plant's identity and versions, its "
    "machines and programs, the system setup, the consumption of the months --from to --to (default: the "
    "last 12 months of the data log) as tables and charts, the error log and the consistency check. --user "
    "names the technician. OUT is written through a temporary file and a rename; an existing OUT is "
    "replaced. No display is needed.\n"
    "A From month after the To month writes nothing (exit 1); a month that is not in the data log is "
    "refused (exit 2)."};

// Export and datalog share this option. Report adds its own -o with PDF wording, so every command
// reads the file name under "output".
QCommandLineOption OutputOption() {
  return QCommandLineOption({"o", "output"}, "The report file (replaced through a temporary file).", "OUT");
}
QCommandLineOption DateOption() {
  return QCommandLineOption("date", "The report's date instead of today's.", "YYYY-MM-DD");
}

// The date is set to today first, so an absent --date gives today. The text must both have the
// exact shape of four, two and two digits and form a valid QDate; for example, "2024-02-30" has
// the shape but is no date, so it ends in a usage error and false.
bool ReportDate(CliCommandLine &cl, QDate &date) {
  date = QDate::currentDate();
  if (!cl.IsSet("date")) return true;
  const QString text = cl.Value("date");
  date = QDate::fromString(text, "yyyy-MM-dd");
  if (QRegularExpression("^\\d{4}-\\d{2}-\\d{2}$").match(text).hasMatch() && date.isValid()) return true;
  cl.UsageError("--date: '" + text + "' is not a date (YYYY-MM-DD)");
  return false;
}

// The report's bytes to OUT (atomically) or to standard output, unchanged
// (with control bytes escaped when standard output is a terminal).
int WriteReport(CliContext &ctx, const CliCommandLine &cl, const QByteArray &report) {
  // Escaping applies only when the report goes to a terminal; OUT, a pipe or a redirected file
  // gets the report's bytes exactly as built.
  const QByteArray bytes = !cl.IsSet("output") && IsTerminal(ctx.out) ? TerminalBytes(report) : report;
  if (cl.IsSet("output")) {
    QString error;
    if (!WriteFileAtomically(cl.Value("output"), bytes, &error)) {
      ctx.err << error << "\n";
      return 2;
    }
    return 0;
  }
  // Text already queued in the stream must reach the device before the raw bytes are written past
  // the stream, or it would come out after the report.
  ctx.out.flush();
  if (QIODevice *device = ctx.out.device()) {
    const bool written = device->write(bytes) == bytes.size();
    auto *file = qobject_cast<QFileDevice *>(device);
    // A short write counts as an output failure (exit 2), and so does a failed flush when the
    // device is a file.
    if (!written || (file && !file->flush())) {
      ctx.err << "Standard output: " << device->errorString() << "\n";
      return 2;
    }
  } else if (QString *text = ctx.out.string()) {
    text->append(QString::fromLatin1(bytes));  // one character per byte
  }
  return 0;
}

// "YYYY-MM": the period year (year - 2000) and month, or false.
bool ParseMonth(const QString &text, int &year, int &month) {
  // For example, "2023-07" gives year 23 and month 7. "2023-13" matches the pattern but fails the
  // month range, "2023-7" fails the pattern, and a year before 2000 gives a negative year.
  const QRegularExpressionMatch m = QRegularExpression("^(\\d{4})-(\\d{2})$").match(text);
  if (!m.hasMatch()) return false;
  year = m.captured(1).toInt() - 2000;
  month = m.captured(2).toInt();
  return month >= 1 && month <= 12;
}

QCommandLineOption FromOption() { return QCommandLineOption("from", "The first month of the range.", "YYYY-MM"); }
QCommandLineOption ToOption() { return QCommandLineOption("to", "The last month of the range.", "YYYY-MM"); }

// --from and --to are months (YYYY-MM) when given; false after a usage error.
bool MonthOptionsValid(CliCommandLine &cl) {
  // Both options are checked here, before any image is loaded, so MonthPositions can ignore
  // ParseMonth's result; it relies on this check having run first.
  for (const char *name : {"from", "to"}) {
    int year = 0, month = 0;
    if (cl.IsSet(name) && !ParseMonth(cl.Value(name), year, month)) {
      cl.UsageError(QString("--%1: '%2' is not a month (YYYY-MM)").arg(name, cl.Value(name)));
      return false;
    }
  }
  return true;
}

// The list positions of --from and --to in the log's months; `from` and `to`
// hold the defaults. 0 when the range holds months, 2 for a month that is not
// in the log, 1 for a From month after the To month (each with its message).
int MonthPositions(CliContext &ctx, CliCommandLine &cl, const QString &path, const DataLogPeriods &periods,
                   int &from, int &to) {
  // The span is built once for the message about a missing month: the log's first and last month
  // texts, or a note that the log is empty.
  const QString span =
      periods.Empty() ? QString("the data log is empty") : periods.items.first() + " to " + periods.items.last();
  // From is looked up before To, so when both months are missing from the log only the From month
  // is reported.
  for (const auto &[name, position] : {std::pair<const char *, int *>{"from", &from}, {"to", &to}}) {
    if (!cl.IsSet(name)) continue;
    int year = 0, month = 0;
    ParseMonth(cl.Value(name), year, month);
    *position = periods.PositionOf(year, month);
    if (*position < 0) {
      ctx.err << path << ": month " << cl.Value(name) << " is not in the data log (" << span << ").\n";
      return 2;
    }
  }
  // The check compares list positions, whether they came from the options or from the defaults;
  // for example, --from at position 5 with --to at position 3 gives exit 1.
  if (from > to) {
    ctx.err << path << ": the From month " << periods.items[from] << " is after the To month " << periods.items[to]
            << "; no report written.\n";
    return 1;
  }
  return 0;
}

// The hardware version byte of the controller's header, for the error state
// rule of code 4. False when the controller does not answer (or, with the
// system's reason in `error`, when the port does not open).
bool ReadHardwareVersion(SerialLink &link, int timeoutMs, std::uint8_t &version, QString &error) {
  CommandExchange exchange(link, PortUserBlockTransfer);  // a block read, like the error log read
  // The request is sent up to three times. A timeout or an unfitting reply tries again, while a
  // port error ends at once because repeating cannot open the port.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const CommandExchange::Result r = exchange.Send(ReadBlockPayload(1, Region::kHardwareVersion), timeoutMs);
    if (r.outcome == CommandExchange::Outcome::PortError) {
      error = r.error;
      return false;
    }
    const auto *b = reinterpret_cast<const std::uint8_t *>(r.reply.constData());
    // The reply must be exactly six bytes with a valid frame sum, echo the ReadBlock command and a
    // count of 1, and name the same region, whose address sits low byte first in bytes 2 and 3;
    // byte 4 holds the version.
    if (r.outcome == CommandExchange::Outcome::Reply && r.reply.size() == 6 && FrameSumValid(b, 6) &&
        b[0] == Command::ReadBlock && b[1] == 1 && (b[2] | b[3] << 8) == Region::kHardwareVersion) {
      version = b[4];
      return true;
    }
  }
  // After three failed attempts the error text is left untouched, and the caller then reports the
  // no-response text.
  return false;
}
}  // namespace

int CliExport(CliContext &ctx) {
  CliCommandLine cl(ctx, kExportUsage);
  cl.AddOption(OutputOption());
  cl.AddOption(DateOption());
  cl.AddPositional("IMAGE", "The image file.");
  // Exactly one IMAGE is required. Usage problems, a bad --date or an unreadable image all exit 2
  // before any byte is written.
  if (!cl.Parse(1, 1)) return cl.ExitCode();
  QDate date;
  if (!ReportDate(cl, date)) return 2;
  ControllerImage image;
  if (!LoadImageArgument(ctx, cl.Positional()[0], image)) return 2;
  return WriteReport(ctx, cl, ConfigurationExport(image, date));
}

int CliDataLog(CliContext &ctx) {
  CliCommandLine cl(ctx, kDataLogUsage);
  cl.AddOption(FromOption());
  cl.AddOption(ToOption());
  cl.AddOption(OutputOption());
  cl.AddOption(DateOption());
  cl.AddPositional("IMAGE", "The image file.");
  if (!cl.Parse(1, 1)) return cl.ExitCode();
  QDate date;
  if (!ReportDate(cl, date) || !MonthOptionsValid(cl)) return 2;
  const QString path = cl.Positional()[0];
  ControllerImage image;
  if (!LoadImageArgument(ctx, path, image)) return 2;

  const DataLogPeriods periods = ScanDataLogPeriods(image);
  // An empty log ends here with exit 1, before MonthPositions runs.
  if (periods.Empty()) {
    ctx.err << path << ": the data log is empty; no report written.\n";
    return 1;
  }
  DataLogExportRange range;
  range.oldest = periods.oldest;
  // The defaults cover the whole log; for example, a log of 14 months gives positions 0 to 13
  // unless --from or --to narrows the range.
  range.fromPosition = 0;
  range.toPosition = int(periods.items.size()) - 1;
  if (const int code = MonthPositions(ctx, cl, path, periods, range.fromPosition, range.toPosition)) return code;
  // The range also carries the first and last month texts, converted to Latin-1 for the byte-exact
  // export.
  range.fromText = periods.items[range.fromPosition].toLatin1();
  range.toText = periods.items[range.toPosition].toLatin1();
  return WriteReport(ctx, cl, DataLogExport(image, range, date, StoredPumpNames(image)));
}

int CliErrors(CliContext &ctx) {
  CliCommandLine cl(ctx, kErrorsUsage);
  cl.AddOption(QCommandLineOption("state", "List the current error state instead of the logged entries."));
  cl.AddOption(CliOption::Port());
  cl.AddOption(CliOption::Timeout());
  cl.AddPositional("IMAGE", "The image file (not with --port).");
  // Zero or one positional is allowed. The two checks below make IMAGE and --port exclusive and
  // require one of them.
  if (!cl.Parse(0, 1)) return cl.ExitCode();
  if (cl.IsSet("port") && !cl.Positional().isEmpty()) return cl.UsageError("an IMAGE and --port: give one of them");
  if (!cl.IsSet("port") && cl.Positional().isEmpty()) return cl.UsageError("missing IMAGE (or --port DEVICE)");
  int timeoutMs = 0;
  // --timeout must lie between 1 and 600000 ms; any other value exits 2.
  if (!cl.Number("timeout", 1, 600000, timeoutMs)) return 2;

  ControllerImage image;
  if (cl.IsSet("port")) {
    const QString device = cl.Value("port");
    CliPort port = OpenCliPort(device);
    SerialLink link(port.device.get());
    std::uint8_t hardware = 0;
    QString portError;
    // When timeoutMs is 0, the version read gets 1000 ms, while the error log session below
    // receives timeoutMs unchanged.
    const bool answered = ReadHardwareVersion(link, timeoutMs > 0 ? timeoutMs : 1000, hardware, portError);
    TransferSession::Result r;
    // The error log is read only after the controller has answered the version read; otherwise r
    // keeps its default and portError carries the reason.
    if (answered) {
      TransferSession session(link);
      r = session.Run(TransferOperation::ReadErrorLog, nullptr, false, timeoutMs);
    }
    // The link lets go of the port's device whether or not the reads worked, before the link and
    // the port go out of scope.
    link.SetDevice(nullptr);
    // Success needs a buffer of exactly one image's size. The message uses the session's text if
    // there is one, then the port error, then the no-response text.
    if (!answered || !r.success || int(r.buffer.size()) != Region::kImageSize) {
      QString why = answered ? r.text : portError;
      if (why.isEmpty()) why = SerialLink::kNoResponse;
      ctx.err << device << ": " << why.trimmed() << "\n";
      return 1;
    }
    // Only the hardware version byte and the error log region are filled from the controller; the
    // rest of the image keeps its fresh contents.
    image.SetByte(Region::kHardwareVersion, hardware);
    std::copy(r.buffer.begin() + Region::kErrorLogRegion,
              r.buffer.begin() + Region::kErrorLogRegion + Region::kErrorLogSize,
              image.data() + Region::kErrorLogRegion);
  } else if (!LoadImageArgument(ctx, cl.Positional()[0], image)) {
    return 2;
  }
  // The lines go out as text through the stream, unlike the raw bytes of export, and the exit code
  // is 0 even for an empty listing.
  const QStringList lines = cl.IsSet("state") ? CurrentErrorState(image) : ErrorLogListing(image);
  for (const QString &line : lines) ctx.out << line << "\n";
  return 0;
}

int CliReport(CliContext &ctx) {
  CliCommandLine cl(ctx, kReportUsage);
  cl.AddOption(QCommandLineOption({"o", "output"}, "The PDF file (replaced through a temporary file).", "OUT"));
  cl.AddOption(FromOption());
  cl.AddOption(ToOption());
  cl.AddOption(DateOption());
  cl.AddOption(QCommandLineOption("user", "The technician named in the report.", "NAME"));
  cl.AddOption(QCommandLineOption("paper", "The paper size: a4 (the default) or letter.", "a4|letter"));
  cl.AddPositional("IMAGE", "The image file.");
  if (!cl.Parse(1, 1)) return cl.ExitCode();
  // The PDF is never written to standard output, so -o is required and its absence is a usage
  // error.
  if (!cl.IsSet("output")) return cl.UsageError("missing -o OUT (the PDF file)");
  QDate date;
  if (!ReportDate(cl, date) || !MonthOptionsValid(cl)) return 2;
  // --paper is compared lower-cased, so "LETTER" or "A4" also pass; the error message repeats the
  // text as it was given.
  QPageSize::PageSizeId paper = QPageSize::A4;
  if (cl.IsSet("paper")) {
    const QString name = cl.Value("paper").toLower();
    if (name == "letter")
      paper = QPageSize::Letter;
    else if (name != "a4")
      return cl.UsageError("--paper: '" + cl.Value("paper") + "' is not a4 or letter");
  }
  const QString path = cl.Positional()[0];
  ControllerImage image;
  if (!LoadImageArgument(ctx, path, image)) return 2;

  const DataLogPeriods periods = ScanDataLogPeriods(image);
  ServiceReportOptions options;
  options.date = date;
  // An unset --user gives an empty name after trimming.
  options.user = cl.Value("user").trimmed();
  options.range = DefaultReportRange(periods);
  // With an empty log and neither month option, the default range is kept and not checked.
  // Otherwise each given month is looked up, and with an empty log the message says the log is
  // empty.
  if (!periods.Empty() || cl.IsSet("from") || cl.IsSet("to"))
    if (const int code = MonthPositions(ctx, cl, path, periods, options.range.from, options.range.to)) return code;

  // The pages are drawn with Qt's painter and charts, which need the
  // application object that main() makes for this command.
  if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
    // Without a QApplication, as when main made only a QCoreApplication, nothing can be drawn, so
    // the command exits 2 and writes no file.
    ctx.err << "kt750 report: no graphics application to draw the report with.\n";
    return 2;
  }
  // The report, the paper size and the program's name with its package version go to the PDF
  // builder; an empty result means drawing failed.
  const QByteArray pdf =
      ServiceReportPdf(BuildServiceReport(image, options), paper, "kt750 " + PackageVersion());
  const QString out = cl.Value("output");
  if (pdf.isEmpty()) {
    ctx.err << out << ": the report could not be drawn.\n";
    return 2;
  }
  QString error;
  // OUT is replaced only once a complete PDF exists; a failed write leaves the old file and exits
  // 2.
  if (!WriteFileAtomically(out, pdf, &error)) {
    ctx.err << error << "\n";
    return 2;
  }
  return 0;
}
