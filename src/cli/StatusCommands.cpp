// kt750 status: one ReadStatus and the decoded reply, or every second with
// --watch, for a technician checking a plant from a laptop or a script.
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <csignal>

#include "cli/CliCommands.h"
#include "cli/CliParse.h"
#include "cli/CliPort.h"
#include "diagnostics/StatusReport.h"
#include "image/ImageFile.h"
#include "link/Commands.h"
#include "link/CommandExchange.h"
#include "system/SetupFields.h"

namespace {
constexpr const char *kUsage = "kt750 status --port DEVICE [--image FILE] [--watch]";
constexpr const char *kNoResponse = "No response from KT750 controller.";
// How long the controller has to answer, and the pause between readings.
constexpr int kResponseMs = 1000;
constexpr int kWatchPeriodMs = 1000;

volatile std::sig_atomic_t interrupted = 0;
void OnInterrupt(int) { interrupted = 1; }

// Waits up to ms, returning early once interrupted.
void Pause(int ms) {
  QDeadlineTimer deadline(ms);
  while (!interrupted && !deadline.hasExpired()) {
    QEventLoop loop;
    QTimer::singleShot(std::min<qint64>(100, deadline.remainingTime()), &loop, &QEventLoop::quit);
    loop.exec();
  }
}

// One reading: true when a status reply came and was printed.
bool ReadOnce(CliContext &ctx, CommandExchange &exchange, const QStringList &pumpNames, int flowMeterCount,
              QString *portError) {
  QDeadlineTimer deadline(kResponseMs);
  CommandExchange::Result r = exchange.Send(ReadStatusPayload(), kResponseMs);
  for (;;) {
    if (r.outcome == CommandExchange::Outcome::PortError) {
      *portError = r.error;
      return false;
    }
    StatusReply status;
    if (r.outcome == CommandExchange::Outcome::Reply &&
        DecodeStatusReply(reinterpret_cast<const std::uint8_t *>(r.reply.constData()), int(r.reply.size()), &status)) {
      for (const QString &line : StatusReportLines(status, pumpNames, flowMeterCount)) ctx.out << line << "\n";
      ctx.out.flush();
      return true;
    }
    // Something else (a damaged frame, a stray ACK): wait for the status
    // until the time is up.
    if (r.outcome == CommandExchange::Outcome::Timeout || deadline.hasExpired()) return false;
    r = exchange.Wait(int(deadline.remainingTime()));
  }
}
}  // namespace

int CliStatus(CliContext &ctx) {
  QCommandLineParser parser;
  parser.setApplicationDescription("Sends one ReadStatus and prints the controller's inputs and outputs.");
  const QCommandLineOption help({"h", "help"}, "Show this help.");
  const QCommandLineOption port("port", "Device path, COM name or 'sim'.", "DEVICE");
  const QCommandLineOption image("image", "Pump names and flow meter count from this image file.", "FILE");
  const QCommandLineOption watch("watch", "Repeat every second until interrupted.");
  const QCommandLineOption trace = CliOption::Trace();
  parser.addOptions({help, port, image, watch, trace});
  if (!parser.parse(QStringList("kt750 status") + ctx.args)) {
    ctx.err << parser.errorText() << "\nUsage: " << kUsage << "\n";
    return 2;
  }
  if (parser.isSet(help)) {
    const QString text = parser.helpText();
    ctx.out << "Usage: " << kUsage << "\n\n" << parser.applicationDescription() << "\n\n"
            << text.mid(text.indexOf("Options:"));
    ctx.out << "\nExit codes: 0 the status was read, 1 no answer (\"" << kNoResponse
            << "\") or the device cannot be opened, 2 bad usage or unreadable image file.\n";
    return 0;
  }
  if (!parser.isSet(port) || parser.value(port).isEmpty() || !parser.positionalArguments().isEmpty()) {
    ctx.err << "Usage: " << kUsage << "\n";
    return 2;
  }

  if (parser.isSet(trace) && !SetCliTrace(ctx.err, parser.value(trace))) return 2;
  QStringList pumpNames;
  int flowMeterCount = -1;
  if (parser.isSet(image)) {
    ControllerImage file;
    QString error;
    switch (ReadImageFile(parser.value(image), file, &error)) {
      case ImageReadStatus::Ok: break;
      case ImageReadStatus::CannotRead: ctx.err << error << "\n"; return 2;
      case ImageReadStatus::TooShort: ctx.err << parser.value(image) << ": " << ImageFile::kInvalidSize << "\n"; return 2;
    }
    for (int p = 1; p <= SystemSetup::kPumpCount; ++p) pumpNames << PumpName(file, p);
    flowMeterCount = SetupByte(file, SystemSetup::kFlowMeterCount);
  }

  CliPort device = OpenCliPort(parser.value(port));
  SerialLink link(device.device.get());
  int code = 0;
  {
    CommandExchange exchange(link, PortUserIOTest);
    const bool watching = parser.isSet(watch);
    interrupted = 0;
    auto previous = std::signal(SIGINT, watching ? OnInterrupt : SIG_DFL);
    auto previousTerm = std::signal(SIGTERM, watching ? OnInterrupt : SIG_DFL);
    for (bool first = true; first || (watching && !interrupted); first = false) {
      if (!first) {
        Pause(kWatchPeriodMs);
        if (interrupted) break;
        ctx.out << "\n";
      }
      QString portError;
      if (ReadOnce(ctx, exchange, pumpNames, flowMeterCount, &portError)) {
        code = 0;
        continue;
      }
      code = 1;
      ctx.err << (portError.isEmpty() ? QString(kNoResponse) : portError) << "\n";
      ctx.err.flush();
      if (!portError.isEmpty()) break;  // the device cannot be opened: no use repeating
    }
    std::signal(SIGINT, previous);
    std::signal(SIGTERM, previousTerm);
  }
  link.SetDevice(nullptr);
  return code;
}
