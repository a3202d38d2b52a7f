// kt750 export, datalog and errors: the text reports of an image, and the
// error log read from a controller.
#include <QCommandLineParser>
#include <tuple>
#include <QDate>
#include <QFileDevice>
#include <QRegularExpression>

#include "cli/CliCommands.h"
#include "cli/CliImage.h"
#include "cli/CliParse.h"
#include "cli/CliPort.h"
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

namespace {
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

QCommandLineOption OutputOption() {
  return QCommandLineOption({"o", "output"}, "The report file (replaced through a temporary file).", "OUT");
}
QCommandLineOption DateOption() {
  return QCommandLineOption("date", "The report's date instead of today's.", "YYYY-MM-DD");
}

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
  const QByteArray bytes = !cl.IsSet("output") && IsTerminal(ctx.out) ? TerminalBytes(report) : report;
  if (cl.IsSet("output")) {
    QString error;
    if (!WriteFileAtomically(cl.Value("output"), bytes, &error)) {
      ctx.err << error << "\n";
      return 2;
    }
    return 0;
  }
  ctx.out.flush();
  if (QIODevice *device = ctx.out.device()) {
    const bool written = device->write(bytes) == bytes.size();
    auto *file = qobject_cast<QFileDevice *>(device);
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
  const QRegularExpressionMatch m = QRegularExpression("^(\\d{4})-(\\d{2})$").match(text);
  if (!m.hasMatch()) return false;
  year = m.captured(1).toInt() - 2000;
  month = m.captured(2).toInt();
  return month >= 1 && month <= 12;
}

// The hardware version byte of the controller's header, for the error state
// rule of code 4. False when the controller does not answer (or, with the
// system's reason in `error`, when the port does not open).
bool ReadHardwareVersion(SerialLink &link, int timeoutMs, std::uint8_t &version, QString &error) {
  CommandExchange exchange(link, PortUserBlockTransfer);  // a block read, like the error log read
  for (int attempt = 0; attempt < 3; ++attempt) {
    const CommandExchange::Result r = exchange.Send(ReadBlockPayload(1, Region::kHardwareVersion), timeoutMs);
    if (r.outcome == CommandExchange::Outcome::PortError) {
      error = r.error;
      return false;
    }
    const auto *b = reinterpret_cast<const std::uint8_t *>(r.reply.constData());
    if (r.outcome == CommandExchange::Outcome::Reply && r.reply.size() == 6 && FrameSumValid(b, 6) &&
        b[0] == Command::ReadBlock && b[1] == 1 && (b[2] | b[3] << 8) == Region::kHardwareVersion) {
      version = b[4];
      return true;
    }
  }
  return false;
}
}  // namespace

int CliExport(CliContext &ctx) {
  CliCommandLine cl(ctx, kExportUsage);
  cl.AddOption(OutputOption());
  cl.AddOption(DateOption());
  cl.AddPositional("IMAGE", "The image file.");
  if (!cl.Parse(1, 1)) return cl.ExitCode();
  QDate date;
  if (!ReportDate(cl, date)) return 2;
  ControllerImage image;
  if (!LoadImageArgument(ctx, cl.Positional()[0], image)) return 2;
  return WriteReport(ctx, cl, ConfigurationExport(image, date));
}

