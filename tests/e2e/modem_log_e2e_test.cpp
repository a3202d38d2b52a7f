// kt750 log and kt750 read --modem against kt750-sim (with its modem) on a
// pseudo-terminal.
#include <gtest/gtest.h>

#include "E2eProcesses.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>

#include "image/ControllerImage.h"
#include "image/ImageFile.h"

namespace {
using namespace e2e;
// Returns an empty string when the file cannot be opened, which also serves the polling loops
// before the file exists.
QString Contents(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(TrafficLogEndToEnd, LogSendsTheSelectionAndWritesStampedLines) {
  QTemporaryDir dir;
  TracedSimulator sim({});
  ASSERT_FALSE(sim.Device().isEmpty());
  // --select "3,gsm" asks for machine 3 and GSM traffic only, so M3 and GSM lines must appear and
  // M1 lines must not.
  Kt750Run r = Kt750({"log", "--port", sim.Device(), "--select", "3,gsm", "--seconds", "3", "-o", "x.txt"}, dir.path());
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  // SkipEmptyParts drops the empty piece after the final newline, so first() and last() are real
  // log lines.
  const QStringList lines = Contents(dir.filePath("x.txt")).split('\n', Qt::SkipEmptyParts);
  ASSERT_GE(lines.size(), 4) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines.first().endsWith(" > Log file opened.")) << lines.first().toStdString();
  EXPECT_TRUE(lines.last().endsWith(" > Log file closed.")) << lines.last().toStdString();
  EXPECT_TRUE(lines.filter(QRegularExpression(" > M3: .+")).size() >= 2) << lines.join('\n').toStdString();
  EXPECT_FALSE(lines.filter(" > GSM: SYN").isEmpty());
  EXPECT_TRUE(lines.filter(" > M1: ").isEmpty());
  // Stop ends the simulator and returns its trace of the frames it received.
  const QString trace = sim.Stop();
  // The trace must show this frame at least twice within the three-second run.
  EXPECT_GE(trace.count("> 45 00 02 04\n"), 2) << trace.toStdString();

  // The filter, on standard output, appended after nothing else.
  TracedSimulator again({});
  // Without -o the log goes to standard output; --syn-filter leaves out SYN lines and the count of
  // skipped lines goes to standard error.
  r = Kt750({"log", "--port", again.Device(), "--select", "gsm", "--seconds", "2", "--syn-filter"}, dir.path());
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains(" > GSM: signal")) << r.out.toStdString();
  EXPECT_FALSE(r.out.contains("SYN")) << r.out.toStdString();
  EXPECT_TRUE(r.err.contains("skipped")) << r.err.toStdString();

  // An unknown selection and an output path in a missing directory are both refused as usage
  // errors, exit 2.
  EXPECT_EQ(Kt750({"log", "--port", "sim", "--select", "9"}, dir.path()).code, 2);
  EXPECT_EQ(Kt750({"log", "--port", "sim", "-o", dir.filePath("no/such/dir/x.txt")}, dir.path()).code, 2);
}

TEST(ModemEndToEnd, ReadThroughTheModemAndHangUpInOrder) {
  QTemporaryDir dir;
  // --ring-ms delays the simulated modem's answer to the dial by 300 ms.
  TracedSimulator sim({"--modem", "--ring-ms", "300"});
  ASSERT_FALSE(sim.Device().isEmpty());
  const Kt750Run r = Kt750({"read", "--port", sim.Device(), "--modem", "12345678", "-o", "remote.kt7"}, dir.path());
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("Modem connect - Calling: 12345678")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("Completed with success.")) << r.err.toStdString();
  ControllerImage image;
  ASSERT_EQ(ReadImageFile(dir.filePath("remote.kt7"), image, nullptr), ImageReadStatus::Ok);
  EXPECT_EQ(image.Byte(Region::kSoftwareMajor), 3);

  // indexOf gives -1 for text not found; since dial must be at least 0 and each later index must
  // exceed the one before it, every step is both present and in order: dial, hang-up frame,
  // escape, ATH.
  const QString trace = sim.Stop();
  const int dial = int(trace.indexOf("modem> ATDT12345678"));
  const int hangUpFrame = int(trace.indexOf("\n> 81\n"));
  const int escape = int(trace.indexOf("modem escaped to command mode (+++)"));
  const int ath = int(trace.indexOf("modem> ATH"));
  const int hungUp = int(trace.indexOf("modem hung up (ATH)"));
  EXPECT_GE(dial, 0) << trace.toStdString();
  EXPECT_GT(hangUpFrame, dial) << trace.toStdString();
  EXPECT_GT(escape, hangUpFrame) << trace.toStdString();
  EXPECT_GT(ath, escape) << trace.toStdString();
  EXPECT_GT(hungUp, 0) << trace.toStdString();
  // An exact count: one repeated block request would make it 289 and fail the test.
  EXPECT_EQ(trace.count("> 03 80 "), 288);  // every block once, no retry
}

