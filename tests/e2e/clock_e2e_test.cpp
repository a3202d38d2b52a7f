// kt750 clock against kt750-sim on a pseudo-terminal, as a new user runs it.
#include <gtest/gtest.h>

#include "E2eProcesses.h"

#include <QDate>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {
using namespace e2e;
}  // namespace

TEST(ClockEndToEnd, SetThenReadOverAPseudoTerminal) {
  TracedSimulator sim({});
  ASSERT_FALSE(sim.Device().isEmpty());
  Kt750Run r = Kt750({"clock", "--port", sim.Device(), "--set", "07-12-2026 10:00:30"});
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
    const Kt750Run r = Kt750(QStringList{"clock", "--port", silent.Device()} + extra);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "No response from KT750 controller.\n");
    EXPECT_TRUE(r.out.isEmpty());
  }
  EXPECT_EQ(Kt750({"clock"}).code, 2);
  EXPECT_EQ(Kt750({"clock", "--port", "sim", "extra"}).code, 2);
  EXPECT_EQ(Kt750({"clock", "--port", "sim", "--set"}).code, 2);
  const Kt750Run help = Kt750({"clock", "--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_TRUE(help.out.startsWith("Usage: kt750 clock --port DEVICE")) << help.out.toStdString();
}
