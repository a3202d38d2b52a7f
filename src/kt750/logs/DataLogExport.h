#pragma once
// The data log export: the counters of a range of months as a
// semicolon-separated text report (CR LF line ends, texts as their stored
// bytes, decimal numbers with a comma).
#include <QByteArray>
#include <QDate>
#include <QString>
#include <array>

#include "image/ControllerImage.h"
#include "logs/DataLogSums.h"

// The range as the view holds it: the oldest slot of the log, the From and
// To positions in the period list and the texts of those two list items
// (empty texts print as "-").
struct DataLogExportRange {
  int oldest = -1;
  int fromPosition = 0;
  int toPosition = 0;
  QByteArray fromText;
  QByteArray toText;
  // False for an empty log or a From position after the To position: the
  // export writes nothing then.
  bool Valid() const { return oldest >= 0 && fromPosition >= 0 && toPosition >= 0 && fromPosition <= toPosition; }
};

// The serial text of the report and the proposed file name: the image's
// serial number when the software version is not 0.0, else "New ".
QByteArray DataLogExportSerial(const ControllerImage &image);
// The proposed file name without directory: "<serial>_DataLog_YYYY-MM-DD.txt".
QString DataLogExportFileName(const ControllerImage &image, const QDate &today);
// The report. pumpNames: the pump names 1..5 as the view shows them, as
// 8-bit text. Each machine's trigger rows carry that machine's own trigger
// names.
QByteArray DataLogExport(const ControllerImage &image, const DataLogExportRange &range, const QDate &today,
                         const std::array<QByteArray, DataLog::kPumps> &pumpNames);
// The pump names stored in the image, as 8-bit text.
std::array<QByteArray, DataLog::kPumps> StoredPumpNames(const ControllerImage &image);
