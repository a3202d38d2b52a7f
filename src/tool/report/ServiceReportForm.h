#pragma once
// The small dialog before a service report is printed or exported: the
// months of the consumption part (default: the last twelve of the data log)
// and the paper.
#include <QDialog>
#include <QPageSize>

#include "logs/DataLogSums.h"
#include "report/ServiceReport.h"

class QComboBox;
class QLabel;
class QPushButton;

class TServiceReportForm : public QDialog {
  Q_OBJECT
 public:
  explicit TServiceReportForm(QWidget *parent = nullptr);

  // Fills the month lists from the log and selects the default range.
  void Prepare(const DataLogPeriods &periods);
  // The choice; an empty range when the log is empty.
  ReportRange Range() const;
  QPageSize::PageSizeId Paper() const;

  QComboBox *FromBox;
  QComboBox *ToBox;
  QComboBox *PaperBox;
  QLabel *RangeNote;
  QPushButton *OKBtn;
  QPushButton *CancelBtn;

 private:
  void RangeChanged();
  bool empty_ = true;
};
