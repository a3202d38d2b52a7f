#pragma once
// The value axis of a chart: from 0 to the first tick at or above the
// largest value, with ticks 1, 2 or 5 times a power of ten apart, and labels
// with as many decimals as the interval needs.
#include <QString>

struct ChartScale {
  double top = 1;      // the axis runs from 0 to top
  double interval = 1;  // between two ticks
  int intervals = 1;    // top / interval: one tick more than this
  int decimals = 0;     // of every label
  // "%.Nf" with N = decimals.
  QString LabelFormat() const;
};

// The scale of values from 0 to `max` with about `targetIntervals` intervals
// (never more than twice that). wholeNumbers: the values are counts, the
// interval is at least 1. Nothing above 0 (or no number at all): 0 to 1 in
// one interval, labelled 0 and 1.
ChartScale NiceChartScale(double max, bool wholeNumbers, int targetIntervals = 5);