TEST(ModemEndToEnd, ClockAndStatusThroughTheModem) {
  QTemporaryDir dir;
  TracedSimulator sim({"--modem", "--ring-ms", "300"});
  ASSERT_FALSE(sim.Device().isEmpty());
  // The clock printed through the modem must have the same one-line date and time form as over a
  // direct line.
  const Kt750Run clock = Kt750({"clock", "--port", sim.Device(), "--modem", "12345678"}, dir.path());
  ASSERT_EQ(clock.code, 0) << clock.err.toStdString();
  EXPECT_TRUE(QRegularExpression("^\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d\n$").match(clock.out).hasMatch())
      << clock.out.toStdString();
  const Kt750Run status = Kt750({"status", "--port", sim.Device(), "--modem", "12345678"}, dir.path());
  ASSERT_EQ(status.code, 0) << status.err.toStdString();
  EXPECT_TRUE(status.out.contains("Pump 1 State: ")) << status.out.toStdString();
  // Each command dialled, asked, and hung up in order.
  const QString trace = sim.Stop();
  // Each of the two commands dials once and hangs up once, so both counts are two.
  EXPECT_EQ(trace.count("modem> ATDT12345678"), 2) << trace.toStdString();
  EXPECT_EQ(trace.count("modem> ATH"), 2) << trace.toStdString();
  // The clock command ran before the status command, so its frame comes first in the trace.
  EXPECT_LT(trace.indexOf("\n> 47\n"), trace.indexOf("\n> 41\n")) << trace.toStdString();
}

TEST(ModemEndToEnd, SilentModemAndNoCarrier) {
  QTemporaryDir dir;
  {
    // The inner scope stops the silent simulator before the no-carrier one starts.
    TracedSimulator silent({"--modem-silent"});
    const Kt750Run r = Kt750({"read", "--port", silent.Device(), "--modem", "12345678", "-o", "x.kt7"}, dir.path());
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("No response from modem.")) << r.err.toStdString();
    // A modem that never answers must leave no output file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath("x.kt7")));
  }
  TracedSimulator nobody({"--modem-no-carrier", "--ring-ms", "200"});
  const Kt750Run r = Kt750({"read", "--port", nobody.Device(), "--modem", "12345678", "-o", "x.kt7"}, dir.path());
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains("Modem connect - No carrier: 12345678")) << r.err.toStdString();
  const QString trace = nobody.Stop();
  // The tool hangs the modem up after NO CARRIER, and never tries a transfer.
  EXPECT_GT(trace.indexOf("modem> ATH"), trace.indexOf("modem> ATDT12345678")) << trace.toStdString();
  // No block-read frame may appear once the call failed.
  EXPECT_FALSE(trace.contains("\n> 03 ")) << trace.toStdString();
}

TEST(ModemEndToEnd, CtrlCWhileLoggingClosesTheFileAndHangsUp) {
  QTemporaryDir dir;
  TracedSimulator sim({"--modem", "--ring-ms", "200"});
  ASSERT_FALSE(sim.Device().isEmpty());
  QProcess p;
  p.setWorkingDirectory(dir.path());
  // --gsm and --select misc choose what the log records; the output file is relative to the
  // working directory.
  p.start(KT750_CLI_PATH, {"log", "--port", sim.Device(), "--modem", "4711", "--gsm", "--select", "misc", "-o",
                           "remote.txt"});
  ASSERT_TRUE(p.waitForStarted());
  // Wait for the first logged line, then interrupt.
  QElapsedTimer waited;
  waited.start();
  while (!Contents(dir.filePath("remote.txt")).contains("MISC: ") && waited.elapsed() < 15000) p.waitForFinished(100);
  ASSERT_TRUE(Contents(dir.filePath("remote.txt")).contains("MISC: "));
  ::kill(pid_t(p.processId()), SIGINT);
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_TRUE(Contents(dir.filePath("remote.txt")).endsWith(" > Log file closed.\n"));
  const QString trace = sim.Stop();
  EXPECT_TRUE(trace.contains("modem> AT\n")) << trace.toStdString();  // the GSM modem's check
  EXPECT_TRUE(trace.contains("modem hung up (ATH)")) << trace.toStdString();
}
}  // namespace
