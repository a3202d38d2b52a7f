// kt750 export, datalog and errors: the text reports of an image, and the
// error log read from a controller.
#include <QCommandLineParser>
#include <QDate>
#include <QFileDevice>
#include <QRegularExpression>

#include "cli/CliCommands.h"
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
const char *const kExportUsage =
    "Usage: kt750 export IMAGE [-o OUT] [--date YYYY-MM-DD]\n"
    "Writes the configuration export of IMAGE (as stored) to OUT, or to standard output.\n"
    "  -o, --output OUT     the report file, written through a temporary file\n"
    "  --date YYYY-MM-DD    the report's date instead of today's\n"
    "Exit codes: 0 written, 2 bad usage or a file that cannot be read or written.\n";
const char *const kDataLogUsage =
    "Usage: kt750 datalog IMAGE [--from YYYY-MM] [--to YYYY-MM] [-o OUT] [--date YYYY-MM-DD]\n"
    "Writes the data log export of IMAGE for a range of months (default: the whole log).\n"
    "  --from YYYY-MM, --to YYYY-MM   the first and last month of the range\n"
    "  -o, --output OUT     the report file, written through a temporary file\n"
    "  --date YYYY-MM-DD    the report's date instead of today's\n"
    "Exit codes: 0 written, 1 empty log or From after To (no file),\n"
    "2 bad usage, a month outside the log, or a file that cannot be read or written.\n";
const char *const kErrorsUsage =
    "Usage: kt750 errors IMAGE [--state]\n"
    "       kt750 errors --port DEVICE [--state] [--timeout MS]\n"
    "Prints the error log of IMAGE, or with --state the current error state, one line per line\n"
    "of the error log window. With --port the error log is first read from the controller\n"
    "(DEVICE: a device path, a COM name or sim).\n"
    "Exit codes: 0 printed, 1 the controller did not answer, 2 bad usage or an unreadable file.\n";

struct Options {
  QCommandLineParser parser;
  QCommandLineOption help{QStringList{"h", "help"}, "Shows the usage."};
  QCommandLineOption output{QStringList{"o", "output"}, "The report file.", "OUT"};
  QCommandLineOption date{"date", "The report's date.", "YYYY-MM-DD"};
  QCommandLineOption from{"from", "First month.", "YYYY-MM"};
  QCommandLineOption to{"to", "Last month.", "YYYY-MM"};
  QCommandLineOption state{"state", "The current error state."};
  QCommandLineOption port{"port", "The controller.", "DEVICE"};
  QCommandLineOption timeout{"timeout", "Reply timeout.", "MS"};
  QCommandLineOption trace = CliOption::Trace();
};

// Parses the command's options. Returns -1 to go on, else the exit code
// (0 after --help, 2 after a message about bad usage).
int Parse(CliContext &ctx, Options &o, const char *usage, const QList<QCommandLineOption> &accepted,
          int positionals) {
  o.parser.addOption(o.help);
  for (const QCommandLineOption &opt : accepted) o.parser.addOption(opt);
  if (!o.parser.parse(QStringList("kt750") + ctx.args)) {
    ctx.err << o.parser.errorText() << "\n" << usage;
    return 2;
  }
  if (o.parser.isSet(o.help)) {
    ctx.out << usage;
    return 0;
  }
  if (positionals >= 0 && o.parser.positionalArguments().size() != positionals) {
    ctx.err << usage;
    return 2;
  }
  return -1;
}

bool LoadImage(CliContext &ctx, const QString &path, ControllerImage &image) {
  QString error;
  switch (ReadImageFile(path, image, &error)) {
    case ImageReadStatus::Ok: return true;
    case ImageReadStatus::CannotRead: ctx.err << error << "\n"; return false;
    case ImageReadStatus::TooShort: ctx.err << path << ": " << ImageFile::kInvalidSize << "\n"; return false;
  }
  return false;
}

bool ReportDate(CliContext &ctx, Options &o, QDate &date) {
  date = QDate::currentDate();
  if (!o.parser.isSet(o.date)) return true;
  const QString text = o.parser.value(o.date);
  date = QDate::fromString(text, "yyyy-MM-dd");
  if (!QRegularExpression("^\\d{4}-\\d{2}-\\d{2}$").match(text).hasMatch() || !date.isValid()) {
    ctx.err << "Not a date (YYYY-MM-DD): " << text << "\n";
    return false;
  }
  return true;
}

