/*
 * Plots the data log months on two chart views, or shows a label instead when there are no months.
 * Show stores the months in months_ first and switches which widgets are hidden. ShowWashes and
 * ShowPumps then each swap in a new chart and build their series and axes from months_. Categories
 * also reads months_, so months_ must be set before either plot runs. Both charts put month i at x
 * = i on a shared kind of category axis. Each value axis starts at 0 and takes its top and tick
 * count from NiceChartScale.
 */
#include "tool/logs/DataLogChart.h"

#include <QCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QStackedBarSeries>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

#include "editing/MachineRecord.h"
#include "logs/ChartScale.h"

namespace {
// Program and pump colours that stay apart on a screen and on paper.
const QColor kProgramColours[Machine::kProgramCount] = {QColor(0xE0, 0x7A, 0x1F), QColor(0x5B, 0x8F, 0xC9), QColor(0x5E, 0xA6, 0x4B),
                                   QColor(0x8E, 0x5B, 0xA8)};
// Indexed by pump number minus one, in the same order as the litres of each month.
const QColor kPumpColours[DataLog::kPumps] = {QColor(0x1F, 0x6F, 0xB4), QColor(0xC2, 0x3B, 0x22), QColor(0x2E, 0x9E, 0x8F),
                                QColor(0xE0, 0x9B, 0x1F), QColor(0x7A, 0x4E, 0x9C)};

// Animation is off, so a replot draws at once instead of sliding from the old values.
QChart *NewChart() {
  auto *chart = new QChart;
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->legend()->setAlignment(Qt::AlignBottom);
  chart->setMargins(QMargins(4, 4, 4, 4));
  return chart;
}

QChartView *NewView(const QString &name, QWidget *parent) {
  auto *view = new QChartView(NewChart(), parent);
  view->setObjectName(name);
  view->setRenderHint(QPainter::Antialiasing);
  view->setMinimumSize(460, 280);
  return view;
}

// Every plot starts on a fresh chart, so nothing of the last one stays.
QChart *FreshChart(QChartView *view) {
  // QChartView::setChart gives up ownership of the previous chart without deleting it. The old
  // chart is therefore deleted here, and only after the view already holds the new one.
  QChart *old = view->chart();
  view->setChart(NewChart());
  delete old;
  return view->chart();
}

// The month axis: month i sits at x = i. Long ranges label every second,
// third, ... month, so the labels stay upright and whole.
QCategoryAxis *MonthAxis(const QStringList &labels) {
  auto *axis = new QCategoryAxis;
  axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  // Half a slot of room at each end keeps the first and last bar, centred on 0 and n-1, fully
  // inside the plot.
  axis->setRange(-0.5, labels.size() - 0.5);
  // Rounds up labels/7. With 12 months every = 18/7 = 2, so months 0, 2, 4, 6, 8 and 10 are
  // labelled; with 7 or fewer every = 1. Show never plots an empty list, so every is at least 1
  // and the modulo below cannot divide by zero.
  const int every = (int(labels.size()) + 6) / 7;  // at most seven labels
  for (int i = 0; i < labels.size(); ++i)
    if (i % every == 0) axis->append(labels[i], i);
  axis->setGridLineVisible(false);
  QFont f = axis->labelsFont();
  f.setPointSizeF(f.pointSizeF() * 0.9);
  axis->setLabelsFont(f);
  return axis;
}

// A value axis from 0 with ticks 1, 2 or 5 x 10^n apart; washes are counts.
QValueAxis *ValueAxis(const QString &title, double max, bool wholeNumbers) {
  // The tick count is intervals + 1 because the ticks bound the intervals: four intervals need
  // five ticks.
  const ChartScale scale = NiceChartScale(max, wholeNumbers);
  auto *axis = new QValueAxis;
  axis->setRange(0, scale.top);
  axis->setTickCount(scale.intervals + 1);
  axis->setMinorTickCount(0);
  axis->setLabelFormat(scale.LabelFormat());
  axis->setTitleText(title);
  return axis;
}

}  // namespace

