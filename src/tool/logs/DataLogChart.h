#pragma once
// The chart pane of the data log view: washes per month (stacked by program)
// and litres per pump per month, for the machines and months the view has
// selected, with the months on the axis.
#include <QList>
#include <QStringList>
#include <QWidget>

#include "logs/DataLogSums.h"

class QChart;
class QChartView;
class QLabel;

class TDataLogChart : public QWidget {
  Q_OBJECT
 public:
  explicit TDataLogChart(QWidget *parent = nullptr);

  // Plots the months; `subject` names what they belong to ("All machines",
  // "Machine 3"). No months: the empty state.
  void Show(const QList<DataLogMonth> &months, const QStringList &pumpNames, const QString &subject);

  const QList<DataLogMonth> &Months() const { return months_; }
  QStringList Categories() const;
  bool EmptyStateShown() const;
  QChartView *WashChartView;
  QChartView *PumpChartView;
  QLabel *NoChartData;

 private:
  void ShowWashes(const QString &subject);
  void ShowPumps(const QStringList &pumpNames, const QString &subject);

  QList<DataLogMonth> months_;
};