// The report's bytes to OUT (atomically) or to standard output, unchanged.
int WriteReport(CliContext &ctx, Options &o, const QByteArray &bytes) {
  if (o.parser.isSet(o.output)) {
    QString error;
    if (!WriteFileAtomically(o.parser.value(o.output), bytes, &error)) {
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
  Options o;
  const int code = Parse(ctx, o, kExportUsage, {o.output, o.date}, 1);
  if (code >= 0) return code;
  QDate date;
  if (!ReportDate(ctx, o, date)) return 2;
  ControllerImage image;
  if (!LoadImage(ctx, o.parser.positionalArguments()[0], image)) return 2;
  return WriteReport(ctx, o, ConfigurationExport(image, date));
}

int CliDataLog(CliContext &ctx) {
  Options o;
  const int code = Parse(ctx, o, kDataLogUsage, {o.from, o.to, o.output, o.date}, 1);
  if (code >= 0) return code;
  QDate date;
  if (!ReportDate(ctx, o, date)) return 2;
  int fromYear = 0, fromMonth = 0, toYear = 0, toMonth = 0;
  auto month = [&](const QCommandLineOption &opt, int &year, int &m) {
    if (!o.parser.isSet(opt) || ParseMonth(o.parser.value(opt), year, m)) return true;
    ctx.err << "Not a month (YYYY-MM): " << o.parser.value(opt) << "\n";
    return false;
  };
  if (!month(o.from, fromYear, fromMonth) || !month(o.to, toYear, toMonth)) return 2;
  const QString path = o.parser.positionalArguments()[0];
  ControllerImage image;
  if (!LoadImage(ctx, path, image)) return 2;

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
  if (o.parser.isSet(o.from)) {
    range.fromPosition = periods.PositionOf(fromYear, fromMonth);
    if (range.fromPosition < 0) {
      ctx.err << "Month " << o.parser.value(o.from) << " is not in the data log (" << span << ").\n";
      return 2;
    }
  }
  if (o.parser.isSet(o.to)) {
    range.toPosition = periods.PositionOf(toYear, toMonth);
    if (range.toPosition < 0) {
      ctx.err << "Month " << o.parser.value(o.to) << " is not in the data log (" << span << ").\n";
      return 2;
    }
  }
  range.fromText = periods.items[range.fromPosition].toLatin1();
  range.toText = periods.items[range.toPosition].toLatin1();
  if (!range.Valid()) {
    ctx.err << "The From month " << periods.items[range.fromPosition] << " is after the To month "
            << periods.items[range.toPosition] << "; no report written.\n";
    return 1;
  }
  return WriteReport(ctx, o, DataLogExport(image, range, date, StoredPumpNames(image)));
}

int CliErrors(CliContext &ctx) {
  Options o;
  const int code = Parse(ctx, o, kErrorsUsage, {o.state, o.port, o.timeout, o.trace}, -1);
  if (code >= 0) return code;
  if (o.parser.isSet(o.trace) && !SetCliTrace(ctx.err, o.parser.value(o.trace))) return 2;
  const QStringList files = o.parser.positionalArguments();
  const bool fromPort = o.parser.isSet(o.port);
  if (fromPort ? !files.isEmpty() : files.size() != 1) {
    ctx.err << kErrorsUsage;
    return 2;
  }
  int timeoutMs = 0;
  if (o.parser.isSet(o.timeout)) {
    bool ok = false;
    timeoutMs = o.parser.value(o.timeout).toInt(&ok);
    if (!ok || timeoutMs <= 0) {
      ctx.err << kErrorsUsage;
      return 2;
    }
  }

  ControllerImage image;
  if (fromPort) {
    const QString device = o.parser.value(o.port);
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
      if (why.isEmpty()) why = "No response from KT750 controller.";
      ctx.err << device << ": " << why.trimmed() << "\n";
      return 1;
    }
    image.SetByte(Region::kHardwareVersion, hardware);
    std::copy(r.buffer.begin() + Region::kErrorLogRegion,
              r.buffer.begin() + Region::kErrorLogRegion + Region::kErrorLogSize,
              image.data() + Region::kErrorLogRegion);
  } else if (!LoadImage(ctx, files[0], image)) {
    return 2;
  }
  const QStringList lines = o.parser.isSet(o.state) ? CurrentErrorState(image) : ErrorLogListing(image);
  for (const QString &line : lines) ctx.out << line << "\n";
  return 0;
}
