// The built-in controller's logs look like a laundry's.
#include <gtest/gtest.h>

#include "editing/MachineRecord.h"
#include "check/ImageCheck.h"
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
