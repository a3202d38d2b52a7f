// kt750 log: the controller's debug text written to a file or standard
// output, as the file log window does without a window.
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <functional>

#include "cli/CliCommands.h"
#include "cli/CliImage.h"
#include "cli/CliInterrupt.h"
#include "cli/CliModem.h"
#include "cli/CliParse.h"
#include "cli/CliPort.h"
#include "image/ImageFile.h"
#include "link/Commands.h"
#include "link/SerialLink.h"
#include "link/TrafficLog.h"

namespace {
// The file log as a port user: collects lines and writes each at once.
class LogWriter : public LinkUser {
 public:
  using Sink = std::function<void(const QByteArray &)>;
  // The SYN filter is a setting of the line splitter, which decides which lines are skipped.
  LogWriter(Sink sink, bool synFilter) : sink_(std::move(sink)) { lines_.synFilter = synFilter; }
  // Bytes arrive one at a time, and a line is written only when the splitter reports a finished
  // one.
  void LogChar(std::uint8_t b) override {
    QByteArray line;
    if (lines_.LogChar(b, &line) == FileLogLines::Outcome::Line) Write(line);
  }
  // Each line is stamped with the current date and time by FileLogLine before it goes to the sink.
  void Write(const QByteArray &text) { sink_(FileLogLine(QDateTime::currentDateTime(), text)); }
  // Closing: the held text of an unfinished line, then the closing line.
  void Close() {
    // Text held from an unfinished line is written before the closing line, so it is not lost.
    const QByteArray held = lines_.TakeHeld();
    if (!held.isEmpty()) Write(held);
    Write(TrafficText::kClosed);
  }
  const FileLogLines &Lines() const { return lines_; }
  // The port vanished or failed.
  void HandleConnectionLost() override {
    // `lost` is read after the event loop ends, and onLost quits that loop while logging runs.
    lost = true;
    if (onLost) onLost();
  }
  bool lost = false;
  std::function<void()> onLost;

 private:
  Sink sink_;
  FileLogLines lines_;
};
}  // namespace

