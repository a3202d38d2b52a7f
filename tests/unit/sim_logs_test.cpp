// The built-in controller's logs look like a laundry's.
#include <gtest/gtest.h>

#include <QSet>

#include "editing/MachineRecord.h"
#include "check/ImageCheck.h"
#include "editing/ProgramCheck.h"
#include "logs/DataLogSums.h"
#include "logs/ErrorLog.h"
#include "logs/PeriodYears.h"
#include "sim/lib/MainUnit.h"

TEST(SimulatedLogs, TwoYearsOfDataAndAPlausibleErrorLog) {
  for (const QDate today : {QDate(2026, 2, 10), QDate(2025, 12, 31), QDate(2027, 5, 5)}) {
    ControllerImage m;
    MainUnit::FillDefaultMemory(m, today);
    for (const ImageRuleResult &rule : ImageRules(m)) EXPECT_TRUE(rule.passed) << rule.message.toStdString();
    FixPeriodYears(m, today.year());
    const DataLogPeriods p = ScanDataLogPeriods(m);
    ASSERT_EQ(p.items.size(), 24) << today.toString().toStdString();
    EXPECT_EQ(p.items.last(), QString::asprintf("%s - %d", MonthName(today.month()), today.year()));
    EXPECT_EQ(p.newest, SlotOfPosition(p.oldest, 23)) << "months in consecutive slots";

    // Machines 1..6 worked, 7 and 8 did not; washer types name their
    // triggers differently.
    for (int n = 1; n <= 8; ++n) {
      const DataLogSums s = SumDataLog(m, p.oldest, p.newest, n);
      if (n <= 6) {
        EXPECT_GT(s.TotalWashes(), 1000) << n;
        EXPECT_GT(s.volume[4][2], 0) << n;
      } else {
        EXPECT_EQ(s.TotalWashes(), 0) << n;
      }
    }
    MachineRecord one(m, 1), three(m, 3);
    EXPECT_NE(one.InputName(2), three.InputName(2));
    EXPECT_EQ(one.TriggerInput(2), 2);

    const QStringList log = ErrorLogListing(m);
    EXPECT_GT(log.size(), 20);
    for (const QString &line : log) EXPECT_FALSE(line.contains("Date format error")) << line.toStdString();
    EXPECT_EQ(CurrentErrorState(m).size(), 3);
  }
}

// The six working washers run real programs: several steps per program on
// triggers the washer has, pumps by their names, Low <= Mid <= High, and the
// whole image passes the integrity check and every program rule.
TEST(SimulatedMachines, WorkingWashersHaveProgramsThatPassEveryCheck) {
  ControllerImage m;
  MainUnit::FillDefaultMemory(m, QDate(2026, 12, 7));
  for (const ImageRuleResult &rule : ImageRules(m)) EXPECT_TRUE(rule.passed) << rule.message.toStdString();
  QStringList warnings;
  EXPECT_TRUE(CheckAllMachines(m, 0, 0, [&](const QString &w) {
    warnings << w;
    return false;  // go on: collect them all
  }));
  EXPECT_EQ(warnings.join("\n").toStdString(), "");

  for (int n = 1; n <= 8; ++n) {
    SCOPED_TRACE(n);
    MachineRecord r(m, n);
    QSet<int> pumps;
    for (int p = 1; p <= 4; ++p) {
      int steps = 0;
      for (int s = 1; s <= 8; ++s) {
        const ProgramStep step = r.Step(p, s);
        if (step.low == 0) continue;
        ++steps;
        pumps << step.pump;
        bool wired = false;  // the step's input is one of the washer's trigger rows
        for (int k = 1; k <= 5; ++k) wired = wired || r.TriggerInputShown(k) == step.input;
        EXPECT_TRUE(wired && step.input >= 1) << "program " << p << " step " << s;
        EXPECT_LE(step.low, step.mid);
        EXPECT_LE(step.mid, step.high);
        EXPECT_LE(step.high, 250);
        EXPECT_LE(step.delay * DelayUnitSeconds(m), r.InputHold(step.input));
      }
      if (n <= 6) {
        EXPECT_GE(steps, 2) << "program " << p;
      } else {
        EXPECT_EQ(steps, 0) << "an idle washer";
      }
    }
    if (n <= 6) {
      EXPECT_EQ(pumps, (QSet<int>{1, 2, 3, 4, 5})) << "every pump doses somewhere";
    }
  }
  // White: detergent before bleach, the bleach a little later than the wash.
  MachineRecord one(m, 1);
  EXPECT_EQ(one.Step(2, 2).pump, 1);  // Hvid
  EXPECT_EQ(one.Step(2, 3).pump, 2);  // Blege
  EXPECT_GT(one.Step(2, 3).delay, 0);
}
