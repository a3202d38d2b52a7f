// kt750 status: one ReadStatus and the decoded reply, or every second with
// --watch, for a technician checking a plant from a laptop or a script.
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <csignal>

#include "cli/CliCommands.h"
#include "cli/CliInterrupt.h"
#include "cli/CliModem.h"
#include "cli/CliParse.h"
#include "cli/CliPort.h"
#include "cli/CliImage.h"
#include "diagnostics/StatusReport.h"
#include "image/ImageFile.h"
#include "link/Commands.h"
#include "link/CommandExchange.h"
#include "system/SetupFields.h"

namespace {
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

// One reading: true when a status reply came and was printed (after an
// empty line when `separate`).
bool ReadOnce(CliContext &ctx, CommandExchange &exchange, const QStringList &pumpNames, int flowMeterCount,
              bool separate, QString *portError) {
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
      if (separate) ctx.out << "\n";
      for (const QString &line : StatusReportLines(status, pumpNames, flowMeterCount))
        ctx.out << TerminalText(ctx.out, line) << "\n";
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
  CliCommandLine cl(ctx, {"status", "kt750 status --port DEVICE [--image FILE] [--watch] [--modem NUMBER [--gsm]]",
                          "Sends one ReadStatus and prints the controller's inputs and outputs, one line each as "
                          "\"Caption: value\" with the I/O test's captions and texts.\n"
                          "--image FILE gives the pump names and the flow meter count; --watch repeats every "
                          "second until interrupted (a controller that stops answering is reported once and asked "
                          "on; a lost port ends it, exit 1).\n"
                          "No answer within 1,000 ms: \"No response from KT750 controller.\" (exit 1)."});
  cl.AddOption(CliOption::Port());
  cl.AddOption(QCommandLineOption("image", "Pump names and flow meter count from this image file.", "FILE"));
  cl.AddOption(QCommandLineOption("watch", "Repeat every second until interrupted."));
  for (const QCommandLineOption &o : ModemOptions()) cl.AddOption(o);
  if (!cl.Parse(0, 0)) return cl.ExitCode();
  if (!cl.Require("port", "DEVICE")) return 2;
  const QCommandLineParser &parser = cl.Parser();
  const QString image = "image";
  const QString port = "port";
  const QString watch = "watch";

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
    CliModem modem(link, ctx.err);
    if (!modem.DialIfAsked(parser)) {
      link.SetDevice(nullptr);
      return 1;
    }
    CommandExchange exchange(link, PortUserIOTest);
    const bool watching = parser.isSet(watch);
    interrupted = 0;
    // Dialled: Ctrl+C arrives through the modem's handler, so that the
    // modem still hangs up in order.
    const bool dialled = modem.Interrupt() != nullptr;
    if (dialled)
      QObject::connect(modem.Interrupt(), &CliInterrupt::interrupted, &exchange, [] { interrupted = 1; });
    auto previous = std::signal(SIGINT, watching && !dialled ? OnInterrupt : SIG_DFL);
    auto previousTerm = std::signal(SIGTERM, watching && !dialled ? OnInterrupt : SIG_DFL);
    if (dialled) {
      std::signal(SIGINT, previous);
      std::signal(SIGTERM, previousTerm);
    }
    // A watch that gets no answer says so once and keeps asking; empty
    // readings are never printed. A lost port or call ends it (exit 1).
    bool printed = false, waiting = false, lost = false;
    // The port may vanish between two readings, while nobody holds it; a
    // device of the same name later is not the same line.
    link.connectionLost = [&lost] { lost = true; };
    for (bool first = true; first || (watching && !interrupted); first = false) {
      if (!first) {
        Pause(kWatchPeriodMs);
        if (interrupted) break;
      }
      QString portError;
      if (lost || (dialled && !modem.Online())) portError = SerialLink::kConnectionLost;
      if (portError.isEmpty() && ReadOnce(ctx, exchange, pumpNames, flowMeterCount, printed, &portError)) {
        code = 0;
        printed = true;
        waiting = false;
        continue;
      }
      code = 1;
      if (!portError.isEmpty()) {
        ctx.err << portError << "\n";
        ctx.err.flush();
        break;  // the device is gone or cannot be opened: no use repeating
      }
      if (!waiting) {
        ctx.err << SerialLink::kNoResponse << "\n";
        if (watching) ctx.err << "Waiting for the controller (Ctrl+C ends).\n";
        ctx.err.flush();
        waiting = true;
      }
    }
    link.connectionLost = nullptr;
    if (!dialled) {
      std::signal(SIGINT, previous);
      std::signal(SIGTERM, previousTerm);
    }
    if (!modem.HangUpReporting(code == 0 ? "The status was read" : "")) code = 1;
  }
  link.SetDevice(nullptr);
  return code;
}