int CliLog(CliContext &ctx) {
  CliCommandLine cl(
      ctx, {"log",
            "kt750 log --port DEVICE [--select LIST] [--syn-filter] [-o FILE] [--seconds N] [--modem NUMBER [--gsm]]",
            "Writes the controller's debug text line by line with date and time, between the lines\n"
            "\"Log file opened.\" and \"Log file closed.\", as the file log window does. The selection is\n"
            "sent once a second. Runs until N seconds have passed or Ctrl+C; FILE is appended to.\n"
            "Lines are cut after 127 characters; empty lines are not written.\n"
            "A lost port (\"The serial connection was lost.\") or a failed write of FILE ends it with exit 1."});
  cl.AddOption(CliOption::Port());
  cl.AddOption(QCommandLineOption(
      "select", "all (the default), or machine numbers 1 to 8, misc and gsm, separated by commas.", "LIST"));
  cl.AddOption(QCommandLineOption("syn-filter", "Skip the lines that contain SYN."));
  cl.AddOption(QCommandLineOption({"o", "output"}, "Append the lines to FILE instead of standard output.", "FILE"));
  cl.AddOption(QCommandLineOption("seconds", "Stop after N seconds (otherwise at Ctrl+C).", "N"));
  for (const QCommandLineOption &o : ModemOptions()) cl.AddOption(o);
  if (!cl.Parse(0, 0)) return cl.ExitCode();
  if (!cl.Require("port", "DEVICE")) return 2;
  int seconds = 0;
  // Up to a year of seconds is accepted; when --seconds is absent, `seconds` stays 0 and only
  // Ctrl+C or an error ends the log.
  if (!cl.Number("seconds", 1, 24 * 3600 * 365, seconds)) return 2;
  std::uint16_t mask = kDebugAll;
  QString error;
  if (cl.IsSet("select") && !ParseDebugSelection(cl.Value("select"), &mask, &error)) return cl.UsageError(error);
  const QString port = cl.Value("port");

  // The file is opened (appending) before anything is dialled or sent. A
  // write that fails (a full disk) ends the command with the reason.
  const QString output = cl.Value("output");
  QFile file;
  // The file is opened before any dialling, so a bad path fails without touching the line.
  if (!output.isEmpty() && !OpenAppendFile(file, output, &error)) {
    ctx.err << error << "\n";
    return 2;
  }
  QString writeError;
  std::function<void()> stopLogging;
  const bool terminal = output.isEmpty() && IsTerminal(ctx.out);
  LogWriter::Sink sink = [&](const QByteArray &line) {
    // After the first write error every later line is dropped, so only the first reason is kept.
    if (!writeError.isEmpty()) return;
    if (output.isEmpty()) {
      // The controller's text reaches a terminal with its control bytes
      // escaped, a pipe or file as it came.
      if (terminal && line.endsWith('\n'))
        ctx.out << PrintableText(QString::fromUtf8(line.chopped(1))) << "\n";
      else
        ctx.out << QString::fromUtf8(line);
      ctx.out.flush();
      if (ctx.out.status() != QTextStream::Ok) {
        const QIODevice *d = ctx.out.device();
        writeError = "standard output: " + (d ? d->errorString() : QString("write error"));
      }
    } else if (file.write(line) != line.size()) {
      writeError = output + ": " + file.errorString();
    }
    // stopLogging is empty before the loop starts, so an early write error is only recorded, and
    // the check before exec skips the loop.
    if (!writeError.isEmpty() && stopLogging) stopLogging();
  };
  CliPort device = OpenCliPort(port);
  SerialLink link(device.device.get());
  int result = 0;
  {
    CliModem modem(link, ctx.err);
    if (!modem.DialIfAsked(cl.Parser())) {
      link.SetDevice(nullptr);
      return 1;
    }
    CliInterrupt ownInterrupt;
    // Without a dialled modem's interrupt, a local one provides Ctrl+C handling.
    CliInterrupt *interrupt = modem.Interrupt() ? modem.Interrupt() : &ownInterrupt;
    LogWriter writer(sink, cl.IsSet("syn-filter"));
    link.SetUser(PortUserFileLog, &writer);
    // A failed claim releases the port and gives exit 1, and the modem is still hung up below.
    if (!link.ClaimPort(PortUserFileLog, &error)) {
      ctx.err << error << "\n";
      link.ReleasePort(PortUserFileLog);
      result = 1;
    } else {
      writer.Write(TrafficText::kOpened);
      const QByteArray selection = SelectDebugOutputPayload(mask);
      QTimer send;
      QObject::connect(&send, &QTimer::timeout, [&] { link.SendFrame(selection); });
      // The selection is sent once at once, then again at every kDebugSelectionMs from the timer.
      link.SendFrame(selection);
      send.start(kDebugSelectionMs);
      QEventLoop loop;
      QTimer stop;
      stop.setSingleShot(true);
      QObject::connect(&stop, &QTimer::timeout, &loop, &QEventLoop::quit);
      QObject::connect(interrupt, &CliInterrupt::interrupted, &loop, &QEventLoop::quit);
      stopLogging = [&loop] { loop.quit(); };
      writer.onLost = stopLogging;
      // Over a modem a lost carrier ends the call: the line is gone too.
      QTimer carrier;
      // Whether a modem is online is taken once here, so the 200 ms carrier check only ends the
      // log for a dialled call.
      const bool dialled = modem.Online();
      QObject::connect(&carrier, &QTimer::timeout, [&] {
        if (dialled && !modem.Online()) {
          writer.lost = true;
          loop.quit();
        }
      });
      carrier.start(200);
      // The stop timer is started only when --seconds was given.
      if (seconds > 0) stop.start(seconds * 1000);
      // The loop is skipped when Ctrl+C came already or writing the opening line failed.
      if (!interrupt->Interrupted() && writeError.isEmpty()) loop.exec();
      carrier.stop();
      send.stop();
      // The callbacks are cleared before Close, so writing the held and closing lines cannot try
      // to quit a loop that has ended.
      stopLogging = nullptr;
      writer.onLost = nullptr;
      writer.Close();
      link.ReleasePort(PortUserFileLog);
      if (!writeError.isEmpty()) {
        ctx.err << writeError << "\n";
        result = 1;
      } else {
        // The line and skip counts are printed only when no write error occurred.
        ctx.err << CountText(writer.Lines().LineCount, "line", "lines") << " logged, "
                << writer.Lines().SkipCount << " skipped.\n";
      }
      if (writer.lost) {
        ctx.err << SerialLink::kConnectionLost << "\n";
        result = 1;
      }
      ctx.err.flush();
    }
    link.SetUser(PortUserFileLog, nullptr);
    // The completion text is passed only when the log succeeded, and a failed hang-up turns the
    // result into 1.
    if (!modem.HangUpReporting(result == 0 ? "The log is complete" : "")) result = 1;
  }
  link.SetDevice(nullptr);
  return result;
}