TDataLogChart::TDataLogChart(QWidget *parent) : QWidget(parent) {
  setObjectName("DataLogChart");
  WashChartView = NewView("WashChartView", this);
  PumpChartView = NewView("PumpChartView", this);
  NoChartData = new QLabel("The data log is empty.", this);
  NoChartData->setObjectName("NoChartData");
  NoChartData->setAlignment(Qt::AlignCenter);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(WashChartView, 1);
  layout->addWidget(PumpChartView, 1);
  layout->addWidget(NoChartData, 1);
  // Starts in the empty state with both chart views hidden until the first Show with months.
  Show({}, {}, QString());
}

QStringList TDataLogChart::Categories() const {
  QStringList labels;
  for (const DataLogMonth &m : months_) labels << m.label;
  return labels;
}

// Tests isHidden rather than isVisible, so the answer holds even while the widget itself is not on
// screen.
bool TDataLogChart::EmptyStateShown() const { return !NoChartData->isHidden(); }

void TDataLogChart::Show(const QList<DataLogMonth> &months, const QStringList &pumpNames, const QString &subject) {
  months_ = months;
  const bool empty = months_.isEmpty();
  NoChartData->setHidden(!empty);
  WashChartView->setHidden(empty);
  PumpChartView->setHidden(empty);
  // Returns early, so the charts keep their last contents while hidden. The next non-empty Show
  // replaces them.
  if (empty) return;
  ShowWashes(subject);
  ShowPumps(pumpNames, subject);
}

void TDataLogChart::ShowWashes(const QString &subject) {
  QChart *chart = FreshChart(WashChartView);
  chart->setTitle(QString("Washes per month: %1").arg(subject));
  auto *series = new QStackedBarSeries;
  double max = 0;
  // Builds one bar set per program, each holding that program's count for every month in order.
  // The stack at x = i is therefore month i split by program.
  for (int k = 0; k < Machine::kProgramCount; ++k) {
    auto *set = new QBarSet(Machine::kProgramNames[k]);
    set->setColor(kProgramColours[k]);
    set->setBorderColor(kProgramColours[k].darker(120));
    for (const DataLogMonth &m : months_) *set << m.washes[k];
    series->append(set);
  }
  // The axis must reach the tallest stack, not the largest single program. A month with washes 3,
  // 4, 0 and 1 needs room for 8.
  for (const DataLogMonth &m : months_) max = std::max(max, double(m.TotalWashes()));
  series->setBarWidth(0.75);
  chart->addSeries(series);
  QCategoryAxis *x = MonthAxis(Categories());
  QValueAxis *y = ValueAxis("Washes", max, true);
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  series->attachAxis(x);
  series->attachAxis(y);
}

void TDataLogChart::ShowPumps(const QStringList &pumpNames, const QString &subject) {
  QChart *chart = FreshChart(PumpChartView);
  chart->setTitle(QString("Litres per pump per month: %1").arg(subject));
  QCategoryAxis *x = MonthAxis(Categories());
  double max = 0;
  for (const DataLogMonth &m : months_)
    for (double l : m.litres) max = std::max(max, l);
  // Lines do not stack, so here the largest single litre value of any pump in any month sets the
  // top.
  QValueAxis *y = ValueAxis("Litres", max, false);
  // attachAxis needs the axis and the series already in the chart. That is why the axes are added
  // first and each line is added before it is attached.
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  for (int p = 0; p < DataLog::kPumps; ++p) {
    auto *line = new QLineSeries;
    const QString name = pumpNames.value(p);
    // value() returns an empty string past the end of the list. A missing or empty name becomes
    // "Pump 1" for p = 0.
    line->setName(name.isEmpty() ? QString("Pump %1").arg(p + 1) : name);
    QPen pen(kPumpColours[p]);
    pen.setWidthF(2.0);
    line->setPen(pen);
    // Point markers are drawn only up to 24 months; beyond that they would crowd the line.
    line->setPointsVisible(months_.size() <= 24);
    for (int i = 0; i < months_.size(); ++i) line->append(i, months_[i].litres[p]);
    chart->addSeries(line);
    line->attachAxis(x);
    line->attachAxis(y);
  }
}