int CliDataLog(CliContext &ctx) {
  CliCommandLine cl(ctx, kDataLogUsage);
  cl.AddOption(QCommandLineOption("from", "The first month of the range.", "YYYY-MM"));
  cl.AddOption(QCommandLineOption("to", "The last month of the range.", "YYYY-MM"));
  cl.AddOption(OutputOption());
  cl.AddOption(DateOption());
  cl.AddPositional("IMAGE", "The image file.");
  if (!cl.Parse(1, 1)) return cl.ExitCode();
  QDate date;
  if (!ReportDate(cl, date)) return 2;
  int fromYear = 0, fromMonth = 0, toYear = 0, toMonth = 0;
  auto month = [&](const char *name, int &year, int &m) {
    if (!cl.IsSet(name) || ParseMonth(cl.Value(name), year, m)) return true;
    cl.UsageError(QString("--%1: '%2' is not a month (YYYY-MM)").arg(name, cl.Value(name)));
    return false;
  };
  if (!month("from", fromYear, fromMonth) || !month("to", toYear, toMonth)) return 2;
  const QString path = cl.Positional()[0];
  ControllerImage image;
  if (!LoadImageArgument(ctx, path, image)) return 2;

  const DataLogPeriods periods = ScanDataLogPeriods(image);
  if (periods.Empty()) {
    ctx.err << path << ": the data log is empty; no report written.\n";
    return 1;
  }
  DataLogExportRange range;
  range.oldest = periods.oldest;
  range.fromPosition = 0;
  range.toPosition = int(periods.items.size()) - 1;
  const QString span = periods.items.first() + " to " + periods.items.last();
  for (const auto &[name, year, m, position] :
       {std::tuple<const char *, int, int, int *>{"from", fromYear, fromMonth, &range.fromPosition},
        std::tuple<const char *, int, int, int *>{"to", toYear, toMonth, &range.toPosition}}) {
    if (!cl.IsSet(name)) continue;
    *position = periods.PositionOf(year, m);
    if (*position < 0) {
      ctx.err << path << ": month " << cl.Value(name) << " is not in the data log (" << span << ").\n";
      return 2;
    }
  }
  range.fromText = periods.items[range.fromPosition].toLatin1();
  range.toText = periods.items[range.toPosition].toLatin1();
  if (!range.Valid()) {
    ctx.err << path << ": the From month " << periods.items[range.fromPosition] << " is after the To month "
            << periods.items[range.toPosition] << "; no report written.\n";
    return 1;
  }
  return WriteReport(ctx, cl, DataLogExport(image, range, date, StoredPumpNames(image)));
}

int CliErrors(CliContext &ctx) {
  CliCommandLine cl(ctx, kErrorsUsage);
  cl.AddOption(QCommandLineOption("state", "List the current error state instead of the logged entries."));
  cl.AddOption(CliOption::Port());
  cl.AddOption(CliOption::Timeout());
  cl.AddPositional("IMAGE", "The image file (not with --port).");
  if (!cl.Parse(0, 1)) return cl.ExitCode();
  if (cl.IsSet("port") && !cl.Positional().isEmpty()) return cl.UsageError("an IMAGE and --port: give one of them");
  if (!cl.IsSet("port") && cl.Positional().isEmpty()) return cl.UsageError("missing IMAGE (or --port DEVICE)");
  int timeoutMs = 0;
  if (!cl.Number("timeout", 1, 600000, timeoutMs)) return 2;

  ControllerImage image;
  if (cl.IsSet("port")) {
    const QString device = cl.Value("port");
    CliPort port = OpenCliPort(device);
    SerialLink link(port.device.get());
    std::uint8_t hardware = 0;
    QString portError;
    const bool answered = ReadHardwareVersion(link, timeoutMs > 0 ? timeoutMs : 1000, hardware, portError);
    TransferSession::Result r;
    if (answered) {
      TransferSession session(link);
      r = session.Run(TransferOperation::ReadErrorLog, nullptr, false, timeoutMs);
    }
    link.SetDevice(nullptr);
    if (!answered || !r.success || int(r.buffer.size()) != Region::kImageSize) {
      QString why = answered ? r.text : portError;
      if (why.isEmpty()) why = SerialLink::kNoResponse;
      ctx.err << device << ": " << why.trimmed() << "\n";
      return 1;
    }
    image.SetByte(Region::kHardwareVersion, hardware);
    std::copy(r.buffer.begin() + Region::kErrorLogRegion,
              r.buffer.begin() + Region::kErrorLogRegion + Region::kErrorLogSize,
              image.data() + Region::kErrorLogRegion);
  } else if (!LoadImageArgument(ctx, cl.Positional()[0], image)) {
    return 2;
  }
  const QStringList lines = cl.IsSet("state") ? CurrentErrorState(image) : ErrorLogListing(image);
  for (const QString &line : lines) ctx.out << line << "\n";
  return 0;
}
