#include "printing/ReportChart.h"

#include "logs/ChartScale.h"

#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QGraphicsScene>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {
// Fill colours that differ in lightness, so the stacked programs stay apart
// on a black-and-white print, each bar outlined in black.
const QColor kBarColours[4] = {QColor(0x3C, 0x3C, 0x3C), QColor(0xE6, 0xE6, 0xE6), QColor(0x9D, 0xC3, 0xE6),
                               QColor(0x4F, 0x81, 0xBD)};
// Lines told apart by their dashes as much as by their colours.
const QColor kLineColours[5] = {QColor(0x1F, 0x4E, 0x79), QColor(0xC0, 0x39, 0x2B), QColor(0x1E, 0x84, 0x49),
                                QColor(0x00, 0x00, 0x00), QColor(0x7D, 0x3C, 0x98)};
const Qt::PenStyle kLineStyles[5] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine, Qt::DashDotDotLine};

// Fonts in scene units (1 unit = 1 point on the page): pixel sizes, so the
// page's resolution does not scale them a second time.
QFont ChartFont(int size, bool bold = false) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(size);
  f.setBold(bold);
  return f;
}

QCategoryAxis *MonthAxis(const QStringList &labels) {
  auto *axis = new QCategoryAxis;
  axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  axis->setRange(-0.5, labels.size() - 0.5);
  const int every = (int(labels.size()) + 11) / 12;  // at most twelve labels
  for (int i = 0; i < labels.size(); ++i)
    if (i % every == 0) axis->append(labels[i], i);
  axis->setGridLineVisible(false);
  axis->setLabelsFont(ChartFont(7));
  axis->setLinePen(QPen(Qt::black, 0.6));
  axis->setLabelsColor(Qt::black);
  return axis;
}

QValueAxis *ValueAxis(const ReportChart &c, double max) {
  // The data log view's scale: ticks 1, 2 or 5 x 10^n apart, labels with
  // the decimals the interval needs.
  const ChartScale scale = NiceChartScale(max, c.wholeNumbers);
  auto *axis = new QValueAxis;
  axis->setRange(0, scale.top);
  axis->setTickCount(scale.intervals + 1);
  axis->setMinorTickCount(0);
  axis->setLabelFormat(scale.LabelFormat());
  axis->setTitleText(c.valueTitle);
  axis->setTitleFont(ChartFont(8));
  axis->setLabelsFont(ChartFont(7));
  axis->setLabelsColor(Qt::black);
  axis->setLinePen(QPen(Qt::black, 0.6));
  axis->setGridLinePen(QPen(QColor(0xBB, 0xBB, 0xBB), 0.4));
  return axis;
}

QChart *BuildChart(const ReportChart &c) {
  auto *chart = new QChart;
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->setBackgroundVisible(false);
  chart->setDropShadowEnabled(false);
  chart->setMargins(QMargins(2, 2, 2, 2));
  chart->setTitle(c.title);
  chart->setTitleFont(ChartFont(9, true));
  chart->setTitleBrush(Qt::black);
  chart->legend()->setAlignment(Qt::AlignBottom);
  chart->legend()->setFont(ChartFont(7));
  chart->legend()->setLabelColor(Qt::black);

  double max = 0;
  QCategoryAxis *x = MonthAxis(c.categories);
  if (c.kind == ReportChart::Kind::StackedBars) {
    auto *series = new QStackedBarSeries;
    for (int s = 0; s < c.series.size(); ++s) {
      auto *set = new QBarSet(c.series[s]);
      set->setColor(kBarColours[s % 4]);
      set->setBorderColor(Qt::black);
      QPen pen(Qt::black, 0.4);
      set->setPen(pen);
      for (double v : c.values.value(s)) *set << v;
      series->append(set);
    }
    for (int i = 0; i < c.categories.size(); ++i) {
      double sum = 0;
      for (const QList<double> &v : c.values) sum += v.value(i);
      max = std::max(max, sum);
    }
    series->setBarWidth(0.7);
    chart->addSeries(series);
    QValueAxis *y = ValueAxis(c, max);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
  } else {
    // The legend shows each line's dashes, which tell the pumps apart in
    // black and white.
    chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    for (const QList<double> &v : c.values)
      for (double d : v) max = std::max(max, d);
    QValueAxis *y = ValueAxis(c, max);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (int s = 0; s < c.series.size(); ++s) {
      auto *line = new QLineSeries;
      line->setName(c.series[s]);
      QPen pen(kLineColours[s % 5], 1.4, kLineStyles[s % 5]);
      line->setPen(pen);
      line->setPointsVisible(c.categories.size() <= 24);
      const QList<double> values = c.values.value(s);
      for (int i = 0; i < values.size(); ++i) line->append(i, values[i]);
      chart->addSeries(line);
      line->attachAxis(x);
      line->attachAxis(y);
    }
  }
  return chart;
}
}  // namespace

void PaintReportChart(QPainter &painter, const ReportChart &chart, const QRectF &target, const QSizeF &points) {
  QGraphicsScene scene;
  QChart *c = BuildChart(chart);  // owned by the scene
  scene.addItem(c);
  const QRectF source(QPointF(0, 0), points);
  c->setGeometry(source);
  scene.setSceneRect(source);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  scene.render(&painter, target, source, Qt::KeepAspectRatio);
  painter.restore();
}
