#pragma once
// The controller's error log region: the logged entries and the bits of the
// errors present now, as the error log view and `kt750 errors` list them.
#include <QList>
#include <QString>
#include <QStringList>

#include "image/ControllerImage.h"

namespace ErrorLog {
constexpr int kErrorCount = 0x08;       // offsets in the region
constexpr int kKeyboardErrorBits = 0x09;
constexpr int kRecords = 0x20;
constexpr int kRecordSize = 6;
constexpr int kMaxListed = 120;
constexpr int kHighestCode = 93;
}  // namespace ErrorLog

// "Code=%2d  <text>" for a code; codes without a text (0 and above 93) get
// "Unknown error code.".
QString ErrorCodeLine(int code);
// The text of codes 1..93; an empty text for any other code.
QString ErrorText(int code);

// One logged entry as the listing shows it: its number (1 = the oldest),
// the time ("%2i. Mon. %2i:%02i", or the "Date format error (...)" text of a
// time that cannot be) and the error code. The entries carry no year.
struct ErrorLogEntry {
  int number = 0;
  int code = 0;
  bool dateValid = false;
  QString when;
};
// The listed entries, oldest first (at most 120).
QList<ErrorLogEntry> ErrorLogEntries(const ControllerImage &image);

// The logged entries: "Total number of errors:  N." and at most 120 entry
// lines.
QStringList ErrorLogListing(const ControllerImage &image);
// The current error state: "Current error state." and one numbered line per
// set bit, or "Currently no errors.".
QStringList CurrentErrorState(const ControllerImage &image);
// What the view shows after a successful clearing.
QStringList ClearedErrorLogListing();
// Empties the error log region (all 768 bytes zero).
void ClearLocalErrorLog(ControllerImage &image);
