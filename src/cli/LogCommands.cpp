// kt750 log: the controller's debug text written to a file or standard
// output, as the file log window does without a window.
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <functional>

#include "cli/CliCommands.h"
#include "cli/CliInterrupt.h"
#include "cli/CliModem.h"
#include "cli/CliOptions.h"
#include "cli/CliParse.h"
#include "cli/CliPort.h"
#include "link/Commands.h"
#include "link/SerialLink.h"
#include "link/TrafficLog.h"

namespace {
// The file log as a port user: collects lines and writes each at once.
class LogWriter : public LinkUser {
 public:
  using Sink = std::function<void(const QByteArray &)>;
  LogWriter(Sink sink, bool synFilter) : sink_(std::move(sink)) { lines_.synFilter = synFilter; }
  void LogChar(std::uint8_t b) override {
    QByteArray line;
    if (lines_.LogChar(b, &line) == FileLogLines::Outcome::Line) Write(line);
  }
  void Write(const QByteArray &text) { sink_(FileLogLine(QDateTime::currentDateTime(), text)); }
  // Closing: the held text of an unfinished line, then the closing line.
  void Close() {
    const QByteArray held = lines_.TakeHeld();
    if (!held.isEmpty()) Write(held);
    Write(TrafficText::kClosed);
  }
  const FileLogLines &Lines() const { return lines_; }

 private:
  Sink sink_;
  FileLogLines lines_;
};
}  // namespace

int CliLog(CliContext &ctx) {
  const QString usage =
      "kt750 log --port DEVICE [--select LIST] [--syn-filter] [-o FILE] [--seconds N] [--modem NUMBER [--gsm]]";
  QCommandLineParser parser;
  parser.setApplicationDescription("Writes the controller's debug text with date and time, line by line.");
  parser.addOption({"port", "The controller: a device path, a COM name or sim.", "DEVICE"});
  parser.addOption({"select", "all (the default), or machine numbers 1-8, misc and gsm separated by commas.",
                    "LIST"});
  parser.addOption({"syn-filter", "Skip lines that contain SYN."});
  parser.addOption({{"o", "output"}, "Append the lines to FILE instead of standard output.", "FILE"});
  parser.addOption({"seconds", "Stop after N seconds (otherwise at Ctrl+C).", "N"});
  AddModemOptions(parser);
  parser.addOption(CliOption::Trace());
  int code = 0;
  if (!ParseCommandLine(ctx, parser, usage, &code)) return code;
  if (parser.isSet("trace") && !SetCliTrace(ctx.err, parser.value("trace"))) return 2;

  const QString port = parser.value("port");
  std::uint16_t mask = kDebugAll;
  QString error;
  if (parser.isSet("select") && !ParseDebugSelection(parser.value("select"), &mask, &error)) {
    ctx.err << error << "\nUsage: " << usage << "\n";
    return 2;
  }
  int seconds = 0;
  if (parser.isSet("seconds")) {
    bool ok = false;
    seconds = parser.value("seconds").toInt(&ok);
    if (!ok || seconds <= 0) {
      ctx.err << "--seconds takes a whole number of seconds above 0.\nUsage: " << usage << "\n";
      return 2;
    }
  }
  if (port.isEmpty() || !parser.positionalArguments().isEmpty()) {
    ctx.err << "Usage: " << usage << "\n";
    return 2;
  }

  // The file is opened (appending) before anything is dialled or sent.
  const QString output = parser.value("output");
  QFile file(output);
  if (!output.isEmpty() && !file.open(QIODevice::Append)) {
    ctx.err << output << ": " << file.errorString() << "\n";
    return 2;
  }
  LogWriter::Sink sink = [&](const QByteArray &line) {
    if (output.isEmpty()) {
      ctx.out << QString::fromUtf8(line);
      ctx.out.flush();
    } else {
      file.write(line);
      file.flush();
    }
  };

  CliPort device = OpenCliPort(port);
  SerialLink link(device.device.get());
  int result = 0;
  {
    CliModem modem(link, ctx.err);
    if (!modem.DialIfAsked(parser)) {
      link.SetDevice(nullptr);
      return 1;
    }
    CliInterrupt ownInterrupt;
    CliInterrupt *interrupt = modem.Interrupt() ? modem.Interrupt() : &ownInterrupt;
    LogWriter writer(sink, parser.isSet("syn-filter"));
    link.SetUser(PortUserFileLog, &writer);
    if (!link.ClaimPort(PortUserFileLog, &error)) {
      ctx.err << error << "\n";
      link.ReleasePort(PortUserFileLog);
      result = 1;
    } else {
      writer.Write(TrafficText::kOpened);
      const QByteArray selection = SelectDebugOutputPayload(mask);
      QTimer send;
      QObject::connect(&send, &QTimer::timeout, [&] { link.SendFrame(selection); });
      link.SendFrame(selection);
      send.start(kDebugSelectionMs);
      QEventLoop loop;
      QTimer stop;
      stop.setSingleShot(true);
      QObject::connect(&stop, &QTimer::timeout, &loop, &QEventLoop::quit);
      QObject::connect(interrupt, &CliInterrupt::interrupted, &loop, &QEventLoop::quit);
      if (seconds > 0) stop.start(seconds * 1000);
      if (!interrupt->Interrupted()) loop.exec();
      send.stop();
      writer.Close();
      link.ReleasePort(PortUserFileLog);
      ctx.err << QString::asprintf("%d lines logged, %d skipped.\n", writer.Lines().LineCount,
                                   writer.Lines().SkipCount);
      ctx.err.flush();
    }
    link.SetUser(PortUserFileLog, nullptr);
    modem.HangUp();
  }
  link.SetDevice(nullptr);
  return result;
}
