// kt750-sim: the main-unit emulator on a pseudo-terminal. Prints the device
// path of the terminal's far end, which the tool or kt750 opens like a real
// serial port.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <tuple>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "app/ProgramInfo.h"
#include "image/ImageFile.h"
#include "sim/lib/HayesModem.h"
#include "sim/lib/MainUnit.h"

namespace {
// Set only by `OnSignal` and read once per pass of the main loop. The loop's `poll` wakes at least
// every 10 ms or returns early with EINTR, so Ctrl+C, SIGTERM or SIGHUP ends the program within
// about one pass, and it still removes the link and closes the terminal.
volatile std::sig_atomic_t stopRequested = 0;
void OnSignal(int) { stopRequested = 1; }

// The numeric and share options are checked later in `main`. `plant-fault` may be given several
// times; all its values are collected with `values()`.
void DescribeOptions(QCommandLineParser &p) {
  p.addOption({"link", "Also make PATH a symbolic link to the terminal.", "PATH"});
  p.addOption({"image", "Start with the memory of this image file.", "FILE"});
  p.addOption({"drop", "Drop this share of the replies (0..1, or a percentage such as 10%).", "SHARE"});
  p.addOption({"corrupt", "Corrupt this share of the replies.", "SHARE"});
  p.addOption({"delay", "Delay this share of the replies.", "SHARE"});
  p.addOption({"delay-ms", "How long a delayed reply waits (default 800).", "MS"});
  p.addOption({"nak-writes", "Refuse every block write with NAK."});
  p.addOption({"double-ack", "Send every ACK twice."});
  p.addOption({"silent", "Answer nothing at all."});
  p.addOption({"short-reads", "Answer block reads with at most N bytes.", "N"});
  p.addOption({"unstored", "Never store the byte at ADDRESS (decimal or 0x hexadecimal).", "ADDRESS"});
  p.addOption({"silent-after", "Answer nothing after N commands.", "N"});
  p.addOption({"seed", "Seed of the fault switches' random numbers.", "N"});
  p.addOption({"modem", "Put a Hayes modem in front of the main unit (dial it with ATDT)."});
  p.addOption({"modem-no-carrier", "The modem's calls fail with NO CARRIER (implies --modem)."});
  p.addOption({"modem-silent", "The modem answers nothing (implies --modem)."});
  p.addOption({"modem-deaf-escape", "The modem ignores \"+++\" and so cannot be hung up (implies --modem)."});
  p.addOption({"ring-ms", "Time from dialling to the answer (default 2000).", "MS"});
  p.addOption({"plant-fault",
               "Switch a fault of the plant on (repeatable): " + Plant::FaultNames().join(", ") + ".", "NAME"});
  p.addOption({"show-plant", "Print the plant's pumps (capacity, start delay, after-run) on standard error."});
  p.addOption({"trace", "Print every command received (and the modem's AT commands) on standard error."});
}

// "kt750-sim: MESSAGE" and where to find the usage; returns the exit code 2.
int UsageError(const QString &message) {
  std::fprintf(stderr, "kt750-sim: %s\nTry 'kt750-sim --help'.\n", qPrintable(message));
  return 2;
}

// Appended to the help text. It matches the returns of `main`: 1 when no pseudo-terminal can be
// had, 2 from `UsageError` and from an image file that cannot be read.
constexpr const char *kExitCodes =
    "Exit codes: 0 stopped (Ctrl+C, SIGTERM or SIGHUP), 1 no pseudo-terminal, 2 bad usage or an image file "
    "that cannot be read.";

// Returns true and leaves `out` untouched when the option is absent. "0.1", "10%" and a bare "10"
// all give 0.1, while "1" stays a whole share. "150", "-5" or text that is not a number print a
// usage error and return false, and the caller then exits with 2.
bool Share(const QCommandLineParser &p, const QString &name, double &out) {
  if (!p.isSet(name)) return true;
  bool ok = false;
  QString text = p.value(name).trimmed();
  const bool percent = text.endsWith('%');
  if (percent) text.chop(1);
  double v = text.toDouble(&ok);
  // The test is strictly above 1, so "1" means every reply rather than 1%, and "0.5%" gives 0.005.
  if (percent || (v > 1 && v <= 100)) v /= 100.0;  // a percentage
  if (!ok || v < 0 || v > 1) {
    UsageError(QString("--%1: '%2' is not a share from 0 to 1 or a percentage (10%)").arg(name, p.value(name)));
    return false;
  }
  out = v;
  return true;
}
// What the modem and the main unit did about calls, printed on standard
// error as it happens.
struct ModemEvents {
  // The counts and carrier state last printed. `ReportModemEvents` compares the modem's and unit's
  // counters with these, so each change is printed once. Several events of one kind within a
  // single pass give only one line.
  int calls = 0, connected = 0, escapes = 0, hangUps = 0, drops = 0, requests = 0;
  bool carrier = false;
};

void Report(const char *text) {
  std::fprintf(stderr, "kt750-sim: %s\n", text);
  std::fflush(stderr);
}

// Called once per loop pass when a modem is present. Each counter that differs from `seen` is
// copied and reported, always in the order dial, hang-up request, escape, ATH, remote drop,
// carrier. A new call also prints the number that was dialled.
void ReportModemEvents(const HayesModem &modem, const MainUnit &unit, ModemEvents &seen) {
  if (modem.Calls() != seen.calls) {
    seen.calls = modem.Calls();
    std::fprintf(stderr, "kt750-sim: modem dials %s\n", modem.DialledNumber().constData());
  }
  if (unit.HangUpRequests() != seen.requests) {
    seen.requests = unit.HangUpRequests();
    Report("main unit received ModemHangUp");
  }
  if (modem.Escapes() != seen.escapes) {
    seen.escapes = modem.Escapes();
    Report("modem escaped to command mode (+++)");
  }
  if (modem.HangUps() != seen.hangUps) {
    seen.hangUps = modem.HangUps();
    Report("modem hung up (ATH)");
  }
  if (modem.RemoteDrops() != seen.drops) {
    seen.drops = modem.RemoteDrops();
    Report("main unit dropped the line");
  }
  if (modem.Carrier() != seen.carrier) {
    seen.carrier = modem.Carrier();
    Report(seen.carrier ? "modem connected" : "modem carrier lost");
  }
}
}  // namespace

