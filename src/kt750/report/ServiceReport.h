#pragma once
// The service report's content: what a technician leaves the laundry after a
// visit (the plant's settings, its consumption per month, its errors and the
// consistency check), as headings, tables, texts and chart data. It is built
// here from the image, by the same functions as the editors, the log views
// and the exports, so every program that prints it prints the same numbers;
// laying it out on pages is left to the report library.
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "image/ControllerImage.h"
#include "logs/DataLogSums.h"

struct ReportTable {
  QString caption;  // above the table, kept with it; may be empty
  QStringList header;
  QList<QStringList> rows;
  QList<bool> numeric;  // per column: right-aligned
  bool totalRow = false;  // the last row sums the others
  bool besideNext = false;  // may stand beside the next table where both fit
};

// The data of one chart: a value per series and category.
struct ReportChart {
  enum class Kind { StackedBars, Lines };
  Kind kind = Kind::StackedBars;
  QString title;
  QString valueTitle;  // the value axis
  bool wholeNumbers = false;  // the values are counts: the axis steps by 1 at least
  QStringList categories;  // months, oldest first
  QStringList series;
  QList<QList<double>> values;  // values[series][category]
};

struct ReportBlock {
  enum class Kind { Section, Heading, Text, Table, Chart };
  Kind kind = Kind::Text;
  QString text;  // Section, Heading and Text
  ReportTable table;
  ReportChart chart;
};

struct ServiceReport {
  QString title;    // "KT750 service report"
  QString serial;   // in every page header
  QString date;     // the report's date, yyyy-MM-dd, in every page footer
  QList<QPair<QString, QString>> identity;  // the title block: caption, value
  QList<ReportBlock> blocks;
};

// The months of the consumption part: list positions of the data log's
// months (ScanDataLogPeriods), from and to inclusive; none for an empty log.
struct ReportRange {
  int from = -1;
  int to = -1;
  bool Empty() const { return from < 0 || to < from; }
};
// The last twelve months of the log (all of a shorter log).
ReportRange DefaultReportRange(const DataLogPeriods &periods);

struct ServiceReportOptions {
  QDate date;          // the date of the report
  QString user;        // the technician; empty: not shown
  QString connection;  // where the image came from; empty: not shown
  ReportRange range;   // an empty range: no months (the log is empty)
};

ServiceReport BuildServiceReport(const ControllerImage &image, const ServiceReportOptions &options);

// "KT750 service report"
extern const char *const kServiceReportTitle;
// The proposed file name without directory: "<serial>_Report_YYYY-MM-DD.pdf".
QString ServiceReportFileName(const ControllerImage &image, const QDate &date);
