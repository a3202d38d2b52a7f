// The value axis scale of the data log charts.
#include <gtest/gtest.h>

#include <cmath>
#include <QStringList>
#include <limits>

#include "logs/ChartScale.h"

TEST(ChartScale, NiceIntervalsAndTheDecimalsTheyNeed) {
  struct Case {
    double max;
    bool whole;
    double top, interval;
    int intervals, decimals;
  } cases[] = {
      {1.5, false, 1.5, 0.5, 3, 1},       // not 0, 1, 1, 2
      {0.234, false, 0.25, 0.05, 5, 2},   // not rounded up to 0.5
      {0.001, false, 0.001, 0.0002, 5, 4},
      {12.7, false, 15, 5, 3, 0},
      {100, false, 100, 20, 5, 0},
      {101, false, 150, 50, 3, 0},
      {3456, false, 4000, 1000, 4, 0},
      {7, true, 8, 2, 4, 0},
      {3, true, 3, 1, 3, 0},              // counts: no 0.5 ticks
      {1, true, 1, 1, 1, 0},
      {2570, true, 3000, 1000, 3, 0},
      {2570, false, 3000, 1000, 3, 0},
      {430, true, 500, 100, 5, 0},
      {0, false, 1, 1, 1, 0},             // all zero: 0 to 1, a single 0 label
      {0, true, 1, 1, 1, 0},
      {-4, false, 1, 1, 1, 0},
      {std::numeric_limits<double>::quiet_NaN(), false, 1, 1, 1, 0},
      {std::numeric_limits<double>::infinity(), false, 1, 1, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.max << (c.whole ? " whole" : ""));
    const ChartScale s = NiceChartScale(c.max, c.whole);
    EXPECT_DOUBLE_EQ(s.top, c.top);
    EXPECT_DOUBLE_EQ(s.interval, c.interval);
    EXPECT_EQ(s.intervals, c.intervals);
    EXPECT_EQ(s.decimals, c.decimals);
  }
}

// Over many maxima: the axis covers the values, the interval is 1, 2 or 5
// times a power of ten, the tick count stays readable and no two labels of
// the axis read the same.
TEST(ChartScale, EveryScaleCoversItsValuesWithDistinctLabels) {
  for (double max = 0.0007; max < 2e6; max *= 1.37) {
    for (const bool whole : {false, true}) {
      SCOPED_TRACE(testing::Message() << max << (whole ? " whole" : ""));
      const ChartScale s = NiceChartScale(max, whole);
      EXPECT_GE(s.top, max);
      EXPECT_LT(s.top - s.interval, max);
      EXPECT_LE(s.intervals, 10);
      const double mantissa = s.interval / std::pow(10.0, std::floor(std::log10(s.interval) + 1e-9));
      EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-6 || std::fabs(mantissa - 2) < 1e-6 || std::fabs(mantissa - 5) < 1e-6)
          << s.interval;
      if (whole) {
        EXPECT_GE(s.interval, 1);
      }
      QStringList labels;
      for (int i = 0; i <= s.intervals; ++i) labels << QString::asprintf(qPrintable(s.LabelFormat()), i * s.interval);
      EXPECT_EQ(labels.removeDuplicates(), 0) << labels.join(' ').toStdString();
    }
  }
}