int main(int argc, char **argv) {
  // The application object serves the argument list and Qt's string handling. No Qt event loop
  // runs; the `poll` loop below drives all timing.
  QCoreApplication app(argc, argv);
  QCommandLineParser p;
  // With this mode "-link PATH" is read the same as "--link PATH".
  p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  p.setApplicationDescription(
      "The KT750 main unit, simulated on a pseudo-terminal. Prints the path of the terminal's far end, which "
      "kt750-tool and kt750 open like a serial port (kt750 read --port PATH -o FILE), and runs until it is "
      "interrupted (Ctrl+C). The switches below add line faults, a modem and faults of the plant.");
  p.addOption({{"h", "help"}, "Show this help."});
  p.addOption({"version", "Print the version."});
  DescribeOptions(p);
  if (!p.parse(app.arguments())) {
    const QStringList unknown = p.unknownOptionNames();
    if (unknown.isEmpty()) return UsageError(p.errorText());
    // A one-letter unknown option is echoed with one dash and longer names with two. Other parse
    // errors, such as a missing value, use Qt's own message.
    return UsageError("unknown option " + QString(unknown[0].size() == 1 ? "-" : "--") + unknown[0]);
  }
  if (p.isSet("help")) {
    std::fputs(qPrintable(ProgramHelpText(p, "kt750-sim", kExitCodes)), stdout);
    return 0;
  }
  if (p.isSet("version")) {
    std::fputs(qPrintable(VersionText("kt750-sim")), stdout);
    return 0;
  }
  if (!p.positionalArguments().isEmpty())
    return UsageError("unexpected argument '" + p.positionalArguments().first() + "'");

  // The fault switches are filled in before any byte arrives, and the seed before any random fault
  // is drawn.
  MainUnit unit;
  if (!Share(p, "drop", unit.faults.drop) || !Share(p, "corrupt", unit.faults.corrupt) ||
      !Share(p, "delay", unit.faults.delay))
    return 2;
  if (p.isSet("delay-ms")) {
    bool ok = false;
    unit.faults.delayMs = p.value("delay-ms").toInt(&ok);
    if (!ok || unit.faults.delayMs < 0) {
      return UsageError("--delay-ms: '" + p.value("delay-ms") + "' is not a number of milliseconds");
    }
  }
  unit.faults.nakWrites = p.isSet("nak-writes");
  unit.faults.doubleAck = p.isSet("double-ack");
  unit.faults.silent = p.isSet("silent");
  // Each integer option is listed with its largest allowed value. Base 0 follows the C convention,
  // so "0x1F" is read as hexadecimal, which `--unstored` addresses rely on.
  for (const auto &[name, field, most] : {std::tuple<const char *, int *, int>{"short-reads", &unit.faults.shortReads, 127},
                                          {"unstored", &unit.faults.unstored, Region::kImageSize - 1},
                                          {"silent-after", &unit.faults.silentAfter, 1 << 30}}) {
    if (!p.isSet(name)) continue;
    bool ok = false;
    *field = p.value(name).toInt(&ok, 0);
    if (!ok || *field < 0 || *field > most)
      return UsageError(QString("--%1: '%2' is not a number from 0 to %3").arg(name, p.value(name)).arg(most));
  }
  if (p.isSet("seed")) {
    bool ok = false;
    const uint seed = p.value("seed").toUInt(&ok);
    if (!ok) return UsageError("--seed: '" + p.value("seed") + "' is not a number");
    unit.Seed(seed);
  }
  // Faults are switched on in the order given. The first unknown name ends the program with exit
  // code 2.
  for (const QString &fault : p.values("plant-fault")) {
    if (!unit.plant().SetFault(fault)) {
      return UsageError("unknown plant fault '" + fault + "'; one of: " + Plant::FaultNames().join(", "));
    }
  }
  if (p.isSet("show-plant")) {
    for (int i = 0; i < 5; ++i) {
      const Plant::Pump &pump = unit.plant().pumps[std::size_t(i)];
      std::fprintf(stderr, "Pump %d: %.2f s per 100 ml, start delay %.2f s, after-run %.1f ml\n", i + 1,
                   pump.secondsPer100ml, pump.startDelay, pump.afterRunMl);
    }
  }
  // The image replaces the unit's memory after the faults are set. When the reader gives no
  // message, the invalid-size text is shown instead.
  if (p.isSet("image")) {
    QString error;
    if (ReadImageFile(p.value("image"), unit.Memory, &error) != ImageReadStatus::Ok) {
      std::fprintf(stderr, "kt750-sim: %s\n", qPrintable(error.isEmpty() ? ImageFile::kInvalidSize : error));
      return 2;
    }
  }

  std::unique_ptr<HayesModem> modem;
  // Any modem switch implies the modem. If both `--modem-no-carrier` and `--modem-silent` are
  // given, the later assignment wins, so the modem is silent.
  if (p.isSet("modem") || p.isSet("modem-no-carrier") || p.isSet("modem-silent") || p.isSet("modem-deaf-escape")) {
    modem = std::make_unique<HayesModem>(unit);
    if (p.isSet("modem-no-carrier")) modem->options.answer = ModemAnswer::NoCarrier;
    if (p.isSet("modem-silent")) modem->options.answer = ModemAnswer::Silent;
    modem->options.deafToEscape = p.isSet("modem-deaf-escape");
    if (p.isSet("ring-ms")) {
      bool ok = false;
      modem->options.ringMs = p.value("ring-ms").toInt(&ok);
      if (!ok || modem->options.ringMs < 0) {
        return UsageError("--ring-ms: '" + p.value("ring-ms") + "' is not a number of milliseconds");
      }
    }
  }

  if (p.isSet("trace")) {
    unit.onCommand = [](const QByteArray &payload) {
      std::fprintf(stderr, "> %s\n", payload.toHex(' ').constData());
      std::fflush(stderr);
    };
    if (modem)
      modem->onCommandLine = [](const QByteArray &line) {
        std::fprintf(stderr, "modem> %s\n", line.constData());
        std::fflush(stderr);
      };
  }

  // The master side stays in this process. Failing to create, grant or unlock it exits with 1.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::fprintf(stderr, "kt750-sim: no pseudo-terminal: %s\n", std::strerror(errno));
    return 1;
  }
  const char *slaveName = ptsname(master);
  if (!slaveName) {
    std::fprintf(stderr, "kt750-sim: %s\n", std::strerror(errno));
    return 1;
  }
  const QByteArray slavePath(slaveName);
  // Holding the far end open keeps the terminal alive between the tool's
  // opens and closes; raw mode so that no byte is changed or echoed.
  const int slave = open(slavePath.constData(), O_RDWR | O_NOCTTY);
  // If the far end cannot be opened, the program still runs on the master, only without raw mode
  // and without the open far end that keeps the terminal alive.
  if (slave >= 0) {
    termios t{};
    if (tcgetattr(slave, &t) == 0) {
      cfmakeraw(&t);
      cfsetispeed(&t, B19200);
      cfsetospeed(&t, B19200);
      tcsetattr(slave, TCSANOW, &t);
    }
  }
  // A non-blocking master lets `read` and `write` return at once. All waiting happens in `poll`.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

  QString link = p.value("link");
  if (!link.isEmpty()) {
    // Any existing file at PATH is removed first so the link can be made. On failure `link` is
    // cleared so that nothing is removed at exit.
    QFile::remove(link);
    if (symlink(slavePath.constData(), QFile::encodeName(link).constData()) != 0) {
      std::fprintf(stderr, "kt750-sim: cannot link %s: %s\n", qPrintable(link), std::strerror(errno));
      link.clear();
    }
  }
  // Flushed at once so that a parent reading standard output through a pipe learns the path before
  // any traffic starts.
  std::printf("%s\n", slavePath.constData());
  std::fflush(stdout);

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGHUP, OnSignal);
  QElapsedTimer clock;
  clock.start();
  ModemEvents seen;
  QByteArray unsent;
  while (!stopRequested) {
    // `NextDue` is on the same clock as `Advance` (ms since `clock` started), or negative when
    // nothing is due. For example, due 1003 at elapsed 1000 waits 3 ms, an overdue time waits 0,
    // and -1 waits the full 10 ms.
    const qint64 due = modem ? modem->NextDue() : unit.NextDue();
    int wait = 10;
    if (due >= 0) wait = int(std::max<qint64>(0, std::min<qint64>(wait, due - clock.elapsed())));
    pollfd pfd{master, POLLIN, 0};
    // Writability is asked for only while output is pending; otherwise an always-writable terminal
    // would end every `poll` at once.
    if (!unsent.isEmpty()) pfd.events |= POLLOUT;
    const int r = poll(&pfd, 1, wait);
    // EINTR, as from the stop signals, goes on to the loop test; any other `poll` error ends the
    // program normally.
    if (r < 0 && errno != EINTR) break;
    if (r > 0 && (pfd.revents & POLLIN)) {
      std::uint8_t buf[512];
      // At most 512 bytes are taken per pass; the rest stays in the terminal for the next pass.
      const ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) {
        if (modem)
          modem->Receive(buf, int(n));
        else
          unit.Receive(buf, int(n));
      }
    }
    // Time advances after the input is fed, so a reply due now is already in `TakeOutput`. With a
    // modem, the modem is fed and advanced and the unit sits behind it.
    if (modem) {
      modem->Advance(clock.elapsed());
      unsent += modem->TakeOutput();
      ReportModemEvents(*modem, unit, seen);
    } else {
      unit.Advance(clock.elapsed());
      unsent += unit.TakeOutput();
    }
    if (!unsent.isEmpty()) {
      // A partial write keeps the remainder for the next pass. A failed write, such as EAGAIN on a
      // full buffer, keeps everything.
      const ssize_t n = write(master, unsent.constData(), size_t(unsent.size()));
      if (n > 0) unsent.remove(0, int(n));
      // Nobody reading and the terminal's buffer full: what the line cannot
      // take is lost, as on a real line without a listener.
      if (unsent.size() > 65536) unsent.clear();
    }
  }
  // Runs only after a stop signal or a `poll` error; the link is removed only if it was made.
  if (!link.isEmpty()) QFile::remove(link);
  if (slave >= 0) close(slave);
  close(master);
  return 0;
}
