// kt750 clock against kt750-sim on a pseudo-terminal, as a new user runs it.
#include <gtest/gtest.h>

#include <QDate>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {
struct ClockRun {
  int code = -1;
  QString out, err;
};

ClockRun Kt750(const QStringList &args) {
  QProcess p;
  p.start(KT750_CLI_PATH, args);
  ClockRun r;
  if (!p.waitForFinished(30000)) {
    p.kill();
    p.waitForFinished();
    r.err = "timed out";
    return r;
  }
  r.code = p.exitCode();
  r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
  r.err = QString::fromLocal8Bit(p.readAllStandardError());
  return r;
}

// kt750-sim printing every command payload it receives.
class TracedSimulator {
 public:
  explicit TracedSimulator(QStringList args) {
    args << "--trace";
    process_.start(KT750_SIM_PATH, args);
    if (process_.waitForReadyRead(5000)) device_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
  }
  ~TracedSimulator() {
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
      process_.kill();
      process_.waitForFinished();
    }
  }
  QString Device() const { return device_; }
  // The payloads received so far, one "> 48 30 ..." line each.
  QStringList Commands() {
    process_.waitForReadyRead(50);
    trace_ += QString::fromLocal8Bit(process_.readAllStandardError());
    return trace_.split('\n', Qt::SkipEmptyParts);
  }

 private:
  QProcess process_;
  QString device_;
  QString trace_;
};
}  // namespace

TEST(ClockEndToEnd, SetThenReadOverAPseudoTerminal) {
  TracedSimulator sim({});
  ASSERT_FALSE(sim.Device().isEmpty());
  ClockRun r = Kt750({"clock", "--port", sim.Device(), "--set", "07-12-2026 10:00:30"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(sim.Commands(), QStringList{"> 48 30 00 10 87 12"});

  // An impossible date is refused before anything is sent.
  r = Kt750({"clock", "--port", sim.Device(), "--set", "31-02-2026 10:00:00"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "Invalid date or time.\n");
  r = Kt750({"clock", "--port", sim.Device(), "--set", "07-12-2026 24:00:00"});
  EXPECT_EQ(r.code, 2);

  r = Kt750({"clock", "--port", sim.Device()});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  // The controller kept 2026 modulo 4; the PC's year completes it. Its clock
  // runs on from 10:00:30.
  const int year = (QDate::currentDate().year() & ~3) | 2;
  EXPECT_TRUE(r.out.startsWith(QString::asprintf("07-12-%04i 10:00:3", year))) << r.out.toStdString();
  EXPECT_EQ(r.out.size(), 20);
  EXPECT_EQ(sim.Commands(), (QStringList{"> 48 30 00 10 87 12", "> 47"}));

  // --set now sends the PC's clock; the built-in controller answers too.
  EXPECT_EQ(Kt750({"clock", "--port", sim.Device(), "--set", "now"}).code, 0);
  EXPECT_TRUE(sim.Commands().last().startsWith("> 48 ")) << sim.Commands().join('|').toStdString();
  r = Kt750({"clock", "--port", "sim"});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains(QRegularExpression("^\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d\\n$"))) << r.out.toStdString();
}

TEST(ClockEndToEnd, SilentControllerAndBadUsage) {
  TracedSimulator silent({"--silent"});
  ASSERT_FALSE(silent.Device().isEmpty());
  for (const QStringList &extra : {QStringList{}, QStringList{"--set", "now"}}) {
    const ClockRun r = Kt750(QStringList{"clock", "--port", silent.Device()} + extra);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "No response from KT750 controller.\n");
    EXPECT_TRUE(r.out.isEmpty());
  }
  EXPECT_EQ(Kt750({"clock"}).code, 2);
  EXPECT_EQ(Kt750({"clock", "--port", "sim", "extra"}).code, 2);
  EXPECT_EQ(Kt750({"clock", "--port", "sim", "--set"}).code, 2);
  const ClockRun help = Kt750({"clock", "--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_TRUE(help.out.startsWith("Usage: kt750 clock --port DEVICE")) << help.out.toStdString();
}
