#include "logs/ChartScale.h"

#include <algorithm>
#include <cmath>

QString ChartScale::LabelFormat() const { return QString("%.%1f").arg(decimals); }

ChartScale NiceChartScale(double max, bool wholeNumbers, int targetIntervals) {
  ChartScale s;
  if (!(max > 0) || !std::isfinite(max)) return s;
  const int target = std::max(1, targetIntervals);
  // The smallest of 1, 2, 5 x 10^n that covers max in `target` intervals.
  const double raw = max / target;
  int exponent = int(std::floor(std::log10(raw)));
  double magnitude = std::pow(10.0, exponent);
  double step = 0;
  for (const double m : {1.0, 2.0, 5.0, 10.0}) {
    step = m * magnitude;
    // A little slack against the rounding of raw / magnitude.
    if (raw <= step * (1 + 1e-9)) break;
  }
  if (step >= 10 * magnitude * (1 - 1e-9)) {
    ++exponent;
    magnitude *= 10;
    step = magnitude;
  }
  if (wholeNumbers && step < 1) {
    step = 1;
    exponent = 0;
  }
  s.interval = step;
  s.intervals = std::max(1, int(std::ceil(max / step * (1 - 1e-9))));
  s.top = s.intervals * step;
  s.decimals = exponent < 0 ? -exponent : 0;
  return s;
}
