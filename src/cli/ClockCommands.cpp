// kt750 clock: reads or sets the controller's clock.
#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>

#include "cli/CliCommands.h"
#include "cli/CliParse.h"
#include "cli/CliModem.h"
#include "cli/CliPort.h"
#include "link/CommandExchange.h"
#include "link/Commands.h"
#include "link/SerialLink.h"
#include "system/Clock.h"

namespace {
// "dd-mm-yyyy hh:mm:ss" (or "now"); false when it names no valid time.
bool ParseSetTime(const QString &text, ClockTime *t) {
  // "now" goes through the same validity check as a typed time.
  if (text == "now") {
    *t = ClockTimeOf(QDateTime::currentDateTime());
    return ClockTimeValid(*t);
  }
  // Date and time are split on any run of whitespace, so extra spaces between them are accepted;
  // any count of parts other than two is refused.
  const QStringList parts = text.trimmed().split(QRegularExpression("\\s+"));
  return parts.size() == 2 && ParseClockTexts(parts[0], parts[1], t) && ClockTimeValid(*t);
}
}  // namespace

int CliClock(CliContext &ctx) {
  CliCommandLine cl(ctx, {"clock", "kt750 clock --port DEVICE [--set now|\"dd-mm-yyyy hh:mm:ss\"] [--modem NUMBER [--gsm]]",
                          "Without --set prints the controller's clock as dd-mm-yyyy hh:mm:ss. The controller keeps "
                          "the year modulo 4; the year is completed from the PC's, so it is right within the PC's "
                          "four-year block.\n"
                          "--set now sets the controller's clock to the PC's, --set \"dd-mm-yyyy hh:mm:ss\" to that "
                          "time (years 2000 to 2099); a date or time that does not exist is refused with \"Invalid "
                          "date or time.\" (exit 2) and nothing is sent.\n"
                          "No answer within 1,000 ms: \"No response from KT750 controller.\" (exit 1)."});
  cl.AddOption(CliOption::Port());
  cl.AddOption(QCommandLineOption("set", "Set the clock: now, or \"dd-mm-yyyy hh:mm:ss\".", "TIME"));
  for (const QCommandLineOption &o : ModemOptions()) cl.AddOption(o);
  // Parse(0, 0): the command takes no positional arguments.
  if (!cl.Parse(0, 0)) return cl.ExitCode();
  if (!cl.Require("port", "DEVICE")) return 2;
  const bool setting = cl.IsSet("set");
  ClockTime time;
  // An impossible date or time is refused before the port is opened.
  if (setting && !ParseSetTime(cl.Value("set"), &time)) {
    ctx.err << Clock::kInvalid << "\n";
    return 2;
  }

  CliPort cliPort = OpenCliPort(cl.Value("port"));
  SerialLink link(cliPort.device.get());
  link.showError = [&](const QString &text) { ctx.err << text << "\n"; };
  // Stays 1 unless the awaited answer arrives and the hang-up is confirmed.
  int code = 1;
  {
    CliModem modem(link, ctx.err);
    // The device is detached from the link before returning, as it is at the end.
    if (!modem.DialIfAsked(cl.Parser())) {
      link.SetDevice(nullptr);
      return 1;
    }
    CommandExchange exchange(link, PortUserSystem);
    // Setting sends the parsed time; reading sends the fixed read request.
    const QByteArray payload = setting ? SetClockPayloadOf(time) : ReadClockPayload();
    // One deadline of Clock::kResponseMs covers the send and every later wait, so answers that are
    // passed over do not extend it.
    QElapsedTimer elapsed;
    elapsed.start();
    CommandExchange::Result r = exchange.Send(payload, Clock::kResponseMs);
    // Answers that are not the awaited one (a reply to another command, an
    // acknowledgement while reading) are passed over until the time is up.
    for (;;) {
      if (r.outcome == CommandExchange::Outcome::PortError) {
        ctx.err << r.error << "\n";
        break;
      }
      if (r.outcome == CommandExchange::Outcome::Timeout) {
        ctx.err << SerialLink::kNoResponse << "\n";
        break;
      }
      ClockRecord record;
      // A read ends only on a reply that ClockReply decodes as a clock record; any other reply
      // falls through to waiting.
      if (!setting && r.outcome == CommandExchange::Outcome::Reply &&
          ClockReply(reinterpret_cast<const std::uint8_t *>(r.reply.constData()), int(r.reply.size()), &record)) {
        const ClockTime t = DecodeClockRecord(record, QDate::currentDate().year());
        ctx.out << ClockDateText(t) << " " << ClockTimeText(t) << "\n";
        code = 0;
        break;
      }
      // A set ends on the acknowledgement and prints the time it sent, not a time read back.
      if (setting && r.outcome == CommandExchange::Outcome::Ack) {
        ctx.out << ClockDateText(time) << " " << ClockTimeText(time) << "\n";
        code = 0;
        break;
      }
      const qint64 left = Clock::kResponseMs - elapsed.elapsed();
      // left is what remains of the deadline: an unwanted reply after 300 ms of a 1,000 ms limit
      // leaves 700 ms to wait, and at zero or below a default Result is taken instead of waiting.
      r = left > 0 ? exchange.Wait(int(left)) : CommandExchange::Result{};
    }
    // A successful exchange still exits 1 when the hang-up is not confirmed; after a failure an
    // empty text is passed.
    if (!modem.HangUpReporting(code == 0 ? (setting ? "The clock is set" : "The clock was read") : "")) code = 1;
  }
  ctx.out.flush();
  ctx.err.flush();
  // The modem was destroyed at the closing brace above, so its hang-up ran while the link still
  // had its device.
  link.SetDevice(nullptr);
  return code;
}
